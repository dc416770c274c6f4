// A save is measured by everything it writes: a font that imports saves in
// every format within a quarter of its budgets, whatever its size is made
// of (here a large table kept as bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>

#include "font/container/font_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "rtl/streams.h"
#include "runtime/settings/application_settings.h"
#include "rtl/work_meter.h"
#include "kept_table_bytes.h"
#include "sfnt_test_support.h"
#include "support/work_report.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using kept_testing::Words;

// The test font's tables, as saved in .ttf.
sfnt_testing::TSfnt TestFontTables() {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  TMemoryStream stream;
  TOpenTypeExporter(font, options, nullptr).ExportToStream(stream);
  return sfnt_testing::TSfnt::From(stream);
}

// The test font as a .ttf with a private table of aSize random bytes.
std::string FontWithPrivateTable(int64_t aSize) {
  sfnt_testing::TSfnt sfnt = TestFontTables();
  TMemoryStream stream;
  std::string bytes(static_cast<size_t>(aSize), '\0');
  std::mt19937 random(7);
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  sfnt.Tables.emplace_back("zPRV", std::move(bytes));
  sfnt.Write(stream);
  const fs::path file = fs::path(::testing::TempDir()) / ("private-" + std::to_string(aSize) + ".ttf");
  stream.SaveToFile(file.string());
  return file.string();
}

// The font imported and saved as each of aFormats: every save runs to its
// end within a quarter of its work and its memory.
TEST(SaveSize, AFontWithALargeKeptTableSavesInEveryFormat) {
  struct TFormat {
    const char* extension;
    bool cff;
    TFontDestination destination;
    int32_t woff;
  };
  const TFormat ttf{".ttf", false, fdDesktop, 0}, otf{".otf", true, fdDesktop, 0}, woff{".woff", false, fdWeb, 1},
      woff2{".woff2", false, fdWeb, 2};
  // Brotli at its best quality takes minutes over 24 MB of random bytes:
  // that size is saved in the other formats here.
  const std::vector<std::pair<int64_t, std::vector<TFormat>>> cases = {
      {2 << 20, {ttf, otf, woff, woff2}},
      {24 << 20, {ttf, otf, woff}},
  };
  for (const auto& [size, formats] : cases) {
    SCOPED_TRACE(size);
    const std::string source = FontWithPrivateTable(size);
    testing_support::TWorkReport work("private table");
    work.Step("import");
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(source);
    ASSERT_EQ(font.UnknownTables().Count(), 1);
    for (const TFormat& format : formats) {
      SCOPED_TRACE(format.extension);
      work.Step(format.extension);
      TCustomTTFExportOptions options;
      options.ExportAsCFF = format.cff;
      options.FontDestination = format.destination;
      options.WOFFVersions = format.woff;
      options.ExistingFiles = efaOverwrite;
      const fs::path file = fs::path(::testing::TempDir()) / (format.cff ? "private.otf" : "private.ttf");
      EXPECT_NO_THROW(TOpenTypeExporter(font, options, nullptr).ExportToFile(file.string()));
      fs::path written = file;
      written.replace_extension(format.extension);
      std::error_code error;
      EXPECT_GT(fs::file_size(written, error), static_cast<uintmax_t>(size) / 2) << error.message();
      fs::remove(written, error);
    }
    EXPECT_EQ(work.Records().size(), formats.size() + 1);
    EXPECT_EQ(work.OverAQuarter(), "");
    fs::remove(source);
  }
}

