// TIntersecting: the curve operations. Curves are intersected by halving
// until the pieces are flat enough to stand for their chords; nearest points
// come from the roots of the derivative of the squared distance (quadratic)
// or from refined sampling (cubic); circle crossings from halving down to a
// parameter step; extremes from the roots of the derivative.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "font/geometry/contour.h"
#include "font/geometry/contour_types.h"
#include "font/geometry/cross_points.h"
#include "font/geometry/intersecting.h"
#include "font/geometry/math_ex.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// Flatness: a piece must span at most this much of its curve's parameter.
constexpr double kFlatInterval = 0.01;
// A quadratic piece is flat when its control point is this close to its chord.
constexpr double kFlatControlDistance = 1e-4;
// A cubic piece is flat when its control polygon is shorter than this, or,
// spanning at most kFineCubicInterval, when its second differences add up to
// less than kCubicSecondDifferences.
constexpr double kTinyCubicPolygon = 0.01;
constexpr double kFineCubicInterval = 1e-4;
constexpr double kCubicSecondDifferences = 0.05;
// A point this close to a segment (tolerant) lies on it.
constexpr double kOnSegment = 1e-7;
// Below this squared length a segment piece is no longer halved.
constexpr double kShortSegmentSquared = 0.01;
// Two quadratics that end at the same point and whose control polygons are
// both shorter than this meet only there.
constexpr double kShortCurve = 0.1;

// The circle search: candidates within kCircleBand of the radius, one
// crossing per kCircleSameCrossing units, at most four, halving down to
// kCircleStep.
constexpr double kCircleBand = 3;
constexpr double kCircleSameCrossing = 5;
constexpr double kCircleStep = 1e-4;

// The nearest-point searches.
constexpr double kNotFoundDistance = 9999;
constexpr double kChordMargin = 0.5;
constexpr double kDefaultMargin = 3;
constexpr double kCubicSamples = 40;
constexpr double kCubicRefineStep = 1e-4;

// The cubic equation.
constexpr double kLeadingCoefficient = 1e-4;

// The flatness thresholds are in font units and meant for coordinates
// within kFlatnessRange. The rounding errors of coordinates far beyond it
// exceed them, so halving would never make such a piece flat: a piece
// further out is judged as if scaled down into the range.
constexpr double kFlatnessRange = cMaxContourCoordinate;
// A piece spanning less than this much of its curve's parameter stands for
// its chord whatever its shape: the halving searches end at this depth
// (2^-40) at the latest, far below what any piece within kFlatnessRange
// needs.
constexpr double kMinInterval = 0x1p-40;

bool Finite(const TCoordinatePoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }
bool Finite(const TLineDouble& l) { return Finite(l[0]) && Finite(l[1]); }
bool Finite(const TBezierQuadratic& c) { return Finite(c.PointA) && Finite(c.PointB) && Finite(c.PointC); }
bool Finite(const TBezierCubic& c) {
  return Finite(c.PointA) && Finite(c.PointB) && Finite(c.PointC) && Finite(c.PointD);
}

double Magnitude(const TCoordinatePoint& p) { return std::max(std::fabs(p.X), std::fabs(p.Y)); }
double Magnitude(const TBezierQuadratic& c) {
  return std::max({Magnitude(c.PointA), Magnitude(c.PointB), Magnitude(c.PointC)});
}
double Magnitude(const TBezierCubic& c) {
  return std::max({Magnitude(c.PointA), Magnitude(c.PointB), Magnitude(c.PointC), Magnitude(c.PointD)});
}
TBezierQuadratic ScaledCurve(const TBezierQuadratic& c, double f) {
  return {ScalePoint(c.PointA, f), ScalePoint(c.PointB, f), ScalePoint(c.PointC, f)};
}
TBezierCubic ScaledCurve(const TBezierCubic& c, double f) {
  return {ScalePoint(c.PointA, f), ScalePoint(c.PointB, f), ScalePoint(c.PointC, f), ScalePoint(c.PointD, f)};
}

// The piece itself within kFlatnessRange, otherwise scaled about the origin
// by the power of two (exact) that brings it into the upper half of the range.
template <class Curve>
Curve WithinFlatnessRange(const Curve& c) {
  const double magnitude = Magnitude(c);
  if (!(magnitude > kFlatnessRange)) return c;
  int exponent = 0;
  std::frexp(magnitude / kFlatnessRange, &exponent);
  return ScaledCurve(c, std::ldexp(1.0, -exponent));
}

bool NearSegment(const TCoordinatePoint& aPoint, const TLineDouble& aSegment) {
  return LessOrSameValue(TIntersecting::DistancePointToLineEx(aPoint, aSegment), kOnSegment);
}

double Dot(const TCoordinatePoint& a, const TCoordinatePoint& b) { return a.X * b.X + a.Y * b.Y; }

// ---- the two curve kinds seen alike by the halving searches

