// TContour: a ring (or, when open, a chain) of points on and off the curve,
// in either curve flavour of the engine: quadratic contours as TrueType
// stores them, cubic contours as CFF stores them.
//
// How the points read as segments (GetSegment): the points form a ring, so
// the point after the last is the first.
// - Quadratic: a segment runs from an on-curve point straight to the next
//   on-curve point (a line) or over one control point to an on-curve point.
//   Two consecutive control points imply an on-curve point halfway between
//   them (it has no point object; the segment reports it with ttpfVirtual in
//   FlagsFirst or FlagsLast), so a contour may consist of control points only.
// - Cubic: a line (two on-curve points) or a curve (on, two controls, on). A
//   lone control point between on-curve points, three consecutive control
//   points, and a start at a control point begin no segment (stUndefined);
//   the walk skips them.
//
// Ownership: while OwnsObjects is set (the default) every point removed from
// the list (deleting, clearing, loading, Assign, destruction) is freed at
// that moment; extracting, moving, exchanging, reversing and SetFirstPoint
// free nothing. A caller that keeps a reference to a point must not remove it
// from an owning contour.
//
// The two stream forms: integers big-endian, coordinates native
// little-endian Doubles, a Boolean one byte (any non-zero byte is true).
//   Internal (outline data): curve kind uint16, closed byte, count uint16,
//   then per point X, Y, on-curve byte (5 + 17 n bytes).
//   Project (paths): curve kind uint16, closed byte (read only from project
//   version 3 on, always written), count int32 (n <= 0: none), then per
//   point on-curve uint16 (1 is on), X, Y (18 bytes a point).
// The flags, OwnsObjects, the direction cache and the recommendation fields
// are not stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font/geometry/contour_segments.h"
#include "font/geometry/contour_types.h"
#include "font/geometry/intersecting.h"
#include "font/geometry/math_ex.h"
#include "font/glyph/point_object_list.h"
#include "font/primitives/font_records.h"
#include "rtl/streams.h"

namespace quillane {

// The state of the walk that rebuilds the corners after a thickness change.
class TContourFixCorners {
 public:
  TContour* Contour = nullptr;  // not owned: the contour being rebuilt
  int32_t SkipCount = 0;        // coming segments to pass over
};

class TContour : public TPointObjectList<TTrueTypePoint> {
 public:
  // An empty, closed, owning contour of that curve kind.
  explicit TContour(TBezierCurve aBezierCurve);
  // Clears the list (an owning contour frees its points).
  ~TContour() override;

  bool OwnsObjects() const { return fOwnsObjects; }
  void SetOwnsObjects(bool aValue) { fOwnsObjects = aValue; }
  bool Closed() const { return fClosed; }
  void SetClosed(bool aValue) { fClosed = aValue; }
  void ToggleOpenContour() { fClosed = !fClosed; }
  // A cache written only by UpdateDirection; cdClockwise until then.
  TContourDirection ContourDirectionTmp() const { return fContourDirectionTmp; }

  // Written by the outline set's compatibility check for the caller that
  // aligns masters; nothing here reads them.
  int32_t RecommendedStartPoint = 0;
  bool RecommendedChangeDirection = false;
  bool RecommendedSwap = false;

  // ---- building and copying

  // Appends a new point that is a copy of Value (coordinate, on-curve flag
  // and flags); returns it.
  TTrueTypePoint* AddCopy(const TTrueTypePoint& Value);
  // Moves every point object of aContour to the end of this contour, then
  // makes aContour non-owning (for good) and clears it without freeing the
  // points. Moving a contour into itself changes nothing.
  void AddFromContour(TContour& aContour);
  // Replaces all points by copies of Source's points and takes its curve kind
  // and closed flag; OwnsObjects, the direction cache and the recommendation
  // fields stay. Assigning a contour to itself changes nothing.
  void Assign(const TContour& Source);
  // Appends PointB and PointC as control points and PointD on the curve (the
  // start PointA is the current last point).
  void AddCubic(const TBezierCubic& aCubic);
  // Appends PointA on the curve, then PointB and PointC as control points
  // (the end PointD is whatever point follows).
  void AddCubicABC(const TBezierCubic& aCubic);

  // ---- streams

  // Loading clears the contour, takes the curve kind from the low byte of
  // its 16-bit value and appends the points without flags. A count of
  // points the stream does not hold, a curve kind other than quadratic or
  // cubic and a point the point reader refuses (see TTrueTypePoint) raise
  // FontException and leave the contour as it was; so in the project form.
  void LoadFromStream(TStream& StreamData);
  // A contour of more than 65535 points does not fit the 16-bit count and
  // raises FontException before anything is written.
  void SaveToStream(TStream& StreamData) const;
  // aVersion is the version of the enclosing project data: the closed byte
  // is read only when it is above 2 (otherwise Closed keeps its value).
  void LoadFromProjectStream(TStream& StreamData, uint32_t aVersion);
  // Always the newest layout.
  void SaveToProjectStream(TStream& StreamData) const;

