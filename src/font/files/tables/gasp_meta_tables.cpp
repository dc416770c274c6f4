/*
 * Holds two small tables that trade values with the font's metrics. The gasp part keeps an owned
 * list of ranges ordered by size: Add finds the place for each range, and loading and AddRange
 * both go through it. The meta part keeps two language texts and works out the map records and
 * offsets from their lengths when it saves. Both loaders limit the counts a file declares to what
 * the stream can hold. In both tables the export methods copy metrics into the table and the
 * import methods copy table values into the metrics.
 */
#include "font/files/tables/gasp_meta_tables.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "rtl/utf.h"

namespace quillane {

// ---- TTableGasp

namespace {

constexpr int32_t kGaspMetricCount = 10;
constexpr int64_t kGaspRangeSize = 4;

}  // namespace

TTableGasp::TTableGasp(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableGasp", "gasp", aTableTag);
}

// The range must not be null, as the search reads its size. With sizes 8, 16, 16, 65535 and a new
// 16, middle 2 moves low to 3, middle 3 moves high to 3, and the range goes in at 3, behind its
// equals.
void TTableGasp::Add(std::unique_ptr<TGaspRange> aRange) {
  // Binary search for the upper bound: a table read from a file may hold
  // 65535 ranges.
  int32_t low = 0;
  int32_t high = FList.Count();
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (FList.Items(middle).RangeMaxPPEM <= aRange->RangeMaxPPEM)
      low = middle + 1;
    else
      high = middle;
  }
  FList.Insert(low, std::move(aRange));
}

void TTableGasp::AddRange(uint16_t aRangeMaxPPEM, uint16_t aRangeGaspBehavior) {
  auto range = std::make_unique<TGaspRange>();
  range->RangeMaxPPEM = aRangeMaxPPEM;
  range->RangeGaspBehavior = aRangeGaspBehavior;
  Add(std::move(range));
}

// A range that is not in the list is ignored. After a hit the caller's pointer no longer points to
// a live range.
void TTableGasp::Remove(TGaspRange* aRange) {
  const int32_t index = FList.IndexOf(aRange);
  if (index >= 0) FList.Delete(index);
}

void TTableGasp::SetSingleGrayRange() {
  Clear();
  FVersion = 0;
  // Behaviour 10 is above 3, so SaveToStream raises the version 0 set here to 1.
  AddRange(0xFFFF, 10);
}

void TTableGasp::MetricsExport(const TVariationMetrics& aVariationMetrics) {
  // Only the sizes change; each range keeps its behaviour. With 3 ranges, values 0 to 2 are used
  // and the rest are not asked for.
  for (int32_t i = 0; i < kGaspMetricCount && i < Count(); ++i) Get(i).RangeMaxPPEM = aVariationMetrics.GetGasp(i);
}

void TTableGasp::VariationMetricsImport(TVariationMetrics& aVariationMetrics) const {
  for (int32_t i = 0; i < kGaspMetricCount && i < Count(); ++i) aVariationMetrics.SetGasp(i, Get(i).RangeMaxPPEM);
}

void TTableGasp::LoadFromStream(TStream& aStream) {
  Clear();
  FVersion = ReadUInt16BE(aStream);
  if (FVersion > 1) {
    LogFontWarning("Unknown gasp table version (%d)", {FVersion});
    return;
  }
  uint32_t numRanges = ReadUInt16BE(aStream);
  // A damaged count must not make ranges of bytes the table does not hold:
  // they would read as zeros and be saved again.
  const int64_t held = std::max<int64_t>(0, aStream.Size() - aStream.Position()) / kGaspRangeSize;
  // With 5 ranges declared and 14 bytes left, 14 / 4 = 3 ranges are read and the last 2 bytes stay
  // unread.
  if (numRanges > held) {
    LogFontWarning("gasp table declares %d ranges but holds %d", {static_cast<int32_t>(numRanges), static_cast<int32_t>(held)});
    numRanges = static_cast<uint32_t>(held);
  }
  std::vector<std::unique_ptr<TGaspRange>> ranges;
  ranges.reserve(numRanges);
  for (uint32_t i = 0; i < numRanges; ++i) {
    auto range = std::make_unique<TGaspRange>();
    range->RangeMaxPPEM = ReadUInt16BE(aStream);
    range->RangeGaspBehavior = ReadUInt16BE(aStream);
    ranges.push_back(std::move(range));
  }
  // Sorted once, equal sizes in file order, as adding them one by one
  // would: a table in falling order would insert each range at the front.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const auto& a, const auto& b) { return a->RangeMaxPPEM < b->RangeMaxPPEM; });
  // In sorted order each search ends at the list's end, so no insert has to shift earlier ranges.
  for (auto& range : ranges) Add(std::move(range));
}

