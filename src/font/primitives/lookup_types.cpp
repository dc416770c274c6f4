/*
 * Translates lookup type codes into names, GPOS or GSUB lookup type numbers and icon indices. One
 * constant table feeds the name, number and icon queries through Find, while the yes-or-no tests
 * compare against codes of their own. A new code therefore needs both an entry and a look at those
 * tests.
 */
#include "font/primitives/lookup_types.h"

#include <array>

namespace quillane {

namespace {

enum class TLookupTable : uint8_t { None, GPOS, GSUB };

struct TLookupTypeInfo {
  int32_t Code;
  const char* Name;
  TLookupTable Table;
  uint16_t Number;
  int32_t Icon;
};

// Number is the type within its own OpenType table and often differs from the code: MarkToBase is
// code 3 but GPOS type 4. Codes 9 and 10 have no entry.
constexpr std::array<TLookupTypeInfo, 17> kLookupTypes = {{
    {0, "Unknown", TLookupTable::None, 0, 3},
    {1, "SingleAdjustment", TLookupTable::GPOS, 1, 4},
    {2, "PairAdjustment", TLookupTable::GPOS, 2, 5},
    {3, "MarkToBase", TLookupTable::GPOS, 4, 6},
    {4, "MarkToMark", TLookupTable::GPOS, 6, 7},
    {5, "ChainedContextPositioning", TLookupTable::GPOS, 8, 10},
    {6, "MarkToLigature", TLookupTable::GPOS, 5, 8},
    {7, "CursiveAttachment", TLookupTable::GPOS, 3, 9},
    {8, "ContextPositioning", TLookupTable::GPOS, 7, 3},
    {11, "SingleSubstitution", TLookupTable::GSUB, 1, 11},
    {12, "MultipleSubstitution", TLookupTable::GSUB, 2, 12},
    {13, "Alternate", TLookupTable::GSUB, 3, 13},
    {14, "Ligature", TLookupTable::GSUB, 4, 14},
    {15, "ChainingContext", TLookupTable::GSUB, 6, 15},
    {16, "Context", TLookupTable::GSUB, 5, 3},
    {17, "ReverseChainingContext", TLookupTable::GSUB, 8, 3},
    {255, "Extension", TLookupTable::None, 0, 3},
}};

const TLookupTypeInfo* Find(int32_t aCode) {
  for (const TLookupTypeInfo& info : kLookupTypes)
    if (info.Code == aCode) return &info;
  return nullptr;
}

// Asking for the wrong table gives 0, as an unlisted code does: code 11 is 1 in GSUB and 0 in
// GPOS.
uint16_t NumberIn(int32_t aCode, TLookupTable aTable) {
  const TLookupTypeInfo* info = Find(aCode);
  return info != nullptr && info->Table == aTable ? info->Number : 0;
}

}  // namespace

std::string LookupTypeName(int32_t aCode) {
  const TLookupTypeInfo* info = Find(aCode);
  return info != nullptr ? info->Name : "";
}

bool IsGPOSLookupType(int32_t aCode) { return aCode >= 1 && aCode <= 8; }

bool IsGSUBLookupType(int32_t aCode) { return aCode >= 11 && aCode <= 17; }

bool IsContextLookupType(int32_t aCode) {
  return aCode == 5 || aCode == 8 || aCode == 15 || aCode == 16 || aCode == 17;
}

bool IsUnknownLookupType(int32_t aCode) { return aCode == 0; }

uint16_t GPOSLookupTypeNumber(int32_t aCode) { return NumberIn(aCode, TLookupTable::GPOS); }

uint16_t GSUBLookupTypeNumber(int32_t aCode) { return NumberIn(aCode, TLookupTable::GSUB); }

// Flag 1 covers every code outside 1..8, so 0 or 255 gives flag 1 with number 0; only a number
// other than 0 tells of a GSUB type.
void DecodeLookupType(int32_t aCode, uint8_t& aTableFlag, uint16_t& aNumber) {
  if (IsGPOSLookupType(aCode)) {
    aTableFlag = 0;
    aNumber = GPOSLookupTypeNumber(aCode);
  } else {
    aTableFlag = 1;
    aNumber = GSUBLookupTypeNumber(aCode);
  }
}

uint16_t OpenTypeLookupType(int32_t aCode) {
  return IsGPOSLookupType(aCode) ? GPOSLookupTypeNumber(aCode) : GSUBLookupTypeNumber(aCode);
}

// Only the low 8 bits count, read as signed: 4 gives 184 and 255 gives 179.
int32_t LayoutIconIndex(int32_t aIcon) { return static_cast<int8_t>(aIcon) + 180; }

int32_t LookupTypeIconIndex(int32_t aCode) {
  const TLookupTypeInfo* info = Find(aCode);
  return LayoutIconIndex(info != nullptr ? info->Icon : 3);
}

}  // namespace quillane
