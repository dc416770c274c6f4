/*
 * Reads and writes OpenType Coverage tables as a plain list of glyph ids, and fills such a list
 * without repeats. LoadFromStream picks the format reader, and both readers fetch their whole
 * array through ReadWords before adding an id, so a cut array leaves the list as it was. CountAt
 * goes through the same format and size checks without building the list, so a change to the rules
 * of one must be made in the other. Saving writes both formats to memory streams and copies out
 * the one chosen by size.
 */
#include "font/layout/context/coverage_table.h"

#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/glyph_ranges.h"
#include "runtime/services/utilities.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

constexpr int64_t kMaxCoverageGlyphs = 65536;


// Reads aCount big-endian words in one read; false when the stream holds
// fewer bytes, which are then passed over as a short read would. A count
// the stream cannot hold gets no buffer: thousands of subtables may share
// one coverage that declares 65,535 ranges the table does not have.
bool ReadWords(TStream& aStream, std::vector<uint16_t>& aWords, int64_t aCount) {
  const int64_t bytes = aCount * 2;
  const int64_t left = aStream.Size() - aStream.Position();
  if (bytes > left) {
    if (left > 0) aStream.SetPosition(aStream.Size());
    return false;
  }
  aWords.assign(static_cast<size_t>(aCount), 0);
  if (aStream.Read(aWords.data(), bytes) != bytes) return false;
  SwapWords(aWords.data(), static_cast<uint32_t>(bytes));
  return true;
}

// Swaps in place: afterwards aWords holds big-endian values and must not be read as numbers again.
void WriteWords(TStream& aStream, std::vector<uint16_t>& aWords) {
  if (aWords.empty()) return;
  SwapWords(aWords.data(), static_cast<uint32_t>(aWords.size() * 2));
  aStream.WriteBuffer(aWords.data(), static_cast<int64_t>(aWords.size() * 2));
}

}  // namespace

TUniqueCoverageFill::TUniqueCoverageFill(TOpenTypeCoverageTable& aCoverage)
    : fCoverage(aCoverage), fListed(kMaxCoverageGlyphs, false) {
  // Flags are taken from the list once, here. Ids that reach the coverage later by any way other
  // than this object's Add are not noticed and could be listed twice.
  for (const GlyphID glyph : fCoverage) fListed[glyph] = true;
}

void TUniqueCoverageFill::Add(int32_t aGlyphIndex) {
  const GlyphID glyph = static_cast<GlyphID>(aGlyphIndex);
  if (fListed[glyph]) return;
  fListed[glyph] = true;
  fCoverage.Add(glyph);
}

void TOpenTypeCoverageTable::LoadFromStream(TStream& aStream) {
  // Cleared before the format is read, so a table that raises leaves an empty list, not the former
  // ids.
  Clear();
  const uint16_t format = ReadUInt16BE(aStream);
  switch (format) {
    case 1:
      LoadFromStreamFormat1(aStream, false);
      break;
    case 2:
      LoadFromStreamFormat2(aStream);
      break;
    default:
      throw EOTLFTableReaderException("Unsupported Coverage table format");
  }
}

int64_t TOpenTypeCoverageTable::CountAt(TStream& aStream) {
  const int64_t saved = aStream.Position();
  int64_t count = -1;
  const uint16_t format = ReadUInt16BE(aStream);
  if (format == 1) {
    const int64_t ids = ReadUInt16BE(aStream);
    // An array longer than the rest of the stream counts as 0 and not -1, because loading it adds
    // nothing but does not raise.
    count = ids * 2 <= aStream.Size() - aStream.Position() ? ids : 0;
  } else if (format == 2) {
    const int64_t rangeCount = ReadUInt16BE(aStream);
    std::vector<uint16_t> records;
    count = 0;
    if (rangeCount > 0 && ReadWords(aStream, records, rangeCount * 3)) {
      for (int64_t r = 0; r < rangeCount; ++r) {
        const int64_t start = records[static_cast<size_t>(r * 3)];
        const int64_t end = records[static_cast<size_t>(r * 3 + 1)];
        if (end >= start) count += end - start + 1;
      }
      if (count > kMaxCoverageGlyphs) count = -1;
    }
  }
  // Needed on every path, as ReadWords moves the position even when it fails.
  aStream.SetPosition(saved);
  return count;
}



