// The pixel stages of bitmap tracing: a picture's grey levels in an integer
// grid, made black and white (threshold, optional smoothing, erosion or
// dilation), coded by the boundary corners of every ink pixel, and walked
// along those corners into closed staircase contours.
//
// The grid is a TDynamicIntegerArray of W rows and H columns addressed as
// (x, y), y growing downward, reads outside it allowed. Its cells hold, stage
// by stage: grey levels 0..255; 0 or 255 after the threshold; 1 for ink and 0
// for background; then the corner codes: 0 for background, and for ink 1 plus
// the bit of each pixel corner that lies on the ink boundary.
//
// A traced contour keeps its points by value (one point per unit step of the
// boundary, pixel-corner coordinates): a cell of handwriting traces into
// thousands of them, and the fitting that follows only reads them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "font/geometry/contour_types.h"
#include "font/primitives/font_records.h"
#include "font/primitives/integer_grid.h"
#include "platform/bitmap32.h"

namespace quillane {

// A picture that cannot be traced within the tracer's bounds of size and
// work; the tracer reports it as too complex.
QUILLANE_EXCEPTION(EBitmapTracingError, FontException);

// The point of a traced contour. OnCurve is always true; IsOncurve marks a
// key point chosen by the outline fitting.
class TAdvancedTrueTypePoint : public TTrueTypePoint {
 public:
  TAdvancedTrueTypePoint() = default;
  TAdvancedTrueTypePoint(double aX, double aY) : TTrueTypePoint(TCoordinatePoint{aX, aY}, true) {}

  bool IsOncurve = false;
  bool IsExtreme = false;
  double CorrelationCoefficient = 0;
};

using TTracedContour = std::vector<TAdvancedTrueTypePoint>;
using TTracedContours = std::vector<TTracedContour>;

// The bits of the four pixel corners in a corner code.
inline constexpr int32_t cCornerTopLeft = 2;
inline constexpr int32_t cCornerTopRight = 8;
inline constexpr int32_t cCornerBottomRight = 32;
inline constexpr int32_t cCornerBottomLeft = 128;

// The smoothing kernels, indexed [dy + 2][dx + 2]. K1 is used at radius 1
// (its inner 3 x 3, sum 17), K2 at radius 2 (sum 84).
using TSmoothKernel = std::array<std::array<int32_t, 5>, 5>;
inline constexpr TSmoothKernel cSmoothKernelK1{{{0, 0, 0, 0, 0},  //
                                                {0, 1, 2, 1, 0},
                                                {0, 2, 5, 2, 0},
                                                {0, 1, 2, 1, 0},
                                                {0, 0, 0, 0, 0}}};
inline constexpr TSmoothKernel cSmoothKernelK2{{{1, 2, 4, 2, 1},  //
                                                {2, 4, 6, 4, 2},
                                                {4, 6, 8, 6, 4},
                                                {2, 4, 6, 4, 2},
                                                {1, 2, 4, 2, 1}}};

// The largest picture the tracer takes on (W x H after resizing), and the
// most boundary points one trace may produce; beyond either the picture is
// too complex. Real cells stay far below both; the bounds keep a scan of
// noise from taking the memory and time of a whole font.
inline constexpr int64_t cMaximumTracingPixels = int64_t{4096} * 4096;
inline constexpr int64_t cMaximumTracedPoints = 1000000;

// The working grid of aPicture drawn at aWidth x aHeight pixels: each cell
// the grey level of its pixel over white, 255 - (A (255 - L)) shr 8 with
// L = (R 61 + G 174 + B 21) shr 8, or 255 minus that with aInvert. When the
// size differs from the picture's, each cell takes the area-weighted mean of
// the grey levels of the picture pixels it covers. Reads outside the grid
// are allowed and give 0. aWidth and aHeight must be positive and the
// picture not empty.
TDynamicIntegerArray MakeTracingGrid(const TBitmap32& aPicture, int32_t aWidth, int32_t aHeight, bool aInvert);

// Every cell becomes 255 when t < value, else 0, with t = aThreshold, or
// 255 - aThreshold with aInvert.
void ThresholdTracingGrid(TDynamicIntegerArray& aGrid, uint8_t aThreshold, bool aInvert);
// Every cell becomes 1 when its value is not 255, else 0.
void MarkTracingInk(TDynamicIntegerArray& aGrid);
// ThresholdTracingGrid and then MarkTracingInk in one pass: every cell
// becomes 1 when its value is not above t, else 0.
void ThresholdTracingInk(TDynamicIntegerArray& aGrid, uint8_t aThreshold, bool aInvert);
// The smoothed ink of a thresholded grid: aSmoothFilter 2 uses K2 at radius
// 2, any other value K1 at radius 1; reads outside the grid count 255
// (background).
// A cell is ink (1) when the weighted sum div the kernel's sum is below 95.
// The result has the grid's options with out-of-bounds value 0.
TDynamicIntegerArray SmoothTracingGrid(const TDynamicIntegerArray& aGrid, int32_t aSmoothFilter);
// aErode > 0: that many dilation passes; aErode < 0: -aErode erosion passes.
// One pass marks (bit 1) the eight neighbours inside the grid of every
// source cell (ink for dilation, background for erosion), then dilation
// makes every marked cell ink, erosion makes every cell below 2 ink and the
// others background. aTerminated, when given, is asked between passes.
void ErodeTracingGrid(TDynamicIntegerArray& aGrid, int32_t aErode, const std::function<bool()>& aTerminated = {});
// The corner codes of an ink grid (ink: value above 0), in a new grid with
// reads outside allowed (out-of-bounds value 0). Pixels outside the grid
// count as background.
TDynamicIntegerArray CornerCodeTracingGrid(const TDynamicIntegerArray& aGrid);
// The same codes written over the ink grid itself, which then has the
// options of the grid CornerCodeTracingGrid makes.
void CornerCodeTracingGridInPlace(TDynamicIntegerArray& aGrid);
// Walks the boundary corners of a corner-code grid into closed contours,
// consuming the corner bits it passes; cells in the last row and the last
// column start no contour. More than cMaximumTracedPoints points in all
// raises EBitmapTracingError.
void TracePixelContours(TDynamicIntegerArray& aCodes, TTracedContours& aContours);
// Deletes, from the last to the first, every contour with fewer than
// aMinimumPoints or more than aMaximumPoints points.
void FilterTracedContours(TTracedContours& aContours, int32_t aMinimumPoints, int32_t aMaximumPoints);

}  // namespace quillane
