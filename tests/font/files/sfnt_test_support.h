// A font file as a list of tables, to take apart and write again with
// damage of a test's choice (for the importer's and the export's tests).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "rtl/streams.h"

namespace quillane::sfnt_testing {

// An sfnt as a list of tables in directory order, written with offsets in
// that order (no checksums: the importer reads none).
struct TSfnt {
  uint32_t Version = 0x00010000;
  std::vector<std::pair<std::string, std::string>> Tables;
  // Record values written in place of the true ones, by record index.
  std::vector<std::pair<size_t, uint32_t>> Offsets;
  std::vector<std::pair<size_t, uint32_t>> Lengths;

  static TSfnt From(TMemoryStream& aFont) {
    TSfnt sfnt;
    const std::string bytes(reinterpret_cast<const char*>(aFont.Memory()), static_cast<size_t>(aFont.Size()));
    auto u32 = [&](size_t aAt) {
      return (uint32_t{static_cast<uint8_t>(bytes[aAt])} << 24) | (uint32_t{static_cast<uint8_t>(bytes[aAt + 1])} << 16) |
             (uint32_t{static_cast<uint8_t>(bytes[aAt + 2])} << 8) | uint32_t{static_cast<uint8_t>(bytes[aAt + 3])};
    };
    const size_t count = (static_cast<uint8_t>(bytes[4]) << 8) | static_cast<uint8_t>(bytes[5]);
    for (size_t i = 0; i < count; ++i) {
      const size_t record = 12 + 16 * i;
      sfnt.Tables.emplace_back(bytes.substr(record, 4), bytes.substr(u32(record + 8), u32(record + 12)));
    }
    return sfnt;
  }
  std::string* Find(const std::string& aTag) {
    for (auto& [tag, data] : Tables)
      if (tag == aTag) return &data;
    return nullptr;
  }
  void Remove(const std::string& aTag) {
    std::erase_if(Tables, [&](const auto& aTable) { return aTable.first == aTag; });
  }
  // aLengthDelta is added to the last record's length; aOffsets replaces
  // the offsets of the records of those tags.
  void Write(TMemoryStream& aStream, int64_t aLengthDelta = 0,
             const std::vector<std::pair<std::string, uint32_t>>& aOffsets = {}) const {
    aStream.Clear();
    WriteUInt32BE(aStream, Version);
    WriteUInt16BE(aStream, static_cast<int64_t>(Tables.size()));
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, 0);
    WriteUInt16BE(aStream, 0);
    uint32_t offset = static_cast<uint32_t>(12 + 16 * Tables.size());
    offset = std::max<uint32_t>(offset, 96);
    for (size_t i = 0; i < Tables.size(); ++i) {
      const auto& [tag, data] = Tables[i];
      aStream.WriteBuffer(tag);
      WriteUInt32BE(aStream, 0);
      uint32_t at = offset;
      for (const auto& [otherTag, otherOffset] : aOffsets)
        if (otherTag == tag) at = otherOffset;
      int64_t length = static_cast<int64_t>(data.size()) + (i + 1 == Tables.size() ? aLengthDelta : 0);
      for (const auto& [index, value] : Offsets)
        if (index == i) at = value;
      for (const auto& [index, value] : Lengths)
        if (index == i) length = value;
      WriteUInt32BE(aStream, at);
      WriteUInt32BE(aStream, length);
      offset += static_cast<uint32_t>((data.size() + 3) & ~size_t{3});
    }
    while (aStream.Position() < 96) WriteUInt8(aStream, 0);
    for (const auto& [tag, data] : Tables) {
      aStream.WriteBuffer(data);
      while (aStream.Position() % 4 != 0) WriteUInt8(aStream, 0);
    }
    aStream.SetPosition(0);
  }
};

}  // namespace quillane::sfnt_testing
