#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "font/geometry/contour.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

double Distance(const TCoordinatePoint& a, const TCoordinatePoint& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

#define EXPECT_POINT_NEAR(a, b, tolerance) EXPECT_LT(Distance((a), (b)), (tolerance))

const TBezierQuadratic kArch{{0, 0}, {50, 100}, {100, 0}};
const TBezierCubic kCubicArch{{0, 0}, {0, 100}, {100, 100}, {100, 0}};

TEST(CurveRoutines, SplitsAndSubCurves) {
  const TQuadraticSplit q = SplitQuadraticAt(kArch, 0.25);
  EXPECT_EQ(q[0], kArch.PointA);
  EXPECT_EQ(q[1], (TCoordinatePoint{12.5, 25}));
  EXPECT_EQ(q[2], PointOnQuadratic(kArch, 0.25));
  EXPECT_EQ(q[3], (TCoordinatePoint{62.5, 75}));
  EXPECT_EQ(q[4], kArch.PointC);
  const TCubicSplit c = SplitCubicAt(kCubicArch, 0.5);
  EXPECT_EQ(c, (TCubicSplit{{{0, 0}, {0, 50}, {25, 75}, {50, 75}, {75, 75}, {100, 50}, {100, 0}}}));
  for (const double u : {0.0, 0.3, 1.0}) {
    EXPECT_POINT_NEAR(PointOnCubic(CubicSplitSecond(SplitCubicAt(kCubicArch, 0.4)), u),
                      PointOnCubic(kCubicArch, 0.4 + 0.6 * u), 1e-9);
  }

  // Pieces between two parameters, and beyond the end.
  const TBezierQuadratic sub = SubQuadratic(kArch.PointA, kArch.PointB, kArch.PointC, 0.2, 0.6);
  const TBezierCubic subCubic = SubCubic(kCubicArch.PointA, kCubicArch.PointB, kCubicArch.PointC, kCubicArch.PointD,
                                         0.25, 0.75);
  const TBezierCubic doubled = SubCubic(kCubicArch.PointA, kCubicArch.PointB, kCubicArch.PointC, kCubicArch.PointD,
                                        0, 2);
  const TBezierQuadratic extended = ExtendQuadraticRange(kArch.PointA, kArch.PointB, kArch.PointC);
  EXPECT_EQ(extended, (TBezierQuadratic{{0, 0}, {100, 200}, {200, -400}}));
  for (const double u : {0.0, 0.1, 0.5, 0.9, 1.0}) {
    EXPECT_POINT_NEAR(PointOnQuadratic(sub, u), PointOnQuadratic(kArch, 0.2 + 0.4 * u), 1e-9);
    EXPECT_POINT_NEAR(PointOnCubic(subCubic, u), PointOnCubic(kCubicArch, 0.25 + 0.5 * u), 1e-9);
    EXPECT_POINT_NEAR(PointOnCubic(doubled, u), PointOnCubic(kCubicArch, 2 * u), 1e-9);
    EXPECT_POINT_NEAR(PointOnQuadratic(extended, u), PointOnQuadratic(kArch, 2 * u), 1e-9);
  }
  // A start at 1, after the end, or before the curve: three equal points.
  for (const auto& [t1, t2] : {std::pair{1.0, 1.0}, std::pair{0.7, 0.3}, std::pair{-0.1, 0.5}}) {
    const TBezierQuadratic point = SubQuadratic(kArch.PointA, kArch.PointB, kArch.PointC, t1, t2);
    EXPECT_EQ(point.PointA, PointOnQuadratic(kArch, t1));
    EXPECT_EQ(point.PointB, point.PointA);
    EXPECT_EQ(point.PointC, point.PointA);
  }
}

TEST(CurveRoutines, Prolonging) {
  EXPECT_POINT_NEAR(PointBeyond({0, 0}, {3, 4}, 5), (TCoordinatePoint{6, 8}), 1e-12);
  EXPECT_POINT_NEAR(PointBeyond({3, 4}, {0, 0}, 10), (TCoordinatePoint{-6, -8}), 1e-12);

  // About 50 units past the end, along the curve's own continuation.
  const TBezierQuadratic straight = ExtendQuadraticToCircle({0, 0}, {50, 0}, {100, 0});
  EXPECT_EQ(straight.PointA, (TCoordinatePoint{0, 0}));
  EXPECT_POINT_NEAR(straight.PointC, (TCoordinatePoint{150, 0}), 0.01);
  const TBezierCubic straightCubic = ExtendCubicToCircle({0, 0}, {100.0 / 3, 0}, {200.0 / 3, 0}, {100, 0});
  EXPECT_POINT_NEAR(straightCubic.PointD, (TCoordinatePoint{150, 0}), 0.01);
  // Controls bunched towards the middle: prolonged to t = 2 the curve turns
  // back at x = 140 and never gets 50 past its end, so it is cut at 1.5 of
  // itself.
  const TBezierCubic bunched = ExtendCubicToCircle({0, 0}, {30, 0}, {70, 0}, {100, 0});
  EXPECT_POINT_NEAR(bunched.PointD, (TCoordinatePoint{135, 0}), 1e-9);
  for (const TBezierQuadratic& q : {kArch, TBezierQuadratic{{0, 0}, {100, 20}, {200, 100}}}) {
    const TBezierQuadratic e = ExtendQuadraticToCircle(q.PointA, q.PointB, q.PointC);
    EXPECT_NEAR(Distance(e.PointC, q.PointC), 50, 3);
    // The same curve: the old end lies on it.
    double nearest = std::numeric_limits<double>::max();
    for (int i = 0; i <= 10000; ++i) nearest = std::min(nearest, Distance(PointOnQuadratic(e, i / 10000.0), q.PointC));
    EXPECT_LT(nearest, 0.05);
  }
  const TBezierCubic ec = ExtendCubicToCircle(kCubicArch.PointA, kCubicArch.PointB, kCubicArch.PointC,
                                              kCubicArch.PointD);
  EXPECT_NEAR(Distance(ec.PointD, kCubicArch.PointD), 50, 3);
  // A curve that never gets 50 units past its end is prolonged to 1.5 of
  // itself.
  const TBezierQuadratic small = ExtendQuadraticToCircle({0, 0}, {1, 1}, {2, 0});
  EXPECT_POINT_NEAR(small.PointC, (TCoordinatePoint{3, -1.5}), 1e-12);
}

TEST(CurveRoutines, ShapeTests) {
  EXPECT_TRUE(PointsCollinear({0, 0}, {1, 1}, {5, 5}));
  EXPECT_TRUE(PointsCollinear({0, 0}, {1, 1}, {5, 5 + 1e-8}));
  EXPECT_FALSE(PointsCollinear({0, 0}, {1, 1}, {5, 5 + 1e-6}));
  EXPECT_TRUE(PointsCollinear({2, 2}, {2, 2}, {7, -3}));  // coinciding points
  EXPECT_TRUE(QuadraticIsStraight({{0, 0}, {20, 0}, {10, 0}}));  // a control beyond the end still counts
  EXPECT_FALSE(QuadraticIsStraight(kArch));
  EXPECT_TRUE(CubicIsStraight({{0, 0}, {1, 2}, {2, 4}, {3, 6}}));
  EXPECT_FALSE(CubicIsStraight({{0, 0}, {1, 2}, {2, 4}, {3, 7}}));

  const struct {
    double a, b, turn;
  } turns[] = {{0, 180, 0}, {90, -90, 0}, {10, 200, 10}, {0, -10, 170}, {0, 10, -170}, {180, -180, 180}, {-90, 90, 0}};
  for (const auto& t : turns) EXPECT_DOUBLE_EQ(NormalizeTurnAngle(t.a, t.b), t.turn) << t.a << " " << t.b;
}

TEST(CurveRoutines, MergingQuadratics) {
  // A curve without extremes: its control point lies in the box of its ends.
  const TBezierQuadratic rising{{0, 0}, {80, 20}, {100, 100}};
  const TQuadraticSplit s = SplitQuadraticAt(rising, 0.3);
  const TCurveFitResult simple = MergeQuadraticsSimple(s[0], s[1], s[2], s[3], s[4]);
  EXPECT_TRUE(simple.Found);
  EXPECT_EQ(simple.Error, 100);
  EXPECT_POINT_NEAR(simple.Control1, rising.PointB, 1e-9);
  EXPECT_FALSE(MergeQuadraticsSimple(s[0], s[2], s[2], s[3], s[4]).Found);  // a control on the node
  EXPECT_FALSE(MergeQuadraticsSimple(s[0], s[1], s[2], s[2], s[4]).Found);

  for (const bool fallback : {false, true}) {
    const TCurveFitResult merged = MergeQuadratics(s[0], s[1], s[2], s[3], s[4], fallback);
    EXPECT_TRUE(merged.Found);
    EXPECT_LT(merged.Error, 1e-6);
    EXPECT_POINT_NEAR(merged.Control1, rising.PointB, 1e-9);
  }
  const TCurveFitResult tangents = MergeQuadraticsByTangents(s[0], s[1], s[2], s[3], s[4]);
  EXPECT_TRUE(tangents.Found);
  EXPECT_LT(tangents.Error, 1e-6);
  EXPECT_POINT_NEAR(tangents.Control1, rising.PointB, 1e-9);
  // An arch keeps its extreme: the merged control point would leave the box
  // of the ends.
  const TQuadraticSplit a = SplitQuadraticAt(kArch, 0.3);
  EXPECT_TRUE(MergeQuadraticsSimple(a[0], a[1], a[2], a[3], a[4]).Found);
  EXPECT_FALSE(MergeQuadratics(a[0], a[1], a[2], a[3], a[4], true).Found);

  // A smooth node that is no split point of one quadratic: the two sides
  // disagree on the control point, the tangents decide.
  const TCoordinatePoint p0{0, 0}, p1{10, 40}, p2{40, 70}, p3{60, 90}, p4{100, 100};
  EXPECT_FALSE(MergeQuadratics(p0, p1, p2, p3, p4, false).Found);
  const TCurveFitResult fallback = MergeQuadratics(p0, p1, p2, p3, p4, true);
  const TCurveFitResult byTangents = MergeQuadraticsByTangents(p0, p1, p2, p3, p4);
  EXPECT_TRUE(byTangents.Found);
  EXPECT_POINT_NEAR(byTangents.Control1, (TCoordinatePoint{20, 80}), 1e-9);  // where the outer tangents cross
  EXPECT_EQ(fallback.Found, byTangents.Found);
  EXPECT_EQ(fallback.Control1, byTangents.Control1);
  EXPECT_EQ(fallback.Error, byTangents.Error);
  // Not smooth enough, or the node too far from the line of its controls.
  EXPECT_FALSE(MergeQuadraticsByTangents(p0, {37, 67}, p2, {41, 74}, p4).Found);  // a turn of 31 degrees
  EXPECT_FALSE(MergeQuadraticsByTangents(p0, p1, {40, 72.9}, p3, p4).Found);    // 2.05 off the line
  // A corner: no merge either way.
  EXPECT_FALSE(MergeQuadratics({0, 0}, {20, 60}, {50, 60}, {80, 100}, {100, 0}, true).Found);
  // The crossing of the outer tangents outside the box of the ends.
  EXPECT_FALSE(MergeQuadraticsByTangents({0, 0}, {0, 50}, {10, 60}, {20, 70}, {100, 70}).Found);
}

TEST(CurveRoutines, JoiningCubics) {
  const TBezierCubic monotone{{0, 0}, {30, 10}, {70, 60}, {100, 100}};
  for (const TBezierCubic& original : {kCubicArch, monotone}) {
    const TCubicSplit s = SplitCubicAt(original, 0.4);
    const TCurveFitResult join = GetJoinBezierCubic(s[0], s[1], s[2], s[3], s[4], s[5], s[6], true, 1);
    EXPECT_TRUE(join.Found);
    EXPECT_LT(join.Error, 0.1);
    // The outer tangents keep their directions.
    EXPECT_NEAR((join.Control1.X - s[0].X) * (s[1].Y - s[0].Y) - (join.Control1.Y - s[0].Y) * (s[1].X - s[0].X), 0,
                1e-6);
    EXPECT_POINT_NEAR(join.Control1, original.PointB, 2);
    EXPECT_POINT_NEAR(join.Control2, original.PointC, 2);
  }
  // Extremes not allowed: the arch has one, the monotone curve none.
  const TCubicSplit arch = SplitCubicAt(kCubicArch, 0.4);
  EXPECT_FALSE(GetJoinBezierCubic(arch[0], arch[1], arch[2], arch[3], arch[4], arch[5], arch[6], false, 1).Found);
  const TCubicSplit m = SplitCubicAt(monotone, 0.4);
  EXPECT_TRUE(GetJoinBezierCubic(m[0], m[1], m[2], m[3], m[4], m[5], m[6], false, 1).Found);
  // The node on a neighbouring control point.
  EXPECT_FALSE(GetJoinBezierCubic(m[0], m[1], m[3], m[3], m[4], m[5], m[6], true, 1).Found);
  EXPECT_FALSE(GetJoinBezierCubic(m[0], m[1], m[2], m[3], m[3], m[5], m[6], true, 1).Found);
  // A margin too small for the error found.
  const TCubicSplit corner = SplitCubicAt(monotone, 0.4);
  EXPECT_FALSE(GetJoinBezierCubic(corner[0], corner[1], corner[2], {corner[3].X + 5, corner[3].Y - 5}, corner[4],
                                  corner[5], corner[6], true, 1)
                   .Found);
  // Points that are no numbers find nothing (and end).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(GetJoinBezierCubic(m[0], m[1], m[2], {nan, 0}, m[4], m[5], m[6], true, -1).Found);

  // One candidate against the best so far.
  const TCurveFitResult exact = GetJoinBezierCubicErrorInfo(m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                                                            monotone.PointB, monotone.PointC, true, 1, {});
  EXPECT_TRUE(exact.Found);
  EXPECT_LT(exact.Error, 0.01);
  const TCurveFitResult worse = GetJoinBezierCubicErrorInfo(m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                                                            {35, 12}, monotone.PointC, true, 3, exact);
  EXPECT_EQ(worse.Control1, exact.Control1);
  EXPECT_EQ(worse.Error, exact.Error);
  // Not found within the margin: the best stays (here: none).
  EXPECT_FALSE(GetJoinBezierCubicErrorInfo(m[0], m[1], m[2], m[3], m[4], m[5], m[6], {60, 20}, {60, 20}, true,
                                           0.5, {})
                   .Found);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
