// Outline fitting of traced staircases: key points, segment fits and the
// walk that turns a staircase into a quadratic contour.
#include "templates/tracing/outline_fitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "font/geometry/intersecting.h"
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

// The evaluation and the segment fit written out plainly, one curve point
// after the other, nothing kept between calls or cut short: the fitting's
// faster walk must give these very doubles.
int32_t RingIndex(int64_t aIndex, int32_t n) {
  const int64_t r = aIndex % n;
  return static_cast<int32_t>(r < 0 ? r + n : r);
}

TSegmentFit PlainEvaluation(const TTracedContour& aContour, int32_t i, int32_t j, TCoordinatePoint C) {
  const int32_t n = static_cast<int32_t>(aContour.size());
  const TCoordinatePoint P0 = aContour[static_cast<size_t>(RingIndex(i, n))].Coordinate;
  const TCoordinatePoint P2 = aContour[static_cast<size_t>(RingIndex(j, n))].Coordinate;
  C.X = std::max<double>(C.X, RoundToInt(std::min(P0.X, P2.X)));
  C.X = std::min<double>(C.X, RoundToInt(std::max(P0.X, P2.X)));
  C.Y = std::max<double>(C.Y, RoundToInt(std::min(P0.Y, P2.Y)));
  C.Y = std::min<double>(C.Y, RoundToInt(std::max(P0.Y, P2.Y)));
  TSegmentFit fit;
  fit.Control = C;
  fit.MaxDistance = -1;
  const double length = TIntersecting::DistanceBetweenPoints(P0, C) + TIntersecting::DistanceBetweenPoints(C, P2);
  int64_t s = (int64_t{RoundToInt(length)} + 20) * 5;
  if (s == 0) s = 1;
  const double step = 1.0 / static_cast<double>(std::min<int64_t>(s + 1, 1000));
  double u0 = 0;
  double sum = 0;
  double run = 0;
  int32_t k = 0;
  const int32_t span = RingIndex(int64_t{j} - i, n);
  for (int32_t offset = 1; offset < span; ++offset) {
    const TCoordinatePoint Q = aContour[static_cast<size_t>(RingIndex(int64_t{i} + offset, n))].Coordinate;
    auto distanceAt = [&](double u) {
      const double v = 1 - u;
      const double a = v * v;
      const double b = 2 * u * v;
      const double c = u * u;
      const double dx = Q.X - (a * P0.X + b * C.X + c * P2.X);
      const double dy = Q.Y - (a * P0.Y + b * C.Y + c * P2.Y);
      return dx * dx + dy * dy;
    };
    double best = 9999999;
    double bestU = u0;
    bool taken = false;
    for (double u = u0; u <= 1; u += step) {
      const double d = distanceAt(u);
      if (!(d < best)) break;
      best = d;
      bestU = u;
      taken = true;
    }
    // A point farther than the first distance from every curve point keeps
    // the walk where it was and is measured there.
    if (!taken) best = distanceAt(u0);
    u0 = bestU;
    const double d = best;
    if (d < 0.1) {
      run = 0;
    } else {
      run += d;
      fit.MaxRun = std::max(fit.MaxRun, run);
    }
    fit.MaxDistance = std::max(fit.MaxDistance, d);
    double weighted = d;
    if (offset == 1 || span - offset == 1) weighted *= 3;
    if (offset == 2 || span - offset == 2) weighted *= 2;
    sum += weighted;
    ++k;
  }
  fit.Error = sum / ((k + 1.0) * (k + 1.0));
  fit.Straight = (P0.X == C.X && C.X == P2.X) || (P0.Y == C.Y && C.Y == P2.Y);
  return fit;
}