struct QuadraticKind {
  using Curve = TBezierQuadratic;
  static bool Flat(const Curve& c, double aTDiff) {
    return aTDiff < kMinInterval || TIntersecting::Flat(WithinFlatnessRange(c), aTDiff);
  }
  static bool Straight(const Curve& c) { return QuadraticIsStraight(c); }
  static const TCoordinatePoint& Start(const Curve& c) { return c.PointA; }
  static const TCoordinatePoint& End(const Curve& c) { return c.PointC; }
  static void Halve(const Curve& c, Curve& aLeft, Curve& aRight) { TIntersecting::SubDivideBezier(c, aLeft, aRight); }
  static bool MeetsSegment(const Curve& c, const TLineDouble& aSegment) {
    return TIntersecting::OverlappingBoundingBoxAndLine(c, aSegment);
  }
};

struct CubicKind {
  using Curve = TBezierCubic;
  static bool Flat(const Curve& c, double aTDiff) {
    return aTDiff < kMinInterval || TIntersecting::FlatCubic(WithinFlatnessRange(c), aTDiff);
  }
  static bool Straight(const Curve& c) { return CubicIsStraight(c); }
  static const TCoordinatePoint& Start(const Curve& c) { return c.PointA; }
  static const TCoordinatePoint& End(const Curve& c) { return c.PointD; }
  static void Halve(const Curve& c, Curve& aLeft, Curve& aRight) {
    TIntersecting::SubDivideBezierCubic(c, aLeft, aRight);
  }
  static bool MeetsSegment(const Curve& c, const TLineDouble& aSegment) {
    return TIntersecting::OverlappingBoundingBoxBezierCubicAndLine(c, aSegment);
  }
};

bool BoxesOverlap(const TBezierQuadratic& a, const TBezierQuadratic& b) {
  return TIntersecting::OverlappingBoundingBoxes(a, b);
}
bool BoxesOverlap(const TBezierQuadratic& a, const TBezierCubic& b) {
  return TIntersecting::OverlappingBoundingBoxesQuadraticCubic(a, b);
}
bool BoxesOverlap(const TBezierCubic& a, const TBezierCubic& b) {
  return TIntersecting::OverlappingBoundingBoxesCubic(a, b);
}

template <class TKind>
TLineDouble Chord(const typename TKind::Curve& c) {
  return {TKind::Start(c), TKind::End(c)};
}

template <class TKind>
bool SameEnds(const typename TKind::Curve& c, const TCoordinatePoint& aStart, const TCoordinatePoint& aEnd) {
  const TCoordinatePoint& s = TKind::Start(c);
  const TCoordinatePoint& e = TKind::End(c);
  return (s.IsEqual(aStart) && e.IsEqual(aEnd)) || (s.IsEqual(aEnd) && e.IsEqual(aStart));
}

// Two straight curves on one line can overlap but not cross, so only
// touches at their ends count there.
bool OnOneLine(const TLineDouble& aLine, const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
  return PointsCollinear(aLine[0], aLine[1], aPoint1) && PointsCollinear(aLine[0], aLine[1], aPoint2);
}

// ---- a curve and a segment

template <class TKind>
class CurveSegmentSearch {
 public:
  using Curve = typename TKind::Curve;

  CurveSegmentSearch(const TCoordinateList& aExcludes, TIntersectingLineBezier& aMatches)
      : fExcludes(aExcludes), fMatches(aMatches) {}

  void Run(const Curve& aCurve, const TLineDouble& aLine) {
    bool onlyHeadOrTail = false;
    if (TKind::Straight(aCurve)) {
      if (SameEnds<TKind>(aCurve, aLine[0], aLine[1])) return;
      if (NearSegment(TKind::Start(aCurve), aLine)) fMatches.AddMatch(0, TKind::Start(aCurve));
      if (NearSegment(TKind::End(aCurve), aLine)) fMatches.AddMatch(1, TKind::End(aCurve));
      fMatches.Exclude(fExcludes);
      if (fMatches.FoundIt()) return;
      // A crossing of a straight curve found more than once is merged as it
      // is added (the same point at nearly the same parameter), so only
      // collinear stretches leave several matches here.
      onlyHeadOrTail = true;
    }
    Step(aCurve, aLine, 0, 1);
    fMatches.Consolidate(onlyHeadOrTail);
    fMatches.Exclude(fExcludes);
  }

