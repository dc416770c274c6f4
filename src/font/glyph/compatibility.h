// Master compatibility of element lists: whether two layers' outlines can be
// interpolated (the same elements in the same order, each contour with the
// same points, the same curve kind and the same closed state, each
// component placing the same glyph at a compatible scale), and which further
// differences a designer would want to fix (contours started elsewhere,
// reversed or swapped, components swapped).
//
// TOutlineElements::Compatible and CompatibleEx (element_list.h) and the
// outline's forwarders are defined with these helpers in compatibility.cpp.
#pragma once

#include "font/geometry/contour.h"
#include "font/geometry/contour_segments.h"
#include "font/geometry/outline_contours.h"
#include "font/primitives/font_records.h"

namespace quillane {

// Checks in this order, the first failing one deciding: different contour
// counts {lciOutlines}; a pair with different point counts {lciOutlines,
// lciOutlineContourMismatch}; a pair whose on- and off-curve patterns differ
// {lciOutlineNodeType}; a pair of different curve kinds {lciOutlines,
// lciOutlineContourFlavour}; a pair of which one is closed and the other
// open {lciOutlines}.
TInterpolationIssues CompatibleContours(const TOutlineContours& aContours, const TOutlineContours& aOther);
// For outlines that passed CompatibleContours: the recommendations (start
// point, change of direction, swap) of aContours' contours are cleared and
// filled, and the result holds one finding at most: a swap, else a
// direction, else a start point.
TInterpolationIssuesExtended CompatibleContoursExtended(const TOutlineContours& aContours,
                                                       const TOutlineContours& aOther);
// The best alignment of two contours for interpolation. The contour
// comparison is not available in this build yet: raises FontException.
TComparedContours CompareContoursForInterpolation(const TContour& aContour, const TContour& aOther);

}  // namespace quillane
