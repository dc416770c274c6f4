/*
 * Drives a TFramePreview through its zoom box, keys and actions, and checks what reaches the page
 * preview, the fake owner, the settings and the clipboard. Each test starts with a new frame wired
 * to a new owner, which supplies the image and the page list and counts the frame's calls back.
 * Input is delivered synchronously, so results are read on the next line. Where a test reads the
 * checked or enabled state of the actions, it calls UpdateGUI first, whose argument says whether
 * there is a page to show.
 */
#include "app/controls/preview_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>

#include "platform/bitmap32.h"
#include "runtime/settings/application_settings.h"
#include "templates/recognition/mp_pages.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// sendEvent hands the event straight to the widget and returns once it is handled, so no focus or
// event loop is needed and the events can live on the stack.
void KeyClick(QWidget* aWidget, int aKey, Qt::KeyboardModifiers aModifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, aKey, aModifiers);
  QApplication::sendEvent(aWidget, &press);
  QKeyEvent release(QEvent::KeyRelease, aKey, aModifiers);
  QApplication::sendEvent(aWidget, &release);
}

class TFakeOwner : public IFramePreviewOwner {
 public:
  // Returned by reference: the frame's rotation changes the pixels of Image itself, which the
  // tests then read back.
  TBitmap32& TemplateImage() override { return Image; }
  TMPPages* MPPages() override { return &Pages; }
  void UpdateGUI() override { ++UpdateCalls; }
  void NewCompletedTemplate() override { ++NewCalls; }
  void UpdateCompletedTemplate() override { ++UpdateCompletedCalls; }

  TBitmap32 Image;
  TMPPages Pages;
  int UpdateCalls = 0, NewCalls = 0, UpdateCompletedCalls = 0;
};

class FramePreview : public ::testing::Test {
 protected:
  // The frame gets a pointer to fOwner, so fOwner is declared first and outlives it.
  void SetUp() override {
    fFrame.reset(CreateFrame<TFramePreview>(nullptr, nullptr, &fOwner));
    fFrame->resize(600, 400);
  }
  // Setting the text alone must not change the zoom; the Return key sent to the line edit is what
  // commits it.
  void TypeInZoomBox(const QString& aText) {
    QLineEdit* edit = fFrame->cbPrintPreviewCompletedZoom->lineEdit();
    edit->setText(aText);
    KeyClick(edit, Qt::Key_Return);
  }
  TFakeOwner fOwner;
  std::unique_ptr<TFramePreview> fFrame;
};

TEST_F(FramePreview, TypedZoomIsTakenOnEnterOnly) {
  TPagePreview* preview = fFrame->ppTemplateCompleted;
  TypeInZoomBox("250%");
  EXPECT_EQ(preview->Zoom(), 250);
  EXPECT_EQ(preview->ZoomState(), zsZoomOther);
  // Text that is no number leaves the zoom at 250, while a number beyond the range is clamped:
  // 5000 becomes 1000.
  TypeInZoomBox("abc");
  EXPECT_EQ(preview->Zoom(), 250);
  TypeInZoomBox("5000");
  EXPECT_EQ(preview->Zoom(), 1000);
  // Enter never adds the typed text as an item.
  EXPECT_EQ(fFrame->cbPrintPreviewCompletedZoom->count(), 7);
}

