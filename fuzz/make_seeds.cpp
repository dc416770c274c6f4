// Writes the seed corpora of the fuzz targets: for each target a folder
// (named after the target without "fuzz_") of small valid inputs made by the
// program's own writers, the builders the tests use and the tests' fixture
// files. Usage: make_seeds <output folder>
// (The TIFF writer of the image tests comes with GoogleTest's assertions.)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/controls/text_samples.h"
#include "font/container/font_container.h"
#include "font/files/data_sharing_fixtures.h"
#include "font/files/layout_sharing_fixtures.h"
#include "font/files/shared_structure_fixtures.h"
#include "font/files/test_font.h"
#include "font/container/glyph_container.h"
#include "font/glyph/name_table.h"
#include "font/geometry/outline_contours.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/variation_axes.h"
#include "platform/image_codecs.h"
#include "platform/image_test_support.h"
#include "platform/pe_fixture.h"
#include "platform/registry_store.h"
#include "runtime/services/system_utils.h"
#include "runtime/settings/application_settings.h"
#include "runtime/streams/compression.h"
#include "runtime/streams/resource_format.h"
#include "templates/font_template.h"
#include "templates/font_templates.h"
#include "translation/language_file.h"
#include "translation/translator_repository.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;

fs::path gOut;

std::vector<uint8_t> FileBytes(const fs::path& aFile) {
  std::ifstream in(aFile, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Seed(const std::string& aTarget, const std::string& aName, const void* aData, size_t aSize) {
  const fs::path folder = gOut / aTarget;
  fs::create_directories(folder);
  std::ofstream(folder / aName, std::ios::binary).write(static_cast<const char*>(aData), static_cast<std::streamsize>(aSize));
}
void Seed(const std::string& aTarget, const std::string& aName, const std::vector<uint8_t>& aBytes) {
  Seed(aTarget, aName, aBytes.data(), aBytes.size());
}
void Seed(const std::string& aTarget, const std::string& aName, const std::string& aBytes) {
  Seed(aTarget, aName, aBytes.data(), aBytes.size());
}
void Seed(const std::string& aTarget, const std::string& aName, TMemoryStream& aStream) {
  Seed(aTarget, aName, aStream.Memory(), static_cast<size_t>(aStream.Size()));
}
// The stream's bytes after a leading selector byte.
void SeedWithSelector(const std::string& aTarget, const std::string& aName, uint8_t aSelector,
                      TMemoryStream& aStream) {
  std::vector<uint8_t> bytes{aSelector};
  bytes.insert(bytes.end(), aStream.Memory(), aStream.Memory() + aStream.Size());
  Seed(aTarget, aName, bytes);
}
void SeedFile(const std::string& aTarget, const std::string& aName, const fs::path& aFile) {
  Seed(aTarget, aName, FileBytes(aFile));
}

// ---- page images

// A small page: white with a black frame, a grey bar and a few colours.
TBitmap32 Page(int32_t aWidth, int32_t aHeight) {
  TBitmap32 page(aWidth, aHeight);
  page.Clear(clWhite32);
  for (int32_t x = 0; x < aWidth; ++x) {
    page.SetPixel(x, 0, clBlack32);
    page.SetPixel(x, aHeight - 1, clBlack32);
  }
  for (int32_t y = 0; y < aHeight; ++y) {
    page.SetPixel(0, y, clBlack32);
    page.SetPixel(aWidth - 1, y, clBlack32);
  }
  for (int32_t x = 2; x < aWidth - 2; ++x) page.SetPixel(x, aHeight / 2, Color32(128, 128, 128));
  page.SetPixel(2, 2, Color32(200, 30, 40));
  page.SetPixel(3, 2, Color32(20, 160, 40));
  return page;
}

void ImageSeeds(const fs::path& aScratch) {
  const TBitmap32 page = Page(12, 9);
  Seed("image", "page.bmp", EncodeBmp(page, 300));
  Seed("image", "page32.bmp", EncodeBmp(page, -1, 32));
  Seed("image", "page.gif", EncodeGif(page, "Quillane"));
  Seed("image", "page.jpg", EncodeJpeg(page, 75, 300));
  Seed("image", "page.png", EncodePng(page));
  // Rows of more than 16 KiB in all: the writer then declares zlib's full
  // window, which sends the file through the whole-buffer inflater.
  Seed("image", "page_wide.png", EncodePng(Page(100, 60)));
  const fs::path rgb = aScratch / "rgb.tif";
  const fs::path bilevel = aScratch / "bilevel.tif";
  test_support::WriteTiff(rgb.string(), {{page, false}, {Page(5, 4), false}});
  SeedFile("image", "pages.tif", rgb);
  test_support::WriteTiff(bilevel.string(), {{Page(16, 8), true}});
  SeedFile("image", "bilevel.tif", bilevel);
}

// ---- outlines

std::unique_ptr<TContour> MakeContour(std::initializer_list<std::tuple<double, double, bool>> aPoints,
                                      TBezierCurve aCurve = bcQuadraticTTF) {
  auto contour = std::make_unique<TContour>(aCurve);
  for (const auto& [x, y, on] : aPoints) contour->AddCopy(TTrueTypePoint({x, y}, on));
  return contour;
}

// An "o": an outer contour with curves and a counter inside it.
void AddLetterO(TOutlineBase& aOutline) {
  aOutline.Elements().AddPath(MakeContour({{250, 0, true},
                                           {50, 0, false},
                                           {50, 500, false},
                                           {250, 500, true},
                                           {450, 500, false},
                                           {450, 0, false}}));
  aOutline.Elements().AddPath(MakeContour({{250, 100, true}, {350, 100, false}, {350, 400, false},
                                           {250, 400, true}, {150, 400, false}, {150, 100, false}}));
}

// One structure reached many ways, small enough for the fuzzer to grow:
// components placing a shared glyph, SVG records naming one document, COLR
// runs shared by many base glyphs, cmap ranges that cover one another.
// One table of a font file.
std::string TableOf(const std::string& aFont, const std::string& aTag) {
  TMemoryStream stream;
  stream.WriteBuffer(aFont);
  stream.SetPosition(0);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(stream);
  const std::string* table = sfnt.Find(aTag);
  if (table == nullptr) throw std::runtime_error("no " + aTag + " table in a sharing fixture");
  return *table;
}

// A table after the font_table target's selector byte of its tag.
std::string ForFontTable(const std::string& aTag, const std::string& aTable) {
  static const std::vector<std::string> kTags = {
      "cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post", "loca", "glyf", "CFF ", "CFF2", "kern", "GDEF",
      "GSUB", "GPOS", "fvar", "avar", "gvar", "HVAR", "MVAR", "STAT", "COLR", "CPAL", "SVG ", "gasp", "vmtx"};
  const auto at = std::find(kTags.begin(), kTags.end(), aTag);
  if (at == kTags.end()) throw std::runtime_error("the font_table target replaces no " + aTag + " table");
  return std::string(1, static_cast<char>(at - kTags.begin())) + aTable;
}

// The same font in both whole-font targets.
void SeedFont(const std::string& aName, const std::string& aFont) {
  Seed("font_import", aName, aFont);
  Seed("font_road", aName, aFont);
}

// A collection of aMembers members that are all one font: every offset of
// the header leads to the same table directory.
std::string CollectionOfOneFont(const std::string& aFont, int aMembers) {
  const uint32_t directoryAt = 12 + 4 * static_cast<uint32_t>(aMembers);
  std::string font = aFont;
  const auto u32 = [&](size_t aAt) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(font[aAt + i]);
    return value;
  };
  const auto put32 = [](std::string& aOut, size_t aAt, uint32_t aValue) {
    for (size_t i = 0; i < 4; ++i) aOut[aAt + i] = static_cast<char>(aValue >> (24 - 8 * i));
  };
  const size_t tables = static_cast<uint8_t>(font[4]) << 8 | static_cast<uint8_t>(font[5]);
  for (size_t i = 0; i < tables; ++i) put32(font, 12 + 16 * i + 8, u32(12 + 16 * i + 8) + directoryAt);
  std::string header = "ttcf" + std::string(4 + 4 * (1 + static_cast<size_t>(aMembers)), '\0');
  put32(header, 4, 0x00010000);
  put32(header, 8, static_cast<uint32_t>(aMembers));
  for (int m = 0; m < aMembers; ++m) put32(header, 12 + 4 * static_cast<size_t>(m), directoryAt);
  return header + font;
}

void SharingSeeds() {
  using namespace sharing_fixtures;
  Seed("collection", "one-font-many-members", CollectionOfOneFont(FontWithTables({}), 8));
  const std::string components = SharedComponentsFont(6);
  const std::string svgDocument = SharedSvgDocument(8, 512);
  const std::string layerRun = SharedLayerRunFont(8, 4);
  const std::string cmapSubtable = SharedCmapSubtable();
  SeedFont("shared-components", components);
  SeedFont("shared-svg-document", FontWithTable("SVG ", svgDocument));
  SeedFont("shared-layer-run", layerRun);
  SeedFont("shared-cmap-subtable", FontWithTable("cmap", cmapSubtable));
  Seed("font_table", "svg-shared-document", ForFontTable("SVG ", svgDocument));
  Seed("font_table", "colr-shared-layer-run", ForFontTable("COLR", TableOf(layerRun, "COLR")));
  Seed("font_table", "cmap-shared-subtable", ForFontTable("cmap", cmapSubtable));
  // The colour target's selectors: 0 COLR, 2 SVG.
  Seed("colour", "colr-shared-layer-run", std::string(1, '\0') + TableOf(layerRun, "COLR"));
  Seed("colour", "svg-shared-document", std::string(1, '\2') + svgDocument);
  // The cmap target's glyph count (none: the reader's own), then the table.
  const std::string noGlyphCount(2, '\0');
  Seed("cmap", "shared-subtable", noGlyphCount + cmapSubtable);
  Seed("cmap", "format4-overlapping", noGlyphCount + CmapOf(OverlappingFormat4(8, 16)));
  Seed("cmap", "format12-overlapping", noGlyphCount + CmapOf(OverlappingGroups(12, 8, 16), 3, 10));
  Seed("cmap", "format13-overlapping", noGlyphCount + CmapOf(OverlappingGroups(13, 8, 16), 3, 10));
  Seed("cmap", "format14-shared-default", noGlyphCount + CmapOf(SharedDefaultUVS(8, 16), 0, 5));
}

// Shared data the table readers follow: subroutines called from every
// glyph or nested two calls deep, FDSelect and charset ranges over the same
// glyphs, VarData rows named by every subtable, glyph variations naming
// shared peaks and shared point numbers, palettes over one set of
// colours, name records of one string, project glyphs placing one another
// twice or read from one record, template ranges naming the same characters.
void DataSharingSeeds() {
  using namespace sharing_fixtures;
  const std::string localSubroutine = SharedSubroutineCff(8, 8, 4, false);
  const std::string globalSubroutine = SharedSubroutineCff(8, 8, 4, true);
  const std::string nested = NestedSubroutineCff(8, true);
  const std::string fdSelect = OverlappingFDSelectCff(8, 8);
  // The cff target's selector: even for CFF.
  Seed("cff", "shared-local-subroutine", std::string(1, '\0') + localSubroutine);
  Seed("cff", "shared-global-subroutine", std::string(1, '\0') + globalSubroutine);
  Seed("cff", "nested-subroutines", std::string(1, '\0') + nested);
  Seed("cff", "overlapping-fdselect-charset", std::string(1, '\0') + fdSelect);
  SeedFont("cff-shared-subroutine", CffFont(globalSubroutine, 8));
  // The font_table target's CFF font (bit 7) with its CFF table replaced.
  Seed("font_table", "cff-shared-subroutine", std::string(1, static_cast<char>(0x80 | 10)) + SharedSubroutineCff(6, 8, 4, true));
  SeedFont("cff-overlapping-fdselect", CffFont(fdSelect, 8));
  // One axis (selector 0).
  Seed("item_variation_store", "shared-vardata", std::string(1, '\0') + SharedVarData(8, 8, 4));
  SeedFont("gvar-shared-tuples-and-points", SharedGvarTuplesFont(4));
  const std::string palettes = OverlappingPalettes(8, 8);
  Seed("colour", "cpal-overlapping-palettes", std::string(1, '\1') + palettes);
  Seed("font_table", "cpal-overlapping-palettes", ForFontTable("CPAL", palettes));
  const std::string names = SharedNameString(16, 64);
  Seed("name_table", "shared-string", names);
  Seed("font_table", "name-shared-string", ForFontTable("name", names));
  Seed("project_stream", "shared-components", SharedComponentsProject(6));
  Seed("project_stream", "glyph-read-again", ProjectRereadingAGlyph(8, 16));
  Seed("templates", "overlapping-ranges", std::string(1, '\0') + OverlappingTemplateRanges(8, 64));
}

// Layout tables whose records reach one structure many ways: lookup records
// calling one lookup, rule offsets to one rule, subtables naming one
// coverage, class definition, anchor or mark array, scripts, language
// systems and features sharing their tables.
void LayoutSharingSeeds() {
  using namespace layout_fixtures;
  const std::vector<std::pair<std::string, std::string>> tables = {
      {"GSUB", ContextRecordsCallingOneLookupGSUB(8, 4)},
      {"GSUB", ChainRulesSharingOneRuleGSUB(8, 4)},
      {"GSUB", CoverageSharedInAChainGSUB(8, 4)},
      {"GPOS", CoverageSharedBySubtablesGPOS(8, 4)},
      {"GPOS", ClassDefSharedBySubtablesGPOS(8, 4)},
      {"GSUB", ClassDefSharedByChainSubtablesGSUB(8, 4)},
      {"GPOS", AnchorSharedByBaseRecordsGPOS(4, 8)},
      {"GPOS", MarkArraysSharedBySubtablesGPOS(8, 2)},
      {"GPOS", SharedRecordsGPOS(8, 8, {0}, 1, false, {0})},
      {"GPOS", SharedRecordsGPOS(1, 1, Indices(8, 0, 1), 8, true, Indices(8, 0, 1), 8)}};
  const std::vector<std::string> names = {"context-records-one-lookup", "chain-rules-one-rule",
                                          "chain-coverages-one-coverage", "subtables-one-coverage",
                                          "subtables-one-classdef", "chain-subtables-one-classdef",
                                          "base-records-one-anchor", "subtables-one-mark-array",
                                          "scripts-languages-features-shared", "features-lookups-shared"};
  for (size_t i = 0; i < tables.size(); ++i) {
    const auto& [tag, table] = tables[i];
    // The layout target's selector: 1 GSUB, 2 GPOS.
    Seed("layout", names[i], std::string(1, tag == "GSUB" ? '\1' : '\2') + table);
    Seed("font_table", names[i], ForFontTable(tag, table));
    SeedFont(names[i], sharing_fixtures::FontWithTable(tag, table));
  }
}

void GlyfSeeds() {
  TFontContainer font;
  for (int i = 0; i < 3; ++i) font.AddGlyph()->SetName("g" + std::to_string(i));
  TOutlineBase& simple = *font.Glyph(0)->MainOutline();
  AddLetterO(simple);
  simple.InstructionStream().WriteBuffer("\xB0\x05", 2);
  TMemoryStream record;
  simple.SaveToStreamTTF(record, true, true, false);
  Seed("glyf", "simple", record);

  TOutlineBase& square = *font.Glyph(1)->MainOutline();
  square.Elements().AddPath(MakeContour({{0, 0, true}, {0, 10, true}, {10, 10, true}, {10, 0, true}}));
  TOutlineBase& composite = *font.Glyph(2)->MainOutline();
  TCompositeMember& first = composite.Elements().AddComponent()->Component();
  first.ConnectGlyph(font.Glyph(0));
  first.offsetX = 10;
  first.offsetY = -20;
  first.UseMetrics = true;
  TCompositeMember& second = composite.Elements().AddComponent()->Component();
  second.ConnectGlyph(font.Glyph(1));
  second.SetMatrix(TCM{{{0.5, 0.25, 200}, {0, 0.75, 0}, {0, 0, 1}}});
  composite.InstructionStream().WriteBuffer("\xB0\x01", 2);
  TMemoryStream compositeRecord;
  composite.SaveToStreamTTF(compositeRecord, false, true, false);
  Seed("glyf", "composite", compositeRecord);

  // Point-matched components in bytes and words, two-by-two scales and
  // instructions, as the reader's test spells them.
  Seed("glyf", "matched", std::vector<uint8_t>{0xFF, 0xFF, 0, 1, 0, 2, 0, 3, 0, 4,
                                               0x02, 0x2E, 0x00, 0x05, 0xF6, 0x14, 0x20, 0x00,
                                               0x00, 0xA0, 0x00, 0x06, 0xC8, 0x07,
                                               0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00,
                                               0x01, 0x01, 0x00, 0x09, 0x01, 0x2C, 0x03, 0xE8,
                                               0x00, 0x02, 0xB0, 0x01});
}

// ---- points made from little

// A simple glyph record of one contour of aPoints points (at most 65,535)
// that has no coordinate bytes: every flag is 0x39 (on the curve, x and y
// the same as the point before, repeated), so a flag and its count make up
// to 256 points, 128 points a byte.
std::string FlagRepeatedGlyph(int aPoints) {
  using namespace sharing_fixtures;
  std::string record = Bytes({U16(1), U16(0), U16(0), U16(0), U16(0), U16(aPoints - 1), U16(0)});
  for (int left = aPoints; left > 0; left -= 256) record += Bytes({U8(0x39), U8(std::min(left, 256) - 1)});
  return record;
}

// A composite record placing glyph aGlyph aCopies times (byte offsets).
std::string CompositeOfCopies(int aGlyph, int aCopies) {
  using namespace sharing_fixtures;
  std::string record = Bytes({U16(-1), U16(0), U16(0), U16(0), U16(0)});
  for (int c = 0; c < aCopies; ++c) {
    // ARGS_ARE_XY_VALUES, ROUND_XY_TO_GRID, MORE_COMPONENTS but on the last.
    const int flags = 0x0002 | 0x0004 | (c + 1 < aCopies ? 0x0020 : 0);
    record += Bytes({U16(flags), U16(aGlyph), U8(c), U8(0)});
  }
  return record;
}

// The test font with aLarge glyphs of one contour of aPoints points from
// repeated flags (FlagRepeatedGlyph, about 520 bytes for 65,535) and
// aComposites composites each placing the first of them aCopies times: a
// point bomb either way, 128 points a byte, or aPoints from every 4-byte
// component. (The font is saved with squares in place of the large
// glyphs, and their records are then put in the glyf table.)
std::string LargeGlyphsFont(int aPoints, int aLarge, int aComposites, int aCopies) {
  using namespace sharing_fixtures;
  constexpr int kMark = 777;  // the squares' size, to find their records
  TFontContainer font;
  test_font::MakeTestFont(font);
  font.BeginUpdate();
  std::vector<TGlyphContainer*> large;
  for (int k = 0; k < aLarge; ++k) {
    TGlyphContainer& glyph = test_font::AddGlyph(font, "large" + std::to_string(k), 0xE100 + k, 500);
    test_font::Outline(glyph).Elements().AddPath(
        test_font::Contour({{0, 0}, {0, kMark}, {kMark, kMark}, {kMark, 0}}));
    large.push_back(&glyph);
  }
  for (int c = 0; c < aComposites; ++c) {
    TGlyphContainer& glyph = test_font::AddGlyph(font, "copies" + std::to_string(c), 0xE200 + c, 500);
    for (int i = 0; i < aCopies; ++i) test_font::AddComponent(glyph, *large.front(), 10 * i, 0);
  }
  font.EndUpdate(false);
  std::string saved;
  {
    const TFlattenSetting keepComponents(false);
    saved = SavedFont(font);
  }
  TMemoryStream stream;
  stream.WriteBuffer(saved);
  stream.SetPosition(0);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(stream);
  std::string& head = *sfnt.Find("head");
  std::string& maxp = *sfnt.Find("maxp");
  std::string& loca = *sfnt.Find("loca");
  std::string& glyf = *sfnt.Find("glyf");
  const bool longOffsets = table_testing::ValueAt(head, 50, 2) != 0;
  const uint32_t glyphs = table_testing::ValueAt(maxp, 4, 2);
  const auto offset = [&](uint32_t aGlyph) -> size_t {
    return longOffsets ? table_testing::ValueAt(loca, 4 * size_t{aGlyph}, 4)
                       : 2 * size_t{table_testing::ValueAt(loca, 2 * size_t{aGlyph}, 2)};
  };
  const std::string square = Bytes({U16(1), U16(0), U16(0), U16(kMark), U16(kMark)});
  const std::string largeRecord = FlagRepeatedGlyph(aPoints);
  std::string newGlyf;
  std::string newLoca = Bytes({U32(0)});
  int replaced = 0;
  for (uint32_t g = 0; g < glyphs; ++g) {
    std::string record = glyf.substr(offset(g), offset(g + 1) - offset(g));
    if (record.compare(0, square.size(), square) == 0) {
      record = largeRecord;
      ++replaced;
    }
    newGlyf += record;
    if (newGlyf.size() % 2 != 0) newGlyf += '\0';
    newLoca += Bytes({U32(static_cast<int64_t>(newGlyf.size()))});
  }
  if (replaced != aLarge) throw std::runtime_error("the large glyphs' squares were not found in the saved font");
  glyf = newGlyf;
  loca = newLoca;
  head.replace(50, 2, Bytes({U16(1)}));
  // What the glyphs hold, as far as maxp's fields can say it.
  maxp.replace(6, 6, Bytes({U16(aPoints), U16(1), U16(std::min(aPoints * int64_t{aCopies}, int64_t{0xFFFF}))}));
  maxp.replace(28, 4, Bytes({U16(std::max(aCopies, 1)), U16(aComposites > 0 ? 1 : 0)}));
  sfnt.Write(stream);
  return StreamBytes(stream);
}

// Glyphs whose points cost far more than their bytes: one 65,535-point
// contour from repeated flags, several of them, and composites of ten
// copies of one (which no glyf table can hold flattened), also of a
// 16,384-point glyph that a small font's import can afford, so that the
// copies reach the save.
void PointSeeds() {
  Seed("glyf", "flag-repeated-points", FlagRepeatedGlyph(65535));
  Seed("glyf", "composite-of-copies", CompositeOfCopies(0, 10));
  SeedFont("flag-repeated-points", LargeGlyphsFont(65535, 4, 0, 0));
  SeedFont("composites-of-large-glyph", LargeGlyphsFont(65535, 1, 2, 10));
  SeedFont("composites-of-16k-point-glyph", LargeGlyphsFont(16384, 1, 2, 10));
}

// A CFF or CFF2 table of aGlyphs glyphs, each calling subroutine 0 of a tree
// aDepth deep in which every subroutine calls the next aFanOut times (local
// and global subroutines taking turns) and the last is empty: a glyph is
// aFanOut^(aDepth - 1) calls and returns that draw nothing.
sharing_fixtures::TCffParts EmptySubroutineTree(int aGlyphs, int aDepth, int aFanOut, bool aCff2) {
  using namespace sharing_fixtures;
  TCffParts parts;
  const int global = (aDepth + 1) / 2;
  const int local = aDepth - global;
  const auto call = [&](int aLevel) {
    return aLevel % 2 == 0 ? CharStringOp({SubrOperand(aLevel / 2, global)}, kCsCallGSubr)
                           : CharStringOp({SubrOperand(aLevel / 2, local)}, kCsCallSubr);
  };
  const std::string ending = aCff2 ? "" : CharStringOp({}, kCsReturn);
  for (int level = 0; level < aDepth; ++level) {
    std::string body;
    for (int c = 0; level + 1 < aDepth && c < aFanOut; ++c) body += call(level + 1);
    (level % 2 == 0 ? parts.Global : parts.Local).push_back(body + ending);
  }
  const std::string glyph =
      CharStringOp({0, 0}, kCsRMoveTo) + call(0) + CharStringOp({10, 0}, kCsRLineTo) + (aCff2 ? "" : CharStringOp({}, kCsEndChar));
  parts.CharStrings.assign(static_cast<size_t>(aGlyphs), glyph);
  return parts;
}

// Charstrings that are almost all calls of empty subroutines, deep and
// wide: the work is in the operators, not in anything drawn.
void EmptySubroutineTreeSeeds() {
  using namespace sharing_fixtures;
  struct TTree {
    const char* Name;
    int Depth;
    int FanOut;
  };
  for (const TTree& tree : {TTree{"deep", 10, 3}, TTree{"wide", 4, 24}}) {
    const std::string name = std::string("empty-subroutine-tree-") + tree.Name;
    const std::string cff = EmptySubroutineTree(8, tree.Depth, tree.FanOut, false).Build();
    // The cff target's selector: even for CFF, odd for CFF2.
    Seed("cff", name, std::string(1, '\0') + cff);
    Seed("cff", name + "-cff2", std::string(1, '\1') + EmptySubroutineTree(8, tree.Depth, tree.FanOut, true).BuildCff2());
    SeedFont(name, CffFont(cff, 8));
    // The font_table target's CFF font (bit 7) with its CFF table replaced.
    Seed("font_table", name, std::string(1, static_cast<char>(0x80 | 10)) +
                                 EmptySubroutineTree(6, tree.Depth, tree.FanOut, false).Build());
  }
}

void WriteBox(TStream& aStream) {
  for (double value : {0.0, 0.0, 500.0, 500.0}) WriteDouble(aStream, value);
}

void ContourStreamSeeds() {
  TOutlineBase outline(nullptr);
  AddLetterO(outline);
  outline.Elements().AddPath(MakeContour({{600, 0, true}, {600, 300, false}, {700, 300, false}, {800, 0, true}},
                                         bcCubicCFF));
  outline.InstructionStream().WriteBuffer("\xB0\x05", 2);

  // 0: the export copy (current version).
  TMemoryStream precise;
  outline.PreciseSaveToStreamEx(precise);
  SeedWithSelector("contour_stream", "precise", 0, precise);

  // 1: the older export copy of versions 7 and 8 (four boxes, overlap,
  // outdated flag, contours in the internal form, instructions) and of
  // versions up to 6 (one box, contours, 16-bit instruction length).
  TMemoryStream old;
  WriteUInt8(old, 1);
  for (int i = 0; i < 4; ++i) WriteBox(old);
  WriteUInt8(old, 0);
  WriteBoolean(old, true);
  WriteInt16BE(old, 2);
  for (int i = 0; i < 2; ++i) outline.Elements().OutlineContours()[i]->SaveToStream(old);
  TMemoryStream instructions;
  instructions.WriteBuffer("\xB0\x05", 2);
  WriteSizedStream(old, instructions);
  SeedWithSelector("contour_stream", "old_v8", 1 + 4 * 7, old);

  TMemoryStream older;
  WriteUInt8(older, 1);
  WriteInt16BE(older, 2);
  WriteBox(older);
  for (int i = 0; i < 2; ++i) outline.Elements().OutlineContours()[i]->SaveToStream(older);
  WriteUInt16BE(older, 0);
  SeedWithSelector("contour_stream", "old_v6", 1 + 4 * 5, older);

  // 2: the project form, version 5.
  TMemoryStream project;
  WriteUInt16BE(project, 1);
  WriteBox(project);
  WriteInt32BE(project, 3);
  for (TContour* contour : outline.Elements().OutlineContours()) contour->SaveToProjectStream(project);
  WriteSizedStream(project, instructions);
  WriteUInt8(project, 0);
  SeedWithSelector("contour_stream", "project_v5", 2 + 4 * 4, project);

  // 3: the universal form.
  TMemoryStream universal;
  outline.SaveToUniversalStream(universal);
  SeedWithSelector("contour_stream", "universal", 3, universal);
}

// ---- font tables and variation data

void NameTableSeeds() {
  TTableName table;
  table.SetNameString(3, 1, 0x409, 1, u"Quillane Hand");
  table.SetNameString(3, 1, 0x409, 2, u"Regular");
  table.SetNameString(3, 1, 0x409, 4, u"Quillane Hand Regular");
  table.SetNameString(3, 1, 0x409, 6, u"QuillaneHand-Regular");
  table.SetNameString(3, 1, 0x407, 2, u"Standard");
  table.SetNameString(3, 1, 0x409, 256, u"Weight");
  table.SetNameString(1, 0, 0, 1, u"Quillane Hand");
  table.SetNameString(0, 4, 0, 1, u"Quillane \U0001F58B");
  TMemoryStream stream;
  table.SaveToStream(stream);
  Seed("name_table", "names", stream);
}

void SetRange(TVariationAxis& aAxis, const char* aTag, double aMin, double aDef, double aMax) {
  aAxis.InitByTag(aTag);
  aAxis.minValue = aMin;
  aAxis.defaultValue = aDef;
  aAxis.maxValue = aMax;
}

void AvarSeeds() {
  // The ranges match the target's axes: wght 100/400/900, wdth 100/100/200.
  TVariationAxis weight;
  SetRange(weight, "wght", 100, 400, 900);
  weight.AddMap(100, 100);
  weight.AddMap(250, 200);
  weight.AddMap(400, 400);
  weight.AddMap(900, 900);
  TVariationAxis width;
  SetRange(width, "wdth", 100, 100, 200);
  width.AddMap(100, 100);
  width.AddMap(150, 170);
  width.AddMap(200, 200);
  TMemoryStream table;
  WriteUInt16BE(table, 1);
  WriteUInt16BE(table, 0);
  WriteUInt16BE(table, 0);
  WriteUInt16BE(table, 2);
  weight.SaveValueMapsToStream(table);
  width.SaveValueMapsToStream(table);
  Seed("avar", "two_axes", table);
}

void ProjectAxesSeeds() {
  TVariationAxes axes;
  SetRange(axes.AddVariationAxis(-1), "wght", 100, 400, 900);
  SetRange(axes.AddVariationAxis(-1), "wdth", 75, 100, 100);
  SetRange(axes.AddVariationAxis(-1), "opsz", 8, 12, 72);
  axes.Items(0).AddMap(100, 100);
  axes.Items(0).AddMap(400, 300);
  axes.Items(0).AddMap(900, 900);
  axes.Items(2).axisUsed = false;
  axes.RebuildIds();

  TFontMasters masters(&axes);
  TFontMaster& regular = masters.AddDefault();
  regular.SetName("Regular");
  regular.SetNote("note");
  TVarTuple boldTuple;
  boldTuple.AddRange({1.0, 0.0});
  TFontMaster& bold = masters.AddMaster(boldTuple);
  bold.SetName("Bold");
  bold.SetVisible(true);
  TVarTuple midTuple;
  midTuple.AddRange({0.5, -0.5});
  masters.ForceIntermediate(masters.AddMaster(midTuple));

  TMemoryStream stream;
  axes.SaveToProjectStream(stream);
  Seed("project_axes", "axes", stream);
  masters.SaveToProjectStream(stream);
  Seed("project_axes", "axes_and_masters", stream);
}

// ---- files of the runtime and the translation system

void SettingsSeeds(const fs::path& aScratch) {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    ::setenv(name, (aScratch / name).c_str(), 1);
  ::setenv("XDG_DOCUMENTS_DIR", (aScratch / "Documents").c_str(), 1);
  TAppSettings settings;
  settings.RunCounter = 3;
  settings.LastKnownFolderSaveFont = "/home/someone/Fonts";
  settings.SaveToFile();
  SeedFile("settings", "settings.json", fs::path(TSystemUtils::GetSettingsFolder()) / "settings.json");
}

void LanguageFileSeeds(const fs::path& aScratch) {
  TLanguageFileHeader header;
  header.Application = "Quillane";
  header.Author = "Orvanta";
  header.Contributors = "A <a@b>, B";
  header.Description = "Deutsch";
  header.Locale = "de";
  header.PluralForms = TPluralForms::Form3e;
  const fs::path file = aScratch / "lang.de";
  SaveLanguageFile(file.string(), header,
                   {{"Forms.OptionsForm.cbLanguage.Hint", "Die Sprache der \"Oberfl\xC3\xA4" "che\""},
                    {"Forms.OptionsForm.cbLanguage.Items[0]", "Deutsch"},
                    {"Forms.OptionsForm.cbLanguage.Items[1]", "Englisch"},
                    {"Globals.btnOK", "OK"},
                    {"Snippets.Saved", "Gespeichert:\r\n%s"},
                    {"NumberSnippets.Files.Forms[0]", "%d Datei"},
                    {"NumberSnippets.Files.Forms[1]", "%d Dateien"},
                    {"Forms.Main.edName.TextPrompt", "Name"}});
  SeedFile("language_file", "lang.de", file);
}

void MasterFileSeeds(const fs::path& aScratch) {
  TTranslationRepository repository;
  repository.SetApplication("Quillane");
  repository.SetAuthor("Orvanta & friends");
  TLanguages& sets = repository.LanguageDefinitions();
  sets.Add(TLanguageInfo("en", "English", TPluralForms::Form2a, "", TLangSetState::Default));
  sets.Add(TLanguageInfo("de", "Deutsch", TPluralForms::Form2a, "A <a@b>, B", TLangSetState::Included));
  sets.Add(TLanguageInfo("pl", "", TPluralForms::Form3e, "", TLangSetState::Excluded));
  TTranslationElement* info = repository.ForceElement("Forms.Main.lblInfo");
  info->SetSize(120, 40);
  info->SetWordWrap(true);
  TTranslationProperties& properties = info->Properties();
  properties.ForceUsed("Text", "Line one\r\nline \"two\" & <three>\r\n");
  properties.ForceProperty("Text")->Translations().AddSet("de", "Zeile eins\r\n  Zeile zwei  ");
  properties.ForceUsed("Hint", "  ");
  properties.MarkUnused("Hint");
  properties.ForceUsed("Items[0]", "");
  repository.AddIgnoredElement("Forms.Main.btnZ")->Properties().ForceUsed("Text", "Z");
  repository.ForceElement("Forms.Main.btnA")->SetItemState(TItemState::Unused);
  repository.CollectSnippet(TSnippetRec{"Saved", "Saved: %s"});
  repository.CollectNumberSnippet(TNumberSnippetRec{"Files", "%d file", "%d files"});
  const fs::path file = aScratch / "master.xml";
  repository.SaveToMasterFile(file.string());
  SeedFile("master_file", "master.xml", file);
}

void RegistrySeeds(const fs::path& aScratch) {
  const fs::path file = aScratch / "registry";
  TRegistryStore store(file.string());
  const std::string key = "Software\\Orvanta\\Quillane";
  store.WriteString(key, "Name", "a \"quoted\"\ttext\n");
  store.WriteInteger(key, "Count", -5);
  store.WriteBinary(key, "Placement", {0x2c, 0, 0, 0, 2, 0});
  store.WriteString(key + "\\Sub", "Other", "x");
  SeedFile("registry_store", "registry", file);
}

void ResourceSeeds() {
  const fs::path fixtures = fs::path(QUILLANE_FIXTURES_DIR) / "resource_groups";
  std::vector<TResourceGroupEntry> entries;
  for (const char* name : {"a.bin", "B.bin", "inline.txt"}) {
    const std::vector<uint8_t> bytes = FileBytes(fixtures / name);
    entries.push_back(TResourceGroupEntry{name, std::string("data/") + name, std::string(bytes.begin(), bytes.end())});
  }
  Seed("resource_group", "group", BuildResourceGroupData(entries));
  const std::vector<uint8_t> text = FileBytes(fixtures / "inline.txt");
  Seed("resource_group", "inline", BuildResourceInlineData(std::string(text.begin(), text.end())));

  TMemoryStream compressed;
  compressed.WriteBuffer(BuildResourceGroupContent(entries));
  CompressMemoryStream(compressed);
  Seed("decompression", "group", compressed);
  TMemoryStream empty;
  CompressMemoryStream(empty);
  Seed("decompression", "empty", empty);
}

void PeSeeds() {
  testing::TPeFixture fixture;
  fixture.Major = 9;
  fixture.Minor = 1;
  fixture.Release = 2;
  fixture.Build = 345;
  fixture.Strings = {{u"FileVersion", u"9.1.2.345"}, {u"ProductName", u"Quillane"}, {u"CompanyName", u"Orvanta"}};
  Seed("pe_version", "version.exe", testing::BuildPeFile(fixture));
}

void KerningClassSeeds() {
  Seed("kerning_classes", "classes", "Kern;l;A,B,C;\r\nRight;r;$0041,\"B\",C;\r\nGroup;both;@Kern,@Right;\r\n");
  Seed("kerning_classes", "comment", "\xEF\xBB\xBF# comment\r\n\r\nX;L;A B,C;x\r\n");
}

void ProjectStreamSeeds() {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TMemoryStream stream;
  font.SaveToProjectStreamEx(stream);
  Seed("project_stream", "test_font", stream);
}

// Each built-in template as a document (selector 0), and all of them as a
// templates file (selector 1).
void TemplateSeeds() {
  TFontTemplates templates;
  templates.AddBuiltInTemplates();
  for (int32_t i = 0; i < templates.Count(); ++i) {
    templates.GetItem(i).ReadOnly = false;
    TMemoryStream document;
    templates.GetItem(i).SaveToStream(document);
    SeedWithSelector("templates", "template_" + std::to_string(i), 0, document);
  }
  TMemoryStream file;
  templates.SaveToStream(file);
  SeedWithSelector("templates", "templates_dat", 1, file);
}

void ExportOptionsSeeds() {
  Seed("export_options", "every_option",
       "[Export]\r\ninstances=2\r\noutlinefmt=1\r\ncomponents=1\r\ncontours=1\r\ncolor=1\r\n");
  Seed("export_options", "other_section", "[Web]\r\ninstances=4\r\noutlinefmt=0\r\ncolor=2\r\n");
}

// The application's readers: the rich-text markup of its messages, the text
// samples as the settings keep them, the update check's reply.
void ApplicationSeeds() {
  Seed("rich_text", "message",
       "[h1]Quillane[/h1][br][h2]Update failed[/h2][br][br]The installation [b]stopped[/b].\r\n"
       "[li]one[li]two[hr][a=https://example.org/help]Help[/a] [j=retry]Try again[/j] [control=btn]\n");
  Seed("rich_text", "unclosed", "[h1]open [a=x]link [j=y]action [h2]sub");
  TSampleList samples(TAppTarget::atQuillane);
  samples.RestoreDefaults();
  Seed("text_samples", "defaults", samples.Serialize2());
  samples.Clear();
  TTextSample& sample = samples.Add();
  sample.SetTitle(u"Two");
  sample.SetText(u"Hamburgefonstiv \U0001F600");
  samples.SetItemIndex(0);
  samples.SetCurrentText(u"custom");
  Seed("text_samples", "one_sample", samples.Serialize2());
  Seed("update_reply", "installers",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<versioninfo version=\"0.1\"><haveupdate>true</haveupdate>"
       "<updateinfo> A new version. </updateinfo>"
       "<installer id=\"1\" version=\"2.0.1\"><url>https://example.org/q.deb</url>"
       "<signature>c2lnbmF0dXJl</signature><nocache>1</nocache></installer>"
       "<installer id=\"2\" version=\"2.0\"><url>u</url></installer></versioninfo>");
  Seed("update_reply", "no_update",
       "<versioninfo version=\"0.1\"><haveupdate>false</haveupdate><updateinfo/></versioninfo>");
}

}  // namespace
}  // namespace quillane

int main(int argc, char** argv) {
  using namespace quillane;
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  gOut = argv[1];
  char pattern[] = "/tmp/quillane-fuzz-seeds-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path scratch = pattern;
  try {
    ImageSeeds(scratch);
    GlyfSeeds();
    PointSeeds();
    EmptySubroutineTreeSeeds();
    SharingSeeds();
    DataSharingSeeds();
    LayoutSharingSeeds();
    ContourStreamSeeds();
    NameTableSeeds();
    AvarSeeds();
    ProjectAxesSeeds();
    SettingsSeeds(scratch);
    LanguageFileSeeds(scratch);
    MasterFileSeeds(scratch);
    RegistrySeeds(scratch);
    ResourceSeeds();
    PeSeeds();
    KerningClassSeeds();
    ProjectStreamSeeds();
    TemplateSeeds();
    ExportOptionsSeeds();
    ApplicationSeeds();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_seeds: %s\n", e.what());
    fs::remove_all(scratch);
    return 1;
  }
  fs::remove_all(scratch);
  return 0;
}
