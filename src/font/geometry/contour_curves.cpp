// The curve routines of the contour module: curve points, points near a
// curve's ends, the smoothness of a node, splitting, sub-curves and
// prolongation, shape tests, and the fitting of one curve in place of two.
#include <algorithm>
#include <cmath>

#include "font/geometry/contour.h"
#include "font/primitives/geometry.h"
#include "runtime/diagnostics/performance_manager.h"

namespace quillane {

// Evaluates, cuts, prolongs and tests quadratic and cubic Bezier curves given by their control
// points, and tries to put one curve in place of two that share a node. The merging functions undo
// a split: they recover the outer control points from the lengths of the two handles at the node
// and, except in the simple form, measure how far the result strays from the replaced curves. The
// cubic merge refines its first guess in a step search, handing the best fit so far from one error
// call to the next. A merge that fails returns a result whose Found is false.
TCoordinatePoint PointOnQuadratic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                  double t) {
  const double u = 1 - t;
  const double a = u * u;
  const double b = 2 * t * u;
  const double c = t * t;
  return {a * P0.X + b * P1.X + c * P2.X, a * P0.Y + b * P1.Y + c * P2.Y};
}

TCoordinatePoint PointOnQuadratic(const TBezierQuadratic& aCurve, double t) {
  return PointOnQuadratic(aCurve.PointA, aCurve.PointB, aCurve.PointC, t);
}

// Weights the four points with the Bernstein polynomials, which add up to 1 for each t. A t
// outside 0 .. 1 is not clamped and gives a point on the prolonged curve.
TCoordinatePoint PointOnCubic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                              const TCoordinatePoint& P3, double t) {
  const double u = 1 - t;
  const double a = u * u * u;
  const double b = 3 * u * u * t;
  const double c = 3 * u * t * t;
  const double d = t * t * t;
  return {a * P0.X + b * P1.X + c * P2.X + d * P3.X, a * P0.Y + b * P1.Y + c * P2.Y + d * P3.Y};
}

TCoordinatePoint PointOnCubic(const TBezierCubic& aCurve, double t) {
  return PointOnCubic(aCurve.PointA, aCurve.PointB, aCurve.PointC, aCurve.PointD, t);
}

namespace {

// Halves t from 0.5 until the point lies within 0.02 of PointA or t falls below 1e-4, so a long
// curve costs at most 14 evaluations (0.5 / 8192 is about 0.00006). A curve shrunk to one point
// ends at once with that point, so the result may coincide with PointA.
template <class TCurve, class TPointAt>
TCoordinatePoint PointNearStart(const TCurve& aCurve, TPointAt aPointAt) {
  double t = 0.5;
  TCoordinatePoint p;
  while (true) {
    p = aPointAt(aCurve, t);
    if (t < 1e-4) break;
    const double d = TIntersecting::DistanceBetweenPoints(aCurve.PointA, p);
    // Halving before the distance test does no harm, because p already holds the point for the
    // undivided t.
    t /= 2;
    if (d < 0.02) break;
  }
  return p;
}

}  // namespace

TCoordinatePoint QuadraticPointNearStart(const TBezierQuadratic& aCurve) {
  return PointNearStart(aCurve, [](const TBezierQuadratic& c, double t) { return PointOnQuadratic(c, t); });
}

TCoordinatePoint CubicPointNearStart(const TBezierCubic& aCurve) {
  return PointNearStart(aCurve, [](const TBezierCubic& c, double t) { return PointOnCubic(c, t); });
}

// Reverses a copy of the curve, so that its end becomes the start and the same search serves both
// ends; the caller's curve stays as it is.
TCoordinatePoint QuadraticPointNearEnd(const TBezierQuadratic& aCurve) {
  TBezierQuadratic reversed = aCurve;
  reversed.Swap();
  return QuadraticPointNearStart(reversed);
}

TCoordinatePoint CubicPointNearEnd(const TBezierCubic& aCurve) {
  TBezierCubic reversed = aCurve;
  reversed.Swap();
  return CubicPointNearStart(reversed);
}

TCoordinatePoint MirrorPoint(const TCoordinatePoint& P2, const TCoordinatePoint& P3) {
  return {2 * P2.X - P3.X, 2 * P2.Y - P3.Y};
}

