// Contour segments and the state objects of the segment walks.
//
// TContour::IterateSegments turns the ring of points into segments
// (TContourSegment) and hands each, by value, to a per-segment step together
// with a state object of one of the TContourIteration classes. The operation
// that walks creates the state, reads it afterwards and frees it. The walk
// passes every defined segment once, in index order; fIsFirst marks the
// first segment produced and fIsLast the one that wraps round to the start;
// an open contour's closing segment is not passed; the step stops the walk
// by setting its Abort argument.
//
// A segment's point fields beyond its kind are never read directly: the
// accessors give (0, 0) for them.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/geometry/contour_types.h"
#include "font/geometry/intersecting.h"
#include "font/geometry/math_ex.h"
#include "font/glyph/point_selection.h"
#include "font/primitives/coordinate_list.h"
#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"

namespace quillane {

class TContour;

// The defining points and kind of a segment, with the operations that
// depend on nothing else; shared by the segment records of contours and of
// the working contours of the boolean operations.
struct TSegmentGeometry {
  TCoordinatePoint fPoint1;
  TCoordinatePoint fPoint2;
  TCoordinatePoint fPoint3;
  TCoordinatePoint fPoint4;
  TSegmentType SegmentType = stUndefined;

  // fPoint1 for stPoint .. stCubic, fPoint2 for stLine .. stCubic, fPoint3
  // for stQuadratic and stCubic, fPoint4 for stCubic; (0, 0) otherwise.
  TCoordinatePoint Point1() const;
  TCoordinatePoint Point2() const;
  TCoordinatePoint Point3() const;
  TCoordinatePoint Point4() const;
  // The point that ends the segment (Point1 of a point segment).
  TCoordinatePoint LastPoint() const;
  // Point1 for a point or line, the (last) control point of a curve.
  TCoordinatePoint PointBeforeLast() const;
  // A point of the segment near its start: Point2 of a line (and of a point
  // segment); for a curve, the curve point at t = 0.5, 0.25, ... until it lies
  // within 0.02 of the start.
  TCoordinatePoint PointCloseToStart() const;
  // The same near the end; Point1 of a line.
  TCoordinatePoint PointCloseToEnd() const;

  // Moves the control points of a curve halfway towards the chord's
  // midpoint; other kinds are unchanged.
  void Pull();
  // Every defining point rounded to whole numbers (halves to even).
  void RoundAllIncludingVirtual();
  // All defining points coincide within 1e-7, pair by pair; false for a
  // point segment and an undefined one.
  bool SameLocation() const;

  // The curve of a quadratic (cubic) segment; any other kind raises
  // Exception "Wrong bezier curver type".
  TBezierQuadratic ToBezierRecQuadratic() const;
  TBezierCubic ToBezierRecCubic() const;
  // (Point1, Point2), for any kind.
  TLineDouble ToLine() const;
};

// The segment's box with the extremes of its curve (its visual box).
TDoubleRect SegmentVisualBox(const TSegmentGeometry& aSegment);

// One segment of a TContour, as GetSegment and the walk produce it.
struct TContourSegment : TSegmentGeometry {
  bool fIsFirst = false;  // first segment of the walk (set by the walk)
  bool fIsLast = false;   // the segment that closes the contour (set by the walk)
  TContour* Source = nullptr;  // not owned
  // The flags of the first and last point; an implied midpoint of two
  // quadratic control points has exactly ttpfVirtual.
  TTrueTypePointFlags FlagsFirst;
  TTrueTypePointFlags FlagsLast;
  // Indexes of the first and last point in Source; an implied end gives the
  // index of the neighbouring control point.
  int32_t FirstIndex = 0;
  int32_t LastIndex = 0;

