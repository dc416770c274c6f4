// The element checks and repairs of TOutlineElements (declared in
// element_list.h, built in element_checks.cpp): contour directions against
// their nesting, intersections, duplicates, empty and scaled components,
// redundant points, coinciding knots, degenerate, open and out-of-range
// elements.
//
// Direction rule: a quadratic contour at even nesting depth (outermost, or
// inside an even number of contours) must run clockwise and one at odd
// depth counter-clockwise; cubic contours the other way round. The depth of
// a path is the number of paths it lies inside; a path that crosses one
// path while lying inside another has no certain depth and is not judged,
// and neither are open paths and paths of two points or fewer.
//
// The list combines the tests that each contour answers for itself. The
// contour-level operations it calls are gathered here, one function each,
// so that the list's logic does not depend on how the contour model
// provides them.
#pragma once

#include <cstdint>

#include "font/geometry/contour.h"
#include "font/glyph/point_selection.h"
#include "font/primitives/coordinate_list.h"
#include "font/primitives/font_records.h"

namespace quillane::element_contours {

// Computes the contour's direction into its ContourDirectionTmp.
void UpdateDirection(TContour& aContour);
// The two contours cross; with aFindAll false the search stops at the first
// crossing. Crossing points go to aCrossings and points where they only
// touch to aTouching, each when given.
bool OverlapsWithContourInternaly(const TContour& aContour, const TContour& aOther, bool aFindAll,
                                  TCoordinateList* aCrossings, TCoordinateList* aTouching);
// A point of the contour that is not in aList; false when every point is.
bool GetPointNotInList(const TContour& aContour, const TCoordinateList& aList, TCoordinatePoint& aPoint);
// aPoint lies inside the contour (margin aMargin).
bool PointInContourInternally(const TContour& aContour, const TCoordinatePoint& aPoint, double aMargin);
// Adds the contour's coinciding knots, as points of element aElementIndex.
void CheckDuplicateKnots(const TContour& aContour, int32_t aElementIndex, TPointSelection& aSelection);
// True when the contour changed.
bool FixDuplicateKnots(TContour& aContour);
// Adds the contour's redundant and suspicious points, as points of element
// aElementIndex; true when it reported any.
bool CheckRedundantPoints(const TContour& aContour, int32_t aElementIndex, TPointSelection& aRedundantPoints,
                          TPointSelection& aSuspiciousPoints, bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                          double TheMaximumRedundantOnCurvePointDistance,
                          double TheMaximumRedundantOffCurvePointDistance);
// True when the contour changed.
bool RemoveRedundantPoints(TContour& aContour, bool AllowOnCurveDiagonals, bool AllowOffCurveDiagonals,
                           double TheMaximumRedundantOnCurvePointDistance,
                           double TheMaximumRedundantOffCurvePointDistance);
// Whether the contour has off-curve extremes that want on-curve points
// (aBoundingBox: the glyph's visual box); inserted when aPerform.
bool InsertOnCurveExtremePoints(TContour& aContour, bool aPerform, TCoordinateList* aIntersectingPoints, bool aLocal,
                                bool aRound, const TDoubleRect& aBoundingBox);

}  // namespace quillane::element_contours