// Where P1 would lie if the node P2 were smooth: on the line from P3 through P2, beyond P2, at
// P1's own distance. With P2 at (0, 0), P3 at (4, 0) and P1 2 away, the result is (-2, 0). When
// either handle is 0.5 or shorter its direction means little, and P1 itself comes back.
TCoordinatePoint G1CounterpartPoint(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                    const TCoordinatePoint& P3) {
  const double d12 = TIntersecting::DistanceBetweenPoints(P1, P2);
  const double d23 = TIntersecting::DistanceBetweenPoints(P2, P3);
  if (d12 > 0.5 && d23 > 0.5) {
    return {P2.X - (P3.X - P2.X) * d12 / d23, P2.Y - (P3.Y - P2.Y) * d12 / d23};
  }
  return P1;
}

// Gives 2 when P1 mirrors P3 in direction and length, 1 when only the direction agrees, otherwise
// 0. The margin grows with the handle P1-P2: for P1 (-40, 0) and P2 (0, 0) it is 1, so P3 (40, 0)
// gives 2, while P3 (10, 0) mirrors to (-10, 0), 30 off, and gives 1. The stricter test has to
// come first, since a mirrored handle would pass the second one too.
int32_t SmoothnessClass(const TCoordinatePoint& P1, const TCoordinatePoint& P2, const TCoordinatePoint& P3) {
  const double margin = TIntersecting::DistanceBetweenPoints(P1, P2) / 40;
  if (TIntersecting::SamePoint(MirrorPoint(P2, P3), P1, margin)) return 2;
  if (TIntersecting::SamePoint(G1CounterpartPoint(P1, P2, P3), P1, margin)) return 1;
  return 0;
}

// ---- splitting, sub-curves, prolongation

namespace {

// ExtendCubicToCircle sends the parameter 2 through here by way of SubCubic, so the interpolation
// must run on past b and not clamp t.
TCoordinatePoint Lerp(const TCoordinatePoint& a, const TCoordinatePoint& b, double t) {
  return TIntersecting::PointBetweenEx(a, b, t);
}

TCoordinatePoint Scaled(const TCoordinatePoint& p, double f) { return {p.X * f, p.Y * f}; }
TCoordinatePoint PointSum(const TCoordinatePoint& a, const TCoordinatePoint& b) { return a.Add(b); }
TCoordinatePoint Minus(const TCoordinatePoint& a, const TCoordinatePoint& b) { return a.Subtract(b); }

// The polar form of the cubic: de Casteljau with a parameter of its own on
// each level.
TCoordinatePoint CubicBlossom(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                              const TCoordinatePoint& P3, double u, double v, double w) {
  const TCoordinatePoint a1 = Lerp(P0, P1, u);
  const TCoordinatePoint a2 = Lerp(P1, P2, u);
  const TCoordinatePoint a3 = Lerp(P2, P3, u);
  return Lerp(Lerp(a1, a2, v), Lerp(a2, a3, v), w);
}

// The prolonged curve's piece up to the last point found about 50 units from
// the old end (or up to 0.75 of it, which is 1.5 of the old curve, when none
// lies beyond the old end).
constexpr double kProlongRadius = 50;

double ProlongedSplit(const TIntersectingData& aData) {
  // With no match the value -1 avoids an index below zero and falls into the 0.75 case. Otherwise
  // the last entry counts, so the choice depends on the order of the matches.
  const double x = aData.NumberOfMatches > 0 ? aData.Match[static_cast<size_t>(aData.NumberOfMatches - 1)].T : -1;
  // The prolonged curve covers twice the old range, so 0.5 is the old end. A cut at or before it
  // would shorten the old curve instead of prolonging it.
  return x <= 0.5 ? 0.75 : x;
}

// ---- fitting

// The ends of the merged quadratic and its parameter-0.5 point M are known;
// M must lie within 1 of one of the two replaced quadratics. The error is
// the smaller distance found.
TCurveFitResult LocateMergedMiddle(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                   const TCoordinatePoint& P2, const TCoordinatePoint& P3,
                                   const TCoordinatePoint& P4, const TCoordinatePoint& aControl,
                                   const TCoordinatePoint& M) {
  constexpr double kMargin = 1.0;
  TCurveFitResult result;
  for (const TBezierQuadratic& replaced : {TBezierQuadratic{P0, P1, P2}, TBezierQuadratic{P2, P3, P4}}) {
    const TNearestPointOnBezierQuadraticResult r =
        TIntersecting::FindNearestPointOnBezierMargin(replaced, M, 0, 1, kMargin);
    if (!r.Found) continue;
    // M may be near both replaced curves, for instance close to their shared node, and then the
    // smaller distance stays. The first hit must not be compared with Error, which holds no
    // measurement yet.
    result.Error = result.Found ? std::min(result.Error, r.Distance) : r.Distance;
    result.Found = true;
    result.Control1 = aControl;
  }
  return result;
}

// The control point of the quadratic through P0 and P4 that the two pieces
// were split from, seen from each side: the node divides the control
// polygon P1-P3 in the ratio of the split parameter.
bool SplitControlPoints(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                        const TCoordinatePoint& P3, const TCoordinatePoint& P4, TCoordinatePoint& c1,
                        TCoordinatePoint& c2) {
  // For a split at t these two lengths stand as t to 1 - t, so k is (1 - t) / t. Splitting (0, 0),
  // (4, 8), (8, 0) at 0.25 gives P1 (1, 2), P2 (2, 3) and P3 (5, 6); k is 3, c1 is 4 * P1 - 3 * P0
  // = (4, 8), and c2 is (4 * P3 - P4) / 3 = (4, 8) as well. The two differ when the pieces do not
  // come from one curve.
  const double d1 = PointDistance(P1, P2);
  const double d2 = PointDistance(P2, P3);
  // A zero d1 would divide by zero in k and a zero d2 in 1 / k; the negated form also turns away
  // NaN.
  if (!(d1 > 0 && d2 > 0)) return false;
  const double k = d2 / d1;
  c1 = Minus(Scaled(P1, k + 1), Scaled(P0, k));
  c2 = Scaled(Minus(Scaled(P3, k + 1), P4), 1 / k);
  return true;
}

// A quadratic whose control point lies in the box of its ends has no extreme between them, so this
// check keeps a merge from swallowing one, up to the margin of 0.1.
bool InMergedBox(const TCoordinatePoint& P0, const TCoordinatePoint& P4, const TCoordinatePoint& X) {
  return TIntersecting::PointInRectMargin(TIntersecting::MakeBoundingBox(P0, P4), X, 0.1);
}

}  // namespace