  // ---- segments

  // The segment that starts at point aIndex (read through RealIndex);
  // aIndex is advanced past it. FontException on an empty contour.
  TContourSegment GetSegment(int32_t& aIndex) const;
  // GetSegment on a copy of the index; a negative index first has the point
  // count added.
  TContourSegment GetSegmentAt(int32_t aIndex) const;

  // Walks the segments whose start index lies in aFirst .. aLast (see the
  // header of contour_segments.h). Nothing happens when aFirst >= Count or
  // aLast < aFirst.
  template <class TData, TContourGetSegmentProc<TData> TProc>
  void IterateSegmentsRange(int32_t aFirst, int32_t aLast, TProc&& aCallback, TData& aData) const;
  template <class TData, TContourGetSegmentProc<TData> TProc>
  void IterateSegments(TProc&& aCallback, TData& Data) const {
    IterateSegmentsRange(0, Count() - 1, aCallback, Data);
  }

  // SVG path data: "M" with the absolute start, then relative "l", "q" and
  // "c" commands of rounded coordinates (halves to even), a repeated command
  // without its letter, a blank before every further number unless it
  // starts with a minus sign, and " z" at the end of a closed contour.
  // aSingleLine is recorded in the walk's state but does not change the
  // text.
  std::string ToPath(bool aSingleLine) const;

  // ---- points

  // Every point's flags cleared; an on-curve point then gets ttpfPrevIsOff
  // (ttpfNextIsOff) when its predecessor (successor) in the ring is off.
  void InitFlags();
  // When the first point is off the curve, the second or else the third
  // point, if on the curve, becomes the first (the ring is rotated).
  void StartWithON();
  // The point at RealIndex(aIndex); IsSmooth only for an on-curve point of
  // a contour of more than two points whose neighbours are collinear with
  // it or mirror images through it.
  TPointInfo GetPointInfo(int32_t aIndex) const;
  // Some point (an on-curve one, when OnCurveOnly) has the same rounded X
  // and rounded Y (halves to even); false for an empty contour.
  bool CoordinateExists(const TCoordinatePoint& TheCoordinate, bool OnCurveOnly) const;
  // cdsAll when every point is marked for deletion (an empty contour too),
  // cdsSome when some are, else cdsNone.
  TContourDeletionState ContourDeletionState() const;
  void TransMatrix(const TCM& aTransformationMatrix);
  void TransMatrixComplete(TCM aTransformationMatrix);
  void TestJoinCubic() {}
  // ContourDirectionTmp := ContourDirection.
  void UpdateDirection() { fContourDirectionTmp = ContourDirection(); }

  // ---- thickness and corner extension (contour_thickness.cpp)

  // Moves every edge by SizeX horizontally and SizeY vertically along its
  // normal (positive values make the shape bolder) and rebuilds the corners:
  // a sharp corner whose moved edges would meet far beyond it is cut by two
  // points, an inner one whose moved edges overlap is trimmed at their
  // crossing. The points come out without flags; implied quadratic points
  // stay implied. Nothing happens for an empty contour.
  void ChangeThickness(int32_t SizeX, int32_t SizeY);
  // Every on-curve point marked ttpfExtendCorners is doubled and both
  // segments at it are prolonged about 40 units beyond it, so that they
  // cross (the overlap removal later makes the corner sharp). The mark is
  // removed from every point.
  void ExtendCorners();
  // The corner at aIndex as ExtendCorners treats it; a control point only
  // loses its mark.
  void ExtendCorner(int32_t aIndex);
  // Quadratic contours: the implied midpoint of every two neighbouring
  // control points (round the ring) becomes an on-curve point flagged
  // ttpfVirtual.
  void AddVirtualOnCurves();

  // ---- extremes, inflections and boxes (contour_extremes.cpp)

  // Cuts the curves at their horizontal and vertical extremes (with Local
  // at every extreme, otherwise only where the curve leaves
  // TheVisualGlyphBoundingBox) and counts the new nodes; the extreme points
  // go into TheIntersectingPoints when given. True when any was found; with
  // PerformMethod the contour then takes the rebuilt points (without flags).
  // Points that begin no segment (the tail of an open contour, a lone cubic
  // control point) are carried over unchanged. aRound rounds the
  // neighbouring segment that decides whether an implied quadratic point is
  // itself an extreme.
  bool InsertOnCurveExtremePoints(bool PerformMethod, TCoordinateList* TheIntersectingPoints, bool Local, bool aRound,
                                  const TDoubleRect& TheVisualGlyphBoundingBox);
  // The first cubic segment (in walk order) with an inflection in
  // [0.01, 0.99]: its FirstIndex and the solver's first parameter.
  TInflectionItem FindFirstInflection() const;
  // All points; (0, 0, 0, 0) for an empty contour.
  TDoubleRect CalculateFullBoundingBox() const;
  // The on-curve points, for a quadratic contour with the implied
  // midpoints of two consecutive control points; (0, 0, 0, 0) when none.
  TDoubleRect CalculateBoundingBoxOn() const;
  // The drawn outline with the extremes of its curves; (0, 0, 0, 0) when no
  // segment is visited.
  TDoubleRect CalculateVisualBoundingBox() const;
  // The same after every defining point of a segment is mapped by the skew
  // record's matrix (and rounded to whole units).
  TDoubleRect VisualBoundingBoxSkewed(const TSkewRecord& aSkewRecord) const;
  // The full box is less than 0.1 wide and less than 0.1 high.
  bool IsTiny() const;
  // From the total turn of a copy with nodes at every curve extreme:
  // cdClockwise for a turn >= 0, else cdCounterClockwise; never cdUnknown.
  TContourDirection TryGetContourDirection() const;

