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
#include <string>
#include <utility>

#include "font/geometry/contour_segments.h"
#include "font/geometry/contour_types.h"
#include "font/geometry/intersecting.h"
#include "font/geometry/math_ex.h"
#include "font/glyph/point_object_list.h"
#include "font/primitives/font_records.h"
#include "rtl/streams.h"

namespace quillane {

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
  // points the stream does not hold raises FontException and leaves the
  // contour as it was.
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

 protected:
  // Frees a removed point while the contour owns its points.
  void Notify(TTrueTypePoint* const& aItem, TCollectionNotification aAction) override;

 private:
  // GetSegment on an index held in 64 bits, so that the walk may run to the
  // top of the 32-bit range.
  TContourSegment SegmentAt(int64_t& aIndex) const;
  void PathSegmentProc(const TContourSegment& aSegment, TContourIterationPath& aData, bool& Abort) const;
  // Reads a stored point count's worth of points; the count was checked
  // against the stream.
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
