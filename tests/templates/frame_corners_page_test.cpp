// The corner fit on generated completed pages, as the worker runs it: frame
// detection, then the corners of the cell grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "templates/built_in_templates.h"
#include "templates/recognition/frame_corners.h"
#include "templates/recognition/page_frame.h"
#include "templates/support/recognition_worker.h"
#include "templates/support/template_page_generator.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using test_support::TPointD;
using test_support::TQuadCorners;
using test_support::TScanDistortion;
using test_support::TShapeKind;
using test_support::TTemplatePageGenerator;

using TWorker = test_support::TRecognitionWorker;

struct TFit {
  TTemplateFrame Frame;
  TQuadCorners Expected;  // where the cell grid's corners truly are on the scan
};

TFit FitPage(const TFontTemplate& aTemplate, double aDpi, const TScanDistortion& aDistortion) {
  TTemplatePageGenerator generator(aTemplate, 1, aDpi);
  generator.AddShape(0, 0, TShapeKind::Ring);
  generator.AddShape(3, 1, TShapeKind::Cross);
  const TBitmap32 printed = generator.Render();
  TBitmap32 scan = TTemplatePageGenerator::Distort(printed, aDistortion);
  TWorker worker;
  TBlackAndWhiteGrid grid;
  grid.SetSize(scan.Width(), scan.Height());
  TFit fit;
  fit.Expected = TTemplatePageGenerator::MapCorners(aDistortion, printed.Width(), printed.Height(),
                                                    generator.CellGridCorners());
  EXPECT_GT(DetectTemplateFrame(worker, scan, grid).Count, 0);
  fit.Frame = FindFrameCorners(&worker, grid, aTemplate.PageHeader(), worker.BlackThresholdCorners());
  EXPECT_EQ(worker.Errors, "");
  return fit;
}

void ExpectNear(const TCornerHit& aHit, const TPointD& aTrue, double aTolerance, const char* aName) {
  EXPECT_TRUE(aHit.Found) << aName;
  EXPECT_LE(std::hypot(aHit.X - aTrue.X, aHit.Y - aTrue.Y), aTolerance)
      << aName << ": (" << aHit.X << ", " << aHit.Y << ") for (" << aTrue.X << ", " << aTrue.Y << ")";
}

void ExpectCellGrid(const TFit& aFit, double aTolerance) {
  ExpectNear(aFit.Frame.TopLeft, aFit.Expected.TopLeft, aTolerance, "top-left");
  ExpectNear(aFit.Frame.TopRight, aFit.Expected.TopRight, aTolerance, "top-right");
  ExpectNear(aFit.Frame.BottomLeft, aFit.Expected.BottomLeft, aTolerance, "bottom-left");
  ExpectNear(aFit.Frame.BottomRight, aFit.Expected.BottomRight, aTolerance, "bottom-right");
}

TEST(FrameCornerPages, UprightPageGivesTheCellGridExactly) {
  for (const auto& [index, dpi] : {std::pair{0, 100.0}, {2, 150.0}}) {
    SCOPED_TRACE(index);
    const auto t = CreateBuiltInTemplate(index);
    const TFit fit = FitPage(*t, dpi, TScanDistortion{});
    ASSERT_TRUE(fit.Frame.Found);
    EXPECT_EQ(fit.Frame.Deviation, 0.0);
    // On the printed page the corners are the frame's outer pixels, so the
    // cell grid is found to the rounding.
    ExpectCellGrid(fit, 0.5 * std::sqrt(2.0));
    // ... and it is the printed grid below the header band, within the frame's line width.
    TTemplatePageGenerator generator(*t, 1, dpi);
    const auto& l = generator.Layout();
    ExpectNear(fit.Frame.TopLeft, {double(l.Left), double(l.GridTop)}, l.FramePen + 1, "printed top-left");
    ExpectNear(fit.Frame.BottomRight, {double(l.Right), double(l.Bottom)}, l.FramePen + 1, "printed bottom-right");
    // The fitted record maps its own corners back exactly.
    EXPECT_EQ(MapTemplatePoint(fit.Frame, 0, 0),
              (TCoordinatePoint{double(fit.Frame.TopLeft.X), double(fit.Frame.TopLeft.Y)}));
    EXPECT_EQ(MapTemplatePoint(fit.Frame, 1, 1),
              (TCoordinatePoint{double(fit.Frame.BottomRight.X), double(fit.Frame.BottomRight.Y)}));
  }
}

TEST(FrameCornerPages, RotatedScansKeepTheirCellGrid) {
  const auto t = CreateBuiltInTemplate(0);
  for (const double degrees : {2.0, -2.0}) {
    SCOPED_TRACE(degrees);
    TScanDistortion distortion;
    distortion.RotationDegrees = degrees;
    const TFit fit = FitPage(*t, 100, distortion);
    ASSERT_TRUE(fit.Frame.Found);
    EXPECT_LT(fit.Frame.Deviation, 0.2);
    ExpectCellGrid(fit, 2.0);
  }
  // A scan with everything at once: rotation, scale, slight keystone, tinted
  // paper, noise, specks and JPEG.
  for (const uint32_t seed : {3u, 7u}) {
    SCOPED_TRACE(seed);
    const TFit fit = FitPage(*t, 100, TScanDistortion::FromSeed(seed));
    ASSERT_TRUE(fit.Frame.Found);
    EXPECT_LT(fit.Frame.Deviation, kMaxFrameDeviation);
    ExpectCellGrid(fit, 2.0);
  }
}

TEST(FrameCornerPages, KeystoneBeyondTheLimitIsFoundButDeviates) {
  const auto t = CreateBuiltInTemplate(0);
  const struct {
    double Keystone;
    bool Accepted;
  } cases[] = {{0.005, true}, {0.03, false}, {-0.03, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keystone);
    TScanDistortion distortion;
    distortion.Keystone = c.Keystone;
    const TFit fit = FitPage(*t, 100, distortion);
    ASSERT_TRUE(fit.Frame.Found);
    EXPECT_EQ(fit.Frame.Deviation < kMaxFrameDeviation, c.Accepted) << fit.Frame.Deviation;
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