  // ---- construction, splitting and repair (contour_construction.cpp)

  // New points carry no flags unless given. An insertion index outside
  // 0 .. Count raises EArgumentOutOfRangeException and changes nothing.
  TTrueTypePoint* AddNewCoordinatePoint(const TCoordinatePoint& aPoint, bool OnCurve, TTrueTypePointFlags aFlags = {});
  void AddNewPoint(int32_t X, int32_t Y, bool OnCurve);
  void AddNewPointDouble(double X, double Y, bool OnCurve);
  TTrueTypePoint* InsertNewCoordinatePoint(int32_t Index, const TCoordinatePoint& aPoint, bool OnCurve);
  // Right after (before) aCurrentPoint; a point that is not in this contour
  // raises FontException and nothing is inserted.
  TTrueTypePoint* InsertNewCoordinatePointAfter(const TTrueTypePoint* aCurrentPoint, const TCoordinatePoint& aPoint,
                                                bool OnCurve);
  TTrueTypePoint* InsertNewCoordinatePointBefore(const TTrueTypePoint* aCurrentPoint, const TCoordinatePoint& aPoint,
                                                 bool OnCurve);
  void InsertNewOnCurveCoordinatePoint(int32_t Index, const TCoordinatePoint& aPoint);
  void InsertNewPointDouble(int32_t Index, double X, double Y, bool OnCurve);

  // Replaces the points by an ellipse around (aCX, aCY) with the radii aRX
  // and aRY: 8 nodes and 8 controls (quadratic) or 4 nodes and 8 controls
  // (cubic), starting at the bottom and running through the left side.
  void AsEllipse(double aCX, double aCY, double aRX, double aRY);
  // Every coordinate to a whole number (halves to even).
  void RoundCoordinates();
  // Every coordinate to aDecimals decimals (whole numbers for 0 or less),
  // halves to even on the scaled value; a coordinate whose scaled value is
  // no finite number stays as it is.
  void RoundCoordinatesEx(int32_t aDecimals);
  void MovePoints(double DiffX, double DiffY);
  // Every point's flags become exactly {ttpfOriginal}.
  void MarkAllOrg();
  // Rotates the ring so that the lowest on-curve point (by rounded Y; of
  // equal ones the rightmost by rounded X, then the first) comes first.
  void StartWithOnAtBottomLeft();
  // Simplifies a contour of two or more points within aTolerance with one
  // TOutlineOptimizer (outline_optimizer.h); aForceOnCurveExtremePoints
  // puts nodes at the extremes of a cubic contour first.
  void OptimizeContour(double aTolerance, bool aForceOnCurveExtremePoints);
  // Appends the way back along the points (three or more): an open stroke
  // runs out and back, a closed contour once round each way. A cubic
  // contour that would start or end the way back at a control point is
  // left alone.
  void PerformDoubleStroke();
  // Moves the points aStart .. aEnd - 1 to the end of aContour; with aEnd <
  // aStart the run wraps: aStart .. Count - 1, then 0 .. aEnd - 1. The
  // points are extracted, not freed. Indexes outside 0 .. Count raise
  // EArgumentOutOfRangeException before anything moves.
  void MoveRangeTo(TContour& aContour, int32_t aStart, int32_t aEnd);

  // Between every two neighbouring on-curve points (the last pairs with the
  // first): two controls at 1/3 and 2/3, flagged ttpfVirtual (cubic), or
  // one at the midpoint without flags (quadratic).
  void AddOffCurvesBetweenOnCurves();
  // Quadratic: an on-curve midpoint between every two neighbouring controls.
  void AddOnCurvesBetweenOffCurves();
  // The same, each new point flagged ttpfMarkForDeletion and ttpfVirtual.
  void FixOffOff();
  // Cubic: a lone control point between two nodes is doubled; the middle
  // of three controls gets an on-curve copy in front of it.
  void ForceValidCurve();
  // Quadratic contours of three or more points: repairs two controls at one
  // rounded position (or a control on its node); true when anything
  // changed.
  bool FixDuplicateKnots();

