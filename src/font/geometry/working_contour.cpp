/*
 * Turns ordinary contours into working copies, compares and locates them against each other, and
 * writes them back. Assign builds a closed ring of counted points; GetSegment reads that ring as
 * lines and curves, and AssignTo returns it to a TContour whenever a measurement or an outline
 * test is needed. Point lifetime runs through Notify and contour lifetime through Add and Release
 * of the list, so a count that misses a holder frees an object still in use. PointInContour
 * flattens the ring into a polygon and casts a ray, and LocateInContour and OverlapStatus build on
 * it to judge whole contours.
 */
#include "font/geometry/working_contour.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "font/geometry/intersecting.h"
#include "font/primitives/geometry.h"
#include "rtl/exception.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

[[noreturn]] void RaiseContourOutOfRange() { throw EArgumentOutOfRangeException("Argument out of range"); }

// Equal within 1e-7, as point coordinates compare.
bool NearValue(double a, double b) { return SameValueFine(a, b); }

// The polygon of the point-in-contour test: nodes closer than 1e-4 to the
// last or the first one are left out.
class TTestPolygon {
 public:
  // Comparing with the first point as well keeps the closing node from appearing twice: the ring
  // (0,0), (10,0), (10,10), (0,0) is stored as three points, and the edge back to the start is
  // supplied by the modulo in PointInContour.
  void Add(const TCoordinatePoint& aPoint) {
    if (!fPoints.empty()) {
      if (CloseTo(fPoints.back(), aPoint) || CloseTo(fPoints.front(), aPoint)) return;
    }
    fPoints.push_back(aPoint);
  }
  const std::vector<TCoordinatePoint>& Points() const { return fPoints; }

 private:
  static bool CloseTo(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return std::fabs(a.X - b.X) <= 1e-4 && std::fabs(a.Y - b.Y) <= 1e-4;
  }
  std::vector<TCoordinatePoint> fPoints;
};

// Below (above) Y and not equal to it within 1e-7.
bool StrictlyBelow(double aValue, double Y) { return aValue < Y && !NearValue(aValue, Y); }
bool StrictlyAbove(double aValue, double Y) { return aValue > Y && !NearValue(aValue, Y); }

// A Bezier curve stays within the hull of its control points, so when all of them are strictly on
// one side of Y the curve cannot meet the ray. Heights 1, 3 and 2 against Y = 5 give true. Heights
// 1, 6 and 2 give false even if the curve itself stays under 5, which only costs extra
// subdivision.
template <class TCurve>
bool CurveClearOfLine(std::initializer_list<TCoordinatePoint> aPoints, double Y) {
  bool below = true;
  bool above = true;
  for (const TCoordinatePoint& p : aPoints) {
    below = below && StrictlyBelow(p.Y, Y);
    above = above && StrictlyAbove(p.Y, Y);
  }
  return below || above;
}

// Splits the curve in half until a piece is clear of the ray or flat, then stores its chord. A
// clear piece may be replaced by its chord however bent it is, because neither crosses Y. The
// values t0 and t1 serve only to tell Flat how wide the piece is in the parameter of the whole
// curve: 1, then 0.5, then 0.25.
void AddQuadratic(TTestPolygon& aPolygon, const TBezierQuadratic& aCurve, double t0, double t1, double Y) {
  if (CurveClearOfLine<TBezierQuadratic>({aCurve.PointA, aCurve.PointB, aCurve.PointC}, Y) ||
      TIntersecting::Flat(aCurve, t1 - t0)) {
    aPolygon.Add(aCurve.PointA);
    aPolygon.Add(aCurve.PointC);
    return;
  }
  // The left half starts at this same point, so its own Add of PointA is dropped as a near
  // duplicate.
  aPolygon.Add(aCurve.PointA);
  TBezierQuadratic left;
  TBezierQuadratic right;
  TIntersecting::SubDivideBezier(aCurve, left, right);
  const double tm = (t0 + t1) / 2;
  AddQuadratic(aPolygon, left, t0, tm, Y);
  AddQuadratic(aPolygon, right, tm, t1, Y);
}

