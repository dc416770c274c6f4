// Small files whose outlines cost much from few bytes: a glyph of 65,535
// points from repeated glyf flags with no coordinate bytes (128 points a
// byte), composites that place it many times, and CFF glyphs that call a
// tree of empty subroutines. For the tests of the work their reading and
// saving take, and for the fuzzers' seeds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "data_sharing_fixtures.h"
#include "shared_structure_fixtures.h"

namespace quillane::outline_fixtures {

using table_testing::Bytes;
using table_testing::U16;
using table_testing::U32;
using table_testing::U8;

constexpr int kMostPoints = 65535;

// One contour of aPoints on-curve points at the origin: flags 0x39 (on
// curve, repeated, x and y the same as before), 256 points per two bytes.
inline std::string RepeatedFlagsGlyph(int aPoints = kMostPoints) {
  std::string record = Bytes({U16(1), U16(0), U16(0), U16(0), U16(0), U16(aPoints - 1), U16(0)});
  for (int left = aPoints; left > 0; left -= 256) record += Bytes({U8(0x39), U8(std::min(left, 256) - 1)});
  return record;
}

// A composite of aComponents components, each placing aGlyph at the origin.
inline std::string CompositeGlyph(int aGlyph, int aComponents) {
  std::string record = Bytes({U16(0xFFFF), U16(0), U16(0), U16(0), U16(0)});
  for (int i = 0; i < aComponents; ++i) {
    const int more = i + 1 < aComponents ? 0x0020 : 0;
    record += Bytes({U16(0x0002 | more), U16(aGlyph), U8(0), U8(0)});
  }
  return record;
}

// The test font with aGlyphs in place of its glyphs (long loca offsets,
// one advance width for all, no glyph names).
inline std::string FontOfGlyphRecords(const std::vector<std::string>& aGlyphs) {
  TMemoryStream stream;
  stream.WriteBuffer(sharing_fixtures::FontWithTables({}));
  stream.SetPosition(0);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(stream);
  std::string glyf;
  std::string loca = Bytes({U32(0)});
  for (const std::string& record : aGlyphs) {
    glyf += record;
    while (glyf.size() % 4 != 0) glyf += '\0';
    loca += Bytes({U32(static_cast<int64_t>(glyf.size()))});
  }
  const auto count = static_cast<int64_t>(aGlyphs.size());
  *sfnt.Find("glyf") = glyf;
  *sfnt.Find("loca") = loca;
  sfnt.Find("head")->replace(50, 2, Bytes({U16(1)}));
  sfnt.Find("maxp")->replace(4, 2, Bytes({U16(count)}));
  sfnt.Find("hhea")->replace(34, 2, Bytes({U16(1)}));
  *sfnt.Find("hmtx") = Bytes({U16(500), U16(0)}) + std::string(2 * static_cast<size_t>(count - 1), '\0');
  *sfnt.Find("post") = Bytes({U32(0x00030000)}) + sfnt.Find("post")->substr(4, 28);
  sfnt.Write(stream);
  return sharing_fixtures::StreamBytes(stream);
}

// A glyph of 65,535 points and aComposites composites of aComponents
// components each placing it (2 of 10: 1.4 KB of glyph data placing
// 655,350 points in each composite).
inline std::string CompositesOfLargeGlyphFont(int aComposites, int aComponents) {
  std::vector<std::string> glyphs = {RepeatedFlagsGlyph()};
  for (int i = 0; i < aComposites; ++i) glyphs.push_back(CompositeGlyph(0, aComponents));
  return FontOfGlyphRecords(glyphs);
}

// aGlyphs glyphs of 65,535 points each, with no component (30: 16 KB of
// glyph data making two million points).
inline std::string RepeatedFlagsFont(int aGlyphs) {
  return FontOfGlyphRecords(std::vector<std::string>(static_cast<size_t>(aGlyphs), RepeatedFlagsGlyph()));
}

// A CFF font of aGlyphs glyphs, each calling the root of a tree of aDepth
// levels of local subroutines that do nothing but call the next level
// aFanOut times and return: aFanOut^(aDepth - 1) calls from a few bytes a
// glyph (4 and 10: 262,144, past the operators a glyph may run).
inline std::string EmptySubroutineTreeCff(int aGlyphs, int aFanOut, int aDepth) {
  using sharing_fixtures::CharStringOp;
  using sharing_fixtures::SubrOperand;
  sharing_fixtures::TCffParts parts;
  for (int level = 0; level < aDepth; ++level) {
    std::string body;
    if (level + 1 < aDepth)
      for (int k = 0; k < aFanOut; ++k) body += CharStringOp({SubrOperand(level + 1, aDepth)}, sharing_fixtures::kCsCallSubr);
    parts.Local.push_back(body + CharStringOp({}, sharing_fixtures::kCsReturn));
  }
  parts.CharStrings.assign(static_cast<size_t>(aGlyphs),
                           CharStringOp({SubrOperand(0, aDepth)}, sharing_fixtures::kCsCallSubr) +
                               CharStringOp({}, sharing_fixtures::kCsEndChar));
  return parts.Build();
}

}  // namespace quillane::outline_fixtures
