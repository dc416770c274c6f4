#include "font/geometry/working_contour.h"

#include <algorithm>
#include <utility>

#include "font/primitives/geometry.h"
#include "rtl/exception.h"

namespace quillane {

namespace {

[[noreturn]] void RaiseOutOfRange() { throw EArgumentOutOfRangeException("Argument out of range"); }

}  // namespace

// ---- TCrossPointList

void TCrossPointList::Add(std::unique_ptr<TCrossContourPointItem> TheCrossContourPointItem) {
  TheList.push_back(std::move(TheCrossContourPointItem));
}

void TCrossPointList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) RaiseOutOfRange();
  TheList.erase(TheList.begin() + Index);
}

TCrossContourPointItem* TCrossPointList::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseOutOfRange();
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
  for (int32_t i = CrossContourPointList.Count() - 1; i >= 0; --i)
    if (CrossContourPointList.Get(i)->Point == aPoint) CrossContourPointList.Delete(i);
}

// ---- TContourMSI

TContourMSI::TContourMSI(TBezierCurve aBezierCurve)
    : TPointObjectList<TTrueTypePointMSI>(aBezierCurve), TheProcessedContours(std::make_unique<TContourMSIList>(0)) {}

TContourMSI::~TContourMSI() {
  Clear();
  TheProcessedContours.reset();
}

void TContourMSI::Notify(TTrueTypePointMSI* const& aItem, TCollectionNotification aAction) {
  TPointObjectList<TTrueTypePointMSI>::Notify(aItem, aAction);
  if (aAction == cnAdded) {
    ++aItem->RefCount;
  } else if (aAction == cnRemoved) {
    if (--aItem->RefCount == 0) delete aItem;
  }
}

void TContourMSI::Assign(const TContour& Source) {
  Clear();
  fBezierCurve = Source.BezierCurve();
  fItems.reserve(static_cast<size_t>(Source.Count()));
  for (const TTrueTypePoint* point : Source) {
    auto copy = std::make_unique<TTrueTypePointMSI>(point->Coordinate, point->OnCurve);
    Add(copy.get());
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
  for (int32_t i = n - 1; i >= 0; --i) {
    if (Count() < 2) break;
    const int32_t index = RealIndex(i);
    if (RealPoint(index)->IsEqual(*RealPoint(index + 1))) Delete(index);
  }
}

void TContourMSI::InsertVirtualMidpoints() {
  const int32_t n = Count();
  if (fBezierCurve != bcQuadraticTTF || n < 2) return;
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
  if (FContourDirection == cdClockwise) {
    FContourDirection = cdCounterClockwise;
  } else if (FContourDirection == cdCounterClockwise) {
    FContourDirection = cdClockwise;
  }
}

void TContourMSI::ClearConnections() {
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
  TContour contour(bcQuadraticTTF);
  AssignTo(contour);
  return contour.CalcContourAngleInternal();
}

double TContourMSI::CalcContourLength() const {
  TContour contour(bcQuadraticTTF);
  AssignTo(contour);
  return contour.CalcContourLength();
}

// ---- TContourMSIList

TContourMSIList::TContourMSIList(uint64_t aTimeout)
    : fTimeout(aTimeout >= 1 && aTimeout <= 4999 ? aTimeout : 5000), fStopwatch(std::chrono::steady_clock::now()) {}

TContourMSIList::~TContourMSIList() { Clear(); }

void TContourMSIList::Release(TContourMSI* aContour) {
  if (--aContour->RefCount == 0) delete aContour;
}

void TContourMSIList::Add(TContourMSI* Value) {
  ContourList.push_back(Value);
  ++Value->RefCount;
}

TContourMSI* TContourMSIList::Add(const TContour& aContour) {
  auto contour = std::make_unique<TContourMSI>(bcQuadraticTTF);
  contour->Assign(aContour);
  ContourList.reserve(ContourList.size() + 1);
  Add(contour.get());
  return contour.release();
}

void TContourMSIList::Append(const TContourMSIList& Source) {
  // The count is taken first, so a list appended to itself doubles once.
  const size_t count = Source.ContourList.size();
  ContourList.reserve(ContourList.size() + count);
  for (size_t i = 0; i < count; ++i) Add(Source.ContourList[i]);
}

void TContourMSIList::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) RaiseOutOfRange();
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
  if (Index < 0 || Index >= Count()) RaiseOutOfRange();
  return ContourList[static_cast<size_t>(Index)];
}

bool TContourMSIList::Contains(const TTrueTypePointMSI* Value) const {
  for (const TContourMSI* contour : ContourList)
    if (std::find(contour->begin(), contour->end(), Value) != contour->end()) return true;
  return false;
}

void TContourMSIList::CheckTimeout() const {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - fStopwatch).count();
  if (elapsed >= 0 && static_cast<uint64_t>(elapsed) > fTimeout)
    throw Exception("Operation failed: too many or too complex contours. [Error E8140]");
}

}  // namespace quillane