// Same recursion as AddQuadratic, with the far end at PointD and the cubic flatness test.
void AddCubic(TTestPolygon& aPolygon, const TBezierCubic& aCurve, double t0, double t1, double Y) {
  if (CurveClearOfLine<TBezierCubic>({aCurve.PointA, aCurve.PointB, aCurve.PointC, aCurve.PointD}, Y) ||
      TIntersecting::FlatCubic(aCurve, t1 - t0)) {
    aPolygon.Add(aCurve.PointA);
    aPolygon.Add(aCurve.PointD);
    return;
  }
  aPolygon.Add(aCurve.PointA);
  TBezierCubic left;
  TBezierCubic right;
  TIntersecting::SubDivideBezierCubic(aCurve, left, right);
  const double tm = (t0 + t1) / 2;
  AddCubic(aPolygon, left, t0, tm, Y);
  AddCubic(aPolygon, right, tm, t1, Y);
}

}  // namespace

void RaiseContourOperationError(const char* aMessage) { throw Exception(aMessage); }

bool TimeLimitPassed(uint32_t aStart, uint64_t aTimeout) {
  // The tick count wraps; the difference of two readings does not.
  const uint32_t elapsed = GetTickCount() - aStart;
  // Strictly greater, so exactly aTimeout milliseconds still passes. A start of 0xFFFFFFF0 and a
  // reading of 0x10 give 0x20, which is 32 ms.
  return uint64_t{elapsed} > aTimeout;
}

// The unique_ptr lets go only after Add has raised the count to 1, so an allocation that fails
// before then still frees the contour. The returned pointer is not a hold of its own: it is valid
// as long as some list keeps the contour.
TContourMSI* AddNewContour(TContourMSIList& aList, std::unique_ptr<TContourMSI> aContour) {
  aList.ContourList.reserve(aList.ContourList.size() + 1);
  aList.Add(aContour.get());
  return aContour.release();
}

// ---- TContourMSISegment

bool TContourMSISegment::PointIsFirst(const TCoordinatePoint& aPoint) const { return Point1().IsEqual(aPoint); }

bool TContourMSISegment::PointIsLast(const TCoordinatePoint& aPoint) const { return LastPoint().IsEqual(aPoint); }

// Tries the next index first and one further when nothing starts there. In node, control, node the
// quadratic starts at 0; index 1 is a control followed by a node and gives stUndefined, so index 2
// is read. A cubic has two controls to pass and steps 3 at once.
TContourMSISegment TContourMSISegment::GetNextSegment() const {
  const int32_t step = SegmentType == stCubic ? 3 : 1;
  TContourMSISegment next = Source->GetSegmentAt(Source->RealIndex(FirstIndex) + step);
  if (next.SegmentType == stUndefined) next = Source->GetSegmentAt(Source->RealIndex(FirstIndex) + step + 1);
  return next;
}

// The length of the preceding segment is unknown, so the nearest start is tried first: one index
// back finds a line, two a quadratic with a node at its start, three a cubic. Negative indexes are
// wrapped by GetSegmentAt.
TContourMSISegment TContourMSISegment::GetPrevSegment() const {
  const int32_t first = Source->RealIndex(FirstIndex);
  TContourMSISegment previous = Source->GetSegmentAt(first - 1);
  if (previous.SegmentType == stUndefined) previous = Source->GetSegmentAt(first - 2);
  if (previous.SegmentType == stUndefined) previous = Source->GetSegmentAt(first - 3);
  return previous;
}

// ---- TCrossPointList

void TCrossPointList::Add(std::unique_ptr<TCrossContourPointItem> TheCrossContourPointItem) {
  TheList.push_back(std::move(TheCrossContourPointItem));
}

void TCrossPointList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) RaiseContourOutOfRange();
  TheList.erase(TheList.begin() + Index);
}

TCrossContourPointItem* TCrossPointList::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseContourOutOfRange();
  return TheList[static_cast<size_t>(Index)].get();
}

// ---- TTrueTypePointMSI

void TTrueTypePointMSI::ConnectToOtherContour(TContourMSI* aContour, TTrueTypePointMSI* aPoint) {
  auto item = std::make_unique<TCrossContourPointItem>();
  item->Contour = aContour;
  item->Point = aPoint;
  CrossContourPointList.Add(std::move(item));
}

