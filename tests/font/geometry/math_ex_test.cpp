#include "font/geometry/math_ex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "font/geometry/contour.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::vector<double> Values(const TValueList<double>& aList) { return aList.Items(); }

double Distance(const TCoordinatePoint& a, const TCoordinatePoint& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// The distance from p to a quadratic by dense sampling, refined around the
// best sample: independent of the nearest-point code under test.
double DistanceToQuadratic(const TBezierQuadratic& q, const TCoordinatePoint& p) {
  constexpr int kSamples = 2000;
  double bestT = 0;
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i <= kSamples; ++i) {
    const double t = double(i) / kSamples;
    const double d = Distance(PointOnQuadratic(q, t), p);
    if (d < best) {
      best = d;
      bestT = t;
    }
  }
  double lo = std::max(0.0, bestT - 1.0 / kSamples);
  double hi = std::min(1.0, bestT + 1.0 / kSamples);
  for (int i = 0; i < 100; ++i) {  // ternary search on a unimodal stretch
    const double m1 = lo + (hi - lo) / 3;
    const double m2 = hi - (hi - lo) / 3;
    if (Distance(PointOnQuadratic(q, m1), p) < Distance(PointOnQuadratic(q, m2), p)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  return std::min(best, Distance(PointOnQuadratic(q, (lo + hi) / 2), p));
}

// The quadratic pieces (a line is a straight quadratic) of the points that a
// conversion appended, closed by the cubic's end point.
std::vector<TBezierQuadratic> PiecesOf(const TContour& aContour, const TCoordinatePoint& aEnd) {
  std::vector<TBezierQuadratic> pieces;
  std::vector<const TTrueTypePoint*> points(aContour.Items().begin(), aContour.Items().end());
  const TTrueTypePoint end(aEnd, true);
  points.push_back(&end);
  for (size_t i = 0; i + 1 < points.size();) {
    EXPECT_TRUE(points[i]->OnCurve);
    if (points[i + 1]->OnCurve) {
      const TCoordinatePoint a = points[i]->Coordinate;
      const TCoordinatePoint c = points[i + 1]->Coordinate;
      pieces.push_back({a, MidPoint(a, c), c});
      i += 1;
    } else {
      pieces.push_back({points[i]->Coordinate, points[i + 1]->Coordinate, points[i + 2]->Coordinate});
      i += 2;
    }
  }
  return pieces;
}

// The largest distance from points of the cubic (t every 0.001) to the
// nearest of the pieces.
double DenseDeviation(const TBezierCubic& aCubic, const std::vector<TBezierQuadratic>& aPieces) {
  double worst = 0;
  for (int i = 0; i <= 1000; ++i) {
    const TCoordinatePoint p = PointOnCubic(aCubic, i / 1000.0);
    double nearest = std::numeric_limits<double>::max();
    for (const TBezierQuadratic& q : aPieces) nearest = std::min(nearest, DistanceToQuadratic(q, p));
    worst = std::max(worst, nearest);
  }
  return worst;
}

// Where the conversion measures a piece: t every 0.02 within these ranges.
constexpr double kSampleRanges[][2] = {{0.2, 0.3}, {0.7, 0.8}, {0.45, 0.55}, {0, 0.2},
                                       {0.3, 0.45}, {0.55, 0.7}, {0.8, 1}};

const TBezierCubic kArch{{0, 0}, {0, 550}, {450, 1000}, {1000, 1000}};       // a quarter-circle-like arch
const TBezierCubic kSCurve{{0, 0}, {600, 0}, {-100, 800}, {500, 800}};       // one inflection
const TBezierCubic kWide{{0, 0}, {-200, 900}, {1200, 900}, {1000, 0}};       // bulges beyond its ends
const TBezierCubic kTight{{100, 100}, {140, 180}, {150, 180}, {190, 100}};  // small and sharp
const TBezierCubic kShallow{{0, 0}, {300, 12}, {700, 12}, {1000, 0}};        // nearly straight

TEST(MathEx, SolveQuadraticEquation) {
  TSolutions s;
  EXPECT_FALSE(SolveQuadraticEquation(0, 0, 5, s));  // a = b = 0
  EXPECT_TRUE(s.Empty());
  EXPECT_TRUE(SolveQuadraticEquation(1e-13, 2, -3, s));  // linear
  EXPECT_EQ(Values(s), (std::vector<double>{1.5}));
  s.Clear();
  EXPECT_FALSE(SolveQuadraticEquation(1, 0, 1, s));
  EXPECT_TRUE(s.Empty());

  // The larger root (q / a) first, the other from the product; not sorted,
  // and the list is not cleared.
  EXPECT_TRUE(SolveQuadraticEquation(1, -3, 2, s));
  EXPECT_EQ(Values(s), (std::vector<double>{2, 1}));
  EXPECT_TRUE(SolveQuadraticEquation(1, 3, 2, s));
  EXPECT_EQ(Values(s), (std::vector<double>{2, 1, -2, -1}));
  s.Clear();
  EXPECT_TRUE(SolveQuadraticEquation(1, -4, 4, s));  // a double root twice
  EXPECT_EQ(Values(s), (std::vector<double>{2, 2}));
  s.Clear();
  EXPECT_TRUE(SolveQuadraticEquation(2, 0, 0, s));  // q = 0: one root
  EXPECT_EQ(Values(s), (std::vector<double>{0}));
  s.Clear();
  // No cancellation for a small root beside a large one.
  EXPECT_TRUE(SolveQuadraticEquation(1, -1e8, 1, s));
  ASSERT_EQ(s.Count(), 2);
  EXPECT_NEAR(s[1], 1e-8, 1e-22);
}

TEST(MathEx, AlignCubicToChordAndInflections) {
  for (const TBezierCubic& c : {kSCurve, TBezierCubic{{10, 20}, {5, 40}, {-30, 60}, {-50, 30}},
                                TBezierCubic{{0, 0}, {1, 5}, {2, 8}, {0, 40}}, TBezierCubic{{7, 7}, {9, 9}, {8, 1}, {7, 7}}}) {
    const TBezierCubic a = AlignCubicToChord(c);
    EXPECT_NEAR(a.PointA.X, 0, 1e-9);
    EXPECT_NEAR(a.PointA.Y, 0, 1e-9);
    EXPECT_NEAR(a.PointD.Y, 0, 1e-9);
    EXPECT_NEAR(std::fabs(a.PointD.X), Distance(c.PointA, c.PointD), 1e-9);
    EXPECT_NEAR(Distance(a.PointB, a.PointC), Distance(c.PointB, c.PointC), 1e-9);  // a rigid motion
  }

  TExtremes e;
  EXPECT_TRUE(CubicInflections({{0, 0}, {50, 100}, {50, -100}, {100, 0}}, e));
  EXPECT_EQ(e.Count(), 1);
  EXPECT_NEAR(e[0], 0.5, 1e-9);
  // Rotated and moved: the same parameter.
  EXPECT_TRUE(CubicInflections({{10, 10}, {-90, 60}, {110, 60}, {10, 110}}, e));
  EXPECT_EQ(e.Count(), 2);  // appended
  EXPECT_NEAR(e[1], 0.5, 1e-9);

  TExtremes none;
  EXPECT_FALSE(CubicInflections(kArch, none));
  EXPECT_FALSE(CubicInflections({{0, 0}, {100, 0}, {200, 0}, {300, 0}}, none));  // straight
  // Inflections at t < 0.01 or t > 0.99 do not count.
  TExtremes edge;
  const TBezierCubic nearStart{{0, 0}, {1, 0.02}, {50, 100}, {100, 100}};
  CubicInflections(nearStart, edge);
  for (const double t : edge) EXPECT_TRUE(t >= 0.01 && t <= 0.99) << t;
  EXPECT_TRUE(none.Empty());
}

TEST(MathEx, ArcLengthSamplesByAddedSteps) {
  // The step is added up: the last sample lies near t = 0.999, so a straight
  // line of 1000 units measures 999.
  EXPECT_NEAR(QuadraticArcLength({{0, 0}, {500, 0}, {1000, 0}}), 999, 1e-6);
  // x = 1000 (3t^2 - 2t^3) at t = 0.999.
  EXPECT_NEAR(CubicArcLength({{0, 0}, {0, 0}, {1000, 0}, {1000, 0}}), 999.997002, 1e-6);
  EXPECT_NEAR(PolynomialCurveLength(0, 0, 3, 1, 0, 0, 4, 2), 5 * 0.999, 1e-9);
  // A quarter circle of radius 1000 (cubic approximation): about pi/2 x 1000
  // less the missing last thousandth.
  const double length = CubicArcLength(kArch);
  EXPECT_GT(length, 1560);
  EXPECT_LT(length, 1575);
  // The quadratic and its exact cubic have the same length.
  const TBezierQuadratic q{{0, 0}, {300, 700}, {1000, 100}};
  EXPECT_NEAR(QuadraticArcLength(q), CubicArcLength(QuadraticToCubic(q.PointA, q.PointB, q.PointC)), 1e-6);
}

TEST(MathEx, QuadraticToCubicIsExact) {
  const TBezierQuadratic q{{0, 0}, {30, 90}, {120, 30}};
  const TBezierCubic c = QuadraticToCubic(q.PointA, q.PointB, q.PointC);
  EXPECT_EQ(c.PointA, q.PointA);
  EXPECT_EQ(c.PointD, q.PointC);
  EXPECT_EQ(c.PointB, (TCoordinatePoint{20, 60}));
  EXPECT_EQ(c.PointC, (TCoordinatePoint{60, 70}));
  for (const double t : {0.1, 0.37, 0.5, 0.9}) {
    EXPECT_NEAR(PointOnCubic(c, t).X, PointOnQuadratic(q, t).X, 1e-12);
    EXPECT_NEAR(PointOnCubic(c, t).Y, PointOnQuadratic(q, t).Y, 1e-12);
  }
  // An elevated quadratic fits as one piece with its own control point.
  EXPECT_EQ(MaxQuadraticPieces(c, 0.5), 1);
  const TCurveFitResult fit = CubicPieceToQuadratic(c, 0.5);
  EXPECT_TRUE(fit.Found);
  EXPECT_NEAR(fit.Control1.X, 30, 1e-9);
  EXPECT_NEAR(fit.Control1.Y, 90, 1e-9);
  EXPECT_LT(fit.Error, 1e-6);
}

TEST(MathEx, CubicPieceToQuadraticFallbacks) {
  TCoordinatePoint x;
  EXPECT_FALSE(CubicTangentCrossing({{0, 0}, {0.0005, 0}, {5, 5}, {10, 0}}, x));  // no start tangent
  EXPECT_FALSE(CubicTangentCrossing({{0, 0}, {10, 10}, {20, 10}, {30, 20}}, x));  // parallel tangents
  ASSERT_TRUE(CubicTangentCrossing({{0, 0}, {0, 10}, {10, 20}, {20, 20}}, x));
  EXPECT_NEAR(x.X, 0, 1e-12);
  EXPECT_NEAR(x.Y, 20, 1e-12);
  EXPECT_EQ(CubicStartTangentPoint({{0, 0}, {2, 4}, {0, 0}, {0, 0}}), (TCoordinatePoint{3, 6}));
  EXPECT_EQ(CubicEndTangentPoint({{0, 0}, {0, 0}, {2, 4}, {4, 0}}), (TCoordinatePoint{1, 6}));

  // A tiny cubic fits whatever its shape.
  const TCurveFitResult tiny = CubicPieceToQuadratic({{0, 0}, {0.03, 0.01}, {0.05, 0.01}, {0.02, 0.0}}, 0.1);
  EXPECT_TRUE(tiny.Found);

  // Parallel tangents (an S): the midpoint of the tangent points, with an
  // axis-parallel tangent kept exactly (the end tangent winning).
  const TBezierCubic s{{0, 0}, {0, 40}, {100, 60}, {100, 100}};
  const TCurveFitResult fit = CubicPieceToQuadratic(s, 1);
  EXPECT_EQ(fit.Control1, CubicEndTangentPoint(s));
  EXPECT_FALSE(fit.Found);  // a quadratic cannot follow an S within 1
  EXPECT_GE(fit.Error, 1);
  const TBezierCubic oblique{{0, 0}, {10, 40}, {90, 60}, {100, 100}};
  EXPECT_EQ(CubicPieceToQuadratic(oblique, 1).Control1,
            MidPoint(CubicStartTangentPoint(oblique), CubicEndTangentPoint(oblique)));

  // The error is at most the tolerance, or 9999 when a sample is not found.
  EXPECT_EQ(QuadraticApproximationError({{0, 0}, {50, 0}, {100, 0}}, {{0, 0}, {30, 20}, {60, 20}, {100, 0}}, 2),
            9999);
  const double e = QuadraticApproximationError({{0, 0}, {50, 0}, {100, 0}}, {{0, 0}, {30, 1}, {60, 1}, {100, 0}}, 2);
  EXPECT_GT(e, 0.5);
  EXPECT_LE(e, 2);
}

TEST(MathEx, ConversionStaysWithinTolerance) {
  for (const double tolerance : {0.25, 1.0, 3.0}) {
    for (const TBezierCubic& cubic : {kArch, kSCurve, kWide, kTight, kShallow}) {
      SCOPED_TRACE(::testing::Message() << "tolerance " << tolerance << " cubic from (" << cubic.PointB.X << ", "
                                      << cubic.PointB.Y << ")");
      // Equal pieces: at their own sample points every piece stays within
      // the tolerance.
      const int32_t n = MaxQuadraticPieces(cubic, tolerance);
      ASSERT_LE(n, 20);
      TContour pieces(bcQuadraticTTF);
      AddCubicAsQuadraticPieces(pieces, cubic, tolerance, n);
      ASSERT_EQ(pieces.Count(), 2 * n);
      TBezierCubic rest = cubic;
      for (int32_t k = n; k >= 1; --k) {
        const TCubicSplit split = SplitCubicAt(rest, 1.0 / k);
        const TBezierCubic piece = CubicSplitFirst(split);
        rest = CubicSplitSecond(split);
        const int32_t i = 2 * (n - k);
        EXPECT_EQ(pieces[i]->Coordinate, piece.PointA);
        const TBezierQuadratic q{piece.PointA, pieces[i + 1]->Coordinate, piece.PointD};
        for (const auto& range : kSampleRanges) {
          for (double t = range[0]; t <= range[1]; t += 0.02) {
            const TNearestPointOnBezierQuadraticResult r =
                TIntersecting::FindNearestPointOnBezierMargin(q, PointOnCubic(piece, t), 0, 1, tolerance);
            ASSERT_TRUE(r.Found) << t;
            EXPECT_LE(r.Distance, tolerance);
          }
        }
      }
      // The whole conversion, sampled densely.
      TContour converted(bcQuadraticTTF);
      AddCubicAsQuadratics(converted, cubic, tolerance);
      ASSERT_GE(converted.Count(), 1);
      EXPECT_EQ(converted[0]->Coordinate, cubic.PointA);
      for (int32_t i = 0; i < converted.Count(); ++i)
        EXPECT_NE(converted[i]->Coordinate, cubic.PointD);  // the end is not appended
      EXPECT_LE(DenseDeviation(cubic, PiecesOf(converted, cubic.PointD)), tolerance + 0.25);
    }
  }
}

// The largest distance from points of the pieces (t every 0.01) to the
// cubic, sampled at 10000 points.
double DenseOvershoot(const TBezierCubic& aCubic, const std::vector<TBezierQuadratic>& aPieces) {
  std::vector<TCoordinatePoint> cubic;
  for (int i = 0; i <= 10000; ++i) cubic.push_back(PointOnCubic(aCubic, i / 10000.0));
  double worst = 0;
  for (const TBezierQuadratic& q : aPieces) {
    for (int i = 0; i <= 100; ++i) {
      const TCoordinatePoint p = PointOnQuadratic(q, i / 100.0);
      double nearest = std::numeric_limits<double>::max();
      for (const TCoordinatePoint& c : cubic) nearest = std::min(nearest, Distance(c, p));
      worst = std::max(worst, nearest);
    }
  }
  return worst;
}

// Cubics whose tangents cross behind an end (nearly parallel, pointing
// apart): a glyph's near-straight stroke with both control points close to
// its start. One quadratic through the crossing passes through the cubic's
// points but runs back past the start first.
TEST(MathEx, ConversionDoesNotRunPastTheEnds) {
  const TBezierCubic strokes[] = {{{482, 607}, {478, 604}, {470, 597}, {-55, 97}},
                                  {{0, 0}, {10, 1}, {20, 3}, {1000, 100}}};
  for (const TBezierCubic& stroke : strokes) {
    SCOPED_TRACE(::testing::Message() << "cubic from (" << stroke.PointA.X << ", " << stroke.PointA.Y << ")");
    TContour converted(bcQuadraticTTF);
    AddCubicAsQuadratics(converted, stroke, 1);
    const std::vector<TBezierQuadratic> pieces = PiecesOf(converted, stroke.PointD);
    EXPECT_LE(DenseDeviation(stroke, pieces), 1.25);
    EXPECT_LE(DenseOvershoot(stroke, pieces), 1.25);
  }
}

TEST(MathEx, ConversionSplitsAtTheInflection) {
  // Each half fits as one quadratic within 5; the whole S never does.
  const TBezierCubic s{{0, 0}, {50, 100}, {50, -100}, {100, 0}};
  TExtremes e;
  ASSERT_TRUE(CubicInflections(s, e));
  const TCoordinatePoint inflection = PointOnCubic(s, e[0]);
  TContour converted(bcQuadraticTTF);
  AddCubicAsQuadratics(converted, s, 5);
  ASSERT_EQ(converted.Count(), 4);
  EXPECT_TRUE(converted[0]->OnCurve);
  EXPECT_FALSE(converted[1]->OnCurve);
  EXPECT_TRUE(converted[2]->OnCurve);
  EXPECT_NEAR(converted[2]->Coordinate.X, inflection.X, 1e-9);
  EXPECT_NEAR(converted[2]->Coordinate.Y, inflection.Y, 1e-9);

  // A straight cubic becomes one straight quadratic.
  TContour straight(bcQuadraticTTF);
  AddCubicAsQuadratics(straight, {{0, 0}, {10, 10}, {20, 20}, {30, 30}}, 1);
  ASSERT_EQ(straight.Count(), 2);
  EXPECT_TRUE(PointsCollinear({0, 0}, straight[1]->Coordinate, {30, 30}));

  // A curve that is not a finite figure is refused, and nothing is appended.
  TContour refused(bcQuadraticTTF);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(AddCubicAsQuadratics(refused, {{0, 0}, {nan, 1}, {2, 2}, {3, 0}}, 1), FontException);
  EXPECT_EQ(refused.Count(), 0);

  // A finite curve of absurd size (1e30 across a tolerance of 1) ends with a
  // capped number of pieces, each an on-curve and a control point.
  for (const double size : {1e9, 1e30}) {
    TContour huge(bcQuadraticTTF);
    AddCubicAsQuadratics(huge, {{0, 0}, {0, size}, {size, size}, {size, 0}}, 1);
    EXPECT_GE(huge.Count(), 2) << size;
    EXPECT_LE(huge.Count(), 2 * 100) << size;
  }
}

TEST(MathEx, PiecesForCompatibleConversion) {
  // A curve no small number of pieces fits.
  EXPECT_EQ(MaxQuadraticPieces({{0, 0}, {0, 16000}, {16000, 16000}, {16000, 0}}, 0.001), 21);
  EXPECT_GT(MaxQuadraticPieces(kArch, 0.25), MaxQuadraticPieces(kArch, 3));
  // Pieces are appended whether they fit or not; none for no count.
  TContour contour(bcQuadraticTTF);
  AddCubicAsQuadraticPieces(contour, kSCurve, 0.001, 3);
  EXPECT_EQ(contour.Count(), 6);
  AddCubicAsQuadraticPieces(contour, kSCurve, 0.001, 0);
  EXPECT_EQ(contour.Count(), 6);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
