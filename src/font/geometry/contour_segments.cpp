// Segment records, curve-record helpers and the state objects of the
// segment walks.
#include "font/geometry/contour_segments.h"

#include <cmath>

#include "font/geometry/contour.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

[[noreturn]] void RaiseWrongCurveType() { throw Exception("Wrong bezier curver type"); }

TCoordinatePoint Mid(const TCoordinatePoint& a, const TCoordinatePoint& b) { return MidPoint(a, b); }

}  // namespace

// ---- TSegmentGeometry

TCoordinatePoint TSegmentGeometry::Point1() const {
  // The range tests here and in Point2 rely on the order of the TSegmentType values: a kind
  // inserted between stPoint and stCubic would pass them too.
  return SegmentType >= stPoint && SegmentType <= stCubic ? fPoint1 : TCoordinatePoint{};
}

TCoordinatePoint TSegmentGeometry::Point2() const {
  return SegmentType >= stLine && SegmentType <= stCubic ? fPoint2 : TCoordinatePoint{};
}

TCoordinatePoint TSegmentGeometry::Point3() const {
  return SegmentType == stQuadratic || SegmentType == stCubic ? fPoint3 : TCoordinatePoint{};
}

TCoordinatePoint TSegmentGeometry::Point4() const { return SegmentType == stCubic ? fPoint4 : TCoordinatePoint{}; }

TCoordinatePoint TSegmentGeometry::LastPoint() const {
  switch (SegmentType) {
    case stPoint:
      return Point1();
    case stLine:
      return Point2();
    case stQuadratic:
      return Point3();
    case stCubic:
      return Point4();
    default:
      return {};
  }
}

TCoordinatePoint TSegmentGeometry::PointBeforeLast() const {
  switch (SegmentType) {
    case stPoint:
    case stLine:
      return Point1();
    case stQuadratic:
      return Point2();
    case stCubic:
      return Point3();
    default:
      return {};
  }
}

TCoordinatePoint TSegmentGeometry::PointCloseToStart() const {
  switch (SegmentType) {
    case stQuadratic:
      // A curve point is used, not the control point: a control point may coincide with the end,
      // and the two would then give no direction.
      return QuadraticPointNearStart(ToBezierRecQuadratic());
    case stCubic:
      return CubicPointNearStart(ToBezierRecCubic());
    default:
      return Point2();
  }
}

TCoordinatePoint TSegmentGeometry::PointCloseToEnd() const {
  switch (SegmentType) {
    case stQuadratic:
      return QuadraticPointNearEnd(ToBezierRecQuadratic());
    case stCubic:
      return CubicPointNearEnd(ToBezierRecCubic());
    default:
      return Point1();
  }
}

void TSegmentGeometry::Pull() {
  if (SegmentType == stQuadratic) {
    // The ends stay put, so neighbouring segments remain joined. For (0, 0), (10, 20), (20, 0) the
    // chord's midpoint is (10, 0) and the control point moves to (10, 10).
    const TCoordinatePoint m = Mid(Point1(), Point3());
    fPoint2 = Mid(Point2(), m);
  } else if (SegmentType == stCubic) {
    const TCoordinatePoint m = Mid(Point1(), Point4());
    fPoint2 = Mid(Point2(), m);
    fPoint3 = Mid(Point3(), m);
  }
}

void TSegmentGeometry::RoundAllIncludingVirtual() {
  switch (SegmentType) {
    // Falls through from the highest point down, so each kind rounds exactly the points it defines
    // and leaves its unused fields alone.
    case stCubic:
      fPoint4 = fPoint4.Round();
      [[fallthrough]];
    case stQuadratic:
      fPoint3 = fPoint3.Round();
      [[fallthrough]];
    case stLine:
      fPoint2 = fPoint2.Round();
      [[fallthrough]];
    case stPoint:
      fPoint1 = fPoint1.Round();
      break;
    default:
      break;
  }
}

bool TSegmentGeometry::SameLocation() const {
  switch (SegmentType) {
    case stLine:
      return fPoint1.IsEqual(fPoint2);
    case stQuadratic:
      return fPoint1.IsEqual(fPoint2) && fPoint1.IsEqual(fPoint3) && fPoint2.IsEqual(fPoint3);
    case stCubic:
      // Equality within a tolerance does not carry over from pair to pair: of the values 0,
      // 0.00000008 and 0.00000016, neighbours match but the outer two do not. Hence every pair is
      // tested.
      return fPoint1.IsEqual(fPoint2) && fPoint1.IsEqual(fPoint3) && fPoint1.IsEqual(fPoint4) &&
             fPoint2.IsEqual(fPoint3) && fPoint2.IsEqual(fPoint4) && fPoint3.IsEqual(fPoint4);
    default:
      return false;
  }
}