// De Casteljau's construction. The five points hold both halves: the first three are the piece up
// to t, the last three the piece after it, and the middle one is the shared node.
TQuadraticSplit SplitQuadraticAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                 double t) {
  const TCoordinatePoint left = Lerp(P0, P1, t);
  const TCoordinatePoint right = Lerp(P1, P2, t);
  return {P0, left, Lerp(left, right, t), right, P2};
}

TQuadraticSplit SplitQuadraticAt(const TBezierQuadratic& aCurve, double t) {
  return SplitQuadraticAt(aCurve.PointA, aCurve.PointB, aCurve.PointC, t);
}

// The seven points hold both halves in order, the first four up to t and the last four after it,
// with the node in fourth place counted twice.
TCubicSplit SplitCubicAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                         const TCoordinatePoint& P3, double t) {
  const TCoordinatePoint q0 = Lerp(P0, P1, t);
  const TCoordinatePoint q1 = Lerp(P1, P2, t);
  const TCoordinatePoint q2 = Lerp(P2, P3, t);
  const TCoordinatePoint r0 = Lerp(q0, q1, t);
  const TCoordinatePoint r1 = Lerp(q1, q2, t);
  return {P0, q0, r0, Lerp(r0, r1, t), r1, q2, P3};
}

TCubicSplit SplitCubicAt(const TBezierCubic& aCurve, double t) {
  return SplitCubicAt(aCurve.PointA, aCurve.PointB, aCurve.PointC, aCurve.PointD, t);
}

// Cuts off the part before t1, then takes the fraction r of what is left: for 0.25 .. 0.75, r is
// 0.5 / 0.75 = 2/3. The inner control point lies that fraction of the way from the start to the
// remaining curve's control point. A t2 above 1 prolongs the curve.
TBezierQuadratic SubQuadratic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                              double t1, double t2) {
  const TCoordinatePoint start = PointOnQuadratic(P0, P1, P2, t1);
  // A reversed range or a negative t1 collapses to a single point; t1 == 1 must be caught too,
  // since r would divide by zero.
  if (t1 > t2 || t1 < 0 || t1 == 1) return {start, start, start};
  const double r = (t2 - t1) / (1 - t1);
  const TCoordinatePoint towardsEnd = Lerp(P1, P2, t1);
  return {start, PointSum(Scaled(towardsEnd, r), Scaled(start, 1 - r)), PointOnQuadratic(P0, P1, P2, t2)};
}