 private:
  void Step(const Curve& aPiece, const TLineDouble& aSegment, double tStart, double tEnd) {
    if (!TKind::MeetsSegment(aPiece, aSegment)) return;
    const double tMid = (tStart + tEnd) / 2;
    if (TKind::Flat(aPiece, tEnd - tStart)) {
      const TCoordinatePoint& start = TKind::Start(aPiece);
      const TCoordinatePoint& end = TKind::End(aPiece);
      if (SameValueFine(tStart, 0) && NearSegment(start, aSegment)) fMatches.AddMatch(0, start);
      if (SameValueFine(tEnd, 1) && NearSegment(end, aSegment)) fMatches.AddMatch(1, end);
      TCoordinatePoint cross;
      if (TIntersecting::IntersectingLines(aSegment, Chord<TKind>(aPiece), fExcludes, cross))
        fMatches.AddMatch(tMid, cross);
      return;
    }
    Curve left;
    Curve right;
    TKind::Halve(aPiece, left, right);
    const double dx = aSegment[1].X - aSegment[0].X;
    const double dy = aSegment[1].Y - aSegment[0].Y;
    if (dx * dx + dy * dy < kShortSegmentSquared) {
      Step(left, aSegment, tStart, tMid);
      Step(right, aSegment, tMid, tEnd);
      return;
    }
    const TCoordinatePoint middle = MidPoint(aSegment[0], aSegment[1]);
    const TLineDouble first{aSegment[0], middle};
    const TLineDouble second{middle, aSegment[1]};
    Step(left, first, tStart, tMid);
    Step(right, second, tMid, tEnd);
    Step(right, first, tMid, tEnd);
    Step(left, second, tStart, tMid);
  }

  const TCoordinateList& fExcludes;
  TIntersectingLineBezier& fMatches;
};

// ---- two curves

template <class TKind1, class TKind2>
class CurveCurveSearch {
 public:
  using Curve1 = typename TKind1::Curve;
  using Curve2 = typename TKind2::Curve;

  CurveCurveSearch(const TCoordinateList& aExcludes, TIntersectingBeziers& aMatches)
      : fExcludes(aExcludes), fMatches(aMatches) {}

  // Both curves straight: nothing when they are one and the same segment;
  // on one line, only touches at their ends count. Two that cross like an X
  // keep their one crossing, which lies inside both. True when the search
  // is to go on.
  bool StraightCurves(const Curve1& aCurve1, const Curve2& aCurve2, bool& aOnlyHeadOrTail) const {
    aOnlyHeadOrTail = false;
    if (!TKind1::Straight(aCurve1) || !TKind2::Straight(aCurve2)) return true;
    if (SameEnds<TKind2>(aCurve2, TKind1::Start(aCurve1), TKind1::End(aCurve1))) return false;
    aOnlyHeadOrTail = OnOneLine(Chord<TKind1>(aCurve1), TKind2::Start(aCurve2), TKind2::End(aCurve2));
    return true;
  }

  void Search(const Curve1& aCurve1, const Curve2& aCurve2) { Step(aCurve1, aCurve2, 0, 1, 0, 1); }

  void Finish(bool aOnlyHeadOrTail) {
    fMatches.Consolidate(aOnlyHeadOrTail);
    fMatches.Exclude(fExcludes);
  }

 private:
  void Step(const Curve1& aPiece1, Curve2 aPiece2, double s0, double s1, double u0, double u1) {
    if (!BoxesOverlap(aPiece1, aPiece2)) return;
    const double sMid = (s0 + s1) / 2;
    const double uMid = (u0 + u1) / 2;
    const bool flat1 = TKind1::Flat(aPiece1, s1 - s0);
    if (!flat1) {
      const bool flat2 = TKind2::Flat(aPiece2, u1 - u0);
      Curve1 left1;
      Curve1 right1;
      TKind1::Halve(aPiece1, left1, right1);
      if (!flat2) {
        Curve2 left2;
        Curve2 right2;
        TKind2::Halve(aPiece2, left2, right2);
        Step(left1, left2, s0, sMid, u0, uMid);
        Step(right1, left2, sMid, s1, u0, uMid);
        aPiece2 = right2;
        u0 = uMid;
      }
      Step(left1, aPiece2, s0, sMid, u0, u1);
      Step(right1, aPiece2, sMid, s1, u0, u1);
      return;
    }
    if (!TKind2::Flat(aPiece2, u1 - u0)) {
      Curve2 left2;
      Curve2 right2;
      TKind2::Halve(aPiece2, left2, right2);
      Step(aPiece1, left2, s0, s1, u0, uMid);
      Step(aPiece1, right2, s0, s1, uMid, u1);
      return;
    }
    // Both pieces stand for their chords.
    const TLineDouble chord1 = Chord<TKind1>(aPiece1);
    const TLineDouble chord2 = Chord<TKind2>(aPiece2);
    const bool head1 = SameValueFine(s0, 0);
    const bool tail1 = SameValueFine(s1, 1);
    const bool head2 = SameValueFine(u0, 0);
    const bool tail2 = SameValueFine(u1, 1);
    // An end of curve 1 on piece 2.
    auto endOfCurve1 = [&](double s, const TCoordinatePoint& p) {
      if (head2 && p.IsEqual(chord2[0])) fMatches.AddMatch(s, 0, p);
      if (tail2 && p.IsEqual(chord2[1])) fMatches.AddMatch(s, 1, p);
      if (!head2 && !tail2 && NearSegment(p, chord2)) fMatches.AddMatch(s, uMid, p);
    };
    if (head1) endOfCurve1(0, chord1[0]);
    if (tail1) endOfCurve1(1, chord1[1]);
    if (!head1 && !tail1) {
      if (head2 && NearSegment(chord2[0], chord1)) fMatches.AddMatch(sMid, 0, chord2[0]);
      if (tail2 && NearSegment(chord2[1], chord1)) fMatches.AddMatch(sMid, 1, chord2[1]);
    }
    TCoordinatePoint cross;
    if (TIntersecting::IntersectingLines(chord1, chord2, fExcludes, cross)) fMatches.AddMatch(sMid, uMid, cross);
  }