void TTableGasp::SaveToStream(TStream& aStream) {
  // The raised version stays in FVersion after the save. It must be settled before the first
  // write, since the version leads the table.
  if (FVersion == 0) {
    for (int32_t i = 0; i < Count(); ++i)
      if (Get(i).RangeGaspBehavior > 3) FVersion = 1;
  }
  WriteUInt16BE(aStream, FVersion);
  WriteUInt16BE(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    WriteUInt16BE(aStream, Get(i).RangeMaxPPEM);
    WriteUInt16BE(aStream, Get(i).RangeGaspBehavior);
  }
}

// ---- TTableMeta

namespace {

constexpr int64_t kMetaHeaderSize = 16;
constexpr int64_t kMetaMapRecordSize = 12;
constexpr uint32_t kMaxMetaMapLength = 10000;

}  // namespace

TTableMeta::TTableMeta(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableMeta", "meta", aTableTag);
}

// Uses the same emptiness tests as SaveToStream, so the count in the header matches the records
// written there.
int32_t TTableMeta::NumDataMaps() const { return (fDataDlng.empty() ? 0 : 1) + (fDataSlng.empty() ? 0 : 1); }

void TTableMeta::GlobalMetricsExport(const TGlobalMetrics& aGlobalMetrics) {
  fDataDlng = aGlobalMetrics.DataDlng;
  fDataSlng = aGlobalMetrics.DataSlng;
}

void TTableMeta::GlobalMetricsImport(TGlobalMetrics& aGlobalMetrics) const {
  aGlobalMetrics.DataDlng = fDataDlng;
  aGlobalMetrics.DataSlng = fDataSlng;
}

void TTableMeta::LoadFromStream(TStream& aStream) {
  fDataDlng.clear();
  fDataSlng.clear();
  const int64_t start = aStream.Position();
  const int64_t size = aStream.Size();
  const uint32_t version = ReadUInt32BE(aStream);
  ReadUInt32BE(aStream);  // flags
  ReadUInt32BE(aStream);  // data offset: each map has its own
  const uint32_t numDataMaps = ReadUInt32BE(aStream);
  if (version == 1) {
    for (uint32_t i = 0; i < numDataMaps; ++i) {
      const int64_t record = start + kMetaHeaderSize + kMetaMapRecordSize * i;
      // A damaged count must not walk billions of records past the end.
      if (record + kMetaMapRecordSize > size) break;
      // Reading a map's data moves the stream away from the records, so each record is sought
      // anew: record 1 lies at start + 16 + 12 = start + 28.
      aStream.SetPosition(record);
      const TTag tag = ReadTag(aStream);
      const uint32_t dataOffset = ReadUInt32BE(aStream);
      const uint32_t dataLength = ReadUInt32BE(aStream);
      // Checked before the buffer is made, as a damaged 32-bit length could ask for gigabytes.
      if (dataLength > kMaxMetaMapLength) continue;
      std::string bytes(dataLength, '\0');
      aStream.SetPosition(start + dataOffset);
      // A map cut off by the stream's end keeps just the bytes that were read, without padding
      // zeros.
      bytes.resize(static_cast<size_t>(aStream.Read(bytes.data(), dataLength)));
      if (tag == TTag("dlng"))
        fDataDlng = Utf8Repaired(bytes);
      else if (tag == TTag("slng"))
        fDataSlng = Utf8Repaired(bytes);
    }
  } else {
    LogFontWarning("Unknown meta table version (%d)", {version});
  }
  // Set even after an unknown version, because SaveToStream writes the version 1 layout whatever
  // was loaded.
  fVersion = 1;
  fFlags = 0;
}

void TTableMeta::SaveToStream(TStream& aStream) {
  const int64_t n = NumDataMaps();
  // Offsets count from the table's start. With both texts present the data begins at 16 + 12 * 2 =
  // 40, so a dlng text of 7 bytes puts slng at 47. With one text it begins at 28.
  const int64_t dataOffset = kMetaHeaderSize + kMetaMapRecordSize * n;
  WriteUInt32BE(aStream, fVersion);
  WriteUInt32BE(aStream, fFlags);
  WriteUInt32BE(aStream, dataOffset);
  WriteUInt32BE(aStream, n);
  if (!fDataDlng.empty()) {
    WriteTag(aStream, "dlng");
    WriteUInt32BE(aStream, dataOffset);
    WriteUInt32BE(aStream, static_cast<int64_t>(fDataDlng.size()));
  }
  if (!fDataSlng.empty()) {
    WriteTag(aStream, "slng");
    WriteUInt32BE(aStream, dataOffset + static_cast<int64_t>(fDataDlng.size()));
    WriteUInt32BE(aStream, static_cast<int64_t>(fDataSlng.size()));
  }
  // The order must match the offsets above: dlng first, slng directly behind it. An empty dlng has
  // length 0, so slng then starts at dataOffset.
  aStream.WriteBuffer(fDataDlng);
  aStream.WriteBuffer(fDataSlng);
}

}  // namespace quillane
