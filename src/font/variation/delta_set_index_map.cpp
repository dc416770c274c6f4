/*
 * Packs outer/inner index pairs into as few bytes per entry as the largest indexes allow, and
 * sorts metric records by tag.
 */
#include "font/variation/delta_set_index_map.h"

#include <bit>

#include "font/primitives/big_endian_stream.h"

namespace quillane {

// The trimming shortens this list itself, not just the output; one entry is kept even if all are
// equal.
void TDeltaSetIndexMap::SaveToStream(TStream& aStream) {
  while (Count() > 1 && Items(Count() - 1)->EqualIndexes(*Items(Count() - 2))) Delete(Count() - 1);
  if (Count() > 0xFFFF) RaiseFontException("The delta-set index map is too large");
  uint32_t maxOuter = 0;
  uint32_t maxInner = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    maxOuter = std::max<uint32_t>(maxOuter, Items(i)->deltaSetOuterIndex);
    maxInner = std::max<uint32_t>(maxInner, Items(i)->deltaSetInnerIndex);
  }
  const int32_t outerBits = std::bit_width(maxOuter);
  // The format stores the inner bit count less one, so it must be at least 1 even when every inner
  // index is 0.
  const int32_t innerBits = std::max(1, static_cast<int32_t>(std::bit_width(maxInner)));
  // Rounds the bits up to whole bytes: largest outer 2 and inner 300 need 2 + 9 = 11 bits, so 2
  // bytes.
  const int32_t entrySize = (outerBits + innerBits - 1) / 8 + 1;
  // The high byte is the format, 0, and the low byte the entry format; 2 bytes with 9 inner bits
  // give 0x0018.
  WriteUInt16BE(aStream, ((entrySize - 1) << 4) | (innerBits - 1));
  WriteUInt16BE(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    const TVarValueRecord& record = *Items(i);
    // With 9 inner bits, outer 2 and inner 5 become 2 * 512 + 5 = 1029.
    const uint32_t entry = (uint32_t{record.deltaSetOuterIndex} << innerBits) + record.deltaSetInnerIndex;
    WriteUIntBE(aStream, entry, entrySize);
  }
}

void TMVValueRecords::SortByTag() {
  Sort([](const TMVValueRecord& a, const TMVValueRecord& b) {
    return TagToLongWord(a.valueTag) < TagToLongWord(b.valueTag);
  });
}

}  // namespace quillane
