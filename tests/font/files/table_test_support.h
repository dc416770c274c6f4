// Byte helpers for the table tests: build a table from big-endian values,
// load it, save it and look at the bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "font/glyph/font_table.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/streams.h"

namespace quillane::table_testing {

// One value of a given width in a byte fixture.
struct TBE {
  int64_t Value;
  int Width;  // 1, 2, 4 or 8 bytes
};
inline TBE U8(int64_t v) { return {v, 1}; }
inline TBE U16(int64_t v) { return {v, 2}; }
inline TBE U32(int64_t v) { return {v, 4}; }
inline TBE I64(int64_t v) { return {v, 8}; }

inline std::string Bytes(std::initializer_list<TBE> aValues) {
  std::string bytes;
  for (const TBE& value : aValues)
    for (int i = value.Width - 1; i >= 0; --i) bytes.push_back(static_cast<char>((value.Value >> (8 * i)) & 0xFF));
  return bytes;
}

inline std::string Saved(TFontTable& aTable) {
  TMemoryStream stream;
  aTable.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

inline void Load(TFontTable& aTable, const std::string& aBytes) {
  TMemoryStream stream;
  stream.WriteBuffer(aBytes);
  stream.SetPosition(0);
  aTable.LoadFromStream(stream);
}

// The big-endian value of aWidth bytes at aOffset.
inline uint32_t ValueAt(const std::string& aBytes, size_t aOffset, int aWidth) {
  uint32_t value = 0;
  for (int i = 0; i < aWidth; ++i) value = (value << 8) | static_cast<uint8_t>(aBytes.at(aOffset + i));
  return value;
}

// The tags of an sfnt file's table records, in directory order.
inline std::vector<TTag> SfntTagsOf(const std::string& aFontFile) {
  TFileStream file(aFontFile, fmOpenRead);
  file.SetPosition(4);
  const uint16_t numTables = ReadUInt16BE(file);
  std::vector<TTag> tags;
  for (uint16_t i = 0; i < numTables; ++i) {
    file.SetPosition(12 + int64_t{16} * i);
    tags.push_back(ReadTag(file));
  }
  return tags;
}

// A table kept as the given bytes.
inline std::unique_ptr<TFontTable> RawTable(const TTag& aTag, const std::string& aBytes) {
  auto table = std::make_unique<TStreamTable>(aTag);
  table->MemoryStream().WriteBuffer(aBytes);
  return table;
}

}  // namespace quillane::table_testing
