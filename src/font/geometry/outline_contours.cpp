#include "font/geometry/outline_contours.h"

#include <memory>

#include "font/geometry/intersecting.h"

namespace quillane {

TOutlineContours::~TOutlineContours() { Clear(); }

void TOutlineContours::Notify(TContour* const& aItem, TCollectionNotification aAction) {
  TValueList<TContour*>::Notify(aItem, aAction);
  if (fOwnsObjects && aAction == cnRemoved) delete aItem;
}

TContour* TOutlineContours::AddNew(TBezierCurve aBezierCurve) {
  auto contour = std::make_unique<TContour>(aBezierCurve);
  Add(contour.get());
  return contour.release();
}

TContour* TOutlineContours::AddDuplicateFrom(const TContour& aSource) {
  TContour* contour = AddNew(aSource.BezierCurve());
  contour->Assign(aSource);
  return contour;
}

void TOutlineContours::AddContours(const TOutlineContours& aOutlineContours) {
  // The count is taken first, so adding a set to itself copies each contour
  // once.
  const int32_t count = aOutlineContours.Count();
  for (int32_t i = 0; i < count; ++i) AddDuplicateFrom(*aOutlineContours[i]);
}

void TOutlineContours::Assign(const TOutlineContours& Source) {
  if (&Source == this) return;
  Clear();
  AddContours(Source);
}

TDoubleRect TOutlineContours::CalculateContourVisualBoundings() const {
  TDoubleRect result;
  bool first = true;
  for (const TContour* contour : fItems) {
    if (contour->Count() <= 1) continue;
    const TDoubleRect box = contour->CalculateVisualBoundingBox();
    result = first ? box : TIntersecting::MergeBoundingBoxes(result, box);
    first = false;
  }
  return result;
}

bool TOutlineContours::RemoveRedundantPoints(bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                                             double TheMaximumRedundantOnCurvePointDistance,
                                             double TheMaximumRedundantOffCurvePointDistance) {
  bool changed = false;
  // Every contour is cleaned, also after one has changed.
  for (TContour* contour : fItems) {
    if (contour->RemoveRedundantPoints(AllowOnCurveDiagonals, AllowOffCurveDiagonals,
                                       TheMaximumRedundantOnCurvePointDistance,
                                       TheMaximumRedundantOffCurvePointDistance))
      changed = true;
  }
  return changed;
}

}  // namespace quillane