// Each control point is the polar form with t1 gradually replaced by t2. No range is checked: t2
// above 1 prolongs the curve, and t1 above t2 gives the piece running backwards, unlike
// SubQuadratic, which collapses it.
TBezierCubic SubCubic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                      const TCoordinatePoint& P3, double t1, double t2) {
  return {CubicBlossom(P0, P1, P2, P3, t1, t1, t1), CubicBlossom(P0, P1, P2, P3, t1, t1, t2),
          CubicBlossom(P0, P1, P2, P3, t1, t2, t2), CubicBlossom(P0, P1, P2, P3, t2, t2, t2)};
}

// The same parabola over 0 .. 2 of the old parameter. From (0, 0), (1, 1), (2, 0) come (0, 0), (2,
// 2), (4, -4), and the new curve at 0.5 is the old end (2, 0).
TBezierQuadratic ExtendQuadraticRange(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                      const TCoordinatePoint& P2) {
  return {P0, Minus(Scaled(P1, 2), P0), PointSum(Minus(Scaled(P2, 4), Scaled(P1, 4)), P0)};
}

// Coinciding points have no direction; atan2(0, 0) is 0, so the result then lies d to the right of
// P2. A negative d goes back towards P1.
TCoordinatePoint PointBeyond(const TCoordinatePoint& P1, const TCoordinatePoint& P2, double d) {
  const double phi = std::atan2(P2.Y - P1.Y, P2.X - P1.X);
  return {P2.X + d * std::cos(phi), P2.Y + d * std::sin(phi)};
}

// The result starts at P0 and contains the whole old curve, because the split lies beyond 0.5. A
// crossing at 0.6 of the prolonged curve, for example, ends it at 1.2 of the old one.
TBezierQuadratic ExtendQuadraticToCircle(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                         const TCoordinatePoint& P2) {
  const TBezierQuadratic prolonged = ExtendQuadraticRange(P0, P1, P2);
  const double x = ProlongedSplit(TIntersecting::IntersectingBezierWithCircle(prolonged, P2, kProlongRadius));
  return QuadraticSplitFirst(SplitQuadraticAt(prolonged, x));
}

TBezierCubic ExtendCubicToCircle(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                 const TCoordinatePoint& P3) {
  const TBezierCubic prolonged = SubCubic(P0, P1, P2, P3, 0, 2);
  const double x = ProlongedSplit(TIntersecting::IntersectingBezierCubicWithCircle(prolonged, P3, kProlongRadius));
  return CubicSplitFirst(SplitCubicAt(prolonged, x));
}

// ---- shape tests

bool PointsCollinear(const TCoordinatePoint& P1, const TCoordinatePoint& P2, const TCoordinatePoint& P3) {
  // The cross product is twice the area of the triangle, so the order of the points along the line
  // plays no part and coinciding points count as collinear.
  return SameValueFine((P2.X - P1.X) * (P3.Y - P1.Y) - (P2.Y - P1.Y) * (P3.X - P1.X), 0);
}

bool QuadraticIsStraight(const TBezierQuadratic& aCurve) {
  return PointsCollinear(aCurve.PointA, aCurve.PointB, aCurve.PointC);
}

bool CubicIsStraight(const TBezierCubic& aCurve) {
  return PointsCollinear(aCurve.PointA, aCurve.PointB, aCurve.PointC) &&
         PointsCollinear(aCurve.PointB, aCurve.PointC, aCurve.PointD);
}

// Takes the directions from a node to its two neighbours and gives the turn there in degrees,
// above -180 and up to 180, with 0 for straight on: 180 and 0 give 0, 10 and 200 give 370 and then
// 10. One wrap is enough only while both angles come from the same full turn.
double NormalizeTurnAngle(double a, double b) {
  double turn = b - a + 180;
  if (turn <= -180) {
    turn += 360;
  } else if (turn > 180) {
    turn -= 360;
  }
  return turn;
}

// ---- fitting one curve in place of two