  // Degrees clockwise from the positive Y axis: from PointCloseToStart back
  // to Point1 (pointing out of the segment's start); 0 for an undefined
  // segment.
  double AngleAtStart() const;
  // From PointCloseToEnd to LastPoint (the direction into the end).
  double AngleAtEnd() const;
  bool FirstPointVirtual() const { return FlagsFirst.Contains(ttpfVirtual); }
  bool LastPointVirtual() const { return FlagsLast.Contains(ttpfVirtual); }
  // The segment wraps round to the start of the ring.
  bool IsLastIndex() const { return FirstIndex >= LastIndex; }
  // (a + FirstIndex) mod the point count of Source, the remainder taking the
  // sign of the sum. A segment without a source, or of an empty source,
  // raises FontException.
  int32_t OffsetFromFirstIndex(int32_t a) const;
  // The segment that follows in Source (skipping one index that starts no
  // segment), and the one that precedes (looking back up to three indexes).
  TContourSegment GetNextSegment() const;
  TContourSegment GetPrevSegment() const;
  // Within 0.001 of Point1, of LastPoint, of either.
  bool PointIsFirst(const TCoordinatePoint& aPoint) const;
  bool PointIsLast(const TCoordinatePoint& aPoint) const;
  bool PointIsFirstOrLast(const TCoordinatePoint& aPoint) const;
  // Rounds the defining points except the implied ends of a quadratic.
  void RoundAll();
};

// ---- curve records

// A quadratic split at t: start, left control, split point, right control,
// end. A cubic split: P0, Q0, R0, S, R1, Q2, P3.
using TQuadraticSplit = std::array<TCoordinatePoint, 5>;
using TCubicSplit = std::array<TCoordinatePoint, 7>;

// The two halves of a split.
TBezierQuadratic QuadraticSplitFirst(const TQuadraticSplit& aSplit);
TBezierQuadratic QuadraticSplitSecond(const TQuadraticSplit& aSplit);
TBezierCubic CubicSplitFirst(const TCubicSplit& aSplit);
TBezierCubic CubicSplitSecond(const TCubicSplit& aSplit);
// The half's control point lies at one of its ends (within 0.001).
bool QuadraticSplitFirstIsLine(const TQuadraticSplit& aSplit);
bool QuadraticSplitSecondIsLine(const TQuadraticSplit& aSplit);
// Each of the half's two control points lies at one of its ends.
bool CubicSplitFirstIsLine(const TCubicSplit& aSplit);
bool CubicSplitSecondIsLine(const TCubicSplit& aSplit);

// The result of comparing two contours point by point.
struct TComparedContours {
  bool Valid = false;
  bool SameDirection = false;
  int32_t StartIndex = 0;
  double Score = 0;
  // Valid and SameDirection true, StartIndex and Score 0.
  void Init();
};

// The four bounding boxes of an outline: by points, ink, on-curve points,
// and ink of the outline slanted back.
struct TBoundingRects {
  TDoubleRect BoundingBoxPoint;
  TDoubleRect BoundingBoxInk;
  TDoubleRect BoundingBoxOn;
  TDoubleRect BoundingBoxRevSlanted;
  void Init();
};

// An inflection found on a contour: the segment's start index and the curve
// parameter.
struct TInflectionItem {
  bool Found = false;
  int32_t Index = 0;
  double T = 0;
  // Found := false; the other fields stay.
  void Init() { Found = false; }
};

struct TContourPairCount {
  int32_t CountSure = 0;
  int32_t CountMaybe = 0;
};

// ---- the segment walk

// A per-segment step: called with the segment, the walk's state object and
// the Abort flag it may set to stop the walk. Any callable of that shape
// (a lambda, a member function bound by a lambda, a function); the walk calls
// it directly, without type erasure.
template <class TProc, class TData>
concept TContourGetSegmentProc = std::invocable<TProc&, const TContourSegment&, TData&, bool&>;

// ---- state objects of the walks (plain objects; fields public, as the
// steps of the operations read and write them)

// TContour::ToPath.
class TContourIterationPath {
 public:
  std::string Path;
  bool RoundFloats = false;
  bool Closed = false;
  TSegmentType PreviousSegmentType = stUndefined;
};

// TContour::CalculateVisualBoundingBox.
class TContourIterationBounding {
 public:
  TDoubleRect BoundingBox;
  int32_t SegmentCount = 0;
};

// TContour::VisualBoundingBoxSkewed.
class TContourIterationBoundingSkewed {
 public:
  // fMatrix := the skew matrix of the record.
  explicit TContourIterationBoundingSkewed(const TSkewRecord& aSkewRecord);

  TCM fMatrix{};
  TDoubleRect BoundingBox;
  int32_t SegmentCount = 0;
};

// TContour::OverlapsWithContourInternaly.
class TContourIterationIntersecting {
 public:
  TCoordinateList* TheIntersectingPoints = nullptr;  // not owned, may be absent
  TCoordinateList* TouchingPoints = nullptr;         // not owned, may be absent
  bool FindAllIntersections = false;
  TContourSegment Segment;
  TContour* Contour = nullptr;  // not owned
  bool Intersecting = false;
  bool SimilarCurve = false;

  // Intersecting and SimilarCurve := false.
  void Init();
  // Records one candidate crossing of aSegment1 and aSegment2 at aCrossPoint:
  // where the point is an end or lies on a line on both sides, the outlines
  // around it decide between a touch (into TouchingPoints) and a crossing;
  // inside a curve it is always a crossing (Intersecting set, the point into
  // TheIntersectingPoints). Lists that are absent are skipped.
  void ProcessMatch(const TCoordinatePoint& aCrossPoint, const TContourSegment& aSegment1,
                    const TContourSegment& aSegment2);
};

// TContour::CheckRedundantPoints.
class TContourIterationCheckRedundantPointsCubic {
 public:
  TContourIterationCheckRedundantPointsCubic() = default;  // ValidCheckLine false

