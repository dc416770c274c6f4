/*
 * Holds the results of the outline checks for one layer and fills them all together on the first
 * read after an invalidation. Calculated runs the checks one after another and sorts most of the
 * lists; fFieldsCalculated then makes later reads return the stored lists without looking at the
 * outline. Invalidate must therefore follow a change of the outline, or the old results keep being
 * returned.
 */
#include "font/glyph/outline_issues.h"

#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"

namespace quillane {

// A list added to the class must be cleared here too, or results of the earlier outline would
// still be in it when the checks run again.
void TOutlineIssues::Invalidate() {
  fFieldsCalculated = false;
  fIntersectingElements.Clear();
  fIntersectingContoursPoints.Clear();
  fIntersectingComponents.Clear();
  fIntersectingComponentsPoints.Clear();
  fDuplicateKnots.Clear();
  fOffCurveExtremePoints.Clear();
  fRedundantPoints.Clear();
  fSuspiciousPoints.Clear();
  fOneAndTwoPointsContours.Clear();
  fContoursWrongDirection.Clear();
  fContoursOverlapping.Clear();
  fDuplicateGlyphs.Clear();
  fEmptyComposites.Clear();
  fScaledComponents.Clear();
  fDuplicateContours.Clear();
}

namespace {

// The options of the checks; nothing changes them.
constexpr bool kLocalExtremes = false;
// These four go to CheckRedundantPoints by position. Neighbouring parameters share a type, so a
// swapped pair would compile without complaint.
constexpr bool kAllowOnCurveDiagonals = false;
constexpr bool kAllowOffCurveDiagonals = false;
constexpr double kMaximumRedundantOnCurvePointDistance = 0;
constexpr double kMaximumRedundantOffCurvePointDistance = 0;

}  // namespace

TOutlineIssues& TOutlineIssues::Calculated() {
  if (fFieldsCalculated) return *this;
  // Set before the checks run, so a read made during one of them returns the lists as filled so
  // far instead of starting the whole run again.
  fFieldsCalculated = true;
  // Without an owner there is no outline to check: the lists stay empty and still count as
  // calculated.
  if (fOwner == nullptr) return *this;
  TOutlineBase& outline = fOwner->Outline();
  outline.CheckIntersectingElements(fIntersectingElements, fIntersectingComponents, fIntersectingContoursPoints,
                                    fIntersectingComponentsPoints);
  // Coordinate lists are ordered by position, selections by index.
  fIntersectingContoursPoints.SortHorizontal();
  fIntersectingComponentsPoints.SortHorizontal();
  outline.CheckDuplicateKnots(fDuplicateKnots);
  fDuplicateKnots.SortByIndex();
  outline.NeedsAddOnCurveExtremes(fOffCurveExtremePoints, kLocalExtremes);
  fOffCurveExtremePoints.SortHorizontal();
  outline.CheckRedundantPoints(fRedundantPoints, fSuspiciousPoints, kAllowOnCurveDiagonals, kAllowOffCurveDiagonals,
                               kMaximumRedundantOnCurvePointDistance, kMaximumRedundantOffCurvePointDistance);
  // The suspicious points filled by the same call keep the order the check gave them, as do the
  // overlapping contours and both lists of intersecting elements. Readers cannot count on index
  // order there.
  fRedundantPoints.SortByIndex();
  outline.NeedsRemoveContoursWithOneAndTwoPoints(fOneAndTwoPointsContours);
  fOneAndTwoPointsContours.SortByIndex();
  outline.CheckContourDirection(fContoursWrongDirection, fContoursOverlapping);
  fContoursWrongDirection.SortByIndex();
  outline.CheckDuplicateCompositeGlyphs(fDuplicateGlyphs);
  fDuplicateGlyphs.SortByIndex();
  outline.CheckEmptyComposites(fEmptyComposites);
  fEmptyComposites.SortByIndex();
  outline.CheckScaledComponents(fScaledComponents);
  fScaledComponents.SortByIndex();
  outline.CheckDuplicateContours(fDuplicateContours);
  fDuplicateContours.SortByIndex();
  return *this;
}

}  // namespace quillane
