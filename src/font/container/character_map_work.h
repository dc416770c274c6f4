// A count of the work freeing and re-mapping character entries does: every
// code point an entry compares while looking for its own in its glyph's
// list, and every one the freeing of a whole map compares. Tests bound it
// to show that freeing a font stays linear in what it holds, whatever the
// glyphs' code points.
#pragma once

#include <cstdint>

namespace quillane {

// Since the start of the process, all threads together.
int64_t CharacterMapSearchSteps();
void CountCharacterMapSearchSteps(int64_t aSteps);

}  // namespace quillane
