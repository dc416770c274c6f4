// The outline operations that rest on contour geometry: curve-kind
// conversion, exact equality and direction reversal of contours and single
// strokes, which forward to the contour model; containment of contours,
// thickness, corners and the SVG path of an outline, which this build does
// not have yet; and the contour operations of the element checks
// (element_checks.h), which forward to the contour model where it has them.
//
// Each missing one raises FontException "<operation> is not available yet".
// A list operation that would only touch paths does nothing (and finds
// nothing) on a list without paths. Everything else of the elements, the
// element list and the outline is complete and calls these where the
// geometry is needed.
#include <string>

#include "font/glyph/element_checks.h"
#include "font/glyph/element_list.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"

namespace quillane {

namespace {

[[noreturn]] void RaiseNotAvailable(const std::string& aOperation) {
  RaiseFontException(aOperation + " is not available yet");
}

bool HasPaths(const TOutlineElements& aList) {
  for (const TOutlineElement* element : aList) {
    if (element->ElementType() == etPath) return true;
  }
  return false;
}

}  // namespace

// ---- paths

void TOutlinePath::SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance) {
  fContour->SetBezierCurve(aBezierCurve, aTolerance);
  Changed();
}

void TOutlinePath::ChangeContourDirection() {
  fContour->ChangeDirection();
  Changed();
}

bool TOutlinePath::ElementInContour(const TContour& /*aContour*/) {
  RaiseNotAvailable("Testing whether a contour lies inside another");
}

bool TOutlinePath::IsEqual(const TOutlineElement& aElement) const {
  const TOutlinePath* other = aElement.AsPath();
  return other != nullptr && fContour->Equals(other->Contour());
}

// ---- the element list

void TOutlineElements::ChangeThickness(int32_t /*SizeX*/, int32_t /*SizeY*/) {
  if (HasPaths(*this)) RaiseNotAvailable("Changing the thickness of contours");
}

void TOutlineElements::ExtendCorners() {
  if (HasPaths(*this)) RaiseNotAvailable("Extending the corners of contours");
}

void TOutlineElements::PerformSingleStroke() {
  bool hasPath = false;
  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) {
      path->Contour().PerformSingleStroke();
      hasPath = true;
    }
  }
  if (hasPath) Changed();
}

bool TOutlineElements::PreferredContour(const TContour& /*aCandidate*/, const TContour& /*aBest*/,
                                        double /*aMargin*/) {
  RaiseNotAvailable("Choosing the innermost of two contours");
}

bool TOutlineElements::PathSelfIntersecting(const TOutlinePath& /*aPath*/, TCoordinateList& /*aPoints*/) {
  RaiseNotAvailable("Finding the crossings of a contour with itself");
}

// ---- the contour operations of the element checks

namespace element_contours {

void UpdateDirection(TContour& aContour) { aContour.UpdateDirection(); }

bool OverlapsWithContourInternaly(const TContour& aContour, const TContour& aOther, bool aFindAll,
                                  TCoordinateList* aCrossings, TCoordinateList* aTouching) {
  return aContour.OverlapsWithContourInternaly(aOther, aFindAll, aCrossings, aTouching);
}

bool GetPointNotInList(const TContour& /*aContour*/, const TCoordinateList& /*aList*/,
                       TCoordinatePoint& /*aPoint*/) {
  RaiseNotAvailable("Finding a contour point outside a point list");
}

bool PointInContourInternally(const TContour& aContour, const TCoordinatePoint& aPoint, double aMargin) {
  return aContour.PointInContourInternally(aPoint, aMargin);
}

void CheckDuplicateKnots(const TContour& aContour, int32_t aElementIndex, TPointSelection& aSelection) {
  aContour.CheckDuplicateKnots(aElementIndex, aSelection);
}

bool FixDuplicateKnots(TContour& aContour) { return aContour.FixDuplicateKnots(); }

bool CheckRedundantPoints(const TContour& aContour, int32_t aElementIndex, TPointSelection& aRedundantPoints,
                          TPointSelection& aSuspiciousPoints, bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                          double TheMaximumRedundantOnCurvePointDistance,
                          double TheMaximumRedundantOffCurvePointDistance) {
  return aContour.CheckRedundantPoints(aElementIndex, &aRedundantPoints, &aSuspiciousPoints, AllowOnCurveDiagonals,
                                       AllowOffCurveDiagonals, TheMaximumRedundantOnCurvePointDistance,
                                       TheMaximumRedundantOffCurvePointDistance);
}

bool RemoveRedundantPoints(TContour& aContour, bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                           double TheMaximumRedundantOnCurvePointDistance,
                           double TheMaximumRedundantOffCurvePointDistance) {
  return aContour.RemoveRedundantPoints(AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                        TheMaximumRedundantOnCurvePointDistance,
                                        TheMaximumRedundantOffCurvePointDistance);
}

bool InsertOnCurveExtremePoints(TContour& aContour, bool aPerform, TCoordinateList* aIntersectingPoints, bool aLocal,
                                bool aRound, const TDoubleRect& aBoundingBox) {
  return aContour.InsertOnCurveExtremePoints(aPerform, aIntersectingPoints, aLocal, aRound, aBoundingBox);
}

}  // namespace element_contours

// ---- the outline

std::string TOutlineBase::ToPath(bool /*aSingleLine*/, const std::string& /*aFill*/) {
  RaiseNotAvailable("The SVG path of an outline");
}

}  // namespace quillane
