// TTrueTypePoint and TContour: points, ownership, copying, the point
// grammar (GetSegment) and the small per-point queries.
#include "font/geometry/contour.h"

#include <cmath>
#include <memory>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"

namespace quillane {

// A damaged or hostile file can hold any double; the geometry works in font
// units and loses all precision (or overflows) far beyond them.
double CheckedContourCoordinate(double aValue) {
  // This test comes first because a NaN compares false with everything and would slip through the
  // range test below.
  if (!std::isfinite(aValue)) RaiseFontException("The contour data holds a coordinate that is not a finite number");
  if (std::fabs(aValue) > cMaxContourCoordinate) {
    RaiseFontExceptionFmt("The contour data holds the coordinate %g, more than %g units from zero",
                          {aValue, cMaxContourCoordinate});
  }
  return aValue;
}

namespace {

TCoordinatePoint ReadCoordinate(TStream& StreamData) {
  // The stream holds X before Y. Each is checked as it is read, so a refused value raises before
  // any point is returned.
  const double x = CheckedContourCoordinate(ReadDouble(StreamData));
  return {x, CheckedContourCoordinate(ReadDouble(StreamData))};
}

}  // namespace

// ---- TTrueTypePoint

void TTrueTypePoint::Assign(const TTrueTypePoint& aPoint) {
  Coordinate = aPoint.Coordinate;
  OnCurve = aPoint.OnCurve;
  Flags = aPoint.Flags;
}

// Flags take no part, so two points that differ only in their marks are equal, although Assign
// copies the marks too.
bool TTrueTypePoint::IsEqual(const TTrueTypePoint& aPoint) const {
  return OnCurve == aPoint.OnCurve && Coordinate.IsEqual(aPoint.Coordinate);
}

void TTrueTypePoint::LoadFromStream(TStream& StreamData) {
  Coordinate = ReadCoordinate(StreamData);
  OnCurve = ReadBoolean(StreamData);
}

void TTrueTypePoint::SaveToStream(TStream& StreamData) const {
  WriteDouble(StreamData, Coordinate.X);
  WriteDouble(StreamData, Coordinate.Y);
  WriteBoolean(StreamData, OnCurve);
}

void TTrueTypePoint::LoadFromProjectStream(TStream& StreamData) {
  // The value comes first in this form and waits in a local until both coordinates are accepted,
  // so a refused coordinate leaves the point as it was. Any value other than 1 reads as off the
  // curve.
  const bool onCurve = ReadUInt16BE(StreamData) == 1;
  Coordinate = ReadCoordinate(StreamData);
  OnCurve = onCurve;
}

void TTrueTypePoint::SaveToProjectStream(TStream& StreamData) const {
  WriteUInt16BE(StreamData, OnCurve ? 1 : 0);
  WriteDouble(StreamData, Coordinate.X);
  WriteDouble(StreamData, Coordinate.Y);
}

void TTrueTypePoint::Transform(double CompOffsetX, double CompOffsetY, double Compxscale, double Compyscale,
                               double Compscale01, double Compscale10, bool /*CompIs2By2*/) {
  // Both old coordinates are kept because each result uses both. With Compscale01 = 1, Compscale10
  // = -1, the other scales and the offsets 0, (10, 0) becomes (0, 10); reading X after it was
  // overwritten would give (0, 0).
  const double x = Coordinate.X;
  const double y = Coordinate.Y;
  Coordinate.X = Compxscale * x + Compscale10 * y + CompOffsetX;
  Coordinate.Y = Compyscale * y + Compscale01 * x + CompOffsetY;
}

void TTrueTypePoint::TransMatrix(const TCM& m) {
  const double x = Coordinate.X;
  const double y = Coordinate.Y;
  Coordinate.X = m[0][0] * x + m[0][1] * y + m[0][2];
  Coordinate.Y = m[1][0] * x + m[1][1] * y + m[1][2];
}

// ---- TContour: life and ownership

TContour::TContour(TBezierCurve aBezierCurve) : TPointObjectList<TTrueTypePoint>(aBezierCurve) {}

// The list is cleared here, not left to the base class: once this destructor is done, virtual
// calls no longer reach the Notify below, which frees the points.
TContour::~TContour() { Clear(); }

void TContour::Notify(TTrueTypePoint* const& aItem, TCollectionNotification aAction) {
  TPointObjectList<TTrueTypePoint>::Notify(aItem, aAction);
  if (fOwnsObjects && aAction == cnRemoved) delete aItem;
}

TTrueTypePoint* TContour::AddCopy(const TTrueTypePoint& Value) {
  // The smart pointer frees the point if Add raises; it lets go only once the list holds the
  // point.
  auto point = std::make_unique<TTrueTypePoint>();
  point->Assign(Value);
  Add(point.get());
  return point.release();
}

void TContour::AddFromContour(TContour& aContour) {
  if (&aContour == this) return;
  // Room first, so that no point can end up in both lists when memory runs
  // out half-way.
  fItems.reserve(fItems.size() + aContour.fItems.size());
  for (TTrueTypePoint* point : aContour.fItems) Add(point);
  // Ownership must go before the clearing: both lists hold the same pointers here, and an owning
  // Clear would free points that now belong to this contour.
  aContour.fOwnsObjects = false;
  aContour.Clear();
}

void TContour::Assign(const TContour& Source) {
  // Without this, Clear would empty the source before it is copied.
  if (&Source == this) return;
  Clear();
  fBezierCurve = Source.fBezierCurve;
  fClosed = Source.fClosed;
  fItems.reserve(Source.fItems.size());
  for (const TTrueTypePoint* point : Source.fItems) AddCopy(*point);
}

void TContour::AddCubic(const TBezierCubic& aCubic) {
  AddCopy(TTrueTypePoint(aCubic.PointB, false));
  AddCopy(TTrueTypePoint(aCubic.PointC, false));
  AddCopy(TTrueTypePoint(aCubic.PointD, true));
}

void TContour::AddCubicABC(const TBezierCubic& aCubic) {
  AddCopy(TTrueTypePoint(aCubic.PointA, true));
  AddCopy(TTrueTypePoint(aCubic.PointB, false));
  AddCopy(TTrueTypePoint(aCubic.PointC, false));
}

// ---- segments

TContourSegment TContour::SegmentAt(int64_t& aIndex) const {
  TContourSegment s;
  s.Source = const_cast<TContour*>(this);  // a segment names its contour; reading it changes nothing
  const int32_t n = Count();
  if (n == 0) RaiseEmptyRing(aIndex);
  if (n == 1) {
    s.SegmentType = stPoint;
    s.fPoint1 = fItems[0]->Coordinate;
    aIndex += 1;
    return s;
  }

  // Only the start needs full wrapping; each successor is at most one step past the end. In a ring
  // of three, start 2 gives 2, 0, 1, 2. In short rings the indexes repeat but stay valid, so all
  // four references can be taken before the point pattern is known.
  const int32_t i0 = WrapIndex(aIndex);
  const int32_t i1 = i0 + 1 == n ? 0 : i0 + 1;
  const int32_t i2 = i1 + 1 == n ? 0 : i1 + 1;
  const int32_t i3 = i2 + 1 == n ? 0 : i2 + 1;
  const TTrueTypePoint& p0 = *fItems[static_cast<size_t>(i0)];
  const TTrueTypePoint& p1 = *fItems[static_cast<size_t>(i1)];
  const TTrueTypePoint& p2 = *fItems[static_cast<size_t>(i2)];
  const TTrueTypePoint& p3 = *fItems[static_cast<size_t>(i3)];
  const bool cubic = fBezierCurve == bcCubicCFF;
  const TTrueTypePointFlags implied{ttpfVirtual};

  s.FirstIndex = i0;
  s.FlagsFirst = p0.Flags;
  // The number of points passed over. It stays 1 when no segment begins here, so a walk still
  // moves on.
  int32_t advance = 1;
  if (p0.OnCurve) {
    if (p1.OnCurve) {
      s.SegmentType = stLine;
      s.fPoint1 = p0.Coordinate;
      s.fPoint2 = p1.Coordinate;
      s.LastIndex = i1;
      s.FlagsLast = p1.Flags;
    } else if (cubic) {
      // on, off, off, on; a lone control point or three of them begin no
      // segment.
      if (!p2.OnCurve && p3.OnCurve) {
        s.SegmentType = stCubic;
        s.fPoint1 = p0.Coordinate;
        s.fPoint2 = p1.Coordinate;
        s.fPoint3 = p2.Coordinate;
        s.fPoint4 = p3.Coordinate;
        s.LastIndex = i3;
        s.FlagsLast = p3.Flags;
        // The end node is not consumed, because it starts the next segment.
        advance = 3;
      }
    } else if (p2.OnCurve) {
      s.SegmentType = stQuadratic;
      s.fPoint1 = p0.Coordinate;
      s.fPoint2 = p1.Coordinate;
      s.fPoint3 = p2.Coordinate;
      s.LastIndex = i2;
      s.FlagsLast = p2.Flags;
      advance = 2;
    } else {
      // Ends at the implied point between the two controls.
      s.SegmentType = stQuadratic;
      s.fPoint1 = p0.Coordinate;
      s.fPoint2 = p1.Coordinate;
      // With nodes (0,0) and (10,0) around controls (0,10) and (10,10), this segment ends at
      // (5,10) and the index advances by 1, onto the first control. The next call then takes the
      // branch for an off-curve start and runs from (5,10) over (10,10) to (10,0).
      s.fPoint3 = MidPoint(p1.Coordinate, p2.Coordinate);
      s.LastIndex = i1;
      s.FlagsLast = implied;
    }
  } else if (!cubic && !p1.OnCurve) {
    // Starts at the implied point between p0 and p1.
    s.SegmentType = stQuadratic;
    // The control used is p1, not p0: p0 only fixes the start and serves as control of the segment
    // before. A ring of three controls thus gives three segments, using each control once.
    s.fPoint1 = MidPoint(p0.Coordinate, p1.Coordinate);
    s.fPoint2 = p1.Coordinate;
    s.FlagsFirst = implied;
    if (p2.OnCurve) {
      s.fPoint3 = p2.Coordinate;
      s.LastIndex = i2;
      s.FlagsLast = p2.Flags;
      advance = 2;
    } else {
      s.fPoint3 = MidPoint(p1.Coordinate, p2.Coordinate);
      s.LastIndex = i1;
      s.FlagsLast = implied;
    }
  }
  // The index is not brought back into the ring: IterateSegmentsRange recognises the last segment
  // by an index at or past Count.
  aIndex += advance;
  return s;
}

TContourSegment TContour::GetSegment(int32_t& aIndex) const {
  int64_t index = aIndex;
  TContourSegment segment = SegmentAt(index);
  // Past the top of the range the index wraps, as a 32-bit counter does.
  aIndex = static_cast<int32_t>(static_cast<uint32_t>(index));
  return segment;
}

TContourSegment TContour::GetSegmentAt(int32_t aIndex) const {
  int64_t index = aIndex;
  // The count is added once, so -1 means the last point; anything still outside the list is left
  // to the wrapping in SegmentAt.
  if (index < 0) index += Count();
  return SegmentAt(index);
}

// ---- points

void TContour::InitFlags() {
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    TTrueTypePoint& point = *fItems[static_cast<size_t>(i)];
    // This also drops deletion marks, so ContourDeletionState finds none afterwards; set such
    // marks after this call.
    point.Flags.Clear();
    if (!point.OnCurve) continue;
    if (!RealPoint(i - 1)->OnCurve) point.Flags.Include(ttpfPrevIsOff);
    if (!RealPoint(i + 1)->OnCurve) point.Flags.Include(ttpfNextIsOff);
  }
}

