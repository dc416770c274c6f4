// The outline operations that rest on contour geometry: curve-kind
// conversion, exact equality and direction reversal of contours and single
// strokes, containment, crossings and the choice between two contours
// under a position, thickness and corners, and the SVG path of an outline,
// which forward to the contour model; and the contour operations of the
// element checks (element_checks.h), which forward to the contour model.
//
// A list operation that would only touch paths does nothing (and finds
// nothing) on a list without paths. Everything else of the elements, the
// element list and the outline is complete and calls these where the
// geometry is needed.
#include <string>

#include "font/geometry/outline_contours.h"
#include "font/glyph/element_checks.h"
#include "font/glyph/element_list.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_elements.h"

namespace quillane {

// ---- paths

void TOutlinePath::SetBezierCurve(TBezierCurve aBezierCurve, double aTolerance) {
  fContour->SetBezierCurve(aBezierCurve, aTolerance);
  Changed();
}

void TOutlinePath::ChangeContourDirection() {
  fContour->ChangeDirection();
  Changed();
}

bool TOutlinePath::ElementInContour(const TContour& aContour) { return fContour->InContour(aContour); }

bool TOutlinePath::IsEqual(const TOutlineElement& aElement) const {
  const TOutlinePath* other = aElement.AsPath();
  return other != nullptr && fContour->Equals(other->Contour());
}

// ---- the element list

// The outline that calls this reports the change itself.
void TOutlineElements::ChangeThickness(int32_t SizeX, int32_t SizeY) {
  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) path->Contour().ChangeThickness(SizeX, SizeY);
  }
}

void TOutlineElements::ExtendCorners() {
  bool hasPath = false;
  for (TOutlineElement* element : fItems) {
    if (TOutlinePath* path = element->AsPath()) {
      path->Contour().ExtendCorners();
      hasPath = true;
    }
  }
  if (hasPath) Changed();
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

bool TOutlineElements::PreferredContour(const TContour& aCandidate, const TContour& aBest, double aMargin) {
  // Of two crossing contours the shorter one is taken; otherwise the
  // candidate wins when it lies inside the best one so far.
  TCoordinateList touching;
  if (aBest.OverlapsWithContourInternaly(aCandidate, false, nullptr, &touching))
    return aCandidate.CalcContourLength() < aBest.CalcContourLength();
  TCoordinatePoint point;
  return aCandidate.GetPointNotInList(touching, point) && aBest.PointInContourInternally(point, aMargin);
}

bool TOutlineElements::PathSelfIntersecting(const TOutlinePath& aPath, TCoordinateList& aPoints) {
  return aPath.Contour().SelfIntersecting(aPoints);
}

// ---- the contour operations of the element checks

namespace element_contours {

void UpdateDirection(TContour& aContour) { aContour.UpdateDirection(); }

bool OverlapsWithContourInternaly(const TContour& aContour, const TContour& aOther, bool aFindAll,
                                  TCoordinateList* aCrossings, TCoordinateList* aTouching) {
  return aContour.OverlapsWithContourInternaly(aOther, aFindAll, aCrossings, aTouching);
}

bool GetPointNotInList(const TContour& aContour, const TCoordinateList& aList, TCoordinatePoint& aPoint) {
  return aContour.GetPointNotInList(aList, aPoint);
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

std::string TOutlineBase::ToPath(bool aSingleLine, const std::string& aFill) {
  // SVG paths are written in cubic curves, outer contours before the
  // counters inside them.
  TOutlineContours contours;
  ConvertToSimple(contours);
  contours.SetAllBezierCurves(bcCubicCFF, 1);
  // The ordering compares every pair of contours; those that draw nothing
  // leave first.
  contours.DeleteEmptyContours();
  contours.OrderBySVG();
  return contours.ToPath(aSingleLine, aFill);
}

}  // namespace quillane
