// Outline fitting of traced contours: the staircase contours of the pixel
// trace (one point per unit step, pixel coordinates, y down) become closed
// quadratic contours. Key points are picked on each staircase, and every
// stretch between key points is replaced by a straight segment or by a
// quadratic curve with one control point, found by a shrinking search whose
// fit is judged by the squared distances of the staircase points to the
// curve.
//
// Indexes into a contour of n points are taken modulo n after adding n; the
// points between i and j are i + 1, i + 2, ... up to but excluding j.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "font/geometry/outline_contours.h"
#include "font/primitives/font_records.h"
#include "templates/tracing/pixel_tracing.h"

namespace quillane {

// The result of fitting one stretch of a staircase.
struct TSegmentFit {
  bool Straight = false;     // the curve degenerates into a horizontal or vertical line
  TCoordinatePoint Control;  // the control point, inside the box of the ends
  double Error = 0;          // weighted mean of the squared distances
  double MaxDistance = 0;    // the largest squared distance
  double MaxRun = 0;         // the largest run of accumulated squared distances
  bool Accepted = false;
};

// The fitting's limits: a fit is accepted when Error <= cFitMaximumError,
// MaxDistance <= smoothing filter / 4 + cFitMaximumDistance and MaxRun <=
// cFitMaximumRun.
inline constexpr double cFitMaximumError = 0.45;
inline constexpr double cFitMaximumDistance = 1.45;
inline constexpr double cFitMaximumRun = 500;

// Marks the key points (IsOncurve) of a staircase: in a pass over the X and
// then the Y coordinates, the runs of equal coordinate that form an extreme
// (the coordinates before and after the run are equal) or that are long
// against their neighbouring runs get one or two key points.
void MarkKeyPoints(TTracedContour& aContour);

// The quality of control point aControl for the stretch from point i to
// point j: aControl is clamped into the box of the two ends (limits rounded)
// and every point between the ends is measured against the curve point
// nearest to it, searching forward along the curve from the previous
// point's parameter. Accepted is left false. With aErrorLimit the
// measuring stops as soon as the Error is sure to end above it; the Error
// returned is then infinite and the other fields are partial.
TSegmentFit EvaluateControlPoint(const TTracedContour& aContour, int32_t i, int32_t j, TCoordinatePoint aControl,
                                 double aErrorLimit = std::numeric_limits<double>::infinity());

// Whether the walk of EvaluateControlPoint may take four steps at a time
// on a processor that can (the default); the results are the same doubles
// either way, which the tests check by running both.
void SetWideFitWalk(bool aAllowed);

// Fits the stretch from point i to point j: straight when every point
// between lies on the chord, otherwise the best control point of a search
// that starts at the point farthest from the chord and halves its step
// until it is below 0.2.
TSegmentFit FitSegment(const TTracedContour& aContour, int32_t i, int32_t j, int32_t aSmoothFilter);

// Fits every contour (their key points marked) into a new closed quadratic
// contour appended to aResult. aProgress receives the percentage (11 to 99)
// whenever the fitting moves on within a contour; aTerminated is asked
// after every stretch. Returns false when it was terminated (aResult then
// holds what was fitted so far).
bool FitTracedContours(const TTracedContours& aContours, int32_t aSmoothFilter, TOutlineContours& aResult,
                       const std::function<void(int32_t)>& aProgress, const std::function<bool()>& aTerminated);

// The staircases themselves as closed quadratic contours of on-curve points,
// appended to aResult.
void TracedContoursToOutline(const TTracedContours& aContours, TOutlineContours& aResult);

}  // namespace quillane
