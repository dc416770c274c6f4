/*
 * Finds problems in a glyph's list of outline elements and repairs them. Repairs that drop
 * elements either gather indices in a fresh selection and hand it to DeleteElements, or mark
 * elements and remove the marked ones afterwards; repairs to points edit the contours in place and
 * then call Changed. The direction check takes the longest path: it refreshes each contour's
 * direction, sorts pairs of paths into crossing or nested, and compares the direction with the
 * parity of the nesting count. Selections name elements by index, so they hold only until elements
 * are added or removed.
 */
#include "font/glyph/element_checks.h"

#include <memory>
#include <vector>

#include "font/geometry/contour_pairs.h"
#include "font/glyph/element_list.h"
#include "font/glyph/outline_elements.h"

namespace quillane {

namespace {

// Every pair of paths i < j: crossing ones are recorded (and selected in
// aOverlapping), otherwise the one that has a point, not merely touching
// the other, inside the other lies inside it.
void BuildNestingPairs(const TOutlineElements& aList, TContourPairs& aPairs, TElementSelection* aOverlapping) {
  for (int32_t i = 0; i < aList.Count(); ++i) {
    const TOutlinePath* pathI = aList.Element(i)->AsPath();
    if (pathI == nullptr) continue;
    const TContour& ci = pathI->Contour();
    for (int32_t j = i + 1; j < aList.Count(); ++j) {
      const TOutlinePath* pathJ = aList.Element(j)->AsPath();
      if (pathJ == nullptr) continue;
      const TContour& cj = pathJ->Contour();
      // Filled by the overlap test and reused by the nesting tests below, so it has to start empty
      // for each pair.
      TCoordinateList touching;
      // The first crossing settles the matter, so the search for further ones is off and their
      // points are not asked for.
      if (element_contours::OverlapsWithContourInternaly(ci, cj, false, nullptr, &touching)) {
        if (aOverlapping != nullptr) {
          aOverlapping->AddSelection(i);
          aOverlapping->AddSelection(j);
        }
        // Entered both ways round, because the counts are later looked up by a pair's first
        // contour and either path may be the inner one.
        aPairs.AddPair(&cj, &ci, cmThroughMaybe);
        aPairs.AddPair(&ci, &cj, cmThroughMaybe);
        continue;
      }
      TCoordinatePoint point;
      // A point where the outlines touch lies on both of them and says nothing about nesting, so a
      // point off the other outline is tested. Since the paths do not cross, that one point speaks
      // for its whole contour.
      if (element_contours::GetPointNotInList(cj, touching, point) &&
          element_contours::PointInContourInternally(ci, point, 0)) {
        // The first contour of a pair is the inner one: with j inside i, the pair raises the count
        // of j and not that of i.
        aPairs.AddPair(&cj, &ci, cmInside);
      } else if (element_contours::GetPointNotInList(ci, touching, point) &&
                 element_contours::PointInContourInternally(cj, point, 0)) {
        aPairs.AddPair(&ci, &cj, cmInside);
      }
    }
  }
  // Has to wait until the last pair is in and come before any count is read.
  aPairs.FixCertains();
}

}  // namespace

// ---- direction

bool TOutlineElements::CheckContourDirection(TElementSelection& aContoursWrongDirection,
                                             TElementSelection& aContoursOverlapping) {
  // ContourDirectionTmp is read further down, so it is recomputed for every path first.
  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) element_contours::UpdateDirection(path->Contour());
  }
  TContourPairs pairs;
  // Pairs identify contours by address, and the loop below looks them up by the same addresses, so
  // the list must stay unaltered in between.
  BuildNestingPairs(*this, pairs, &aContoursOverlapping);
  for (int32_t i = 0; i < Count(); ++i) {
    const TOutlinePath* path = Get(i)->AsPath();
    if (path == nullptr) continue;
    const TContour& contour = path->Contour();
    if (!contour.Closed() || contour.Count() <= 2) continue;
    const TContourPairCount count = pairs.CountAsContour1(&contour);
    // A path that only crosses others has a sure count of 0 and is still judged, as an outermost
    // one.
    if (count.CountSure != 0 && count.CountMaybe != 0) continue;
    // Cubic contours add one to flip the parity. An outermost quadratic path gets 0, even, and is
    // reported when counter-clockwise; an outermost cubic path gets 1, odd, and is reported when
    // clockwise.
    const int32_t depth = count.CountSure + (contour.BezierCurve() == bcCubicCFF ? 1 : 0);
    const bool odd = depth % 2 == 1;
    const TContourDirection direction = contour.ContourDirectionTmp();
    if ((direction == cdClockwise && odd) || (direction == cdCounterClockwise && !odd)) {
      aContoursWrongDirection.AddSelection(i);
    }
  }
  return !aContoursWrongDirection.Empty();
}

