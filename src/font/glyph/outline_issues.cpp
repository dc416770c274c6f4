#include "font/glyph/outline_issues.h"

#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"

namespace quillane {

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

// Only the intersection check runs in this build; the other lists stay
// empty.
TOutlineIssues& TOutlineIssues::Calculated() {
  if (fFieldsCalculated) return *this;
  fFieldsCalculated = true;
  if (fOwner == nullptr) return *this;
  fOwner->Outline().CheckIntersectingElements(fIntersectingElements, fIntersectingComponents,
                                              fIntersectingContoursPoints, fIntersectingComponentsPoints);
  fIntersectingContoursPoints.SortHorizontal();
  fIntersectingComponentsPoints.SortHorizontal();
  return *this;
}

}  // namespace quillane