  const TCoordinateList& fExcludes;
  TIntersectingBeziers& fMatches;
};

// ---- a curve and a circle

void OfferCircleCandidate(TIntersectingData& aData, double aT, double aDeviation, const TCoordinatePoint& aPoint) {
  const TIntersectingDataMatch candidate{aT, aDeviation, aPoint};
  bool close = false;
  for (int32_t i = 0; i < aData.NumberOfMatches; ++i) {
    TIntersectingDataMatch& entry = aData.Match[static_cast<size_t>(i)];
    if (TIntersecting::DistanceBetweenPoints(entry.Point, aPoint) >= kCircleSameCrossing) continue;
    close = true;
    if (entry.Deviation > aDeviation) entry = candidate;
  }
  if (!close && aData.NumberOfMatches < static_cast<int32_t>(aData.Match.size()))
    aData.Match[static_cast<size_t>(aData.NumberOfMatches++)] = candidate;
  if (aData.NumberOfMatches >= 2 && aData.Match[0].T > aData.Match[1].T) std::swap(aData.Match[0], aData.Match[1]);
}

template <class TKind>
void CircleStep(const typename TKind::Curve& aPiece, double t0, double t1, const TCoordinatePoint& aCentre,
                double aRadius, TIntersectingData& aData) {
  const TCoordinatePoint& start = TKind::Start(aPiece);
  const TCoordinatePoint& end = TKind::End(aPiece);
  const double d0 = std::fabs(TIntersecting::DistanceBetweenPoints(aCentre, start) - aRadius);
  const double d1 = std::fabs(TIntersecting::DistanceBetweenPoints(aCentre, end) - aRadius);
  if (d0 < d1 && d0 < kCircleBand) OfferCircleCandidate(aData, t0, d0, start);
  if (d0 > d1 && d1 < kCircleBand) OfferCircleCandidate(aData, t1, d1, end);
  const double h = (t1 - t0) / 2;
  if (!(h >= kCircleStep)) return;
  typename TKind::Curve left;
  typename TKind::Curve right;
  TKind::Halve(aPiece, left, right);
  CircleStep<TKind>(left, t0, t1 - h, aCentre, aRadius, aData);
  CircleStep<TKind>(right, t0 + h, t1, aCentre, aRadius, aData);
}

// ---- nearest point on a cubic: the best of the samples from aFrom in steps
// of aStep while t <= aTo (the first of equal distances).
struct CubicSample {
  bool Found = false;
  double T = 0;
  TCoordinatePoint Point;
  double Distance = 0;
};

CubicSample BestCubicSample(const TBezierCubic& aCurve, const TCoordinatePoint& aPoint, double aFrom, double aTo,
                            double aStep) {
  CubicSample best;
  auto sample = [&](double t) {
    const TCoordinatePoint p = PointOnCubic(aCurve, t);
    const double d = TIntersecting::DistanceBetweenPoints(p, aPoint);
    if (!best.Found || d < best.Distance) best = {true, t, p, d};
  };
  // A zero step would never leave its start.
  if (!(aStep > 0)) {
    if (aFrom <= aTo) sample(aFrom);
    return best;
  }
  // At most one sample per step and one for the start, also where the
  // step is lost in rounding against a large parameter.
  double t = aFrom;
  for (int32_t i = 0; i <= static_cast<int32_t>(kCubicSamples) && t <= aTo; ++i, t += aStep) sample(t);
  return best;
}

// At most three real roots of a cubic, kept without a list.
struct TCubicRoots {
  double Values[3] = {};
  int32_t Count = 0;
};

