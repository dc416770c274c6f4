// DejaVu Sans written through the table list with our cmap and post in place
// of its own, and then with our COLR, CPAL and SVG added: the sanitizer,
// fontTools and FreeType read back what the tables were given.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_COLOR_H

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "font/files/export/font_tables.h"
#include "font/files/tables/cmap_table.h"
#include "font/files/tables/colr_table.h"
#include "font/files/tables/cpal_table.h"
#include "font/files/tables/header_tables.h"
#include "font/files/tables/post_table.h"
#include "font/files/tables/svg_table.h"
#include "support/test_support.h"
#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

using testing_support::RunCommand;
using testing_support::RunCommandTrimmed;
using testing_support::SfntTableOf;

// Rebuilds this font with some tables written from the library's own objects and the rest copied
// as raw bytes, then lets independent readers judge the file. SetUp takes the glyph count from
// maxp, which OurCmap needs, and makes the folder that Write saves into and TearDown removes. The
// first test changes no content, so the new file must map characters just as the old one does. The
// second builds colour tables and, in the same loops, a JSON record of what went in, which a
// Python script compares with the written file before FreeType reads the layers and palettes.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class CmapPostOutsideTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing goes on to read a
    // font that isn't there.
    ASSERT_TRUE(fs::exists(kFont)) << kFont << " is missing: run scripts/deps.sh test";
    dir = fs::path(::testing::TempDir()) / "cmap_post_outside_tools";
    fs::create_directories(dir);
    TTableMaxp maxp;
    table_testing::Load(maxp, SfntTableOf(kFont, "maxp"));
    numGlyphs = maxp.NumGlyphs;
  }
  void TearDown() override {
    // With an error code remove_all reports a problem instead of throwing, so a leftover file
    // doesn't fail a test.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // The font's own cmap and post, read into our table objects.
  std::unique_ptr<TTableCmap> OurCmap() const {
    auto cmap = std::make_unique<TTableCmap>();
    // Has to come before Load: the cmap bytes don't say how many glyphs the font has.
    cmap->InitializeNumGlyphs(numGlyphs);
    table_testing::Load(*cmap, SfntTableOf(kFont, "cmap"));
    return cmap;
  }
  static std::unique_ptr<TTablePost> OurPost() {
    auto post = std::make_unique<TTablePost>();
    table_testing::Load(*post, SfntTableOf(kFont, "post"));
    return post;
  }

  // Every other table of the font as raw bytes.
  std::string Write(const std::string& aName, std::vector<std::unique_ptr<TFontTable>> aObjects) const {
    TFontTables tables;
    // The given objects go in first. The loop after this one then finds their tags taken and skips
    // the font's raw copy, so each replaces the original table. The list is passed by value and
    // its objects are moved out, so callers hand over ownership.
    for (auto& object : aObjects) tables.Add(std::move(object));
    for (const TTag& tag : table_testing::SfntTagsOf(kFont))
      if (!tables.TableByName(tag)) tables.Add(table_testing::RawTable(tag, SfntTableOf(kFont, tag)));
    TMemoryStream stream;
    WriteSfnt(stream, tables, kSfntVersionTrueType, BuiltInTableOffsetOrder(false));
    const std::string file = (dir / aName).string();
    SaveToFileAtomically(file, stream.Memory(), static_cast<size_t>(stream.Size()));
    return file;
  }
  static std::string Script(const std::string& aName) {
    return "/usr/bin/python3 " + std::string(QUILLANE_SOURCE_DIR) + "/tests/tools/" + aName;
  }
  static bool Sanitized(const std::string& aFile) {
    // The shell reaches echo when ots-sanitize exits with 0, and the tool's own output is
    // discarded. A rejected font and a tool that isn't installed both leave the output empty,
    // giving false.
    return RunCommand("ots-sanitize " + aFile + " >/dev/null 2>&1 && echo passed") == "passed\n";
  }

  fs::path dir;
  uint16_t numGlyphs = 0;
};

