// Small files in which one structure is reached many ways, for the tests of
// the work their reading takes and for the fuzzers' seeds: components that
// place a shared glyph, records that name one document or one run of
// layers, character ranges that cover one another.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/cff/cff_font.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/glyph/glyph_layers.h"
#include "font/primitives/big_endian_stream.h"
#include "runtime/settings/application_settings.h"
#include "rtl/work_meter.h"
#include "runtime/streams/compression.h"
#include "sfnt_test_support.h"
#include "table_test_support.h"
#include "test_font.h"

namespace quillane::sharing_fixtures {

using table_testing::Bytes;
using table_testing::U16;
using table_testing::U32;
using table_testing::U8;

inline std::string StreamBytes(TMemoryStream& aStream) {
  return std::string(reinterpret_cast<const char*>(aStream.Memory()), static_cast<size_t>(aStream.Size()));
}

// Whether a save flattens components, for as long as it lives.
class TFlattenSetting {
 public:
  explicit TFlattenSetting(bool aFlatten) { AppSettings().FontExportFlattenComponents = aFlatten; }
  ~TFlattenSetting() { AppSettings().FontExportFlattenComponents = fSaved; }
  TFlattenSetting(const TFlattenSetting&) = delete;
  TFlattenSetting& operator=(const TFlattenSetting&) = delete;

 private:
  bool fSaved = AppSettings().FontExportFlattenComponents;
};

// The font saved as TrueType.
inline std::string SavedFont(TFontContainer& aFont) {
  TCustomTTFExportOptions options;
  TOpenTypeExporter exporter(aFont, options, nullptr);
  TMemoryStream stream;
  exporter.ExportToStream(stream);
  return StreamBytes(stream);
}

// CFF data read alone under an unbounded meter opened just before, with a
// layer of the test font to draw its glyphs into: the meter counts the
// reading and what is done with the entry after it, not the test font.
class TCountedCffReading {
 public:
  explicit TCountedCffReading(const std::string& aCff) {
    fCff.SetUnitsPerEm(1000);
    fCff.LoadFromBytes(std::vector<uint8_t>(aCff.begin(), aCff.end()));
  }
  TCountedCffReading(const TCountedCffReading&) = delete;
  TCountedCffReading& operator=(const TCountedCffReading&) = delete;

  TCFFFontEntry& Entry() { return fCff.GetItem(0); }
  TGlyphLayerMaster& Layer() { return fLayer; }
  const TWorkMeter& Work() const { return fWork; }

 private:
  static TGlyphLayerMaster& TestFontLayer(TFontContainer& aFont) {
    test_font::MakeTestFont(aFont);
    return *aFont.Glyph(4)->Layers().DefaultMaster();
  }

