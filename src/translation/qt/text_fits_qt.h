// The text measurer of the no-fit export: Qt's font metrics of the
// application font at 96 dots per inch.
#pragma once

#include <cstdint>
#include <string>

namespace quillane {

// The size the text needs within a w x (h + 200) rectangle, word-wrapped,
// or a (w + 200) x h one on a single line; "&" marks an access key. fits
// when w and h are at least that size; then w and h become it.
bool TextFitsQt(int32_t& w, int32_t& h, const std::string& aText, bool aWordWrap);

}  // namespace quillane