// The whole list is checked even when aStartIndex is above 0, because earlier paths may enclose
// later ones and count towards their depth. Only paths from aStartIndex on are turned.
bool TOutlineElements::CorrectContourDirections(int32_t aStartIndex) {
  TElementSelection wrong;
  TElementSelection overlapping;
  CheckContourDirection(wrong, overlapping);
  bool changed = false;
  for (int32_t index : wrong) {
    if (index < aStartIndex) continue;
    Get(index)->ChangeContourDirection();
    Changed();
    changed = true;
  }
  return changed;
}

// ---- points

bool TOutlineElements::CheckDuplicateKnots(TPointSelection& aDuplicateKnots) {
  aDuplicateKnots.Clear();
  for (int32_t i = 0; i < Count(); ++i) {
    if (const TOutlinePath* path = Get(i)->AsPath()) {
      element_contours::CheckDuplicateKnots(path->Contour(), i, aDuplicateKnots);
    }
  }
  return !aDuplicateKnots.Empty();
}

bool TOutlineElements::FixDuplicateKnots() {
  bool changed = false;
  for (TOutlineElement* element : fItems) {
    TOutlinePath* path = element->AsPath();
    if (path == nullptr || !element_contours::FixDuplicateKnots(path->Contour())) continue;
    Changed();
    changed = true;
  }
  return changed;
}

// The result is also true when only suspicious points were found, so aRedundantPoints can be empty
// then.
bool TOutlineElements::CheckRedundantPoints(TPointSelection& aRedundantPoints, TPointSelection& aSuspiciousPoints,
                                            bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                                            double TheMaximumRedundantOnCurvePointDistance,
                                            double TheMaximumRedundantOffCurvePointDistance) {
  aRedundantPoints.Clear();
  aSuspiciousPoints.Clear();
  bool found = false;
  for (int32_t i = 0; i < Count(); ++i) {
    const TOutlinePath* path = Get(i)->AsPath();
    if (path == nullptr) continue;
    if (element_contours::CheckRedundantPoints(path->Contour(), i, aRedundantPoints, aSuspiciousPoints,
                                               AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                               TheMaximumRedundantOnCurvePointDistance,
                                               TheMaximumRedundantOffCurvePointDistance)) {
      found = true;
    }
  }
  return found;
}

bool TOutlineElements::RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                                             double TheMaximumRedundantOnCurvePointDistance,
                                             double TheMaximumRedundantOffCurvePointDistance) {
  bool changed = false;
  for (TOutlineElement* element : fItems) {
    TOutlinePath* path = element->AsPath();
    if (path == nullptr ||
        !element_contours::RemoveRedundantPoints(path->Contour(), AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                                 TheMaximumRedundantOnCurvePointDistance,
                                                 TheMaximumRedundantOffCurvePointDistance)) {
      continue;
    }
    Changed();
    changed = true;
  }
  return changed;
}

bool TOutlineElements::InsertOnCurveExtremePoints(bool aPerform, TCoordinateList* aIntersectingPoints, bool aLocal,
                                                  bool aRound, const TDoubleRect& aBoundingBox) {
  bool found = false;
  for (TOutlineElement* element : fItems) {
    TOutlinePath* path = element->AsPath();
    if (path == nullptr) continue;
    if (element_contours::InsertOnCurveExtremePoints(path->Contour(), aPerform, aIntersectingPoints, aLocal, aRound,
                                                     aBoundingBox)) {
      found = true;
    }
  }
  // With aPerform false this is a pure query, so the list is reported as changed only after points
  // were really inserted.
  if (aPerform && found) Changed();
  return found;
}