bool TTrueTypePointMSI::IsConnectedWithPoint(const TTrueTypePointMSI* aPoint) const {
  for (const auto& item : CrossContourPointList.TheList)
    if (item->Point == aPoint) return true;
  return false;
}

void TTrueTypePointMSI::Unconnect(const TTrueTypePointMSI* aPoint) {
  // Runs downwards because Delete shifts the later items; an upward walk would skip the item after
  // each deleted one.
  for (int32_t i = CrossContourPointList.Count() - 1; i >= 0; --i)
    if (CrossContourPointList.Get(i)->Point == aPoint) CrossContourPointList.Delete(i);
}

// ---- TContourMSI

TContourMSI::TContourMSI(TBezierCurve aBezierCurve)
    : TPointObjectList<TTrueTypePointMSI>(aBezierCurve), TheProcessedContours(std::make_unique<TContourMSIList>(0)) {}

TContourMSI::~TContourMSI() {
  // The points must go while the object is still a TContourMSI: once this destructor has ended,
  // virtual calls no longer reach the Notify below, and the point counts would not be lowered.
  Clear();
  TheProcessedContours.reset();
}

void TContourMSI::Notify(TTrueTypePointMSI* const& aItem, TCollectionNotification aAction) {
  // The base class is told first, since the item may be freed below.
  TPointObjectList<TTrueTypePointMSI>::Notify(aItem, aAction);
  if (aAction == cnAdded) {
    ++aItem->RefCount;
  } else if (aAction == cnRemoved) {
    if (--aItem->RefCount == 0) delete aItem;
  }
}

// Rebuilds in a fixed order. Midpoints come first, so the duplicate check sees the finished ring,
// and the start is chosen last, because inserting and deleting shift the indexes. A ring of
// controls c0, c1, c2 becomes c0, m01, c1, m12, c2, m20 and then starts at m01.
void TContourMSI::Assign(const TContour& Source) {
  Clear();
  fBezierCurve = Source.BezierCurve();
  fItems.reserve(static_cast<size_t>(Source.Count()));
  for (const TTrueTypePoint* point : Source) {
    auto copy = std::make_unique<TTrueTypePointMSI>(point->Coordinate, point->OnCurve);
    Add(copy.get());
    // Add has already counted the point through Notify, so from here the contour owns it.
    copy.release();
  }
  if (fBezierCurve == bcQuadraticTTF) {
    InsertVirtualMidpoints();
    RemoveAdjacentPoints();
  }
  FixStartPoint();
}

void TContourMSI::AssignTo(TContour& aContour) const {
  // Taking the curve kind of an empty contour converts nothing; the closed
  // flag is the target's own.
  const bool closed = aContour.Closed();
  aContour.Assign(TContour(fBezierCurve));
  aContour.SetClosed(closed);
  for (const TTrueTypePointMSI* point : fItems) {
    if (point->IsVirtual()) continue;
    aContour.AddNewPointDouble(point->Coordinate.X, point->Coordinate.Y, point->OnCurve);
  }
}

void TContourMSI::BasicCopy(const TContourMSI& Source) {
  // Without this test Clear would drop the points about to be copied.
  if (&Source == this) return;
  Clear();
  for (TTrueTypePointMSI* point : Source.fItems) Add(point);
}

void TContourMSI::ListCopy(const TContourMSI& Source) {
  BasicCopy(Source);
  fBezierCurve = Source.fBezierCurve;
}

void TContourMSI::RemoveAdjacentPoints() {
  const int32_t n = Count();
  if (n < 2) return;
  // Walking down keeps the indexes still to be visited valid after a Delete. The last point is
  // compared with the first, and of an equal pair the earlier one goes. A ring of identical points
  // shrinks to one, where the loop stops.
  for (int32_t i = n - 1; i >= 0; --i) {
    if (Count() < 2) break;
    const int32_t index = RealIndex(i);
    if (RealPoint(index)->IsEqual(*RealPoint(index + 1))) Delete(index);
  }
}

