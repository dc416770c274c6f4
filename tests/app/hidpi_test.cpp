// The main window on a screen of any device pixel ratio (the suite runs at
// 1; an entry of its own runs it at Qt's scale factor 2): the step pictures
// and the template page preview are drawn from pixmaps of the screen's
// device pixels, at the same logical size.
#include <gtest/gtest.h>

#include <QPixmap>
#include <cmath>

#include "app/controls/page_preview.h"
#include "support/main_form_fixture.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class HiDpi : public testing::TMainFormFixture {};

TEST_F(HiDpi, StepPicturesAndThePagePreviewUseTheDevicePixels) {
  fForm->show();
  const qreal ratio = fForm->devicePixelRatioF();
  if (std::getenv("QT_SCALE_FACTOR") != nullptr && std::string(std::getenv("QT_SCALE_FACTOR")) == "2") {
    ASSERT_EQ(ratio, 2.0);
  }
  fForm->ApplyScaledImages();
  for (int32_t step = 1; step <= 3; ++step) {
    const QImage image = fForm->StepImage(step);
    EXPECT_EQ(image.devicePixelRatio(), ratio) << step;
    // 71 x 100 logical pixels, drawn from 71 x 100 device pixels per
    // logical one.
    EXPECT_EQ(image.width(), static_cast<int>(71 * ratio)) << step;
    EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(71, 100)) << step;
  }
  EXPECT_EQ(fForm->tbSteps->iconSize(), QSize(71, 100));

  fForm->cbTemplateEmpty->setCurrentIndex(0);
  fForm->RefreshEmptyTemplatePreview();
  QApplication::processEvents();
  const QPixmap page = fForm->ppTemplate->ShownPage();
  ASSERT_FALSE(page.isNull());
  EXPECT_EQ(page.devicePixelRatio(), ratio);
  const QSizeF logical = page.deviceIndependentSize();
  EXPECT_NEAR(page.width(), logical.width() * ratio, 1.0);
  EXPECT_GT(logical.width(), 50);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
