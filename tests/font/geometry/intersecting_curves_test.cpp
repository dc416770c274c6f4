/*
 * Checks the geometry routines of TIntersecting (crossings of lines, quadratics and cubics, circle
 * hits, nearest points, cubic roots, extremes and bounding boxes) against results obtained
 * independently of them. The references are roots found by scanning and bisecting the curve's
 * equation, dense sampling, FreeType's outline boxes and values worked out by hand. The crossing
 * tests build curves, pass them with two exclusion lists and a result object, then compare the
 * matches by index, so the order of the reported matches is tested along with their values.
 * Tolerances differ on purpose: points are held more tightly than curve parameters, and exact
 * equality marks places where a result must be an end point or a fixed value.
 */
#include <ft2build.h>
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "font/geometry/contour.h"
#include "font/geometry/cross_points.h"
#include "font/geometry/intersecting.h"
#include "font/geometry/math_ex.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using T = TIntersecting;

double Distance(const TCoordinatePoint& a, const TCoordinatePoint& b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// The ends keep the order of the arguments; some tests pass them reversed to check that the
// segment's direction does not change the crossings.
TLineDouble Line(double x1, double y1, double x2, double y2) {
  return {TCoordinatePoint{x1, y1}, TCoordinatePoint{x2, y2}};
}

// Sorts a copy, so a test can compare roots by index without demanding an order from the solver.
std::vector<double> Sorted(const TValueList<double>& aList) {
  std::vector<double> v = aList.Items();
  std::sort(v.begin(), v.end());
  return v;
}

// The roots of f in [0, 1]: sign changes on a fine grid, then bisection.
std::vector<double> RootsOf(const std::function<double(double)>& f) {
  // One grid step is 5e-5. Two roots inside one step leave the sign unchanged and are missed, and
  // a root where f touches zero without changing sign is found only if a grid point hits exactly
  // zero. Test curves must therefore cross clearly.
  constexpr int kSteps = 20000;
  std::vector<double> roots;
  double previous = f(0);
  // A root at 0 has no interval before it, so the loop, which starts at 1, would not see it.
  if (previous == 0) roots.push_back(0);
  for (int i = 1; i <= kSteps; ++i) {
    const double t = double(i) / kSteps;
    const double value = f(t);
    if (value == 0) {
      // A grid point that is itself a root is recorded here. In the next step previous is 0, which
      // disables the sign test, so the same root is not added again by bisection.
      roots.push_back(t);
    } else if (previous != 0 && (value < 0) != (previous < 0)) {
      double lo = double(i - 1) / kSteps;
      double hi = t;
      // A fixed count instead of a tolerance: 80 halvings take the 5e-5 interval far below the
      // spacing of doubles, so lo and hi end up equal or adjacent.
      for (int k = 0; k < 80; ++k) {
        const double mid = (lo + hi) / 2;
        // lo moves only to points where f has the same sign as at lo, and hi takes the others, so
        // the sign change stays between the two.
        if ((f(mid) < 0) == (f(lo) < 0)) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      roots.push_back((lo + hi) / 2);
    }
    previous = value;
  }
  // The scan runs upwards, so the roots come out in ascending order; callers compare them by
  // index.
  return roots;
}

// The parameters where the curve crosses the segment, computed from the
// curve's equation: roots of the signed distance to the segment's line that
// lie within the segment's extent.
std::vector<double> AnalyticCrossings(const std::function<TCoordinatePoint(double)>& aCurve, const TLineDouble& aLine) {
  // The direction is not normalised. The cross product below is then the distance times the
  // segment's length, which has the same zeros and signs.
  const double dx = aLine[1].X - aLine[0].X;
  const double dy = aLine[1].Y - aLine[0].Y;
  std::vector<double> result;
  for (const double t : RootsOf([&](double t) {
         const TCoordinatePoint p = aCurve(t);
         return dx * (p.Y - aLine[0].Y) - dy * (p.X - aLine[0].X);
       })) {
    const TCoordinatePoint p = aCurve(t);
    // The projection onto the segment as a fraction of its length: 0 at the first end, 1 at the
    // second. For the segment (50, 20) to (90, 60) and the curve point (71.1, 41.1) it is (21.1 *
    // 40 + 21.1 * 40) / 3200, about 0.53, so that crossing counts. The segment must have a length,
    // as its square is the divisor.
    const double along = ((p.X - aLine[0].X) * dx + (p.Y - aLine[0].Y) * dy) / (dx * dx + dy * dy);
    if (along >= 0 && along <= 1) result.push_back(t);
  }
  return result;
}

TEST(IntersectingCurves, Flatness) {
  // The control point is exactly in the middle, so the shape is as straight as it can be and the
  // length of the parameter interval alone decides. The limit includes 0.01 itself.
  const TBezierQuadratic straight{{0, 0}, {5, 0}, {10, 0}};
  EXPECT_TRUE(T::Flat(straight, 0.01));
  EXPECT_FALSE(T::Flat(straight, 0.011));
  // This pair brackets the bend that is tolerated: a control point 5e-5 off the chord passes, one
  // 2e-4 off does not.
  EXPECT_TRUE(T::Flat({{0, 0}, {5, 5e-5}, {10, 0}}, 0.01));
  EXPECT_FALSE(T::Flat({{0, 0}, {5, 2e-4}, {10, 0}}, 0.01));

  // The first two rows share a curve whose control polygon is about 0.0057 long (0.002 + 0.0022 +
  // 0.0014). Curves that small are accepted at the coarse interval, while longer ones must reach
  // the fine one even when they are straight.
  const struct {
    TBezierCubic curve;
    double tDiff;
    bool flat;
  } cubics[] = {
      {{{0, 0}, {0.002, 0}, {0.004, 0.001}, {0.005, 0}}, 0.01, true},   // control polygon below 0.01
      {{{0, 0}, {0.002, 0}, {0.004, 0.001}, {0.005, 0}}, 0.02, false},  // interval too long
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0.01, false},                  // long: needs the fine interval
      {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1e-4, true},
      {{{0, 0}, {1, 0.03}, {2, 0}, {3, 0}}, 1e-4, false},  // second differences 0.03 + 0.03
  };
  for (const auto& c : cubics) EXPECT_EQ(T::FlatCubic(c.curve, c.tDiff), c.flat) << c.tDiff;

  TBezierQuadratic left;
  TBezierQuadratic right;
  // Halving by repeated midpoints: (25, 50) and (75, 50) are the middles of the control polygon's
  // sides, and their middle (50, 50) is the point both halves share. These values are exact in a
  // double, so the results are compared for equality.
  T::SubDivideBezier({{0, 0}, {50, 100}, {100, 0}}, left, right);
  EXPECT_EQ(left, (TBezierQuadratic{{0, 0}, {25, 50}, {50, 50}}));
  EXPECT_EQ(right, (TBezierQuadratic{{50, 50}, {75, 50}, {100, 0}}));
  TBezierCubic cl;
  TBezierCubic cr;
  // The cubic takes one more round: (0, 40), (40, 80), (80, 40), then (20, 60), (60, 60), then the
  // shared point (40, 60).
  T::SubDivideBezierCubic({{0, 0}, {0, 80}, {80, 80}, {80, 0}}, cl, cr);
  EXPECT_EQ(cl, (TBezierCubic{{0, 0}, {0, 40}, {20, 60}, {40, 60}}));
  EXPECT_EQ(cr, (TBezierCubic{{40, 60}, {60, 60}, {80, 40}, {80, 0}}));
}

TEST(IntersectingCurves, CubicEquation) {
  const struct {
    const char* name;
    // Coefficients in falling powers: 1, -6, 11, -6 stands for t^3 - 6t^2 + 11t - 6 = (t - 1)(t -
    // 2)(t - 3).
    double a, b, c, d;
    // In ascending order, since they are compared with the sorted result. The count matters too:
    // the triple root is expected twice, while a double root beside a single one is expected once.
    std::vector<double> roots;
  } cases[] = {
      {"three roots", 1, -6, 11, -6, {1, 2, 3}},
      {"one real root", 1, 0, 0, -8, {2}},
      {"triple root", 1, -3, 3, -1, {1, 1}},
      {"double and single root", 1, -4, 5, -2, {1, 2}},
      {"leading coefficient within 1e-4: quadratic", 1e-5, 1, -3, 2, {1, 2}},
      {"negative t^2 coefficient stays quadratic", 0, -1, 0, 1, {-1, 1}},
      {"double root of the quadratic", 0, 1, -2, 1, {1}},
      {"no real root of the quadratic", 0, 1, 0, 1, {}},
      {"t^2 coefficient within 1e-7: linear", 0, 5e-8, 2, -1, {0.5}},
      {"linear", 0, 0, 2, -1, {0.5}},
      {"nothing left", 0, 0, 0, 3, {}},
  };
  // One list serves the whole test, so a solver that appended to old contents would fail the size
  // check.
  TSolutions s;
  s.Add(42);  // emptied first
  for (const auto& c : cases) {
    const bool found = T::SolveCubicEquation(c.a, c.b, c.c, c.d, s);
    // The return value must agree with the list: false exactly when no root was stored, also for
    // the equation 3 = 0 that has no unknown left.
    EXPECT_EQ(found, !c.roots.empty()) << c.name;
    const std::vector<double> roots = Sorted(s);
    ASSERT_EQ(roots.size(), c.roots.size()) << c.name;
    // The 1e-6 tolerance shows that the small leading coefficient is really dropped: with 1e-5 t^3
    // kept, the root near 1 would move by about 1e-5, and a third root near -100000 would appear.
    for (size_t i = 0; i < roots.size(); ++i) EXPECT_NEAR(roots[i], c.roots[i], 1e-6) << c.name;
  }

  // Two roots that nearly coincide, the third near them or far away: every
  // root is a number and lies near a true one. For the first two values of
  // r and far, rounding carries the arccos argument just beyond -1.
  for (const double r : {-0.17268570644374492, -0.099598346159122331, 0.1, 0.5, 1.0 / 3}) {
    // An eps of 0 makes an exact double root, and together with a far of 0 a triple one; the other
    // values pull the pair apart step by step.
    for (const double eps : {0.0, 1e-9, 1e-7, 1e-5, 1e-3}) {
      for (const double far : {-75.167413958679788, -92.686781032941582, 0.0, 300.0, 2000.0}) {
        // (t - r) (t - r2) (t - r3)
        const double r2 = r + eps;
        const double r3 = r + far;
        // The coefficients follow from the roots. For r = 0.5, eps = 0 and far = 300 the roots are
        // 0.5, 0.5 and 300.5, giving b = -301.5, c = 300.75 and d = -75.125.
        const double b = -(r + r2 + r3);
        const double c = r * r2 + r * r3 + r2 * r3;
        const double d = -r * r2 * r3;
        const std::string name = std::to_string(r) + " " + std::to_string(eps) + " " + std::to_string(far);
        // Multiplying the whole equation by a constant leaves its roots alone, so the same bounds
        // must hold with a large leading coefficient.
        for (const double scale : {1.0, 26100.0}) {
          ASSERT_TRUE(T::SolveCubicEquation(scale, scale * b, scale * c, scale * d, s)) << name;
          for (const double root : s) {
            ASSERT_TRUE(std::isfinite(root)) << name;
            // A reported root may match any of the three true ones. Their number is left open,
            // because nearly equal roots may be reported once or twice.
            const double nearest = std::min({std::fabs(root - r), std::fabs(root - r2), std::fabs(root - r3)});
            // The bound grows with the far root, from 1e-3 up to 2 for far = 2000. Near a double
            // root, a small rounding error in the coefficients moves the root by about the square
            // root of that error, so a tight bound would not hold.
            EXPECT_LT(nearest, 1e-3 * std::max(1.0, std::fabs(far))) << name;
          }
        }
      }
    }
  }
}

// One row of the line tests, with quadratics and cubics sharing a table.
struct LineCurveCase {
  const char* name;
  // Selects both the routine under test and the formula that evaluates the reference curve; the
  // two must agree on the degree.
  bool cubic;
  TBezierCubic curve;  // a quadratic uses the first three points
  TLineDouble line;
};

TEST(IntersectingCurves, LineCrossingsMatchTheCurveEquation) {
  // The arch has X = 100t and Y = 200t(1 - t). At Y = 20 that gives t = (1 -+ sqrt(0.6)) / 2,
  // about 0.113 and 0.887, and the vertical line X = 30 meets it once, at t = 0.3.
  const TBezierCubic arch{{0, 0}, {50, 100}, {100, 0}, {}};
  const TBezierCubic s{{0, 0}, {50, 100}, {50, -100}, {100, 0}};
  const TBezierCubic loop{{0, 0}, {120, 80}, {-20, 80}, {100, 0}};
  const LineCurveCase cases[] = {
      {"quadratic, horizontal, twice", false, arch, Line(-10, 20, 110, 20)},
      {"quadratic, vertical, once", false, arch, Line(30, -10, 30, 100)},
      {"quadratic, diagonal, reversed segment", false, arch, Line(120, 70, -20, 10)},
      {"quadratic, segment ends inside", false, arch, Line(50, 20, 90, 60)},
      {"quadratic, skewed", false, {{10, 5}, {-40, 70}, {90, 40}, {}}, Line(0, 0, 40, 80)},
      {"cubic, twice on one side", true, s, Line(-10, 10, 110, 10)},
      {"cubic, three times", true, s, Line(-10, 1, 110, -1)},
      {"cubic, loop", true, loop, Line(-10, 30, 120, 40)},
      {"cubic, steep", true, {{0, 0}, {10, 300}, {30, -200}, {40, 100}}, Line(20, -50, 21, 150)},
  };
  const TCoordinateList noExcludes;
  for (const LineCurveCase& c : cases) {
    TIntersectingLineBezier matches;
    std::function<TCoordinatePoint(double)> curve;
    if (c.cubic) {
      curve = [&](double t) { return PointOnCubic(c.curve, t); };
      T::IntersectingBezierCubicWithDoubleLine(c.curve, c.line, noExcludes, noExcludes, matches);
    } else {
      const TBezierQuadratic q{c.curve.PointA, c.curve.PointB, c.curve.PointC};
      // Captures q by value: q ends with this branch, while curve is called after it. The cubic
      // version may refer to c, which lives for the whole iteration.
      curve = [q](double t) { return PointOnQuadratic(q, t); };
      T::IntersectingBezierWithDoubleLine(q, c.line, noExcludes, noExcludes, matches);
    }
    const std::vector<double> expected = AnalyticCrossings(curve, c.line);
    // Guards the table itself: a row without crossings would pass with an empty result and prove
    // nothing.
    ASSERT_FALSE(expected.empty()) << c.name;
    // Must stop the test on a mismatch, because the loop below uses the expected size to index the
    // matches.
    ASSERT_EQ(matches.Match.size(), expected.size()) << c.name;
    for (size_t i = 0; i < expected.size(); ++i) {
      // The parameter is allowed to be coarse, the point is not. At its start the arch moves about
      // 224 units per unit of t, so an error of 0.01 in t could mean more than 2 units, far beyond
      // the 0.01 allowed for the point.
      EXPECT_NEAR(matches.Match[i].CrossT, expected[i], 0.01) << c.name;
      EXPECT_LT(Distance(matches.Match[i].CrossPoint, curve(expected[i])), 0.01) << c.name;
    }
  }
}

TEST(IntersectingCurves, LineCrossingRules) {
  const TCoordinateList none;
  // y = 35t^2 - 38t + 10, lowest at t = 19/35.
  const TBezierQuadratic valley{{0, 10}, {10, -9}, {30, 7}};
  // The derivative 70t - 38 is zero here, at about 0.543; the curve then lies at Y of about
  // -0.314.
  const double tLow = 19.0 / 35;
  const double yLow = PointOnQuadratic(valley, tLow).Y;
  {
    SCOPED_TRACE("a general tangency is no crossing");
    TIntersectingLineBezier matches;
    T::IntersectingBezierWithDoubleLine(valley, Line(-5, yLow, 35, yLow), none, none, matches);
    EXPECT_FALSE(matches.FoundIt());
  }
  {
    SCOPED_TRACE("two crossings 0.3 apart are one: the one nearer the nearer end");
    const double y = yLow + 8.2e-4;
    const double dt = std::sqrt(8.2e-4 / 35);
    TIntersectingLineBezier matches;
    T::IntersectingBezierWithDoubleLine(valley, Line(-5, y, 35, y), none, none, matches);
    ASSERT_EQ(matches.Match.size(), 1u);
    EXPECT_NEAR(matches.Match[0].CrossT, tLow + dt, 0.01);
    // The parameters of the two crossings differ by less than the 0.01 tolerance above, so CrossT
    // cannot tell which one was kept. Its X, to the right of the lowest point, can.
    EXPECT_GT(matches.Match[0].CrossPoint.X, PointOnQuadratic(valley, tLow).X);
    // Mirrored, the lowest point lies before the middle: the earlier stays.
    const TBezierQuadratic mirrored{valley.PointC, valley.PointB, valley.PointA};
    TIntersectingLineBezier early;
    T::IntersectingBezierWithDoubleLine(mirrored, Line(-5, y, 35, y), none, none, early);
    ASSERT_EQ(early.Match.size(), 1u);
    // Reversing the points turns t into 1 - t: the lowest point moves to about 0.457 and the
    // earlier crossing to about 0.452.
    EXPECT_NEAR(early.Match[0].CrossT, 1 - tLow - dt, 0.01);
  }
  {
    SCOPED_TRACE("an excluded crossing is not reported");
    const TBezierQuadratic arch{{0, 0}, {50, 100}, {100, 0}};
    TIntersectingLineBezier all;
    T::IntersectingBezierWithDoubleLine(arch, Line(-10, 20, 110, 20), none, none, all);
    ASSERT_EQ(all.Match.size(), 2u);
    TCoordinateList excludes;  // matched within 0.001
    // Offset by half the tolerance, so the exclusion has to work by distance and not by exact
    // equality.
    excludes.Add({all.Match[0].CrossPoint.X + 0.0005, all.Match[0].CrossPoint.Y});
    TIntersectingLineBezier rest;
    T::IntersectingBezierWithDoubleLine(arch, Line(-10, 20, 110, 20), excludes, none, rest);
    ASSERT_EQ(rest.Match.size(), 1u);
    // Compared exactly: excluding one crossing must not change how the other is computed.
    EXPECT_EQ(rest.Match[0].CrossPoint, all.Match[1].CrossPoint);
  }
  {
    SCOPED_TRACE("a curve or segment that is no finite figure crosses nothing");
    // Comparisons with a NaN are false, so a range check that looks for values outside a box does
    // not notice it. Infinity is tested separately because it does compare, but makes differences
    // and products useless.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TIntersectingLineBezier q;
    T::IntersectingBezierWithDoubleLine({{0, 0}, {nan, 5}, {10, 0}}, Line(-1, 1, 11, 1), none, none, q);
    TIntersectingLineBezier c;
    T::IntersectingBezierCubicWithDoubleLine({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, Line(-1, 1, inf, 1), none, none, c);
    TIntersectingBeziers b;
    T::IntersectingBeziersCubic({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, {{0, 4}, {nan, 0}, {10, 0}, {10, 4}}, none,
                                none, b);
    EXPECT_FALSE(q.FoundIt() || c.FoundIt() || b.FoundIt());
  }
  {
    SCOPED_TRACE("a curve end on the segment");
    // For t above 0 this curve stays above Y = 0, so its start, which lies inside the segment, is
    // the single common point. The match must carry T = 0 and the end point exactly, not values
    // close to them.
    const TBezierCubic c{{10, 0}, {20, 50}, {60, 50}, {70, 30}};
    TIntersectingLineBezier matches;
    T::IntersectingBezierCubicWithDoubleLine(c, Line(0, 0, 100, 0), none, none, matches);
    ASSERT_EQ(matches.Match.size(), 1u);
    EXPECT_EQ(matches.Match[0].CrossT, 0);
    EXPECT_EQ(matches.Match[0].CrossPoint, c.PointA);
  }
}

TEST(IntersectingCurves, StraightCurvesAgainstSegments) {
  const TCoordinateList none;
  const TLineDouble segment = Line(0, 0, 10, 0);
  {
    SCOPED_TRACE("the same end points");
    TIntersectingLineBezier m;
    // The curve runs from the segment's second end to its first, so the rule for common ends must
    // hold whichever way round they are given.
    T::IntersectingBezierWithDoubleLine({{10, 0}, {5, 0}, {0, 0}}, segment, none, none, m);
    EXPECT_FALSE(m.FoundIt());
  }
  {
    SCOPED_TRACE("lying on the segment: its ends, nothing more once they are excluded");
    // Infinitely many points are shared here, so reporting is limited to the curve's own ends at T
    // = 0 and T = 1.
    const TBezierQuadratic onIt{{2, 0}, {5, 0}, {8, 0}};
    TIntersectingLineBezier m;
    T::IntersectingBezierWithDoubleLine(onIt, segment, none, none, m);
    ASSERT_EQ(m.Match.size(), 2u);
    EXPECT_EQ(m.Match[0].CrossT, 0);
    EXPECT_EQ(m.Match[1].CrossT, 1);
    TCoordinateList ends;
    ends.Add({2, 0});
    ends.Add({8, 0});
    TIntersectingLineBezier excluded;
    T::IntersectingBezierWithDoubleLine(onIt, segment, ends, none, excluded);
    EXPECT_FALSE(excluded.FoundIt());
    TIntersectingLineBezier cubic;
    // The cubic has the same ends as the quadratic above, so the same exclusion list must silence
    // it as well.
    T::IntersectingBezierCubicWithDoubleLine({{2, 0}, {4, 0}, {6, 0}, {8, 0}}, segment, ends, none, cubic);
    EXPECT_FALSE(cubic.FoundIt());
  }
  {
    SCOPED_TRACE("crossing the segment: one crossing, also where it is found twice");
    // The crossing (5, 0) is the curve's middle, where halving leaves it as an end of both parts.
    // It is the middle of the first two segments too, but lies at 3/20 of the third, so the
    // duplicate must be merged in either situation.
    for (const TLineDouble& across : {Line(5, -10, 5, 10), Line(5, 10, 5, -10), Line(5, -3, 5, 17)}) {
      TIntersectingLineBezier m;
      T::IntersectingBezierWithDoubleLine({{0, 0}, {5, 0}, {10, 0}}, across, none, none, m);
      ASSERT_EQ(m.Match.size(), 1u);
      EXPECT_NEAR(m.Match[0].CrossPoint.X, 5, 1e-9);
      EXPECT_NEAR(m.Match[0].CrossPoint.Y, 0, 1e-9);
      EXPECT_NEAR(m.Match[0].CrossT, 0.5, 0.01);
    }
  }
}

TEST(IntersectingCurves, CurveCrossings) {
  const TCoordinateList none;
  const TBezierQuadratic arch{{0, 0}, {50, 100}, {100, 0}};
  {
    SCOPED_TRACE("identical quadratics: one match at the common end; reversed: none");
    TIntersectingBeziers m;
    // Identical curves share all their points. The result is reduced to a single match at the end,
    // with both parameters exactly 1.
    T::IntersectingBeziers(arch, arch, none, none, m);
    ASSERT_EQ(m.Match.size(), 1u);
    EXPECT_EQ(m.Match[0].CrossT1, 1);
    EXPECT_EQ(m.Match[0].CrossT2, 1);
    EXPECT_EQ(m.Match[0].CrossPoint, arch.PointC);
    TBezierQuadratic reversed = arch;
    reversed.Swap();
    TIntersectingBeziers r;
    // The same shape run through backwards: the ends match crosswise and nothing is reported.
    T::IntersectingBeziers(arch, reversed, none, none, r);
    EXPECT_FALSE(r.FoundIt());

    const TBezierCubic c{{0, 0}, {0, 80}, {80, 80}, {80, 0}};
    TIntersectingBeziers mc;
    T::IntersectingBeziersCubic(c, c, none, none, mc);
    ASSERT_EQ(mc.Match.size(), 1u);
    EXPECT_EQ(mc.Match[0].CrossPoint, c.PointD);
    TBezierCubic cr = c;
    cr.Swap();
    TIntersectingBeziers rc;
    T::IntersectingBeziersCubic(c, cr, none, none, rc);
    EXPECT_FALSE(rc.FoundIt());
  }
  {
    SCOPED_TRACE("two arches crossing twice, at s = u = (1 -+ sqrt(0.4)) / 2");
    // The dip is Y = 60 - 200t(1 - t) and the arch Y = 200t(1 - t), both with X = 100t. Setting
    // them equal gives t^2 - t + 0.15 = 0, so the crossings are at about 0.184 and 0.816, both at
    // Y = 30, and the two curves have the same parameter there.
    const TBezierQuadratic dip{{0, 60}, {50, -40}, {100, 60}};
    TIntersectingBeziers m;
    T::IntersectingBeziers(arch, dip, none, none, m);
    ASSERT_EQ(m.Match.size(), 2u);
    const double roots[] = {(1 - std::sqrt(0.4)) / 2, (1 + std::sqrt(0.4)) / 2};
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(m.Match[i].CrossT1, roots[i], 0.01);
      EXPECT_NEAR(m.Match[i].CrossT2, roots[i], 0.01);
      EXPECT_LT(Distance(m.Match[i].CrossPoint, PointOnQuadratic(arch, roots[i])), 0.01);
    }
    // Excluding one crossing leaves the other.
    TCoordinateList excludes;
    // The excluded point comes from the exact root, not from the earlier result, so the computed
    // crossing must lie within the exclusion tolerance of the true one.
    excludes.Add(PointOnQuadratic(arch, roots[0]));
    TIntersectingBeziers rest;
    T::IntersectingBeziers(arch, dip, excludes, none, rest);
    ASSERT_EQ(rest.Match.size(), 1u);
    EXPECT_NEAR(rest.Match[0].CrossT1, roots[1], 0.01);
  }
  {
    SCOPED_TRACE("a quadratic and a cubic, two cubics");
    const TBezierCubic bowl{{0, 70}, {30, -30}, {70, -30}, {100, 70}};
    TIntersectingBeziers qc;
    T::IntersectingBezierQuadraticCubic(arch, bowl, none, none, qc);
    TIntersectingBeziers cc;
    // Raising the degree keeps both shape and parameter: the controls become (33.3, 66.7) and
    // (66.7, 66.7). The checks against the quadratic arch are therefore valid for both results.
    const TBezierCubic cubicArch = QuadraticToCubic(arch.PointA, arch.PointB, arch.PointC);
    T::IntersectingBeziersCubic(cubicArch, bowl, none, none, cc);
    // These crossings have no simple closed form, so each match is checked by measuring its
    // distance to both curves. CrossT1 belongs to the curve passed first, CrossT2 to the second.
    for (const TIntersectingBeziers* m : {&qc, &cc}) {
      ASSERT_EQ(m->Match.size(), 2u);
      for (const TIntersectingMatchBeziers& match : m->Match) {
        // The point lies on both curves at (about) the reported parameters.
        const TNearestPointOnBezierCubicResult onBowl =
            T::FindNearestPointOnBezierCubicMargin(bowl, match.CrossPoint, 0, 1, -1);
        EXPECT_LT(onBowl.Distance, 0.01);
        EXPECT_NEAR(onBowl.T, match.CrossT2, 0.01);
        // A real margin is needed here: unlike the cubic search, where -1 means no limit, the
        // quadratic one finds nothing with a negative margin, as NearestPointOnQuadratic checks.
        const TNearestPointOnBezierQuadraticResult onArch =
            T::FindNearestPointOnBezierMargin(arch, match.CrossPoint, 0, 1, 1);
        EXPECT_LT(onArch.Distance, 0.01);
        EXPECT_NEAR(onArch.TPossible, match.CrossT1, 0.01);
      }
    }
  }
  {
    SCOPED_TRACE("straight curves");
    // Crossing like an X: one crossing, even where the halving meets it twice.
    TIntersectingBeziers x;
    T::IntersectingBeziers({{-10, 0}, {0, 0}, {10, 0}}, {{0, -10}, {0, 0}, {0, 10}}, none, none, x);
    ASSERT_EQ(x.Match.size(), 1u);
    EXPECT_NEAR(x.Match[0].CrossPoint.X, 0, 1e-9);
    EXPECT_NEAR(x.Match[0].CrossPoint.Y, 0, 1e-9);
    TIntersectingBeziers xc;
    // The controls are unevenly spaced, so at t = 0.5 the first curve is at X = 0.375 and the
    // second at Y = 0.375. The crossing (1, 0) is thus away from the first halving point, unlike
    // in the case above.
    T::IntersectingBeziersCubic({{-10, 0}, {-3, 0}, {4, 0}, {10, 0}}, {{1, -10}, {1, -3}, {1, 4}, {1, 10}}, none,
                                none, xc);
    ASSERT_EQ(xc.Match.size(), 1u);
    EXPECT_NEAR(xc.Match[0].CrossPoint.X, 1, 1e-9);
    // The same segment, either way round: nothing.
    TIntersectingBeziers same;
    // The middle controls differ as well, 3 against 6, so the curves are recognised as the same
    // segment by their ends and straightness, not by comparing control points.
    T::IntersectingBeziers({{0, 0}, {3, 0}, {10, 0}}, {{10, 0}, {6, 0}, {0, 0}}, none, none, same);
    EXPECT_FALSE(same.FoundIt());
    // Overlapping on one line: only the curves' ends count.
    TIntersectingBeziers overlap;
    T::IntersectingBeziers({{0, 0}, {5, 0}, {10, 0}}, {{4, 0}, {9, 0}, {14, 0}}, none, none, overlap);
    EXPECT_TRUE(overlap.FoundIt());
    // The overlap runs from X = 4, the start of the second curve, to X = 10, the end of the first.
    // Either or both may be reported, so the count is left open and the place is checked.
    for (const TIntersectingMatchBeziers& m : overlap.Match) {
      EXPECT_TRUE(m.CrossT1 == 0 || m.CrossT1 == 1 || m.CrossT2 == 0 || m.CrossT2 == 1);
      EXPECT_TRUE(m.CrossPoint.IsEqual({4, 0}) || m.CrossPoint.IsEqual({10, 0}));
    }
  }
}

TEST(IntersectingCurves, Circle) {
  {
    SCOPED_TRACE("a segment through the circle: the point nearest the circle");
    // The segment starts at the centre and leaves the circle halfway along. Deviation is the gap
    // between the point's distance from the centre and the radius.
    const TIntersectingData d = T::IntersectingBezierWithCircle({{0, 0}, {50, 0}, {100, 0}}, {0, 0}, 50);
    ASSERT_EQ(d.NumberOfMatches, 1);
    EXPECT_NEAR(d.Match[0].T, 0.5, 1e-4);
    EXPECT_LT(d.Match[0].Deviation, 0.01);
    EXPECT_NEAR(d.Match[0].Point.X, 50, 0.01);
  }
  {
    SCOPED_TRACE("touching within 3 of the radius still counts");
    // y = 52 + 0.12 x^2 near the top of the circle.
    const TIntersectingData d = T::IntersectingBezierWithCircle({{-20, 100}, {0, 4}, {20, 100}}, {0, 0}, 50);
    ASSERT_EQ(d.NumberOfMatches, 1);
    // The lowest point of the curve, (0, 52), is 2 outside the circle of radius 50. The variant
    // below is shifted up by 2, which makes the gap 4 and drops the match.
    EXPECT_NEAR(d.Match[0].Deviation, 2, 1e-9);
    EXPECT_NEAR(d.Match[0].Point.X, 0, 1e-9);
    EXPECT_EQ(T::IntersectingBezierWithCircle({{-20, 102}, {0, 6}, {20, 102}}, {0, 0}, 50).NumberOfMatches, 0);
  }
  {
    SCOPED_TRACE("two crossings, in parameter order");
    const TIntersectingData d = T::IntersectingBezierCubicWithCircle({{-100, 0}, {-30, 0}, {30, 0}, {100, 0}}, {0, 0}, 50);
    ASSERT_EQ(d.NumberOfMatches, 2);
    EXPECT_NEAR(d.Match[0].Point.X, -50, 0.01);
    EXPECT_NEAR(d.Match[1].Point.X, 50, 0.01);
    EXPECT_LT(d.Match[0].T, d.Match[1].T);
  }
  {
    SCOPED_TRACE("a curve running along the circle: at most four");
    // With controls at about 0.5523 of the radius a cubic follows a quarter circle very closely,
    // so the whole curve lies within the tolerance and the limit on the number of matches takes
    // effect.
    constexpr double k = 0.5523 * 50;
    const TIntersectingData d = T::IntersectingBezierCubicWithCircle({{50, 0}, {50, k}, {k, 50}, {0, 50}}, {0, 0}, 50);
    EXPECT_EQ(d.NumberOfMatches, 4);
    EXPECT_LT(d.Match[0].T, d.Match[1].T);
  }
}

TEST(IntersectingCurves, NearestPointOnLine) {
  const TLineDouble l = Line(0, 0, 10, 0);
  // The foot of (11, 1) is (11, 0), beyond the segment's end but inside its box grown by 2, so it
  // is accepted at distance 1.
  TNearestPointOnLineResult r = T::FindNearestPointOnLine(l, {11, 1}, 2);
  EXPECT_TRUE(r.Found);
  EXPECT_NEAR(r.PointOnCurve.X, 11, 1e-12);  // the foot need not lie between the ends
  EXPECT_NEAR(r.Distance, 1, 1e-12);
  EXPECT_FALSE(T::FindNearestPointOnLine(l, {5, 3}, 2).Found);  // outside the grown box
  EXPECT_FALSE(T::FindNearestPointOnLine(l, {5, 1.5}, 1.4).Found);
  r = T::FindNearestPointOnLine(l, {5, 100}, -1);  // any distance
  EXPECT_TRUE(r.Found);
  EXPECT_NEAR(r.Distance, 100, 1e-12);
  // Not found: the input comes back.
  const TNearestPointOnLineResult input{true, {1, 2}, 0.5};
  r = T::FindNearestPointOnLine(l, {5, 3}, 2, input);
  // The same query without an input was not found above. Found is true here because it was handed
  // in, so it does not show that this call found a point.
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(r.PointOnCurve, input.PointOnCurve);
  // A segment without direction: its one point.
  r = T::FindNearestPointOnLine(Line(3, 3, 3, 3), {4, 3.5}, 2);
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(r.PointOnCurve, (TCoordinatePoint{3, 3}));
  EXPECT_NEAR(r.Distance, std::hypot(1, 0.5), 1e-12);
}

TEST(IntersectingCurves, NearestPointOnQuadratic) {
  // A straight curve counts as its chord.
  TNearestPointOnBezierQuadraticResult r = T::FindNearestPointOnBezier({{0, 0}, {2, 0.3}, {10, 0}}, {3, 2}, 0, 1);
  EXPECT_TRUE(r.Found);
  // For a straight curve TPossible is a rough value: the foot lies 0.3 along the chord and the
  // curve itself reaches X = 3 at t of about 0.448, yet exactly 0.5 is expected. Code that needs
  // the precise parameter cannot use it here.
  EXPECT_EQ(r.TPossible, 0.5);
  EXPECT_NEAR(r.PointOnCurve.X, 3, 1e-12);
  EXPECT_NEAR(r.PointOnCurve.Y, 0, 1e-12);
  EXPECT_NEAR(r.Distance, 2, 1e-12);
  EXPECT_FALSE(T::FindNearestPointOnBezier({{0, 0}, {5, 0}, {10, 0}}, {3, 3.5}, 0, 1).Found);  // margin 3
  EXPECT_FALSE(T::FindNearestPointOnBezierMargin({{0, 0}, {5, 0}, {10, 0}}, {3, 0}, 0, 1, -1).Found);

  // A curved one against dense sampling.
  const TBezierQuadratic arch{{0, 0}, {50, 100}, {100, 0}};
  // The points lie above and below the top (50, 50), near the flanks and near the ends. For (-2,
  // -1) the nearest point is the start of the curve, so the search must handle a minimum at the
  // edge of the interval.
  for (const TCoordinatePoint& p : {TCoordinatePoint{50, 52}, TCoordinatePoint{20, 30}, TCoordinatePoint{-2, -1},
                                    TCoordinatePoint{101, 1}, TCoordinatePoint{80, 30}, TCoordinatePoint{50, 48}}) {
    double best = std::numeric_limits<double>::max();
    double bestT = 0;
    for (int i = 0; i <= 100000; ++i) {
      // Neighbouring samples are at most about 0.0022 apart. Close to a minimum the distance
      // changes with the square of the offset, so it can be held to 1e-6, while the parameter gets
      // the wider 1e-4.
      const double d = Distance(PointOnQuadratic(arch, i / 100000.0), p);
      if (d < best) {
        best = d;
        bestT = i / 100000.0;
      }
    }
    r = T::FindNearestPointOnBezierMargin(arch, p, 0, 1, 10);
    ASSERT_TRUE(r.Found) << p.X << " " << p.Y;
    EXPECT_NEAR(r.Distance, best, 1e-6) << p.X << " " << p.Y;
    EXPECT_NEAR(r.TPossible, bestT, 1e-4) << p.X << " " << p.Y;
    EXPECT_NEAR(Distance(r.PointOnCurve, p), r.Distance, 1e-9);
    // The margin limits the true distance: one percent less than the best distance must find
    // nothing.
    EXPECT_FALSE(T::FindNearestPointOnBezierMargin(arch, p, 0, 1, best * 0.99).Found);
  }
}

TEST(IntersectingCurves, NearestPointOnCubic) {
  const TBezierCubic c{{0, 0}, {0, 80}, {80, 80}, {80, 0}};
  // The top of this curve is (40, 60) at t = 0.5, so the first and last points are 2 above and 2
  // below it.
  for (const TCoordinatePoint& p : {TCoordinatePoint{40, 62}, TCoordinatePoint{10, 30}, TCoordinatePoint{-1, -1},
                                    TCoordinatePoint{70, 55}, TCoordinatePoint{40, 58}}) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i <= 100000; ++i) best = std::min(best, Distance(PointOnCubic(c, i / 100000.0), p));
    const TNearestPointOnBezierCubicResult r = T::FindNearestPointOnBezierCubicMargin(c, p, 0, 1, -1);
    ASSERT_TRUE(r.Found) << p.X << " " << p.Y;
    EXPECT_NEAR(r.Distance, best, 1e-4) << p.X << " " << p.Y;
    // The reported point must be the curve evaluated at the reported T, exactly, so the two cannot
    // come from different refinement steps.
    EXPECT_EQ(r.PointOnCurve, PointOnCubic(c, r.T));
  }
  // The default margin is 3.
  EXPECT_TRUE(T::FindNearestPointOnBezierCubic(c, {40, 62}, 0, 1).Found);
  // 3.5 above the top, just over the default margin; the point 2 above it passes.
  EXPECT_FALSE(T::FindNearestPointOnBezierCubic(c, {40, 63.5}, 0, 1).Found);
  // Outside the control box grown by the margin: nothing; a negative margin
  // takes any distance.
  EXPECT_FALSE(T::FindNearestPointOnBezierCubicMargin(c, {40, 100}, 0, 1, 10).Found);
  // The control box reaches up to Y = 80, or 90 once grown by 10, so (40, 100) was rejected there.
  // Without a limit the top is found, 40 away.
  const TNearestPointOnBezierCubicResult far = T::FindNearestPointOnBezierCubicMargin(c, {40, 100}, 0, 1, -1);
  EXPECT_TRUE(far.Found);
  EXPECT_NEAR(far.Distance, 40, 1e-3);
  EXPECT_NEAR(far.T, 0.5, 1e-4);
  // A found input that is nearer stays; one that is farther is replaced.
  const TNearestPointOnBezierCubicResult nearer{true, {1, 1}, 0.3, 0.5};
  // The curve is 2 away from (40, 62). An input at distance 0.5 beats that and is returned
  // unchanged, while one at 2.5 loses, which lets a caller carry the best result from curve to
  // curve.
  EXPECT_EQ(T::FindNearestPointOnBezierCubicMargin(c, {40, 62}, 0, 1, 3, nearer).PointOnCurve,
            nearer.PointOnCurve);
  const TNearestPointOnBezierCubicResult farther{true, {1, 1}, 0.3, 2.5};
  EXPECT_NEAR(T::FindNearestPointOnBezierCubicMargin(c, {40, 62}, 0, 1, 3, farther).Distance, 2, 1e-3);
  // A part of the curve only (the refinement may reach one coarse step
  // beyond it, and the finer ones a little more); an empty interval has one
  // sample, a reversed one none.
  const TNearestPointOnBezierCubicResult part = T::FindNearestPointOnBezierCubicMargin(c, {40, 62}, 0.7, 1, -1);
  // The nearest point of the whole curve, at t = 0.5, is outside the interval, so the result must
  // settle at its lower edge of 0.7.
  EXPECT_GT(part.T, 0.7 - 0.008);
  EXPECT_LT(part.T, 0.71);
  EXPECT_EQ(T::FindNearestPointOnBezierCubicMargin(c, {40, 62}, 0.6, 0.6, -1).T, 0.6);
  EXPECT_FALSE(T::FindNearestPointOnBezierCubicMargin(c, {40, 62}, 0.6, 0.5, -1).Found);
}