// Glyph indices for every code point, as FreeType's Unicode charmap gives them.
std::vector<FT_UInt> CharIndices(FT_Library aLibrary, const std::string& aFont) {
  // FT_New_Face selects a Unicode charmap by itself when the font has one, so none is chosen here.
  FT_Face face = nullptr;
  if (FT_New_Face(aLibrary, aFont.c_str(), 0, &face) != 0) return {};
  // 0x110000 is 1,114,112 entries, U+0000 to U+10FFFF. FreeType gives 0 for a character the font
  // doesn't map, so unmapped ones are recorded too.
  std::vector<FT_UInt> indices(0x110000);
  for (FT_ULong c = 0; c < indices.size(); ++c) indices[c] = FT_Get_Char_Index(face, c);
  FT_Done_Face(face);
  return indices;
}

TEST_F(CmapPostOutsideTools, OurCmapAndPostDecodeToTheOriginals) {
  std::vector<std::unique_ptr<TFontTable>> objects;
  objects.push_back(OurCmap());
  objects.push_back(OurPost());
  const std::string written = Write("cmap_post.ttf", std::move(objects));
  EXPECT_TRUE(Sanitized(written));
  // Error output is joined to the normal output, so a script that fails shows its message in the
  // comparison.
  EXPECT_EQ(RunCommandTrimmed(Script("check_cmap_post.py") + " " + kFont + " " + written + " 2>&1"), "same");

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const std::vector<FT_UInt> before = CharIndices(library, kFont);
  const std::vector<FT_UInt> after = CharIndices(library, written);
  // Fatal, because the loop below indexes both lists by the size of the first.
  ASSERT_EQ(after.size(), before.size());
  int differences = 0;
  // Adds 1 for each code point whose glyph changed, including one that gained or lost its mapping,
  // and so reports a single number instead of a failure for each.
  for (size_t c = 0; c < before.size(); ++c) differences += before[c] != after[c];
  EXPECT_EQ(differences, 0);
  FT_Done_FreeType(library);
}