// ---- duplicates, components, degenerate and out-of-range elements

bool TOutlineElements::CheckDuplicateElements(TElementSelection& aSelection, TElementTypes aElementTypes) {
  // Tracks the finds of this call alone, as aSelection is not cleared and may arrive with entries.
  bool found = false;
  for (int32_t i = 0; i < Count(); ++i) {
    const TOutlineElement* a = Get(i);
    if (!aElementTypes.Contains(a->ElementType())) continue;
    for (int32_t j = i + 1; j < Count(); ++j) {
      const TOutlineElement* b = Get(j);
      if (!aElementTypes.Contains(b->ElementType()) || !a->IsEqual(*b)) continue;
      // Only the later element of an equal pair is selected. With equal paths at 0, 1 and 2, index
      // 0 adds 1 and 2, index 1 adds 2 again, and 0 is never added, so deleting the selection
      // keeps one copy.
      aSelection.AddSelection(j);
      found = true;
    }
  }
  return found;
}

bool TOutlineElements::CheckDuplicateContours(TElementSelection& aSelection) {
  return CheckDuplicateElements(aSelection, {etPath});
}

bool TOutlineElements::CheckDuplicateComponents(TElementSelection& aSelection) {
  return CheckDuplicateElements(aSelection, {etComponent});
}

bool TOutlineElements::RemoveDuplicateContours() {
  TElementSelection selection;
  if (!CheckDuplicateContours(selection)) return false;
  DeleteElements(selection);
  return true;
}

bool TOutlineElements::RemoveDuplicateComponents() {
  TElementSelection selection;
  if (!CheckDuplicateComponents(selection)) return false;
  DeleteElements(selection);
  return true;
}

bool TOutlineElements::CheckEmptyComposites(TElementSelection& aSelection) {
  aSelection.Clear();
  for (int32_t i = 0; i < Count(); ++i) {
    // Empty paths are passed over here; the checks on point counts below cover them.
    if (Get(i)->ElementType() == etComponent && Get(i)->IsEmpty()) aSelection.AddSelection(i);
  }
  return !aSelection.Empty();
}

bool TOutlineElements::RemoveEmptyComponents() {
  TElementSelection selection;
  if (!CheckEmptyComposites(selection)) return false;
  DeleteElements(selection);
  return true;
}

// aSelection may be null when only the answer is wanted.
bool TOutlineElements::CheckScaledComponents(TElementSelection* aSelection) {
  if (aSelection != nullptr) aSelection->Clear();
  bool found = false;
  for (int32_t i = 0; i < Count(); ++i) {
    const TOutlineComponent* component = Get(i)->AsComponent();
    if (component == nullptr || !component->Component().IsScaled()) continue;
    found = true;
    if (aSelection != nullptr) aSelection->AddSelection(i);
  }
  return found;
}

bool TOutlineElements::ForceSupportedComponents() {
  // Runs before the loop, so that Count and the indices below refer to the shortened list.
  bool changed = RemoveEmptyComponents();
  // Walks from the end, so that a decomposition which alters the list from i onwards leaves the
  // lower indices, still to be visited, in place.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TOutlineComponent* component = Get(i)->AsComponent();
    if (component == nullptr) continue;
    const TCompositeMember& member = component->Component();
    // Being scaled is no reason to decompose: a component with its scale within bounds and no
    // reversed direction stays a component.
    if (member.ScaleOutOfBounds() || member.OppositeDirection) {
      DecomposeElement(i);
      changed = true;
    }
  }
  return changed;
}

