// Cleaning the traced glyphs of a generated font: stray spots go by the
// writer's stroke width, the glyphs get provisional side bearings, and the
// outlines are smoothed by the strength of the cell filter. The outline
// helpers work on a glyph's default-master outline; a glyph index outside
// the font raises the list's index error.
#pragma once

#include <cstdint>

#include "platform/bitmap32.h"
#include "templates/font_generation.h"

namespace quillane {

class TFontContainer;

// The dark value of the stroke raster: colour bytes below it are ink.
constexpr uint32_t kStrokeDarkValue = 0x00808080u;

// The writer's stroke thickness in font units, from the erosion rounds
// that take half of the glyph's ink away; -1 for a glyph 2 units wide or
// less.
int32_t MeasureStrokeWidth(TFontContainer& aFont, int32_t aGlyphIndex);
// The interior pixels (the outermost rows and columns left out) whose
// colour bytes lie below aValue.
int32_t CountDarkPixels(const TBitmap32& aBitmap, uint32_t aValue);
// One erosion round: an interior pixel turns white when it or one of its
// eight neighbours has colour bytes above aValue.
void ErodeDarkPixels(TBitmap32& aBitmap, uint32_t aValue);
// Deletes the contours of a simple glyph of two or more contours that are
// smaller than aSize both ways and lie farther than aDistance from every
// other contour.
void RemoveSmallContours(TFontContainer& aFont, int32_t aGlyphIndex, double aSize, double aDistance);
// Side bearings 60 and 80 for every glyph whose outline has elements.
void SetDefaultSideBearings(TFontContainer& aFont);
void MoveGlyphOutline(TFontContainer& aFont, int32_t aGlyphIndex, double aDiffX, double aDiffY);
// Scales about (0, 0) in mode 0, about the centre of the ink box in mode 1.
void ScaleGlyphOutline(TFontContainer& aFont, int32_t aGlyphIndex, double aScaleX, double aScaleY, int32_t aMode);

// Measures the stroke on f, C, m and Z (those that are mapped), gives every
// glyph its provisional side bearings, then deletes small isolated
// contours: larger and farther ones from wider glyphs. Without a
// measurable reference letter nothing is deleted.
void RemoveUnwantedSpots(TFontGenerationContext& aContext);
// Simplifies every glyph's contours with a tolerance chosen by the filter
// (none for stNone).
void SmoothGlyphOutlines(TFontGenerationContext& aContext);

}  // namespace quillane