TEST(IntersectingCurves, Extremes) {
  TExtremes e;
  T::CalcExtremesQuadratic(e, {{0, 0}, {5, 5}, {10, 20}});  // monotone
  EXPECT_TRUE(e.Empty());
  // For one axis the extreme is at (P0 - P1) / (P0 - 2 P1 + P2). In Y this is -100 / -200 = 0.5;
  // in X the divisor is 0, so the axis has none.
  T::CalcExtremesQuadratic(e, {{0, 0}, {50, 100}, {100, 0}});  // symmetric arch
  EXPECT_EQ(e.Items(), (std::vector<double>{0.5}));
  TExtremes both;
  // X turns as well: -100 / -150 = 2/3, while Y gives 0.5 again.
  T::CalcExtremesQuadratic(both, {{0, 0}, {100, 100}, {50, 0}});
  ASSERT_EQ(both.Count(), 2);
  EXPECT_DOUBLE_EQ(both[0], 0.5);  // Y, sorted before X
  EXPECT_DOUBLE_EQ(both[1], 2.0 / 3);
  TExtremes flat;
  T::CalcExtremesQuadratic(flat, {{0, 0}, {50, 5e-5}, {100, 0}});  // within 1e-4: no Y extreme
  EXPECT_TRUE(flat.Empty());

  TExtremes c;
  T::CalcExtremesCubic(c, {0, 0}, {0, 100}, {100, 100}, {100, 0});
  EXPECT_EQ(c.Items(), (std::vector<double>{0.5}));  // the X extremes lie at the ends
  TExtremes s;
  // The derivative in X is proportional to t^2 - t + 0.2, with zeros at about 0.276 and 0.724. The
  // Y extreme at 0.5 falls between them, so the list is in order only if both axes are sorted
  // together.
  T::CalcExtremesCubic(s, {0, 0}, {100, 100}, {-50, 100}, {50, 0});
  EXPECT_EQ(s.Count(), 3);  // two in X, one in Y
  EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
  TExtremes small;
  T::CalcExtremesCubic(small, {0, 0}, {0.005, 50}, {-0.005, 50}, {0.01, 0});  // X within 0.01
  EXPECT_EQ(small.Items(), (std::vector<double>{0.5}));

  // The sides come in the order left, top, right, bottom, with the smallest Y as the top. The
  // bottom is 50, the height the curve reaches, and not the control point's 100.
  EXPECT_EQ(T::MakeBoundingBoxFromQuadratic({{0, 0}, {50, 100}, {100, 0}}), (TDoubleRect{0, 0, 100, 50}));
  EXPECT_EQ(T::MakeBoundingBoxFromQuadratic({{0, 0}, {50, 10}, {100, 20}}), (TDoubleRect{0, 0, 100, 20}));
  EXPECT_EQ(T::MakeBoundingBoxFromCubic({0, 0}, {0, 100}, {100, 100}, {100, 0}), (TDoubleRect{0, 0, 100, 75}));
}

