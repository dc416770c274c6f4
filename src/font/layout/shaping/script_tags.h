// The script tags the shaping code tests a segment's script against, in one
// place for every file that needs them.
#pragma once

#include <cstdint>

#include "font/primitives/opentype_registries.h"

namespace quillane {

inline constexpr uint32_t kScriptTagArab = LayoutTagValue("arab");
inline constexpr uint32_t kScriptTagDflt = LayoutTagValue("DFLT");
inline constexpr uint32_t kScriptTagHebr = LayoutTagValue("hebr");
inline constexpr uint32_t kScriptTagLao = LayoutTagValue("lao ");
inline constexpr uint32_t kScriptTagLatn = LayoutTagValue("latn");
inline constexpr uint32_t kScriptTagThai = LayoutTagValue("thai");

}  // namespace quillane
