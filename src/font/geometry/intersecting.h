// TIntersecting: the plane geometry every contour operation rests on.
// It holds no state and is never instantiated: every operation is a static
// member working only on its arguments, so any thread may call any of them
// at any time. The lists passed in (exclusion lists) belong to the caller
// and are not locked.
//
// The operations are grouped by topic over several source files: the
// primitives and the straight-line operations are in intersecting_lines.cpp;
// the curve operations join the same class in files of their own.
//
// Lengths are font units and every tolerance is absolute, not relative to
// the size of the figure. Boxes that operations build keep Left <= Right
// and Top <= Bottom (Top is the smaller y); boxes that operations receive
// are not normalised unless said so. A line given as a TLineDouble runs
// from its first to its second point.
#pragma once

#include <utility>

#include "font/primitives/coordinate_list.h"
#include "font/primitives/font_records.h"
#include "font/primitives/geometry.h"
#include "rtl/types.h"

namespace quillane {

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
};

}  // namespace quillane
