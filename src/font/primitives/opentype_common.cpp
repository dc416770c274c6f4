/*
 * Renders a GPOS ValueFormat mask as text and computes the value record's size, both from the low
 * eight bits.
 */
#include "font/primitives/opentype_common.h"

#include <bit>

namespace quillane {

namespace {

constexpr std::array<const char*, 8> kValueFormatNames = {
    "XPlacement", "YPlacement", "XAdvance", "YAdvance", "XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice"};

}  // namespace

std::string ValueFormatToString(uint32_t aFlags) {
  std::string text;
  for (size_t bit = 0; bit < kValueFormatNames.size(); ++bit) {
    if ((aFlags & (1u << bit)) == 0) continue;
    if (!text.empty()) text += ',';
    text += kValueFormatNames[bit];
  }
  return "[" + text + "]";
}

// Each set bit stands for one 16-bit field: 5 has two set bits, giving 4.
int32_t ValueRecordSize(uint32_t aFlags) { return 2 * std::popcount(aFlags & 0xFFu); }

}  // namespace quillane
