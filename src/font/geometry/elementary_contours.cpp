// The working-list steps of the overlap removal: splitting contours where
// they cross themselves, and turning the elementary contours of the walk
// into the result (classification by winding sum, selection by operation,
// joining across shared edges, orientation and de-nesting).
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "font/geometry/outline_contours.h"
#include "font/geometry/working_contour.h"

namespace quillane {

namespace {

// An initial contour's share of the winding sum. A face inside two clockwise rings sums to 2;
// inside one of each direction it sums to 0, which later code treats as empty.
int32_t Winding(TContourMSI& aContour) {
  switch (aContour.ContourDirection()) {
    case cdClockwise:
      return 1;
    case cdCounterClockwise:
      return -1;
    default:
      return 0;
  }
}

// A new contour of aSource's curve kind holding aSource's points from
// aFrom forward up to, not including, aTo (indexes wrap).
std::unique_ptr<TContourMSI> RingPart(const TContourMSI& aSource, int32_t aFrom, int32_t aTo) {
  auto part = std::make_unique<TContourMSI>(aSource.BezierCurve());
  const int32_t n = aSource.Count();
  // With 6 points, aFrom 4 and aTo 1 this copies 4, 5 and 0. Equal indexes give an empty part, not
  // the whole ring, and aTo must be a valid index or the loop does not end.
  for (int32_t i = aFrom; i != aTo; i = (i + 1) % n) part->Add(aSource.Get(i));
  return part;
}

// Deletes every contour whose ElementDepth2 is -1.
void DeleteMarked(TContourMSIList& aList) {
  // Going down keeps the indexes still to be visited valid after a Delete.
  for (int32_t i = aList.Count() - 1; i >= 0; --i)
    if (aList.Get(i)->ElementDepth2 == -1) aList.Delete(i);
}

int32_t LargestDepth(const TContourMSIList& aList) {
  int32_t depth = 0;
  for (const TContourMSI* contour : aList.ContourList) depth = std::max(depth, contour->ElementDepth2);
  return depth;
}

// Filled regions clockwise when positive, counter-clockwise when negative;
// empty ones marked for dropping.
void OrientOutermost(TContourMSI& aContour) {
  if (aContour.UnitedDirection == 0) {
    aContour.ElementDepth2 = -1;
  } else if (aContour.UnitedDirection > 0 && aContour.ContourDirection() == cdCounterClockwise) {
    aContour.Reverse();
  } else if (aContour.UnitedDirection < 0 && aContour.ContourDirection() == cdClockwise) {
    aContour.Reverse();
  }
}

int32_t Sign(int32_t aValue) { return aValue > 0 ? 1 : aValue < 0 ? -1 : 0; }

// Walks from W at w into M, jumping to O wherever W's next edge runs back
// along O; true when it jumped at least once.
bool CollectJoinedContour(TContourMSI& M, TContourMSI* W, int32_t w, TContourMSI* O) {
  int32_t visits = 0;
  bool first = true;
  bool switched = false;
  for (;;) {
    TTrueTypePointMSI* Q = W->Get(w);
    ++visits;
    if (visits > M.Count() + 100) break;
    // A walk that does not come back to its first point has no natural end, so the number of
    // visits is capped.
    if (visits > 20500) RaiseContourOperationError("Operation failed, contours too complex. [Error E8137]");
    if (M.Count() >= 2 && Q->IsEqual(*M.Get(0))) break;
    M.Add(Q);
    // JoinAlongSharedEdges does not start a new walk at a marked point, so the mark keeps the same
    // ring from being collected again.
    Q->AlreadyWalked = 1;
    const int32_t nW = W->Count();
    const int32_t nO = O->Count();
    const int32_t o = O->GetIndexOfEqualPoint(*W, w, true);
    const int32_t o2 = O->GetIndexOfEqualPoint(*W, (w + 1) % nW, false);
    // O holds the edge in reverse when W's next point sits just before W's current one in O. With
    // nO = 4, o = 0 and o2 = 3, (4 + 0 - 3) % 4 = 1, so the wrapping edge counts too.
    if (o >= 0 && o2 >= 0 && !first && (nO + o - o2) % nO == 1) {
      std::swap(W, O);
      w = o;
      // After the swap w stands on the same position in the other contour. Setting first forces
      // one step along that contour before another jump, otherwise the walk could swap back and
      // forth on the spot.
      first = true;
      switched = true;
    } else {
      w = (w + 1) % nW;
      first = false;
    }
  }
  // False means that M merely retraced one contour, and the caller drops it.
  return switched;
}

}  // namespace

bool TContourMSIList::SplitSelfIntersectingContours() {
  // A split deletes the contour at its index and appends the pieces at the end, so counting down
  // leaves the lower indexes untouched.
  for (int32_t index = Count() - 1; index >= 0; --index)
    if (!SplitSelfIntersectingContour(index)) return false;
  // Cutting a ring can leave pieces of one or two points, which enclose no area.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Get(i)->Count() < 3) Delete(i);
  // The connections made while splitting, self-connections included.
  for (TContourMSI* contour : ContourList) contour->ClearConnections();
  return true;
}

bool TContourMSIList::SplitSelfIntersectingContour(int32_t Index) {
  TContourMSI* C = Get(Index);
  if (!PrepairConnectionsBetweenTwoContours(C, C, 2 * C->Count(), false)) return false;
  int32_t i = 0;
  int32_t j = -1;
  for (; i < C->Count(); ++i) {
    // A crossing shows up as two points of the ring at the same position; the first such pair is
    // where the ring is cut.
    j = C->GetIndexOfEqualPoint(*C, i, true);
    if (j >= 0) break;
  }
  if (j < 0) return true;
  // Each part starts with one of the two coinciding points. With 6 points, i = 1 and j = 4, P1
  // gets 1, 2, 3 and P2 gets 4, 5, 0.
  std::unique_ptr<TContourMSI> P1 = RingPart(*C, i, j);
  std::unique_ptr<TContourMSI> P2 = RingPart(*C, j, i);
  P1->InsertVirtualMidpoints();
  P2->InsertVirtualMidpoints();
  AddNewContour(*this, std::move(P1));
  AddNewContour(*this, std::move(P2));
  Delete(Index);
  SplitSelfIntersectingContour(Count() - 1);
  SplitSelfIntersectingContour(Count() - 2);
  return true;
}

namespace {

// Of every group of equal contours the last stays.
void RemoveEqual(TContourMSIList& aList, bool aForwardOnly) {
  if (aList.Count() < 2) return;
  for (int32_t a = aList.Count() - 1; a >= 1; --a) {
    const TContourMSI* contour = aList.Get(a);
    for (int32_t b = a - 1; b >= 0; --b) {
      const TContourMSI& other = *aList.Get(b);
      if (aForwardOnly ? contour->IsEqualForward(other) : contour->IsEqual(other)) {
        aList.Delete(b);
        // Deleting an earlier entry moves contour down by one, and a has to follow it. With a = 3
        // and b = 1 deleted, contour is now at 2.
        --a;
      }
    }
  }
}

}  // namespace

void TContourMSIList::RemoveEqualContours() { RemoveEqual(*this, false); }

void TContourMSIList::RemoveDuplicates() { RemoveEqual(*this, true); }

void TContourMSIList::AddToContours(TOutlineContours& TheOutlineContours) const {
  for (const TContourMSI* contour : ContourList) contour->AssignTo(*TheOutlineContours.AddNew(contour->BezierCurve()));
}

// Gives each accepted face the sum of the directions of the initial contours that contain or equal
// it. A face inside a clockwise ring and equal to a counter-clockwise one gets 1 - 1 = 0. The list
// is replaced by the accepted faces.
void TContourMSIList::ClassifyElementaryContours(const TContourMSIList& aInitial) {
  TContourMSIList L(fTimeout);
  L.ListCopy(*this);
  for (TContourMSI* contour : L.ContourList) contour->IsValidElementaryContour = false;
  int32_t level = 1;
  bool changed = false;
  do {
    changed = false;
    for (int32_t f = L.Count() - 1; f >= 0; --f) {
      TContourMSI* F = L.Get(f);
      if (F->IsValidElementaryContour) continue;
      bool related = false;
      bool unrelated = true;
      int32_t winding = 0;
      int32_t match = -1;
      for (int32_t i = 0; i < aInitial.Count(); ++i) {
        CheckTimeout();
        TContourMSI* I = aInitial.Get(i);
        const TOverlapStatus st = F->OverlapStatus(*I);
        if (st != osNotOverlapping) unrelated = false;
        if (st == osEqual) match = i;
        if (st == osEqual || st == osInside) {
          related = true;
          winding += Winding(*I);
        }
      }
      // Rejected is a face that overlaps some initial contour without lying inside or equalling
      // one; a face that meets none is accepted with winding 0.
      const bool valid = related || unrelated;
      if (valid) {
        changed = true;
        if (match >= 0) {
          // The list aInitial is const but its contours are not, so the caller sees these marks.
          aInitial.Get(match)->IsValidElementaryContour = true;
          aInitial.Get(match)->ElementDepth = level;
        }
        F->UnitedDirection = winding;
        F->ElementDepth = level;
      }
      F->IsValidElementaryContour = valid;
    }
    ++level;
  } while (changed);
  for (int32_t i = L.Count() - 1; i >= 0; --i)
    if (!L.Get(i)->IsValidElementaryContour) L.Delete(i);
  ListCopy(L);
}

void TContourMSIList::ApplyOperation(TMSIOperation aOperation) {
  TContourMSIList L(fTimeout);
  L.ListCopy(*this);
  for (int32_t i = L.Count() - 1; i >= 0; --i) {
    const int32_t united = L.Get(i)->UnitedDirection;
    // Intersection keeps windings of 2 and more or -2 and less; exclusion keeps -1, 0 and 1. Other
    // operations pass every face on to the merging below.
    const bool single = united >= -1 && united <= 1;
    if ((aOperation == opIntersection && single) || (aOperation == opExclusion && !single)) L.Delete(i);
  }

  L.CalculateElementDepth2();
  // Joining looks for edges that run in opposite senses, and two neighbours do so on their common
  // edge when both run clockwise.
  for (TContourMSI* contour : L.ContourList)
    if (contour->ContourDirection() == cdCounterClockwise) contour->Reverse();
  int32_t depth = LargestDepth(L);

  // Neighbouring faces of one level and kind merge across shared edges.
  for (int32_t d = depth; d >= 0; --d) {
    // Results return to L before the next kind is gathered, so a part whose winding the join
    // changed from 0 to 1 still takes part in the pass for 1.
    for (const int32_t kind : {-1, 0, 1}) {
      TContourMSIList T(fTimeout);
      for (int32_t i = L.Count() - 1; i >= 0; --i) {
        TContourMSI* contour = L.Get(i);
        if (contour->ElementDepth2 != d || Sign(contour->UnitedDirection) != kind) continue;
        T.Add(contour);
        L.Delete(i);
      }
      T.JoinContours();
      L.Append(T);
    }
  }

  // Of equal contours the deeper one stays.
  for (int32_t i = 0; i < L.Count(); ++i) {
    for (int32_t j = i + 1; j < L.Count(); ++j) {
      TContourMSI* a = L.Get(i);
      TContourMSI* b = L.Get(j);
      if (a->ElementDepth2 < 0 || b->ElementDepth2 < 0 || !a->IsEqual(*b)) continue;
      // At equal depth the earlier contour is marked, so one of the two survives in either case.
      if (a->ElementDepth2 > b->ElementDepth2) {
        b->ElementDepth2 = -1;
      } else {
        a->ElementDepth2 = -1;
      }
    }
  }
  // Marked contours must go before the depths are computed again, which would overwrite the -1 and
  // count them as containers.
  DeleteMarked(L);

  L.CalculateElementDepth2();
  depth = LargestDepth(L);
  // Outer rings are settled first because each deeper level is judged by its parent.
  for (int32_t i = L.Count() - 1; i >= 0; --i)
    if (L.Get(i)->ElementDepth2 == 0) OrientOutermost(*L.Get(i));
  DeleteMarked(L);
  for (int32_t level = 1; level <= depth; ++level) {
    for (int32_t i = L.Count() - 1; i >= 0; --i) {
      TContourMSI* contour = L.Get(i);
      if (contour->ElementDepth2 != level) continue;
      // Depths are not recomputed after a drop. With nested windings 1, 1, 0 the middle ring is
      // dropped, and the innermost, still at level 2, finds the outer ring as its parent and
      // becomes a hole.
      const TContourMSI* parent = L.GetParentContour(contour);
      if (parent == nullptr || parent->UnitedDirection == 0) {
        OrientOutermost(*contour);
      } else if (parent->UnitedDirection > 0) {
        // A filled region inside a filled parent adds nothing to the shape and is dropped; winding
        // 0 makes it a hole, running against its parent.
        if (contour->UnitedDirection != 0) {
          contour->ElementDepth2 = -1;
        } else if (contour->ContourDirection() == cdClockwise) {
          contour->Reverse();  // a hole
        }
      } else {
        if (contour->UnitedDirection != 0) {
          contour->ElementDepth2 = -1;
        } else if (contour->ContourDirection() == cdCounterClockwise) {
          contour->Reverse();
        }
      }
    }
    // Done per level, so that GetParentContour cannot return a dropped contour for the next one.
    DeleteMarked(L);
  }
  ListCopy(L);
}

// Depth is the number of other contours that contain or equal this one. Two equal contours count
// each other, so a lone pair gets depth 1 twice, not 0.
void TContourMSIList::CalculateElementDepth2() {
  for (int32_t c = Count() - 1; c >= 0; --c) {
    TContourMSI* C = Get(c);
    int32_t depth = 0;
    for (const TContourMSI* D : ContourList) {
      if (D == C) continue;
      const TOverlapStatus st = C->OverlapStatus(*D);
      if (st == osEqual || st == osInside) ++depth;
    }
    C->ElementDepth2 = depth;
  }
}

TContourMSI* TContourMSIList::GetParentContour(const TContourMSI* TheContour) const {
  TContourMSI* parent = nullptr;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TContourMSI* D = Get(i);
    if (D == TheContour || TheContour->OverlapStatus(*D) != osInside) continue;
    // A container lying inside the current candidate is closer, so the innermost one wins; null
    // when nothing contains the contour.
    if (parent == nullptr || D->OverlapStatus(*parent) == osInside) parent = D;
  }
  return parent;
}

