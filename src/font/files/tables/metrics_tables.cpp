/*
 * Reads, edits and writes the advances and bearings of a font's glyphs and the offsets that locate
 * their outlines. One template holds the layout logic for the horizontal and the vertical metrics,
 * and the two table classes hand it their own lists and counts. Loading relies on the glyph count,
 * and on the long count or offset format, being set beforehand, since the data carries none of
 * them. Saving metrics recounts the long entries from the list first; saving offsets takes the
 * format as it stands and refuses what that format cannot hold.
 */
#include "font/files/tables/metrics_tables.h"

#include <memory>

#include "font/primitives/big_endian_stream.h"

namespace quillane {

namespace {

// hmtx and vmtx share one layout: numberOfLongMetrics pairs (advance u16,
// bearing i16), then one bearing per further glyph, which repeats the last
// long advance.
template <class TEntry, uint16_t TEntry::*Advance, int16_t TEntry::*Bearing>
struct TLongMetrics {
  using TList = TOwningObjectList<TEntry>;

  // Walks back from the end while the entry before has the same advance, and keeps the first entry
  // of that run as the last long one. Advances 500, 700, 600, 600, 600 give 3: the entry at index
  // 2 carries the 600 that the two after it repeat. Four equal advances give 2, because the walk
  // stops at index 1.
  static uint16_t LongCount(const TList& aList) {
    const int32_t count = aList.Count();
    if (count < 2) return static_cast<uint16_t>(count);
    const uint16_t last = aList.Items(count - 1).*Advance;
    int32_t first = count - 1;
    while (first > 1 && aList.Items(first - 1).*Advance == last) --first;
    return static_cast<uint16_t>(first + 1);
  }

  static void Read(TStream& aStream, TList& aList, uint16_t aNumGlyphs, uint16_t aNumLong, const char* aZeroMessage) {
    aList.Clear();
    // The list is already empty when this raises. Without a long entry there would be no advance
    // for the bearings to repeat.
    if (aNumLong == 0 && aNumGlyphs != 0) RaiseFontException(aZeroMessage);
    if (aNumGlyphs == 0) return;
    const int64_t start = aStream.Position();
    uint16_t lastAdvance = 0;
    for (int32_t i = 0; i < aNumGlyphs; ++i) {
      TEntry& entry = aList.Add(std::make_unique<TEntry>());
      if (i < aNumLong) {
        // Each entry is located from the start of the table, so its place does not depend on how
        // far the previous read got.
        aStream.SetPosition(start + int64_t{4} * i);
        lastAdvance = ReadUInt16BE(aStream);
      } else {
        // Past the long entries only bearings follow, 2 bytes each. With 3 long entries, glyph 5
        // has its bearing at start + 12 + 4. lastAdvance keeps the value of the last long entry.
        aStream.SetPosition(start + int64_t{4} * aNumLong + int64_t{2} * (i - aNumLong));
      }
      entry.*Advance = lastAdvance;
      entry.*Bearing = ReadInt16BE(aStream);
    }
  }

  // Goes by the length of the list, not by the glyph count. aNumLong has to come from LongCount on
  // the same list: a smaller number would drop advances that differ from the repeated one.
  static void Write(TStream& aStream, const TList& aList, uint16_t aNumLong) {
    for (int32_t i = 0; i < aList.Count(); ++i) {
      const TEntry& entry = aList.Items(i);
      if (i < aNumLong) WriteUInt16BE(aStream, entry.*Advance);
      WriteInt16BE(aStream, entry.*Bearing);
    }
  }

