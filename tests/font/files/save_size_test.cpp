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
#include "font/glyph/warning_collector.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"
#include "font/lookups/gsub/gsub_single.h"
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
    const testing_support::TWorkRecord save = work.Records()[1];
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
  const testing_support::TWorkRecord save = work.Records()[1];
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

// A font of four glyphs (.notdef and three boxes mapped from "a" to "c")
// with aTable (tagged aTag), and a private table of aKept zero bytes when
// aKept is not 0: as small as a TrueType font that readers take gets.
std::string FourGlyphFontWith(const std::string& aTag, std::string aTable, int aKept, const std::string& aName) {
  sfnt_testing::TSfnt sfnt;
  const std::string box = Words({1, 50, 0, 450, 700, /**/ 3, 0}) + std::string(4, '\x01') +
                          Words({50, 400, 0, -400, /**/ 0, 0, 700, 0});
  const std::string glyf = box + box + box + box;
  const int glyphSize = static_cast<int>(box.size());
  sfnt.Tables = {
      {"OS/2", Words({4, 500, 400, 5, 0}) + std::string(20, '\0') + Words({0}) + std::string(10, '\0') +
                   std::string(16, '\0') + "QUIL" + Words({0x40, 0x61, 0x63, 800, -200, 0, 800, 200}) +
                   std::string(8, '\0') + Words({500, 700, 0, 32, 1})},
      {"cmap", Words({0, 1, 3, 1, 0, 12, /**/ 4, 32, 0, 4, 4, 1, 0, 0x63, 0xFFFF, 0, 0x61, 0xFFFF, 1 - 0x61, 1, 0, 0})},
      {"glyf", glyf},
      {"head", Words({1, 0, 1, 0, 0, 0, 0x5F0F, 0x3CF5, 3, 1000}) + std::string(16, '\0') +
                   Words({50, 0, 450, 700, 0, 8, 2, 0, 0})},
      {"hhea", Words({1, 0, 800, -200, 0, 500, 50, 50, 450, 1, 0, 0, 0, 0, 0, 0, 0, 4})},
      {"hmtx", Words({500, 50, 500, 50, 500, 50, 500, 50})},
      {"loca", Words({0, glyphSize / 2, glyphSize, 3 * glyphSize / 2, 2 * glyphSize})},
      {"maxp", Words({1, 0, 4, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"name", Words({0, 1, 18, 3, 1, 0x409, 1, 6, 0}) + std::string("\0F\0i\0x", 6)},
      {"post", Words({3, 0, 0, 0, -100, 50}) + std::string(20, '\0')},
  };
  if (aKept != 0) sfnt.Tables.emplace_back("zPRV", std::string(static_cast<size_t>(aKept), '\0'));
  return WrittenFont(sfnt, aTag, std::move(aTable), aName);
}

// The four glyphs with one single substitution over the coverage range 1
// to aLastId, a delta of aDelta.
std::string FourGlyphFontWithSubstitution(int aLastId, int aDelta, int aKept = 0) {
  return FourGlyphFontWith("GSUB", LayoutTable("liga", 1, 1, Words({1, 6, aDelta, /**/ 2, 1, 1, aLastId, 0})), aKept,
                           "four-glyphs-" + std::to_string(aLastId) + ".ttf");
}

// The four glyphs with class kerning (a pair adjustment of format 2) over
// glyphs 1 to 3 whose one class definition, for both sides, puts the range
// 1 to aLastId in class 1; class 1 with class 1 is kerned by -50.
std::string FourGlyphFontWithClassKerning(int aLastId) {
  const std::string subtable = Words({2, 24, 4, 0, 34, 34, 2, 2, /**/ 0, 0, 0, -50, /**/ 2, 1, 1, 3, 0, /**/ 2, 1, 1,
                                      aLastId, 1});
  return FourGlyphFontWith("GPOS", LayoutTable("kern", 1, 2, subtable), 0,
                           "four-glyphs-kerning-" + std::to_string(aLastId) + ".ttf");
}

struct TSaveFormat {
  const char* Extension;
  bool CFF;
  TFontDestination Destination;
  int32_t WOFF;
};
constexpr TSaveFormat kTTF{".ttf", false, fdDesktop, 0}, kOTF{".otf", true, fdDesktop, 0},
    kWOFF{".woff", false, fdWeb, 1}, kWOFF2{".woff2", false, fdWeb, 2};

// The font saved as aFormat into the test folder; the error's text, or ""
// when it saved.
std::string SaveError(TFontContainer& aFont, const TSaveFormat& aFormat, const std::string& aName) {
  TCustomTTFExportOptions options;
  options.ExportAsCFF = aFormat.CFF;
  options.FontDestination = aFormat.Destination;
  options.WOFFVersions = aFormat.WOFF;
  options.ExistingFiles = efaOverwrite;
  const fs::path file = fs::path(::testing::TempDir()) / (aName + (aFormat.CFF ? ".otf" : ".ttf"));
  try {
    TOpenTypeExporter(aFont, options, nullptr).ExportToFile(file.string());
  } catch (const Exception& e) {
    return e.what();
  }
  fs::path written = file;
  written.replace_extension(aFormat.Extension);
  std::error_code error;
  EXPECT_TRUE(fs::exists(written, error)) << written;
  fs::remove(written, error);
  return "";
}

// Ids past the font's four glyphs, in a single substitution's coverage
// and in a class kerning's class definition (the range 1 to 65,534): the
// import leaves them out and says so, naming the lookup, and what it keeps
// saves in every format (made glyph 0, the substitution's 65,531 rules of
// .notdef passed every save's memory).
TEST(SaveSize, IdsPastTheGlyphCountAreLeftOutAtImportAndEveryFormatSaves) {
  struct TCase {
    std::string Source;
    const char* Warning;  // its start; it ends with the glyph count's words
    int32_t Kept;         // the subtable's glyph-level entries
  };
  const TCase cases[] = {
      {FourGlyphFontWithSubstitution(65534, 0), "Lookup 0 of the GSUB table names 65531 glyph ids", 3},
      {FourGlyphFontWithClassKerning(65534), "Lookup 0 of the GPOS table names ", 9},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Warning);
    std::vector<std::string> warnings;
    TWarningCollector::SetTestHook([&warnings](const std::string& aText) { warnings.push_back(aText); });
    TFontContainer font;
    const auto imported = [&] { TOpenTypeImporter(font).ImportFromFile(test.Source); };
    EXPECT_NO_THROW(imported());
    TWarningCollector::SetTestHook({});
    ASSERT_EQ(font.GlyphCount(), 4);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [&](const std::string& aText) {
                              return aText.starts_with(test.Warning) &&
                                     aText.ends_with(" glyph ids past the font's 4 glyphs: they are left out");
                            }),
              1)
        << ::testing::PrintToString(warnings);
    // The three glyphs the font has are kept: glyph 0 stands in no entry.
    const TFeatureSetLookupList& lookups = font.GetFeatureSet().Lookups();
    ASSERT_EQ(lookups.Count(), 1);
    ASSERT_EQ(lookups.Items(0)->SubTables().Count(), 1);
    EXPECT_EQ(lookups.Items(0)->SubTables().Items(0)->FullItemCount(), test.Kept);
    for (const TSaveFormat& format : {kTTF, kOTF, kWOFF, kWOFF2}) {
      SCOPED_TRACE(format.Extension);
      EXPECT_EQ(SaveError(font, format, "four-glyphs"), "");
    }
    fs::remove(test.Source);
  }
}

