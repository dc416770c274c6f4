/*
 * Measures bounding boxes for single contours and for sets of contours, keeping no state between
 * calls. The boxes of one contour come from the contour itself, except under a general matrix,
 * where its segments are mapped and measured here. The set functions merge the boxes of the
 * contours that pass a minimum point count, and that minimum differs from box to box. When no
 * contour qualifies, the range function reports failure, while the other set functions return the
 * start value of the merge.
 */
#include "font/glyph/outline_bounds.h"

#include <cmath>
#include <numbers>

#include "font/geometry/intersecting.h"
#include "font/primitives/geometry.h"

namespace quillane::outline_bounds {

namespace {

// Merges the box of every contour that aTakesPart accepts.
template <class TTakesPart, class TBoxOf>
TDoubleRect MergedBounds(const TOutlineContours& aContours, TTakesPart aTakesPart, TBoxOf aBoxOf) {
  TDoubleRect result;
  // The first accepted box replaces the start value instead of being merged with it; otherwise a
  // rectangle that belongs to no contour could widen the union.
  bool first = true;
  for (const TContour* contour : aContours) {
    if (!aTakesPart(*contour)) continue;
    const TDoubleRect box = aBoxOf(*contour);
    result = first ? box : TIntersecting::MergeBoundingBoxes(result, box);
    first = false;
  }
  return result;
}

}  // namespace

TDoubleRect ContourFullBox(const TContour& aContour) { return aContour.CalculateFullBoundingBox(); }

TDoubleRect ContourOnBox(const TContour& aContour) { return aContour.CalculateBoundingBoxOn(); }

TDoubleRect ContourVisualBox(const TContour& aContour) { return aContour.CalculateVisualBoundingBox(); }

// The contour measures itself only under a skew record; any other matrix is
// applied here, segment by segment, the same way.
TDoubleRect ContourVisualBoxTransformed(const TContour& aContour, const TCM& aMatrix) {
  TContourIterationBounding state;
  aContour.IterateSegments(
      [&aMatrix](const TContourSegment& aSegment, TContourIterationBounding& aData, bool&) {
        // The points are mapped on a copy, so the contour keeps its coordinates.
        TSegmentGeometry segment = aSegment;
        segment.fPoint1 = TransformPoint(aMatrix, segment.fPoint1);
        segment.fPoint2 = TransformPoint(aMatrix, segment.fPoint2);
        segment.fPoint3 = TransformPoint(aMatrix, segment.fPoint3);
        segment.fPoint4 = TransformPoint(aMatrix, segment.fPoint4);
        // Measured after the mapping, because the box of a rotated curve is not the rotated box of
        // the curve: turning a finished box by 45 degrees would give a larger result than the
        // drawn outline needs.
        const TDoubleRect box = SegmentVisualBox(segment);
        aData.BoundingBox = aData.SegmentCount == 0 ? box : TIntersecting::MergeBoundingBoxes(aData.BoundingBox, box);
        ++aData.SegmentCount;
      },
      state);
  return state.BoundingBox;
}

TDoubleRect ContourSetVisualBox(const TOutlineContours& aContours) {
  return MergedBounds(
      aContours, [](const TContour& c) { return c.Count() > 1; }, ContourVisualBox);
}

TBoundingRects ContourSetBoundings(const TOutlineContours& aContours, double aAngle) {
  TBoundingRects result;
  result.Init();
  auto everyContour = [](const TContour&) { return true; };
  result.BoundingBoxPoint = MergedBounds(aContours, everyContour, ContourFullBox);
  result.BoundingBoxInk = ContourSetVisualBox(aContours);
  result.BoundingBoxOn = MergedBounds(aContours, everyContour, ContourOnBox);
  if (std::fabs(aAngle) <= 1e-4) {
    result.BoundingBoxRevSlanted = result.BoundingBoxInk;
  } else {
    TSkewRecord skew;
    // Degrees become radians here: 12 degrees give about 0.2094.
    skew.AngleX = aAngle * std::numbers::pi / 180.0;
    // A contour of exactly two points counts in the ink box but not in this one, so the two boxes
    // can differ by more than the skew.
    result.BoundingBoxRevSlanted = MergedBounds(
        aContours, [](const TContour& c) { return c.Count() > 2; },
        [&skew](const TContour& c) { return c.VisualBoundingBoxSkewed(skew); });
  }
  return result;
}

bool ContourSetVisualBoxRangeSkewed(const TOutlineContours& aContours, TDoubleRect& aBox, int32_t aIndex,
                                    int32_t aCount, double aAngleX) {
  // For an empty set the count stays 0 here, and the next check rejects it.
  if (aIndex == 0 && aCount == 0) aCount = aContours.Count();
  // The sum is formed in 64 bits: index 1 with count 2147483647 would overflow 32 bits. Once this
  // check has passed, the sum is at most the contour count, so the loop below can add in 32 bits.
  if (aIndex < 0 || aCount <= 0 || int64_t{aIndex} + aCount > aContours.Count()) return false;
  auto measure = [&](auto aBoxOf, TDoubleRect& aResult) {
    bool found = false;
    for (int32_t i = aIndex; i < aIndex + aCount; ++i) {
      const TContour& contour = *aContours[i];
      if (contour.Count() <= 2) continue;
      const TDoubleRect box = aBoxOf(contour);
      aResult = found ? TIntersecting::MergeBoundingBoxes(aResult, box) : box;
      found = true;
    }
    return found;
  };
  // The plain box is needed even when a skew is asked for, since its centre is the point the skew
  // is made about.
  TDoubleRect plain;
  if (!measure(ContourVisualBox, plain)) return false;
  if (aAngleX == 0) {
    aBox = plain;
    return true;
  }
  TSkewRecord skew;
  skew.PerformPoint = DoubleRectCenter(plain);
  // Already in radians, unlike the angle of ContourSetBoundings, so it is not converted.
  skew.AngleX = aAngleX;
  TDoubleRect skewed;
  // The result needs no check: both passes use the same range and the same point count test, and
  // the first pass has found a contour.
  measure([&skew](const TContour& c) { return c.VisualBoundingBoxSkewed(skew); }, skewed);
  aBox = skewed;
  return true;
}

}  // namespace quillane::outline_bounds