// The real roots of a t^3 + b t^2 + c t + d, into a buffer of three: the
// nearest-point search solves one per sample point and keeps no list.
void SolveCubic(double a, double b, double c, double d, TCubicRoots& aRoots) {
  aRoots.Count = 0;
  auto add = [&](double x) { aRoots.Values[aRoots.Count++] = x; };
  if (GreaterValue(std::fabs(a), kLeadingCoefficient)) {
    // Divided by a and depressed: x^3 + p x + q = 0 with t = x + shift.
    const double s = b / a;
    const double p = c / a - s * s / 3;
    const double q = s * (2 * s * s - 9 * c / a) / 27 + d / a;
    const double shift = -s / 3;
    const double D = q * q + 4 * p * p * p / 27;
    // The cube roots are taken as they are, also of tiny arguments: the
    // cube root of 1e-8 is still 0.002, far from negligible as a parameter.
    if (SameValueFine(D, 0)) {
      const double h = std::cbrt(-q / 2);
      add(2 * h + shift);
      add(shift - h);
    } else if (GreaterValue(D, 0)) {
      const double root = std::sqrt(D);
      add(std::cbrt((root - q) / 2) + std::cbrt((-q - root) / 2) + shift);
    } else {
      // Three real roots (p < 0 here). Rounding can carry the arccos
      // argument just beyond +-1.
      const double r = 2 * std::sqrt(-p / 3);
      const double argument = std::clamp(-std::sqrt(-27 / (p * p * p)) * q / 2, -1.0, 1.0);
      const double phi = std::acos(argument) / 3;
      add(r * std::cos(phi) + shift);
      add(r * std::cos(phi + 2 * std::numbers::pi / 3) + shift);
      add(r * std::cos(phi + 4 * std::numbers::pi / 3) + shift);
    }
  } else if (SameValueFine(b, 0)) {
    if (!SameValueFine(c, 0)) add(-d / c);
  } else {
    const double w = c * c - 4 * b * d;
    if (SameValueFine(w, 0)) {
      add(-c / (2 * b));
    } else if (GreaterValue(w, 0)) {
      const double root = std::sqrt(w);
      add((-c - root) / (2 * b));
      add((root - c) / (2 * b));
    }
  }
}

}  // namespace

// ---- flatness and halving

bool TIntersecting::Flat(const TBezierQuadratic& TheBezier, double aTDiff) {
  if (aTDiff > kFlatInterval) return false;
  return DistancePointToLineEx(TheBezier.PointB, {TheBezier.PointA, TheBezier.PointC}) < kFlatControlDistance;
}

bool TIntersecting::FlatCubic(const TBezierCubic& TheBezierCubic, double aTDiff) {
  if (aTDiff > kFlatInterval) return false;
  const TCoordinatePoint& a = TheBezierCubic.PointA;
  const TCoordinatePoint& b = TheBezierCubic.PointB;
  const TCoordinatePoint& c = TheBezierCubic.PointC;
  const TCoordinatePoint& d = TheBezierCubic.PointD;
  if (PointDistance(a, b) + PointDistance(b, c) + PointDistance(c, d) < kTinyCubicPolygon) return true;
  if (aTDiff > kFineCubicInterval) return false;
  return std::fabs(a.X + c.X - 2 * b.X) + std::fabs(b.X + d.X - 2 * c.X) + std::fabs(a.Y + c.Y - 2 * b.Y) +
             std::fabs(b.Y + d.Y - 2 * c.Y) <
         kCubicSecondDifferences;
}

void TIntersecting::SubDivideBezier(const TBezierQuadratic& TheBezier, TBezierQuadratic& TheBezierLeft,
                                    TBezierQuadratic& TheBezierRight) {
  const TQuadraticSplit split = SplitQuadraticAt(TheBezier, 0.5);
  TheBezierLeft = QuadraticSplitFirst(split);
  TheBezierRight = QuadraticSplitSecond(split);
}

void TIntersecting::SubDivideBezierCubic(const TBezierCubic& TheBezier, TBezierCubic& TheBezierLeft,
                                         TBezierCubic& TheBezierRight) {
  const TCubicSplit split = SplitCubicAt(TheBezier, 0.5);
  TheBezierLeft = CubicSplitFirst(split);
  TheBezierRight = CubicSplitSecond(split);
}

// ---- crossings of curves

void TIntersecting::IntersectingBezierWithDoubleLine(const TBezierQuadratic& aBezier, const TLineDouble& aLine,
                                                     const TCoordinateList& aExcludes,
                                                     const TCoordinateList& /*aIntersectingPoints*/,
                                                     TIntersectingLineBezier& aIntersectingLineBezier) {
  if (!Finite(aBezier) || !Finite(aLine)) return;
  CurveSegmentSearch<QuadraticKind>(aExcludes, aIntersectingLineBezier).Run(aBezier, aLine);
}

void TIntersecting::IntersectingBezierCubicWithDoubleLine(const TBezierCubic& aBezier, const TLineDouble& aLine,
                                                          const TCoordinateList& aExcludes,
                                                          const TCoordinateList& /*aIntersectingPoints*/,
                                                          TIntersectingLineBezier& aIntersectingLineBezier) {
  if (!Finite(aBezier) || !Finite(aLine)) return;
  CurveSegmentSearch<CubicKind>(aExcludes, aIntersectingLineBezier).Run(aBezier, aLine);
}