TEST_F(CmapPostOutsideTools, ColourTablesDecodeToWhatWasPutIn) {
  std::unique_ptr<TTableCmap> cmap = OurCmap();
  // Looked up now because the cmap is moved into the table list further down.
  const int32_t glyphA = cmap->GetGlyphIndexFromUnicodeCharMapping('A');
  const int32_t glyphB = cmap->GetGlyphIndexFromUnicodeCharMapping('B');
  const int32_t glyphO = cmap->GetGlyphIndexFromUnicodeCharMapping('O');
  const int32_t glyphI = cmap->GetGlyphIndexFromUnicodeCharMapping('I');
  ASSERT_GT(glyphA, 0);
  // COLR base glyphs and SVG index entries must be in ascending glyph order, and A is added before
  // B in both. The check above it rules out 0, the missing glyph.
  ASSERT_LT(glyphA, glyphB);

  // A on O (colour 0) and I (colour 2); B on I (colour 1).
  struct TLayer {
    int32_t glyph, palette;
  };
  const std::vector<std::pair<int32_t, std::vector<TLayer>>> bases{
      {glyphA, {{glyphO, 0}, {glyphI, 2}}}, {glyphB, {{glyphI, 1}}}};
  auto colr = std::make_unique<TTableCOLR>();
  nlohmann::json expected;
  for (const auto& [base, layers] : bases) {
    TColrBaseGlyph& record = colr->BaseGlyphs.Add(std::make_unique<TColrBaseGlyph>());
    record.GlyphIndex = base;
    // Taken before this glyph's layers are appended, so it points at the first of them: A gets
    // index 0 with two layers, B index 2 with one.
    record.FirstLayerIndex = colr->GlyphLayers.Count();
    record.NumLayers = static_cast<int32_t>(layers.size());
    for (const TLayer& layer : layers) {
      TColrGlyphLayer& l = colr->GlyphLayers.Add(std::make_unique<TColrGlyphLayer>());
      l.GlyphIndex = layer.glyph;
      l.PaletteIndex = layer.palette;
      // JSON object keys are strings, hence to_string. The first push_back turns the missing entry
      // into an array, so A ends up with two glyph and colour pairs, in layer order.
      expected["layers"][std::to_string(base)].push_back({layer.glyph, layer.palette});
    }
  }

  // Two palettes of three colours (alpha, red, green, blue in the word).
  const std::vector<std::vector<TAlphaColor>> palettes{{0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu},
                                                       {0xFF102030u, 0x40A0B0C0u, 0x01020304u}};
  auto cpal = std::make_unique<TTableCPAL>();
  // Must equal the length of each palette above, since a CPAL table has one entry count for all
  // its palettes.
  cpal->NumPaletteEntries = 3;
  expected["palettes"] = nlohmann::json::array();
  for (const std::vector<TAlphaColor>& palette : palettes) {
    // Read before the palette's colours are added, so the two palettes start at 0 and 3 in the
    // shared colour list.
    cpal->Palettes.Add(std::make_unique<TCPALPalette>()).FirstColorIndex = cpal->Colors.Count();
    nlohmann::json colours = nlohmann::json::array();
    for (TAlphaColor color : palette) {
      cpal->Colors.Add(std::make_unique<TCPALColor>()).Color = color;
      // Reorders the word to red, green, blue, alpha: 0x40A0B0C0 becomes 160, 176, 192, 64.
      colours.push_back({(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, color >> 24});
    }
    expected["palettes"].push_back(colours);
  }

  auto svg = std::make_unique<TTableSVG>();
  for (int32_t glyph : {glyphA, glyphB}) {
    TMemoryStream source;
    // The radius is the glyph index, which makes the two documents differ, so a swap between
    // glyphs would be noticed.
    source.WriteBuffer("<svg xmlns=\"http://www.w3.org/2000/svg\"><!-- glyph --><circle r=\"" + std::to_string(glyph) +
                       "\" fill=\"#FF0000\"/></svg>");
    TSVGDocument& document = svg->AddDocument(static_cast<uint16_t>(glyph), source);
    // The glyph appears twice as the first and last of a range of one. The text is taken from the
    // document object rather than from source, so the check covers writing and reading back, not
    // what AddDocument makes of its input.
    expected["svg"].push_back(
        {glyph, glyph,
         std::string(reinterpret_cast<const char*>(document.Document.Memory()), document.Document.Size())});
  }

  std::vector<std::unique_ptr<TFontTable>> objects;
  objects.push_back(std::move(cmap));
  objects.push_back(OurPost());
  objects.push_back(std::move(colr));
  objects.push_back(std::move(cpal));
  objects.push_back(std::move(svg));
  const std::string written = Write("colour.ttf", std::move(objects));
  const std::string expectation = (dir / "expected.json").string();
  const std::string json = expected.dump();
  SaveToFileAtomically(expectation, json.data(), json.size());
  EXPECT_EQ(RunCommandTrimmed(Script("check_colour_tables.py") + " " + written + " " + expectation + " 2>&1"), "same");

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, written.c_str(), 0, &face), 0);
  for (const auto& [base, layers] : bases) {
    SCOPED_TRACE(base);
    // FreeType requires the iterator's pointer to be null on the first call; it then keeps its
    // place there until the call returns 0 after the last layer.
    FT_LayerIterator iterator{};
    FT_UInt layerGlyph = 0, layerColour = 0;
    std::vector<std::pair<int32_t, int32_t>> read;
    while (FT_Get_Color_Glyph_Layer(face, static_cast<FT_UInt>(base), &layerGlyph, &layerColour, &iterator))
      read.emplace_back(layerGlyph, layerColour);
    std::vector<std::pair<int32_t, int32_t>> given;
    for (const TLayer& layer : layers) given.emplace_back(layer.glyph, layer.palette);
    // Order counts here as well as content, because layers are painted one over another.
    EXPECT_EQ(read, given);
  }
  for (size_t p = 0; p < palettes.size(); ++p) {
    FT_Color* colours = nullptr;
    // FreeType hands out the face's own colour array, which the next selection overwrites, so each
    // palette is compared before the next is chosen.
    ASSERT_EQ(FT_Palette_Select(face, static_cast<FT_UShort>(p), &colours), 0);
    for (size_t i = 0; i < palettes[p].size(); ++i) {
      const TAlphaColor c = palettes[p][i];
      // The channels are widened to int so that a failure prints numbers, not characters.
      // 0x01020304 must read back as red 2, green 3, blue 4, alpha 1.
      EXPECT_EQ((std::vector<int>{colours[i].red, colours[i].green, colours[i].blue, colours[i].alpha}),
                (std::vector<int>{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                  static_cast<int>(c & 0xFF), static_cast<int>(c >> 24)}));
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
