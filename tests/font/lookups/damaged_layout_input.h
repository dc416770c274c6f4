// A layout fuzz target's input kept as a damaged fixture: the first byte
// picks the table (modulo 3: GDEF, GSUB, GPOS), the rest is the table, read
// as the target reads it into the layout model of a font of 300 glyphs.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "font/container/font_container.h"
#include "font/variation/font_masters.h"
#include "rtl/streams.h"

namespace quillane::test_support {

class TDamagedLayoutInput {
 public:
  explicit TDamagedLayoutInput(const char* aFile) {
    std::ifstream in(std::string(QUILLANE_FIXTURES_DIR) + "/damaged/" + aFile, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    Bytes = read.str();
    Font.FontMasters().AddDefault();
    Font.SetGlyphCount(300);
  }

  // 0 GDEF, 1 GSUB, 2 GPOS.
  int32_t TableKind() const { return Bytes.empty() ? -1 : Bytes[0] % 3; }
  TBytes Table() const { return Bytes.empty() ? TBytes() : TBytes(Bytes.begin() + 1, Bytes.end()); }
  TOpenTypeFeatureSet& Features() { return Font.GetFeatureSet(); }

  std::string Bytes;
  TFontContainer Font;
};

// FNV-1a over the bytes written.
inline uint64_t HashOfWritten(TMemoryStream& aWritten) {
  uint64_t hash = 1469598103934665603ull;
  for (int64_t i = 0; i < aWritten.Size(); ++i) hash = (hash ^ aWritten.Memory()[i]) * 1099511628211ull;
  return hash;
}

}  // namespace quillane::test_support