  // Gives a writable entry even from a const list, so the getters and the setters share this one
  // check. aOperation is the whole text of the exception.
  static TEntry& Entry(const TList& aList, int32_t aIndex, const char* aOperation) {
    if (!aList.ValidIndex(aIndex)) RaiseFontException(aOperation);
    return aList.Items(aIndex);
  }
};

using THorizontal = TLongMetrics<THmtxMetrics, &THmtxMetrics::advanceWidth, &THmtxMetrics::leftSideBearing>;
using TVertical = TLongMetrics<TVmtxMetrics, &TVmtxMetrics::advanceHeight, &TVmtxMetrics::topSideBearing>;

}  // namespace

// ---- TTableHmtx

TTableHmtx::TTableHmtx(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableHmtx", "hmtx", aTableTag);
}

// Appends without touching fNumGlyphs, unlike Insert and Delete. Saving is unaffected, as it
// follows the list, but a later load reads fNumGlyphs entries.
void TTableHmtx::AddHorizontalMetrics(int16_t aLeftSideBearing, uint16_t aAdvanceWidth) {
  auto entry = std::make_unique<THmtxMetrics>();
  entry->advanceWidth = aAdvanceWidth;
  entry->leftSideBearing = aLeftSideBearing;
  HmtxMetricsList.Add(std::move(entry));
}

void TTableHmtx::Insert(int32_t aGlyphIndex) {
  // The list goes first: if it throws, the glyph count has not moved.
  HmtxMetricsList.Insert(aGlyphIndex, std::make_unique<THmtxMetrics>());
  ++fNumGlyphs;
}

void TTableHmtx::Delete(int32_t aGlyphIndex) {
  HmtxMetricsList.Delete(aGlyphIndex);
  --fNumGlyphs;
}

// Exchanges the values and leaves the entry objects in place, so a reference to an entry stays
// with its index. Two equal indices change nothing.
void TTableHmtx::Swap(int32_t aIndex1, int32_t aIndex2) {
  THmtxMetrics& a = HmtxMetricsList.Items(aIndex1);
  THmtxMetrics& b = HmtxMetricsList.Items(aIndex2);
  std::swap(a.advanceWidth, b.advanceWidth);
  std::swap(a.leftSideBearing, b.leftSideBearing);
}

uint16_t TTableHmtx::GetHorizontalMetricsWidth(int32_t aIndex) const {
  return THorizontal::Entry(HmtxMetricsList, aIndex, "GetHorizontalMetricsWidth").advanceWidth;
}

int16_t TTableHmtx::GetHorizontalMetricsLeftSide(int32_t aIndex) const {
  return THorizontal::Entry(HmtxMetricsList, aIndex, "GetHorizontalMetricsLeftSide").leftSideBearing;
}

void TTableHmtx::SetHorizontalMetricsWidth(int32_t aIndex, int32_t aValue) {
  THorizontal::Entry(HmtxMetricsList, aIndex, "SetHorizontalMetricsWidth").advanceWidth = ClampUInt16(aValue);
}

void TTableHmtx::SetHorizontalMetricsLeftSide(int32_t aIndex, int16_t aValue) {
  THorizontal::Entry(HmtxMetricsList, aIndex, "SetHorizontalMetricsLeftSide").leftSideBearing = aValue;
}

void TTableHmtx::UpdateNumberOfHMetrics() { FnumberOfHMetrics = THorizontal::LongCount(HmtxMetricsList); }

int32_t TTableHmtx::CalculatedAvgCharWidthVersion012() const {
  const int32_t count = HmtxMetricsList.Count();
  if (count == 0) return 0;
  // 64 bits, because the sum can pass the 32-bit range: 40000 advances of 60000 make 2400000000.
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += HmtxMetricsList.Items(i).advanceWidth;
  return static_cast<int32_t>(sum / count);
}

// Leaves entries without an advance out of both the sum and the divisor. Advances 500, 0 and 700
// average 600 here and 400 in the version 0 to 2 form.
int32_t TTableHmtx::CalculatedAvgCharWidthVersion3() const {
  int64_t sum = 0;
  int64_t count = 0;
  for (int32_t i = 0; i < HmtxMetricsList.Count(); ++i) {
    const uint16_t width = HmtxMetricsList.Items(i).advanceWidth;
    if (width == 0) continue;
    sum += width;
    ++count;
  }
  return count == 0 ? 0 : static_cast<int32_t>(sum / count);
}

void TTableHmtx::LoadFromStream(TStream& aStream) {
  THorizontal::Read(aStream, HmtxMetricsList, fNumGlyphs, FnumberOfHMetrics,
                    "hmtx numberOfHMetrics is zero while numGlyphs>0 !!");
}

void TTableHmtx::SaveToStream(TStream& aStream) {
  // The count kept from loading may no longer suit an edited list. A header that stores this
  // number must agree with the value set here, or a reader splits the array at the wrong place.
  UpdateNumberOfHMetrics();
  THorizontal::Write(aStream, HmtxMetricsList, FnumberOfHMetrics);
}

// ---- TTableVmtx

TTableVmtx::TTableVmtx(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableVmtx", "vmtx", aTableTag);
}

void TTableVmtx::AddVerticalMetrics(int16_t aTopSideBearing, uint16_t aAdvanceHeight) {
  auto entry = std::make_unique<TVmtxMetrics>();
  entry->advanceHeight = aAdvanceHeight;
  entry->topSideBearing = aTopSideBearing;
  VmtxMetricsList.Add(std::move(entry));
}

uint16_t TTableVmtx::GetVerticalMetricsHeight(int32_t aIndex) const {
  return TVertical::Entry(VmtxMetricsList, aIndex, "GetVerticalMetricsHeight").advanceHeight;
}

int16_t TTableVmtx::GetVerticalMetricsTopSide(int32_t aIndex) const {
  return TVertical::Entry(VmtxMetricsList, aIndex, "GetVerticalMetricsTopSide").topSideBearing;
}

void TTableVmtx::SetVerticalMetricsHeight(int32_t aIndex, int32_t aValue) {
  TVertical::Entry(VmtxMetricsList, aIndex, "SetVerticalMetricsHeight").advanceHeight = ClampUInt16(aValue);
}

void TTableVmtx::SetVerticalMetricsTopSide(int32_t aIndex, int16_t aValue) {
  TVertical::Entry(VmtxMetricsList, aIndex, "SetVerticalMetricsTopSide").topSideBearing = aValue;
}

void TTableVmtx::UpdateNumberOfVMetrics() { fNumOfLongVerMetrics = TVertical::LongCount(VmtxMetricsList); }

void TTableVmtx::LoadFromStream(TStream& aStream) {
  TVertical::Read(aStream, VmtxMetricsList, fNumGlyphs, fNumOfLongVerMetrics,
                  "vmtx numOfLongVerMetrics is zero while numGlyphs>0 !!");
}

void TTableVmtx::SaveToStream(TStream& aStream) {
  // Recounted for the same reason as in hmtx; the vertical header has to carry this same number.
  UpdateNumberOfVMetrics();
  TVertical::Write(aStream, VmtxMetricsList, fNumOfLongVerMetrics);
}

// ---- TTableLoca

namespace {

// The first offset too large for the short format: halved it would be 0x10000, one more than 16
// bits hold. The largest that fits is 0x1FFFE, stored as 0xFFFF.
constexpr uint32_t kShortFormatLimit = 0x20000;

[[noreturn]] void RaiseWrongFormat(int16_t aFormat) {
  RaiseFontExceptionFmt("Wrong indexToLocFormat value %d", {aFormat});
}

}  // namespace

TTableLoca::TTableLoca(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableLoca", "loca", aTableTag);
}

void TTableLoca::AddOffset(uint32_t aOffset) {
  auto entry = std::make_unique<TIndexToLocation>();
  entry->Offset = aOffset;
  IndexToLocationList.Add(std::move(entry));
}

// One odd or large offset is enough to choose the long format. SaveToStream does not call this, so
// it has to run after the last AddOffset and before the format is stored in the font header.
void TTableLoca::UpdateIndexToLocFormat() {
  indexToLocFormat = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const uint32_t offset = Get(i).Offset;
    if (offset % 2 != 0 || offset >= kShortFormatLimit) {
      indexToLocFormat = 1;
      return;
    }
  }
}