TCurveFitResult MergeQuadraticsSimple(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                      const TCoordinatePoint& P2, const TCoordinatePoint& P3,
                                      const TCoordinatePoint& P4) {
  constexpr double kSimpleScore = 100;
  TCurveFitResult result;
  TCoordinatePoint c1;
  TCoordinatePoint c2;
  if (!SplitControlPoints(P0, P1, P2, P3, P4, c1, c2)) return result;
  result.Found = true;
  // A fixed score, not a measured distance; nothing here checks how well the merged curve fits.
  result.Error = kSimpleScore;
  result.Control1 = MidPoint(c1, c2);
  return result;
}

TCurveFitResult MergeQuadratics(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                const TCoordinatePoint& P3, const TCoordinatePoint& P4, bool aFallback) {
  TCurveFitResult result;
  TCoordinatePoint c1;
  TCoordinatePoint c2;
  // Both sides must agree on the control point within 1 unit.
  if (SplitControlPoints(P0, P1, P2, P3, P4, c1, c2) && PointDistance(c1, c2) < 1) {
    const TCoordinatePoint x = MidPoint(c1, c2);
    // The midpoint of x and the middle of P0-P4 is the merged quadratic at 0.5, since its weights
    // there are 1/4, 1/2 and 1/4.
    if (InMergedBox(P0, P4, x)) result = LocateMergedMiddle(P0, P1, P2, P3, P4, x, MidPoint(MidPoint(P0, P4), x));
  }
  if (!result.Found && aFallback) return MergeQuadraticsByTangents(P0, P1, P2, P3, P4);
  return result;
}

TCurveFitResult MergeQuadraticsByTangents(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                          const TCoordinatePoint& P2, const TCoordinatePoint& P3,
                                          const TCoordinatePoint& P4) {
  constexpr double kSmoothNodeDegrees = 20;
  constexpr double kNodeOffLine = 2;
  // The handle lengths are not used for the control point here, so the node must first prove
  // nearly smooth: a turn of at most 20 degrees, and P2 less than 2 from the line P1-P3.
  const double turn = NormalizeTurnAngle(PointAngleDegrees(P2, P1), PointAngleDegrees(P2, P3));
  if (std::fabs(turn) > kSmoothNodeDegrees) return {};
  if (TIntersecting::DistancePointToLine(P2, TLineDouble{P1, P3}) >= kNodeOffLine) return {};
  TCoordinatePoint x;
  // The control point is where the two outer tangents meet, which keeps the directions at P0 and
  // P4. Without a crossing there is no merge.
  if (!TIntersecting::IntersectingFullLines({P0, P1}, {P4, P3}, x)) return {};
  if (!InMergedBox(P0, P4, x)) return {};
  return LocateMergedMiddle(P0, P1, P2, P3, P4, x, PointOnQuadratic(P0, x, P4, 0.5));
}

TCurveFitResult GetJoinBezierCubic(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                   const TCoordinatePoint& P2, const TCoordinatePoint& P3,
                                   const TCoordinatePoint& P4, const TCoordinatePoint& P5,
                                   const TCoordinatePoint& P6, bool aAllowExtremes, double aMargin) {
  // The search below ends only for points of finite size.
  for (const TCoordinatePoint* p : {&P0, &P1, &P2, &P3, &P4, &P5, &P6})
    if (!std::isfinite(p->X) || !std::isfinite(p->Y)) return {};
  const double d23 = PointDistance(P2, P3);
  const double d34 = PointDistance(P3, P4);
  if (d23 == 0 || d34 == 0) return {};
  const double k = d34 / d23;
  // Start from the control points of the cubic the two were split from, and
  // move them only along the outer tangents, which therefore never change.
  TCoordinatePoint c1 = Minus(Scaled(P1, k + 1), Scaled(P0, k));
  TCoordinatePoint c2 = Scaled(Minus(Scaled(P5, k + 1), P6), 1 / k);
  const TCoordinatePoint d1 = Minus(P1, P0);
  const TCoordinatePoint d2 = Minus(P5, P6);
  // The step is a fraction of the outer handles, so the search scales with the curve.
  double s = 0.1;
  TCurveFitResult best;
  while (true) {
    // Both values must be taken before the candidates are tried, as best is overwritten there and
    // the gain of the pass is judged against them.
    const bool hadBest = best.Found;
    const double errorBefore = best.Error;
    const TCoordinatePoint sd1 = Scaled(d1, s);
    const TCoordinatePoint sd2 = Scaled(d2, s);
    const TCoordinatePoint candidates[8][2] = {
        {PointSum(c1, sd1), c2},
        {Minus(c1, sd1), c2},
        {c1, PointSum(c2, sd2)},
        {c1, Minus(c2, sd2)},
        {PointSum(c1, sd1), PointSum(c2, sd2)},
        {Minus(c1, sd1), PointSum(c2, sd2)},
        {PointSum(c1, sd1), Minus(c2, sd2)},
        {Minus(c1, sd1), Minus(c2, sd2)},
    };
    // All eight candidates were built from the c1 and c2 of the pass's start, so a better fit
    // found midway does not shift the rest. The doubled margin lets a fit that is still too coarse
    // steer the search.
    for (const auto& candidate : candidates)
      best = GetJoinBezierCubicErrorInfo(P0, P1, P2, P3, P4, P5, P6, candidate[0], candidate[1], aAllowExtremes,
                                         2 * aMargin, best);
    if (best.Found) {
      c1 = best.Control1;
      c2 = best.Control2;
    }
    // A pass that gains less than 1 % halves the step; so does one that
    // still found nothing. The first pass that finds something has nothing
    // to compare with.
    if (!best.Found || (hadBest && !(best.Error <= 0.99 * errorBefore))) s /= 2;
    // Apart from the first pass that finds a fit, each pass halves the step or cuts the error by
    // at least 1 %, so one of the two limits is reached. If nothing is ever found, seven passes
    // run, from 0.1 down to 0.0015625.
    if (s < 0.001 || (best.Found && best.Error < 0.1)) break;
  }
  // The search accepted errors up to twice the margin, and only now does the real one decide. With
  // aMargin 1, a best error of 1.6 ends as not found, though Error and the control points stay
  // filled in.
  best.Found = best.Found && aMargin > best.Error;
  return best;
}

