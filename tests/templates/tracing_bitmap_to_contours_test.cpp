// The tracer as its callers run it: settings, steps, progress, stop
// requests, failures and the placement in glyph coordinates.
#include "templates/tracing/bitmap_to_contours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "font/primitives/geometry.h"
#include "templates/tracing_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace tracing_test;

using TReports = std::vector<std::pair<std::string, int32_t>>;

// A tracer that keeps the pixel staircase, one glyph unit per pixel, with
// y = picture height - pixel row.
void SetUpPixelTrace(TBitmapToContours& aTracer, const TBitmap32& aPicture) {
  // Callers run this first and then change single settings, because it overwrites the pixel trace
  // flag, multiplier, position type and origin. The ring test, for example, switches the pixel
  // trace off again after the call.
  aTracer.SetPixelTrace(true);
  aTracer.SetMultiplier(1);
  aTracer.SetBitmapPositionType(bptImage);
  // With this origin the image rectangle starts at (0, 0), so nothing is shifted. The tracer's
  // default, bpoLeftTop, would lower y by (height - 1) x multiplier, which is 4 for a 5-row
  // picture.
  aTracer.SetBitmapPositionOrigin(bpoLeftBottom);
  aTracer.ConversionBitmapOrg().Assign(aPicture);
}

// Copies the coordinates out of the point pointers so that whole contours compare by value. The
// OnCurve flag is lost here and has to be checked on the contour itself.
std::vector<TCoordinatePoint> ContourPoints(const TContour& aContour) {
  std::vector<TCoordinatePoint> points;
  for (const TTrueTypePoint* point : aContour) points.push_back(point->Coordinate);
  return points;
}

// Joins the points with straight lines, control points included. The result is therefore the exact
// area for a pixel staircase, while for a contour with curves the tests use just its sign, which
// gives the direction.
double GlyphArea(const TContour& aContour) {
  TPolygon polygon;
  for (const TTrueTypePoint* point : aContour) polygon.push_back(point->Coordinate);
  return SignedArea(polygon);
}

TEST(TracingBitmapToContours, Defaults) {
  TBitmapToContours tracer;
  // This default is inclusive: the threshold test below expects grey 128 to be ink and grey 129
  // not.
  EXPECT_EQ(tracer.Threshold(), 128);
  EXPECT_EQ(tracer.Erode(), 0);
  EXPECT_FALSE(tracer.InvertBitmap());
  EXPECT_EQ(tracer.BitmapPositionType(), bptImage);
  EXPECT_EQ(tracer.BitmapPositionOrigin(), bpoLeftTop);
  EXPECT_EQ(tracer.GlyphPosition(), (TPoint{0, 0}));
  // The default scale is zero, so each test here that traces sets a multiplier before it executes.
  EXPECT_EQ(tracer.Multiplier(), 0.0);
  EXPECT_EQ(tracer.SmoothFilter(), 0);
  EXPECT_FALSE(tracer.PixelTrace());
  EXPECT_EQ(tracer.MaximumPointsInCountour(), 100000);
  EXPECT_EQ(tracer.Resize(), 1.0);
  EXPECT_EQ(tracer.Contours().Count(), 0);
  EXPECT_TRUE(tracer.ConversionBitmapOrg().Empty());
  EXPECT_EQ(tracer.CountoursBoundingRectangle(), TDoubleRect{});
  EXPECT_STREQ(tracer.ClassName(), "TBitmapToContours");
}

TEST(TracingBitmapToContours, ASinglePixelIsDroppedUnlessThePixelTraceIsKept) {
  const TBitmap32 picture = PictureFromRows({".....", ".....", "..#..", ".....", "....."});
  TBitmapToContours fitted;
  fitted.SetMultiplier(1);
  fitted.ConversionBitmapOrg().Assign(picture);
  fitted.ExecuteWithoutMultiThreadingEx();
  EXPECT_EQ(fitted.Contours().Count(), 0);
  // Without contours the bounding rectangle is the zero rectangle, so it can't be told from a real
  // box by its value alone; check the contour count first.
  EXPECT_EQ(fitted.CountoursBoundingRectangle(), TDoubleRect{});

  TBitmapToContours kept;
  SetUpPixelTrace(kept, picture);
  kept.ExecuteWithoutMultiThreadingEx();
  ASSERT_EQ(kept.Contours().Count(), 1);
  // The pixel is at column 2, row 2 of 5 rows, so its top edge is y = 5 - 2 = 3 and its bottom
  // edge y = 5 - 3 = 2. The four corners start at the top left and run clockwise.
  EXPECT_EQ(ContourPoints(*kept.Contours()[0]), (std::vector<TCoordinatePoint>{{2, 3}, {3, 3}, {3, 2}, {2, 2}}));
}