void TIntersecting::IntersectingBeziers(const TBezierQuadratic& aBezier1, const TBezierQuadratic& aBezier2,
                                        const TCoordinateList& aExcludes,
                                        const TCoordinateList& /*aIntersectingPoints*/,
                                        TIntersectingBeziers& aIntersectingBeziers) {
  if (!Finite(aBezier1) || !Finite(aBezier2)) return;
  CurveCurveSearch<QuadraticKind, QuadraticKind> search(aExcludes, aIntersectingBeziers);
  bool onlyHeadOrTail = false;
  if (!search.StraightCurves(aBezier1, aBezier2, onlyHeadOrTail)) return;
  const TBezierQuadratic& a = aBezier1;
  const TBezierQuadratic& b = aBezier2;
  if (SamePointEx(a.PointC, b.PointA) && SamePointEx(a.PointB, b.PointB) && SamePointEx(a.PointA, b.PointC)) return;
  const bool tinyAtSameEnd = SamePointEx(a.PointC, b.PointC) && a.Length() < kShortCurve && b.Length() < kShortCurve;
  const bool same = SamePointEx(a.PointA, b.PointA) && SamePointEx(a.PointB, b.PointB) &&
                    SamePointEx(a.PointC, b.PointC);
  if (tinyAtSameEnd || same) {
    aIntersectingBeziers.AddMatch(1, 1, a.PointC);
  } else {
    search.Search(a, b);
  }
  search.Finish(onlyHeadOrTail);
}

void TIntersecting::IntersectingBezierQuadraticCubic(const TBezierQuadratic& aBezier1, const TBezierCubic& aBezier2,
                                                     const TCoordinateList& aExcludes,
                                                     const TCoordinateList& /*aIntersectingPoints*/,
                                                     TIntersectingBeziers& aIntersectingBeziers) {
  if (!Finite(aBezier1) || !Finite(aBezier2)) return;
  CurveCurveSearch<QuadraticKind, CubicKind> search(aExcludes, aIntersectingBeziers);
  bool onlyHeadOrTail = false;
  if (!search.StraightCurves(aBezier1, aBezier2, onlyHeadOrTail)) return;
  search.Search(aBezier1, aBezier2);
  search.Finish(onlyHeadOrTail);
}

void TIntersecting::IntersectingBeziersCubic(const TBezierCubic& aBezier1, const TBezierCubic& aBezier2,
                                             const TCoordinateList& aExcludes,
                                             const TCoordinateList& /*aIntersectingPoints*/,
                                             TIntersectingBeziers& aIntersectingBeziers) {
  if (!Finite(aBezier1) || !Finite(aBezier2)) return;
  CurveCurveSearch<CubicKind, CubicKind> search(aExcludes, aIntersectingBeziers);
  bool onlyHeadOrTail = false;
  if (!search.StraightCurves(aBezier1, aBezier2, onlyHeadOrTail)) return;
  const TBezierCubic& a = aBezier1;
  const TBezierCubic& b = aBezier2;
  if (SamePointEx(a.PointD, b.PointA) && SamePointEx(a.PointC, b.PointB) && SamePointEx(a.PointB, b.PointC) &&
      SamePointEx(a.PointA, b.PointD))
    return;
  if (SamePointEx(a.PointA, b.PointA) && SamePointEx(a.PointB, b.PointB) && SamePointEx(a.PointC, b.PointC) &&
      SamePointEx(a.PointD, b.PointD)) {
    aIntersectingBeziers.AddMatch(1, 1, a.PointD);
  } else {
    search.Search(a, b);
  }
  search.Finish(onlyHeadOrTail);
}

TIntersectingData TIntersecting::IntersectingBezierWithCircle(const TBezierQuadratic& TheBezier,
                                                              const TCoordinatePoint& aCircleMid,
                                                              double aCircleRadius) {
  TIntersectingData data;
  CircleStep<QuadraticKind>(TheBezier, 0, 1, aCircleMid, aCircleRadius, data);
  return data;
}

TIntersectingData TIntersecting::IntersectingBezierCubicWithCircle(const TBezierCubic& TheBezier,
                                                                   const TCoordinatePoint& aCircleMid,
                                                                   double aCircleRadius) {
  TIntersectingData data;
  CircleStep<CubicKind>(TheBezier, 0, 1, aCircleMid, aCircleRadius, data);
  return data;
}

// ---- nearest points

TNearestPointOnLineResult TIntersecting::FindNearestPointOnLine(const TLineDouble& TheLineDouble,
                                                                const TCoordinatePoint& aPoint, double aMargin,
                                                                const TNearestPointOnLineResult& aInput) {
  const TCoordinatePoint& p1 = TheLineDouble[0];
  const TCoordinatePoint& p2 = TheLineDouble[1];
  TCoordinatePoint foot;
  if (p1.IsEqual(p2)) {
    // A segment without direction has one point; the perpendicular through
    // aPoint would meet it anywhere.
    foot = p1;
  } else {
    const TLineDouble perpendicular{aPoint, TCoordinatePoint{aPoint.X + (p1.Y - p2.Y), aPoint.Y + (p2.X - p1.X)}};
    if (!IntersectingFullLines(TheLineDouble, perpendicular, foot)) return aInput;
  }
  if (aMargin >= 0 && !PointInRectMargin(MakeBoundingBox(p1, p2), aPoint, aMargin)) return aInput;
  const double d = DistanceBetweenPoints(aPoint, foot);
  if (!(aMargin >= d || aMargin < 0)) return aInput;
  return {true, foot, d};
}