namespace {

// Adds to aSelection without clearing it and answers whether it holds anything at the end, so
// callers must pass an empty one.
template <class TTest>
bool SelectPaths(const TOutlineElements& aList, TElementSelection& aSelection, TTest aTest) {
  for (int32_t i = 0; i < aList.Count(); ++i) {
    const TOutlinePath* path = aList.Element(i)->AsPath();
    if (path != nullptr && aTest(path->Contour())) aSelection.AddSelection(i);
  }
  return !aSelection.Empty();
}

}  // namespace

bool TOutlineElements::NeedsRemoveContoursWithOneAndTwoPoints(TElementSelection& aSelection) {
  aSelection.Clear();
  return SelectPaths(*this, aSelection, [](const TContour& c) { return c.Count() < 3; });
}

bool TOutlineElements::RemoveContoursWithOneAndTwoPoints() {
  TElementSelection selection;
  if (!NeedsRemoveContoursWithOneAndTwoPoints(selection)) return false;
  DeleteElements(selection);
  return true;
}

bool TOutlineElements::DeleteSinglePointContours() {
  TElementSelection selection;
  // Contours without points go too, while those with two points stay, unlike in
  // RemoveContoursWithOneAndTwoPoints.
  if (!SelectPaths(*this, selection, [](const TContour& c) { return c.Count() < 2; })) return false;
  DeleteElements(selection);
  return true;
}

bool TOutlineElements::DeleteOpenContours() {
  // Marks left from earlier work would otherwise be deleted along with the open contours.
  ClearMarks();
  bool found = false;
  for (TOutlineElement* element : fItems) {
    const TOutlinePath* path = element->AsPath();
    if (path == nullptr || path->Contour().Closed()) continue;
    // Only marked here, since removing an element would disturb fItems while the loop is walking
    // it.
    element->MarkForDeletion();
    found = true;
  }
  DeleteMarkedElements();
  return found;
}

void TOutlineElements::ProcessElementsOutOfBounds() {
  ClearMarks();
  for (TOutlineElement* element : fItems) {
    // Applies to every kind of element, not just paths.
    if (element->OutOfBounds()) element->MarkForDeletion();
  }
  DeleteMarkedElements();
}

// ---- intersections

bool TOutlineElements::CheckIntersectingElements(TElementSelection& aIntersectingElements,
                                                 TElementSelection& aIntersectingComponents,
                                                 TCoordinateList& aContoursPoints,
                                                 TCoordinateList& aComponentsPoints) {
  // A named local, so that it lives until the function returns and spans every intersection test
  // below.
  TDecomposedScope caches(*this);
  TElementSelection duplicates;
  // An exact copy would meet its original along the whole outline. Only the first of several equal
  // elements takes part, both in the self-test and in the pairs.
  CheckDuplicateElements(duplicates, {etPath, etComponent});
  // The selections may arrive with entries, so the result compares totals: 2 before and 4 after
  // gives true, 2 and 2 gives false.
  const int32_t before = aIntersectingElements.Count() + aIntersectingComponents.Count();
  for (int32_t i = 0; i < Count(); ++i) {
    if (duplicates.SelectionExists(i)) continue;
    TOutlineElement* a = Get(i);
    if (const TOutlinePath* path = a->AsPath(); path != nullptr && PathSelfIntersecting(*path, aContoursPoints)) {
      aIntersectingElements.AddSelection(i);
    }
    for (int32_t j = i + 1; j < Count(); ++j) {
      if (duplicates.SelectionExists(j)) continue;
      TOutlineElement* b = Get(j);
      // Only two components count as a component intersection; a path meeting a component is
      // reported with the elements, and its points go to aContoursPoints.
      if (a->ElementType() == etComponent && b->ElementType() == etComponent) {
        if (a->IntersectsWithElement(*b, &aComponentsPoints)) {
          aIntersectingComponents.AddSelection(i);
          aIntersectingComponents.AddSelection(j);
        }
      } else if (a->IntersectsWithElement(*b, &aContoursPoints)) {
        aIntersectingElements.AddSelection(i);
        aIntersectingElements.AddSelection(j);
      }
    }
  }
  return aIntersectingElements.Count() + aIntersectingComponents.Count() > before;
}

}  // namespace quillane
