// The second stage of reading a completed template page: the four corners of
// the printed frame, found in the page grid that holds the frame region, a
// check that they form a usable rectangle, and the mapping of relative
// template points (u across the cell grid, v down it, 0..1 each) into page
// pixels. The mapping intersects two lines through the fitted quadrilateral,
// so rotation, scaling and mild perspective of a scan need no resampling.
#pragma once

#include <cstdint>
#include <string>

#include "font/primitives/font_records.h"
#include "font/primitives/geometry.h"
#include "templates/recognition/page_frame.h"
#include "templates/recognition/recognition_worker.h"

namespace quillane {

// The error a worker reports when a template point cannot be mapped.
inline constexpr int32_t kErrorTemplatePointNotMapped = 9;

// A frame with a larger deviation (degrees) is no usable rectangle.
inline constexpr double kMaxFrameDeviation = 0.75;

// One corner; X and Y (page pixels) mean something only when Found.
struct TCornerHit {
  bool Found = false;
  int32_t X = 0;
  int32_t Y = 0;
};

// The fitted frame. While the corners are searched the four points are those
// of the printed frame; FindFrameCorners then replaces them by the rounded
// corners of the cell grid below the header band. MapTemplatePoint works on
// whatever four points the record holds.
struct TTemplateFrame {
  bool Found = false;
  // The largest deviation, in degrees, of an edge direction from the mean of
  // the four: 0 for any rotated rectangle.
  double Deviation = 0;
  TCornerHit TopLeft;
  TCornerHit BottomLeft;
  TCornerHit TopRight;
  TCornerHit BottomRight;
};

// Where a corner search starts: at the page corner of the same name.
enum class TFrameCornerKind : int32_t { TopLeft = 0, BottomLeft = 1, TopRight = 2, BottomRight = 3 };

// The grid pixels of the window aX-aRadius..aX+aRadius, aY-aRadius..aY+aRadius
// (read with GetPixelS, so the outer colour outside) darker than aThreshold;
// 0 when aRadius < 0.
int64_t CountBlackInWindow(const TBlackAndWhiteGrid& aGrid, int32_t aX, int32_t aY, int32_t aRadius,
                           int32_t aThreshold);
// (2 * aRadius + 1)².
int64_t WindowArea(int32_t aRadius);

// Walks the diagonals from the corner of kind aKind inwards, diagonal d
// running from d pixels along the top or bottom row to d pixels along the left
// or right column, up to diagonal aDepth. A point is a hit when more than 80 %
// of its window is black; the first hit's diagonal is finished, and a later
// hit on it replaces the kept point only with a strictly larger count.
TCornerHit FindCornerOnDiagonals(TFrameCornerKind aKind, const TBlackAndWhiteGrid& aGrid, int32_t aRadius,
                                 int32_t aDepth, int32_t aThreshold);

// Finds the four corners of the frame region in the page grid (whose outer
// colour becomes white), measures their deviation from a rectangle, and
// returns the corners of the cell grid: the points (0.001, aHeaderFraction),
// (0.999, aHeaderFraction), (0.001, 1) and (0.999, 1) of the frame, rounded
// half to even. Found is false when a corner lies beyond diagonal
// Round(0.7 * max(Width, Height)), and also when the cell grid cannot be
// mapped (the worker has then been told, as by MapTemplatePoint). The caller
// accepts the frame only when Deviation < kMaxFrameDeviation.
TTemplateFrame FindFrameCorners(IPageRecognitionWorker* aWorker, TBlackAndWhiteGrid& aGrid, double aHeaderFraction,
                                int32_t aThreshold);

// The page point of relative template point (aU, aV): the crossing of the
// line at height aV (joining the points aV of the way down the left and right
// edges) with the line at width aU (joining the points aU of the way along the
// top and bottom edges). (0, 0) is the top-left point and (1, 1) the
// bottom-right point of the frame. When the two lines do not cross (parallel
// or degenerate) aPoint is left unchanged, the result is false and error 9 is
// reported through the worker; without a worker (nullptr) it is raised as
// ETemplateRecognitionError.
bool MapTemplatePoint(IPageRecognitionWorker* aWorker, const TTemplateFrame& aFrame, double aU, double aV,
                      TCoordinatePoint& aPoint);
// The same without a worker: raises ETemplateRecognitionError (code 9) when
// the point cannot be mapped.
TCoordinatePoint MapTemplatePoint(const TTemplateFrame& aFrame, double aU, double aV);

// The message of error 9 for page aPage of a template of aPageCount pages.
std::string TemplatePointNotMappedMessage(int32_t aPage, int32_t aPageCount);

}  // namespace quillane
