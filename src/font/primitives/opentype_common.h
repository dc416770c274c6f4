// Building blocks shared by the OpenType layout tables: glyph ids and their
// plain list, the names of the lookup flags and of the GPOS lookup types,
// and the bits of the GPOS ValueFormat.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "font/primitives/value_lists.h"
#include "rtl/enum_set.h"

namespace quillane {

// A glyph index.
using GlyphID = uint16_t;

// Glyph ids in insertion order; duplicates are the owner's business.
class TGlyphIdList : public TValueList<GlyphID> {};

// The LookupFlag bits 0 to 4, then the ten reserved bits.
inline constexpr std::array<const char*, 15> kLookupFlagNames = {
    "RightToLeft", "IgnoreBaseGlyphs", "IgnoreLigatures", "IgnoreMarks", "UseMarkFilteringSet",
    "Reserved",    "Reserved",         "Reserved",        "Reserved",    "Reserved",
    "Reserved",    "Reserved",         "Reserved",        "Reserved",    "Reserved"};

// The GPOS lookup types 1..9 at indexes 0..8.
inline constexpr std::array<const char*, 9> kGPOSLookupTypeNames = {
    "Single adjustment",         "Pair adjustment",       "Cursive attachment",
    "MarkToBase attachment",     "MarkToLigature attachment", "MarkToMark attachment",
    "Context positioning",       "Chained Context positioning", "Extension positioning"};

// The bits of the GPOS ValueFormat in bit order (bit 0 first).
enum TValueFormat : uint8_t {
  vfXPlacement,
  vfYPlacement,
  vfXAdvance,
  vfYAdvance,
  vfXPlaDevice,
  vfYPlaDevice,
  vfXAdvDevice,
  vfYAdvDevice,
  vfReserved
};
using TValueFormats = TEnumSet<TValueFormat>;

// "[" and the names of the set bits 0 to 7 joined by "," and "]":
// 5 gives "[XPlacement,XAdvance]". Higher bits are ignored.
std::string ValueFormatToString(uint32_t aFlags);
// 2 bytes for each of the bits 0 to 7 that is set.
int32_t ValueRecordSize(uint32_t aFlags);

}  // namespace quillane
