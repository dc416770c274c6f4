// Cutting closed contours along a line: the line becomes an open two-point
// working contour, the crossing step makes its crossings with the contours
// connected points, and the pieces are traced along the contours and the
// line, switching at the crossings. A crossing point with c connections is
// done after 2 c passes.
#include <cstdlib>
#include <memory>
#include <utility>

#include "font/geometry/contour_boolean.h"

namespace quillane {

// Splits closed contours into the pieces a straight line leaves and adds them to OutlineContours.
// Both manager methods first drop redundant points from the source itself, so the caller's contour
// changes, then copy it into working list L. The list links the line with each contour, rejects
// overlapping ones and traces pieces into N, steered by the links and the AlreadyWalked counts, so
// linking must be finished before the first trace. This single-contour entry returns true even
// when the line misses; the other passes on whether a contour was crossed.
bool TContourMSIManager::CutThroughContour(TContour& aSource, const TLineDouble& aCutLine) {
  if (aSource.Count() <= 1) return false;
  aSource.RemoveRedundantPoints(false, false, 0, 0);
  if (aSource.Count() <= 1) return false;
  TContourMSIList L(fTimeout);
  TContourMSIList N(fTimeout);
  auto working = std::make_unique<TContourMSI>(fBezierCurve);
  working->Assign(aSource);
  AddNewContour(L, std::move(working));
  L.PerformCutThroughContours(aCutLine, N);
  N.AddToContours(OutlineContours);
  TidyOutlineContours();
  return true;
}

// For a source with contours, false has two meanings: the line crossed nothing and N holds plain
// copies, or linking failed and N is empty.
bool TContourMSIManager::CutThroughContours(TOutlineContours& aSource, const TLineDouble& aCutLine) {
  if (aSource.Count() == 0) return false;
  aSource.RemoveRedundantPoints(false, false, 0, 0);
  TContourMSIList L(fTimeout);
  TContourMSIList N(fTimeout);
  for (const TContour* contour : aSource) {
    if (contour->Count() == 0) continue;
    auto working = std::make_unique<TContourMSI>(fBezierCurve);
    working->Assign(*contour);
    AddNewContour(L, std::move(working));
  }
  const bool result = L.PerformCutThroughContours(aCutLine, N);
  N.AddToContours(OutlineContours);
  TidyOutlineContours();
  return result;
}

bool TContourMSIList::PerformCutThroughContours(const TLineDouble& TheCutLine,
                                                TContourMSIList& TheNewContourMSIList) {
  auto K = std::make_unique<TContourMSI>(bcQuadraticTTF);
  for (const TCoordinatePoint& end : TheCutLine) {
    auto point = std::make_unique<TTrueTypePointMSI>(end, true);
    K->Add(point.get());
    // Released only after Add returns, so a throwing Add does not leak the point.
    point.release();
  }
  for (int32_t b = Count() - 1; b >= 0; --b) {
    TContourMSI* B = Get(b);
    // Failing here leaves the new list untouched, since no piece has been traced yet.
    if (!PrepairConnectionsBetweenTwoContours(K.get(), B, 2 * B->Count(), true)) return false;
  }
  for (int32_t p = Count() - 1; p >= 0; --p) {
    for (int32_t q = 0; q < p; ++q) {
      TContourMSI* P = Get(p);
      TContourMSI* Q = Get(q);
      // Overlap matters only between two contours that both meet the line; others may overlap
      // freely.
      if (P->NumberOfConnectionsWithContour(K.get()) > 0 && Q->NumberOfConnectionsWithContour(K.get()) > 0 &&
          P->OverlapStatus(*Q) == osOverlapping) {
        RaiseContourOperationError(
            "This operation is not allowed on intersecting contours. Please change the contours so they no longer "
            "overlap, and try again. [Error E8138]");
      }
    }
  }
  // The line's ends outside every contour are dropped.
  if (K->Count() > 1) {
    // Without any crossing both ends go and K becomes empty; no trace starts then, so its indexes
    // are not used.
    if (K->Last()->CrossContourPointList.Count() == 0) K->Delete(K->Count() - 1);
    if (K->First()->CrossContourPointList.Count() == 0) K->Delete(0);
  }
  bool result = false;
  for (int32_t index = Count() - 1; index >= 0; --index)
    if (CutThroughContour(index, K.get(), TheNewContourMSIList)) result = true;
  return result;
}

namespace {

// The first index from aFrom on of a connected point of C not yet passed
// twice per connection; -1 when none. aCrossed tells whether any point
// scanned had connections.
int32_t NextCutStart(const TContourMSI& C, int32_t aFrom, bool& aCrossed) {
  for (int32_t i = aFrom; i < C.Count(); ++i) {
    const TTrueTypePointMSI* point = C.Get(i);
    const int32_t connections = point->CrossContourPointList.Count();
    if (connections == 0) continue;
    aCrossed = true;
    // With one connection, a count of 0 or 1 still allows a start and 2 does not.
    if (point->AlreadyWalked < 2 * connections) return i;
  }
  return -1;
}

}  // namespace

bool TContourMSIList::CutThroughContour(int32_t Index, TContourMSI* TheCutContour,
                                        TContourMSIList& TheNewContourMSIList) {
  TContourMSI* C = Get(Index);
  TContourMSI* K = TheCutContour;
  if (C->Count() == 0) return false;
  bool crossed = false;
  int32_t start = NextCutStart(*C, 0, crossed);
  // Example: a square crossed at A and B. The first trace runs from A along C to B, then back
  // along the line to A; B has count 1, so the second trace starts there and takes the other side.
  while (start >= 0) {
    TContourMSI* P = AddNewContour(TheNewContourMSIList, std::make_unique<TContourMSI>(C->BezierCurve()));
    TContourMSI* Cur = C;
    int32_t i = start;
    bool backward = false;
    int32_t stray = 0;
    bool closed = false;
    int32_t met = 0;
    int32_t last = -1;
    const int32_t kLast = K->Count() - 1;
    for (;;) {
      TTrueTypePointMSI* Q = Cur->Get(i);
      P->Add(Q);
      ++Q->AlreadyWalked;
      // The start is itself a crossing; switching there would leave C before any of it was traced.
      if (P->Count() > 1 && Q->CrossContourPointList.Count() > 0) {
        const TCrossPointList& items = Q->CrossContourPointList;
        const TCrossContourPointItem* item = items.Get(items.Count() - 1);
        // Prefers a link to something other than C; on the line, where C may be the only link, the
        // last item is the fallback.
        for (int32_t c = 0; c < items.Count(); ++c) {
          if (items.Get(c)->Contour != C) {
            item = items.Get(c);
            break;
          }
        }
        TContourMSI* X = item->Contour;
        const int32_t x = X->IndexOf(item->Point);
        ++met;
        if (X == K) {
          // Zero means no net contour area on that side of the crossing: past the line's end,
          // outside, or in a hole.
          const int32_t b = x == 0 ? 0 : GetLocationUnitedDirection(K->HalfWayAfterPoint(x - 1));
          const int32_t a = x == kLast ? 0 : GetLocationUnitedDirection(K->HalfWayAfterPoint(x));
          const bool end = met > 1 && (x == 0 || x == kLast) && std::abs(last - x) == 1 && met % 2 == 1;
          if (!end) {
            bool switched = false;
            // With area on both sides, C itself decides; if it contains both stretches, the later
            // test wins and the trace goes forward.
            if (b != 0 && a != 0) {
              if (C->PointInContour(K->HalfWayAfterPoint(x - 1))) {
                switched = true;
                backward = true;
              }
              if (C->PointInContour(K->HalfWayAfterPoint(x))) {
                switched = true;
                backward = false;
              }
            } else if (b != 0) {
              switched = true;
              backward = true;
            } else if (a != 0) {
              switched = true;
              backward = false;
            }
            if (switched) {
              Cur = K;
              i = x;
              if (x == 0) backward = false;
              if (x == kLast) backward = true;
            }
          }
          if (Q->IsEqual(*P->Get(0))) closed = true;
          last = x;
        } else if (X == C || closed) {
          Cur = X;
          i = x;
          // Another contour's crossing inside C is passed over once; a second one abandons the
          // piece.
          backward = false;
        } else if (C->PointInContour(Q->Coordinate) && i != 0 && i != kLast) {
          ++stray;
        } else {
          Cur = X;
          i = x;
          backward = false;
        }
      }
      TTrueTypePointMSI* passed = Cur->Get(i);
      // Every step counts twice. Without a switch the same point gets both; with one, the point
      // left and its partner get one each.
      ++passed->AlreadyWalked;
      i = backward ? Cur->PreviousIndex(i) : Cur->NextIndex(i);
      if (P->Count() > 20500) stray = 2;
      if (stray > 1) break;
      // The count test keeps the trace from ending on its own first point.
      if (P->Count() >= 2 && passed->IsEqual(*P->Get(0)) && Cur == C) break;
      if (Cur == K) last = i;
    }
    // P was appended last, so this removes the abandoned piece; its walk counts stay.
    if (stray > 1) TheNewContourMSIList.Delete(TheNewContourMSIList.Count() - 1);
    start = start + 1 < C->Count() ? NextCutStart(*C, start + 1, crossed) : -1;
  }
  // An uncrossed contour is kept whole, though the result is false.
  if (!crossed) {
    auto copy = std::make_unique<TContourMSI>(C->BezierCurve());
    copy->ListCopy(*C);
    AddNewContour(TheNewContourMSIList, std::move(copy));
  }
  return crossed;
}

// Clockwise adds one and counter-clockwise subtracts one, so a point in a hole gives 1 - 1 = 0.
int32_t TContourMSIList::GetLocationUnitedDirection(const TCoordinatePoint& TheLocation) const {
  int32_t result = 0;
  for (TContourMSI* contour : ContourList) {
    if (!contour->PointInContour(TheLocation)) continue;
    const TContourDirection direction = contour->ContourDirection();
    if (direction == cdClockwise) {
      ++result;
    } else if (direction == cdCounterClockwise) {
      --result;
    }
  }
  return result;
}

}  // namespace quillane
