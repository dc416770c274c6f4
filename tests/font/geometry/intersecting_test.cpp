/*
 * Checks the geometry functions of TIntersecting: comparisons with a margin, distances, boxes,
 * crossings of lines and segments, guidelines and turning points. Many expectations come in pairs
 * just inside and just outside a tolerance, so a changed limit shows up as a failure. Segment
 * crossings are tested twice: against a table of hand-worked cases, and against random segments.
 * For the random ones, JudgeExactly works out the answer in integers, and ExpectVerdict compares
 * IntersectingLines with it unless the judge declined the case. The tests share no mutable state
 * and can run in any order.
 */
#include "font/geometry/intersecting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using T = TIntersecting;

TLineDouble Line(double x1, double y1, double x2, double y2) {
  return {TCoordinatePoint{x1, y1}, TCoordinatePoint{x2, y2}};
}

TEST(Intersecting, EqualityTests) {
  EXPECT_FALSE(T::SamePoint({1, 1}, {1, 1}, 0));  // strict: margin 0 never matches
  EXPECT_TRUE(T::SamePoint({1, 1}, {1.4, 0.6}, 0.5));
  EXPECT_FALSE(T::SamePoint({1, 1}, {1.5, 1}, 0.5));
  EXPECT_TRUE(T::SamePointEx({1, 1}, {1.0009, 0.9991}));
  EXPECT_FALSE(T::SamePointEx({1, 1}, {1.0011, 1}));
  EXPECT_TRUE(T::SamePointIntersecting({1, 1}, {1 + 9e-8, 1}));
  EXPECT_FALSE(T::SamePointIntersecting({1, 1}, {1 + 2e-7, 1}));
  EXPECT_TRUE(T::SameRoundedPoint({2.5, -0.5}, {2, 0}));  // halves to even
  EXPECT_FALSE(T::SameRoundedValue(2.5, 3));
  // In double arithmetic 1.001 - 1 comes out slightly below 0.001, so this case passes whether the
  // limit itself is included or not.
  EXPECT_TRUE(T::SameValueEx(1, 1.001));
  EXPECT_FALSE(T::SameValueEx(1, 1.0011));
  EXPECT_EQ(T::RoundPoint({0.5, 1.5}), (TCoordinatePoint{0, 2}));

  // Angles are compared round the circle: -179.9995 and 180 are only 0.0005 degrees apart, while
  // -179.5 and 179.5 are one degree apart. The wrapping pair appears in both orders because either
  // argument may be the one near -180.
  const struct {
    double a, b;
    bool same;
  } angles[] = {
      {-179.9995, 180, true},  {180, -179.9995, true}, {-179, 180, false},  // -179 is not below -179
      {10, 10.001, true},      {10, 10.0011, false},   {-179.5, 179.5, false},
      {179.9999, -179.9999, true},
  };
  for (const auto& c : angles) EXPECT_EQ(T::SameAngle(c.a, c.b), c.same) << c.a << " " << c.b;

  EXPECT_TRUE(T::ValueBetween(1, 1, 2, true));
  EXPECT_FALSE(T::ValueBetween(1, 1, 2, false));
  // The tolerance widens the range when the ends are included and narrows it when they are not:
  // 5e-13 below the lower end still passes here, and 5e-13 above it fails in the next check.
  EXPECT_TRUE(T::ValueBetween(1 - 5e-13, 1, 2, true));
  EXPECT_FALSE(T::ValueBetween(1 + 5e-13, 1, 2, false));
  // An error of 5e-7 at 1e6 is 5e-13 of the value and passes; 5e-6 is 5e-12 of it and fails.
  EXPECT_TRUE(T::ValueBetween(1e6 - 5e-7, 1e6, 2e6, true));  // relative for large values
  EXPECT_FALSE(T::ValueBetween(1e6 - 5e-6, 1e6, 2e6, true));
  EXPECT_TRUE(T::ValueBetween(1.5, 1, 2, false));
}

