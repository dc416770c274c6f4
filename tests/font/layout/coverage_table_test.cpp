/*
 * Checks the coverage table, a list of glyph ids that is stored either as an array of ids or as
 * ranges. Literal big-endian bytes pin down which format is written and what is accepted when
 * reading, including tables that are cut short or list too much. Further tests cover appending,
 * filling without duplicates and converting to and from a glyph class. The last one has fontTools
 * decode written files, as a check that does not depend on the reader here.
 */
#include "font/layout/context/coverage_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(TMemoryStream& aStream) {
  return std::vector<uint8_t>(aStream.Memory(), aStream.Memory() + aStream.Size());
}

TBytesStream StreamOf(const std::vector<uint8_t>& aBytes) { return TBytesStream(TBytes(aBytes.begin(), aBytes.end())); }

// Adds the ids in the order given, without sorting, which the case of an unsorted list below
// relies on.
TOpenTypeCoverageTable TableOf(std::initializer_list<GlyphID> aGlyphs) {
  TOpenTypeCoverageTable table(nullptr);
  for (GlyphID glyph : aGlyphs) table.Add(glyph);
  return table;
}

std::vector<GlyphID> Ids(const TOpenTypeCoverageTable& aTable) { return aTable.Items(); }

TEST(CoverageTable, WritesTheShorterFormat) {
  // An array takes 4 + 2 bytes per glyph, ranges 4 + 6 bytes per range. For 10, 11, 12 both come
  // to 10 bytes; for 5, 6, 9 it is 10 against 16, so the array wins. Seven glyphs in two ranges
  // take 16 bytes instead of 18. The last number of a range is the index of its first glyph: 4 for
  // the range 20 to 22, after the four glyphs 1 to 4.
  const struct {
    std::initializer_list<GlyphID> glyphs;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // Equal sizes go to format 2.
      {{10, 11, 12}, {0, 2, 0, 1, 0, 10, 0, 12, 0, 0}},
      {{5, 6, 9}, {0, 1, 0, 3, 0, 5, 0, 6, 0, 9}},
      {{}, {0, 2, 0, 0}},
      {{7}, {0, 1, 0, 1, 0, 7}},
      // Range values are coverage indexes; an unsorted list stays in its order.
      {{1, 2, 3, 4, 20, 21, 22}, {0, 2, 0, 2, 0, 1, 0, 4, 0, 0, 0, 20, 0, 22, 0, 4}},
      {{3, 4, 5, 6, 1, 2}, {0, 2, 0, 2, 0, 3, 0, 6, 0, 0, 0, 1, 0, 2, 0, 4}},
  };
  for (const auto& c : cases) {
    TMemoryStream stream;
    TableOf(c.glyphs).SaveToStream(stream);
    EXPECT_EQ(Bytes(stream), c.bytes);
    EXPECT_EQ(stream.Position(), stream.Size());
  }
  TMemoryStream stream;
  // Forces the array for a list that SaveToStream would write as a range.
  TableOf({10, 11, 12}).SaveToStreamFormat1(stream);
  EXPECT_EQ(Bytes(stream), (std::vector<uint8_t>{0, 1, 0, 3, 0, 10, 0, 11, 0, 12}));
}

TEST(CoverageTable, ReadsBothFormatsAndRejectsOthers) {
  TOpenTypeCoverageTable table(nullptr);
  // An old entry that the load has to drop.
  table.Add(99);
  // The range 20..10 adds nothing; the next still loads.
  TBytesStream ranges = StreamOf({0, 2, 0, 3, 0, 20, 0, 10, 0, 0, 0, 3, 0, 4, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0, 2});
  table.LoadFromStream(ranges);
  // The last range ends at the highest id, where a 16-bit loop counter would wrap round to 0 and
  // never pass the end.
  EXPECT_EQ(Ids(table), (std::vector<GlyphID>{3, 4, 65534, 65535}));
  EXPECT_EQ(ranges.Position(), ranges.Size());

  TBytesStream array = StreamOf({0, 1, 0, 2, 0xFF, 0xFF, 0, 0});
  table.LoadFromStream(array);
  // An array is kept in its stored order, even if it is not ascending.
  EXPECT_EQ(Ids(table), (std::vector<GlyphID>{65535, 0}));

  TBytesStream format3 = StreamOf({0, 3, 0, 0});
  try {
    table.LoadFromStream(format3);
    FAIL() << "format 3 loaded";
  } catch (const EOTLFTableReaderException& e) {
    EXPECT_STREQ(e.Message().c_str(), "Unsupported Coverage table format");
  }
  // After the refusal the table is empty; the two ids of the previous load do not remain.
  EXPECT_EQ(table.Count(), 0);
}

TEST(CoverageTable, TablesCutShortOrTooLargeAddNothing) {
  TOpenTypeCoverageTable table(nullptr);
  // The first table claims three glyphs and holds two. The second claims two ranges and breaks off
  // within the second. Neither raises, and the entries that were complete are not kept.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0, 1, 0, 3, 0, 5, 0, 6},
                                            std::vector<uint8_t>{0, 2, 0, 2, 0, 1, 0, 2, 0, 0, 0, 5}}) {
    TBytesStream stream = StreamOf(bytes);
    table.LoadFromStream(stream);
    EXPECT_EQ(table.Count(), 0);
  }
  // Two ranges over every glyph id would list 131,072 ids.
  TBytesStream huge = StreamOf({0, 2, 0, 2, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0});
  try {
    table.LoadFromStream(huge);
    FAIL() << "the table loaded";
  } catch (const EOTLFTableReaderException& e) {
    EXPECT_STREQ(e.Message().c_str(), "Coverage table lists more than 65536 glyphs");
  }
  EXPECT_EQ(table.Count(), 0);
  // One full range is the largest valid table.
  TBytesStream full = StreamOf({0, 2, 0, 1, 0, 0, 0xFF, 0xFF, 0, 0});
  table.LoadFromStream(full);
  // The highest count, 65536, does not fit in 16 bits, so it must be held in a wider type.
  EXPECT_EQ(table.Count(), 65536);
}

