#include "templates/spot_removal.h"

namespace quillane {

void RemoveUnwantedSpots(TFontGenerationContext&) {}

void SmoothGlyphOutlines(TFontGenerationContext&) {}

}  // namespace quillane