  int32_t ContourIndex = 0;
  bool ValidCheckLine = false;
  TLineDouble CheckLine{};
  TCoordinatePoint CheckPoint;
  TPointSelection* SuspiciousPoints = nullptr;  // not owned, may be absent
  bool PointsRounded = false;
  bool AllowOnCurveDiagonals = false;
  bool AllowOffCurveDiagonals = false;
  double TheMaximumRedundantOnCurvePointDistance = 0;
  double TheMaximumRedundantOffCurvePointDistance = 0;
  int32_t SuspiciousPointCount = 0;

  // Counts the point and, when a selection is given, selects
  // (ContourIndex, aIndex) in it.
  void SetSuspiciousPoint(int32_t aIndex);
};

// TContour::PointInContourInternally.
class TContourIterationPointInContour {
 public:
  TCoordinatePoint Point;
  TLineDouble VertLineDouble{};
  int32_t LeftCount = 0;
  int32_t RightCount = 0;
  TCoordinateList* TheIntersectingPoints = nullptr;  // not owned, may be absent
  bool Local = false;
  TDoubleRect TheVisualGlyphBoundingBox;
  bool aPointsRounded = false;
  int32_t ExtremesCount = 0;
};

// TContour::PointOnOutline, SplitContourSegmentAtPos, PerformSegmentMove.
class TContourIterationPointOnOutline {
 public:
  TContourIterationPointOnOutline() = default;  // Found and Process false

  TCoordinatePoint Point;
  TCoordinatePoint PointEnd;
  double Margin = 0;
  bool OnlyHorizontalOrVertical = false;
  bool Found = false;
  bool Process = false;
  bool ProcessMove = false;
  int32_t PointIndex = 0;
};

// TContour::CalcContourAngleInternal: sums the turns between successive
// directions.
class TContourIterationContourDirection {
 public:
  double ContourAngle = 0;
  double PreviousAngle = 0;
  TContourDirection ContourDirection = cdClockwise;
  bool FirstAngle = false;
  bool LastAngle = false;
  bool Done = false;

  // Done := false, FirstAngle := true, LastAngle := false; ContourAngle is
  // not reset.
  void Init();
  // Nothing once Done. Otherwise, unless this is the first angle, the turn
  // from PreviousAngle, brought into (-180, 180], is added when it is less
  // than 179.95 either way (a reversal adds nothing). The angle becomes
  // PreviousAngle; with LastAngle set the walk is Done.
  void AddAngle(double aAngle);
  void AddAngleComplete(double aAngle) { ContourAngle += aAngle; }
};

// TContour::CalcContourLength.
class TContourIterationContourLength {
 public:
  double ContourLength = 0;
};

// The location-next search of the point-in-contour test.
class TContourIterationLocationNext {
 public:
  TCoordinatePoint Point;
  TPointLocation PointLocation = plUndefined;
};

// The base of the walks that build a new contour: owns it. The operation
// takes the points over before it frees the state.
class TContourIterationContourBase {
 public:
  // Contour := a new contour of that curve kind.
  explicit TContourIterationContourBase(TBezierCurve aBezierCurve);
  ~TContourIterationContourBase();
  TContourIterationContourBase(const TContourIterationContourBase&) = delete;
  TContourIterationContourBase& operator=(const TContourIterationContourBase&) = delete;

  std::unique_ptr<TContour> Contour;
};

// TContour::InsertOnCurveExtremePoints.
class TContourIterationExtremes : public TContourIterationContourBase {
 public:
  using TContourIterationContourBase::TContourIterationContourBase;

  bool PerformMethod = false;
  TCoordinateList* ExtremePoints = nullptr;  // not owned, may be absent
  bool Local = false;
  bool Round = false;
  TDoubleRect BoundingBox;
  int32_t ExtremesCount = 0;

  // Counts the extreme and adds it to ExtremePoints (when given) unless an
  // identical point is there.
  void AddToExtremeList(const TCoordinatePoint& aPoint);
  // With PerformMethod, appends the point to Contour (no flags); otherwise
  // nothing.
  void PerformAddToContour(const TCoordinatePoint& aPoint, bool OnCurve);
};

// TContour::FindFirstInflection.
class TContourIterationFirstInflection {
 public:
  TInflectionItem Inflection;
};

// TContour::SetBezierCurve.
class TContourIterationConvertBezier : public TContourIterationContourBase {
 public:
  using TContourIterationContourBase::TContourIterationContourBase;

  double Tolerance = 0;
};

// TContour::CompatConvertToQuadraticInit.
class TContourIterationCompatConvertInit {
 public:
  double Tolerance = 0;
  TIntegerList* MaxSegments = nullptr;  // not owned
  std::vector<TQuadraticPieces>* Fits = nullptr;  // not owned; may be null
  int32_t Index = 0;
};

// TContour::CompatConvertToQuadraticApply.
class TContourIterationCompatConvertApply : public TContourIterationConvertBezier {
 public:
  using TContourIterationConvertBezier::TContourIterationConvertBezier;

  TIntegerList* MaxSegments = nullptr;  // not owned
  const std::vector<TQuadraticPieces>* Fits = nullptr;  // not owned; may be null
  int32_t Index = 0;
};

}  // namespace quillane
