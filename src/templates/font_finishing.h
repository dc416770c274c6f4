// The last steps of a generated font: glyph order, names, style, the
// signature's fit, vertical metrics, side bearings, OS/2 ranges and vendor.
#pragma once

#include "templates/font_generation.h"

namespace quillane {

// Runs once the pages are traced and the font cleaned and widened, to its
// end once started. Nothing yet.
void FinishGeneratedFont(TFontGenerationContext& aContext);

}  // namespace quillane
