// Outline fitting of traced staircases: key points, segment fits and the
// walk that turns a staircase into a quadratic contour.
#include "templates/tracing/outline_fitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "font/primitives/geometry.h"
#include "templates/tracing_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace tracing_test;

TTracedContour Staircase(const std::vector<TCoordinatePoint>& aPoints) {
  TTracedContour contour;
  for (const TCoordinatePoint& point : aPoints) contour.emplace_back(point.X, point.Y);
  return contour;
}

TTracedContours TraceRows(const std::vector<std::string>& aRows) {
  const TBitmap32 picture = PictureFromRows(aRows);
  TDynamicIntegerArray grid = MakeTracingGrid(picture, picture.Width(), picture.Height(), false);
  ThresholdTracingGrid(grid, 128, false);
  MarkTracingInk(grid);
  TDynamicIntegerArray codes = CornerCodeTracingGrid(grid);
  TTracedContours contours;
  TracePixelContours(codes, contours);
  return contours;
}

std::vector<int32_t> KeyIndexes(const TTracedContour& aContour) {
  std::vector<int32_t> keys;
  for (size_t i = 0; i < aContour.size(); ++i)
    if (aContour[i].IsOncurve) keys.push_back(static_cast<int32_t>(i));
  return keys;
}

TEST(TracingFitting, TheCornersOfARectangleAreItsKeyPoints) {
  TTracedContours contours = TraceRows({"......", ".####.", ".####.", ".####.", "......"});
  ASSERT_EQ(contours.size(), 1u);
  MarkKeyPoints(contours[0]);
  // (1,1) (2,1) (3,1) (4,1) (5,1) (5,2) (5,3) (5,4) (4,4) (3,4) (2,4) (1,4) (1,3) (1,2)
  EXPECT_EQ(KeyIndexes(contours[0]), (std::vector<int32_t>{0, 4, 7, 11}));
}

TEST(TracingFitting, ALongRunBesideShortStepsGetsTwoKeyPoints) {
  // A run of m = 8 steps along x = 0 (indexes 0..8) between a run of t = 3
  // points at x = 1 before it and a single point (v = 1) at x = -1 after
  // it: v / m < 0.2, so A = 3 and B = 0 mark indexes 3 and 8.
  TTracedContour contour = Staircase({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8},
                                      {-1, 8}, {2, 8}, {2, 4}, {2, 0}, {1, 2}, {1, 1}, {1, 0}});
  MarkKeyPoints(contour);
  EXPECT_TRUE(contour[3].IsOncurve);
  EXPECT_TRUE(contour[8].IsOncurve);
  EXPECT_FALSE(contour[1].IsOncurve);
  EXPECT_FALSE(contour[5].IsOncurve);
}