// The box FreeType computes for one curve from (x0, y0) given in 26.6 units,
// closed by a line back to the start.
FT_BBox FreeTypeBox(const std::vector<FT_Vector>& aPoints, bool aCubic) {
  // FT_Outline takes pointers to non-const data, so the points are copied. The copies and last
  // have to outlive the call, because the outline merely points to them.
  std::vector<FT_Vector> points = aPoints;
  // Marks all points as controls first; the two ends are then set to on-curve, which leaves one
  // conic control or a pair of cubic ones between them.
  std::vector<char> tags(points.size(), static_cast<char>(aCubic ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_CONIC));
  tags.front() = FT_CURVE_TAG_ON;
  tags.back() = FT_CURVE_TAG_ON;
  // A contour is described by the index of its last point, not by its length.
  short last = static_cast<short>(points.size() - 1);
  FT_Outline outline{};
  outline.n_contours = 1;
  outline.n_points = static_cast<short>(points.size());
  outline.points = points.data();
  // The cast takes its target from the field itself, so it fits whichever character type the
  // installed header declares for tags.
  outline.tags = reinterpret_cast<decltype(outline.tags)>(tags.data());
  outline.contours = &last;
  FT_BBox box{};
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
  // box is returned regardless.
  EXPECT_EQ(FT_Outline_Get_BBox(&outline, &box), 0);
  return box;
}