TEST(Intersecting, Distances) {
  EXPECT_EQ(T::DistanceBetweenPoints(TCoordinatePoint{1, 1}, TCoordinatePoint{4, 5}), 5);
  // The difference is 2^32 - 1, which does not fit in 32 bits, so the coordinates have to be
  // widened before they are subtracted.
  EXPECT_EQ(T::DistanceBetweenPoints(TPoint{INT32_MIN, 0}, TPoint{INT32_MAX, 0}), 4294967295.0);
  EXPECT_EQ(T::MaxHorVerDistanceBetweenPoints({1, 1}, {4, -5}), 6);
  EXPECT_EQ(T::LineLength(Line(0, 0, 3, 4)), 5);

  EXPECT_DOUBLE_EQ(T::DistancePointToLine(TCoordinatePoint{0, 5}, Line(-1, -1, 1, 1)), 5 / std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(T::DistancePointToLine(TCoordinatePoint{10, 3}, Line(-1, 0, 1, 0)), 3);  // unbounded
  // The line is only 1e-9 wide and counts as vertical at x = 1, giving exactly 2. Its true x at y
  // = 100 is 1 + 1e-7, and that distance would fail the comparison, which allows only 4 units in
  // the last place.
  EXPECT_DOUBLE_EQ(T::DistancePointToLine(TCoordinatePoint{3, 100}, Line(1, 0, 1 + 1e-9, 1)), 2);  // vertical

  EXPECT_DOUBLE_EQ(T::DistancePointToLineEx({3, 4}, Line(0, 0, 0, 0)), 5);   // ends coincide
  // The distance is to the end (10, 0), a 3-4-5 triangle; the unbounded line would give 4.
  EXPECT_DOUBLE_EQ(T::DistancePointToLineEx({13, 4}, Line(0, 0, 10, 0)), 5);  // beyond the end
  EXPECT_DOUBLE_EQ(T::DistancePointToLineEx({-3, -4}, Line(0, 0, 10, 0)), 5);
  EXPECT_DOUBLE_EQ(T::DistancePointToLineEx({5, -2}, Line(0, 0, 10, 0)), 2);
  // Squaring 1e300 overflows to infinity, so a plain root of the sum of squares would fail here.
  EXPECT_DOUBLE_EQ(T::DistancePointToLineEx({1e300, 1e300}, Line(0, 0, 0, 0)), std::sqrt(2.0) * 1e300);

  const TCoordinatePoint foot = T::ClosestPointOnLine(Line(0, 0, 2, 2), {0, 2});
  EXPECT_NEAR(foot.X, 1, 1e-12);
  EXPECT_NEAR(foot.Y, 1, 1e-12);
  EXPECT_EQ(T::ClosestPointOnLine(Line(3, 3, 3, 3), {7, -1}), (TCoordinatePoint{7, -1}));  // no direction
  // This form takes a point and a direction in degrees from the x axis: 0 gives y = 1, 45 below
  // gives y = x, and 90 gives the vertical x = 2, which is 3 away from x = 5.
  const TCoordinatePoint foot2 = T::ClosestPointOnLine({0, 1}, 0, {5, 7});  // the line y = 1
  EXPECT_NEAR(foot2.X, 5, 1e-12);
  EXPECT_NEAR(foot2.Y, 1, 1e-12);
  const TCoordinatePoint foot3 = T::ClosestPointOnLine({0, 0}, 45, {0, 2});
  EXPECT_NEAR(foot3.X, 1, 1e-12);
  EXPECT_NEAR(foot3.Y, 1, 1e-12);
  EXPECT_NEAR(T::DistancePointToLine({2, 0}, 90, {5, 7}), 3, 1e-12);
}

TEST(Intersecting, PointsAndBoxes) {
  EXPECT_EQ(T::PointBetween({0, 0}, {2, -4}), (TCoordinatePoint{1, -2}));
  EXPECT_EQ(T::PointBetweenEx({0, 0}, {2, -4}, 0.25), (TCoordinatePoint{0.5, -1}));
  EXPECT_EQ(T::PointBetweenEx({0, 0}, {2, -4}, 2), (TCoordinatePoint{4, -8}));
  // The first point is mirrored through the second: 2 * 2 - 1 = 3 and 2 * 3 - 1 = 5.
  EXPECT_EQ(T::PointExtended({1, 1}, {2, 3}), (TCoordinatePoint{3, 5}));
  EXPECT_EQ(T::ForcePointInBoundingBox({0, 0, 10, 5}, {-3, 7}), (TCoordinatePoint{0, 5}));
  EXPECT_EQ(T::ForcePointInBoundingBox({0, 0, 10, 5}, {4, 2}), (TCoordinatePoint{4, 2}));

  EXPECT_EQ(T::MakeBoundingBox({5, -1}, {2, 3}), (TDoubleRect{2, -1, 5, 3}));
  EXPECT_EQ(T::MakeBoundingBoxFromSinglePoint({2, 3}), (TDoubleRect{2, 3, 2, 3}));
  EXPECT_EQ(T::MergeBoundingBoxes({0, 0, 1, 1}, {-1, 0.5, 0.5, 3}), (TDoubleRect{-1, 0, 1, 3}));
  EXPECT_EQ(T::MergeBoundingBoxAndPoint({0, 0, 1, 1}, {2, -1}), (TDoubleRect{0, -1, 2, 1}));
  EXPECT_EQ(T::BoundingBoxAddMargin({0, 0, 1, 1}, 0.5), (TDoubleRect{-0.5, -0.5, 1.5, 1.5}));
  // The box encloses the control points, not the tight outline: this curve itself rises only to y
  // = 5, at t = 0.5.
  EXPECT_EQ(T::BezierGlyfBoundingBox({{0, 0}, {5, 10}, {10, 0}}), (TDoubleRect{0, 0, 10, 10}));
  EXPECT_EQ(T::BezierCubicGlyfBoundingBox({{0, 0}, {-2, 10}, {12, 10}, {10, -1}}), (TDoubleRect{-2, -1, 12, 10}));

  // Left is 10 and right is 0, so no x can satisfy left <= x <= right. PointInRectMargin accepts
  // the same rectangle because it does not depend on the order of the sides.
  const TDoubleRect inverted{10, 0, 0, 10};
  EXPECT_FALSE(T::PointInRect(inverted, {5, 5}));  // not normalised
  EXPECT_FALSE(T::PointInRect(inverted, {10, 5}));
  EXPECT_TRUE(T::PointInRectMargin(inverted, {5, 5}, 0));
  EXPECT_TRUE(T::PointInRectMargin(inverted, {10.5, -0.5}, 0.5));
  EXPECT_FALSE(T::PointInRectMargin(inverted, {10.6, 5}, 0.5));
  EXPECT_TRUE(T::PointInRect({0, 0, 10, 10}, {10, 0}));  // edges included

  EXPECT_TRUE(T::PointOnBoundingRect({0, 0, 10, 10}, {100, 0.05}, 0.1));  // near the line y = 0
  EXPECT_TRUE(T::PointOnBoundingRect({0, 0, 10, 10}, {9.9, 5}, 0.1));
  EXPECT_FALSE(T::PointOnBoundingRect({0, 0, 10, 10}, {5, 5}, 0.1));

  EXPECT_TRUE(T::OverlappingBoundingBoxesReal({0, 0, 10, 10}, {10, 10, 20, 20}));  // a shared corner
  EXPECT_TRUE(T::OverlappingBoundingBoxesReal({0, 0, 10, 10}, {10, 2, 20, 3}));    // a shared edge
  EXPECT_FALSE(T::OverlappingBoundingBoxesReal({0, 0, 10, 10}, {10.000001, 2, 20, 3}));
  EXPECT_FALSE(T::OverlappingBoundingBoxesReal({0, 11, 10, 12}, {0, 0, 10, 10}));

  // Boxes grown by 1e-5 before they are compared.
  const TBezierQuadratic q1{{0, 0}, {5, 5}, {10, 0}};
  // Both boxes grow, so the gap that closes is 2e-5: 1.5e-5 here overlaps, and 2.5e-5 in q3 does
  // not.
  const TBezierQuadratic q2{{10.000015, 0}, {12, 5}, {14, 0}};
  const TBezierQuadratic q3{{10.000025, 0}, {12, 5}, {14, 0}};
  EXPECT_TRUE(T::OverlappingBoundingBoxes(q1, q2));
  EXPECT_FALSE(T::OverlappingBoundingBoxes(q1, q3));
  const TBezierCubic c1{{0, 0}, {3, 5}, {7, 5}, {10, 0}};
  const TBezierCubic c2{{10.000015, 0}, {11, 5}, {13, 5}, {14, 0}};
  const TBezierCubic c3{{10.000025, 0}, {11, 5}, {13, 5}, {14, 0}};
  EXPECT_TRUE(T::OverlappingBoundingBoxesCubic(c1, c2));
  EXPECT_FALSE(T::OverlappingBoundingBoxesCubic(c1, c3));
  EXPECT_TRUE(T::OverlappingBoundingBoxesQuadraticCubic(q1, c2));
  EXPECT_FALSE(T::OverlappingBoundingBoxesQuadraticCubic(q1, c3));

  // Against a segment: 1e-5 for a quadratic, 0.001 for a cubic.
  const TLineDouble nearLine = Line(10.0005, -1, 12, 3);
  EXPECT_FALSE(T::OverlappingBoundingBoxAndLine(q1, nearLine));
  // Boxes are compared, not the segment itself: nearLine has already moved to about x = 10.5 where
  // it reaches y = 0, yet its box starts only 0.0005 from the curve's box.
  EXPECT_TRUE(T::OverlappingBoundingBoxBezierCubicAndLine(c1, nearLine));
  // A gap of 0.0011 is refused, so the 0.001 is the whole allowance and is not granted once for
  // each box.
  EXPECT_FALSE(T::OverlappingBoundingBoxBezierCubicAndLine(c1, Line(10.0011, -1, 12, 3)));
  EXPECT_TRUE(T::OverlappingBoundingBoxAndLine(q1, Line(5, 20, 5, -20)));  // crosses the box
  EXPECT_FALSE(T::OverlappingBoundingBoxAndLine(q1, Line(-5, 6, 20, 7)));  // wholly above

  // The curve records.
  TBezierQuadratic q = q1;
  // Length adds the two legs of the control polygon, each sqrt(50), about 14.14 in all; the chord
  // is 10 and the arc lies between the two.
  EXPECT_DOUBLE_EQ(q.Length(), 2 * std::sqrt(50.0));
  q.Swap();
  EXPECT_EQ(q, (TBezierQuadratic{{10, 0}, {5, 5}, {0, 0}}));
  TBezierCubic c = c1;
  // Reversing a cubic must also exchange its two inner control points, or the curve would change
  // shape; a quadratic keeps its only one.
  c.Swap();
  EXPECT_EQ(c, (TBezierCubic{{10, 0}, {7, 5}, {3, 5}, {0, 0}}));
}

TEST(Intersecting, FullLines) {
  TCoordinatePoint p;
  // Starts as true so that the check for false proves the call wrote it.
  bool same = true;
  EXPECT_TRUE(T::IntersectingFullLines(Line(0, 0, 1, 1), Line(10, 0, 9, 1), p, same));
  EXPECT_FALSE(same);
  EXPECT_NEAR(p.X, 5, 1e-12);
  EXPECT_NEAR(p.Y, 5, 1e-12);

  EXPECT_FALSE(T::IntersectingFullLines(Line(0, 0, 1, 0), Line(0, 1, 5, 1), p, same));  // parallel
  EXPECT_FALSE(same);

  EXPECT_TRUE(T::IntersectingFullLines(Line(0, 0, 1, 0), Line(7, 0, -3, 0), p, same));  // collinear
  EXPECT_TRUE(same);
  EXPECT_EQ(p, (TCoordinatePoint{7, 0}));  // line2's first point

  // Parallel within 1e-7: the determinant, not the angle, decides.
  EXPECT_FALSE(T::IntersectingFullLines(Line(0, 0, 1, 0), Line(0, 1, 1, 1 + 9e-8), p));
  // The directions (1, 0) and (1, 2e-7) have the determinant 2e-7, just above the limit, so the
  // lines count as crossing, near x = -5e6.
  EXPECT_TRUE(T::IntersectingFullLines(Line(0, 0, 1, 0), Line(0, 1, 1, 1 + 2e-7), p));
}

// excludes lists points that may not be reported as the crossing. point is compared only when a
// crossing is expected, so the other cases leave it empty.
struct SegmentCase {
  const char* name;
  TLineDouble line1;
  TLineDouble line2;
  std::vector<TCoordinatePoint> excludes;
  bool crosses;
  TCoordinatePoint point;
};

TEST(Intersecting, SegmentCrossingRules) {
  // The cases pin which point wins when several would do. A shared end comes back as the first
  // segment's own coordinates. A collinear overlap from 5 to 10 gives 5 whichever way the segments
  // run, and 10 once 5 is excluded. Near-parallel pairs turn on the determinant: ends at -4e-8 and
  // 4e-8 give 8e-8, the same line, while -1.5e-7 and 1.5e-7 give 3e-7, a real crossing at x = 0.5.
  const SegmentCase cases[] = {
      {"shared first ends", Line(0, 0, 10, 0), Line(0, 0, 0, 10), {}, true, {0, 0}},
      {"shared second ends", Line(0, 0, 10, 0), Line(5, 5, 10, 0), {}, true, {10, 0}},
      {"shared within 1e-7 gives the first segment's end", Line(0, 0, 10, 0), Line(5e-8, 0, 0, 10), {}, true,
       {0, 0}},
      {"shared end excluded", Line(0, 0, 10, 10), Line(0, 0, 10, 0), {{0, 0}}, false, {}},
      {"second shared end when the first is excluded", Line(0, 0, 10, 0), Line(10, 0, 0, 0), {{0, 0}}, true,
       {10, 0}},
      {"crossing", Line(0, 0, 10, 10), Line(0, 10, 10, 0), {}, true, {5, 5}},
      {"crossing excluded", Line(0, 0, 10, 10), Line(0, 10, 10, 0), {{5, 5 + 5e-8}}, false, {}},
      {"T junction", Line(0, 0, 10, 0), Line(5, 0, 5, 10), {}, true, {5, 0}},
      {"near miss within 1e-4", Line(0, 0, 10, 10), Line(0, 10, 4.99995, 5.00005), {}, true, {5, 5}},
      {"near miss beyond 1e-4", Line(0, 0, 10, 10), Line(0, 10, 4.9998, 5.0002), {}, false, {}},
      {"lines cross outside both boxes", Line(0, 0, 10, 10), Line(6, 0, 10, 3), {}, false, {}},
      {"parallel apart", Line(0, 0, 10, 0), Line(0, 1, 10, 1), {}, false, {}},
      {"near parallel, not the same line", Line(0, 0, 10, 10), Line(0, 1, 10, 11 + 1e-9), {}, false, {}},
      {"near parallel, the same line within 1e-7", Line(0, 0, 1, 0), Line(0.2, -4e-8, 0.8, 4e-8), {}, true,
       {0.2, -4e-8}},
      {"nearly parallel but crossing", Line(0, 0, 1, 0), Line(0.2, -1.5e-7, 0.8, 1.5e-7), {}, true, {0.5, 0}},
      {"collinear overlap", Line(0, 0, 10, 0), Line(5, 0, 15, 0), {}, true, {5, 0}},
      {"collinear overlap, both reversed", Line(10, 0, 0, 0), Line(15, 0, 5, 0), {}, true, {5, 0}},
      {"collinear overlap, start excluded", Line(0, 0, 10, 0), Line(5, 0, 15, 0), {{5, 0}}, true, {10, 0}},
      {"collinear overlap, both excluded", Line(0, 0, 10, 0), Line(5, 0, 15, 0), {{5, 0}, {10, 0}}, false, {}},
      {"collinear containment", Line(0, 0, 10, 0), Line(3, 0, 2, 0), {}, true, {2, 0}},
      {"collinear vertical", Line(0, 0, 0, 10), Line(0, 12, 0, 5), {}, true, {0, 5}},
      {"collinear diagonal", Line(0, 0, 10, 10), Line(12, 12, 4, 4), {}, true, {4, 4}},
      {"collinear gap", Line(0, 0, 4, 0), Line(5, 0, 9, 0), {}, false, {}},
      {"collinear touching at an excluded end", Line(0, 0, 5, 0), Line(5, 0, 9, 0), {{5, 0}}, false, {}},
      {"degenerate first segment", Line(1, 1, 1, 1), Line(0, 0, 2, 2), {}, false, {}},
  };
  for (const SegmentCase& c : cases) {
    TCoordinateList excludes;
    for (const TCoordinatePoint& e : c.excludes) excludes.Add(e);
    // No case expects this point, so a result that was never written cannot pass for a correct
    // one.
    TCoordinatePoint p{-99, -99};
    const bool crosses = T::IntersectingLines(c.line1, c.line2, excludes, p);
    EXPECT_EQ(crosses, c.crosses) << c.name;
    if (crosses && c.crosses) {
      EXPECT_NEAR(p.X, c.point.X, 1e-9) << c.name;
      EXPECT_NEAR(p.Y, c.point.Y, 1e-9) << c.name;
    }
  }
}

// An independent judge of segment crossings: end points on a grid of
// 1 / aScale font units held as integers, everything exact in 128 bits.
struct ExactVerdict {
  bool judged = false;    // false: too close to a tolerance to judge
  bool crosses = false;   // what IntersectingLines must answer
  bool proper = false;    // the segments themselves cross
  double x = 0, y = 0;    // the crossing of the two lines
};

// Entries 0 and 1 are the ends of the first segment, 2 and 3 those of the second, in grid units.
// With coordinates up to 1000 * 2^20 the products below reach roughly 95 bits, which is why 64-bit
// integers would not do.
ExactVerdict JudgeExactly(const __int128 x[4], const __int128 y[4], int64_t aScale) {
  using I = __int128;
  // Twice the signed area of the triangle a, b, c; zero means that c lies on the line through a
  // and b.
  auto orient = [](I ax, I ay, I bx, I by, I cx, I cy) { return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax); };
  auto lo = [](I a, I b) { return a < b ? a : b; };
  auto hi = [](I a, I b) { return a < b ? b : a; };
  const double area = double(aScale) * double(aScale);
  ExactVerdict v;
  // Stay clear of the fine tolerance of the collinearity and parallel tests.
  const I o[4] = {orient(x[0], y[0], x[1], y[1], x[2], y[2]), orient(x[0], y[0], x[1], y[1], x[3], y[3]),
                  orient(x[2], y[2], x[3], y[3], x[0], y[0]), orient(x[2], y[2], x[3], y[3], x[1], y[1])};
  // Tests each end against the other segment's line. At scale 1 the values are whole numbers, so
  // only an exact zero is declined. Shared ends, T junctions and collinear pairs therefore go
  // unjudged here and rest on the table above.
  for (I value : o)
    if (std::fabs(double(value)) / area <= 1e-6) return v;
  I den = (x[1] - x[0]) * (y[3] - y[2]) - (y[1] - y[0]) * (x[3] - x[2]);
  v.judged = true;
  const bool boxesMeet = hi(lo(x[0], x[1]), lo(x[2], x[3])) <= lo(hi(x[0], x[1]), hi(x[2], x[3])) &&
                         hi(lo(y[0], y[1]), lo(y[2], y[3])) <= lo(hi(y[0], y[1]), hi(y[2], y[3]));
  // The box test has no tolerance and comes first: a segment ending 5e-5 above a horizontal one is
  // judged not to cross, although the gap is under 1e-4. Parallel lines are surely apart here,
  // since the loop above has declined collinear ones.
  if (den == 0 || !boxesMeet) return v;  // parallel and apart, or boxes apart
  if (std::fabs(double(den)) / area <= 1e-6) {
    v.judged = false;
    return v;
  }
  // num / den is the position of the crossing along the first segment. For (0,0)-(10,10) and
  // (0,10)-(10,0), den is -200 and num is -100; after the sign change that is 100 / 200, so xn is
  // 1000 and x is 5.
  I num = (y[0] - y[2]) * (x[3] - x[2]) - (x[0] - x[2]) * (y[3] - y[2]);
  // The comparisons below are multiplied through by den, which keeps their direction only while
  // den is positive.
  if (den < 0) {
    den = -den;
    num = -num;
  }
  // The crossing is (xn, yn) / den; how far it lies outside the two boxes,
  // times den.
  const I xn = x[0] * den + num * (x[1] - x[0]);
  const I yn = y[0] * den + num * (y[1] - y[0]);
  I excess = 0;
  // Keeps the largest overshoot on a single axis over both boxes, so the measure is per axis and
  // not the distance along a segment.
  auto grow = [&](I value, I a, I b) {
    excess = hi(excess, lo(a, b) * den - value);
    excess = hi(excess, value - hi(a, b) * den);
  };
  grow(xn, x[0], x[1]);
  grow(yn, y[0], y[1]);
  grow(xn, x[2], x[3]);
  grow(yn, y[2], y[3]);
  const double outside = double(excess) / double(den) / double(aScale);
  // Leaves a band of a tenth either side of 1e-4 unjudged, where rounding in the tested code may
  // fairly tip the answer.
  if (outside > 0.9e-4 && outside < 1.1e-4) {
    v.judged = false;
    return v;
  }
  // The point lies on both lines, so being inside both boxes is enough to place it on both
  // segments.
  v.proper = excess == 0;
  v.crosses = outside <= 1e-4;
  v.x = double(xn) / double(den) / double(aScale);
  v.y = double(yn) / double(den) / double(aScale);
  return v;
}

