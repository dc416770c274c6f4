#include "font/geometry/outline_contours.h"

#include <memory>

#include "font/geometry/intersecting.h"

namespace quillane {

namespace {

// A segment's box with the extremes of its curve.
TDoubleRect SegmentVisualBox(const TContourSegment& aSegment) {
  switch (aSegment.SegmentType) {
    case stPoint:
      return TIntersecting::MakeBoundingBoxFromSinglePoint(aSegment.Point1());
    case stLine:
      return TIntersecting::MakeBoundingBox(aSegment.Point1(), aSegment.Point2());
    case stQuadratic:
      return TIntersecting::MakeBoundingBoxFromQuadratic(aSegment.ToBezierRecQuadratic());
    case stCubic:
      return TIntersecting::MakeBoundingBoxFromCubic(aSegment.Point1(), aSegment.Point2(), aSegment.Point3(),
                                                     aSegment.Point4());
    default:
      return {};
  }
}

// The box of the drawn outline of one contour (the contour's own visual box
// once contours measure it themselves); (0, 0, 0, 0) without segments.
TDoubleRect ContourVisualBoundingBox(const TContour& aContour) {
  TContourIterationBounding state;
  if (aContour.Count() == 0) return state.BoundingBox;
  aContour.IterateSegments(
      [](const TContourSegment& aSegment, TContourIterationBounding& aData, bool&) {
        const TDoubleRect box = SegmentVisualBox(aSegment);
        aData.BoundingBox =
            aData.SegmentCount == 0 ? box : TIntersecting::MergeBoundingBoxes(aData.BoundingBox, box);
        ++aData.SegmentCount;
      },
      state);
  return state.BoundingBox;
}

}  // namespace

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
    const TDoubleRect box = ContourVisualBoundingBox(*contour);
    result = first ? box : TIntersecting::MergeBoundingBoxes(result, box);
    first = false;
  }
  return result;
}

bool TOutlineContours::RemoveRedundantPoints(bool /*AllowOnCurveDiagonals*/, bool /*AllowOffCurveDiagonals*/,
                                             double /*TheMaximumRedundantOnCurvePointDistance*/,
                                             double /*TheMaximumRedundantOffCurvePointDistance*/) {
  RaiseFontException("Removing redundant points is not available: contours cannot remove their redundant points yet");
}

}  // namespace quillane