void TContourMSI::InsertVirtualMidpoints() {
  const int32_t n = Count();
  if (fBezierCurve != bcQuadraticTTF || n < 2) return;
  // Inserting at i + 1 from the top down moves only points already handled, so the original count
  // n stays right for the modulo. Controls c0 (0,0) and c1 (10,0) give first a midpoint (5,0) at
  // the end for the pair c1, c0, then another at index 1 for c0, c1.
  for (int32_t i = n - 1; i >= 0; --i) {
    const TTrueTypePointMSI* p = fItems[static_cast<size_t>(i % n)];
    const TTrueTypePointMSI* q = fItems[static_cast<size_t>((i + 1) % n)];
    if (p->OnCurve || q->OnCurve) continue;
    auto midpoint = std::make_unique<TTrueTypePointMSI>(MidPoint(p->Coordinate, q->Coordinate), true,
                                                        TTrueTypePointFlags{ttpfVirtual});
    Insert(i + 1, midpoint.get());
    midpoint.release();
  }
}

void TContourMSI::FixStartPoint() {
  if (Count() < 2 || fItems[0]->OnCurve) return;
  if (fItems[1]->OnCurve) SetFirstPoint(1);
}

void TContourMSI::Reverse() {
  TPointObjectList<TTrueTypePointMSI>::Reverse();
  // Flipping the cached value saves a recalculation; a direction not yet calculated stays that
  // way.
  if (FContourDirection == cdClockwise) {
    FContourDirection = cdCounterClockwise;
  } else if (FContourDirection == cdCounterClockwise) {
    FContourDirection = cdClockwise;
  }
}

void TContourMSI::ClearConnections() {
  // Points are shared by reference, so other contours that hold the same points lose these
  // connections too.
  for (TTrueTypePointMSI* point : fItems) point->CrossContourPointList.Clear();
}

TContourDirection TContourMSI::ContourDirection() {
  if (FContourDirection == cdNotCalculated) {
    TContour contour(fBezierCurve);
    AssignTo(contour);
    FContourDirection = contour.ContourDirection();
  }
  return FContourDirection;
}

double TContourMSI::CalcContourAngle() const {
  // The curve kind given here is only a start value, as AssignTo replaces it with this contour's
  // own.
  TContour contour(bcQuadraticTTF);
  AssignTo(contour);
  return contour.CalcContourAngleInternal();
}

double TContourMSI::CalcContourLength() const {
  TContour contour(bcQuadraticTTF);
  AssignTo(contour);
  return contour.CalcContourLength();
}