// The points of aContour appear in aPath in the same order (the clean-up
// step may leave out points in the middle of a straight run).
bool FollowsPath(const std::vector<TCoordinatePoint>& aContour, const std::vector<TCoordinatePoint>& aPath) {
  // The position in aPath moves forward only, which is what enforces the order. Corners (1, 3),
  // (3, 3), (3, 1), (1, 1) match a path with side midpoints at indices 0, 2, 4 and 6.
  size_t at = 0;
  for (const TCoordinatePoint& point : aContour) {
    while (at < aPath.size() && !(aPath[at] == point)) ++at;
    if (at == aPath.size()) return false;
    // Steps past the matched entry, so a point repeated in the contour needs a second occurrence
    // in the path.
    ++at;
  }
  // The order check alone would accept an empty contour or one that begins further along the path.
  // Comparing the first points also pins the start corner.
  return !aContour.empty() && aContour.front() == aPath.front();
}

TEST(TracingBitmapToContours, ASquareRunsClockwiseFromItsTopLeftCorner) {
  TBitmapToContours tracer;
  SetUpPixelTrace(tracer, PictureFromRows({"....", ".##.", ".##.", "...."}));
  tracer.ExecuteWithoutMultiThreadingEx();
  ASSERT_EQ(tracer.Contours().Count(), 1);
  const TContour& contour = *tracer.Contours()[0];
  EXPECT_EQ(contour.BezierCurve(), bcQuadraticTTF);
  EXPECT_TRUE(contour.Closed());
  const std::vector<TCoordinatePoint> points = ContourPoints(contour);
  // FollowsPath accepts any ordered selection that begins at the first point, even that point
  // alone, so the number of corners needs its own check.
  EXPECT_GE(points.size(), 4u);
  // Ink in columns and rows 1..2 of a 4-row picture covers x 1..3 and y 4 - 1 = 3 down to 4 - 3 =
  // 1. The path lists the corners and the middle of each two-pixel side.
  EXPECT_TRUE(FollowsPath(points, {{1, 3}, {2, 3}, {3, 3}, {3, 2}, {3, 1}, {2, 1}, {1, 1}, {1, 2}}));
  for (const TTrueTypePoint* point : contour) EXPECT_TRUE(point->OnCurve);
}

TEST(TracingBitmapToContours, ARingGivesAnOutlineAndAHoleOfOppositeDirection) {
  const TBitmap32 picture = PictureFromRows(
      {"..........", ".########.", ".########.", ".##....##.", ".##....##.", ".##....##.", ".########.",
       ".########.", ".........."});
  // Both modes must agree on the number of contours, their order (outline first, then hole) and
  // their directions.
  for (bool pixelTrace : {true, false}) {
    SCOPED_TRACE(pixelTrace);
    TBitmapToContours tracer;
    SetUpPixelTrace(tracer, picture);
    tracer.SetPixelTrace(pixelTrace);
    tracer.ExecuteWithoutMultiThreadingEx();
    ASSERT_EQ(tracer.Contours().Count(), 2);
    const double outline = GlyphArea(*tracer.Contours()[0]);
    const double hole = GlyphArea(*tracer.Contours()[1]);
    // Glyph space has y up: outer outlines run clockwise there.
    EXPECT_LT(outline, 0);
    EXPECT_GT(hole, 0);
    if (pixelTrace) {
      // The ring is 8 pixels wide and 7 high, giving 56, and its hole is 4 x 3, giving 12. Exact
      // areas are expected of the staircase alone, since fitting may move the edges.
      EXPECT_EQ(outline, -56);
      EXPECT_EQ(hole, 12);
    }
  }
}

// The first picture has ink in column 4 of 5, the second in row 3 of 4. Callers need a blank
// margin to the right and below if such ink is to be outlined.
TEST(TracingBitmapToContours, InkOnlyInTheLastRowOrColumnIsNotTraced) {
  for (const std::vector<std::string>& rows :
       {std::vector<std::string>{"....#", "....#", "....#", "....."},
        std::vector<std::string>{".....", ".....", ".....", "#####"}}) {
    TBitmapToContours tracer;
    SetUpPixelTrace(tracer, PictureFromRows(rows));
    tracer.ExecuteWithoutMultiThreadingEx();
    EXPECT_EQ(tracer.Contours().Count(), 0);
  }
}