  // Splits the segment passing within aMargin of aPos at its nearest point;
  // true with aPointIndex at the new on-curve point.
  bool SplitContourSegmentAtPos(const TCoordinatePoint& aPos, double aMargin, int32_t& aPointIndex);
  // Replaces the cubic segment starting at aInflectionItem.Index (points
  // read through RealIndex) by its two halves at aInflectionItem.T, as new
  // point objects (clamped). A contour of fewer than four points holds no
  // cubic: FontException, nothing changes.
  void SplitCubicCurve(const TInflectionItem& aInflectionItem);
  // Bends the segment passing within aMargin of aPosStart so that it passes
  // through aPosEnd; true when a segment was found. The curve parameter of
  // the grip is held to 0.01 .. 0.99, so a grip at a node bends strongly
  // instead of dividing by zero.
  bool PerformSegmentMove(const TCoordinatePoint& aPosStart, const TCoordinatePoint& aPosEnd, double aMargin);

  // The steps of the compatible conversion to quadratic curves: the first
  // collects per segment position the largest number of quadratic pieces
  // any master needs; the second appends each segment to the state's
  // contour (a quadratic raised to a cubic, a cubic as that many pieces).
  void CompatConvertInitSegmentProc(const TContourSegment& aSegment, TContourIterationCompatConvertInit& aData,
                                    bool& Abort) const;
  void CompatConvertApplySegmentProc(const TContourSegment& aSegment, TContourIterationCompatConvertApply& aData,
                                     bool& Abort) const;

  // ---- point deletion and redundant points (contour_deletion.cpp)

  // Deletes, last to first, every point whose flags contain aFlag.
  void DeleteByFlag(TTrueTypePointFlag aFlag);
  // Deletes the last point when it repeats the first (EqualFirstLastOn).
  void DeleteLastPointIfEqualToFirst();
  // Deletes (last to first) the on-curve points between two controls that
  // the quadratic curves would pass through anyway; nothing for fewer than
  // three points.
  void DeleteRedundantOnBetweenOffs();
  // Records, as (TheContourIndex, point index), the points of straight runs
  // that can go: the points between two on-curve anchors that lie on the
  // line between them (within 0.01; a node further off only with
  // AllowOnCurveDiagonals and up to the on-curve maximum, a control point
  // only with AllowOffCurveDiagonals and up to the off-curve maximum), and
  // an anchor that repeats the run's other end. Suspicious points
  // (overshooting controls, a line folding back along a curve's tangent)
  // go to aSuspiciousPoints. Either selection may be absent. True when a
  // redundant point was found; false for fewer than three points.
  bool CheckRedundantPoints(int32_t TheContourIndex, TPointSelection* aRedundantPoints,
                            TPointSelection* aSuspiciousPoints, bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                            double TheMaximumRedundantOnCurvePointDistance,
                            double TheMaximumRedundantOffCurvePointDistance) const;
  // Deletes the points CheckRedundantPoints finds (highest index first,
  // each only while more than one point is left); true when it found any.
  bool RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                             double TheMaximumRedundantOnCurvePointDistance,
                             double TheMaximumRedundantOffCurvePointDistance);
  // The same with both diagonal options allowed.
  bool DeleteRedundantPoints(double aMaximumRedundantOnCurvePointDistance,
                             double aMaximumRedundantOffCurvePointDistance);
  // Collapses tiny bumps (on, control, on within 6 units, the control within
  // 1 of the chord) to the chord's midpoint, unless a neighbouring
  // axis-parallel edge would bend.
  void RemoveCloseOnOffOn();
  // Cubic contours: completes the caller's deletion marks so that deleting
  // a node also takes the two control points beside it (and a control that
  // would be left alone), letting the outer controls form one curve.
  // Quadratic contours are left as they are.
  void DeleteSelectedPointsPrepare();
  // Deletes the points marked for deletion. With aSmart the curves beside a
  // deleted node are refitted first so that the outline keeps its course
  // (cubic: within aMargin, keeping the outer tangents; quadratic: the
  // midpoint of the two tangent-based control points). A cubic control point
  // left alone between two nodes gets a partner (from the flags of an
  // earlier InitFlags).
  void DeleteSelectedPointsPerform(bool aSmart, double aMargin);
  // Quadratic contours: deletes every on-curve point that lies exactly
  // halfway between the two controls beside it, flagged virtual or not.
  void DeleteVirtualsEx();
  // Quadratic contours of more than two points: records (aElementIndex,
  // index) of every control point at the rounded position of a neighbour
  // where at least one of its neighbours is a control point.
  void CheckDuplicateKnots(int32_t aElementIndex, TPointSelection& aDuplicateKnots) const;
  // Reverses the point order and keeps the start point (more than two
  // points).
  void ChangeDirection();
  // A closed contour of more than two points that starts and ends on the
  // curve gets its first point appended (the closing point made explicit).
  void PerformSingleStroke();
  // Splits the first segment (on, control, on) at TheT (0.001 .. 0.999)
  // into two quadratics whose controls lie on the tangents at the split
  // point. Fewer than three points: EArgumentOutOfRangeException.
  void AddPoint(double TheT);

