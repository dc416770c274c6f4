// TIntersecting: the plane geometry every contour operation rests on.
// It holds no state and is never instantiated: every operation is a static
// member working only on its arguments, so any thread may call any of them
// at any time. The lists passed in (exclusion lists) belong to the caller
// and are not locked.
//
// The operations are grouped by topic over several source files: the
// primitives and the straight-line operations are in intersecting_lines.cpp;
// the curve operations (flatness, halving, crossings with segments, curves
// and circles, nearest points, extremes, the cubic equation) are in
// intersecting_curves.cpp.
//
// Lengths are font units and every tolerance is absolute, not relative to
// the size of the figure. Boxes that operations build keep Left <= Right
// and Top <= Bottom (Top is the smaller y); boxes that operations receive
// are not normalised unless said so. A line given as a TLineDouble runs
// from its first to its second point.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "font/primitives/coordinate_list.h"
#include "font/primitives/font_records.h"
#include "font/primitives/geometry.h"
#include "rtl/types.h"

namespace quillane {

class TExtremes;
class TIntersectingBeziers;
class TIntersectingLineBezier;
class TSolutions;
class TTrueTypePoint;

// A quadratic curve: start, control, end.
struct TBezierQuadratic {
  TCoordinatePoint PointA;
  TCoordinatePoint PointB;
  TCoordinatePoint PointC;

  // The length of the control polygon, an upper bound of the curve length.
  double Length() const;
  // The same curve traversed backwards.
  void Swap() { std::swap(PointA, PointC); }
  bool operator==(const TBezierQuadratic&) const = default;
};

// A cubic curve: start, two controls, end.
struct TBezierCubic {
  TCoordinatePoint PointA;
  TCoordinatePoint PointB;
  TCoordinatePoint PointC;
  TCoordinatePoint PointD;

  // The same curve traversed backwards.
  void Swap() {
    std::swap(PointA, PointD);
    std::swap(PointB, PointC);
  }
  bool operator==(const TBezierCubic&) const = default;
};

// The results of the nearest-point searches. Each search starts from a copy
// of the record passed in, so calls can be chained to keep the best.
struct TNearestPointOnLineResult {
  bool Found = false;
  TCoordinatePoint PointOnCurve;
  double Distance = 0;
};

struct TNearestPointOnBezierQuadraticResult {
  bool Found = false;
  TCoordinatePoint PointOnCurve;
  double TPossible = 0;  // the parameter; 0.5 when the curve counted as its chord
  double Distance = 0;
};

struct TNearestPointOnBezierCubicResult {
  bool Found = false;
  TCoordinatePoint PointOnCurve;
  double T = 0;
  double Distance = 0;
};

// A point of a curve at (about) a circle's radius from its centre.
struct TIntersectingDataMatch {
  double T = 0;
  double Deviation = 0;  // |distance to the centre - radius|
  TCoordinatePoint Point;
};

// Up to four such points; Match[0] .. Match[NumberOfMatches - 1] are used.
struct TIntersectingData {
  int32_t NumberOfMatches = 0;
  std::array<TIntersectingDataMatch, 4> Match{};
};

class TIntersecting {
 public:
  TIntersecting() = delete;

  // ---- equality and rounding