TBezierQuadratic TSegmentGeometry::ToBezierRecQuadratic() const {
  // The check comes first because the raw fields are read below, without the accessors' (0, 0) for
  // points beyond the kind.
  if (SegmentType != stQuadratic) RaiseWrongCurveType();
  return {fPoint1, fPoint2, fPoint3};
}

TBezierCubic TSegmentGeometry::ToBezierRecCubic() const {
  if (SegmentType != stCubic) RaiseWrongCurveType();
  return {fPoint1, fPoint2, fPoint3, fPoint4};
}

TLineDouble TSegmentGeometry::ToLine() const { return {Point1(), Point2()}; }

// ---- TContourSegment

double TContourSegment::AngleAtStart() const {
  if (SegmentType == stUndefined) return 0;
  return PointAngleDegrees(PointCloseToStart(), Point1());
}

double TContourSegment::AngleAtEnd() const { return PointAngleDegrees(PointCloseToEnd(), LastPoint()); }

int32_t TContourSegment::OffsetFromFirstIndex(int32_t a) const {
  // A missing source counts as zero points, so both cases raise before the modulo could divide by
  // zero.
  const int64_t n = Source ? Source->Count() : 0;
  if (n == 0) RaiseFontExceptionFmt("Point offset %d of a segment without points", {a});
  // The sum is taken in 64 bits so that it cannot overflow. The result can be negative: a = -3
  // with FirstIndex 1 and 10 points gives -2, not 8, so it is not a ready array index.
  return static_cast<int32_t>((int64_t{a} + FirstIndex) % n);
}

namespace {

// The segment of aSegment's contour that starts aOffset points after (or,
// negative, before) aSegment's first point.
TContourSegment SegmentAtOffset(const TContourSegment& aSegment, int32_t aOffset) {
  if (!aSegment.Source) RaiseFontException("The segment belongs to no contour");
  // The offset is added after RealIndex, so the sum is not normalised again here; GetSegmentAt
  // receives it as it is, possibly before the start or past the end.
  return aSegment.Source->GetSegmentAt(aSegment.Source->RealIndex(aSegment.FirstIndex) + aOffset);
}

}  // namespace

TContourSegment TContourSegment::GetNextSegment() const {
  // A cubic spans its start and two control points, so the next start is three indexes on. Other
  // kinds try the very next index first.
  const int32_t step = SegmentType == stCubic ? 3 : 1;
  TContourSegment next = SegmentAtOffset(*this, step);
  // Needed after a quadratic with a real end: from start 4 with control point 5, index 5 starts no
  // segment and index 6 does.
  if (next.SegmentType == stUndefined) next = SegmentAtOffset(*this, step + 1);
  return next;
}

TContourSegment TContourSegment::GetPrevSegment() const {
  TContourSegment previous = SegmentAtOffset(*this, -1);
  // The nearest index is tried first. A preceding quadratic may start two back, a cubic three
  // back, with control points between. If the third try fails as well, the undefined segment is
  // returned, so the caller has to check its kind.
  if (previous.SegmentType == stUndefined) previous = SegmentAtOffset(*this, -2);
  if (previous.SegmentType == stUndefined) previous = SegmentAtOffset(*this, -3);
  return previous;
}

bool TContourSegment::PointIsFirst(const TCoordinatePoint& aPoint) const {
  return TIntersecting::SamePoint(Point1(), aPoint, 0.001);
}

bool TContourSegment::PointIsLast(const TCoordinatePoint& aPoint) const {
  return TIntersecting::SamePoint(LastPoint(), aPoint, 0.001);
}

bool TContourSegment::PointIsFirstOrLast(const TCoordinatePoint& aPoint) const {
  return PointIsFirst(aPoint) || PointIsLast(aPoint);
}

void TContourSegment::RoundAll() {
  // Implied ends occur only between quadratic control points, so the other kinds can round
  // everything.
  if (SegmentType != stQuadratic) {
    RoundAllIncludingVirtual();
    return;
  }
  // An implied end stays halfway between its control points.
  if (!FirstPointVirtual()) fPoint1 = fPoint1.Round();
  fPoint2 = fPoint2.Round();
  if (!LastPointVirtual()) fPoint3 = fPoint3.Round();
}

// ---- curve records

TBezierQuadratic QuadraticSplitFirst(const TQuadraticSplit& s) { return {s[0], s[1], s[2]}; }
// Both halves contain the split point s[2], so they meet exactly; for cubics the shared point is
// s[3].
TBezierQuadratic QuadraticSplitSecond(const TQuadraticSplit& s) { return {s[2], s[3], s[4]}; }
TBezierCubic CubicSplitFirst(const TCubicSplit& s) { return {s[0], s[1], s[2], s[3]}; }
TBezierCubic CubicSplitSecond(const TCubicSplit& s) { return {s[3], s[4], s[5], s[6]}; }