TEST(TracingBitmapToContours, TheThresholdDecidesWhichGreyIsInk) {
  struct TCase {
    uint8_t Grey;       // the grey level the tracer reads
    int32_t Threshold;  // -1: the default
    bool Invert;        // light ink on black
    int32_t Contours;
  };
  // The threshold itself counts as ink in both directions: normally ink is grey <= threshold,
  // inverted it is grey >= threshold. With 159, grey 159 is thus ink either way, while 160 fails
  // normally and 158 fails inverted.
  for (const TCase& c : {TCase{159, 159, false, 1}, TCase{160, 159, false, 0}, TCase{159, -1, false, 0},
                         TCase{128, -1, false, 1}, TCase{129, -1, false, 0}, TCase{159, 159, true, 1},
                         TCase{158, 159, true, 0}}) {
    SCOPED_TRACE(::testing::Message() << "grey " << int(c.Grey) << " threshold " << c.Threshold << " invert "
                                      << c.Invert);
    // The background is the extreme opposite to the ink, so the block's grey alone decides whether
    // there is a contour.
    TBitmap32 picture = GreyPicture(8, 8, c.Invert ? 0 : 255);
    picture.FillRectS(2, 2, 6, 6, ColourOfGreyLevel(c.Grey));
    TBitmapToContours tracer;
    SetUpPixelTrace(tracer, picture);
    // For -1 the setter is skipped, so those cases exercise the tracer's built-in threshold of
    // 128.
    if (c.Threshold >= 0) tracer.SetThreshold(static_cast<uint8_t>(c.Threshold));
    tracer.SetInvertBitmap(c.Invert);
    tracer.ExecuteWithoutMultiThreadingEx();
    EXPECT_EQ(tracer.Contours().Count(), c.Contours);
  }
}

TEST(TracingBitmapToContours, TheSmoothingFilterDropsAnIsolatedPixel) {
  const TBitmap32 picture = PictureFromRows({".......", ".......", "...#...", ".......", "......."});
  for (int32_t filter : {0, 1, 2}) {
    TBitmapToContours tracer;
    // The pixel trace is essential here: a fitted trace drops a single pixel even without a
    // filter, and filter 0 would then look the same as 1 and 2.
    SetUpPixelTrace(tracer, picture);
    tracer.SetSmoothFilter(filter);
    tracer.ExecuteWithoutMultiThreadingEx();
    EXPECT_EQ(tracer.Contours().Count(), filter == 0 ? 1 : 0) << filter;
  }
}

TEST(TracingBitmapToContours, ErodeThickensOrThins) {
  const TBitmap32 picture =
      PictureFromRows({".......", ".......", "...#...", "...#...", "...#...", ".......", "......."});
  TBitmapToContours thick;
  SetUpPixelTrace(thick, picture);
  thick.SetErode(1);
  thick.ExecuteWithoutMultiThreadingEx();
  ASSERT_EQ(thick.Contours().Count(), 1);
  // A positive value grows the ink by one pixel on every side, corners included: the 1 x 3 bar
  // becomes 3 x 5. The area is negative because outer outlines run clockwise with y up.
  EXPECT_EQ(GlyphArea(*thick.Contours()[0]), -15);  // 3 x 5 pixels

  TBitmapToContours thin;
  SetUpPixelTrace(thin, picture);
  thin.SetErode(-1);
  thin.ExecuteWithoutMultiThreadingEx();
  // A negative value removes ink from the edges, and a bar one pixel wide has nothing left after
  // one step.
  EXPECT_EQ(thin.Contours().Count(), 0);
}