void TOpenTypeCoverageTable::LoadFromStreamFormat1(TStream& aStream, bool aStartWithSecondGlyph) {
  int64_t count = ReadUInt16BE(aStream);
  // A sequence count of 3 whose first glyph is stored elsewhere leaves two ids to read here.
  if (aStartWithSecondGlyph && count > 0) --count;
  if (count == 0) return;
  std::vector<uint16_t> ids;
  // An array cut short by the end of the stream adds nothing, as a cut
  // range array does.
  if (!ReadWords(aStream, ids, count)) return;
  TWorkMeter::Charge(wkIndexEntry, count, TWorkStep::CoverageTables);
  for (const uint16_t id : ids) Add(id);
}

void TOpenTypeCoverageTable::LoadFromStreamFormat2(TStream& aStream) {
  const int64_t rangeCount = ReadUInt16BE(aStream);
  if (rangeCount == 0) return;
  std::vector<uint16_t> records;
  if (!ReadWords(aStream, records, rangeCount * 3)) return;
  // A valid coverage lists each glyph once: more ids than glyph ids exist
  // would only exhaust memory.
  int64_t total = 0;
  // Summed in 64 bits, since 65,535 ranges of 65,536 ids each would overflow int32_t. A range that
  // ends before it starts adds nothing: 5 to 7 and 9 to 4 give 3 in total, as the adding loop
  // below does.
  for (int64_t r = 0; r < rangeCount; ++r) {
    const int64_t start = records[static_cast<size_t>(r * 3)];
    const int64_t end = records[static_cast<size_t>(r * 3 + 1)];
    if (end >= start) total += end - start + 1;
  }
  if (total > kMaxCoverageGlyphs) throw EOTLFTableReaderException("Coverage table lists more than 65536 glyphs");
  TWorkMeter::Charge(wkIndexEntry, total, TWorkStep::CoverageTables);
  for (int64_t r = 0; r < rangeCount; ++r) {
    const int32_t start = records[static_cast<size_t>(r * 3)];
    const int32_t end = records[static_cast<size_t>(r * 3 + 1)];
    // The counter is wider than a glyph id, because a 16-bit one would wrap from 65535 to 0 and
    // never pass an end of 65535.
    for (int32_t glyph = start; glyph <= end; ++glyph) Add(static_cast<GlyphID>(glyph));
  }
}

void TOpenTypeCoverageTable::SaveToStream(TStream& aStream) const {
  TMemoryStream format1;
  SaveToStreamFormat1(format1);
  TMemoryStream format2;
  SaveToStreamFormat2(format2);
  // For n ids in r ranges the sizes are 4 + 2n and 4 + 6r bytes. Three ids in one range take 10
  // bytes either way, and the tie goes to format 2.
  TMemoryStream& chosen = format1.Size() < format2.Size() ? format1 : format2;
  aStream.WriteBuffer(chosen.Memory(), chosen.Size());
}

void TOpenTypeCoverageTable::SaveToStreamFormat1(TStream& aStream) const {
  std::vector<uint16_t> words;
  words.reserve(static_cast<size_t>(Count()) + 2);
  words.push_back(1);
  words.push_back(static_cast<uint16_t>(Count()));
  for (const GlyphID glyph : *this) words.push_back(glyph);
  WriteWords(aStream, words);
}

void TOpenTypeCoverageTable::SaveToStreamFormat2(TStream& aStream) const {
  TCoverageRangeList ranges;
  ranges.Assign(*this);
  std::vector<uint16_t> words;
  words.reserve(static_cast<size_t>(ranges.Count()) * 3 + 2);
  words.push_back(2);
  words.push_back(static_cast<uint16_t>(ranges.Count()));
  for (int32_t i = 0; i < ranges.Count(); ++i) {
    const TGlyphRangeEntry& range = ranges.Items(i);
    words.push_back(static_cast<uint16_t>(range.StartGlyph));
    words.push_back(static_cast<uint16_t>(range.EndGlyph));
    words.push_back(static_cast<uint16_t>(range.Data));
  }
  WriteWords(aStream, words);
}

// OpenType wants coverage ids in ascending order and saving does not sort, so an unsorted list
// needs this first. Where another array runs parallel to the ids, sorting only the ids breaks the
// pairing.
void TOpenTypeCoverageTable::SortByGlyphIndex() {
  Sort([](GlyphID a, GlyphID b) { return a < b; });
}

}  // namespace quillane