TNearestPointOnBezierQuadraticResult TIntersecting::FindNearestPointOnBezierMargin(
    const TBezierQuadratic& TheBezier, const TCoordinatePoint& aPoint, double /*TStart*/, double /*TEnd*/,
    double aMargin, const TNearestPointOnBezierQuadraticResult& aInput) {
  TNearestPointOnBezierQuadraticResult result = aInput;
  result.Distance = kNotFoundDistance;
  auto offer = [&](const TCoordinatePoint& p, double t, double d) {
    if (d <= aMargin && d < result.Distance) result = {true, p, t, d};
  };
  const TCoordinatePoint& A = TheBezier.PointA;
  const TCoordinatePoint& B = TheBezier.PointB;
  const TCoordinatePoint& C = TheBezier.PointC;
  const TLineDouble chord{A, C};
  if (FindNearestPointOnLine(chord, B, kChordMargin).Found) {
    const TNearestPointOnLineResult onChord = FindNearestPointOnLine(chord, aPoint, aMargin);
    if (onChord.Found) {
      offer(onChord.PointOnCurve, 0.5, onChord.Distance);
      return result;
    }
  }
  // The roots of the derivative of the squared distance, with
  // Q(t) = A + 2t a + t^2 b.
  const TCoordinatePoint a = B.Subtract(A);
  const TCoordinatePoint b{A.X - 2 * B.X + C.X, A.Y - 2 * B.Y + C.Y};
  const TCoordinatePoint e = A.Subtract(aPoint);
  TCubicRoots roots;
  SolveCubic(Dot(b, b), 3 * Dot(a, b), 2 * Dot(a, a) + Dot(e, b), Dot(e, a), roots);
  for (int32_t i = 0; i < roots.Count; ++i) {
    const double t = std::clamp(roots.Values[i], 0.0, 1.0);
    const TCoordinatePoint p = PointOnQuadratic(TheBezier, t);
    offer(p, t, DistanceBetweenPoints(p, aPoint));
  }
  return result;
}

TNearestPointOnBezierQuadraticResult TIntersecting::FindNearestPointOnBezier(
    const TBezierQuadratic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
    const TNearestPointOnBezierQuadraticResult& aInput) {
  return FindNearestPointOnBezierMargin(TheBezier, aPoint, TStart, TEnd, kDefaultMargin, aInput);
}

TNearestPointOnBezierCubicResult TIntersecting::FindNearestPointOnBezierCubicMargin(
    const TBezierCubic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd, double aMargin,
    const TNearestPointOnBezierCubicResult& aInput) {
  if (aMargin >= 0 && !PointInRectMargin(BezierCubicGlyfBoundingBox(TheBezier), aPoint, aMargin)) return aInput;
  double step = (TEnd - TStart) / kCubicSamples;
  CubicSample best = BestCubicSample(TheBezier, aPoint, TStart, TEnd, step);
  if (!best.Found) return aInput;
  // Refine around the best sample; a finer sample replaces it only when
  // strictly nearer.
  while (step > kCubicRefineStep) {
    const double from = std::max(0.0, best.T - step);
    const double to = std::min(1.0, best.T + step);
    step = (to - from) / kCubicSamples;
    const CubicSample finer = BestCubicSample(TheBezier, aPoint, from, to, step);
    if (finer.Found && finer.Distance < best.Distance) best = finer;
  }
  if ((aMargin > best.Distance || aMargin < 0) && (!aInput.Found || aInput.Distance > best.Distance))
    return {true, best.Point, best.T, best.Distance};
  return aInput;
}

TNearestPointOnBezierCubicResult TIntersecting::FindNearestPointOnBezierCubic(
    const TBezierCubic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
    const TNearestPointOnBezierCubicResult& aInput) {
  return FindNearestPointOnBezierCubicMargin(TheBezier, aPoint, TStart, TEnd, kDefaultMargin, aInput);
}

// ---- the cubic equation

bool TIntersecting::SolveCubicEquation(double a, double b, double c, double d, TSolutions& aSolutions) {
  aSolutions.Clear();
  TCubicRoots roots;
  SolveCubic(a, b, c, d, roots);
  for (int32_t i = 0; i < roots.Count; ++i) aSolutions.Add(roots.Values[i]);
  return aSolutions.Count() > 0;
}

// ---- extremes and boxes

void TIntersecting::CalcExtremesQuadratic(TExtremes& vExtremes, const TBezierQuadratic& aBezier) {
  auto axis = [&](double p0, double p1, double p2) {
    if (SameValueCoarse(p0, p1) && SameValueCoarse(p0, p2)) return;
    const double denominator = p0 - 2 * p1 + p2;
    if (std::fabs(denominator) <= 1e-12) return;
    const double t = (p0 - p1) / denominator;
    if (ValueBetween(t, 0, 1, false)) vExtremes.Add(t);
  };
  axis(aBezier.PointA.X, aBezier.PointB.X, aBezier.PointC.X);
  axis(aBezier.PointA.Y, aBezier.PointB.Y, aBezier.PointC.Y);
  vExtremes.Sort([](double x, double y) { return x < y; });
}