  // In this order: the font is made before the meter opens.
  TFontContainer fFont;
  TGlyphLayerMaster& fLayer = TestFontLayer(fFont);
  TWorkMeter fWork{TWorkMeter::Unbounded()};
  TCFFFont fCff;
};

// The test font with aDepth composite glyphs after its own: c0 a square,
// each c_k placing c_(k-1) and, with aShared, c_(k-1) again (else c0), so
// that c_k reaches c0 along 2^k paths. The last glyph, c_aDepth.
inline TGlyphContainer& SharedComponentsChain(TFontContainer& aFont, int aDepth, bool aShared) {
  test_font::MakeTestFont(aFont);
  aFont.BeginUpdate();
  TGlyphContainer& square = test_font::AddGlyph(aFont, "c0", 0xE000, 500);
  test_font::Outline(square).Elements().AddPath(test_font::Contour({{0, 0}, {0, 100}, {100, 100}, {100, 0}}));
  TGlyphContainer* below = &square;
  for (int k = 1; k <= aDepth; ++k) {
    TGlyphContainer& glyph = test_font::AddGlyph(aFont, "c" + std::to_string(k), 0xE000 + k, 500);
    test_font::AddComponent(glyph, *below, 0, 0);
    test_font::AddComponent(glyph, aShared ? *below : square, 10, 0);
    below = &glyph;
  }
  aFont.EndUpdate(false);
  return *below;
}

// The chain of aDepth shared levels as a font file. (It is saved with c_k
// placing c_(k-1) and c0, which any save can afford, and the second
// component of each is then pointed at the first's glyph in the glyf
// table.)
inline std::string SharedComponentsFont(int aDepth) {
  TFontContainer font;
  SharedComponentsChain(font, aDepth, false);
  std::string saved;
  {
    const TFlattenSetting keepComponents(false);
    saved = SavedFont(font);
  }
  TMemoryStream stream;
  stream.WriteBuffer(saved);
  stream.SetPosition(0);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(stream);
  const bool longOffsets = table_testing::ValueAt(*sfnt.Find("head"), 50, 2) != 0;
  const std::string& loca = *sfnt.Find("loca");
  std::string& glyf = *sfnt.Find("glyf");
  // Where a composite record's two components name their glyphs: after
  // the header, flags, glyph, two arguments of one or two bytes, flags.
  const auto componentGlyphs = [&](uint32_t aGlyph) {
    const size_t at = longOffsets ? table_testing::ValueAt(loca, 4 * size_t{aGlyph}, 4)
                                  : 2 * size_t{table_testing::ValueAt(loca, 2 * size_t{aGlyph}, 2)};
    const size_t firstFlags = at + 10;
    const size_t argumentBytes = (table_testing::ValueAt(glyf, firstFlags, 2) & 1) != 0 ? 4 : 2;
    return std::make_pair(firstFlags + 2, firstFlags + 4 + argumentBytes + 2);
  };
  // c1 is the first glyph whose record places the glyph before it twice
  // (the save may put glyphs before the font's own).
  uint32_t c1 = 1;
  const auto placed = [&](size_t aAt) { return table_testing::ValueAt(glyf, aAt, 2); };
  while (table_testing::ValueAt(glyf, componentGlyphs(c1).first - 12, 2) != 0xFFFF ||
         placed(componentGlyphs(c1).first) != c1 - 1 || placed(componentGlyphs(c1).second) != c1 - 1)
    ++c1;
  for (uint32_t glyph = c1 + 1; glyph < c1 + static_cast<uint32_t>(aDepth); ++glyph) {
    const auto [firstGlyph, secondGlyph] = componentGlyphs(glyph);
    glyf.replace(secondGlyph, 2, glyf.substr(firstGlyph, 2));
  }
  sfnt.Write(stream);
  return StreamBytes(stream);
}

// The test font's tables with aTables added (or put in place of its own).
inline std::string FontWithTables(const std::vector<std::pair<std::string, std::string>>& aTables) {
  static const std::string base = [] {
    TFontContainer font;
    test_font::MakeTestFont(font);
    return SavedFont(font);
  }();
  TMemoryStream stream;
  stream.WriteBuffer(base);
  stream.SetPosition(0);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(stream);
  for (const auto& [tag, table] : aTables) {
    if (std::string* own = sfnt.Find(tag)) {
      *own = table;
    } else {
      sfnt.Tables.emplace_back(tag, table);
    }
  }
  sfnt.Write(stream);
  return StreamBytes(stream);
}

inline std::string FontWithTable(const std::string& aTag, const std::string& aTable) {
  return FontWithTables({{aTag, aTable}});
}

// COLR base glyph records (cycling over the font's glyphs) that all name one
// run of aLayers layers, with the one-colour palette they use.
inline std::string SharedLayerRunFont(int aRecords, int aLayers) {
  std::string colr = Bytes({U16(0), U16(aRecords), U32(14), U32(14 + 6 * int64_t{aRecords}), U16(aLayers)});
  for (int i = 0; i < aRecords; ++i) colr += Bytes({U16(i % 5), U16(0), U16(aLayers)});
  for (int l = 0; l < aLayers; ++l) colr += Bytes({U16(1 + l % 4), U16(0)});
  const std::string cpal = Bytes({U16(0), U16(1), U16(1), U16(1), U32(14), U16(0), U32(0x000000FF)});
  return FontWithTables({{"CPAL", cpal}, {"COLR", colr}});
}

// A cmap of one Unicode subtable.
inline std::string CmapOf(const std::string& aSubtable, int aPlatform = 3, int aEncoding = 1) {
  return Bytes({U16(0), U16(1), U16(aPlatform), U16(aEncoding), U32(12)}) + aSubtable;
}

// Format 4: aSegments segments each covering U+0100..U+0100+aRange-1 by
// one shared glyph array, and the end segment.
inline std::string OverlappingFormat4(int aSegments, int aRange) {
  const int segCount = aSegments + 1;
  const TBinarySearchHeader header = CalcBinarySearchHeader(static_cast<uint32_t>(segCount), 2);
  std::string ends, starts, deltas, offsets;
  for (int i = 0; i < aSegments; ++i) {
    ends += Bytes({U16(0x100 + aRange - 1)});
    starts += Bytes({U16(0x100)});
    deltas += Bytes({U16(0)});
    offsets += Bytes({U16(2 * (segCount - i))});  // to the glyph array after the offsets
  }
  ends += Bytes({U16(0xFFFF)});
  starts += Bytes({U16(0xFFFF)});
  deltas += Bytes({U16(1)});
  offsets += Bytes({U16(0)});
  std::string glyphs;
  for (int c = 0; c < aRange; ++c) glyphs += Bytes({U16(1 + c % 4)});
  const std::string body = Bytes({U16(segCount * 2), U16(header.SearchRange), U16(header.EntrySelector),
                                  U16(header.RangeShift)}) +
                           ends + Bytes({U16(0)}) + starts + deltas + offsets + glyphs;
  return Bytes({U16(4), U16(6 + static_cast<int64_t>(body.size())), U16(0)}) + body;
}

// Formats 12 and 13: aGroups groups each covering the same aRange
// characters from aFirst.
inline std::string OverlappingGroups(int aFormat, int aGroups, int aRange, int aFirst = 0x100) {
  std::string groups;
  for (int i = 0; i < aGroups; ++i) groups += Bytes({U32(aFirst), U32(aFirst + aRange - 1), U32(1)});
  return Bytes({U16(aFormat), U16(0), U32(16 + 12 * aGroups), U32(0), U32(aGroups)}) + groups;
}

// Format 14: aSelectors variation selector records sharing one default
// table of one range of aRange bases.
inline std::string SharedDefaultUVS(int aSelectors, int aRange) {
  const int64_t shared = 10 + 11 * int64_t{aSelectors};
  std::string records;
  for (int i = 0; i < aSelectors; ++i)
    records += Bytes({U8((0xE0100 + i) >> 16), U16((0xE0100 + i) & 0xFFFF), U32(shared), U32(0)});
  const std::string table = Bytes({U32(1), U8(0), U16(0x100), U8(aRange - 1)});
  return Bytes({U16(14), U32(shared + static_cast<int64_t>(table.size())), U32(aSelectors)}) + records + table;
}


// An SVG table of aRecords records, one glyph each, all naming one
// compressed document of aBytes bytes.
inline std::string SharedSvgDocument(int aRecords, int aBytes) {
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"><!--";
  text += std::string(static_cast<size_t>(aBytes) - text.size() - 9, ' ');
  text += "--></svg>";
  const std::vector<uint8_t> packed = GZipCompress(text.data(), text.size());
  const int64_t documentAt = 2 + 12 * int64_t{aRecords};
  std::string list = Bytes({U16(aRecords)});
  for (int i = 0; i < aRecords; ++i)
    list += Bytes({U16(i % 5), U16(i % 5), U32(documentAt), U32(static_cast<int64_t>(packed.size()))});
  list.append(packed.begin(), packed.end());
  return Bytes({U16(0), U32(10), U32(0)}) + list;
}


// A format 4 subtable of aSegments delta segments, each over codes 0 to
// aEnd with delta aDelta, and the end segment.
inline std::string RepeatedSegmentsFormat4(int aSegments, int aEnd, int aDelta) {
  std::string ends, starts, deltas, offsets;
  const int segCount = aSegments + 1;
  for (int i = 0; i < aSegments; ++i) {
    ends += Bytes({U16(aEnd)});
    starts += Bytes({U16(0)});
    deltas += Bytes({U16(aDelta)});
    offsets += Bytes({U16(0)});
  }
  ends += Bytes({U16(0xFFFF)});
  starts += Bytes({U16(0xFFFF)});
  deltas += Bytes({U16(1)});
  offsets += Bytes({U16(0)});
  const TBinarySearchHeader header = CalcBinarySearchHeader(static_cast<uint32_t>(segCount), 2);
  const std::string body = Bytes({U16(segCount * 2), U16(header.SearchRange), U16(header.EntrySelector),
                                  U16(header.RangeShift)}) +
                           ends + Bytes({U16(0)}) + starts + deltas + offsets;
  return Bytes({U16(4), U16(6 + static_cast<int64_t>(body.size())), U16(0)}) + body;
}

// A cmap whose aRecords Unicode encoding records (at most eight) all name
// one format 4 subtable mapping U+0100..U+0100+aRange-1.
inline std::string RecordsSharingACmapSubtable(int aRecords, int aRange) {
  constexpr int kRecords[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 6}, {3, 1}, {3, 10}};
  const int count = std::min<int>(aRecords, static_cast<int>(std::size(kRecords)));
  const int64_t subtableAt = 4 + 8 * int64_t{count};
  std::string cmap = Bytes({U16(0), U16(count)});
  for (int i = 0; i < count; ++i) cmap += Bytes({U16(kRecords[i][0]), U16(kRecords[i][1]), U32(subtableAt)});
  return cmap + OverlappingFormat4(1, aRange);
}

inline std::string SharedCmapSubtable() {
  // Four encoding records sharing one subtable of segments that each cover
  // the whole of the Basic Multilingual Plane.
  const std::string subtable = RepeatedSegmentsFormat4(69, 0xFFFE, 0);
  return Bytes({U16(0), U16(4), U16(0), U16(3), U32(36), U16(0), U16(4), U32(36), U16(3), U16(1), U32(36), U16(3),
                U16(10), U32(36)}) +
         subtable;
}


}  // namespace quillane::sharing_fixtures
