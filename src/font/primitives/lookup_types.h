// The internal lookup type codes of the layout model. Every lookup class
// reports one of these small numbers; they are the system's own numbering,
// not the lookup type numbers of the GSUB and GPOS tables. The functions
// here name a code, tell its table, convert it to the OpenType number and
// pick its icon for the layout views.
#pragma once

#include <cstdint>
#include <string>

namespace quillane {

// "SingleAdjustment" and so on; empty for a code without a name.
std::string LookupTypeName(int32_t aCode);
// 1 to 8.
bool IsGPOSLookupType(int32_t aCode);
// 11 to 17.
bool IsGSUBLookupType(int32_t aCode);
// The context and chaining context types of both tables and the reverse
// chaining type.
bool IsContextLookupType(int32_t aCode);
bool IsUnknownLookupType(int32_t aCode);
// The OpenType number of a code of that table; 0 for any other code.
uint16_t GPOSLookupTypeNumber(int32_t aCode);
uint16_t GSUBLookupTypeNumber(int32_t aCode);
// GPOS codes: flag 0 and the GPOS number; every other code: flag 1 and its
// GSUB number (0 when it has none).
void DecodeLookupType(int32_t aCode, uint8_t& aTableFlag, uint16_t& aNumber);
// The GPOS number of a GPOS code, else the GSUB number (0 when none).
uint16_t OpenTypeLookupType(int32_t aCode);
// The position of layout icon n in the shared image list: n taken as a
// signed byte, plus 180.
int32_t LayoutIconIndex(int32_t aIcon);
// LayoutIconIndex of the code's icon; codes without one use icon 3.
int32_t LookupTypeIconIndex(int32_t aCode);

}  // namespace quillane
