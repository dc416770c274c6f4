// The boxes the outline code measures: of one contour (all points, on-curve
// points, the drawn outline with the extremes of its curves, the drawn
// outline under a matrix) and the four boxes of a set of contours.
//
// Used by the elements, the element list and the outline only. The boxes of
// one contour are the contour's own (TContour::CalculateFullBoundingBox and
// its kin); these helpers only gather them over a set.
#pragma once

#include <cstdint>

#include "font/geometry/contour.h"
#include "font/geometry/contour_segments.h"
#include "font/geometry/outline_contours.h"
#include "font/primitives/font_records.h"

namespace quillane::outline_bounds {

// All points; (0, 0, 0, 0) for an empty contour.
TDoubleRect ContourFullBox(const TContour& aContour);
// The on-curve points, for a quadratic contour with the implied midpoints of
// two consecutive control points; (0, 0, 0, 0) when there is none.
TDoubleRect ContourOnBox(const TContour& aContour);
// The drawn outline, curve extremes included; (0, 0, 0, 0) without segments.
TDoubleRect ContourVisualBox(const TContour& aContour);
// The same after every defining point of a segment is mapped by aMatrix
// (TransformPoint, which rounds to whole units).
TDoubleRect ContourVisualBoxTransformed(const TContour& aContour, const TCM& aMatrix);

// The four boxes of a contour set for the italic angle aAngle in degrees:
// points and on-curve points over every contour (an empty one counts as
// (0, 0, 0, 0)), ink over the contours of more than one point, and the ink
// reverse-slanted (a skew by aAngle about (0, 0)) over the contours of more
// than two points, or the ink box itself when aAngle is 0 within 1e-4.
TBoundingRects ContourSetBoundings(const TOutlineContours& aContours, double aAngle);
// The merged ink boxes of the contours of more than one point.
TDoubleRect ContourSetVisualBox(const TOutlineContours& aContours);
// The merged ink boxes of the contours aIndex .. aIndex + aCount - 1 that
// have more than two points (aIndex 0 with aCount 0: all); with aAngleX not
// exactly 0 measured under a skew by aAngleX (radians) about the centre of
// the plain box. False, with aBox unchanged, for an invalid or empty range.
bool ContourSetVisualBoxRangeSkewed(const TOutlineContours& aContours, TDoubleRect& aBox, int32_t aIndex,
                                    int32_t aCount, double aAngleX);

}  // namespace quillane::outline_bounds
