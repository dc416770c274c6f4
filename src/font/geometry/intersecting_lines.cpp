// TIntersecting: tolerant comparisons, distances, points, boxes and the
// crossings of straight lines and segments.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "font/geometry/intersecting.h"

namespace quillane {

namespace {

// The length of the hypotenuse without overflow: the larger leg times
// sqrt(1 + ratio^2).
double Hypotenuse(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  // Once the larger leg is in a, the ratio r is at most 1 and its square cannot overflow. Legs 3
  // and 4 give r = 0.75, a root of 1.25 and a length of 5.
  if (a < b) std::swap(a, b);
  // Both legs are zero here, and the division below would give 0/0.
  if (a == 0) return 0;
  const double r = b / a;
  return a * std::sqrt(1 + r * r);
}

// Equal when the difference is at most the larger of 1e-12 and 1e-12 times
// the smaller magnitude.
bool NearlyEqual(double a, double b) {
  // The fixed floor takes over once the smaller magnitude drops below 1, so values around zero
  // still get a usable tolerance. At 1000 the tolerance grows to 1e-9.
  const double epsilon = std::max(1e-12, std::min(std::fabs(a), std::fabs(b)) * 1e-12);
  return std::fabs(a - b) <= epsilon;
}

// At most, with the relative tolerance of ValueBetween.
bool AtMostNearly(double a, double b) { return a < b || NearlyEqual(a, b); }
// The strict counterpart of AtMostNearly: a value within the tolerance counts as equal and
// therefore not as below.
bool BelowNearly(double a, double b) { return a < b && !NearlyEqual(a, b); }

// Which points of a collinear overlap come first: the end with the smaller
// coordinate along the chosen axis.
double AlongAxis(const TCoordinatePoint& p, bool aUseY) { return aUseY ? p.Y : p.X; }

}  // namespace

// Adds the two legs of the control polygon. This is an upper bound of the arc length, equal to it
// when the curve runs straight from A through B to C; QuadraticArcLength samples the curve itself.
double TBezierQuadratic::Length() const {
  return TIntersecting::DistanceBetweenPoints(PointA, PointB) + TIntersecting::DistanceBetweenPoints(PointB, PointC);
}

// ---- equality and rounding

bool TIntersecting::SameValueEx(double aValue1, double aValue2) { return std::fabs(aValue1 - aValue2) <= 0.001; }

// Compares the rounded integers, not the distance: 0.4 and 0.6 differ although they are close.
// Under the default rounding mode halves go to the even neighbour, so 1.5 and 2.5 both become 2
// and match.
bool TIntersecting::SameRoundedValue(double aValue1, double aValue2) {
  return std::nearbyint(aValue1) == std::nearbyint(aValue2);
}

// Each axis is tested on its own, so the accepted area is a square: with a margin of 1, offsets of
// 0.9 on both axes still match. The comparison is strict, so a margin of 0 matches nothing, not
// even identical points.
bool TIntersecting::SamePoint(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2, double aMargin) {
  return std::fabs(aPoint1.X - aPoint2.X) < aMargin && std::fabs(aPoint1.Y - aPoint2.Y) < aMargin;
}

bool TIntersecting::SamePointEx(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
  return SamePoint(aPoint1, aPoint2, 0.001);
}

bool TIntersecting::SamePointIntersecting(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
  return aPoint1.IsEqual(aPoint2);
}

bool TIntersecting::SameRoundedPoint(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
  return SameRoundedValue(aPoint1.X, aPoint2.X) && SameRoundedValue(aPoint1.Y, aPoint2.Y);
}

// Expects degrees in the range -180 to 180 and closes the seam at its ends. For -179.9998 and
// 179.9998 the first becomes 180.0002, and the difference of 0.0004 counts as equal.
bool TIntersecting::SameAngle(double aDeg1, double aDeg2) {
  if (aDeg1 < -179 && aDeg2 > 179) aDeg1 += 360;
  if (aDeg2 < -179 && aDeg1 > 179) aDeg2 += 360;
  return std::fabs(aDeg1 - aDeg2) <= 0.001;
}

// The flag decides what happens to a value within the tolerance of a limit: the inclusive form
// accepts it even slightly outside, the exclusive form rejects it even slightly inside. For the
// range 0 to 1, the value 1 + 1e-13 passes the first and fails the second.
bool TIntersecting::ValueBetween(double aValue, double aMin, double aMax, bool aIncludeMinAndMax) {
  if (aIncludeMinAndMax) return AtMostNearly(aMin, aValue) && AtMostNearly(aValue, aMax);
  return BelowNearly(aMin, aValue) && BelowNearly(aValue, aMax);
}

TCoordinatePoint TIntersecting::RoundPoint(const TCoordinatePoint& aPoint) { return aPoint.Round(); }

// ---- distances

double TIntersecting::DistanceBetweenPoints(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
  return PointDistance(aPoint1, aPoint2);
}

double TIntersecting::DistanceBetweenPoints(const TPoint& aPoint1, const TPoint& aPoint2) {
  return PointDistance(IntPointToCoordinate(aPoint1), IntPointToCoordinate(aPoint2));
}

// The larger of the two axis offsets, not the straight distance: (0,0) and (3,4) give 4.
double TIntersecting::MaxHorVerDistanceBetweenPoints(const TCoordinatePoint& aPoint1,
                                                     const TCoordinatePoint& aPoint2) {
  return std::max(std::fabs(aPoint1.X - aPoint2.X), std::fabs(aPoint1.Y - aPoint2.Y));
}

double TIntersecting::LineLength(const TLineDouble& TheLine) { return DistanceBetweenPoints(TheLine[0], TheLine[1]); }

// Measures to the line extended without end in both directions. DistancePointToLineEx is the one
// that stops at the end points.
double TIntersecting::DistancePointToLine(const TCoordinatePoint& ThePoint, const TLineDouble& TheLine) {
  double slope = 0;
  double intercept = 0;
  bool vertical = false;
  LineSlopeIntercept(DoubleRect(TheLine[0].X, TheLine[0].Y, TheLine[1].X, TheLine[1].Y), slope, intercept, vertical);
  // A vertical line has no finite slope, so the formula below cannot serve it; the horizontal
  // offset is already the distance.
  if (vertical) return std::fabs(ThePoint.X - TheLine[0].X);
  // The vertical offset from the line, scaled down by the slope. For y = x and the point (0,2) the
  // offset is 2 and the result 2 / sqrt(2), about 1.414.
  return std::fabs(slope * ThePoint.X - ThePoint.Y + intercept) / std::sqrt(slope * slope + 1);
}

double TIntersecting::DistancePointToLineEx(const TCoordinatePoint& aPoint, const TLineDouble& aLine) {
  const TCoordinatePoint& a = aLine[0];
  const TCoordinatePoint& b = aLine[1];
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  // A segment without length is treated as a point; the projection below would divide by zero.
  if (SameValueFine(dx, 0) && SameValueFine(dy, 0)) return Hypotenuse(aPoint.X - a.X, aPoint.Y - a.Y);
  // The position of the point's projection as a fraction of the segment, 0 at a and 1 at b. For
  // (0,0)-(10,0) and the point (3,4), g is 0.3 and the distance 4; for (13,4), g is 1.3 and the
  // distance is measured to b, giving 5.
  const double g = ((aPoint.X - a.X) * dx + (aPoint.Y - a.Y) * dy) / (dx * dx + dy * dy);
  if (g <= 0) return Hypotenuse(aPoint.X - a.X, aPoint.Y - a.Y);
  if (g >= 1) return Hypotenuse(aPoint.X - b.X, aPoint.Y - b.Y);
  return Hypotenuse(aPoint.X - (a.X + g * dx), aPoint.Y - (a.Y + g * dy));
}

double TIntersecting::DistancePointToLine(const TCoordinatePoint& aLinePoint, double aLineAngle,
                                          const TCoordinatePoint& aPoint) {
  return DistanceBetweenPoints(aPoint, ClosestPointOnLine(aLinePoint, aLineAngle, aPoint));
}

TCoordinatePoint TIntersecting::ClosestPointOnLine(const TCoordinatePoint& aLinePoint, double aLineAngle,
                                                   const TCoordinatePoint& aPoint) {
  // The angle comes in degrees, the trigonometric functions take radians.
  const double theta = aLineAngle * std::numbers::pi / 180;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const TLineDouble line{aLinePoint, TCoordinatePoint{aLinePoint.X + c, aLinePoint.Y + s}};
  // The direction (s, -c) is at right angles to (c, s). Both have length 1, so the determinant in
  // IntersectingFullLines comes out near -1 and the lines do not pass for parallel.
  const TLineDouble perpendicular{aPoint, TCoordinatePoint{aPoint.X + s, aPoint.Y - c}};
  TCoordinatePoint foot;
  if (IntersectingFullLines(line, perpendicular, foot)) return foot;
  return aPoint;
}

TCoordinatePoint TIntersecting::ClosestPointOnLine(const TLineDouble& aLine, const TCoordinatePoint& aPoint) {
  // The line's direction turned by a right angle, with the line's own length. The determinant is
  // then minus the squared length, so it vanishes just when the two line points practically
  // coincide; in that case aPoint itself comes back.
  const TLineDouble perpendicular{
      aPoint, TCoordinatePoint{aPoint.X + (aLine[1].Y - aLine[0].Y), aPoint.Y + (aLine[0].X - aLine[1].X)}};
  TCoordinatePoint foot;
  if (IntersectingFullLines(aLine, perpendicular, foot)) return foot;
  return aPoint;
}

// ---- points

TCoordinatePoint TIntersecting::PointBetween(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
  return MidPoint(aPoint1, aPoint2);
}

TCoordinatePoint TIntersecting::PointBetweenEx(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                                               double aT) {
  // Weighting both points, rather than adding a multiple of the difference, hits each end exactly
  // at aT = 0 and aT = 1. Values outside that range extrapolate.
  return {(1 - aT) * aPoint1.X + aT * aPoint2.X, (1 - aT) * aPoint1.Y + aT * aPoint2.Y};
}

TCoordinatePoint TIntersecting::PointExtended(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
  // Mirrors the first point through the second: (0,0) and (3,1) give (6,2).
  return {2 * aPoint2.X - aPoint1.X, 2 * aPoint2.Y - aPoint1.Y};
}

TCoordinatePoint TIntersecting::ForcePointInBoundingBox(const TDoubleRect& aBB, const TCoordinatePoint& aPoint) {
  // Expects Left <= Right and Top <= Bottom, with Top the smaller Y. A point already inside, or on
  // an edge, is returned unchanged.
  TCoordinatePoint p = aPoint;
  if (p.X < aBB.Left) p.X = aBB.Left;
  if (p.X > aBB.Right) p.X = aBB.Right;
  if (p.Y < aBB.Top) p.Y = aBB.Top;
  if (p.Y > aBB.Bottom) p.Y = aBB.Bottom;
  return p;
}

// ---- boxes

TDoubleRect TIntersecting::MakeBoundingBox(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2) {
  return ExtendRectToPoint(RectFromPoint(aPoint1), aPoint2);
}

TDoubleRect TIntersecting::MakeBoundingBoxFromSinglePoint(const TCoordinatePoint& aPoint) {
  return RectFromPoint(aPoint);
}

TDoubleRect TIntersecting::MergeBoundingBoxes(const TDoubleRect& aBB1, const TDoubleRect& aBB2) {
  return UnionDoubleRect(aBB1, aBB2);
}

TDoubleRect TIntersecting::MergeBoundingBoxAndPoint(const TDoubleRect& aBB, const TCoordinatePoint& aPoint) {
  return ExtendRectToPoint(aBB, aPoint);
}

TDoubleRect TIntersecting::BoundingBoxAddMargin(const TDoubleRect& aRect, double aMargin) {
  // Grows the box only if its edges are in order; PointInRectMargin normalizes first for that
  // reason. A negative margin shrinks it.
  return {aRect.Left - aMargin, aRect.Top - aMargin, aRect.Right + aMargin, aRect.Bottom + aMargin};
}

TDoubleRect TIntersecting::BezierGlyfBoundingBox(const TBezierQuadratic& TheBezier) {
  // This is the box of the control points, which encloses the curve but can be larger. With points
  // (0,0), (5,10) and (10,0) the box reaches 10 while the curve peaks at 5, so an overlap of such
  // boxes is a hint and not proof that curves meet.
  return ExtendRectToPoint(MakeBoundingBox(TheBezier.PointA, TheBezier.PointB), TheBezier.PointC);
}

TDoubleRect TIntersecting::BezierCubicGlyfBoundingBox(const TBezierCubic& TheBezier) {
  return BoundingRectOf4Points(TheBezier.PointA, TheBezier.PointB, TheBezier.PointC, TheBezier.PointD);
}

bool TIntersecting::PointInRect(const TDoubleRect& TheRect, const TCoordinatePoint& ThePoint) {
  // Edges belong to the rectangle. One whose edges are in reverse order contains no point.
  return TheRect.Left <= ThePoint.X && ThePoint.X <= TheRect.Right && TheRect.Top <= ThePoint.Y &&
         ThePoint.Y <= TheRect.Bottom;
}

bool TIntersecting::PointInRectMargin(const TDoubleRect& TheRect, const TCoordinatePoint& ThePoint, double Margin) {
  TDoubleRect r = TheRect;
  // Works on a copy, so the caller's rectangle keeps its edge order.
  r.NormalizeRect();
  return PointInRect(BoundingBoxAddMargin(r, Margin), ThePoint);
}

bool TIntersecting::PointOnBoundingRect(const TDoubleRect& aRect, const TCoordinatePoint& aPoint, double aMargin) {
  return std::fabs(aRect.Left - aPoint.X) <= aMargin || std::fabs(aRect.Right - aPoint.X) <= aMargin ||
         std::fabs(aRect.Top - aPoint.Y) <= aMargin || std::fabs(aRect.Bottom - aPoint.Y) <= aMargin;
}

bool TIntersecting::OverlappingBoundingBoxesReal(const TDoubleRect& aBB1, const TDoubleRect& aBB2) {
  // The comparisons are strict, so boxes that just touch, such as 0 to 5 and 5 to 9, overlap. Both
  // edges of the first box are tested, which makes their order irrelevant; the second box must be
  // in order.
  if (aBB1.Left < aBB2.Left && aBB1.Right < aBB2.Left) return false;
  if (aBB1.Left > aBB2.Right && aBB1.Right > aBB2.Right) return false;
  if (aBB1.Top < aBB2.Top && aBB1.Bottom < aBB2.Top) return false;
  if (aBB1.Top > aBB2.Bottom && aBB1.Bottom > aBB2.Bottom) return false;
  return true;
}

namespace {

// Curve boxes are grown a little before they are compared; the cubic
// against a segment gets the wider margin.
constexpr double kCurveBoxMargin = 1e-5;
constexpr double kCubicLineBoxMargin = 0.001;

// Compares the box with the X and Y ranges of the segment, whose ends may come in either order.
// True does not mean that the segment enters the box: for a box of 0 to 10 on both axes,
// (9,-5)-(15,1) passes although it runs by the corner.
bool BoxMeetsLineRange(const TDoubleRect& aBox, const TLineDouble& aLine) {
  const double x1 = aLine[0].X;
  const double x2 = aLine[1].X;
  const double y1 = aLine[0].Y;
  const double y2 = aLine[1].Y;
  auto bothBelow = [](double lo, double hi, double v1, double v2) { return lo < v1 && lo < v2 && hi < v1 && hi < v2; };
  auto bothAbove = [](double lo, double hi, double v1, double v2) { return lo > v1 && lo > v2 && hi > v1 && hi > v2; };
  if (bothBelow(aBox.Left, aBox.Right, x1, x2) || bothAbove(aBox.Left, aBox.Right, x1, x2)) return false;
  if (bothBelow(aBox.Top, aBox.Bottom, y1, y2) || bothAbove(aBox.Top, aBox.Bottom, y1, y2)) return false;
  return true;
}

}  // namespace

bool TIntersecting::OverlappingBoundingBoxes(const TBezierQuadratic& TheBezier1, const TBezierQuadratic& TheBezier2) {
  // Both boxes are grown, so a gap of up to about 2e-5 between them still counts as overlap.
  return OverlappingBoundingBoxesReal(BoundingBoxAddMargin(BezierGlyfBoundingBox(TheBezier1), kCurveBoxMargin),
                                      BoundingBoxAddMargin(BezierGlyfBoundingBox(TheBezier2), kCurveBoxMargin));
}

bool TIntersecting::OverlappingBoundingBoxesCubic(const TBezierCubic& TheBezier1, const TBezierCubic& TheBezier2) {
  return OverlappingBoundingBoxesReal(
      BoundingBoxAddMargin(BezierCubicGlyfBoundingBox(TheBezier1), kCurveBoxMargin),
      BoundingBoxAddMargin(BezierCubicGlyfBoundingBox(TheBezier2), kCurveBoxMargin));
}

bool TIntersecting::OverlappingBoundingBoxesQuadraticCubic(const TBezierQuadratic& TheBezier1,
                                                           const TBezierCubic& TheBezier2) {
  return OverlappingBoundingBoxesReal(
      BoundingBoxAddMargin(BezierGlyfBoundingBox(TheBezier1), kCurveBoxMargin),
      BoundingBoxAddMargin(BezierCubicGlyfBoundingBox(TheBezier2), kCurveBoxMargin));
}

bool TIntersecting::OverlappingBoundingBoxAndLine(const TBezierQuadratic& TheBezier,
                                                  const TLineDouble& TheLineDouble) {
  // The segment gets no margin of its own; the curve's box carries the whole allowance.
  return BoxMeetsLineRange(BoundingBoxAddMargin(BezierGlyfBoundingBox(TheBezier), kCurveBoxMargin),
                           TheLineDouble);
}

bool TIntersecting::OverlappingBoundingBoxBezierCubicAndLine(const TBezierCubic& TheBezier,
                                                             const TLineDouble& TheLineDouble) {
  return BoxMeetsLineRange(BoundingBoxAddMargin(BezierCubicGlyfBoundingBox(TheBezier), kCubicLineBoxMargin),
                           TheLineDouble);
}

// ---- lines

bool TIntersecting::IntersectingFullLines(const TLineDouble& line1, const TLineDouble& line2,
                                          TCoordinatePoint& TheCrossPoint, bool& SameLine) {
  const double x1 = line1[0].X, y1 = line1[0].Y, x2 = line1[1].X, y2 = line1[1].Y;
  const double x3 = line2[0].X, y3 = line2[0].Y, x4 = line2[1].X, y4 = line2[1].Y;
  auto onLine1 = [&](double x, double y) { return SameValueFine((x2 - x1) * (y - y1) - (x - x1) * (y2 - y1), 0); };
  SameLine = onLine1(x3, y3) && onLine1(x4, y4);
  // The cross product of the two directions: zero when they are parallel or when one line has no
  // length.
  const double d = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
  if (SameValueFine(d, 0)) {
    if (SameLine) {
      TheCrossPoint = {x3, y3};
      return true;
    }
    // The output is written on failure too, so callers must go by the return value.
    TheCrossPoint = {x4, y4};
    return false;
  }
  // For (0,0)-(4,4) and (0,4)-(4,0), d is -32 and the numerator -16, so u = 0.5 and the crossing
  // is (2,2).
  const double u = ((y1 - y3) * (x4 - x3) - (x1 - x3) * (y4 - y3)) / d;
  TheCrossPoint = {x1 + u * (x2 - x1), y1 + u * (y2 - y1)};
  return true;
}

bool TIntersecting::IntersectingFullLines(const TLineDouble& line1, const TLineDouble& line2,
                                          TCoordinatePoint& TheCrossPoint) {
  // Without the flag, a caller of this overload cannot tell a single crossing from coinciding
  // lines; both return true.
  bool sameLine = false;
  return IntersectingFullLines(line1, line2, TheCrossPoint, sameLine);
}

bool TIntersecting::IntersectingLines(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                      const TCoordinateList& aExcludes, TCoordinatePoint& aCrossPoint) {
  const TCoordinatePoint& p1 = aLine1[0];
  const TCoordinatePoint& p2 = aLine1[1];
  const TCoordinatePoint& p3 = aLine2[0];
  const TCoordinatePoint& p4 = aLine2[1];
  const bool p3Free = !aExcludes.HasEqual(p3);
  const bool p4Free = !aExcludes.HasEqual(p4);

  // A shared end point decides at once.
  for (const TCoordinatePoint* end : {&p1, &p2}) {
    // An excluded end must not decide the result, but the segments may still cross elsewhere, so
    // the search goes on.
    if (aExcludes.HasEqual(*end)) continue;
    if ((p3Free && end->IsEqual(p3)) || (p4Free && end->IsEqual(p4))) {
      aCrossPoint = *end;
      return true;
    }
  }

  const TDoubleRect box1 = MakeBoundingBox(p1, p2);
  const TDoubleRect box2 = MakeBoundingBox(p3, p4);
  // Segments whose boxes are apart cannot meet, which saves solving for the full lines.
  if (!RectsIntersect(box1, box2)) return false;
  TCoordinatePoint cross;
  bool sameLine = false;
  if (!IntersectingFullLines(aLine1, aLine2, cross, sameLine)) return false;

  if (!sameLine) {
    aCrossPoint = cross;
    // The crossing of the full lines counts if it lies on both segments. The margin absorbs
    // rounding: the box of a horizontal segment has no height, and a tiny error in Y would
    // otherwise drop a real crossing. aCrossPoint is already set even when this returns false.
    return PointInRectMargin(box1, cross, 1e-4) && PointInRectMargin(box2, cross, 1e-4) && !aExcludes.HasEqual(cross);
  }

  // Collinear: the overlap runs from the later of the two starts to the
  // earlier of the two ends, along X, or along Y for a vertical first
  // segment.
  const bool useY = std::fabs(p1.X - p2.X) < 0.001;
  // Either segment may run backwards, so each is put in ascending order along the axis before the
  // overlap is taken.
  const bool first1 = AlongAxis(p1, useY) <= AlongAxis(p2, useY);
  const bool first2 = AlongAxis(p3, useY) <= AlongAxis(p4, useY);
  const TCoordinatePoint& start1 = first1 ? p1 : p2;
  const TCoordinatePoint& end1 = first1 ? p2 : p1;
  const TCoordinatePoint& start2 = first2 ? p3 : p4;
  const TCoordinatePoint& end2 = first2 ? p4 : p3;
  const TCoordinatePoint& start = AlongAxis(start1, useY) >= AlongAxis(start2, useY) ? start1 : start2;
  const TCoordinatePoint& end = AlongAxis(end1, useY) <= AlongAxis(end2, useY) ? end1 : end2;
  // Collinear segments that are apart, or that meet in one point only, have no overlap of positive
  // length. A shared end that is not excluded was already reported by the loop above.
  if (!(AlongAxis(end, useY) > AlongAxis(start, useY))) return false;
  // For X ranges 0 to 10 and 4 to 20 the overlap is 4 to 10: the point at 4 is reported, or the
  // one at 10 if 4 is excluded. With both excluded the result is false, although the points
  // between are shared as well.
  if (!aExcludes.HasEqual(start)) {
    aCrossPoint = start;
    return true;
  }
  if (!aExcludes.HasEqual(end)) {
    aCrossPoint = end;
    return true;
  }
  return false;
}

bool TIntersecting::SegmentInRect(const TLineDouble& aLine, const TDoubleRect& aRect, TLineDouble& aSegment) {
  // The order matters, as the first two crossings win and the sides count as full lines. A slanted
  // line is answered by the left and right sides; a vertical one strictly between them is parallel
  // to both and gets top and bottom.
  const TLineDouble sides[4] = {
      {TCoordinatePoint{aRect.Left, aRect.Top}, TCoordinatePoint{aRect.Left, aRect.Bottom}},
      {TCoordinatePoint{aRect.Right, aRect.Top}, TCoordinatePoint{aRect.Right, aRect.Bottom}},
      {TCoordinatePoint{aRect.Left, aRect.Top}, TCoordinatePoint{aRect.Right, aRect.Top}},
      {TCoordinatePoint{aRect.Left, aRect.Bottom}, TCoordinatePoint{aRect.Right, aRect.Bottom}},
  };
  int found = 0;
  for (const TLineDouble& side : sides) {
    TCoordinatePoint cross;
    if (!IntersectingFullLines(aLine, side, cross)) continue;
    aSegment[static_cast<size_t>(found)] = cross;
    // Stopping at the second crossing keeps the index within the two points of aSegment.
    if (++found == 2) return true;
  }
  return false;
}

TLineDouble TIntersecting::GetDiagonalGuidelineSegment(const TDoubleRect& vRect, const TLineDouble& TheLineD) {
  double slope = 0;
  double intercept = 0;
  bool vertical = false;
  LineSlopeIntercept(DoubleRect(TheLineD[0].X, TheLineD[0].Y, TheLineD[1].X, TheLineD[1].Y), slope, intercept,
                     vertical);
  if (vertical) {
    const double x = TheLineD[0].X;
    return {TCoordinatePoint{x, vRect.Bottom}, TCoordinatePoint{x, vRect.Top}};
  }
  // Steep lines are solved for X at the bottom and top, the others for Y at the left and right.
  // This keeps the divisor above 1 in magnitude. With slope 2, intercept 0 and a box of 0 to 100,
  // the ends are (50,100) and (0,0).
  if (std::fabs(slope) > 1)
    return {TCoordinatePoint{(vRect.Bottom - intercept) / slope, vRect.Bottom},
            TCoordinatePoint{(vRect.Top - intercept) / slope, vRect.Top}};
  return {TCoordinatePoint{vRect.Left, slope * vRect.Left + intercept},
          TCoordinatePoint{vRect.Right, slope * vRect.Right + intercept}};
}

bool TIntersecting::IsLocalTopOrBottomLL(const TLineDouble& line1, const TLineDouble& line2,
                                         const TCoordinatePoint& TheCrossPoint) {
  return TheCrossPoint.IsEqual(line1[1]) && (line1[0].Y - line1[1].Y) * (line2[0].Y - line2[1].Y) < 0;
}

bool TIntersecting::TouchingCrossAreas(const TCrossArea& aArea1, const TCrossArea& aArea2) {
  // Each area is a corner at Point2 with two arms; what follows compares only the directions of
  // the arms.
  const double a1 = PointAngleDegrees(aArea1.Point2, aArea1.Point1);
  const double a2 = PointAngleDegrees(aArea1.Point2, aArea1.Point3);
  const double b1 = PointAngleDegrees(aArea2.Point2, aArea2.Point1);
  const double b2 = PointAngleDegrees(aArea2.Point2, aArea2.Point3);
  // With a shared direction the arms run along each other, and neither side of the corner can be
  // assigned.
  if (SameAngle(a1, b1) || SameAngle(a1, b2) || SameAngle(a2, b1) || SameAngle(a2, b2)) return false;
  const double lo = std::min(a1, a2);
  const double hi = std::max(a1, a2);
  const bool in1 = lo <= b1 && b1 <= hi;
  const bool in2 = lo <= b2 && b2 <= hi;
  // The first corner splits the plane into two sectors, and the second touches without crossing
  // when both its arms lie in the same one. For arms at 0 and 90 degrees, a second pair at 30 and
  // 60 touches, while 30 and 120 crosses. Either sector will do, so the seam at 180 degrees needs
  // no special care here.
  return in1 == in2;
}

}  // namespace quillane