// Classifies by the on-curve flags of up to four successive points, wrapped round the ring; in a
// short ring several of them may be the same object. The contour must hold at least one point. A
// pattern that matches no case sets no segment type.
TContourMSISegment TContourMSI::GetSegment(int32_t& aIndex) {
  TContourMSISegment s;
  s.Source = this;
  const int32_t n = Count();
  if (n == 1) {
    s.SegmentType = stPoint;
    s.fPoint1 = fItems[0]->Coordinate;
    s.PointMSIFirst = fItems[0];
    ++aIndex;
    return s;
  }
  const int32_t i0 = RealIndex(aIndex);
  const int32_t i1 = RealIndex(aIndex + 1);
  const int32_t i2 = RealIndex(aIndex + 2);
  const int32_t i3 = RealIndex(aIndex + 3);
  TTrueTypePointMSI* p0 = fItems[static_cast<size_t>(i0)];
  TTrueTypePointMSI* p1 = fItems[static_cast<size_t>(i1)];
  TTrueTypePointMSI* p2 = fItems[static_cast<size_t>(i2)];
  TTrueTypePointMSI* p3 = fItems[static_cast<size_t>(i3)];
  const bool quadratic = fBezierCurve == bcQuadraticTTF;
  s.FirstIndex = i0;
  // Also the step for a pattern that forms no segment, so a loop over the indexes always moves on.
  int32_t advance = 1;
  if (p0->OnCurve && p1->OnCurve) {
    s.SegmentType = stLine;
    s.fPoint1 = p0->Coordinate;
    s.fPoint2 = p1->Coordinate;
    s.LastIndex = i1;
    s.PointMSIFirst = p0;
    s.PointMSILast = p1;
  } else if (p0->OnCurve && p2->OnCurve) {
    if (quadratic) {
      s.SegmentType = stQuadratic;
      s.fPoint1 = p0->Coordinate;
      s.fPoint2 = p1->Coordinate;
      s.fPoint3 = p2->Coordinate;
      s.LastIndex = i2;
      s.PointMSIFirst = p0;
      s.PointMSILast = p2;
      advance = 2;
    }
  } else if (p0->OnCurve) {
    // The curve ends at the implied point between two controls, and the advance of 1 makes the
    // next read start at the first control, which yields the same midpoint as its beginning. For
    // (0,0), control (10,0), control (10,10) this segment ends at (10,5) and the next one starts
    // there.
    if (quadratic) {
      s.SegmentType = stQuadratic;
      s.fPoint1 = p0->Coordinate;
      s.fPoint2 = p1->Coordinate;
      s.fPoint3 = MidPoint(p1->Coordinate, p2->Coordinate);
      s.LastIndex = i1;
      s.PointMSIFirst = p0;
      s.VirtualPoints.Include(vpLast);
    } else if (p3->OnCurve) {
      s.SegmentType = stCubic;
      s.fPoint1 = p0->Coordinate;
      s.fPoint2 = p1->Coordinate;
      s.fPoint3 = p2->Coordinate;
      s.fPoint4 = p3->Coordinate;
      s.LastIndex = i3;
      s.PointMSIFirst = p0;
      s.PointMSILast = p3;
      advance = 3;
    }
  } else if (quadratic && !p1->OnCurve) {
    // Here p0 is the control of the preceding segment and serves only to find the implied start;
    // the control of this one is p1.
    s.SegmentType = stQuadratic;
    s.fPoint1 = MidPoint(p0->Coordinate, p1->Coordinate);
    s.fPoint2 = p1->Coordinate;
    s.VirtualPoints.Include(vpFirst);
    if (p2->OnCurve) {
      s.fPoint3 = p2->Coordinate;
      s.LastIndex = i2;
      s.PointMSILast = p2;
      advance = 2;
    } else {
      s.fPoint3 = MidPoint(p1->Coordinate, p2->Coordinate);
      s.LastIndex = i1;
      s.VirtualPoints.Include(vpLast);
    }
  }
  // The index is left unwrapped, so a caller looping up to Count() - 1 ends: in a ring of 4 the
  // closing line read at 3 returns 4, not 0.
  aIndex += advance;
  return s;
}

TContourMSISegment TContourMSI::GetSegmentAt(int32_t aIndex) {
  // Count() is added once, so -1 means the last point. The advance made by GetSegment ends in this
  // local copy.
  int32_t index = aIndex < 0 ? aIndex + Count() : aIndex;
  return GetSegment(index);
}

namespace {

// Point (a + k) mod n of A equals point k of B for every k (forward), or
// point (n + a - k) mod n does (backward).
bool RingMatches(const std::vector<TTrueTypePointMSI*>& A, const std::vector<TTrueTypePointMSI*>& B, size_t a,
                 bool aForward) {
  const size_t n = A.size();
  for (size_t k = 0; k < n; ++k) {
    // Adding n before subtracting keeps the unsigned index from going below zero: with n = 4 and a
    // = 1 the backward order is 1, 0, 3, 2.
    const size_t i = aForward ? (a + k) % n : (n + a - (k % n)) % n;
    if (!A[i]->IsEqual(*B[k])) return false;
  }
  return true;
}

}  // namespace

bool TContourMSI::IsEqualForward(const TContourMSI& OtherContour) const {
  // RingMatches indexes both rings with the size of the first, so the sizes must agree. An empty
  // contour equals nothing, not even another empty one.
  if (fItems.empty() || OtherContour.fItems.empty() || fItems.size() != OtherContour.fItems.size()) return false;
  for (size_t a = 0; a < fItems.size(); ++a)
    if (RingMatches(fItems, OtherContour.fItems, a, true)) return true;
  return false;
}

bool TContourMSI::IsEqual(const TContourMSI& OtherContour) const {
  if (IsEqualForward(OtherContour)) return true;
  if (fItems.empty() || OtherContour.fItems.empty() || fItems.size() != OtherContour.fItems.size()) return false;
  for (size_t a = 0; a < fItems.size(); ++a)
    if (RingMatches(fItems, OtherContour.fItems, a, false)) return true;
  return false;
}

