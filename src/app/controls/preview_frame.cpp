/*
 * Shows one page image under a toolbar and passes what the user does there either to the page view
 * or to the owner. A zoom choice goes to the view first and then to the owner's UpdateGUI; the
 * frame's own UpdateGUI(bool) reads zoom and fit state back from the view, so the view holds the
 * truth and the toolbar only mirrors it. A turn changes the owner's bitmap in place and then has
 * the owner refresh. Two free functions convert between the page bitmap and QImage by copying
 * pixels.
 */
#include "app/controls/preview_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cstring>

#include "app/controls/form_helpers.h"
#include "platform/bitmap32.h"
#include "rtl/sysutils.h"
#include "runtime/settings/application_settings.h"
#include "templates/recognition/mp_pages.h"

namespace quillane {

// The result owns its pixels, so it stays valid after the bitmap changes or goes away. An empty
// bitmap gives a null QImage.
QImage BitmapToImage(const TBitmap32& aBitmap) {
  if (aBitmap.Empty()) return {};
  QImage image(aBitmap.Width(), aBitmap.Height(), QImage::Format_ARGB32);
  // Each row is copied through its own address, so the two sides need not agree on row spacing. A
  // row takes four bytes a pixel: 100 pixels make 400 bytes.
  for (int32_t y = 0; y < aBitmap.Height(); ++y)
    std::memcpy(image.scanLine(y), aBitmap.ScanLine(y), static_cast<size_t>(aBitmap.Width()) * 4);
  return image;
}

// Drawing over an opaque white canvas of the same size leaves every pixel opaque: black at alpha
// 128 comes out as a mid grey of about 127 in each channel. The old content and size of aBitmap
// are replaced.
void ImageToBitmap(const QImage& aImage, TBitmap32& aBitmap) {
  QImage image(aImage.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the canvas rows are read below.
    QPainter painter(&image);
    painter.drawImage(0, 0, aImage);
  }
  aBitmap.SetSize(image.width(), image.height());
  for (int32_t y = 0; y < image.height(); ++y)
    std::memcpy(aBitmap.ScanLine(y), image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
}

TFramePreview::TFramePreview(QWidget* aParent, IFramePreviewOwner* aOwner) : TOVBaseFrame(aParent), fOwner(aOwner) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  gbCompletedTemplatePreview = Named(new QGroupBox(" Preview ", this), "gbCompletedTemplatePreview", this);
  outer->addWidget(gbCompletedTemplatePreview);
  auto* content = new QVBoxLayout(gbCompletedTemplatePreview);
  tbCompletedTemplate = Named(new QToolBar(gbCompletedTemplatePreview), "tbCompletedTemplate", this);
  content->addWidget(tbCompletedTemplate);
  auto action = [&](const char* aName, const char* aCaption) {
    auto* item = Named(new TAction(aCaption, this), aName, this);
    item->setToolTip(aCaption);
    tbCompletedTemplate->addAction(item);
    return item;
  };
  btnCompletedTemplateFitWidth = action("btnCompletedTemplateFitWidth", "Fit Width");
  // A click flips the check of a checkable action by itself; UpdateGUI sets it again from the
  // view's zoom state.
  btnCompletedTemplateFitWidth->setCheckable(true);
  btnCompletedTemplateFitPage = action("btnCompletedTemplateFitPage", "Fit Page");
  btnCompletedTemplateFitPage->setCheckable(true);
  tbCompletedTemplate->addSeparator();
  cbPrintPreviewCompletedZoom = Named(new QComboBox(tbCompletedTemplate), "cbPrintPreviewCompletedZoom", this);
  cbPrintPreviewCompletedZoom->setEditable(true);
  // Enter would otherwise add the typed text as an item and choose it.
  cbPrintPreviewCompletedZoom->setInsertPolicy(QComboBox::NoInsert);
  // The order must match TZoomItem, because the chosen index is what reaches
  // cbPrintPreviewCompletedZoomClick. A new item needs its place in both.
  cbPrintPreviewCompletedZoom->addItems({"400%", "200%", "100%", "50%", "10%", "Fit Width", "Fit Page"});
  // Filling an empty box selects its first item, 400%. Dropping the selection also clears the edit
  // text, so the text is set after it.
  cbPrintPreviewCompletedZoom->setCurrentIndex(-1);
  cbPrintPreviewCompletedZoom->setEditText("100%");
  // The key events go to the inner line edit, not to the box, so the filter has to sit there.
  cbPrintPreviewCompletedZoom->lineEdit()->installEventFilter(this);
  tbCompletedTemplate->addWidget(cbPrintPreviewCompletedZoom);
  tbCompletedTemplate->addSeparator();
  btnCompletedTemplateRotate180 = action("btnCompletedTemplateRotate180", "Rotate 180 Degrees");
  tbCompletedTemplate->addSeparator();
  btnCompletedTemplateCopy = action("btnCompletedTemplateCopy", "Copy");

  pnlPreview = Named(new QWidget(gbCompletedTemplatePreview), "pnlPreview", this);
  pnlPreview->installEventFilter(this);
  content->addWidget(pnlPreview, 1);
  auto* previewLayout = new QVBoxLayout(pnlPreview);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  ppTemplateCompleted = Named(new TPagePreview(pnlPreview), "ppTemplateCompleted", this);
  previewLayout->addWidget(ppTemplateCompleted);
  // The label is a child of the panel but not in its layout, so it floats over the page's place.
  // Nothing else sizes it, hence adjustSize; pnlPreviewResize centres it by that width.
  lblCompletedTemplateInfo = Named(new QLabel("No completed template. Click Scan or Load button.", pnlPreview),
                                   "lblCompletedTemplateInfo", this);
  lblCompletedTemplateInfo->adjustSize();

  connect(btnCompletedTemplateFitWidth, &QAction::triggered, this, [this] { btnCompletedTemplateFitWidthClick(); });
  connect(btnCompletedTemplateFitPage, &QAction::triggered, this, [this] { btnCompletedTemplateFitPageClick(); });
  connect(btnCompletedTemplateRotate180, &QAction::triggered, this, [this] { btnCompletedTemplateRotate180Click(); });
  connect(btnCompletedTemplateCopy, &QAction::triggered, this, [this] { btnCompletedTemplateCopyClick(); });
  // The activated signal comes from a user's choice only, also when the same item is picked again.
  // Text set by UpdateGUI therefore does not come back as a zoom command.
  connect(cbPrintPreviewCompletedZoom, &QComboBox::activated, this,
          [this](int aIndex) { cbPrintPreviewCompletedZoomClick(aIndex); });
  ppTemplateCompleted->OnKeyDown = [this](QKeyEvent* aEvent) { ppTemplateCompletedKeyDown(aEvent); };
  ppTemplateCompleted->OnZoomChange = [this] { fOwner->UpdateGUI(); };
}

void TFramePreview::btnCompletedTemplateFitWidthClick() {
  ppTemplateCompleted->SetZoomState(zsZoomToWidth);
  fOwner->UpdateGUI();
}

void TFramePreview::btnCompletedTemplateFitPageClick() {
  ppTemplateCompleted->SetZoomState(zsZoomToFit);
  fOwner->UpdateGUI();
}

// The owner is asked before anything changes, so a refusal leaves image and page list untouched.
// The bitmap is turned before the owner's two notifications, which must find the new pixels.
void TFramePreview::btnCompletedTemplateRotate180Click() {
  if (!fOwner->MayTurnPage()) return;
  fOwner->TemplateImage().Rotate180();
  // The page is marked only if a list exists and its index points at an entry. Without one the
  // image is still turned and the owner still notified.
  if (TMPPages* pages = fOwner->MPPages(); pages != nullptr && pages->ItemIndex >= 0 && pages->ItemIndex < pages->Count())
    pages->GetItem(pages->ItemIndex).Modified();
  fOwner->NewCompletedTemplate();
  fOwner->UpdateCompletedTemplate();
}

void TFramePreview::btnCompletedTemplateCopyClick() {
  QApplication::clipboard()->setImage(BitmapToImage(fOwner->TemplateImage()));
}

// An index outside the list, such as -1, leaves the zoom alone, but the owner still refreshes.
void TFramePreview::cbPrintPreviewCompletedZoomClick(int aIndex) {
  switch (aIndex) {
    case ziZoom400: ppTemplateCompleted->SetZoom(400); break;
    case ziZoom200: ppTemplateCompleted->SetZoom(200); break;
    case ziZoom100: ppTemplateCompleted->SetZoom(100); break;
    case ziZoom50: ppTemplateCompleted->SetZoom(50); break;
    case ziZoom10: ppTemplateCompleted->SetZoom(10); break;
    case ziFitWidth: ppTemplateCompleted->SetZoomState(zsZoomToWidth); break;
    case ziFitPage: ppTemplateCompleted->SetZoomState(zsZoomToFit); break;
    default: break;
  }
  fOwner->UpdateGUI();
}

// Takes the typed zoom with or without one trailing percent sign: "150%" and "150" both set 150.
// Text that is no whole number, such as "abc", falls back to the current zoom. No range is checked
// before SetZoom gets the number.
void TFramePreview::cbPrintPreviewCompletedZoomKeyPress() {
  std::string text = cbPrintPreviewCompletedZoom->currentText().toStdString();
  if (!text.empty() && text.back() == '%') text.pop_back();
  int32_t zoom = 0;
  if (!TryStrToInt(text, zoom)) zoom = ppTemplateCompleted->Zoom();
  ppTemplateCompleted->SetZoom(zoom);
}

void TFramePreview::ppTemplateCompletedKeyDown(QKeyEvent* aEvent) {
  // Key events arrive accepted. Ignoring this one first lets every key not handled below travel on
  // to the parent widget; only a zoom key is accepted at the end.
  aEvent->ignore();
  if (!aEvent->modifiers().testFlag(Qt::ControlModifier)) return;
  switch (aEvent->key()) {
    case Qt::Key_0:
      ppTemplateCompleted->SetZoom(100);
      break;
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key, so Ctrl with that key works without Shift
    // too.
    case Qt::Key_Equal:
      ppTemplateCompleted->SetZoom(ppTemplateCompleted->Zoom() + ppTemplateCompleted->ZoomStep);
      break;
    case Qt::Key_Minus:
      ppTemplateCompleted->SetZoom(ppTemplateCompleted->Zoom() - ppTemplateCompleted->ZoomStep);
      break;
    default:
      return;
  }
  aEvent->accept();
}

// Centres the label sideways and keeps its height: a panel 500 wide and a label 300 wide give x =
// 100. A panel narrower than the label gives a negative x, which cuts both ends evenly.
void TFramePreview::pnlPreviewResize() {
  lblCompletedTemplateInfo->move((pnlPreview->contentsRect().width() - lblCompletedTemplateInfo->width()) / 2,
                                 lblCompletedTemplateInfo->y());
}

void TFramePreview::UpdateGUI(bool aEnabled) {
  // The number also replaces a caption such as "Fit Width" that picking an item left in the edit
  // field.
  cbPrintPreviewCompletedZoom->setEditText(QString::number(ppTemplateCompleted->Zoom()) + "%");
  btnCompletedTemplateFitWidth->setChecked(ppTemplateCompleted->ZoomState() == zsZoomToWidth);
  btnCompletedTemplateFitPage->setChecked(ppTemplateCompleted->ZoomState() == zsZoomToFit);
  for (QAction* item : {btnCompletedTemplateFitWidth, btnCompletedTemplateFitPage, btnCompletedTemplateRotate180,
                        btnCompletedTemplateCopy})
    item->setEnabled(aEnabled);
  cbPrintPreviewCompletedZoom->setEnabled(aEnabled);
  ppTemplateCompleted->setVisible(aEnabled);
  lblCompletedTemplateInfo->setVisible(!aEnabled);
}

// Both values are needed: a fit and a fixed zoom can show the same percentage, so the number alone
// would lose the fit.
void TFramePreview::SaveGUI() {
  AppSettings().PreviewTemplateCompletedZoom = ppTemplateCompleted->Zoom();
  AppSettings().PreviewTemplateCompletedZoomState = ppTemplateCompleted->ZoomState();
}

bool TFramePreview::eventFilter(QObject* aWatched, QEvent* aEvent) {
  if (aWatched == cbPrintPreviewCompletedZoom->lineEdit() && aEvent->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(aEvent)->key();
    // Return is the main key, Enter the one on the keypad.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      cbPrintPreviewCompletedZoomKeyPress();
      return true;  // consumed
    }
  } else if (aWatched == pnlPreview && aEvent->type() == QEvent::Resize) {
    // Unlike the Enter key, the resize is not consumed and goes on to the base class and the
    // panel.
    pnlPreviewResize();
  }
  return TOVBaseFrame::eventFilter(aWatched, aEvent);
}

}  // namespace quillane