  // Equal within 0.001.
  static bool SameValueEx(double aValue1, double aValue2);
  // The same rounded value (halves to even).
  static bool SameRoundedValue(double aValue1, double aValue2);
  // |dX| < aMargin and |dY| < aMargin, both strict: a margin of 0 never
  // matches, not even identical points.
  static bool SamePoint(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2, double aMargin);
  // SamePoint with the margin 0.001.
  static bool SamePointEx(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
  // Both coordinates equal within 1e-7.
  static bool SamePointIntersecting(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
  static bool SameRoundedPoint(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
  // Angles in degrees compared across the +-180 seam: an angle below -179
  // facing one above 179 is moved up by 360; then equal within 0.001.
  static bool SameAngle(double aDeg1, double aDeg2);
  // aMin <= aValue <= aMax (or strictly between without
  // aIncludeMinAndMax); two values differing by at most the larger of 1e-12
  // and 1e-12 times the smaller magnitude count as equal.
  static bool ValueBetween(double aValue, double aMin, double aMax, bool aIncludeMinAndMax);
  static TCoordinatePoint RoundPoint(const TCoordinatePoint& aPoint);

  // ---- distances

  static double DistanceBetweenPoints(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
  static double DistanceBetweenPoints(const TPoint& aPoint1, const TPoint& aPoint2);
  // The larger of |dX| and |dY|.
  static double MaxHorVerDistanceBetweenPoints(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
  static double LineLength(const TLineDouble& TheLine);
  // To the infinite line through TheLine; a line whose x values differ by
  // at most 1e-8 counts as vertical.
  static double DistancePointToLine(const TCoordinatePoint& ThePoint, const TLineDouble& TheLine);
  // To the segment: to the nearer end beyond the ends, to the only point of
  // a segment whose ends coincide.
  static double DistancePointToLineEx(const TCoordinatePoint& aPoint, const TLineDouble& aLine);
  // To the line through aLinePoint with the direction aLineAngle degrees
  // counted from the X axis towards the Y axis.
  static double DistancePointToLine(const TCoordinatePoint& aLinePoint, double aLineAngle,
                                    const TCoordinatePoint& aPoint);
  // The foot of the perpendicular from aPoint on that line.
  static TCoordinatePoint ClosestPointOnLine(const TCoordinatePoint& aLinePoint, double aLineAngle,
                                             const TCoordinatePoint& aPoint);
  // The foot of the perpendicular on the infinite line through aLine;
  // aPoint itself when the line has no direction.
  static TCoordinatePoint ClosestPointOnLine(const TLineDouble& aLine, const TCoordinatePoint& aPoint);

  // ---- points

  static TCoordinatePoint PointBetween(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
  // (1 - aT) x aPoint1 + aT x aPoint2
  static TCoordinatePoint PointBetweenEx(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                                         double aT);
  // aPoint1 reflected through aPoint2.
  static TCoordinatePoint PointExtended(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
  // X raised to Left, then lowered to Right; Y likewise with Top and Bottom.
  static TCoordinatePoint ForcePointInBoundingBox(const TDoubleRect& aBB, const TCoordinatePoint& aPoint);

  // ---- boxes

  static TDoubleRect MakeBoundingBox(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2);
  static TDoubleRect MakeBoundingBoxFromSinglePoint(const TCoordinatePoint& aPoint);
  static TDoubleRect MergeBoundingBoxes(const TDoubleRect& aBB1, const TDoubleRect& aBB2);
  static TDoubleRect MergeBoundingBoxAndPoint(const TDoubleRect& aBB, const TCoordinatePoint& aPoint);
  // Each side moved outwards by aMargin.
  static TDoubleRect BoundingBoxAddMargin(const TDoubleRect& aRect, double aMargin);
  // The box of the control points, not of the curve.
  static TDoubleRect BezierGlyfBoundingBox(const TBezierQuadratic& TheBezier);
  static TDoubleRect BezierCubicGlyfBoundingBox(const TBezierCubic& TheBezier);
  // Edges included; the box is not normalised, so a box whose Left exceeds
  // its Right holds no point.
  static bool PointInRect(const TDoubleRect& TheRect, const TCoordinatePoint& ThePoint);
  // The box normalised, grown by Margin on every side, then PointInRect.
  static bool PointInRectMargin(const TDoubleRect& TheRect, const TCoordinatePoint& ThePoint, double Margin);
  // The point is within aMargin of one of the four lines that carry the
  // sides, whatever its other coordinate.
  static bool PointOnBoundingRect(const TDoubleRect& aRect, const TCoordinatePoint& aPoint, double aMargin);
  // True unless aBB1 lies wholly and strictly on one side of aBB2: boxes
  // that touch overlap.
  static bool OverlappingBoundingBoxesReal(const TDoubleRect& aBB1, const TDoubleRect& aBB2);
  // The control-point boxes of both curves, each grown by 1e-5.
  static bool OverlappingBoundingBoxes(const TBezierQuadratic& TheBezier1, const TBezierQuadratic& TheBezier2);
  static bool OverlappingBoundingBoxesCubic(const TBezierCubic& TheBezier1, const TBezierCubic& TheBezier2);
  static bool OverlappingBoundingBoxesQuadraticCubic(const TBezierQuadratic& TheBezier1,
                                                     const TBezierCubic& TheBezier2);
  // The control-point box grown by 1e-5 is not wholly on one side of the
  // segment's x or y range.
  static bool OverlappingBoundingBoxAndLine(const TBezierQuadratic& TheBezier, const TLineDouble& TheLineDouble);
  // The same for a cubic, with the box grown by 0.001.
  static bool OverlappingBoundingBoxBezierCubicAndLine(const TBezierCubic& TheBezier,
                                                       const TLineDouble& TheLineDouble);

  // ---- lines

  // The crossing of the two infinite lines. SameLine: both ends of line2
  // lie on the line through line1 (cross product within 1e-7). Parallel
  // lines (the determinant within 1e-7) cross only when they are the same
  // line, at line2's first point.
  static bool IntersectingFullLines(const TLineDouble& line1, const TLineDouble& line2,
                                    TCoordinatePoint& TheCrossPoint, bool& SameLine);
  static bool IntersectingFullLines(const TLineDouble& line1, const TLineDouble& line2,
                                    TCoordinatePoint& TheCrossPoint);
  // The crossing of two segments, ignoring crossings at the points of
  // aExcludes. The first rule that applies decides: a shared end point
  // (the first segment's first end, then its second); then the boxes must
  // meet and the infinite lines cross; a crossing must lie within both
  // boxes grown by 1e-4; for a collinear overlap its start, or its end when
  // the start is excluded.
  static bool IntersectingLines(const TLineDouble& aLine1, const TLineDouble& aLine2,
                                const TCoordinateList& aExcludes, TCoordinatePoint& aCrossPoint);
  // The first two crossings of the infinite line through aLine with the
  // lines through the rectangle's left, right, top and bottom sides, in
  // that order of preference; not limited to the rectangle's extent.
  static bool SegmentInRect(const TLineDouble& aLine, const TDoubleRect& aRect, TLineDouble& aSegment);
  // The guideline through TheLineD across vRect: a vertical one from Bottom
  // to Top, a steep one (|slope| > 1) from its crossing with y = Bottom to
  // that with y = Top, any other from x = Left to x = Right.
  static TLineDouble GetDiagonalGuidelineSegment(const TDoubleRect& vRect, const TLineDouble& TheLineD);
  // The two lines meet at line1's second point and the outline turns back
  // vertically there.
  static bool IsLocalTopOrBottomLL(const TLineDouble& line1, const TLineDouble& line2,
                                   const TCoordinatePoint& TheCrossPoint);
  // Two pairs of rays leaving the same point touch without passing through
  // each other; rays in the same direction make it false.
  static bool TouchingCrossAreas(const TCrossArea& aArea1, const TCrossArea& aArea2);

  // ---- flatness and halving

  // A piece of a quadratic whose parameter interval has the length aTDiff
  // counts as its chord: aTDiff <= 0.01 and the control point lies within
  // 1e-4 of the chord.
  static bool Flat(const TBezierQuadratic& TheBezier, double aTDiff);
  // A cubic piece: aTDiff <= 0.01 and either the control polygon is shorter
  // than 0.01, or aTDiff <= 1e-4 and the second differences of the control
  // points add up to less than 0.05.
  static bool FlatCubic(const TBezierCubic& TheBezierCubic, double aTDiff);
  // The halves at t = 0.5.
  static void SubDivideBezier(const TBezierQuadratic& TheBezier, TBezierQuadratic& TheBezierLeft,
                              TBezierQuadratic& TheBezierRight);
  static void SubDivideBezierCubic(const TBezierCubic& TheBezier, TBezierCubic& TheBezierLeft,
                                   TBezierCubic& TheBezierRight);

  // ---- crossings of curves
  //
  // The crossings are appended to the match list the caller passes (the
  // curve's parameter, or both parameters, and the point); no crossing is
  // reported at a point of aExcludes. aIntersectingPoints is not used. A
  // curve or segment with a coordinate that is not a finite number crosses
  // nothing.

  static void IntersectingBezierWithDoubleLine(const TBezierQuadratic& aBezier, const TLineDouble& aLine,
                                               const TCoordinateList& aExcludes,
                                               const TCoordinateList& aIntersectingPoints,
                                               TIntersectingLineBezier& aIntersectingLineBezier);
  static void IntersectingBezierCubicWithDoubleLine(const TBezierCubic& aBezier, const TLineDouble& aLine,
                                                    const TCoordinateList& aExcludes,
                                                    const TCoordinateList& aIntersectingPoints,
                                                    TIntersectingLineBezier& aIntersectingLineBezier);
  // Identical curves give the one match (1, 1) at the common end; a curve
  // and its reverse give none.
  static void IntersectingBeziers(const TBezierQuadratic& aBezier1, const TBezierQuadratic& aBezier2,
                                  const TCoordinateList& aExcludes, const TCoordinateList& aIntersectingPoints,
                                  TIntersectingBeziers& aIntersectingBeziers);
  static void IntersectingBezierQuadraticCubic(const TBezierQuadratic& aBezier1, const TBezierCubic& aBezier2,
                                               const TCoordinateList& aExcludes,
                                               const TCoordinateList& aIntersectingPoints,
                                               TIntersectingBeziers& aIntersectingBeziers);
  static void IntersectingBeziersCubic(const TBezierCubic& aBezier1, const TBezierCubic& aBezier2,
                                       const TCoordinateList& aExcludes,
                                       const TCoordinateList& aIntersectingPoints,
                                       TIntersectingBeziers& aIntersectingBeziers);
  // Points of the curve whose distance from aCircleMid is within 3 of the
  // radius, found by halving down to a parameter step of 1e-4; points closer
  // than 5 to each other count once (the one nearer the circle stays); at
  // most four; only the first two are in parameter order.
  static TIntersectingData IntersectingBezierWithCircle(const TBezierQuadratic& TheBezier,
                                                        const TCoordinatePoint& aCircleMid, double aCircleRadius);
  static TIntersectingData IntersectingBezierCubicWithCircle(const TBezierCubic& TheBezier,
                                                             const TCoordinatePoint& aCircleMid,
                                                             double aCircleRadius);

  // ---- nearest points

  // The foot of the perpendicular from aPoint on the line through the
  // segment (the segment's only point when its ends coincide), found when
  // aPoint lies in the segment's box grown by aMargin and the foot within
  // aMargin of it; a negative aMargin accepts any distance. The foot need
  // not lie between the ends.
  static TNearestPointOnLineResult FindNearestPointOnLine(const TLineDouble& TheLineDouble,
                                                          const TCoordinatePoint& aPoint, double aMargin,
                                                          const TNearestPointOnLineResult& aInput = {});
  // The nearest point of a quadratic within aMargin (a negative margin finds
  // nothing). A curve whose control point lies within 0.5 of its chord
  // counts as the chord (TPossible 0.5). The result starts as the input with
  // Distance 9999. TStart and TEnd are not used.
  static TNearestPointOnBezierQuadraticResult FindNearestPointOnBezierMargin(
      const TBezierQuadratic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
      double aMargin, const TNearestPointOnBezierQuadraticResult& aInput = {});
  // With the margin 3.
  static TNearestPointOnBezierQuadraticResult FindNearestPointOnBezier(
      const TBezierQuadratic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
      const TNearestPointOnBezierQuadraticResult& aInput = {});
  // The nearest point of a cubic between TStart and TEnd by sampling in 40
  // steps, refined around the best sample while the step exceeds 1e-4.
  // Taken when it lies within aMargin (a negative margin accepts any
  // distance) and the input is not found or farther; nothing when aPoint is
  // not in the control-point box grown by a non-negative aMargin.
  static TNearestPointOnBezierCubicResult FindNearestPointOnBezierCubicMargin(
      const TBezierCubic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd, double aMargin,
      const TNearestPointOnBezierCubicResult& aInput = {});
  static TNearestPointOnBezierCubicResult FindNearestPointOnBezierCubic(
      const TBezierCubic& TheBezier, const TCoordinatePoint& aPoint, double TStart, double TEnd,
      const TNearestPointOnBezierCubicResult& aInput = {});

  // ---- the cubic equation

  // The real roots of a t^3 + b t^2 + c t + d = 0 into aSolutions, which is
  // emptied first; true when there is any. With |a| <= 1e-4 the equation
  // counts as quadratic, and with b within 1e-7 of zero as linear.
  static bool SolveCubicEquation(double a, double b, double c, double d, TSolutions& aSolutions);

  // ---- extremes and boxes

  // Appends the parameters strictly inside the curve where X, then Y, has
  // an extreme, and sorts the whole list ascending.
  static void CalcExtremesQuadratic(TExtremes& vExtremes, const TBezierQuadratic& aBezier);
  static void CalcExtremesCubic(TExtremes& vExtremes, const TCoordinatePoint& aPoint1,
                                const TCoordinatePoint& aPoint2, const TCoordinatePoint& aPoint3,
                                const TCoordinatePoint& aPoint4);
  // The tight box of the curve (not of its control points).
  static TDoubleRect MakeBoundingBoxFromQuadratic(const TBezierQuadratic& aBezier);
  static TDoubleRect MakeBoundingBoxFromCubic(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                                              const TCoordinatePoint& aPoint3, const TCoordinatePoint& aPoint4);

  // ---- quadratic contour points

  // The quadratic pieces aPoint1-aPoint2-aPoint3 and aPoint3-aPoint4-aPoint5
  // turn in opposite directions (each by more than 0.1 degrees).
  static bool IsInflection(const TCoordinatePoint& aPoint1, const TCoordinatePoint& aPoint2,
                           const TCoordinatePoint& aPoint3, const TCoordinatePoint& aPoint4,
                           const TCoordinatePoint& aPoint5);
  // The on-curve aPoint3 between the control points aPoint2 and aPoint4 can
  // go: it is no extreme, lies within 1 of the line between the controls,
  // and the curves on both sides move by less than 0.5 without it.
  static bool IsRedundantOnBetweenOffs(const TTrueTypePoint& aPoint1, const TTrueTypePoint& aPoint2,
                                       const TTrueTypePoint& aPoint3, const TTrueTypePoint& aPoint4,
                                       const TTrueTypePoint& aPoint5);
};

}  // namespace quillane