void TContourMSIList::JoinContours() {
  if (Count() == 0) return;
  TContourMSIList S(fTimeout);
  for (int32_t c = Count() - 1; c >= 0; --c) {
    S.Clear();
    TContourMSI* C = Get(c);
    // Passing the contour as both partners joins it along edges it shares with itself.
    if (JoinTwoContours(S, C, C)) {
      Delete(c);
      Append(S);
    }
  }
  if (Count() <= 1) return;
  TContourMSIList K(fTimeout);
  // The last contour is tried against the earlier ones. What a join yields goes back to the end
  // and is tried again, while a contour without a partner is set aside in K.
  while (Count() > 1) {
    CheckTimeout();
    const int32_t last = Count() - 1;
    bool found = false;
    for (int32_t j = last - 1; !found && j >= 0; --j) {
      S.Clear();
      TContourMSI* L = Get(last);
      TContourMSI* J = Get(j);
      if (L->IsEqual(*J) && L->ContourDirection() != J->ContourDirection()) {
        // One ring in both directions cancels to one.
        Delete(last);
        found = true;
      } else if (JoinTwoContours(S, L, J)) {
        Delete(last);
        Delete(j);
        found = true;
      }
    }
    if (found) {
      Append(S);
    } else {
      K.Add(Get(last));
      Delete(last);
    }
  }
  Append(K);
}

