/*
 * Records how contours relate in pairs and lets a caller thin the list out. Pairs are appended as
 * they are found; FixCertains then rewrites their kinds in place, so CountAsContour1 can give
 * other figures before and after it. Removal takes two steps: marked pairs still take part in
 * counts and searches until RemoveMarked deletes them.
 */
#include "font/geometry/contour_pairs.h"

#include "rtl/exception.h"

namespace quillane {

const TContourPair& TContourPairs::Pair(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) throw EArgumentOutOfRangeException("Argument out of range");
  return *fPairs[static_cast<size_t>(aIndex)];
}

void TContourPairs::AddPair(const TContour* aContour1, const TContour* aContour2, TContourMatch aContourMatch) {
  fPairs.push_back(std::make_unique<TContourPair>(aContour1, aContour2, aContourMatch));
}

TContourPairCount TContourPairs::CountAsContour1(const TContour* aContour) const {
  TContourPairCount result;
  for (const auto& pair : fPairs) {
    if (pair->fContour1 != aContour) continue;
    if (pair->fContourMatch == cmThroughMaybe) {
      ++result.CountMaybe;
    } else {
      ++result.CountSure;
    }
  }
  return result;
}

void TContourPairs::FixCertains() {
  for (const auto& p : fPairs) {
    if (p->fContourMatch != cmThroughDir) continue;
    // Stands only when the list holds no cmInside pair, whichever contours that pair names.
    TContourMatch match = cmThroughMaybe;
    for (const auto& q : fPairs) {
      if (q->fContourMatch != cmInside) continue;
      match = cmThroughDir;
      // P's counter lies inside Q's second contour: P's first contour
      // certainly crosses that one too.
      if (p->fContour2 != q->fContour1) continue;
      // With P = (A, B), Q = (B, C) inside and R = (A, C) undecided, R becomes cmThroughFine and
      // moves to A's sure count.
      for (const auto& r : fPairs) {
        if (r->fContourMatch == cmThroughMaybe && r->fContour1 == p->fContour1 && r->fContour2 == q->fContour2)
          r->fContourMatch = cmThroughFine;
      }
    }
    p->fContourMatch = match;
  }
}

bool TContourPairs::SecondContains(const TContour* aContour) const {
  for (const auto& pair : fPairs) {
    if (pair->fContour2 == aContour) return true;
  }
  return false;
}

void TContourPairs::MarkForRemovalFirstContains(const TContour* aContour) {
  for (const auto& pair : fPairs) {
    if (pair->fContour1 == aContour) pair->MarkForRemoval();
  }
}

void TContourPairs::RemoveMarked() {
  // Going backwards, an erase shifts only pairs already visited, so i stays valid.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (fPairs[static_cast<size_t>(i)]->fMarkedForRemoval) fPairs.erase(fPairs.begin() + i);
  }
}

}  // namespace quillane
