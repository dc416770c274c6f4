// A map of many characters, as a fallback font has (it maps all of
// Unicode), for the tests that count what the character map takes.
#pragma once

#include <cstdint>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"

namespace quillane::testing_support {

// aCount glyphs named g0, g1, ... added to aFont inside an update.
inline void AddNamedGlyphs(TFontContainer& aFont, int32_t aCount) {
  aFont.BeginUpdate();
  for (int32_t i = 0; i < aCount; ++i) aFont.AddGlyph()->SetName("g" + std::to_string(i));
  aFont.EndUpdate(false);
}

// aSource: four glyphs, and the code points 0 to aCharacters - 1 mapped
// onto glyphs 1 to 3 in turn; aCopy: four glyphs and no characters, to copy
// the map into.
inline void MakeManyCharacters(TFontContainer& aSource, TFontContainer& aCopy, int32_t aCharacters) {
  AddNamedGlyphs(aSource, 4);
  aSource.BeginUpdate();
  for (int32_t codepoint = 0; codepoint < aCharacters; ++codepoint) aSource.AddCharacter(codepoint, 1 + codepoint % 3);
  aSource.EndUpdate(false);
  AddNamedGlyphs(aCopy, 4);
}

}  // namespace quillane::testing_support
