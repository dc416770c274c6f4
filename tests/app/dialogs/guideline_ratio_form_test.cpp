// The positioning dialog off-screen: loading and storing a template, the
// read-only state, Revert, and the painted cell preview.
#include "app/dialogs/guideline_ratio_form.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "templates/font_template.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// The form keeps a pointer to the template, which is declared first and therefore outlives it.
// Initialize loads from the template and Finalize writes back to it. The tests call both
// themselves, without showing the dialog.
class GuidelineRatioForm : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    fForm.reset(CreateForm<TGuidelineRatioForm>(nullptr));
    fForm->TheFontTemplate = &fTemplate;
  }
  TFontTemplate fTemplate;
  std::unique_ptr<TGuidelineRatioForm> fForm;
};

TEST_F(GuidelineRatioForm, TheCaptionSizeComesBackExactlyAndTheOtherValuesAsShown) {
  fTemplate.CellRatioCaption = 15.789473684;
  fTemplate.CellCaptionPosition = kCaptionRight;
  // Zero is a value of its own and must not be replaced by a default.
  fTemplate.CellRatioAscenderxHeight = 0;
  fForm->Initialize();
  EXPECT_EQ(fForm->cbCaptionPosition->currentIndex(), kCaptionRight);
  fForm->edPageRatioHeaderBottom->setValue(30);
  fForm->Finalize();
  // An exact comparison on purpose: a caption size the user did not touch must come back bit for
  // bit, even though another field was edited, and not as a number reread from the edit.
  EXPECT_EQ(fTemplate.CellRatioCaption, 15.789473684);
  EXPECT_EQ(fTemplate.PageRatioHeaderBottom, 30);
  EXPECT_EQ(fTemplate.CellCaptionPosition, kCaptionRight);
  EXPECT_EQ(fTemplate.CellRatioAscenderxHeight, 0);
  // An edited caption size is stored as typed.
  fForm->edRatioCaption->setValue(12.6);
  fForm->Finalize();
  EXPECT_DOUBLE_EQ(fTemplate.CellRatioCaption, 12.6);
}

TEST_F(GuidelineRatioForm, AReadOnlyTemplateDisablesEveryInput) {
  fTemplate.ReadOnly = true;
  fForm->Initialize();
  // Inputs are recognised by the prefix of their object name, so a new control named in the same
  // way is covered without a change here.
  for (QWidget* control : fForm->findChildren<QWidget*>()) {
    const bool input = control->objectName().startsWith("ed") || control->objectName().startsWith("cb");
    if (input) {
      EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
  }
  EXPECT_FALSE(fForm->btnDefault->isEnabled());
  // OK stays available, so a read-only template can still be viewed and closed normally.
  EXPECT_TRUE(fForm->btnOk->isEnabled());
}

TEST_F(GuidelineRatioForm, RevertShowsTheDefaultsAndStoresNothingByItself) {
  // These six values all differ from the defaults, so a Revert that skipped one of them would show
  // in the list below.
  fTemplate.PageRatioTopHeader = 3;
  fTemplate.PageRatioHeaderBottom = 9;
  fTemplate.CellCaptionPosition = kCaptionNone;
  fTemplate.CellRatioCaption = 7.5;
  fTemplate.CellRatioHeaderAscender = 1;
  fTemplate.CellRatioDescenderBottom = 2;
  fForm->Initialize();
  fForm->btnDefault->click();
  // All nine values go into one vector of double, so a single comparison covers them and a failure
  // prints the whole set.
  const std::vector<double> shown = {double(fForm->edPageRatioTopHeader->value()),
                                     double(fForm->edPageRatioHeaderBottom->value()),
                                     double(fForm->cbCaptionPosition->currentIndex()),
                                     fForm->edRatioCaption->value(),
                                     double(fForm->edRatioHeaderAscender->value()),
                                     double(fForm->edRatioAscenderxHeight->value()),
                                     double(fForm->edRatioxHeightBaseline->value()),
                                     double(fForm->edRatioBaselineDescender->value()),
                                     double(fForm->edRatioDescenderBottom->value())};
  EXPECT_EQ(shown, (std::vector<double>{1, 15, kCaptionTop, 20, 24, 12, 20, 14, 10}));
  // The click changed the controls only. The template keeps its old values until Finalize.
  EXPECT_EQ(fTemplate.PageRatioTopHeader, 3);
  EXPECT_EQ(fTemplate.CellCaptionPosition, kCaptionNone);
  EXPECT_EQ(fTemplate.CellRatioCaption, 7.5);
  fForm->Finalize();
  EXPECT_EQ(fTemplate.CellRatioCaption, 20.0);
  EXPECT_EQ(fTemplate.CellRatioDescenderBottom, 10);
}

TEST_F(GuidelineRatioForm, TheCellPreviewPaintsTheCaptionLineToItsLastPixel) {
  fTemplate.CellRatioCaption = 12.6;
  fForm->Initialize();
  // grab() renders the widget without a visible window. The size is checked first because the
  // pixel positions below hold for 200 x 260 only.
  const QImage image = fForm->pbCellPreview->grab().toImage();
  ASSERT_EQ(image.size(), QSize(200, 260));
  auto black = [&](int x, int y) { return qGray(image.pixel(x, y)) < 64; };
  // 12.6 % counts as 13 %: 32.5 of 250 rounds to 32, so the line is at 5 + 32 = 37. It must fill
  // columns 6 to 193 without a gap and be one pixel thick.
  for (int x = 6; x <= 193; ++x) ASSERT_TRUE(black(x, 37)) << x;
  EXPECT_FALSE(black(194, 37));
  EXPECT_FALSE(black(10, 36));
  EXPECT_FALSE(black(10, 38));
  // The frame's right edge, the guide line below the caption.
  EXPECT_TRUE(black(193, 150));
  EXPECT_FALSE(black(194, 150));
  // Below the caption 218 are left, and 24 of 80 parts are 65 of them: 37 + 65 = 102. Columns 12
  // and 188 lie outside the label in the middle.
  EXPECT_TRUE(black(12, 102));
  EXPECT_TRUE(black(188, 102));
  // The guide line's label sits on the line over a white ground: the line
  // is broken behind the text, not drawn through it.
  int ground = 0;
  // Counts the light pixels in the 31 columns around the middle, x = 100. An unbroken line would
  // give 0.
  for (int x = 85; x <= 115; ++x) ground += black(x, 102) ? 0 : 1;
  EXPECT_GT(ground, 3);
  // Some of the label's ink lies in the caption band.
  bool ink = false;
  // Rows 8 to 34 lie between the frame's top edge and the caption line, so neither can be mistaken
  // for text.
  for (int y = 8; y < 35 && !ink; ++y)
    for (int x = 60; x < 140 && !ink; ++x) ink = black(x, y);
  EXPECT_TRUE(ink);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
