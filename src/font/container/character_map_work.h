// The work freeing and re-mapping character entries does: every code point
// an entry compares while looking for its own in its glyph's list, and
// every one the freeing of a whole map compares, charged to the current
// operation's meter as elements visited by "cmap mappings". Tests read it
// there to show that freeing a font stays linear in what it holds, whatever
// the glyphs' code points.
#pragma once

#include <cstdint>

namespace quillane {

// Charges aSteps; never raises (it is called from destructors): a refusal
// it finds is met again at the operation's next charge or check.
void CountCharacterMapSearchSteps(int64_t aSteps) noexcept;

}  // namespace quillane