bool TContourMSIList::JoinTwoContours(TContourMSIList& S, TContourMSI* A, TContourMSI* B) {
  // Marks left by an earlier join would make the search skip valid starts. They are cleared once
  // for both passes, so the second pass skips what the first has walked.
  for (TTrueTypePointMSI* point : *A) point->AlreadyWalked = 0;
  for (TTrueTypePointMSI* point : *B) point->AlreadyWalked = 0;
  if (A->Count() < 2 || B->Count() < 2) return false;
  const bool r1 = JoinAlongSharedEdges(S, A, B);
  const bool r2 = JoinAlongSharedEdges(S, B, A);
  return r1 || r2;
}

bool TContourMSIList::JoinAlongSharedEdges(TContourMSIList& S, TContourMSI* A, TContourMSI* B) {
  bool result = false;
  const int32_t nA = A->Count();
  const int32_t nB = B->Count();
  for (int32_t i = 0; i < nA; ++i) {
    // Where A[i] sits at b, a shared edge has A[i + 1] at b - 1 in B. If A[i - 1] sits at b + 1,
    // the previous edge is shared as well and the run began earlier.
    const int32_t b = B->GetIndexOfEqualPoint(*A, i, true);
    const int32_t b2 = B->GetIndexOfEqualPoint(*A, (i + 1) % nA, false);
    const int32_t b0 = B->GetIndexOfEqualPoint(*A, (i - 1 + nA) % nA, false);
    // B runs from A[i + 1] to A[i]: the edge is shared the other way round.
    const bool shared = b >= 0 && b2 >= 0 && (nB + b - b2) % nB == 1;
    if (!shared || B->Get(b)->AlreadyWalked != 0) continue;
    if (b0 >= 0 && (nB + b0 - b) % nB == 1) continue;  // not the start of the shared run
    auto M = std::make_unique<TContourMSI>(A->BezierCurve());
    // Faces are joined by the sign of their winding, so windings 1 and 3 can merge and just the
    // sign holds for the result.
    M->UnitedDirection = Sign(A->UnitedDirection);
    M->ElementDepth = A->ElementDepth;
    M->ElementDepth2 = A->ElementDepth2;
    if (CollectJoinedContour(*M, B, b, A)) {
      S.SplitAtSelfTouchingPoints(std::move(M), A);
      result = true;
    }
  }
  return result;
}