void ExpectVerdict(const __int128 x[4], const __int128 y[4], int64_t aScale, const ExactVerdict& aVerdict,
                   int aRound) {
  // Exact for the scales used, 1 and 2^20: the grid values fit in a double and dividing by a power
  // of two only shifts the exponent. The tested code thus sees the very points that were judged.
  auto c = [&](__int128 v) { return double(v) / double(aScale); };
  const TLineDouble l1 = Line(c(x[0]), c(y[0]), c(x[1]), c(y[1]));
  const TLineDouble l2 = Line(c(x[2]), c(y[2]), c(x[3]), c(y[3]));
  TCoordinatePoint p;
  const bool got = T::IntersectingLines(l1, l2, TCoordinateList(), p);
  EXPECT_EQ(got, aVerdict.crosses) << "round " << aRound;
  if (got && aVerdict.crosses) {
    // For a near miss the expected point is the crossing of the full lines, slightly beyond the
    // segment's end, not that end.
    EXPECT_NEAR(p.X, aVerdict.x, 1e-6) << "round " << aRound;
    EXPECT_NEAR(p.Y, aVerdict.y, 1e-6) << "round " << aRound;
  }
}

// Segments with integer end points in general position.
TEST(Intersecting, SegmentCrossingsAgreeWithExactArithmetic) {
  // The fixed seed makes a run repeatable, but the standard leaves the distributions' algorithm to
  // each library, so the minimum counts below are kept loose.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> coordinate(-1000, 1000);
  int judged = 0;
  int proper = 0;
  for (int round = 0; round < 6000; ++round) {
    __int128 x[4];
    __int128 y[4];
    for (int i = 0; i < 4; ++i) {
      x[i] = coordinate(rng);
      y[i] = coordinate(rng);
    }
    const ExactVerdict v = JudgeExactly(x, y, 1);
    if (!v.judged) continue;
    ++judged;
    if (v.proper) ++proper;
    ExpectVerdict(x, y, 1, v, round);
  }
  EXPECT_GT(judged, 5000);
  EXPECT_GT(proper, 500);  // the sample really exercises crossings
}

