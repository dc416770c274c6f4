/*
 * Breaks overlapping contours into closed regions and combines the regions that the operation
 * keeps. Working copies go into list A, are split where they cross themselves and are linked pair
 * by pair; these links must exist before the walk starts. BuildElementaryContours follows them
 * with WalkElementaryContour, whose regions wait in a pending list until no further walk from them
 * succeeds. Finished regions land in list B, which is classified against A before the operation is
 * applied. TheProcessedContours is handed down from region to region and records which contours
 * have been dealt with.
 */
#include "font/geometry/contour_boolean.h"

#include <memory>
#include <utility>

#include "rtl/sysutils.h"

namespace quillane {

namespace {

// Every location other than plInside counts as not inside, and the switch tests of the walk build
// on that.
bool Inside(TPointLocationMSI aLocation) { return aLocation == plInside; }

double SquaredDistance(const TCoordinatePoint& a, const TCoordinatePoint& b) {
  const double dx = a.X - b.X;
  const double dy = a.Y - b.Y;
  return dx * dx + dy * dy;
}

// Appends a point of the contour being walked: false when the walk turns
// back on itself (the node before the last one again).
bool AppendOwnPoint(TContourMSI& New, TTrueTypePointMSI* Q) {
  const int32_t n = New.Count();
  if (n == 0) {
    New.Add(Q);
    return true;
  }
  // The turn-back test covers on-curve points only, and a control is appended even when it
  // coincides with its predecessor. A node equal to the last point is skipped without failing:
  // that happens when the walk returns from the other contour at a crossing already appended.
  if (n > 1 && Q->OnCurve && Q->IsEqual(*New.Get(n - 2))) return false;
  if (!Q->OnCurve || !Q->IsEqual(*New.Get(n - 1))) New.Add(Q);
  return true;
}

// Appends a point of the other contour: false when it is the point before
// the last one again (on-curve or not).
bool AppendOtherPoint(TContourMSI& New, TTrueTypePointMSI* R) {
  const int32_t n = New.Count();
  if (n > 1 && R->IsEqual(*New.Get(n - 2))) return false;
  if (n == 0 || !R->IsEqual(*New.Get(n - 1))) New.Add(R);
  return true;
}

bool Processed(const TContourMSI& aContour, const TContourMSI* aOther) {
  return aContour.TheProcessedContours->IndexOf(aOther) >= 0;
}

}  // namespace

TContourMSIManager::TContourMSIManager(TBezierCurve aBezierCurve, uint64_t aTimeout)
    : fTimeout(aTimeout >= 1 && aTimeout <= 4999 ? aTimeout : 5000),
      fStopwatch(GetTickCount()),
      fBezierCurve(aBezierCurve) {}

void TContourMSIManager::CheckTimeout() const {
  if (TimeLimitPassed(fStopwatch, fTimeout))
    RaiseContourOperationError("Operation failed: too many or too complex contours. [Error E8140]");
}

void TContourMSIManager::TidyOutlineContours() {
  OutlineContours.RemoveRedundantPoints(false, false, 0, 0);
  // Runs backwards so that a deletion does not shift the indexes still to be visited.
  for (int32_t i = OutlineContours.Count() - 1; i >= 0; --i)
    if (OutlineContours.Get(i)->Count() < 3) OutlineContours.Delete(i);
}

bool TContourMSIManager::OverlapAdd(TOutlineContours& aSource, TMSIOperation aOperation) {
  if (aSource.Count() == 0) return false;
  aSource.RemoveRedundantPoints(false, false, 0, 0);
  TContourMSIList A(fTimeout);
  for (const TContour* contour : aSource) {
    if (contour->Count() == 0) continue;
    auto working = std::make_unique<TContourMSI>(contour->BezierCurve());
    working->Assign(*contour);
    working->InsertVirtualMidpoints();
    AddNewContour(A, std::move(working));
  }
  A.SplitSelfIntersectingContours();
  for (int32_t i = 0; i < A.Count(); ++i) {
    for (int32_t j = i + 1; j < A.Count(); ++j) {
      TContourMSI* a = A.Get(i);
      TContourMSI* b = A.Get(j);
      // The limit follows the sizes at this moment: contours of 12 and 8 points give 40. Giving up
      // here leaves OutlineContours untouched, because B is appended after all pairs are linked.
      if (!A.PrepairConnectionsBetweenTwoContours(a, b, a->Count() + b->Count() + 20, false)) return false;
    }
  }
  TContourMSIList B(fTimeout);
  BuildElementaryContours(A, B);
  // The same region can be reached from several starting points, so doubles are dropped before
  // they are classified.
  B.RemoveEqualContours();
  B.ClassifyElementaryContours(A);
  B.ApplyOperation(aOperation);
  B.AddToContours(OutlineContours);
  TidyOutlineContours();
  return true;
}

void TContourMSIManager::BuildElementaryContours(const TContourMSIList& aInitial, TContourMSIList& aResult) {
  for (TContourMSI* C : aInitial.ContourList) {
    TContourMSIList P(fTimeout);
    // Stays true when no walk from C yields a region, whether C has no crossings or its walks all
    // failed; C then passes on as a copy.
    bool walkedNone = true;
    for (int32_t k = 0; k < C->Count(); ++k) {
      const TTrueTypePointMSI* point = C->Get(k);
      for (int32_t c = 0; c < point->CrossContourPointList.Count(); ++c) {
        TContourMSI* X = point->CrossContourPointList.Get(c)->Contour;
        if (X == C || Processed(*C, X)) continue;
        if (WalkElementaryContour(C, X, std::make_unique<TContourMSI>(fBezierCurve), k, P)) walkedNone = false;
      }
    }
    while (P.Count() > 0) {
      if (P.Count() > 400)
        RaiseContourOperationError("Operation failed: too many or too complex contours. [Error E8131]");
      TContourMSI* W = P.Get(0);
      bool found = false;
      for (int32_t k = 0; k < W->Count(); ++k) {
        CheckTimeout();
        const TTrueTypePointMSI* point = W->Get(k);
        // Here the first link of a point decides, unlike the loop over C above, which tries every
        // link.
        if (point->CrossContourPointList.Count() == 0) continue;
        TContourMSI* X = point->CrossContourPointList.Get(0)->Contour;
        if (X == W || Processed(*W, X)) continue;
        if (WalkElementaryContour(W, X, std::make_unique<TContourMSI>(fBezierCurve), k, P)) found = true;
      }
      // No walk led any further, so W is finished. Otherwise its successors are already in P and W
      // itself is dropped.
      if (!found) aResult.Add(W);
      P.Delete(0);
      P.RemoveEqualContours();
    }
    if (walkedNone) {
      auto copy = std::make_unique<TContourMSI>(C->BezierCurve());
      copy->ListCopy(*C);
      AddNewContour(aResult, std::move(copy));
    }
  }
}

bool TContourMSIManager::WalkElementaryContour(TContourMSI* Cur, TContourMSI* Other,
                                               std::unique_ptr<TContourMSI> New, int32_t k,
                                               TContourMSIList& aPending) {
  // The region inherits the contours Cur was walked against plus Other, so the callers' Processed
  // test keeps it from being walked against them again.
  New->TheProcessedContours->Append(*Cur->TheProcessedContours);
  New->TheProcessedContours->Add(Other);
  // Becomes true at the first switch to Other. A walk that gets back to its start on Cur alone is
  // not a new region.
  bool result = false;
  // Blocks a switch at the point where the walk starts or has just arrived, which would otherwise
  // send it straight back.
  bool first = true;
  bool backward = false;
  auto loc = [](const TContourMSI* X, const TContourMSI* Y, int32_t m) {
    return X->PointLocationHalfWayAfterPoint(*Y, m);
  };
  for (;;) {
    // a. The point of Cur.
    TTrueTypePointMSI* Q = Cur->Get(k);
    if (!AppendOwnPoint(*New, Q)) return false;

    // b. Does the outline switch to Other here?
    bool chosen = false;
    int32_t s = 0;
    if (Q->CrossContourPointList.Count() > 0 && !first) {
      for (int32_t c = 0; c < Q->CrossContourPointList.Count(); ++c) {
        const TCrossContourPointItem* item = Q->CrossContourPointList.Get(c);
        if (item->Contour != Other) continue;
        const int32_t j = Other->IndexOf(item->Point);
        if (j < 0) continue;
        // Tests the pieces of Other just before and just after the crossing. If one of them runs
        // inside Cur, the walk follows that one, backwards for the piece before and forwards for
        // the piece after. If neither does, it stays on Cur.
        const bool lp = Inside(loc(Cur, Other, Other->PreviousIndex(j)));
        const bool ln = Inside(loc(Cur, Other, j));
        if (lp && !ln) {
          if (!chosen) {
            chosen = true;
            s = j;
            backward = true;
          }
        } else if (!lp && ln) {
          if (!chosen) {
            chosen = true;
            s = j;
            backward = false;
          }
        } else if (lp && ln) {
          if (chosen) RaiseContourOperationError("Operation failed: too many or too complex contours. [Error E8132]");
          chosen = true;
          s = j;
          // Both pieces run inside, so the neighbour nearer to the point before the crossing wins.
          // With that point at (0, 0) and neighbours at (3, 4) and (6, 8), 25 < 100 selects the
          // first, backwards.
          const TCoordinatePoint& before = New->Get(std::max(0, New->Count() - 2))->Coordinate;
          backward = SquaredDistance(before, Other->RealPoint(j - 1)->Coordinate) <
                     SquaredDistance(before, Other->RealPoint(j + 1)->Coordinate);
        } else if (chosen) {
          RaiseContourOperationError("Operation failed: too many or too complex contours. [Error E8132]");
        }
      }
    }

    if (chosen) {
      // c. Along Other until the outline returns to Cur.
      result = true;
      first = true;
      for (;;) {
        TTrueTypePointMSI* R = Other->Get(s);
        bool back = false;
        if (R->CrossContourPointList.Count() > 0 && !first && Cur->GetIndexOfEqualPoint(*Other, s, true) >= 0) {
          for (int32_t c = 0; c < R->CrossContourPointList.Count(); ++c) {
            const TCrossContourPointItem* item = R->CrossContourPointList.Get(c);
            const bool a = Inside(loc(item->Contour, Other, Other->PreviousIndex(s)));
            const bool b = Inside(loc(item->Contour, Other, s));
            // Other stays on one side of the linked contour here, so this is no place to leave it.
            if (a == b) continue;
            const int32_t index = Cur->GetIndexOfEqualPointByPoint(*item->Point);
            if (index < 0) return false;
            back = true;
            k = index;
          }
        }
        // The start is reached again. R is not appended, since New already begins with that point.
        if (R->IsEqual(*New->Get(0))) {
          AddNewContour(aPending, std::move(New));
          return true;
        }
        if (back) {
          first = true;
          backward = false;
        } else {
          s = backward ? Other->PreviousIndex(s) : Other->NextIndex(s);
          first = false;
        }
        // Stops a walk that circles without closing: with contours of 12 and 8 points it ends once
        // New holds 21.
        if (New->Count() > Cur->Count() + Other->Count()) return false;
        if (!AppendOtherPoint(*New, R)) return false;
        // Leaves after R is appended, so that the crossing is part of New before Cur continues
        // from k.
        if (back) break;
      }
    } else {
      // d. Cur is always walked forward.
      k = Cur->NextIndex(k);
      first = false;
    }

    // e. Closed?
    if (New->Count() > 20500) return false;
    if (Cur->Get(k)->IsEqual(*New->Get(0))) {
      if (result) AddNewContour(aPending, std::move(New));
      return result;
    }
  }
}

}  // namespace quillane
