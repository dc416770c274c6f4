// The bytes of one table of an sfnt file, for the CFF tests.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/streams.h"

namespace quillane::cff_testing {

// Empty when the file has no such table.
inline std::string TableBytes(const std::string& aFile, const char* aTag) {
  const std::string data = LoadFileBytes(aFile);
  auto u16 = [&data](size_t p) { return (static_cast<uint8_t>(data[p]) << 8) | static_cast<uint8_t>(data[p + 1]); };
  auto u32 = [&](size_t p) { return (static_cast<uint32_t>(u16(p)) << 16) | static_cast<uint32_t>(u16(p + 2)); };
  const int tables = u16(4);
  for (int i = 0; i < tables; ++i) {
    const size_t record = 12 + 16 * static_cast<size_t>(i);
    if (data.compare(record, 4, aTag) == 0) return data.substr(u32(record + 8), u32(record + 12));
  }
  return {};
}

}  // namespace quillane::cff_testing