int32_t TContourMSI::GetIndexOfEqualPoint(const TContourMSI& aContour, int32_t aIndex, bool aOnlyOncurve) const {
  if (aIndex < 0 || aIndex >= aContour.Count()) return -1;
  const TTrueTypePointMSI& point = *aContour.fItems[static_cast<size_t>(aIndex)];
  if (aOnlyOncurve && !point.OnCurve) return -1;
  const bool self = &aContour == this;
  for (int32_t i = 0; i < Count(); ++i) {
    if (self && i == aIndex) continue;
    if (fItems[static_cast<size_t>(i)]->IsEqual(point)) return i;
  }
  return -1;
}

int32_t TContourMSI::GetIndexOfEqualPointByPoint(const TTrueTypePointMSI& aPoint) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (fItems[static_cast<size_t>(i)]->IsEqual(aPoint)) return i;
  return -1;
}

// Counts connections, not points: a point linked twice to aContour adds 2.
int32_t TContourMSI::NumberOfConnectionsWithContour(const TContourMSI* aContour) const {
  int32_t result = 0;
  for (const TTrueTypePointMSI* point : fItems)
    for (const auto& item : point->CrossContourPointList.TheList)
      if (item->Contour == aContour) ++result;
  return result;
}

bool TContourMSI::PointInContour(double X, double Y) const {
  const int32_t n = Count();
  if (n == 0) return false;
  TTestPolygon polygon;
  auto at = [&](int32_t i) -> const TCoordinatePoint& { return fItems[static_cast<size_t>(i % n)]->Coordinate; };
  auto onCurve = [&](int32_t i) { return fItems[static_cast<size_t>(i % n)]->OnCurve; };
  int32_t i = 0;
  if (fBezierCurve == bcQuadraticTTF) {
    // Each step starts at i and reads a curve from i to i + 2 when a control follows, which relies
    // on the virtual midpoints standing between neighbouring controls. The modulo in the two
    // lambdas closes the ring.
    do {
      if (onCurve(i + 1)) {
        polygon.Add(at(i));
        polygon.Add(at(i + 1));
        i += 1;
      } else {
        AddQuadratic(polygon, {at(i), at(i + 1), at(i + 2)}, 0, 1, Y);
        i += 2;
      }
    } while (i < n);
  } else if (fBezierCurve == bcCubicCFF) {
    do {
      // A cubic needs two controls in a row; with fewer, the step is a straight edge to the next
      // point.
      if (onCurve(i + 1) || onCurve(i + 2)) {
        polygon.Add(at(i));
        polygon.Add(at(i + 1));
        i += 1;
      } else {
        AddCubic(polygon, {at(i), at(i + 1), at(i + 2), at(i + 3)}, 0, 1, Y);
        i += 3;
      }
    } while (i < n);
  }
  const std::vector<TCoordinatePoint>& points = polygon.Points();
  const size_t m = points.size();
  bool result = false;
  for (size_t k = 0; k < m; ++k) {
    const TCoordinatePoint& a = points[k];
    const TCoordinatePoint& b = points[(k + 1) % m];
    // An end on the ray counts as below it, so a node lying on the ray is not counted twice. With
    // Y = 5, the edge from height 0 to 5 is ignored and the one from 5 to 10 counts. Level edges
    // never count, which also keeps the division below away from zero.
    const bool counts = ((a.Y <= Y || NearValue(a.Y, Y)) && StrictlyAbove(b.Y, Y)) ||
                        ((b.Y <= Y || NearValue(b.Y, Y)) && StrictlyAbove(a.Y, Y));
    if (!counts) continue;
    // Both xc and dx are measured from a.X. For the edge (0,0) to (10,10) and the point (2,5), xc
    // is 5 and dx is 2, so the crossing lies to the right and the result flips.
    const double xc = (b.X - a.X) * (Y - a.Y) / (b.Y - a.Y);
    const double dx = X - a.X;
    if (dx < xc && !NearValue(dx, xc)) result = !result;
  }
  return result;
}

bool TContourMSI::PointOnOutline(const TCoordinatePoint& aPoint, double aMargin) const {
  TContour contour(fBezierCurve);
  AssignTo(contour);
  return contour.PointOnOutline(aPoint, aMargin);
}