TCurveFitResult GetJoinBezierCubicErrorInfo(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                            const TCoordinatePoint& P2, const TCoordinatePoint& P3,
                                            const TCoordinatePoint& P4, const TCoordinatePoint& P5,
                                            const TCoordinatePoint& P6, const TCoordinatePoint& C1,
                                            const TCoordinatePoint& C2, bool aAllowExtremes, double aMargin,
                                            const TCurveFitResult& aBest) {
  TPerformanceManager::StartTimer("GetJoinBezierCubicErrorInfo");
  const TBezierCubic candidate{P0, C1, C2, P6};
  const TBezierCubic replaced1{P0, P1, P2, P3};
  const TBezierCubic replaced2{P3, P4, P5, P6};
  // The work sits in a lambda so that its many early returns all lead back to the PauseTimer call
  // below.
  auto evaluate = [&]() -> TCurveFitResult {
    if (!aAllowExtremes) {
      TExtremes extremes;
      TIntersecting::CalcExtremesCubic(extremes, P0, C1, C2, P6);
      if (extremes.Count() > 0) return aBest;
    }
    const TNearestPointOnBezierCubicResult r1 =
        TIntersecting::FindNearestPointOnBezierCubicMargin(candidate, P3, 0, 1, aMargin);
    // The node is tested first because its distance alone can already rule the candidate out: the
    // error is a maximum and cannot be smaller.
    if (!r1.Found || (aBest.Found && r1.Distance > aBest.Error)) return aBest;
    // The distance from a point of the candidate to the nearer replaced
    // cubic.
    auto toReplaced = [&](double t) {
      const TCoordinatePoint p = PointOnCubic(candidate, t);
      const TNearestPointOnBezierCubicResult r =
          TIntersecting::FindNearestPointOnBezierCubicMargin(replaced1, p, 0, 1, aMargin);
      return TIntersecting::FindNearestPointOnBezierCubicMargin(replaced2, p, 0, 1, aMargin, r);
    };
    const TNearestPointOnBezierCubicResult r2 = toReplaced(0.25);
    if (!r2.Found) return aBest;
    const TNearestPointOnBezierCubicResult r3 = toReplaced(0.75);
    if (!r3.Found) return aBest;
    // The fit is judged at three places only, the old node and the candidate at 0.25 and 0.75, and
    // the worst distance counts.
    const double error = std::max({r1.Distance, r2.Distance, r3.Distance});
    // Only a strictly better earlier fit is kept, so on a tie the later candidate replaces it.
    if (aBest.Found && aBest.Error < error) return aBest;
    return {true, error, C1, C2};
  };
  const TCurveFitResult result = evaluate();
  TPerformanceManager::PauseTimer("GetJoinBezierCubicErrorInfo");
  return result;
}

}  // namespace quillane
