// Glyph definitions ("f_i=f+i") and the range notation that writes lists
// of glyph names compactly: a-z, A.sc-C.sc, zero-nine, 01-12,
// uni0041-uni005A, u1F600-u1F602, $41-$43, 0x41-0x43.
//
// A definition text holds items separated by blanks (tabs, line breaks and
// commas count as blanks); two items joined by "-" form a range. An item
// with other characters is written in double quotes; unquoted, "|" stands
// for "-" (alef|ar). A pair that is no range stays the literal "a-b"; one
// text yields at most 10000 definitions.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/string_list.h"

namespace quillane {

enum TLoopType : uint8_t { ltNone, ltChar, ltDigit, ltNumber, ltHex };

struct TLoopInfo {
  TLoopType vLoopType = ltNone;
  int32_t vLength = 0;
  int64_t vFirst = -1;
  int64_t vLast = -1;
  std::string vBefore;
  std::string vAfter;

  void Init() { *this = TLoopInfo(); }
  // vBefore + the value's text + vAfter.
  std::string Item(int64_t aValue) const;
};

// The most definitions one text expands to.
constexpr int32_t cMaxLoopItems = 10000;

// Takes the next item off the front of aText; empty at the end.
std::string NextLoopToken(std::string& aText);
// The range from aFirst to aLast; ltNone when the pair is none.
TLoopInfo GetLoopInfo(const std::string& aFirst, const std::string& aLast);
// The definitions of the text of aStrings, one per entry of aList, repeats
// of a glyph name dropped; false when the limit stopped the expansion.
bool ExpandLoops(const TStringList& aStrings, TStringList& aList);
// The entries written back with runs of three or more as ranges.
std::string CompressLoops(const TStringList& aList);

}  // namespace quillane