// Cuts M wherever it meets itself again: the points from i up to j stay in M, the rest is split
// recursively, and the search restarts on the shortened ring. A gives the reference direction.
void TContourMSIList::SplitAtSelfTouchingPoints(std::unique_ptr<TContourMSI> M, TContourMSI* A) {
  TContourMSI* a = A;
  int32_t i = 0;
  while (i < M->Count()) {
    const int32_t j = M->GetIndexOfEqualPoint(*M, i, true);
    if (j < 0) {
      ++i;
      continue;
    }
    const std::unique_ptr<TContourMSI> part1 = RingPart(*M, i, j);
    std::unique_ptr<TContourMSI> N = RingPart(*M, j, i);
    M->BasicCopy(*part1);
    N->UnitedDirection = M->UnitedDirection;
    N->ElementDepth = M->ElementDepth;
    N->ElementDepth2 = M->ElementDepth2;
    // A part running against A surrounds a gap between the joined faces, so its winding is
    // switched: 0 when A is filled, 1 when A is empty.
    if (a->ContourDirection() != N->ContourDirection()) N->UnitedDirection = a->UnitedDirection == 0 ? 1 : 0;
    SplitAtSelfTouchingPoints(std::move(N), A);
    i = 0;
  }
  TContourMSI* kept = AddNewContour(*this, std::move(M));
  const TContourDirection da = a->ContourDirection();
  const TContourDirection dm = kept->ContourDirection();
  // The remaining part follows the same rule, but an unknown direction on either side leaves its
  // winding as it is.
  if (da != cdUnknown && dm != cdUnknown && da != dm) kept->UnitedDirection = a->UnitedDirection == 0 ? 1 : 0;
}

}  // namespace quillane
