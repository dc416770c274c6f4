#include "font/glyph/outline_issues.h"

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

TOutlineIssues& TOutlineIssues::Calculated() {
  // The checks themselves are not run in this build: the lists stay empty.
  fFieldsCalculated = true;
  return *this;
}

}  // namespace quillane