TSegmentFit PlainSegmentFit(const TTracedContour& aContour, int32_t i, int32_t j, int32_t aSmoothFilter) {
  const int32_t n = static_cast<int32_t>(aContour.size());
  const TLineDouble chord{aContour[static_cast<size_t>(RingIndex(i, n))].Coordinate,
                          aContour[static_cast<size_t>(RingIndex(j, n))].Coordinate};
  const int32_t span = RingIndex(int64_t{j} - i, n);
  double largest = 0;
  TCoordinatePoint farthest;
  for (int32_t offset = 1; offset < span; ++offset) {
    const TCoordinatePoint point = aContour[static_cast<size_t>(RingIndex(int64_t{i} + offset, n))].Coordinate;
    const double d = TIntersecting::DistancePointToLine(point, chord);
    if (d > largest) {
      largest = d;
      farthest = point;
    }
  }
  TSegmentFit best;
  if (largest == 0) {
    best.Straight = true;
    best.Control = CoordinatePoint(RoundToInt(chord[0].X), RoundToInt(chord[0].Y));
    best.Accepted = true;
    return best;
  }
  TCoordinatePoint candidate = CoordinatePoint(RoundToInt(farthest.X), RoundToInt(farthest.Y));
  best = PlainEvaluation(aContour, i, j, candidate);
  static const TCoordinatePoint kDirections[] = {{1, 1}, {0, 1}, {1, 0}, {-1, 1}, {1, -1}, {-1, 0}, {0, -1}, {-1, -1}};
  for (double e = (span + 1) / 2.0; e >= 0.2; e /= 2) {
    const TCoordinatePoint centre = candidate;
    for (const TCoordinatePoint& direction : kDirections) {
      const TCoordinatePoint position{centre.X + e * direction.X, centre.Y + e * direction.Y};
      const TSegmentFit fit = PlainEvaluation(aContour, i, j, position);
      if (fit.Error < best.Error) {
        best = fit;
        candidate = position;
      }
    }
  }
  best.Accepted = best.Error <= cFitMaximumError && best.MaxDistance <= aSmoothFilter / 4.0 + cFitMaximumDistance &&
                  best.MaxRun <= cFitMaximumRun;
  return best;
}

// Every field, compared as doubles: equal or not, no tolerance.
::testing::AssertionResult SameFit(const TSegmentFit& aFit, const TSegmentFit& aExpected) {
  if (aFit.Control == aExpected.Control && aFit.Error == aExpected.Error &&
      aFit.MaxDistance == aExpected.MaxDistance && aFit.MaxRun == aExpected.MaxRun &&
      aFit.Straight == aExpected.Straight && aFit.Accepted == aExpected.Accepted)
    return ::testing::AssertionSuccess();
  char text[400];
  std::snprintf(text, sizeof text,
                "control (%.17g, %.17g) / (%.17g, %.17g), error %.17g / %.17g, max distance %.17g / %.17g, "
                "max run %.17g / %.17g, straight %d / %d, accepted %d / %d",
                aFit.Control.X, aFit.Control.Y, aExpected.Control.X, aExpected.Control.Y, aFit.Error,
                aExpected.Error, aFit.MaxDistance, aExpected.MaxDistance, aFit.MaxRun, aExpected.MaxRun,
                aFit.Straight, aExpected.Straight, aFit.Accepted, aExpected.Accepted);
  return ::testing::AssertionFailure() << text;
}

// Staircases of letters, a ring of random points (curves far from most of
// their points, sharp turns, fractional coordinates) and the same ring
// moved far from the origin.
std::vector<TTracedContour> ContoursToCompare() {
  std::vector<TTracedContour> contours;
  std::vector<std::string> rows;
  for (int32_t y = 0; y < 48; ++y) {
    std::string row;
    for (int32_t x = 0; x < 64; ++x) {
      const double dx = (x + 0.5 - 30) / 26;
      const double dy = (y + 0.5 - 24) / 19;
      const double r2 = dx * dx + dy * dy;
      const bool ring = r2 <= 1 && r2 >= 0.45;
      const bool bar = x >= 40 && x < 62 && y >= 6 && y < 11 + x / 8;
      row += ring || bar ? '#' : '.';
    }
    rows.push_back(row);
  }
  for (TTracedContour& contour : TraceRows(rows)) contours.push_back(std::move(contour));
  std::mt19937 random(78);
  std::uniform_real_distribution<double> coordinate(-30, 30);
  TTracedContour scattered;
  for (int32_t k = 0; k < 90; ++k) {
    const double x = k % 3 == 0 ? std::floor(coordinate(random)) : coordinate(random);
    scattered.emplace_back(x, coordinate(random));
  }
  contours.push_back(scattered);
  TTracedContour far = scattered;
  for (TAdvancedTrueTypePoint& point : far) point.Coordinate = {point.Coordinate.X + 2900, point.Coordinate.Y - 2500};
  contours.push_back(far);
  // A spike thousands of pixels off the curves of its stretches.
  TTracedContour spike;
  for (int32_t k = 0; k < 12; ++k) spike.emplace_back(k, 0);
  spike.emplace_back(12, 4100);
  for (int32_t k = 13; k < 24; ++k) spike.emplace_back(k, 1);
  for (int32_t k = 23; k >= 0; --k) spike.emplace_back(k, 3);
  contours.push_back(spike);
  return contours;
}