// A node stands for itself and a control for the middle of its curve; the result is halfway
// between the two. Nodes (0,0) and (10,0) give (5,0). On a curve the result is the middle of a
// chord: node (0,0), control (10,0), node (10,10) has its curve middle at (7.5,2.5) and returns
// (3.75,1.25).
TCoordinatePoint TContourMSI::HalfWayAfterPoint(int32_t Index) const {
  const TTrueTypePointMSI& prev = *RealPoint(Index - 1);
  const TTrueTypePointMSI& cur = *RealPoint(Index);
  const TTrueTypePointMSI& next = *RealPoint(Index + 1);
  const TTrueTypePointMSI& next2 = *RealPoint(Index + 2);
  const TCoordinatePoint a =
      cur.OnCurve ? cur.Coordinate : PointOnQuadratic(prev.Coordinate, cur.Coordinate, next.Coordinate, 0.5);
  const TCoordinatePoint b =
      next.OnCurve ? next.Coordinate : PointOnQuadratic(cur.Coordinate, next.Coordinate, next2.Coordinate, 0.5);
  return MidPoint(a, b);
}

TPointLocationMSI TContourMSI::PointLocationHalfWayAfterPoint(const TContourMSI& aOtherContour,
                                                              int32_t aPointIndex) const {
  const TCoordinatePoint m = aOtherContour.HalfWayAfterPoint(aPointIndex);
  // Tested first because the ray test only knows two sides and would put a point on the outline in
  // either of them.
  if (PointOnOutline(m, 1e-4)) return plOnContour;
  return PointInContour(m) ? plInside : plOutside;
}

// Takes one test point per segment and merges the verdicts: the first sets osInside or osOutside,
// and a later opposite one turns it into osOverlapping, which is final. When no segment could be
// judged the result stays osNotOverlapping.
TOverlapStatus TContourMSI::LocateInContour(const TContourMSI& aOther) const {
  TOverlapStatus result = osNotOverlapping;
  const int32_t n = Count();
  const int32_t m = aOther.Count();
  if (n == 0 || m == 0) return result;
  // Converted once for all segments; calling aOther.PointOnOutline would rebuild it each time.
  TContour other(aOther.fBezierCurve);
  aOther.AssignTo(other);
  auto otherPoint = [&](int32_t j) -> const TTrueTypePointMSI& { return *aOther.fItems[static_cast<size_t>(j % m)]; };
  int32_t i = 0;
  while (i < n) {
    const TTrueTypePointMSI& p0 = *RealPoint(i);
    const TTrueTypePointMSI& p1 = *RealPoint(i + 1);
    const TTrueTypePointMSI& p2 = *RealPoint(i + 2);
    bool shared = false;
    if (p1.OnCurve) {
      for (int32_t j = 0; j < m && !shared; ++j) {
        const TTrueTypePointMSI& a = otherPoint(j);
        const TTrueTypePointMSI& b = otherPoint(j + 1);
        // Compared in both directions, since two contours may run along the same edge in opposite
        // senses.
        shared = (p0.IsEqual(a) && p1.IsEqual(b)) || (p0.IsEqual(b) && p1.IsEqual(a));
      }
    } else {
      for (int32_t j = 0; j < m && !shared; ++j) {
        const TTrueTypePointMSI& a = otherPoint(j);
        const TTrueTypePointMSI& b = otherPoint(j + 1);
        const TTrueTypePointMSI& c = otherPoint(j + 2);
        shared = p1.IsEqual(b) && ((p0.IsEqual(a) && p2.IsEqual(c)) || (p0.IsEqual(c) && p2.IsEqual(a)));
      }
    }
    if (shared) {
      // One step is enough for a shared quadratic curve too: the next round reads its control and
      // end node as a pair, which aOther also holds side by side, so it is passed over as well.
      ++i;
      continue;
    }
    TCoordinatePoint test;
    if (p1.OnCurve) {
      test = MidPoint(p0.Coordinate, p1.Coordinate);
      ++i;
    } else {
      test = PointOnQuadratic(p0.Coordinate, p1.Coordinate, p2.Coordinate, 0.5);
      i += 2;
    }
    if (other.PointOnOutline(test, 1e-4)) continue;
    if (aOther.PointInContour(test)) {
      if (result == osNotOverlapping) {
        result = osInside;
      } else if (result == osOutside) {
        result = osOverlapping;
      }
    } else {
      if (result == osNotOverlapping) {
        result = osOutside;
      } else if (result == osInside) {
        result = osOverlapping;
      }
    }
  }
  return result;
}