TEST(TracingFitting, SegmentsOnTheirChordAreStraight) {
  const TTracedContour line = Staircase({{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {2, 5}, {2, 0}});
  // Neighbours: nothing between the ends.
  const TSegmentFit neighbours = FitSegment(line, 0, 1, 0);
  EXPECT_TRUE(neighbours.Accepted);
  EXPECT_TRUE(neighbours.Straight);
  EXPECT_EQ(neighbours.Control, (TCoordinatePoint{3, 0}));
  // A long vertical edge.
  const TSegmentFit edge = FitSegment(line, 0, 5, 0);
  EXPECT_TRUE(edge.Accepted);
  EXPECT_TRUE(edge.Straight);
  EXPECT_EQ(edge.Error, 0);
  // Indexes wrap round the ring: from the last point to the second.
  EXPECT_TRUE(FitSegment(line, 7, 1, 0).Accepted);
}

TEST(TracingFitting, AControlPointIsClampedAndJudgedByTheNearestCurvePoints) {
  const TTracedContour corner = Staircase({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // The curve through the control (1, 0) passes (0.75, 0.25) at u = 0.5:
  // the squared distance 0.125, weighted 3 (next to both ends), over
  // (1 + 1)^2.
  const TSegmentFit fit = EvaluateControlPoint(corner, 0, 2, {5, -3});
  EXPECT_EQ(fit.Control, (TCoordinatePoint{1, 0}));
  EXPECT_NEAR(fit.MaxDistance, 0.125, 1e-3);
  EXPECT_NEAR(fit.MaxRun, 0.125, 1e-3);
  EXPECT_NEAR(fit.Error, 3 * 0.125 / 4, 1e-3);
  EXPECT_FALSE(fit.Straight);
  EXPECT_FALSE(fit.Accepted);

  // The box's limits are rounded (halves to even): x into 0 .. 2 here.
  const TTracedContour fractional = Staircase({{0.4, 0}, {1, 0.5}, {2.5, 1}, {0, 1}});
  EXPECT_EQ(EvaluateControlPoint(fractional, 0, 2, {9, 9}).Control, (TCoordinatePoint{2, 1}));
  EXPECT_EQ(EvaluateControlPoint(fractional, 0, 2, {-9, -9}).Control, (TCoordinatePoint{0, 0}));
  // Ends on one vertical line hold the control on it: the curve is straight.
  const TTracedContour vertical = Staircase({{3, 0}, {3, 1}, {3, 2}, {2, 2}});
  const TSegmentFit straight = EvaluateControlPoint(vertical, 0, 2, {7, 1});
  EXPECT_EQ(straight.Control, (TCoordinatePoint{3, 1}));
  EXPECT_TRUE(straight.Straight);
}

TEST(TracingFitting, TheSmoothingFilterWidensTheDistanceLimit) {
  // One point 1.3 pixels off a horizontal chord: its squared distance 1.69
  // exceeds 1.45 (no filter) but not 1.95 (large kernel).
  const TTracedContour bump = Staircase({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1.3}, {6, 0}, {7, 0}, {8, 0},
                                         {9, 0}, {10, 0}, {10, 2}, {0, 2}});
  const TSegmentFit strict = FitSegment(bump, 0, 10, 0);
  EXPECT_NEAR(strict.MaxDistance, 1.69, 0.01);
  EXPECT_FALSE(strict.Accepted);
  const TSegmentFit lenient = FitSegment(bump, 0, 10, 2);
  EXPECT_TRUE(lenient.Accepted);
  EXPECT_TRUE(lenient.Straight);
}

TEST(TracingFitting, ContoursBecomeShortQuadraticOutlinesWithControlsInsideTheirBoxes) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < 40; ++y) {
    std::string row;
    for (int32_t x = 0; x < 40; ++x) {
      const double dx = x + 0.5 - 20;
      const double dy = y + 0.5 - 20;
      const double r2 = dx * dx + dy * dy;
      row += r2 <= 16 * 16 && r2 >= 9 * 9 ? '#' : '.';
    }
    rows.push_back(row);
  }
  TTracedContours contours = TraceRows(rows);
  ASSERT_EQ(contours.size(), 2u);
  for (TTracedContour& contour : contours) MarkKeyPoints(contour);
  std::vector<int32_t> percentages;
  TOutlineContours fitted;
  ASSERT_TRUE(FitTracedContours(contours, 0, fitted, [&](int32_t p) { percentages.push_back(p); }, {}));
  ASSERT_EQ(fitted.Count(), 2);
  for (int32_t c = 0; c < 2; ++c) {
    const TContour& contour = *fitted[c];
    EXPECT_TRUE(contour.Closed());
    EXPECT_EQ(contour.BezierCurve(), bcQuadraticTTF);
    EXPECT_LT(contour.Count(), static_cast<int32_t>(contours[static_cast<size_t>(c)].size()) / 3);
    const int32_t n = contour.Count();
    for (int32_t i = 0; i < n; ++i) {
      const TTrueTypePoint& point = *contour[i];
      if (point.OnCurve) continue;
      // A control point lies between its two on-curve neighbours.
      const TTrueTypePoint& before = *contour.RealPoint(i - 1);
      const TTrueTypePoint& after = *contour.RealPoint(i + 1);
      ASSERT_TRUE(before.OnCurve);
      ASSERT_TRUE(after.OnCurve);
      EXPECT_GE(point.Coordinate.X, RoundToInt(std::min(before.Coordinate.X, after.Coordinate.X)));
      EXPECT_LE(point.Coordinate.X, RoundToInt(std::max(before.Coordinate.X, after.Coordinate.X)));
      EXPECT_GE(point.Coordinate.Y, RoundToInt(std::min(before.Coordinate.Y, after.Coordinate.Y)));
      EXPECT_LE(point.Coordinate.Y, RoundToInt(std::max(before.Coordinate.Y, after.Coordinate.Y)));
    }
  }
  ASSERT_FALSE(percentages.empty());
  EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
  EXPECT_GE(percentages.front(), 11);
  EXPECT_LE(percentages.back(), 99);
}

TEST(TracingFitting, TheHalvingSearchNeverWrapsRoundTheRing) {
  // A spike at the second point of a stretch: halving from the stretch of
  // six points (0..5) lands on 0..2, which fails, and the next step back
  // must stop at 0..1 instead of running round the ring. The spike then
  // starts the next stretch and stays in the outline.
  TTracedContour contour = Staircase(
      {{0, 0}, {0, 10}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {3, 1}, {2, 1}, {1, 1}});
  contour[0].IsOncurve = true;
  contour[5].IsOncurve = true;
  TOutlineContours fitted;
  ASSERT_TRUE(FitTracedContours({contour}, 0, fitted, {}, {}));
  ASSERT_EQ(fitted.Count(), 1);
  std::vector<TCoordinatePoint> onCurve;
  for (const TTrueTypePoint* point : *fitted[0])
    if (point->OnCurve) onCurve.push_back(point->Coordinate);
  ASSERT_GE(onCurve.size(), 2u);
  EXPECT_EQ(onCurve[0], (TCoordinatePoint{0, 0}));
  EXPECT_EQ(onCurve[1], (TCoordinatePoint{0, 10}));
}

TEST(TracingFitting, AStopRequestEndsTheFitting) {
  TTracedContours contours = TraceRows({"......", ".####.", ".#..#.", ".####.", "......"});
  for (TTracedContour& contour : contours) MarkKeyPoints(contour);
  TOutlineContours fitted;
  EXPECT_FALSE(FitTracedContours(contours, 0, fitted, {}, [] { return true; }));
  EXPECT_EQ(fitted.Count(), 1);

  TOutlineContours none;
  EXPECT_TRUE(FitTracedContours({}, 0, none, {}, {}));
  EXPECT_EQ(none.Count(), 0);
}

TEST(TracingFitting, PixelStaircasesCanBeKeptAsTheyAre) {
  const TTracedContours contours = TraceRows({"....", ".##.", ".##.", "...."});
  TOutlineContours outline;
  TracedContoursToOutline(contours, outline);
  ASSERT_EQ(outline.Count(), 1);
  ASSERT_EQ(outline[0]->Count(), 8);
  EXPECT_TRUE(outline[0]->Get(0)->OnCurve);
  EXPECT_EQ(outline[0]->Get(3)->Coordinate, (TCoordinatePoint{3, 2}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