namespace {

bool AtAnEnd(const TCoordinatePoint& aControl, const TCoordinatePoint& aStart, const TCoordinatePoint& aEnd) {
  return TIntersecting::SamePointEx(aControl, aStart) || TIntersecting::SamePointEx(aControl, aEnd);
}

// A quadratic whose control point sits on an end runs straight along its chord. Other straight
// curves are not recognised: (0, 0), (5, 0), (10, 0) gives false.
bool QuadraticIsLine(const TBezierQuadratic& c) { return AtAnEnd(c.PointB, c.PointA, c.PointC); }

bool CubicIsLine(const TBezierCubic& c) {
  // Each control point is tested against both ends, so the two may also lie at the same end.
  return AtAnEnd(c.PointB, c.PointA, c.PointD) && AtAnEnd(c.PointC, c.PointA, c.PointD);
}

}  // namespace

bool QuadraticSplitFirstIsLine(const TQuadraticSplit& s) { return QuadraticIsLine(QuadraticSplitFirst(s)); }
bool QuadraticSplitSecondIsLine(const TQuadraticSplit& s) { return QuadraticIsLine(QuadraticSplitSecond(s)); }
bool CubicSplitFirstIsLine(const TCubicSplit& s) { return CubicIsLine(CubicSplitFirst(s)); }
bool CubicSplitSecondIsLine(const TCubicSplit& s) { return CubicIsLine(CubicSplitSecond(s)); }

void TComparedContours::Init() {
  // A default-constructed record has Valid false; only Init turns it into a match with no score
  // yet.
  Valid = true;
  SameDirection = true;
  StartIndex = 0;
  Score = 0;
}

void TBoundingRects::Init() {
  BoundingBoxPoint = {};
  BoundingBoxInk = {};
  BoundingBoxOn = {};
  BoundingBoxRevSlanted = {};
}

// ---- state objects

TContourIterationBoundingSkewed::TContourIterationBoundingSkewed(const TSkewRecord& aSkewRecord)
    : fMatrix(aSkewRecord.Matrix()) {}

void TContourIterationIntersecting::Init() {
  // Only the two verdicts are cleared; the segment, the contour, the lists and
  // FindAllIntersections keep their values.
  Intersecting = false;
  SimilarCurve = false;
}

void TContourIterationCheckRedundantPointsCubic::SetSuspiciousPoint(int32_t aIndex) {
  // Counts calls, not distinct points: reporting the same index twice adds two, with or without a
  // selection.
  ++SuspiciousPointCount;
  if (SuspiciousPoints) SuspiciousPoints->AddSelection(ContourIndex, aIndex);
}

void TContourIterationContourDirection::Init() {
  Done = false;
  // Makes the next AddAngle only store its angle, so a PreviousAngle left from an earlier walk is
  // not used.
  FirstAngle = true;
  LastAngle = false;
}

void TContourIterationContourDirection::AddAngle(double aAngle) {
  if (Done) return;
  if (FirstAngle) {
    FirstAngle = false;
  } else {
    // The shorter way round is taken: from 350 to 10 the difference -340 becomes 20, from 10 to
    // 350 it is 340 and becomes -20. One correction is enough as long as both angles come from the
    // same full circle.
    double turn = aAngle - PreviousAngle;
    if (turn <= -180) {
      turn += 360;
    } else if (turn > 180) {
      turn -= 360;
    }
    // A reversal of direction adds nothing.
    if (std::fabs(turn) < 179.95) ContourAngle += turn;
  }
  // Stored after a reversal too, so the next turn is measured from the new direction.
  PreviousAngle = aAngle;
  // LastAngle has to be set before the call that passes the final angle: that angle is still
  // added, and later ones are ignored.
  if (LastAngle) Done = true;
}

TContourIterationContourBase::TContourIterationContourBase(TBezierCurve aBezierCurve)
    : Contour(std::make_unique<TContour>(aBezierCurve)) {}

// Defined here because the header only declares TContour, and the unique_ptr needs the complete
// type to delete it.
TContourIterationContourBase::~TContourIterationContourBase() = default;

void TContourIterationExtremes::AddToExtremeList(const TCoordinatePoint& aPoint) {
  // Goes up for a duplicate as well, so the count can exceed the number of points in the list.
  ++ExtremesCount;
  if (ExtremePoints) ExtremePoints->AddCoordinateUnique(aPoint);
}

void TContourIterationExtremes::PerformAddToContour(const TCoordinatePoint& aPoint, bool OnCurve) {
  // Without PerformMethod the walk can count and list extremes while Contour gets no points from
  // here.
  if (PerformMethod) Contour->AddCopy(TTrueTypePoint(aPoint, OnCurve));
}

}  // namespace quillane