  // ---- curve-kind conversion and compatibility (contour_conversion.cpp)

  // Converts the contour to aBezierCurve when it is of the other kind:
  // quadratics become their exact cubics, cubics quadratics within
  // aTolerance; the point order is then reversed (quadratic contours run
  // clockwise, cubic ones counter-clockwise). The new points carry no
  // flags. Every segment is converted, an open contour's closing one
  // included, and the contour stays open.
  void SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance);
  // The compatible conversion of the corresponding contours of several
  // masters: Init on every master with one list raises, per segment
  // position, the entry to the number of quadratic pieces the segment
  // needs; Apply on every master then converts each cubic segment into
  // exactly that many pieces, so the masters keep one point structure.
  // Apply leaves a contour that is already quadratic unchanged; a list
  // shorter than the contour's segments raises EArgumentOutOfRangeException
  // and changes nothing.
  // aFits, when given, keeps the pieces Init fitted for each segment, which
  // Apply takes where it converts a segment into as many.
  void CompatConvertToQuadraticInit(TIntegerList& aMaxSegments, double aTolerance,
                                    std::vector<TQuadraticPieces>* aFits = nullptr);
  void CompatConvertToQuadraticApply(TIntegerList& aMaxSegments, double aTolerance,
                                     const std::vector<TQuadraticPieces>* aFits = nullptr);
  // The same point count and the same on-curve pattern.
  bool CompatibleNodes(const TContour& aContour) const;
  // The same curve kind.
  bool CompatibleFlavour(const TContour& aContour) const;
  // The same point count and fewer than one edge in six turned by roughly
  // a right angle (75 .. 105 degrees) between the two contours.
  bool CompatibleAngles(const TContour& aContour) const;
  // The start point and direction that pair the points of aContour best
  // with this contour's (the lowest score of centred distances); Valid
  // false when the counts differ, this contour is empty, no alignment keeps
  // the on-curve pattern, or either visual box is narrower than 1.5. When
  // the reverse direction scores better, it is taken only where the two
  // contours' ContourDirectionSure are not the same clockwise or
  // counter-clockwise.
  TComparedContours CompareEx(const TContour& aContour) const;
  // The sum of the distances of corresponding points (aComparedContours'
  // alignment), each relative to its contour's reference point; -1 when A
  // is empty or the counts differ.
  static double ContourMatchDistance(const TComparedContours& aComparedContours, const TContour& A, const TContour& B,
                                     const TCoordinatePoint& aReferenceA, const TCoordinatePoint& aReferenceB);
  // The same kind and count, and the points coincide (rounded coordinates
  // and on-curve flag) from some start offset, forwards or backwards.
  bool Equals(const TContour& OtherContour) const;

  // ---- point transforms (contour_transform.cpp)

  // The rule marks (ttpIsSmooth, ttpfG1, ttpfC1, ttpfG1BS, ttpfC1BS,
  // ttpfAlign) on the points around the ttpfSelected ones, for a following
  // TransformSelectedPointsPerform with the same rules. Marks are only
  // added, never removed; with some rules the handles of a selected node
  // become selected too, so that they move with it. Nothing happens for
  // fewer than three points.
  void TransformSelectedPointsPrepare(TPointActions aActions);
  // Moves the selected points by the offset (or, with paSetPosX/paSetPosY,
  // sets that coordinate to it), then applies the marked rules: rounding,
  // on/off-curve switches, horizontal or vertical alignment, smooth and
  // mirrored handles and nodes kept on the line between their handles.
  void TransformSelectedPointsPerform(double aOffsetX, double aOffsetY, TPointActions aActions);
  // Both directions at the node aIndex (into it and out of it) lie within
  // 10 degrees of one axis; false where no segment (or a point) starts.
  bool AlmostHorizontalOrVerticalAtIndex(int32_t aIndex) const;

  // ---- direction and measurement (contour_direction.cpp)

  // From the total turn of a working copy with nodes at its curve extremes
  // (closed, adjacent duplicates removed): >= 180 clockwise, <= -180
  // counter-clockwise, otherwise cdUnknown.
  TContourDirection ContourDirection() const;
  // The direction only when the contour does not cross or touch itself
  // (its self-crossing split leaves exactly one contour) and turns by more
  // than 30 degrees; cdNotCalculated otherwise.
  TContourDirection ContourDirectionSure() const;
  // Quadratic contours run clockwise, cubic ones counter-clockwise.
  bool CommonDirection() const;
  // The total turn in degrees (about +360 for a simple clockwise contour);
  // 0 for fewer than three points. An open contour's last segment adds
  // nothing, not even the turn inside it.
  double CalcContourAngleInternal() const;
  // The angle between the incoming and the outgoing direction at the node
  // that starts a segment, in [0, 360]: 180 where the outline goes straight
  // on; 0 where no segment (or a point) starts.
  double AngleAtIndex(int32_t aIndex) const;

  // The mean of the points; (0, 0) for an empty contour.
  TCoordinatePoint CalcCenter() const;
  // The length along the segments.
  double CalcContourLength() const;
  // The smallest distance between the vertices of the two outlines
  // flattened to whole font units (TPolyPolyGon, subdivision factor 0.1);
  // -1 unless each flattens into exactly one polygon.
  double DistanceBetweenContours(const TContour& TheContour) const;
  // The points whose position differs from their predecessor's; 0 for an
  // empty contour, at least 1 otherwise.
  int32_t DiverseCount() const;
  // A coordinate rounds outside -32768 .. 32767 (or is no number).
  bool OutOfBounds() const;

  // PointInContourInternally or PointOnOutline.
  bool PointInContour(const TCoordinatePoint& aPoint, double aMargin) const;
  // Inside by the crossings of a horizontal line (even-odd), with nodes at
  // the curve extremes; aMargin is not used.
  bool PointInContourInternally(const TCoordinatePoint& aPoint, double aMargin) const;
  // The outline passes within aMargin of the point.
  bool PointOnOutline(const TCoordinatePoint& aPoint, double aMargin) const;
  // The two contours cross. Contours whose boxes are apart (or either
  // empty) give false at once; otherwise every segment of this contour is
  // tested against every segment of aContour. Without aFindAllIntersections
  // the test stops after the first segment of this contour that crosses.
  // Crossing points go to aIntersectingPoints, points where the outlines only
  // touch to aTouchingPoints (either may be absent); touches do not count.
  bool OverlapsWithContourInternaly(const TContour& aContour, bool aFindAllIntersections,
                                    TCoordinateList* aIntersectingPoints, TCoordinateList* aTouchingPoints) const;
  // The contour crosses itself; every crossing point goes to
  // aIntersectingPoints. Nodes shared by neighbouring segments do not count.
  bool SelfIntersecting(TCoordinateList& aIntersectingPoints) const;
  // This contour lies inside aContour: they do not cross, and a point of
  // this contour that is not a touching point lies inside aContour.
  bool InContour(const TContour& aContour) const;
  // The first candidate not in aPoints (HasEqual): the on-curve points, then
  // the midpoints of neighbouring on-curve points (round the ring), then
  // those of neighbouring control points, each in index order. False when
  // every candidate is in the list; aPoint then holds the last one tried
  // (unchanged when the contour has no candidate at all).
  bool GetPointNotInList(const TCoordinateList& aPoints, TCoordinatePoint& aPoint) const;
  // Two non-neighbouring on-curve points share a rounded position; the
  // first of each such pair goes into TheIntersectingPoints once.
  bool EqualCoordinates(TCoordinateList* TheIntersectingPoints) const;
  // More than one point, the first and the last on-curve at one position.
  bool EqualFirstLastOn() const;

  // The ring accessors need at least one point (FontException otherwise);
  // an index still outside the list after their wrapping rule raises
  // EArgumentOutOfRangeException.
  // The point at (aIndex + aOffset) mod Count, Count added to a negative
  // remainder.
  TTrueTypePoint* PointNear(int32_t aIndex, int32_t aOffset) const;
  // aIndex - 1, the last point for 0.
  TTrueTypePoint* PointBefore(int32_t aIndex) const;
  // aIndex + 1, the first point when that is Count.
  TTrueTypePoint* PointAfter(int32_t aIndex) const;
  // The points from aIndex1 forward to aIndex2, both included.
  int32_t NumberOfPointsInRange(int32_t aIndex1, int32_t aIndex2) const;
  // From aIndexCur + 1 forward (backward from aIndexCur - 1) over points
  // marked for deletion: true with aIndex at the first unmarked point (not
  // reduced to the list's range); false, with aIndex = aIndexCur, when the
  // walk comes back to the point at aIndexCur.
  bool NextNotMarkedForDeletion(int32_t aIndexCur, int32_t& aIndex) const;
  bool PreviousNotMarkedForDeletion(int32_t aIndexCur, int32_t& aIndex) const;

 protected:
  // Frees a removed point while the contour owns its points.
  void Notify(TTrueTypePoint* const& aItem, TCollectionNotification aAction) override;

 private:
  // GetSegment on an index held in 64 bits, so that the walk may run to the
  // top of the 32-bit range.
  TContourSegment SegmentAt(int64_t& aIndex) const;
  void PathSegmentProc(const TContourSegment& aSegment, TContourIterationPath& aData, bool& Abort) const;
  // The step of ChangeThickness that appends a working contour's segments
  // to aData.Contour, trimming the inner corners.
  static void FixCornersSegmentProc(const TContourSegment& aSegment, TContourFixCorners& aData, bool& Abort);

  // Where a segment passes within aData.Margin of aData.Point: the nearest
  // point and its curve parameter.
  struct TOutlineHit {
    bool Found = false;
    TCoordinatePoint Point;
    double T = 0;
  };
  static TOutlineHit FindOutlineHit(const TContourSegment& aSegment, const TContourIterationPointOnOutline& aData);
  // The outline-position step: finds the first segment near the point and,
  // with Process or ProcessMove, splits or bends it.
  void PointOnOutlineSegmentProc(const TContourSegment& aSegment, TContourIterationPointOnOutline& aData,
                                 bool& Abort);
  void SplitFoundSegment(const TContourSegment& aSegment, const TOutlineHit& aHit,
                         TContourIterationPointOnOutline& aData);
  // False, with nothing changed, for a segment that cannot be bent.
  bool MoveFoundSegment(const TContourSegment& aSegment, const TOutlineHit& aHit,
                        const TContourIterationPointOnOutline& aData);
  // A copy of the contour with on-curve points at every curve extreme.
  std::unique_ptr<TContour> CopyWithExtremes() const;
  // Reads a stored point count's worth of points, then replaces the points
  // with them; the count was checked against the stream.
  template <class TReadPoint>
  void ReplacePoints(TBezierCurve aCurve, int64_t aCount, TReadPoint aReadPoint);

  bool fOwnsObjects = true;
  bool fClosed = true;
  TContourDirection fContourDirectionTmp = cdClockwise;
};

