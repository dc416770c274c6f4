// Widening the character set of a generated font without new drawings:
// letters written in one case serve the other, spacing diacritical marks
// come from the built-in accents font, and a few punctuation characters
// are mapped to, or built from, written ones. Nothing of it for a symbol
// template; a code point that is mapped already is never changed.
#pragma once

#include <array>
#include <cstdint>

#include "templates/font_generation.h"

namespace quillane {

class TFontContainer;

// The marks the accents font provides, in the order they are added.
constexpr std::array<int32_t, 12> kPredefinedDiacritics = {0x0060, 0x00B4, 0x02C6, 0x02DC, 0x00A8, 0x02DA,
                                                           0x02DB, 0x00B8, 0x02D8, 0x02C7, 0x02DD, 0x02D9};

// Maps each letter a-z or A-Z that is missing to the glyph of its
// counterpart in the other case.
void AddMissingCaseMappings(TFontGenerationContext& aContext);
// The marks of the accents font when the settings ask for them, then the
// derived characters: middle dot and bullet operator from the bullet, an
// ellipsis built from the full stop, curly quotes from the straight ones.
void AddPredefinedDiacritics(TFontGenerationContext& aContext);

// Every mark that aFont lacks and aAccents maps becomes a new glyph of
// aFont with the accents glyph's outline and metrics, scaled by aScale
// about the origin; a mark centred above the baseline more than 50 units
// from aMid is moved to centre on it.
void AddMarksFromAccentsFont(TFontContainer& aFont, TFontContainer& aAccents, int32_t aMid, double aScale);

}  // namespace quillane
