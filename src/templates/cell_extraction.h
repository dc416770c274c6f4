// Cutting the written cells out of a recognised template page. Each cell is
// mapped into the page through the fitted frame as two quadrilaterals: the
// inner one, whose pixels are copied, and the outer one, a band just inside
// the printed grid lines into which strokes that leave the inner one are
// followed. The copied cell is made black and white with the user's filter
// and traced into contours of a glyph.
//
// The template-to-font worker runs these steps cell by cell; everything
// here works on its arguments alone, so each step can be used (and tested)
// without a worker.
#pragma once

#include <cstdint>
#include <mutex>

#include "font/primitives/font_records.h"
#include "platform/bitmap32.h"
#include "rtl/types.h"
#include "templates/font_template.h"
#include "templates/recognition/frame_corners.h"
#include "templates/recognition/page_frame.h"
#include "templates/recognition/recognition_worker.h"

namespace quillane {

class TBitmapToContours;
class TOutlineBase;

// The filter that makes a cell black and white.
enum TSmoothType : uint8_t { stNone, stSmooth, stSuper, stExtreme };

// The colour of ink followed from the cell into the band (luminance 86).
inline constexpr TColor32 kGrownInkColor = 0xFF007F00u;

// The tracer reads cells with this grey threshold, whatever the page's was.
inline constexpr uint8_t kCellTraceThreshold = 159;

// Four corners in page pixels.
struct TCellQuadrilateral {
  TCoordinatePoint TopLeft;
  TCoordinatePoint TopRight;
  TCoordinatePoint BottomRight;
  TCoordinatePoint BottomLeft;
};

// Where one cell (or the signature span) lies on the page.
struct TCellGeometry {
  // All nine points were mapped; when false the worker has been told (error
  // 9) and the other fields mean nothing.
  bool Mapped = false;
  TCellQuadrilateral Outer;
  TCellQuadrilateral Inner;
  // The point on the cell's baseline, halfway across it.
  TCoordinatePoint Baseline;
  // The rounded extremes of the outer corners, both edges included: the
  // cell bitmap covers Left..Right by Top..Bottom.
  TRect Box;
  // Round(middle of the outer bottom edge's y - baseline y): page pixels
  // from the baseline down to the cell's outer bottom edge.
  int32_t Offset = 0;

  int32_t Width() const { return Box.Right - Box.Left + 1; }
  int32_t Height() const { return Box.Bottom - Box.Top + 1; }
};

// How far the inner quadrilateral keeps from the grid lines, as a share of
// the grid width: 0.008, more for a frame that deviates from a rectangle
// (0.016 above 0.25 degrees, 0.024 above 0.5).
double CellMargin(double aDeviation);

// Glyph units per page pixel that make a cell 2867.2 * 1.25 units tall at a
// FontGenerationScale of 100 (percent): rows * 2867.2 / grid height * 1.25 *
// scale / 100, the grid height being the distance of the frame's left
// corners. The tracer works with 1.5 times this value. 0 for a frame whose
// left corners coincide.
double CellTraceScale(const TFontTemplate& aTemplate, const TTemplateFrame& aFrame, double aFontGenerationScale);

// The quadrilaterals, baseline point, box and offset of the cell in column
// aColumn and row aRow (from 0) of page aPage (from 1). The first cell of a
// signature span (PartOfSignature 0) gives the whole span, to the right edge
// of the grid; every other cell, the later cells of a span included, gives
// its own cell. The caption band is left out of both quadrilaterals. A point
// that cannot be mapped is reported through aWorker as MapTemplatePoint does
// (raised without a worker).
TCellGeometry TemplateCellGeometry(const TFontTemplate& aTemplate, const TTemplateFrame& aFrame, int32_t aPage,
                                   int32_t aColumn, int32_t aRow, double aMargin, IPageRecognitionWorker* aWorker);

// A quadrilateral of whole pixels: the corners rounded (halves to even), a
// pixel inside when its centre is, by the non-zero winding rule. A centre on
// an edge counts as inside on the left and top edges and outside on the
// right and bottom ones, so the pixels of two quadrilaterals sharing an edge
// never overlap.
class TCellRegion {
 public:
  explicit TCellRegion(const TCellQuadrilateral& aQuadrilateral);
  bool Contains(int32_t aX, int32_t aY) const;