void TIntersecting::CalcExtremesCubic(TExtremes& vExtremes, const TCoordinatePoint& aPoint1,
                                      const TCoordinatePoint& aPoint2, const TCoordinatePoint& aPoint3,
                                      const TCoordinatePoint& aPoint4) {
  auto axis = [&](double q0, double q1, double q2, double q3) {
    auto same = [q0](double v) { return std::fabs(q0 - v) <= 0.01; };
    if (same(q1) && same(q2) && same(q3)) return;
    TSolutions roots;
    SolveQuadraticEquation(3 * (3 * q1 - q0 - 3 * q2 + q3), 6 * (q0 - 2 * q1 + q2), 3 * (q1 - q0), roots);
    for (const double t : roots)
      if (ValueBetween(t, 0, 1, false)) vExtremes.Add(t);
  };
  axis(aPoint1.X, aPoint2.X, aPoint3.X, aPoint4.X);
  axis(aPoint1.Y, aPoint2.Y, aPoint3.Y, aPoint4.Y);
  vExtremes.Sort([](double x, double y) { return x < y; });
}

TDoubleRect TIntersecting::MakeBoundingBoxFromQuadratic(const TBezierQuadratic& aBezier) {
  TDoubleRect box = MakeBoundingBox(aBezier.PointA, aBezier.PointC);
  if (PointInRect(box, aBezier.PointB)) return box;
  TExtremes extremes;
  CalcExtremesQuadratic(extremes, aBezier);
  for (const double t : extremes) box = MergeBoundingBoxAndPoint(box, PointOnQuadratic(aBezier, t));
  return box;
}

TDoubleRect TIntersecting::MakeBoundingBoxFromCubic(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                                                    const TCoordinatePoint& aPoint3,
                                                    const TCoordinatePoint& aPoint4) {
  TDoubleRect box = MakeBoundingBox(aPoint1, aPoint4);
  if (PointInRect(box, aPoint2) && PointInRect(box, aPoint3)) return box;
  TExtremes extremes;
  CalcExtremesCubic(extremes, aPoint1, aPoint2, aPoint3, aPoint4);
  for (const double t : extremes)
    box = MergeBoundingBoxAndPoint(box, PointOnCubic(aPoint1, aPoint2, aPoint3, aPoint4, t));
  return box;
}

// ---- quadratic contour points

bool TIntersecting::IsInflection(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                                 const TCoordinatePoint& aPoint3, const TCoordinatePoint& aPoint4,
                                 const TCoordinatePoint& aPoint5) {
  constexpr double kMinTurn = 0.1;
  const double a = TurnAngleDegrees(aPoint1, PointOnQuadratic(aPoint1, aPoint2, aPoint3, 0.5), aPoint3);
  const double b = TurnAngleDegrees(aPoint3, PointOnQuadratic(aPoint3, aPoint4, aPoint5, 0.5), aPoint5);
  return std::fabs(a) > kMinTurn && std::fabs(b) > kMinTurn && a * b < 0;
}

bool TIntersecting::IsRedundantOnBetweenOffs(const TTrueTypePoint& aPoint1, const TTrueTypePoint& aPoint2,
                                             const TTrueTypePoint& aPoint3, const TTrueTypePoint& aPoint4,
                                             const TTrueTypePoint& aPoint5) {
  constexpr double kExtremeMargin = 0.1;
  constexpr double kOffControlLine = 1;
  constexpr double kShapeChange = 0.5;
  if (aPoint2.OnCurve || !aPoint3.OnCurve || aPoint4.OnCurve) return false;
  const TCoordinatePoint& p1 = aPoint1.Coordinate;
  const TCoordinatePoint& p2 = aPoint2.Coordinate;
  const TCoordinatePoint& p3 = aPoint3.Coordinate;
  const TCoordinatePoint& p4 = aPoint4.Coordinate;
  const TCoordinatePoint& p5 = aPoint5.Coordinate;
  // An extreme point stays.
  if (PointOnBoundingRect(BoundingRectOf4Points(p1, p2, p4, p5), p3, kExtremeMargin)) return false;
  if (!(DistancePointToLine(p3, TLineDouble{p2, p4}) < kOffControlLine)) return false;
  // How far the middle of each neighbouring curve moves when the node goes to
  // the implied midpoint of the two controls.
  const TCoordinatePoint m = MidPoint(p2, p4);
  const TCoordinatePoint left = aPoint1.OnCurve ? p1 : MidPoint(p1, p2);
  const TCoordinatePoint right = aPoint5.OnCurve ? p5 : MidPoint(p4, p5);
  const double d1 = DistanceBetweenPoints(PointOnQuadratic(left, p2, p3, 0.5), PointOnQuadratic(left, p2, m, 0.5));
  const double d2 = DistanceBetweenPoints(PointOnQuadratic(right, p4, p3, 0.5), PointOnQuadratic(right, p4, m, 0.5));
  return d1 < kShapeChange && d2 < kShapeChange;
}

}  // namespace quillane