TEST(IntersectingCurves, BoundingBoxesAgreeWithFreeType) {
  // The fixed seed makes runs repeatable, which the limit on skipped sides further down relies on.
  std::mt19937 random(20240611);
  // In 26.6 units, so coordinates range from -1000 to 1000. Dividing by 64 is exact in a double,
  // which gives both libraries the same curve.
  std::uniform_int_distribution<FT_Pos> coordinate(-64000, 64000);
  auto point = [&]() { return FT_Vector{coordinate(random), coordinate(random)}; };
  auto ours = [](const FT_Vector& v) { return TCoordinatePoint{v.x / 64.0, v.y / 64.0}; };
  // FreeType's installed version sometimes moves a side inside the box of the
  // curve's own end points (its peak search returns a negative peak); such a
  // side is wrong on its face and is not compared. They must stay rare.
  int skipped = 0;
  auto compare = [&](double aOurs, FT_Pos aFreeType, FT_Pos aEndsBound, bool aMax, bool aCubic,
                     const std::string& aName) {
    // A correct box contains the curve's ends, so a maximum below the larger end or a minimum
    // above the smaller one shows the bad side without using our own result.
    if (aMax ? aFreeType < aEndsBound : aFreeType > aEndsBound) {
      ++skipped;
      return;
    }
    const double scaled = aOurs * 64;
    if (!aCubic) {
      // Conic extremes come out rounded to whole 26.6 units.
      EXPECT_NEAR(scaled, double(aFreeType), 1) << aName;
      return;
    }
    // Cubic extremes come from an integer bisection that ends on the inner
    // side: FreeType's side never lies beyond the exact one, and the exact
    // side rounded inwards is within one unit of it.
    EXPECT_NEAR(aMax ? std::floor(scaled) : std::ceil(scaled), double(aFreeType), 1) << aName;
    if (aMax) {
      // The 1e-9 absorbs rounding in our floating point value; beyond that the side may not lie
      // inside FreeType's.
      EXPECT_GE(scaled, double(aFreeType) - 1e-9) << aName;
    } else {
      EXPECT_LE(scaled, double(aFreeType) + 1e-9) << aName;
    }
  };
  auto check = [&](const std::vector<FT_Vector>& c, const std::string& name) {
    const bool cubic = c.size() == 4;
    const TDoubleRect box = cubic ? T::MakeBoundingBoxFromCubic(ours(c[0]), ours(c[1]), ours(c[2]), ours(c[3]))
                                  : T::MakeBoundingBoxFromQuadratic({ours(c[0]), ours(c[1]), ours(c[2])});
    const FT_BBox ft = FreeTypeBox(c, cubic);
    const FT_Vector& a = c.front();
    const FT_Vector& b = c.back();
    compare(box.Left, ft.xMin, std::min(a.x, b.x), false, cubic, name);
    compare(box.Right, ft.xMax, std::max(a.x, b.x), true, cubic, name);
    // Our Top is the smallest Y, so it is paired with yMin, and Bottom with yMax.
    compare(box.Top, ft.yMin, std::min(a.y, b.y), false, cubic, name);
    compare(box.Bottom, ft.yMax, std::max(a.y, b.y), true, cubic, name);
  };
  for (int i = 0; i < 300; ++i) {
    const std::vector<FT_Vector> c{point(), point(), point(), point()};
    check(c, "cubic " + std::to_string(i));
    // The first three points of the cubic also serve as a quadratic, whose last end is then c[2],
    // the cubic's second control.
    check({c[0], c[1], c[2]}, "quadratic " + std::to_string(i));
  }
  // Out of 2400 compared sides: 300 rounds, two curves each, four sides per curve.
  EXPECT_LE(skipped, 6);
  // Hand-made shapes: a loop, an S, a cusp, a flat arch, controls on a side.
  const std::vector<std::vector<FT_Vector>> shapes{
      {{0, 0}, {6400, 6400}, {-6400, 6400}, {0, 0}},
      {{0, 0}, {6400, 6400}, {-3200, 6400}, {3200, 0}},
      {{0, 0}, {6400, 6400}, {0, 6400}, {6400, 0}},
      {{0, 0}, {640, 64}, {5760, 64}, {6400, 0}},
      {{0, 0}, {0, 6400}, {6400, 6400}, {6400, 0}},
  };
  // Counted afresh, because among the hand-made shapes no side may be skipped.
  skipped = 0;
  for (size_t i = 0; i < shapes.size(); ++i) check(shapes[i], "shape " + std::to_string(i));
  EXPECT_EQ(skipped, 0);
}