// The second segment stops just short of, or runs just past, the first:
// ends within 1e-4 beyond a segment still cross, ends further away do not.
TEST(Intersecting, NearMissesAgreeWithExactArithmetic) {
  // One grid step is about 9.5e-7, fine enough to place ends on either side of the 1e-4 tolerance.
  constexpr int64_t kScale = int64_t{1} << 20;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(-1000, 1000);
  // Keeps C away from the first segment's ends, so the gap is measured against its interior.
  std::uniform_real_distribution<double> unit(0.05, 0.95);
  std::uniform_real_distribution<double> gap(-3e-4, 3e-4);
  auto grid = [](double v) { return static_cast<__int128>(std::llround(v * double(kScale))); };
  int judged = 0;
  int nearMisses = 0;
  int misses = 0;
  for (int round = 0; round < 4000; ++round) {
    const double ax = coordinate(rng), ay = coordinate(rng), bx = coordinate(rng), by = coordinate(rng);
    const double t = unit(rng);
    const double cx = ax + t * (bx - ax), cy = ay + t * (by - ay);  // on the first segment
    const double px = coordinate(rng), py = coordinate(rng);
    const double length = std::hypot(cx - px, cy - py);
    // The gap is divided by this length, and a very short segment would have no dependable
    // direction.
    if (length < 1) continue;
    // With a length of 500 and a gap of 2e-4, f is 1 - 4e-7 and the segment ends 2e-4 before C. A
    // negative gap makes f greater than 1, and the segments really cross.
    const double f = 1 - gap(rng) / length;  // stop short of C, or run past it, by the gap
    __int128 x[4] = {grid(ax), grid(bx), grid(px), grid(px + (cx - px) * f)};
    __int128 y[4] = {grid(ay), grid(by), grid(py), grid(py + (cy - py) * f)};
    const ExactVerdict v = JudgeExactly(x, y, kScale);
    if (!v.judged) continue;
    ++judged;
    // The overshoot counts per axis, so a gap of 1.2e-4 at 45 degrees measures about 0.85e-4 and
    // is still a crossing.
    if (v.crosses && !v.proper) ++nearMisses;
    if (!v.crosses) ++misses;
    ExpectVerdict(x, y, kScale, v, round);
  }
  EXPECT_GT(judged, 3000);
  // These minimums keep the test from passing on a sample that missed one side of the tolerance.
  EXPECT_GT(nearMisses, 200);
  EXPECT_GT(misses, 200);
}