// The test font's tables grown to aGlyphs glyphs, the new ones empty.
sfnt_testing::TSfnt TestFontTablesOf(int aGlyphs) {
  sfnt_testing::TSfnt sfnt = TestFontTables();
  const auto word = [](const std::string& aBytes, size_t aAt) {
    return (static_cast<uint8_t>(aBytes[aAt]) << 8) | static_cast<uint8_t>(aBytes[aAt + 1]);
  };
  std::string& head = *sfnt.Find("head");
  std::string& maxp = *sfnt.Find("maxp");
  const int glyphs = word(maxp, 4);
  const bool longLoca = word(head, 50) != 0;
  const std::string loca = *sfnt.Find("loca");
  std::string grown;
  int64_t last = 0;
  for (int g = 0; g <= glyphs; ++g) {
    last = longLoca ? (int64_t{word(loca, 4 * g)} << 16) | word(loca, 4 * g + 2) : 2 * int64_t{word(loca, 2 * g)};
    grown += Words({static_cast<int>(last >> 16), static_cast<int>(last & 0xFFFF)});
  }
  for (int g = glyphs + 1; g <= aGlyphs; ++g) grown += Words({static_cast<int>(last >> 16), static_cast<int>(last & 0xFFFF)});
  *sfnt.Find("loca") = grown;
  head.replace(50, 2, Words({1}));
  maxp.replace(4, 2, Words({aGlyphs}));
  sfnt.Find("hmtx")->append(2 * static_cast<size_t>(aGlyphs - glyphs), '\0');
  *sfnt.Find("post") = Words({3, 0}) + std::string(28, '\0');
  return sfnt;
}

// aTable (GSUB or GPOS) of one script (DFLT), one feature (aFeature) and
// aReferences lookup offsets, all to one lookup of aLookupType of one
// subtable, aSubtable.
std::string LayoutTable(const std::string& aFeature, int aReferences, int aLookupType, const std::string& aSubtable) {
  const int lookupList = 2 + 2 * aReferences;
  std::string lookups = Words({aReferences});
  for (int i = 0; i < aReferences; ++i) lookups += Words({lookupList});
  lookups += Words({aLookupType, 0, 1, 8}) + aSubtable;
  // The counts' words spelled as bytes before the tags (a literal would stop
  // at their zero byte).
  const std::string scripts = Words({1}) + "DFLT" + Words({8, /**/ 4, 0, /**/ 0, 0xFFFF, 1, 0});
  std::string features = Words({1}) + aFeature + Words({8, /**/ 0, aReferences});
  for (int i = 0; i < aReferences; ++i) features += Words({i});
  const int at = 10 + static_cast<int>(scripts.size());
  return Words({1, 0, 10, at, at + static_cast<int>(features.size())}) + scripts + features + lookups;
}

// aSfnt with aTable added, written to a file of the test folder named aName.
std::string WrittenFont(sfnt_testing::TSfnt& aSfnt, const std::string& aTag, std::string aTable,
                        const std::string& aName) {
  aSfnt.Tables.emplace_back(aTag, std::move(aTable));
  std::sort(aSfnt.Tables.begin(), aSfnt.Tables.end());
  TMemoryStream stream;
  aSfnt.Write(stream);
  const fs::path file = fs::path(::testing::TempDir()) / aName;
  stream.SaveToFile(file.string());
  return file.string();
}

// The test font grown to aGlyphs glyphs with a GSUB of aReferences lookup
// offsets, all to one single substitution that covers every glyph but
// .notdef (a coverage range and a delta of 0).
std::string FontWithOneSubstitutionOverEveryGlyph(int aGlyphs, int aReferences) {
  sfnt_testing::TSfnt sfnt = TestFontTablesOf(aGlyphs);
  return WrittenFont(sfnt, "GSUB", LayoutTable("liga", aReferences, 1, Words({1, 6, 0, /**/ 2, 1, 1, aGlyphs - 1, 0})),
                     "substitution-" + std::to_string(aReferences) + ".ttf");
}

// The test font grown to aClasses + 1 glyphs with a GPOS pair adjustment of
// classes (format 2) where glyph i alone is class i of both sides, and
// every pair of classes has an advance of its own (no two classes could be
// merged): class kerning as a compiler writes it from glyph pairs.
std::string FontWithClassKerningOfSingleGlyphs(int aClasses) {
  sfnt_testing::TSfnt sfnt = TestFontTablesOf(aClasses + 1);
  const int classes = aClasses + 1;
  const int records = 16 + 2 * classes * classes;
  std::string subtable = Words({2, records, 4, 0, records + 10, records + 10, classes, classes});
  for (int first = 0; first < classes; ++first)
    for (int second = 0; second < classes; ++second)
      subtable += Words({first == 0 || second == 0 ? 0 : -(first * classes + second)});
  subtable += Words({2, 1, 1, aClasses, 0, /**/ 1, 1, aClasses});
  for (int c = 1; c <= aClasses; ++c) subtable += Words({c});
  return WrittenFont(sfnt, "GPOS", LayoutTable("kern", 1, 2, subtable),
                     "class-kerning-" + std::to_string(aClasses) + ".ttf");
}

