// Real fonts cut into their tables and written again through the table list:
// raw tables come back byte for byte, and with the table objects in place of
// head, hhea, maxp, hmtx, loca, gasp and OS/2 the font still passes the
// sanitizer, fontTools' strictest checksum checks and FreeType.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "font/files/export/font_tables.h"
#include "font/files/tables/gasp_meta_tables.h"
#include "font/files/tables/header_tables.h"
#include "font/files/tables/metrics_tables.h"
#include "font/files/tables/os2_table.h"
#include "support/test_support.h"
#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

using testing_support::RunCommand;
using testing_support::RunCommandTrimmed;
using testing_support::SfntTableOf;
using table_testing::RawTable;
using table_testing::SfntTagsOf;

// The table objects, sized from the other tables as the importer sizes them.
std::vector<std::unique_ptr<TFontTable>> TableObjects(const std::string& aFont) {
  auto head = std::make_unique<TTableHead>();
  auto hhea = std::make_unique<TTableHhea>();
  auto maxp = std::make_unique<TTableMaxp>();
  table_testing::Load(*head, SfntTableOf(aFont, "head"));
  table_testing::Load(*hhea, SfntTableOf(aFont, "hhea"));
  table_testing::Load(*maxp, SfntTableOf(aFont, "maxp"));
  auto hmtx = std::make_unique<TTableHmtx>();
  hmtx->InitializeNumGlyphs(maxp->NumGlyphs);
  hmtx->SetnumberOfHMetrics(hhea->NumberOfHMetrics);
  table_testing::Load(*hmtx, SfntTableOf(aFont, "hmtx"));
  auto loca = std::make_unique<TTableLoca>();
  loca->NumGlyphs = maxp->NumGlyphs;
  loca->indexToLocFormat = head->IndexToLocFormat;
  table_testing::Load(*loca, SfntTableOf(aFont, "loca"));
  auto os2 = std::make_unique<TTableOS_2>();
  table_testing::Load(*os2, SfntTableOf(aFont, "OS/2"));
  std::vector<std::unique_ptr<TFontTable>> objects;
  objects.push_back(std::move(head));
  objects.push_back(std::move(hhea));
  objects.push_back(std::move(maxp));
  objects.push_back(std::move(hmtx));
  objects.push_back(std::move(loca));
  objects.push_back(std::move(os2));
  const std::string gasp = SfntTableOf(aFont, "gasp");
  if (!gasp.empty()) {
    auto table = std::make_unique<TTableGasp>();
    table_testing::Load(*table, gasp);
    objects.push_back(std::move(table));
  }
  return objects;
}

// The coverage of one character's glyph at 40 pixels, hinted as the font
// says; empty when FreeType cannot load the font or the glyph.
std::vector<unsigned char> Rendered(FT_Library aLibrary, const std::string& aFont, FT_ULong aChar,
                                    int* aGlyphsLoaded = nullptr) {
  FT_Face face = nullptr;
  if (FT_New_Face(aLibrary, aFont.c_str(), 0, &face) != 0) return {};
  std::vector<unsigned char> pixels;
  if (FT_Set_Pixel_Sizes(face, 0, 40) == 0 && FT_Load_Char(face, aChar, FT_LOAD_RENDER) == 0) {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row)
      pixels.insert(pixels.end(), bitmap.buffer + row * bitmap.pitch, bitmap.buffer + row * bitmap.pitch + bitmap.width);
  }
  if (aGlyphsLoaded) {
    *aGlyphsLoaded = 0;
    for (FT_Long i = 0; i < face->num_glyphs; ++i)
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_NO_HINTING) == 0) ++*aGlyphsLoaded;
  }
  FT_Done_Face(face);
  return pixels;
}

class FontTablesOutsideTools : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    font = GetParam();
    ASSERT_TRUE(fs::exists(font)) << font << " is missing: run scripts/deps.sh test";
    dir = fs::path(::testing::TempDir()) / ("font_tables_" + fs::path(font).stem().string());
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // Every table of the font as raw bytes, the objects in place of their tags.
  std::string Write(const std::string& aName, std::vector<std::unique_ptr<TFontTable>> aObjects = {}) {
    TFontTables tables;
    for (auto& object : aObjects) tables.Add(std::move(object));
    for (const TTag& tag : SfntTagsOf(font))
      if (!tables.TableByName(tag)) tables.Add(RawTable(tag, SfntTableOf(font, tag)));
    TMemoryStream stream;
    WriteSfnt(stream, tables, kSfntVersionTrueType, BuiltInTableOffsetOrder(false));
    const std::string file = (dir / aName).string();
    SaveToFileAtomically(file, stream.Memory(), static_cast<size_t>(stream.Size()));
    // The whole font sums to the magic number.
    uint32_t sum = 0;
    const std::string bytes(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) sum += table_testing::ValueAt(bytes, i, 4);
    EXPECT_EQ(sum, kChecksumMagic);
    return file;
  }
  std::string Compare(const std::string& aWritten, const std::string& aDecodedOnly = "") {
    const std::string script = std::string(QUILLANE_SOURCE_DIR) + "/tests/tools/check_sfnt.py";
    return RunCommandTrimmed("/usr/bin/python3 " + script + " " + font + " " + aWritten +
                             (aDecodedOnly.empty() ? "" : " --decoded '" + aDecodedOnly + "'") + " 2>&1");
  }
  std::string font;
  fs::path dir;
};

TEST_P(FontTablesOutsideTools, RawTablesComeBackByteForByte) {
  const std::string written = Write("raw.ttf");
  EXPECT_EQ(Compare(written), "same");
  EXPECT_EQ(RunCommand("ots-sanitize " + written + " >/dev/null 2>&1 && echo passed"), "passed\n");
}

TEST_P(FontTablesOutsideTools, TableObjectsWriteAFontTheToolsAccept) {
  const std::string written = Write("objects.ttf", TableObjects(font));
  // OS/2 comes back as version 4; its values are compared field by field by
  // the OS/2 tests.
  EXPECT_EQ(Compare(written, "OS/2"), "same");
  EXPECT_EQ(RunCommand("ots-sanitize " + written + " >/dev/null 2>&1 && echo passed"), "passed\n");

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  int glyphs = 0;
  const std::vector<unsigned char> original = Rendered(library, font, 'g');
  const std::vector<unsigned char> rewritten = Rendered(library, written, 'g', &glyphs);
  EXPECT_FALSE(original.empty());
  EXPECT_EQ(rewritten, original);
  EXPECT_EQ(glyphs, static_cast<int>(table_testing::ValueAt(SfntTableOf(font, "maxp"), 4, 2)));
  FT_Done_FreeType(library);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontTablesOutsideTools,
                         ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