TEST(Intersecting, SegmentInRect) {
  TLineDouble s;
  ASSERT_TRUE(T::SegmentInRect(Line(2, 5, 3, 5), {0, 0, 10, 10}, s));  // horizontal: left and right
  EXPECT_EQ(s[0], (TCoordinatePoint{0, 5}));
  EXPECT_EQ(s[1], (TCoordinatePoint{10, 5}));
  ASSERT_TRUE(T::SegmentInRect(Line(3, 2, 3, 4), {0, 0, 10, 10}, s));  // vertical: top and bottom
  EXPECT_EQ(s[0], (TCoordinatePoint{3, 0}));
  EXPECT_EQ(s[1], (TCoordinatePoint{3, 10}));
  // The slope is 10, so the line is carried to the left and right sides and reaches y = 100 at x =
  // 10, far outside the rectangle.
  ASSERT_TRUE(T::SegmentInRect(Line(0, 0, 1, 10), {0, 0, 10, 10}, s));  // not limited to the rectangle
  EXPECT_EQ(s[0], (TCoordinatePoint{0, 0}));
  EXPECT_EQ(s[1], (TCoordinatePoint{10, 100}));
}

TEST(Intersecting, DiagonalGuideline) {
  const TDoubleRect r{0, 0, 100, 200};
  TLineDouble g = T::GetDiagonalGuidelineSegment(r, Line(30, 10, 30, 20));
  EXPECT_EQ(g[0], (TCoordinatePoint{30, 200}));
  EXPECT_EQ(g[1], (TCoordinatePoint{30, 0}));
  // With slope 2 the line meets y = 200 at x = 100 and y = 0 at x = 0. The sides would give the
  // same two points, so the order, larger y first, is what tells the steep case from the flat one.
  g = T::GetDiagonalGuidelineSegment(r, Line(0, 0, 10, 20));  // steep
  EXPECT_EQ(g[0], (TCoordinatePoint{100, 200}));
  EXPECT_EQ(g[1], (TCoordinatePoint{0, 0}));
  // With slope 0.5 the ends are taken at the sides, left first: y = 10 at x = 0 and 10 + 50 = 60
  // at x = 100.
  g = T::GetDiagonalGuidelineSegment(r, Line(0, 10, 10, 15));  // flat
  EXPECT_EQ(g[0], (TCoordinatePoint{0, 10}));
  EXPECT_EQ(g[1], (TCoordinatePoint{100, 60}));
}