TEST(TracingBitmapToContours, GlyphCoordinatesPlaceTheChosenOrigin) {
  // A 3 x 2 block at pixels x 2..4, y 3..4 of a 10 x 8 picture, two units a
  // pixel.
  TBitmap32 picture = GreyPicture(10, 8, 255);
  // The right and bottom arguments are exclusive. Three blank rows lie both above and below the
  // block, so flipping y maps its scaled range 6..10 onto itself.
  picture.FillRectS(2, 3, 5, 5, clBlack32);
  struct TCase {
    TBitmapPositionType Type;
    TBitmapPositionOrigin Origin;
    TDoubleRect Expected;  // the glyph box: Left, Top (smallest y), Right, Bottom (largest y)
  };
  // Pixel corners: x 2..5 -> 4..10; rows 3..5 -> y (8 - row) x 2 = 10..6.
  const TCase cases[] = {
      // The image's rectangle: (0, 0, 9 x 2, 7 x 2).
      {bptImage, bpoLeftBottom, {4, 6, 10, 10}},
      {bptImage, bpoLeftTop, {4, 6 - 14, 10, 10 - 14}},
      {bptImage, bpoRightTop, {4 - 18, 6 - 14, 10 - 18, 10 - 14}},
      {bptImage, bpoMidMid, {4 - 9, 6 - 7, 10 - 9, 10 - 7}},
      // The contours' box flipped: (4, 6, 10, 10).
      {bptContours, bpoLeftBottom, {0, 0, 6, 4}},
      {bptContours, bpoMidMid, {-3, -2, 3, 2}},
      {bptContours, bpoRightTop, {-6, -4, 0, 0}},
      {bptContours, bpoMidBottom, {-3, 0, 3, 4}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.Type) << " " << int(c.Origin));
    TBitmapToContours tracer;
    SetUpPixelTrace(tracer, picture);
    tracer.SetMultiplier(2);
    tracer.SetBitmapPositionType(c.Type);
    tracer.SetBitmapPositionOrigin(c.Origin);
    // The position is in glyph units: it is added after the alignment and isn't multiplied by two.
    // For bptImage with bpoLeftTop the smallest y becomes 6 - 14 - 50 = -58.
    tracer.SetGlyphPosition({100, -50});
    tracer.ExecuteWithoutMultiThreadingEx();
    ASSERT_EQ(tracer.Contours().Count(), 1);
    // Before the flip: pixel corners times two.
    EXPECT_EQ(tracer.CountoursBoundingRectangle(), DoubleRect(4, 6, 10, 10));
    // This box is measured on the finished contours, so unlike the tracer's own bounding rectangle
    // it includes the origin and the glyph position.
    const TDoubleRect box = tracer.Contours().CalculateContourVisualBoundings();
    EXPECT_EQ(box, DoubleRect(c.Expected.Left + 100, c.Expected.Top - 50, c.Expected.Right + 100,
                              c.Expected.Bottom - 50));
  }
}

TEST(TracingBitmapToContours, TheTemplateSettingsPutTheBaselineRowAtZero) {
  // The cell's written baseline lies d = 3 rows above the bottom edge of a
  // 12-row cell; ink stands on it (rows 5..8).
  TBitmap32 picture = GreyPicture(12, 12, 255);
  picture.FillRectS(3, 5, 9, 9, clBlack32);
  const double multiplier = 1.5 * 7.25;
  TBitmapToContours tracer;
  tracer.SetThreshold(159);
  tracer.SetMultiplier(multiplier);
  // The position is whole units while the multiplier is 10.875, so 3 x 10.875 = 32.625 rounds to
  // 33.
  tracer.SetGlyphPosition({0, -RoundToInt(3 * multiplier)});
  tracer.SetBitmapPositionOrigin(bpoLeftBottom);
  tracer.SetBitmapPositionType(bptImage);
  tracer.ConversionBitmapOrg().Assign(picture);
  tracer.ExecuteWithoutMultiThreadingEx();
  ASSERT_EQ(tracer.Contours().Count(), 1);
  const TDoubleRect box = tracer.Contours().CalculateContourVisualBoundings();
  // The ink's lower edge is (12 - 9) x 10.875 = 32.625, and less 33 that is -0.375. Rounding the
  // position can cost up to half a unit, hence the tolerance in y; x has no offset and is compared
  // without one.
  EXPECT_NEAR(box.Top, 0, 0.5);
  EXPECT_NEAR(box.Bottom, 4 * multiplier, 0.5);
  EXPECT_DOUBLE_EQ(box.Left, 3 * multiplier);
  EXPECT_DOUBLE_EQ(box.Right, 9 * multiplier);
}