void TTableLoca::LoadFromStream(TStream& aStream) {
  Clear();
  if (NumGlyphs == 0) return;
  if (indexToLocFormat != 0 && indexToLocFormat != 1) RaiseWrongFormat(indexToLocFormat);
  // One offset more than there are glyphs, since the end of a glyph is the start of the next and
  // the last glyph needs an end too. The 32-bit counter can pass 65535, where a 16-bit one would
  // wrap and never finish.
  for (int32_t i = 0; i <= NumGlyphs; ++i) {
    const uint32_t offset = indexToLocFormat == 1 ? ReadUInt32BE(aStream) : uint32_t{ReadUInt16BE(aStream)} * 2;
    // Only a warning: an offset such as 6 is kept as read.
    if (offset % 4 != 0) LogFontWarning("TheIndexToLocation.Offset mod 4 <> 0", {});
    AddOffset(offset);
  }
}

void TTableLoca::SaveToStream(TStream& aStream) {
  if (NumGlyphs == 0) RaiseFontException("Can't save loca table to stream when numglyphs is zero!");
  if (indexToLocFormat != 0 && indexToLocFormat != 1) RaiseWrongFormat(indexToLocFormat);
  const int32_t count = int32_t{NumGlyphs} + 1;
  // Checked ahead of the first write, so a short list leaves the stream untouched. Entries beyond
  // the count are not written.
  if (Count() < count) RaiseListIndexError();
  if (indexToLocFormat == 0) {
    // A halved offset that does not fit would point every later glyph at
    // the wrong data.
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t offset = Get(i).Offset;
      if (offset % 2 != 0 || offset >= kShortFormatLimit) {
        RaiseFontExceptionFmt("Offset %u does not fit the short loca format", {offset});
      }
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t offset = Get(i).Offset;
    if (indexToLocFormat == 1)
      WriteUInt32BE(aStream, offset);
    else
      WriteUInt16BE(aStream, offset / 2);
  }
}

}  // namespace quillane