// ---- curve routines of the contour module (all take points by value and
// keep no state)

// (1-t)^2 P0 + 2t(1-t) P1 + t^2 P2.
TCoordinatePoint PointOnQuadratic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                  double t);
TCoordinatePoint PointOnQuadratic(const TBezierQuadratic& aCurve, double t);
// (1-t)^3 P0 + 3(1-t)^2 t P1 + 3(1-t) t^2 P2 + t^3 P3.
TCoordinatePoint PointOnCubic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                              const TCoordinatePoint& P3, double t);
TCoordinatePoint PointOnCubic(const TBezierCubic& aCurve, double t);
// A point of the curve within 0.02 of its start: the point at t = 0.5,
// 0.25, ... until one lies that close (or t falls below 1e-4).
TCoordinatePoint QuadraticPointNearStart(const TBezierQuadratic& aCurve);
TCoordinatePoint CubicPointNearStart(const TBezierCubic& aCurve);
// The same for the end.
TCoordinatePoint QuadraticPointNearEnd(const TBezierQuadratic& aCurve);
TCoordinatePoint CubicPointNearEnd(const TBezierCubic& aCurve);
// 2 P2 - P3.
TCoordinatePoint MirrorPoint(const TCoordinatePoint& P2, const TCoordinatePoint& P3);
// When |P1 - P2| > 0.5 and |P2 - P3| > 0.5: the point on the line from P3
// through P2, beyond P2, at P1's distance from P2; otherwise P1.
TCoordinatePoint G1CounterpartPoint(const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                    const TCoordinatePoint& P3);
// The smoothness of node P2 between P1 and P3: 2 when the mirror image of P3
// through P2 lies within |P1 - P2| / 40 of P1; else 1 when the G1
// counterpart does; else 0.
int32_t SmoothnessClass(const TCoordinatePoint& P1, const TCoordinatePoint& P2, const TCoordinatePoint& P3);