// LocateInContour says only where this outline runs, so an osOutside from it fits both a separate
// and an enclosing contour, and the reverse test decides. A square 0 to 10 against one from 2 to 4
// gives osOutside, then osInside, and the answer osOutside; two separate squares give osOutside
// twice and the answer osNotOverlapping.
TOverlapStatus TContourMSI::OverlapStatus(const TContourMSI& TheOtherContour) const {
  if (fItems.empty() || TheOtherContour.fItems.empty()) return osNotOverlapping;
  if (IsEqual(TheOtherContour)) return osEqual;
  const TOverlapStatus a = LocateInContour(TheOtherContour);
  if (a != osNotOverlapping && a != osOutside) return a;
  const TOverlapStatus b = TheOtherContour.LocateInContour(*this);
  if (b == osInside) return osOutside;
  if (b == osOutside) return osNotOverlapping;
  return a;
}

// ---- TContourMSIList

TContourMSIList::TContourMSIList(uint64_t aTimeout)
    : fTimeout(aTimeout >= 1 && aTimeout <= 4999 ? aTimeout : 5000), fStopwatch(GetTickCount()) {}

TContourMSIList::~TContourMSIList() { Clear(); }

void TContourMSIList::Release(TContourMSI* aContour) {
  if (--aContour->RefCount == 0) delete aContour;
}

// Adding the same contour twice stores and counts it twice; each Delete takes back one of them.
void TContourMSIList::Add(TContourMSI* Value) {
  ContourList.push_back(Value);
  ++Value->RefCount;
}

TContourMSI* TContourMSIList::Add(const TContour& aContour) {
  // The curve kind is provisional: Assign takes over that of aContour.
  auto contour = std::make_unique<TContourMSI>(bcQuadraticTTF);
  contour->Assign(aContour);
  ContourList.reserve(ContourList.size() + 1);
  Add(contour.get());
  return contour.release();
}

void TContourMSIList::Append(const TContourMSIList& Source) {
  // The count is taken first, so a list appended to itself doubles once.
  const size_t count = Source.ContourList.size();
  // With the room reserved beforehand the Adds cannot fail halfway, so the list takes either all
  // the contours or none.
  ContourList.reserve(ContourList.size() + count);
  for (size_t i = 0; i < count; ++i) Add(Source.ContourList[i]);
}

void TContourMSIList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) RaiseContourOutOfRange();
  // The entry leaves the list before the contour is released, so the list never holds a pointer to
  // a freed contour.
  TContourMSI* contour = ContourList[static_cast<size_t>(Index)];
  ContourList.erase(ContourList.begin() + Index);
  Release(contour);
}

void TContourMSIList::Clear() {
  // Taken out first: freeing a contour can release further lists.
  std::vector<TContourMSI*> contours;
  contours.swap(ContourList);
  for (TContourMSI* contour : contours) Release(contour);
}

void TContourMSIList::ListCopy(const TContourMSIList& Source) {
  if (&Source == this) return;
  Clear();
  Append(Source);
}

TContourMSI* TContourMSIList::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseContourOutOfRange();
  return ContourList[static_cast<size_t>(Index)];
}

bool TContourMSIList::Contains(const TTrueTypePointMSI* Value) const {
  for (const TContourMSI* contour : ContourList)
    if (std::find(contour->begin(), contour->end(), Value) != contour->end()) return true;
  return false;
}

void TContourMSIList::CheckTimeout() const {
  if (TimeLimitPassed(fStopwatch, fTimeout))
    RaiseContourOperationError("Operation failed: too many or too complex contours. [Error E8140]");
}

int32_t TContourMSIList::IndexOf(const TContourMSI* aContour) const {
  const auto it = std::find(ContourList.begin(), ContourList.end(), aContour);
  return it == ContourList.end() ? -1 : static_cast<int32_t>(it - ContourList.begin());
}

void TContourMSIList::Remove(const TContourMSI* aContour) {
  // Only the first occurrence goes, and a contour not in the list is ignored.
  const int32_t index = IndexOf(aContour);
  if (index >= 0) Delete(index);
}

}  // namespace quillane