// A substitution over every glyph of a font of 65,534 glyphs: the save
// breaks its rule into glyph rules (to drop what refers to glyphs it
// leaves out) and takes each glyph's single-glyph class through the index,
// not a search of every class.
TEST(SaveSize, ASubstitutionOverEveryGlyphSaves) {
  for (const int references : {1, 5000}) {
    SCOPED_TRACE(references);
    const std::string source = FontWithOneSubstitutionOverEveryGlyph(65534, references);
    testing_support::TWorkReport work("substitution");
    work.Step("import");
    TFontContainer font;
    // A legal font, however many lookup offsets share the one lookup:
    // it imports, and what the import takes, the save takes.
    ASSERT_NO_THROW(TOpenTypeImporter(font).ImportFromFile(source));
    ASSERT_EQ(font.GlyphCount(), 65534);
    work.Step(".ttf");
    TCustomTTFExportOptions options;
    options.ExistingFiles = efaOverwrite;
    const fs::path file = fs::path(::testing::TempDir()) / "substitution.ttf";
    EXPECT_NO_THROW(TOpenTypeExporter(font, options, nullptr).ExportToFile(file.string()));
    ASSERT_EQ(work.Records().size(), 2u);
    const testing_support::TWorkRecord& save = work.Records()[1];
    EXPECT_LE(4 * save.Units, save.Budget);
    EXPECT_LE(4 * save.Memory, save.MemoryBudget);
    fs::remove(file);
    fs::remove(source);
  }
}

// Class kerning whose classes hold one glyph each is written as glyph
// pairs: breaking it asks for the single-glyph class of both glyphs of
// every pair, found through the class list's index, not a search of every
// class (once cubic: each of the 22,500 pairs went through the 300 classes
// of the rules and the single-glyph classes made so far).
TEST(SaveSize, ClassKerningBrokenIntoGlyphPairsSearchesNoClassListPerPair) {
  const std::string source = FontWithClassKerningOfSingleGlyphs(150);
  testing_support::TWorkReport work("class kerning");
  work.Step("import");
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(source);
  work.Step(".ttf");
  // The glyphs are unmapped: kept as they are, not left out as unused.
  struct TKeepUnused {
    bool Was = AppSettings().FontExportExcludeUnusedGlyphs;
    TKeepUnused() { AppSettings().FontExportExcludeUnusedGlyphs = false; }
    ~TKeepUnused() { AppSettings().FontExportExcludeUnusedGlyphs = Was; }
  } keepUnused;
  TCustomTTFExportOptions options;
  options.ExistingFiles = efaOverwrite;
  const fs::path file = fs::path(::testing::TempDir()) / "class-kerning.ttf";
  ASSERT_NO_THROW(TOpenTypeExporter(font, options, nullptr).ExportToFile(file.string()));
  ASSERT_EQ(work.Records().size(), 2u);
  const testing_support::TWorkRecord& save = work.Records()[1];
  EXPECT_LE(4 * save.Units, save.Budget);
  EXPECT_LE(4 * save.Memory, save.MemoryBudget);
  // The save's work grows with the pairs, at about 310 units a pair (the
  // search of every class per glyph took 760 here, and more with every
  // class added).
  const int64_t pairs = 150 * 150;
  EXPECT_LE(save.Units, 500 * pairs);
  // Every pair kept: the saved file holds at least 2 bytes a pair.
  std::error_code error;
  EXPECT_GT(fs::file_size(file, error), 22500u * 2) << error.message();
  fs::remove(file);
  fs::remove(source);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
