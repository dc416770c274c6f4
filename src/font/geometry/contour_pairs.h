// TContourPairs: how the contours of one outline relate to each other, two
// at a time. The callers test the contours themselves (crossing, lying
// inside) and record what they find here; the list settles the crossing
// pairs and answers which contours still hold others.
//
// Contours are compared by identity and are not owned by the pairs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/geometry/contour.h"
#include "font/geometry/contour_segments.h"  // TContourPairCount

namespace quillane {

enum TContourMatch : uint8_t {
  cmInside,        // the first contour lies inside the second
  cmThroughDir,    // they cross, and their directions make the second the counter
  cmThroughMaybe,  // they cross and their directions do not decide it (recorded in both orders)
  cmThroughFine    // a cmThroughMaybe pair confirmed by FixCertains
};

class TContourPair {
 public:
  TContourPair(const TContour* aContour1, const TContour* aContour2, TContourMatch aContourMatch)
      : fContour1(aContour1), fContour2(aContour2), fContourMatch(aContourMatch) {}

  void MarkForRemoval() { fMarkedForRemoval = true; }

  const TContour* Contour1() const { return fContour1; }
  const TContour* Contour2() const { return fContour2; }
  TContourMatch ContourMatch() const { return fContourMatch; }
  bool MarkedForRemoval() const { return fMarkedForRemoval; }

 private:
  friend class TContourPairs;

  const TContour* fContour1 = nullptr;
  const TContour* fContour2 = nullptr;
  TContourMatch fContourMatch = cmInside;
  bool fMarkedForRemoval = false;
};

// Owns its pairs: removing a pair frees it.
class TContourPairs {
 public:
  TContourPairs() = default;
  TContourPairs(const TContourPairs&) = delete;
  TContourPairs& operator=(const TContourPairs&) = delete;

  int32_t Count() const { return static_cast<int32_t>(fPairs.size()); }
  // Checked access (EArgumentOutOfRangeException outside 0 .. Count - 1).
  const TContourPair& Pair(int32_t aIndex) const;

  void AddPair(const TContour* aContour1, const TContour* aContour2, TContourMatch aContourMatch);
  // Over the pairs whose first contour is aContour: CountMaybe those of
  // kind cmThroughMaybe, CountSure all others.
  TContourPairCount CountAsContour1(const TContour* aContour) const;
  // Settles the crossing pairs: a cmThroughDir pair stays so only when the
  // list knows of some containment (otherwise it becomes cmThroughMaybe);
  // when its second contour lies inside a third, the cmThroughMaybe pair
  // of its first contour with that third is confirmed (cmThroughFine).
  void FixCertains();
  // Some pair has aContour as its second contour.
  bool SecondContains(const TContour* aContour) const;
  // Marks every pair whose first contour is aContour.
  void MarkForRemovalFirstContains(const TContour* aContour);
  // Deletes the marked pairs, the last first.
  void RemoveMarked();

 private:
  std::vector<std::unique_ptr<TContourPair>> fPairs;
};

}  // namespace quillane