// Every format measures the same model: each save's meter is opened with
// one size (a .woff2 save once counted the model four times, room any of
// its steps could spend), and the same bounds: the web saves read back what
// they wrote under the save's meter, whose bounds grow by what an import of
// that file would have, and brotli's compression is held by its step alone,
// within what compressing that many bytes needs.
TEST(SaveSize, EveryFormatMeasuresTheSameModel) {
  const std::string source = FourGlyphFontWithSubstitution(3, 0);
  TFontContainer font;
  ASSERT_NO_THROW(TOpenTypeImporter(font).ImportFromFile(source));
  testing_support::TWorkReport work("four glyphs");
  for (const TSaveFormat& format : {kTTF, kOTF, kWOFF, kWOFF2}) {
    work.Step(format.Extension);
    EXPECT_EQ(SaveError(font, format, "measured"), "") << format.Extension;
  }
  const std::vector<testing_support::TWorkRecord> saves = work.Records();
  ASSERT_EQ(saves.size(), 4u);
  const testing_support::TWorkRecord &ttf = saves[0], &otf = saves[1], &woff = saves[2], &woff2 = saves[3];
  for (const testing_support::TWorkRecord& save : saves) EXPECT_EQ(save.Size, ttf.Size) << save.Step;
  EXPECT_EQ(otf.Budget, ttf.Budget);
  EXPECT_EQ(otf.MemoryBudget, ttf.MemoryBudget);
  EXPECT_EQ(woff2.Budget, woff.Budget);
  EXPECT_EQ(woff2.MemoryBudget, woff.MemoryBudget);
  // brotli's working memory is held by its step within what the step was
  // admitted (its bound for a font of less than 4 KB): the save's judged
  // memory leaves it out, beyond what the read-back's admissions leave out
  // of both web saves.
  const int64_t readBack = woff.PeakMemory - woff.Memory;
  const int64_t compression = woff2.PeakMemory - woff2.Memory - readBack;
  EXPECT_GT(compression, 64 * 1024) << "the .woff save leaves out " << readBack;
  EXPECT_LE(compression, 1024 * 1024 + 1024 * 4096);
  fs::remove(source);
}

// One font, one verdict: a font whose layout work passes its save's bound
// is refused by every format, naming the same step.
TEST(SaveSize, AFontTheSavesRefuseIsRefusedInEveryFormat) {
  // (The kept table makes the model's size count more than the bound's
  // base, which a save of four glyphs alone would be held to.)
  const std::string source = FourGlyphFontWithSubstitution(3, 0, 4096);
  TFontContainer font;
  ASSERT_NO_THROW(TOpenTypeImporter(font).ImportFromFile(source));
  // The class rule of the three glyphs made to list glyph "a" again and
  // again, as an edit could: the save breaks it into a glyph rule for each
  // entry, work and memory far past what four glyphs' model allows.
  auto* sub = dynamic_cast<TGSUBSingleLookupSub*>(font.GetFeatureSet().Lookups().Items(0)->SubTables().Items(0));
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->Items().Count(), 1);
  TGSUBSimpleItem& rule = sub->Items().Items(0);
  TGlyphContainer* a = font.Glyph(1);
  for (int i = 0; i < 30000; ++i) {
    rule.Input().Items(0)->Glyphs().Add(a);
    rule.Output().Items(0)->Glyphs().Add(a);
  }
  std::vector<std::string> verdicts;
  for (const TSaveFormat& format : {kTTF, kOTF, kWOFF, kWOFF2}) verdicts.push_back(SaveError(font, format, "refused"));
  EXPECT_NE(verdicts[0], "");
  for (size_t i = 1; i < verdicts.size(); ++i) EXPECT_EQ(verdicts[i], verdicts[0]) << i;
  fs::remove(source);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