void TContour::StartWithON() {
  if (Count() <= 1 || fItems[0]->OnCurve) return;
  // With two control points, RealPoint(2) wraps to the first point, which is off, so nothing
  // moves. A longer run of controls also keeps its start, which a quadratic contour reads as an
  // implied point.
  if (fItems[1]->OnCurve) {
    SetFirstPoint(1);
  } else if (RealPoint(2)->OnCurve) {
    SetFirstPoint(2);
  }
}

TPointInfo TContour::GetPointInfo(int32_t aIndex) const {
  const TTrueTypePoint& point = *RealPoint(aIndex);
  TPointInfo info;
  info.Coordinate = point.Coordinate;
  info.OnCurve = point.OnCurve;
  // With two points both neighbours would be the same point, which says nothing about smoothness.
  if (Count() > 2 && point.OnCurve) {
    const int32_t i = RealIndex(aIndex);
    info.IsSmooth =
        SmoothnessClass(RealPoint(i - 1)->Coordinate, point.Coordinate, RealPoint(i + 1)->Coordinate) != 0;
  }
  return info;
}

bool TContour::CoordinateExists(const TCoordinatePoint& TheCoordinate, bool OnCurveOnly) const {
  for (const TTrueTypePoint* point : fItems) {
    if (OnCurveOnly && !point->OnCurve) continue;
    // Both sides are rounded, so 9.6 and 10.4 count as the same value.
    if (TIntersecting::SameRoundedValue(point->Coordinate.X, TheCoordinate.X) &&
        TIntersecting::SameRoundedValue(point->Coordinate.Y, TheCoordinate.Y)) {
      return true;
    }
  }
  return false;
}

TContourDeletionState TContour::ContourDeletionState() const {
  int32_t marked = 0;
  for (const TTrueTypePoint* point : fItems) {
    if (point->Flags.Contains(ttpfMarkForDeletion)) ++marked;
  }
  // This must come first: an empty contour has 0 marked of 0, and the line below would answer
  // cdsNone.
  if (marked == Count()) return cdsAll;
  return marked > 0 ? cdsSome : cdsNone;
}

void TContour::TransMatrix(const TCM& aTransformationMatrix) {
  // The points change in place and keep their order and flags. The cached direction is not
  // refreshed, so after a mirroring matrix it needs UpdateDirection.
  for (TTrueTypePoint* point : fItems) point->TransMatrix(aTransformationMatrix);
}

void TContour::TransMatrixComplete(TCM aTransformationMatrix) { TransMatrix(aTransformationMatrix); }

}  // namespace quillane