TEST(Intersecting, TurningPointsAndCrossAreas) {
  // The y values run 0, 5, 0, so the joint is a local extreme; 0, 5, 10 below is not. The point
  // asked about must also be the joint itself, which (0, 0) is not.
  EXPECT_TRUE(T::IsLocalTopOrBottomLL(Line(0, 0, 5, 5), Line(5, 5, 10, 0), {5, 5}));
  EXPECT_TRUE(T::IsLocalTopOrBottomLL(Line(0, 0, 5, 5), Line(5, 5, 10, 0), {5 + 5e-8, 5}));
  EXPECT_FALSE(T::IsLocalTopOrBottomLL(Line(0, 0, 5, 5), Line(5, 5, 10, 10), {5, 5}));  // goes on up
  EXPECT_FALSE(T::IsLocalTopOrBottomLL(Line(0, 0, 5, 5), Line(5, 5, 10, 0), {0, 0}));

  // The first pair of rays points up (0 degrees) and right (90 degrees).
  const TCrossArea first{{0, 1}, {0, 0}, {1, 0}};
  // Sine gives x and cosine gives y, so degrees run clockwise from straight up, unlike the
  // direction angles in the distance tests. The rays start at (10, 10) while first is centred on
  // the origin: only directions matter, not positions.
  auto ray = [](double degrees) {
    const double r = degrees * 3.14159265358979323846 / 180;
    return TCoordinatePoint{10 + std::sin(r), 10 + std::cos(r)};
  };
  auto area = [&](double d1, double d2) { return TCrossArea{ray(d1), {10, 10}, ray(d2)}; };
  EXPECT_TRUE(T::TouchingCrossAreas(first, area(30, 60)));    // both inside
  EXPECT_TRUE(T::TouchingCrossAreas(first, area(120, -90)));  // both outside
  EXPECT_FALSE(T::TouchingCrossAreas(first, area(30, 120)));  // they cross
  // The 90 degree ray comes out as exactly (11, 10), the same direction as the second ray of
  // first, and a shared direction does not count as touching.
  EXPECT_FALSE(T::TouchingCrossAreas(first, area(90, 180)));  // a shared direction
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