TEST(CoverageTable, GlyphArraysOfContextSequencesAppend) {
  TOpenTypeCoverageTable table(nullptr);
  table.Add(1);
  TBytesStream countOne = StreamOf({0, 1, 0, 9});
  // With true, the stored count includes a first glyph that is not in the array, as in context
  // sequences. A count of 1 is therefore followed by no ids, and the reader stops after two bytes.
  table.LoadFromStreamFormat1(countOne, true);
  EXPECT_EQ(countOne.Position(), 2);
  TBytesStream countZero = StreamOf({0, 0});
  // A count of 0 also adds nothing; taking one off it must not turn into a huge number.
  table.LoadFromStreamFormat1(countZero, true);
  TBytesStream three = StreamOf({0, 3, 0, 7, 0, 8});
  table.LoadFromStreamFormat1(three, true);
  // A count of 3 brings two ids, and they are added after the existing 1 instead of replacing it.
  EXPECT_EQ(Ids(table), (std::vector<GlyphID>{1, 7, 8}));
  TUniqueCoverageFill fill(table);
  fill.Add(8);
  // Ids are cut to 16 bits, so this adds 4, whereas the 8 before it was already there and is
  // skipped.
  fill.Add(65536 + 4);
  EXPECT_EQ(Ids(table), (std::vector<GlyphID>{1, 7, 8, 4}));
  table.SortByGlyphIndex();
  EXPECT_EQ(Ids(table), (std::vector<GlyphID>{1, 4, 7, 8}));
}

TEST(CoverageTable, GlyphClassesBuildAndReadCoverages) {
  TFontContainer font;
  for (int32_t i = 0; i < 10; ++i) font.AddGlyph()->SetName("g" + std::to_string(i));
  TGlyphClass glyphs(&font.GetFeatureSet(), gcsUser);
  for (int32_t id : {9, 5, 7}) glyphs.AddGlyphByID(id);
  TOpenTypeCoverageTable coverage(&font.GetFeatureSet());
  coverage.Add(1);
  glyphs.BuildCoverageTable(coverage);
  // The class was filled as 9, 5, 7 but the coverage comes out ascending, and the earlier entry 1
  // is gone.
  EXPECT_EQ(Ids(coverage), (std::vector<GlyphID>{5, 7, 9}));

  coverage.Add(2);
  coverage.Add(500);  // not in the font: glyph 0
  glyphs.BuildFromCoverageTable(coverage);
  ASSERT_EQ(glyphs.Glyphs().Count(), 5);
  std::string names;
  for (int32_t i = 0; i < glyphs.Glyphs().Count(); ++i) names += glyphs.Glyphs().Items(i)->Name() + " ";
  // The class follows the order of the coverage, so g2 comes after g9. Glyphs 5, 7 and 9, which
  // were in the class already, are listed once.
  EXPECT_EQ(names, "g5 g7 g9 g2 g0 ");
}

TEST(CoverageTable, FontToolsDecodesWrittenTables) {
  const fs::path dir = fs::path(::testing::TempDir()) / "coverage_fonttools";
  fs::create_directories(dir);
  // The lists lead to both formats: the one with 65535 is shorter as an array, while 40 to 44 with
  // 1000 comes to 16 bytes either way and is written as ranges.
  const std::vector<std::vector<GlyphID>> tables = {
      {}, {7}, {10, 11, 12}, {5, 6, 9}, {0, 1, 2, 3, 100, 200, 201, 65535}, {40, 41, 42, 43, 44, 1000}};
  std::string arguments;
  std::string expected;
  for (size_t t = 0; t < tables.size(); ++t) {
    TOpenTypeCoverageTable table(nullptr);
    for (GlyphID glyph : tables[t]) {
      table.Add(glyph);
      // Each id is followed by a space and each table ends its line, just as the script prints
      // them; the empty table is a bare line break.
      expected += std::to_string(glyph) + " ";
    }
    expected += "\n";
    TMemoryStream stream;
    table.SaveToStream(stream);
    const std::string file = (dir / ("coverage" + std::to_string(t) + ".bin")).string();
    stream.SaveToFile(file);
    arguments += " " + file;
  }
  // The font is not loaded from a file. It only gets a glyph order of 65,536 names, so that each
  // possible id has a name and can be turned back into a number.
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.tables import otTables\n"
      "from fontTools.ttLib.tables.otBase import OTTableReader\n"
      "font = TTFont()\n"
      "font.setGlyphOrder(['g%d' % i for i in range(65536)])\n"
      "for path in sys.argv[1:]:\n"
      "    c = otTables.Coverage()\n"
      "    c.decompile(OTTableReader(open(path, 'rb').read()), font)\n"
      "    print(''.join('%d ' % font.getGlyphID(g) for g in c.glyphs))\n";
  const std::string scriptFile = (dir / "check.py").string();
  SaveToFileAtomically(scriptFile, script.data(), script.size());
  // The argument list starts with a space of its own, so none is added after the script. Python
  // errors are merged into the output and show up in the comparison.
  EXPECT_EQ(testing_support::RunCommand("/usr/bin/python3 " + scriptFile + arguments + " 2>&1"), expected);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
