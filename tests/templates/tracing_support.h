// Helpers of the tracing tests and of the tracing benchmark: pictures from
// text rows, cells drawn from a font's letters with FreeType, ink masks by
// the tracer's own threshold rule, a scanline rasteriser that draws traced
// contours back onto the cell grid, and the topology the tracer's rules
// give a mask (how many outlines and holes it must trace).
//
// No GoogleTest here: the benchmark links this file too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/geometry/outline_contours.h"
#include "platform/bitmap32.h"

namespace quillane::tracing_test {

// '#' opaque black, '.' opaque white; every row as long as the first.
TBitmap32 PictureFromRows(const std::vector<std::string>& aRows);
// A picture of one colour $FFgggggg everywhere.
TBitmap32 GreyPicture(int32_t aWidth, int32_t aHeight, uint8_t aGrey);
// An opaque grey whose grey level over white (the tracer's reading) is
// aLevel: opaque $FFgggggg reads as 255 - (255 (255 - g)) shr 8, one level
// lighter than g for most g.
TColor32 ColourOfGreyLevel(uint8_t aLevel);

// One byte per pixel, row-major, 1 for ink.
struct TMask {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Bits;

  TMask() = default;
  TMask(int32_t aWidth, int32_t aHeight)
      : Width(aWidth), Height(aHeight), Bits(static_cast<size_t>(aWidth) * static_cast<size_t>(aHeight), 0) {}
  uint8_t At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
    return Bits[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
  void Set(int32_t x, int32_t y, uint8_t aValue) {
    Bits[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)] = aValue;
  }
  int64_t Count() const;
};

// Ink as the tracer sees it without smoothing or erosion: the pixel's grey
// level over white is not above aThreshold.
TMask InkMask(const TBitmap32& aPicture, uint8_t aThreshold);
int64_t XorCount(const TMask& a, const TMask& b);

// A closed polygon in pixel space (y down).
using TPolygon = std::vector<TCoordinatePoint>;

// The contours as the tracer leaves them with the template settings
// (bptImage, bpoLeftBottom, GlyphPosition (0, 0)) and aMultiplier, taken
// back into pixel space of a picture aHeight pixels high; quadratic curves
// flattened.
std::vector<TPolygon> GlyphContoursToPixelPolygons(const TOutlineContours& aContours, double aMultiplier,
                                                   int32_t aHeight);
// Non-zero fill sampled at pixel centres.
TMask RasterisePolygons(const std::vector<TPolygon>& aPolygons, int32_t aWidth, int32_t aHeight);
// Shoelace area; positive for a contour that runs clockwise on the screen
// (y down), as outer outlines do.
double SignedArea(const TPolygon& aPolygon);

// What the tracer must find in a mask: ink regions connected through pixel
// sides (pixels touching only at a corner are separate), and holes
// (background connected through sides or corners, not reaching the border),
// each of at least two pixels (a single pixel traces into four points, below
// the six a contour needs).
struct TTopology {
  int32_t Outlines = 0;
  int32_t Holes = 0;
};
TTopology ExpectedTopology(const TMask& aMask);

// Cells drawn from the letters of a font with FreeType's anti-aliased
// renderer: black ink on white with a margin around the glyph's bitmap.
struct TGlyphCell {
  std::string Name;  // letter and pixel size
  TBitmap32 Picture;
};
// DejaVu Sans from fonts-dejavu-core.
std::string DejaVuSansPath();
// The standard set: letters with and without holes at several sizes, at
// least 50 cells. Empty when the font cannot be loaded.
std::vector<TGlyphCell> MakeFidelityCells(const std::string& aFontFile);

// The tracer with the template thread's settings (threshold 159, no
// filter, multiplier aMultiplier, origin at the left bottom of the image).
struct TTraceResult {
  std::unique_ptr<TOutlineContours> Contours;
  std::vector<TPolygon> Polygons;  // pixel space
  TMask Traced;                    // the contours rasterised onto the cell grid
};
TTraceResult TraceLikeTemplates(const TBitmap32& aPicture, double aMultiplier = 1.0);

}  // namespace quillane::tracing_test