void EvaluationsGiveThePlainWalksDoubles() {
  std::mt19937 random(7);
  int64_t compared = 0;
  for (const TTracedContour& contour : ContoursToCompare()) {
    const int32_t n = static_cast<int32_t>(contour.size());
    for (int32_t i = 0; i < n; i += 3) {
      for (const int32_t span : {2, 3, 5, 8, 13, 21, 34, 55}) {
        if (span >= n) continue;
        const int32_t j = i + span;
        const TCoordinatePoint P0 = contour[static_cast<size_t>(i)].Coordinate;
        const TCoordinatePoint P2 = contour[static_cast<size_t>(j % n)].Coordinate;
        std::uniform_real_distribution<double> along(-0.3, 1.3);
        std::vector<TCoordinatePoint> controls{P0, P2, {P0.X, P2.Y}, {P2.X, P0.Y}};
        for (int32_t c = 0; c < 4; ++c) {
          const double t = along(random);
          const double s = along(random);
          controls.push_back({P0.X + t * (P2.X - P0.X) + 3 * (s - 0.5), P0.Y + s * (P2.Y - P0.Y) - 2 * (t - 0.5)});
        }
        for (const TCoordinatePoint& control : controls) {
          const TSegmentFit expected = PlainEvaluation(contour, i, j, control);
          ASSERT_TRUE(SameFit(EvaluateControlPoint(contour, i, j, control), expected))
              << "i " << i << " j " << j << " of " << n;
          // With a limit the error is exact up to it and infinite beyond.
          for (const double limit : {expected.Error * 0.5, expected.Error * 2}) {
            const TSegmentFit limited = EvaluateControlPoint(contour, i, j, control, limit);
            if (expected.Error <= limit)
              ASSERT_TRUE(SameFit(limited, expected)) << "i " << i << " j " << j << " limit " << limit;
            else
              ASSERT_EQ(limited.Error, std::numeric_limits<double>::infinity()) << "i " << i << " j " << j;
          }
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 2000);
}

TEST(TracingFitting, EvaluationsGiveThePlainWalksDoubles) {
  // Both walks: four steps at a time (where the processor can) and two.
  for (const bool wide : {true, false}) {
    SetWideFitWalk(wide);
    SCOPED_TRACE(wide ? "four steps at a time" : "two steps at a time");
    EvaluationsGiveThePlainWalksDoubles();
  }
  SetWideFitWalk(true);
}

// Long stretches of smooth staircases, where the walks run over many steps
// and the step is as fine as it gets (up to 1,000 steps a curve): a traced
// ring 130 pixels across, the same ring about 3,900 pixels from the origin,
// and fractional points on a parabola, with controls on, near and far off
// the curve through the stretch's middle point.
void LongWalksGiveThePlainWalksDoubles() {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < 140; ++y) {
    std::string row;
    for (int32_t x = 0; x < 150; ++x) {
      const double dx = (x + 0.5 - 75) / 68;
      const double dy = (y + 0.5 - 70) / 62;
      const double r2 = dx * dx + dy * dy;
      row += r2 <= 1 && r2 >= 0.7 ? '#' : '.';
    }
    rows.push_back(row);
  }
  std::vector<TTracedContour> contours;
  for (TTracedContour& contour : TraceRows(rows)) contours.push_back(std::move(contour));
  TTracedContour far = contours.front();
  for (TAdvancedTrueTypePoint& point : far) point.Coordinate = {point.Coordinate.X + 3700, point.Coordinate.Y + 3600};
  contours.push_back(far);
  TTracedContour parabola;
  for (int32_t k = 0; k <= 240; ++k) {
    const double t = k / 240.0;
    parabola.emplace_back(10 + 200 * t + 0.37 * (k % 3), 15 + 180 * t * t - 0.21 * (k % 5));
  }
  parabola.emplace_back(5, 200);
  contours.push_back(parabola);

  std::mt19937 random(1178);
  std::uniform_real_distribution<double> unit(0, 1);
  int64_t compared = 0;
  for (const TTracedContour& contour : contours) {
    const int32_t n = static_cast<int32_t>(contour.size());
    for (int32_t i = 0; i < n; i += 7) {
      for (const int32_t span : {17, 40, 90, 160, 239}) {
        if (span >= n) continue;
        const int32_t j = i + span;
        const TCoordinatePoint P0 = contour[static_cast<size_t>(i)].Coordinate;
        const TCoordinatePoint P2 = contour[static_cast<size_t>(j % n)].Coordinate;
        const TCoordinatePoint M = contour[static_cast<size_t>((i + span / 2) % n)].Coordinate;
        // The control that puts the curve's middle on the stretch's middle
        // point, then others scattered about it and over the box.
        std::vector<TCoordinatePoint> controls{{2 * M.X - (P0.X + P2.X) / 2, 2 * M.Y - (P0.Y + P2.Y) / 2},
                                               {(P0.X + P2.X) / 2, (P0.Y + P2.Y) / 2}};
        for (int32_t c = 0; c < 3; ++c) {
          const double spread = c == 0 ? 1.5 : 12;
          controls.push_back({controls[0].X + spread * (unit(random) - 0.5), controls[0].Y + spread * (unit(random) - 0.5)});
        }
        controls.push_back({P0.X + unit(random) * (P2.X - P0.X), P0.Y + unit(random) * (P2.Y - P0.Y)});
        for (const TCoordinatePoint& control : controls) {
          const TSegmentFit expected = PlainEvaluation(contour, i, j, control);
          ASSERT_TRUE(SameFit(EvaluateControlPoint(contour, i, j, control), expected))
              << "i " << i << " j " << j << " of " << n;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

TEST(TracingFitting, LongWalksGiveThePlainWalksDoubles) {
  // Both walks: four steps at a time (where the processor can) and two.
  for (const bool wide : {true, false}) {
    SetWideFitWalk(wide);
    SCOPED_TRACE(wide ? "four steps at a time" : "two steps at a time");
    LongWalksGiveThePlainWalksDoubles();
  }
  SetWideFitWalk(true);
}

void SegmentFitsGiveThePlainSearchsResult() {
  int64_t compared = 0;
  for (TTracedContour contour : ContoursToCompare()) {
    MarkKeyPoints(contour);
    const int32_t n = static_cast<int32_t>(contour.size());
    for (int32_t i = 0; i < n; i += 2) {
      for (const int32_t span : {2, 4, 7, 12, 19, 30}) {
        if (span >= n) continue;
        for (const int32_t filter : {0, 2}) {
          ASSERT_TRUE(SameFit(FitSegment(contour, i, i + span, filter), PlainSegmentFit(contour, i, i + span, filter)))
              << "i " << i << " span " << span << " of " << n << " filter " << filter;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

TEST(TracingFitting, SegmentFitsGiveThePlainSearchsResult) {
  // Both walks: four steps at a time (where the processor can) and two.
  for (const bool wide : {true, false}) {
    SetWideFitWalk(wide);
    SCOPED_TRACE(wide ? "four steps at a time" : "two steps at a time");
    SegmentFitsGiveThePlainSearchsResult();
  }
  SetWideFitWalk(true);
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