// The alignment steps of the point transforms. AlignPointsQuadratic gives
// a node and its controls one rounded coordinate (Y when the controls lie
// wider apart in X than in Y, else X). AlignHandlesCubic puts each control
// point among a and c onto the horizontal or vertical through the node b,
// keeping its distance from b and its side.
void AlignPointsQuadratic(TTrueTypePoint& a, TTrueTypePoint& b, TTrueTypePoint& c);
void AlignHandlesCubic(TTrueTypePoint& a, const TTrueTypePoint& b, TTrueTypePoint& c);
// Moves b to its perpendicular foot on the line a - c, unless a and c
// coincide or the foot lies within 0.5 of b in both coordinates.
void ProjectOntoChord(const TCoordinatePoint& a, TCoordinatePoint& b, const TCoordinatePoint& c);
// Moves q to its perpendicular foot on the line p - r; q stays where p and
// r coincide (a handle lying on its node gives no direction).
void ProjectOntoLine(const TCoordinatePoint& p, TCoordinatePoint& q, const TCoordinatePoint& r);

// The five-point split of a quadratic at t (start, left control, split point,
// right control, end) and the seven-point split of a cubic (de Casteljau).
TQuadraticSplit SplitQuadraticAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                 double t);
TQuadraticSplit SplitQuadraticAt(const TBezierQuadratic& aCurve, double t);
TCubicSplit SplitCubicAt(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                         const TCoordinatePoint& P3, double t);
TCubicSplit SplitCubicAt(const TBezierCubic& aCurve, double t);
// The piece between t1 and t2. When t1 > t2, t1 < 0 or t1 = 1, all three
// points are the curve point at t1.
TBezierQuadratic SubQuadratic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                              double t1, double t2);
// The piece between t1 and t2; parameters outside 0 .. 1 prolong the curve
// (0 .. 2 doubles it).
TBezierCubic SubCubic(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                      const TCoordinatePoint& P3, double t1, double t2);
// The same curve over 0 .. 2: P0, 2 P1 - P0, 4 P2 - 4 P1 + P0.
TBezierQuadratic ExtendQuadraticRange(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                      const TCoordinatePoint& P2);
// The point at distance d beyond P2 on the ray from P1 through P2.
TCoordinatePoint PointBeyond(const TCoordinatePoint& P1, const TCoordinatePoint& P2, double d);
// The curve prolonged beyond its end along its own continuation until about
// 50 units past its end point.
TBezierQuadratic ExtendQuadraticToCircle(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                         const TCoordinatePoint& P2);
TBezierCubic ExtendCubicToCircle(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                 const TCoordinatePoint& P3);