TEST_F(FramePreview, CtrlKeysZoom) {
  TPagePreview* preview = fFrame->ppTemplateCompleted;
  preview->SetZoom(250);
  // The keypad's 0 without Ctrl changes nothing; with Ctrl it resets 250 to 100.
  KeyClick(preview, Qt::Key_0, Qt::KeypadModifier);
  EXPECT_EQ(preview->Zoom(), 250);
  KeyClick(preview, Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(preview->Zoom(), 100);
  // Both plus keys step by 10, with Equal counting as plus without Shift: 100, 110, 120, then
  // Minus goes back to 110.
  KeyClick(preview, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  KeyClick(preview, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(preview->Zoom(), 120);
  KeyClick(preview, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(preview->Zoom(), 110);
}

TEST_F(FramePreview, FitItemsAndTheZoomBoxChooseByIndex) {
  fFrame->btnCompletedTemplateFitWidth->trigger();
  fFrame->UpdateGUI(true);
  EXPECT_TRUE(fFrame->btnCompletedTemplateFitWidth->isChecked());
  fFrame->cbPrintPreviewCompletedZoomClick(TFramePreview::ziFitPage);
  fFrame->UpdateGUI(true);
  EXPECT_TRUE(fFrame->btnCompletedTemplateFitPage->isChecked());
  EXPECT_FALSE(fFrame->btnCompletedTemplateFitWidth->isChecked());
  fFrame->cbPrintPreviewCompletedZoomClick(TFramePreview::ziZoom50);
  fFrame->UpdateGUI(true);
  EXPECT_EQ(fFrame->ppTemplateCompleted->Zoom(), 50);
  EXPECT_EQ(fFrame->cbPrintPreviewCompletedZoom->currentText(), "50%");
  EXPECT_GT(fOwner.UpdateCalls, 0);

  // SaveGUI stores the number and the state together; a zoom picked from the list, such as 50%, is
  // saved as zsZoomOther.
  fFrame->SaveGUI();
  EXPECT_EQ(AppSettings().PreviewTemplateCompletedZoom, 50);
  EXPECT_EQ(AppSettings().PreviewTemplateCompletedZoomState, zsZoomOther);
}

TEST_F(FramePreview, WithoutAPageOnlyTheInfoShows) {
  // isVisible is true only if the parents are shown too, so the frame must be shown before the
  // label is checked.
  fFrame->show();
  fFrame->UpdateGUI(false);
  EXPECT_TRUE(fFrame->lblCompletedTemplateInfo->isVisible());
  EXPECT_EQ(fFrame->lblCompletedTemplateInfo->text(), "No completed template. Click Scan or Load button.");
  EXPECT_FALSE(fFrame->ppTemplateCompleted->isVisible());
  for (const QAction* item : {fFrame->btnCompletedTemplateFitWidth, fFrame->btnCompletedTemplateFitPage,
                              fFrame->btnCompletedTemplateRotate180, fFrame->btnCompletedTemplateCopy})
    EXPECT_FALSE(item->isEnabled());
  EXPECT_FALSE(fFrame->cbPrintPreviewCompletedZoom->isEnabled());
  fFrame->UpdateGUI(true);
  EXPECT_FALSE(fFrame->lblCompletedTemplateInfo->isVisible());
  EXPECT_TRUE(fFrame->btnCompletedTemplateCopy->isEnabled());
}

TEST_F(FramePreview, RotatingTwiceRestoresThePixelsAndMarksThePage) {
  fOwner.Image.SetSize(3, 2);
  // Each of the six pixels gets its own value, so a half turn is visible: pixel i moves to 5 - i,
  // and the first then holds 5.
  for (int i = 0; i < 6; ++i) fOwner.Image.Bits()[i] = 0xFF000000u + static_cast<uint32_t>(i);
  const TBitmap32 original = fOwner.Image;
  fOwner.Pages.SetCount(2);
  fOwner.Pages.ItemIndex = 1;
  fFrame->btnCompletedTemplateRotate180->trigger();
  EXPECT_EQ(fOwner.Image.Bits()[0], 0xFF000005u);
  fFrame->btnCompletedTemplateRotate180->trigger();
  EXPECT_TRUE(std::equal(original.Bits(), original.Bits() + 6, fOwner.Image.Bits()));
  // Only the page at ItemIndex is marked as changed, and it stays marked although the second turn
  // restored its pixels.
  EXPECT_TRUE(fOwner.Pages.GetItem(1).Changed());
  EXPECT_FALSE(fOwner.Pages.GetItem(0).Changed());
  EXPECT_EQ(fOwner.NewCalls, 2);
  EXPECT_EQ(fOwner.UpdateCompletedCalls, 2);
}

TEST_F(FramePreview, CopyPutsThePageOnTheClipboard) {
  fOwner.Image.SetSize(4, 3);
  // In a picture 4 pixels wide, index 5 is row 1, column 1 (1 * 4 + 1), the pixel read back below.
  fOwner.Image.Bits()[5] = 0xFF102030u;
  fFrame->btnCompletedTemplateCopy->trigger();
  const QImage image = QApplication::clipboard()->image();
  ASSERT_EQ(image.size(), QSize(4, 3));
  EXPECT_EQ(image.pixel(1, 1), 0xFF102030u);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
