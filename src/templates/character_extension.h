// Widening the character set of a generated font without new drawings.
#pragma once

#include "templates/font_generation.h"

namespace quillane {

// A letter written in one case only also serves the other. Nothing yet.
void AddMissingCaseMappings(TFontGenerationContext& aContext);
// The spacing diacritical marks of the built-in accents font and the
// punctuation derived from written glyphs. Nothing yet.
void AddPredefinedDiacritics(TFontGenerationContext& aContext);

}  // namespace quillane