  // The edges that cross the row of pixel centres aY, each as the sign test
  // Contains makes, with what does not depend on the column worked out once
  // for the row. ContainsOnRow(RowCrossings(y), x) is Contains(x, y).
  struct TRowCrossings {
    int32_t Count = 0;
    int64_t Constant[4] = {};  // the side of the crossing at column centre 0
    int64_t Dy[4] = {};
  };
  TRowCrossings RowCrossings(int32_t aY) const;
  static bool ContainsOnRow(const TRowCrossings& aRow, int32_t aX) {
    const int64_t cx = 2 * int64_t{aX} + 1;
    int32_t winding = 0;
    for (int32_t i = 0; i < aRow.Count; ++i) {
      const int64_t side = aRow.Constant[i] - cx * aRow.Dy[i];
      if (aRow.Dy[i] > 0 ? side > 0 : side < 0) winding += aRow.Dy[i] > 0 ? 1 : -1;
    }
    return winding != 0;
  }
  // The runs of columns aFrom .. aTo of the row that are inside, each given
  // to aRun(first, last) from left to right: each edge's test holds for the
  // columns up to one of its own, so the winding changes at most four times
  // along the row. The same pixels as ContainsOnRow column by column.
  template <class TRun>
  static void ForEachInsideRun(const TRowCrossings& aRow, int32_t aFrom, int32_t aTo, TRun&& aRun) {
    if (aFrom > aTo) return;
    int64_t lastColumn[4] = {};
    int64_t cuts[4] = {};
    int32_t cutCount = 0;
    for (int32_t i = 0; i < aRow.Count; ++i) {
      lastColumn[i] = LastColumnOfCrossing(aRow.Constant[i], aRow.Dy[i]);
      const int64_t cut = lastColumn[i] + 1;
      if (cut <= aFrom || cut > aTo) continue;
      int32_t at = cutCount++;
      while (at > 0 && cuts[at - 1] > cut) {
        cuts[at] = cuts[at - 1];
        --at;
      }
      cuts[at] = cut;
    }
    int64_t first = aFrom;
    for (int32_t c = 0; c <= cutCount; ++c) {
      const int64_t end = c < cutCount ? cuts[c] : int64_t{aTo} + 1;
      if (end <= first) continue;
      int32_t winding = 0;
      for (int32_t i = 0; i < aRow.Count; ++i)
        if (lastColumn[i] >= first) winding += aRow.Dy[i] > 0 ? 1 : -1;
      if (winding != 0) aRun(static_cast<int32_t>(first), static_cast<int32_t>(end - 1));
      first = end;
    }
  }

 private:
  // The last column whose centre passes the edge's test of ContainsOnRow
  // (it passes for every column to the left of it too).
  static int64_t LastColumnOfCrossing(int64_t aConstant, int64_t aDy);

  int64_t fX[4] = {};
  int64_t fY[4] = {};
};

// Fills aCell (resized to the geometry's box) with the cell: the page
// pixels inside the inner quadrilateral (white outside it and outside the
// page), the ink followed into the band (GrowCellInk), then made black and
// white by aFilter with aThreshold (BinariseCellBitmap).
void CopyCellBitmap(TBitmap32& aCell, const TBitmap32& aPage, const TBlackAndWhiteGrid& aGrid,
                    const TCellGeometry& aGeometry, int32_t aThreshold, TSmoothType aFilter);

// Follows the cell's ink (luminance below aThreshold) into the page pixels
// around it: a pixel joins (painted kGrownInkColor) when it is an eight-way
// neighbour of ink or of a joined pixel, lies inside the cell bitmap and the
// outer region, is darker than aThreshold on the page (white outside it) and
// is not part of the frame region of aGrid (outside the grid counts as not).
// (aLeft, aTop) is the page position of the cell's pixel (0, 0). Works with
// a stack on the heap.
void GrowCellInk(TBitmap32& aCell, const TBitmap32& aPage, const TBlackAndWhiteGrid& aGrid, int32_t aLeft,
                 int32_t aTop, const TCellRegion& aOuterRegion, int32_t aThreshold);

// aTarget := aSource in pure black and white ($FF000000 and $FFFFFFFF), sized
// like it; outside the bitmap reads white. A pixel is dark when its
// luminance is below aThreshold.
//   stNone: dark pixels black.
//   stSmooth: a pixel with a full row of dark neighbours on one side, none on
//     the other and one in each side column (or the same turned by 90
//     degrees) is white; otherwise white when its neighbours' mean luminance
//     is above 200, else black when dark.
//   stSuper: the 5 x 5 weighted mean (1 2 4 2 1 / 2 4 6 4 2 / 4 6 8 6 4 ...,
//     sum 84) below aThreshold is black.
//   stExtreme: five NeighbourVotePass passes, source and target taking turns
//     and the last ending in aTarget; aSource is overwritten on the way.
void BinariseCellBitmap(TBitmap32& aSource, TBitmap32& aTarget, int32_t aThreshold, TSmoothType aFilter);

// One pass of stExtreme over every pixel, n counting its dark neighbours.
// Mode 1 grows: dark stays black, light becomes black when n >= aLimit.
// Mode 0 shrinks: light stays white, dark becomes white when 8 - n >= aLimit.
void NeighbourVotePass(int32_t aMode, const TBitmap32& aSource, TBitmap32& aTarget, int32_t aThreshold,
                       int32_t aLimit);

// The tracer in progress, which another thread may stop. Terminate stops the
// one attached and every one attached later.
class TTracerSlot {
 public:
  void Attach(TBitmapToContours* aTracer);
  void Detach();
  void Terminate();

 private:
  std::mutex fLock;
  TBitmapToContours* fTracer = nullptr;
  bool fTerminated = false;
};

// Traces the cell (as the tracer reads it: grey threshold 159, no smoothing)
// with aErode dilation passes, aScale * 1.5 glyph units per pixel, and the
// cell's bottom edge aOffset pixels below the baseline, and appends the
// contours to aOutline's elements. A run that fails or is stopped appends
// nothing. aSlot, when given, holds the tracer while it runs.
void TraceCellBitmap(const TBitmap32& aCell, double aScale, int32_t aOffset, int32_t aErode, TOutlineBase& aOutline,
                     TTracerSlot* aSlot = nullptr);

}  // namespace quillane