// (P2 - P1) x (P3 - P1) is 0 within 1e-7.
bool PointsCollinear(const TCoordinatePoint& P1, const TCoordinatePoint& P2, const TCoordinatePoint& P3);
bool QuadraticIsStraight(const TBezierQuadratic& aCurve);
// A, B, C and B, C, D are both collinear.
bool CubicIsStraight(const TBezierCubic& aCurve);
// b - a + 180 brought once into (-180, 180]: 0 when direction b continues
// straight on from the opposite of direction a (both in degrees).
double NormalizeTurnAngle(double a, double b);

// One quadratic P0, C, P4 in place of P0, P1, P2 and P2, P3, P4 (P0, P2 and
// P4 on the curve): C in Control1. The simple form trusts the node to be a
// split point and scores 100; nothing when a control point lies on the node.
TCurveFitResult MergeQuadraticsSimple(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                      const TCoordinatePoint& P2, const TCoordinatePoint& P3,
                                      const TCoordinatePoint& P4);
// Checks the merged curve against the two it replaces (the error is the
// distance at its middle); with aFallback, MergeQuadraticsByTangents decides
// when this finds nothing.
TCurveFitResult MergeQuadratics(const TCoordinatePoint& P0, const TCoordinatePoint& P1, const TCoordinatePoint& P2,
                                const TCoordinatePoint& P3, const TCoordinatePoint& P4, bool aFallback);
// The control point where the outer tangents cross, for a smooth node.
TCurveFitResult MergeQuadraticsByTangents(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                          const TCoordinatePoint& P2, const TCoordinatePoint& P3,
                                          const TCoordinatePoint& P4);
// One cubic P0, C1, C2, P6 in place of P0, P1, P2, P3 and P3, P4, P5, P6,
// keeping the outer tangents: C1 and C2 in Control1 and Control2, the error,
// and Found when the error is below aMargin. Without aAllowExtremes a
// candidate with an extreme inside is not taken.
TCurveFitResult GetJoinBezierCubic(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                   const TCoordinatePoint& P2, const TCoordinatePoint& P3,
                                   const TCoordinatePoint& P4, const TCoordinatePoint& P5,
                                   const TCoordinatePoint& P6, bool aAllowExtremes, double aMargin);
// The better of the candidate P0, C1, C2, P6 and aBest (Found marks that a
// best result exists), the error being the largest of the distances from
// P3 to the candidate and from its points at t = 0.25 and 0.75 to the
// replaced cubics, each located within aMargin.
TCurveFitResult GetJoinBezierCubicErrorInfo(const TCoordinatePoint& P0, const TCoordinatePoint& P1,
                                            const TCoordinatePoint& P2, const TCoordinatePoint& P3,
                                            const TCoordinatePoint& P4, const TCoordinatePoint& P5,
                                            const TCoordinatePoint& P6, const TCoordinatePoint& C1,
                                            const TCoordinatePoint& C2, bool aAllowExtremes, double aMargin,
                                            const TCurveFitResult& aBest);

// ---- template definitions

template <class TData, TContourGetSegmentProc<TData> TProc>
void TContour::IterateSegmentsRange(int32_t aFirst, int32_t aLast, TProc&& aCallback, TData& aData) const {
  if (aFirst >= Count() || aLast < aFirst) return;
  bool abort = false;
  int64_t index = aFirst;
  bool first = aFirst == 0;
  // The count is read afresh for every segment: a step may insert points.
  while (index <= aLast && !abort) {
    TContourSegment segment = SegmentAt(index);
    if (segment.SegmentType == stUndefined) continue;
    const int32_t count = Count();
    segment.fIsFirst = first;
    segment.fIsLast = index >= count;
    first = false;
    // An open contour's closing segment is left out; a single point is
    // always visited.
    if (count == 1 || !segment.fIsLast || fClosed) aCallback(std::as_const(segment), aData, abort);
  }
}

}  // namespace quillane
