// TOutlineIssues: the cached results of the outline validation checks of
// one glyph layer (intersections, duplicate knots, missing extremes,
// redundant points, tiny contours, contour directions and overlaps,
// duplicate, empty and scaled components, duplicate contours). The lists
// are current or empty and outdated; Invalidate (called when the layer's
// outline changes) empties them.
//
// The first read after a change runs every check on the owner's outline
// at once (the checks are costly: element pairs are intersected).
#pragma once

#include "font/glyph/element_selection.h"
#include "font/glyph/point_selection.h"
#include "font/primitives/coordinate_list.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseGlyphLayer;

class TOutlineIssues : public TObjectEx {
  QUILLANE_CLASS(TOutlineIssues, TObjectExClass)
 public:
  explicit TOutlineIssues(TBaseGlyphLayer* aOwner) : fOwner(aOwner) {}
  TOutlineIssues(const TOutlineIssues&) = delete;
  TOutlineIssues& operator=(const TOutlineIssues&) = delete;

  TBaseGlyphLayer* Owner() const { return fOwner; }
  bool FieldsCalculated() const { return fFieldsCalculated; }
  // Outdated, and every list emptied.
  void Invalidate();

  // Each read first brings the lists up to date.
  const TElementSelection& IntersectingElements() { return Calculated().fIntersectingElements; }
  const TCoordinateList& IntersectingContoursPoints() { return Calculated().fIntersectingContoursPoints; }
  const TElementSelection& IntersectingComponents() { return Calculated().fIntersectingComponents; }
  const TCoordinateList& IntersectingComponentsPoints() { return Calculated().fIntersectingComponentsPoints; }
  const TPointSelection& DuplicateKnots() { return Calculated().fDuplicateKnots; }
  const TCoordinateList& OffCurveExtremePoints() { return Calculated().fOffCurveExtremePoints; }
  const TPointSelection& RedundantPoints() { return Calculated().fRedundantPoints; }
  const TPointSelection& SuspiciousPoints() { return Calculated().fSuspiciousPoints; }
  const TElementSelection& OneAndTwoPointsContours() { return Calculated().fOneAndTwoPointsContours; }
  const TElementSelection& ContoursWrongDirection() { return Calculated().fContoursWrongDirection; }
  const TElementSelection& ContoursOverlapping() { return Calculated().fContoursOverlapping; }
  const TElementSelection& DuplicateGlyphs() { return Calculated().fDuplicateGlyphs; }
  const TElementSelection& EmptyComposites() { return Calculated().fEmptyComposites; }
  const TElementSelection& ScaledComponents() { return Calculated().fScaledComponents; }
  const TElementSelection& DuplicateContours() { return Calculated().fDuplicateContours; }

 private:
  TOutlineIssues& Calculated();

  TBaseGlyphLayer* fOwner = nullptr;
  bool fFieldsCalculated = false;
  TElementSelection fIntersectingElements;
  TCoordinateList fIntersectingContoursPoints;
  TElementSelection fIntersectingComponents;
  TCoordinateList fIntersectingComponentsPoints;
  TPointSelection fDuplicateKnots;
  TCoordinateList fOffCurveExtremePoints;
  TPointSelection fRedundantPoints;
  TPointSelection fSuspiciousPoints;
  TElementSelection fOneAndTwoPointsContours;
  TElementSelection fContoursWrongDirection;
  TElementSelection fContoursOverlapping;
  TElementSelection fDuplicateGlyphs;
  TElementSelection fEmptyComposites;
  TElementSelection fScaledComponents;
  TElementSelection fDuplicateContours;
};

}  // namespace quillane
