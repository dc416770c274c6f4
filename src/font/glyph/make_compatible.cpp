// Rearranging a layer's elements to follow the main layer, so that the two
// can be interpolated: components to the main positions, paired by their
// offsets, surplus components removed; paths exchanged, re-started and
// reversed by how well their contours match.
#include <cmath>

#include "font/glyph/element_list.h"

namespace quillane {

namespace {

// Takes the element out and puts it back elsewhere without a change notice.
void MoveQuietly(TOutlineElements& aList, int32_t aCurIndex, int32_t aNewIndex) {
  // Neighbouring exchanges shift the elements in between by one and keep their order, which a
  // single exchange of the two ends would not. Moving index 3 of A, B, C, D to 1 gives A, D, B, C.
  for (int32_t k = aCurIndex; k < aNewIndex; ++k) aList.Exchange(k, k + 1);
  for (int32_t k = aCurIndex; k > aNewIndex; --k) aList.Exchange(k, k - 1);
}

const TCompositeMember* MemberAt(const TOutlineElements& aList, int32_t aIndex) {
  TOutlineComponent* component = nullptr;
  return aList.ElementAsComponent(aIndex, component) ? &component->Component() : nullptr;
}

TContour* ContourAt(const TOutlineElements& aList, int32_t aIndex) {
  TOutlinePath* path = nullptr;
  return aList.ElementAsPath(aIndex, path) ? &path->Contour() : nullptr;
}

double OffsetDistance(const TCompositeMember& a, const TCompositeMember& b) {
  const double dx = a.offsetX - b.offsetX;
  const double dy = a.offsetY - b.offsetY;
  return std::sqrt(dx * dx + dy * dy);
}

TCoordinatePoint CompatibleMidpoint(const TCoordinatePoint& a, const TCoordinatePoint& b) {
  return {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
}

// Settles main's component slots from the front, so the search starts at i and leaves earlier
// slots alone. A slot that finds no candidate gets a copy of main's component. With main a, b, a
// and list b, a, a, slot 0 takes the a at index 1, giving a, b, a.
void ComponentsToMainPositions(TOutlineElements& aList, const TOutlineElements& aMain) {
  for (int32_t i = 0; i < aMain.Count(); ++i) {
    const TCompositeMember* main = MemberAt(aMain, i);
    if (main == nullptr) continue;
    int32_t found = -1;
    for (int32_t j = i; j < aList.Count() && found < 0; ++j) {
      const TCompositeMember* candidate = MemberAt(aList, j);
      if (candidate == nullptr || candidate->GetGlyph() != main->GetGlyph()) continue;
      // A candidate that stands at its own counterpart stays there.
      const TCompositeMember* counterpart = j != i ? MemberAt(aMain, j) : nullptr;
      if (counterpart != nullptr && counterpart->GetGlyph() == candidate->GetGlyph()) continue;
      found = j;
    }
    if (found >= 0) {
      MoveQuietly(aList, found, i);
    } else {
      aList.InsertComponent(i)->Component().AssignEx(*main);
    }
  }
}

void PairComponentsByOffset(TOutlineElements& aList, const TOutlineElements& aMain) {
  for (int32_t i = 0; i < aMain.Count(); ++i) {
    const TCompositeMember* mi = MemberAt(aMain, i);
    if (mi == nullptr) continue;
    int32_t best = -1;
    double bestScore = -1;
    for (int32_t j = i + 1; j < aList.Count(); ++j) {
      const TCompositeMember* si = MemberAt(aList, i);
      const TCompositeMember* sj = MemberAt(aList, j);
      if (si == nullptr || sj == nullptr) continue;
      const double dii = OffsetDistance(*mi, *si);
      const double dij = OffsetDistance(*mi, *sj);
      double score = 0;
      if (j < aMain.Count()) {
        const TCompositeMember* mj = MemberAt(aMain, j);
        if (mj == nullptr || mj->GetGlyph() != mi->GetGlyph()) continue;
        const double dji = OffsetDistance(*mj, *si);
        // The present distance must be more than twice both crossed ones, so near ties stay put:
        // 100 against 10 and 20 qualifies, 30 against 10 and 20 does not, as 30 is below 40.
        if (!(dii > 2 * dij && dii > 2 * dji)) continue;
        score = dij + dji;
      } else {
        if (!(dii > 2 * dij)) continue;
        score = dij + dii;
      }
      if (score > bestScore) {
        best = j;
        bestScore = score;
      }
    }
    if (best >= 0) MoveQuietly(aList, i, best);
  }
}

void DeleteSurplusComponents(TOutlineElements& aList, const TOutlineElements& aMain) {
  int32_t mainComponents = 0;
  for (const TOutlineElement* element : aMain)
    if (element->ElementType() == etComponent) ++mainComponents;
  aList.ClearMarks();
  int32_t seen = 0;
  for (TOutlineElement* element : aList) {
    if (element->ElementType() != etComponent) continue;
    // Marking defers the removal, so the list does not change under the loop. With 2 components in
    // main and 5 here, the last 3 are marked; paths are not counted.
    if (++seen > mainComponents) element->MarkForDeletion();
  }
  aList.DeleteMarkedElements();
}

// One pass for position i: the later path that should stand at i, or -1;
// aChosen is the comparison that applies to the path that ends at i.
int32_t BestPathFor(const TOutlineElements& aList, const TOutlineElements& aMain, int32_t i,
                    TComparedContours& aChosen) {
  aChosen = TComparedContours{};
  const TContour* mi = ContourAt(aMain, i);
  const TContour* si = ContourAt(aList, i);
  if (mi == nullptr || si == nullptr) return -1;
  const TComparedContours cur = mi->CompareEx(*si);
  aChosen = cur;
  int32_t best = -1;
  double bestDistance = -1;
  for (int32_t k = i + 1; k < aList.Count(); ++k) {
    const TContour* sk = ContourAt(aList, k);
    if (sk == nullptr) continue;
    const TComparedContours cand = mi->CompareEx(*sk);
    if (!cand.Valid) continue;
    // The path now at i does not compare with main's, so a valid later one is taken without
    // weighing scores.
    if (!cur.Valid) {
      best = k;
      bestDistance = -1;
      aChosen = cand;
    } else if (k < aMain.Count()) {
      const TContour* mk = ContourAt(aMain, k);
      if (mk == nullptr) continue;
      const TComparedContours c1 = mk->CompareEx(*si);
      const TComparedContours c2 = mk->CompareEx(*sk);
      // An exchange also puts si at k, so both pairings are weighed: the present scores doubled
      // must exceed the crossed ones. With cur 10, c2 10, cand 15 and c1 20 it passes, as 40 is
      // above 35.
      if (!c1.Valid || !c2.Valid || !((cur.Score + c2.Score) * 2 > cand.Score + c1.Score)) continue;
      // Main and list each get their own reference point, midway between the centres of their two
      // contours.
      const TCoordinatePoint shiftM = CompatibleMidpoint(mi->CalcCenter(), mk->CalcCenter());
      const TCoordinatePoint shiftS = CompatibleMidpoint(si->CalcCenter(), sk->CalcCenter());
      const double e = TContour::ContourMatchDistance(cur, *mi, *si, shiftM, shiftS);
      const double f = TContour::ContourMatchDistance(c2, *mk, *sk, shiftM, shiftS);
      const double g = TContour::ContourMatchDistance(cand, *mi, *sk, shiftM, shiftS);
      const double h = TContour::ContourMatchDistance(c1, *mk, *si, shiftM, shiftS);
      // Both present distances must exceed the average of the crossed ones: e 30 and f 25 pass
      // against g 10 and h 12, whose average is 11.
      if (!(e > (g + h) / 2 && f > (g + h) / 2)) continue;
      if (best < 0) {
        best = k;
        bestDistance = g;
        aChosen = cand;
      } else if (bestDistance > g) {
        best = k;
        bestDistance = -1;
        aChosen = cand;
      }
    } else if (cur.Score * 2 > cand.Score) {
      // Main has no element at k that could lose its partner, so the two scores alone decide.
      best = k;
      bestDistance = -1;
      aChosen = cand;
    }
  }
  return best;
}

void MatchPaths(TOutlineElements& aList, const TOutlineElements& aMain) {
  constexpr int32_t kMaxPasses = 6;
  for (int32_t i = 0; i < aMain.Count() && i < aList.Count(); ++i) {
    TComparedContours chosen;
    for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
      // An exchange puts another path at i, so the search runs again; the pass limit ends it
      // should paths keep displacing each other. If the last pass still exchanges, chosen already
      // describes the path brought in.
      const int32_t best = BestPathFor(aList, aMain, i, chosen);
      if (best < 0) break;
      aList.Exchange(best, i);
    }
    if (!chosen.Valid) continue;
    TContour* contour = ContourAt(aList, i);
    if (contour == nullptr) continue;
    // StartIndex was found on the contour as it stood, so the start point is set before the
    // direction is changed.
    if (chosen.StartIndex != 0) contour->SetFirstPoint(chosen.StartIndex);
    if (!chosen.SameDirection) contour->ChangeDirection();
  }
}

}  // namespace

void TOutlineElements::PerformMakeCompatible(const TOutlineElements& aMainElements) {
  // Components go first because moving, inserting and deleting them shifts the indexes of paths,
  // which MatchPaths pairs by position. Changed follows once the final order stands.
  ComponentsToMainPositions(*this, aMainElements);
  PairComponentsByOffset(*this, aMainElements);
  DeleteSurplusComponents(*this, aMainElements);
  MatchPaths(*this, aMainElements);
  Changed();
}

}  // namespace quillane
