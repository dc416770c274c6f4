// The outline operations that rest on contour geometry this build does not
// have yet: curve-kind conversion and exact equality of contours, direction
// reversal, point tests and crossings of contours, rounding and optimising,
// thickness, corners and strokes, extreme points, redundant points and
// duplicate knots, and the SVG path of an outline.
//
// Each raises FontException "<operation> is not available yet". A list
// operation that would only touch paths does nothing (and finds nothing) on
// a list without paths. Everything else of the elements, the element list
// and the outline is complete and calls these where the geometry is needed.
#include <string>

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

void TOutlinePath::SetBezierCurve(TBezierCurve /*aBezierCurve*/, double /*aTolerance*/) {
  RaiseNotAvailable("Converting the curves of a contour");
}

void TOutlinePath::OptimizeContour(double /*aTolerance*/) { RaiseNotAvailable("Optimizing a contour"); }

void TOutlinePath::ChangeContourDirection() { RaiseNotAvailable("Reversing a contour"); }

void TOutlinePath::RoundCoordinates() { RaiseNotAvailable("Rounding the coordinates of a contour"); }

void TOutlinePath::RoundCoordinatesEx(int32_t /*aDecimals*/) {
  RaiseNotAvailable("Rounding the coordinates of a contour");
}

bool TOutlinePath::ElementInContour(const TContour& /*aContour*/) {
  RaiseNotAvailable("Testing whether a contour lies inside another");
}

const TContour* TOutlinePath::PointInElement(const TCoordinatePoint& /*aPoint*/, double /*aMargin*/) {
  RaiseNotAvailable("Testing whether a point lies inside a contour");
}

bool TOutlinePath::IntersectsWithContour(const TContour& /*aContour*/, TCoordinateList* /*aIntersectingPoints*/) {
  RaiseNotAvailable("Finding the crossings of two contours");
}

bool TOutlinePath::IsEqual(const TOutlineElement& aElement) const {
  if (aElement.AsPath() == nullptr) return false;
  RaiseNotAvailable("Comparing two contours");
}

bool TOutlinePath::OutOfBounds() const { RaiseNotAvailable("Testing the coordinate range of a contour"); }

// ---- the element list

void TOutlineElements::ChangeThickness(int32_t /*SizeX*/, int32_t /*SizeY*/) {
  if (HasPaths(*this)) RaiseNotAvailable("Changing the thickness of contours");
}

void TOutlineElements::ExtendCorners() {
  if (HasPaths(*this)) RaiseNotAvailable("Extending the corners of contours");
}

void TOutlineElements::PerformSingleStroke() {
  if (HasPaths(*this)) RaiseNotAvailable("Stroking contours");
}

void TOutlineElements::PerformDoubleStroke() {
  if (HasPaths(*this)) RaiseNotAvailable("Stroking contours");
}

bool TOutlineElements::CheckContourDirection(TElementSelection& /*aContoursWrongDirection*/,
                                             TElementSelection& /*aContoursOverlapping*/) {
  if (HasPaths(*this)) RaiseNotAvailable("Checking the direction of contours");
  return false;
}

bool TOutlineElements::CorrectContourDirections(int32_t /*aStartIndex*/) {
  if (HasPaths(*this)) RaiseNotAvailable("Correcting the direction of contours");
  return false;
}

bool TOutlineElements::CheckDuplicateKnots(TPointSelection& aDuplicateKnots) {
  aDuplicateKnots.Clear();
  if (HasPaths(*this)) RaiseNotAvailable("Finding duplicate knots");
  return false;
}

bool TOutlineElements::FixDuplicateKnots() {
  if (HasPaths(*this)) RaiseNotAvailable("Removing duplicate knots");
  return false;
}

bool TOutlineElements::CheckRedundantPoints(TPointSelection& aRedundantPoints, TPointSelection& aSuspiciousPoints,
                                            bool /*AllowOnCurveDiagonals*/, bool /*AllowOffCurveDiagonals*/,
                                            double /*TheMaximumRedundantOnCurvePointDistance*/,
                                            double /*TheMaximumRedundantOffCurvePointDistance*/) {
  aRedundantPoints.Clear();
  aSuspiciousPoints.Clear();
  if (HasPaths(*this)) RaiseNotAvailable("Finding redundant points");
  return false;
}

bool TOutlineElements::RemoveRedundantPoints(bool /*AllowOnCurveDiagonals*/, bool /*AllowOffCurveDiagonals*/,
                                             double /*TheMaximumRedundantOnCurvePointDistance*/,
                                             double /*TheMaximumRedundantOffCurvePointDistance*/) {
  if (HasPaths(*this)) RaiseNotAvailable("Removing redundant points");
  return false;
}

bool TOutlineElements::InsertOnCurveExtremePoints(bool /*aPerform*/, TCoordinateList* /*aIntersectingPoints*/,
                                                  bool /*aLocal*/, bool /*aRound*/,
                                                  const TDoubleRect& /*aBoundingBox*/) {
  if (HasPaths(*this)) RaiseNotAvailable("Inserting on-curve extreme points");
  return false;
}

bool TOutlineElements::PointsInContour(const TContour& /*aContour*/, TPointSelection& /*aSelection*/) {
  if (HasPaths(*this)) RaiseNotAvailable("Testing whether a point lies inside a contour");
  return false;
}

bool TOutlineElements::PointOnOutline(const TCoordinatePoint& /*aPos*/, double /*aMargin*/) {
  if (HasPaths(*this)) RaiseNotAvailable("Testing whether a point lies on a contour");
  return false;
}

bool TOutlineElements::PreferredContour(const TContour& /*aCandidate*/, const TContour& /*aBest*/,
                                        double /*aMargin*/) {
  RaiseNotAvailable("Choosing the innermost of two contours");
}

bool TOutlineElements::PathSelfIntersecting(const TOutlinePath& /*aPath*/, TCoordinateList& /*aPoints*/) {
  RaiseNotAvailable("Finding the crossings of a contour with itself");
}

// ---- the outline

std::string TOutlineBase::ToPath(bool /*aSingleLine*/, const std::string& /*aFill*/) {
  RaiseNotAvailable("The SVG path of an outline");
}

}  // namespace quillane