TEST(TracingBitmapToContours, ResizeScalesThePictureBeforeTracing) {
  TBitmapToContours tracer;
  SetUpPixelTrace(tracer, PictureFromRows({"....", ".##.", ".##.", "...."}));
  tracer.SetResize(2);
  tracer.ExecuteWithoutMultiThreadingEx();
  ASSERT_EQ(tracer.Contours().Count(), 1);
  // The multiplier doesn't compensate for the resize: the 2 x 2 block becomes 4 x 4 pixels and, at
  // one unit a pixel, covers 16 square units.
  EXPECT_EQ(GlyphArea(*tracer.Contours()[0]), -16);
  EXPECT_EQ(tracer.Contours().CalculateContourVisualBoundings(), DoubleRect(2, 2, 6, 6));
}

TEST(TracingBitmapToContours, ProgressIsReportedThrottledAndOnProgressIsNeverCalled) {
  TReports reports;
  bool onProgressCalled = false;
  TBitmapToContours tracer;
  tracer.SetMultiplier(1);
  tracer.ConversionBitmapOrg().Assign(PictureFromRows({"......", ".####.", ".#..#.", ".####.", "......"}));
  // This handler can be set like the report handler, but tracing leaves it uncalled; progress
  // arrives through SetOnProgressReport.
  tracer.SetOnProgress([&](TObjectEx*, int32_t) { onProgressCalled = true; });
  tracer.SetOnProgressReport([&](TObjectEx* aSender, const std::string& aTitle, int32_t aPercentage) {
    EXPECT_EQ(aSender, &tracer);
    reports.emplace_back(aTitle, aPercentage);
  });
  tracer.ExecuteWithoutMultiThreadingEx();
  EXPECT_FALSE(onProgressCalled);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), (std::pair<std::string, int32_t>{"Start Generating", 0}));
  // Steps of one percent right after the start are held back.
  EXPECT_EQ(std::count(reports.begin(), reports.end(), std::pair<std::string, int32_t>{"Analyze Image", 1}), 0);
  for (const auto& report : reports) {
    EXPECT_GE(report.second, 0);
    EXPECT_LE(report.second, 100);
    EXPECT_NE(report.first, cTracingTooComplex);
  }
  // The ring's outline and its 2 x 1 hole both survive the fitted trace.
  EXPECT_EQ(tracer.Contours().Count(), 2);
}

TEST(TracingBitmapToContours, AnEmptyPictureGivesOnlyTheFirstReportAndNoContours) {
  TBitmapToContours tracer;
  SetUpPixelTrace(tracer, PictureFromRows({"....", ".##.", ".##.", "...."}));
  tracer.ExecuteWithoutMultiThreadingEx();
  // This first run leaves a contour behind, so the zero counts below also prove that a run on an
  // empty picture discards earlier results.
  ASSERT_EQ(tracer.Contours().Count(), 1);

  TReports reports;
  tracer.SetOnProgressReport(
      [&](TObjectEx*, const std::string& aTitle, int32_t aPercentage) { reports.emplace_back(aTitle, aPercentage); });
  for (double resize : {1.0, 0.1}) {
    reports.clear();
    if (resize == 1.0) tracer.ConversionBitmapOrg().SetSize(0, 0);
    // The first pass emptied the picture, so the second needs a new one, whose size becomes zero
    // only through the resize.
    if (resize != 1.0) tracer.ConversionBitmapOrg().Assign(PictureFromRows({"###", "###"}));
    tracer.SetResize(resize);  // 3 x 0.1 rounds to 0
    tracer.ExecuteWithoutMultiThreadingEx();
    EXPECT_EQ(tracer.Contours().Count(), 0);
    EXPECT_EQ(reports, (TReports{{"Start Generating", 0}}));
  }
}

