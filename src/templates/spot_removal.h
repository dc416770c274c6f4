// Cleaning the traced glyphs of a generated font: stray spots go, and the
// outlines are smoothed by the strength of the cell filter.
#pragma once

#include "templates/font_generation.h"

namespace quillane {

// Deletes small isolated contours by the writer's stroke width and gives the
// glyphs provisional side bearings. Nothing yet.
void RemoveUnwantedSpots(TFontGenerationContext& aContext);
// Simplifies every glyph's contours with a tolerance chosen by the filter.
// Nothing yet.
void SmoothGlyphOutlines(TFontGenerationContext& aContext);

}  // namespace quillane