TEST(IntersectingCurves, QuadraticContourPoints) {
  // Inflection of two quadratic pieces.
  EXPECT_TRUE(T::IsInflection({0, 0}, {10, 10}, {20, 0}, {30, -10}, {40, 0}));
  // The turn is the sign of the cross product of a piece's two control legs. Both pieces here give
  // -200, whereas the inflection above has -200 and then 200.
  EXPECT_FALSE(T::IsInflection({0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}));      // both turn alike
  // The first piece's cross product is just -0.02, which counts as straight, so there is no change
  // of turn to report.
  EXPECT_FALSE(T::IsInflection({0, 0}, {10, 0.001}, {20, 0}, {30, -10}, {40, 0}));  // the first barely turns

  // Two consecutive off-curve points in a TrueType contour imply an on-curve point halfway between
  // them. For (0, 50) and (50, 100) that is (25, 75), so a stored point there can be dropped
  // without changing the outline.
  auto on = [](double x, double y) { return TTrueTypePoint({x, y}, true); };
  auto off = [](double x, double y) { return TTrueTypePoint({x, y}, false); };
  // An on-curve point between two controls, where they imply it anyway.
  EXPECT_TRUE(T::IsRedundantOnBetweenOffs(on(0, 0), off(0, 50), on(25, 75), off(50, 100), on(100, 100)));
  // A little beside the implied point: both curves move by less than 0.5.
  EXPECT_TRUE(T::IsRedundantOnBetweenOffs(on(0, 0), off(0, 50), on(25.5, 74.5), off(50, 100), on(100, 100)));
  // Off-curve neighbours: the ends are the implied midpoints.
  EXPECT_TRUE(T::IsRedundantOnBetweenOffs(off(-20, 0), off(0, 50), on(25, 75), off(50, 100), off(100, 120)));
  // Along the control line but away from the middle: the curves change.
  EXPECT_FALSE(T::IsRedundantOnBetweenOffs(on(0, 0), off(0, 50), on(30, 80), off(50, 100), on(100, 100)));
  // Off the control line by 1 or more.
  EXPECT_FALSE(T::IsRedundantOnBetweenOffs(on(0, 0), off(0, 50), on(24, 76), off(50, 100), on(100, 100)));
  // An extreme point stays.
  EXPECT_FALSE(T::IsRedundantOnBetweenOffs(on(0, 0), off(0, 50), on(25, 50), off(50, 50), on(100, 0)));
  // Not between two controls.
  EXPECT_FALSE(T::IsRedundantOnBetweenOffs(on(0, 0), on(0, 50), on(25, 75), off(50, 100), on(100, 100)));
  // The candidate has to be on-curve itself; an off-curve point in the same place shapes the
  // outline as a control.
  EXPECT_FALSE(T::IsRedundantOnBetweenOffs(on(0, 0), off(0, 50), off(25, 75), off(50, 100), on(100, 100)));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