TEST(TracingBitmapToContours, AnOverComplexPictureIsCancelledAndLeavesNoContours) {
  // Isolated pixels on every other row and column trace into more boundary
  // points than a cell may have; a resize beyond the largest picture fails
  // the same way before anything is drawn.
  TBitmap32 noise = GreyPicture(1002, 1002, 255);
  // This sets 501 x 501 = 251001 separate pixels with four corners each, over a million boundary
  // points. The last one is at 1000, which keeps the final row and column blank.
  for (int32_t y = 0; y < 1002; y += 2)
    for (int32_t x = 0; x < 1002; x += 2) noise.SetPixel(x, y, clBlack32);
  TBitmap32 block = GreyPicture(100, 100, 255);
  block.FillRectS(10, 10, 90, 90, clBlack32);
  for (int32_t kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    TReports reports;
    TBitmapToContours tracer;
    tracer.SetMultiplier(1);
    tracer.SetPixelTrace(kind == 0);
    tracer.ConversionBitmapOrg().Assign(kind == 0 ? noise : block);
    // The block is simple to trace; it is the side of 100 x 41 = 4100 pixels that makes this case
    // fail.
    if (kind == 1) tracer.SetResize(41);
    tracer.SetOnProgressReport([&](TObjectEx*, const std::string& aTitle, int32_t aPercentage) {
      reports.emplace_back(aTitle, aPercentage);
    });
    tracer.ExecuteWithoutMultiThreadingEx();
    EXPECT_EQ(tracer.Contours().Count(), 0);
    ASSERT_FALSE(reports.empty());
    // The failure is reported as a last message at 100 percent and execution returns normally, so
    // a caller learns of it from the title, not from the percentage.
    EXPECT_EQ(reports.back(),
              (std::pair<std::string, int32_t>{"Image is too complex. The operation is cancelled.", 100}));
  }
}

TEST(TracingBitmapToContours, AStopRequestLeavesNoContours) {
  const TBitmap32 picture = PictureFromRows(
      {"..........", ".########.", ".########.", ".##....##.", ".##....##.", ".########.", ".........."});
  // Stopped at the first step after the start, and in the middle of the
  // fitting.
  for (bool inFitting : {false, true}) {
    SCOPED_TRACE(inFitting);
    TReports reports;
    TBitmapToContours tracer;
    tracer.SetMultiplier(1);
    tracer.ConversionBitmapOrg().Assign(picture);
    tracer.SetOnProgressReport([&](TObjectEx*, const std::string& aTitle, int32_t aPercentage) {
      reports.emplace_back(aTitle, aPercentage);
      // One case stops at the first report whose title isn't the start message. The other waits
      // until contour retrieval has reached 11 percent, so that work is already under way and must
      // be thrown away.
      const bool stop = inFitting ? aTitle == cTracingRetrievingContours && aPercentage >= 11
                                  : aTitle != cTracingStartGenerating;
      // The request comes from inside the callback, while the tracer is still executing and before
      // it continues from that report.
      if (stop) tracer.Terminate();
    });
    tracer.ExecuteWithoutMultiThreadingEx();
    ASSERT_TRUE(tracer.Terminated());
    EXPECT_EQ(tracer.Contours().Count(), 0);
    // Nothing is reported after the step that saw the request.
    if (inFitting) {
      EXPECT_EQ(reports.back().first, cTracingRetrievingContours);
      EXPECT_GE(reports.back().second, 11);
    } else {
      // The two reports are the start message and the one whose callback asked for the stop.
      EXPECT_EQ(reports.size(), 2u);
    }
  }
}

TEST(TracingBitmapToContours, PreviewShowsTheBlackAndWhitePictureWithoutTracing) {
  TBitmapToContours tracer;
  SetUpPixelTrace(tracer, PictureFromRows({"....", ".##.", ".##.", "...."}));
  // Traces once so that the count after the preview shows that previewing clears the contours of
  // an earlier run.
  tracer.ExecuteWithoutMultiThreadingEx();
  ASSERT_EQ(tracer.Contours().Count(), 1);

  TBitmap32 picture = GreyPicture(5, 3, 200);
  picture.SetPixel(1, 1, Color32(150, 150, 150));
  picture.SetPixel(3, 1, Color32(0, 0, 0, 0));  // transparent
  tracer.ConversionBitmapOrg().Assign(picture);
  tracer.SetThreshold(159);
  const TBitmap32& preview = tracer.PreviewContours();
  EXPECT_EQ(tracer.Contours().Count(), 0);
  ASSERT_EQ(preview.Width(), 5);
  ASSERT_EQ(preview.Height(), 3);
  // Grey 150 is within the threshold of 159 and turns black, while the background of 200 turns
  // white. The transparent pixel has black colour channels, yet it must come out white, so alpha
  // counts.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(preview.Pixel(x, y), x == 1 && y == 1 ? clBlack32 : clWhite32);

  tracer.SetErode(1);
  // The ink at (1, 1) reaches (0, 0) diagonally, so the preview applies the erode setting as well
  // as the threshold.
  EXPECT_EQ(tracer.PreviewContours().Pixel(0, 0), clBlack32);
  tracer.ConversionBitmapOrg().SetSize(0, 0);
  EXPECT_TRUE(tracer.PreviewContours().Empty());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
