// The built-in accents font: twelve spacing diacritical marks (TrueType,
// 2048 units per em) embedded in the program as the entry "accents.ttf" of
// the resource group "accents".
#pragma once

#include "rtl/streams.h"

namespace quillane {

// The name of the font in its resource group.
constexpr const char* kAccentsFontName = "accents.ttf";

// Empties aStream and copies the accents font into it, rewound to its
// start. The group is read once; any thread may call this.
void LoadAccentsFont(TStream& aStream);

}  // namespace quillane
