/*
 * Checks single font table classes without a font file: which tags they accept, when they count as
 * empty, and what they write after a load. Byte strings go in through Load or CopyFrom and come
 * back through Saved, so a round trip is a comparison of two strings. Refused input is caught as
 * an exception and compared by its message. The COLR tests fill the two record lists by hand and
 * check the written records against values worked out from the layout.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "font/files/tables/colr_table.h"
#include "font/files/tables/gasp_meta_tables.h"
#include "font/files/tables/header_tables.h"
#include "font/files/tables/metrics_tables.h"
#include "font/files/tables/os2_table.h"
#include "font/files/tables/raw_tables.h"
#include "font/glyph/name_table.h"
#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace table_testing;

// Turns acceptance into a string: the exception's message if T refuses the tag, an empty string if
// the table is constructed. Callers can then compare both outcomes with EXPECT_EQ.
template <class T>
std::string ConstructionError(const char* aTag) {
  try {
    T table{TTag(aTag)};
  } catch (const FontException& e) {
    return e.Message();
  }
  return "";
}

TEST(TableFrame, EveryClassOfTheCatalogueTakesItsOwnTagOnly) {
  struct TCase {
    std::string OwnTagError;
    std::string WrongTagError;
    const char* Expected;
  };
  // Both constructions of a row run while this array is filled, before the loop. The wrong tags
  // differ by one character, by case or by length, or belong to another table, such as GPOS for
  // GSUB.
  const TCase cases[] = {
      {ConstructionError<TTableOS_2>("OS/2"), ConstructionError<TTableOS_2>("OS_2"),
       "Creating Fonttable TTableOS_2 with tag OS_2"},
      {ConstructionError<TTableHead>("head"), ConstructionError<TTableHead>("Head"),
       "Creating Fonttable TTableHead with tag Head"},
      {ConstructionError<TTableGSUB>("GSUB"), ConstructionError<TTableGSUB>("GPOS"),
       "Creating Fonttable TTableGSUB with tag GPOS"},
      {ConstructionError<TTableSTAT>("STAT"), ConstructionError<TTableSTAT>("STA"),
       "Creating Fonttable TTableSTAT with tag STA"},
      {ConstructionError<TTableCFF2>("CFF2"), ConstructionError<TTableCFF2>("CFF "),
       "Creating Fonttable TTableCFF2 with tag CFF "},
      {ConstructionError<TTableCOLR>("COLR"), ConstructionError<TTableCOLR>("CPAL"),
       "Creating Fonttable TTableCOLR with tag CPAL"},
      {ConstructionError<TTableMeta>("meta"), ConstructionError<TTableMeta>("Meta"),
       "Creating Fonttable TTableMeta with tag Meta"},
      {ConstructionError<TTableName>("name"), ConstructionError<TTableName>("nam"),
       "Creating Fonttable TTableName with tag nam"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.OwnTagError, "");
    EXPECT_EQ(c.WrongTagError, c.Expected);
  }
  // Only the first four characters of a tag are kept.
  EXPECT_EQ(ConstructionError<TTableLoca>("locals"), "");
}

TEST(TableFrame, BasesAndTsivTakeAnyTag) {
  EXPECT_EQ(TTableOTBase("zzzz").TableTag(), TTag("zzzz"));
  EXPECT_EQ(TTableTSIV("TSIP").TableTag(), TTag("TSIP"));
  EXPECT_EQ(TStreamTable("abc").TableTag(), TTag("abc"));
}

TEST(TableFrame, OnlyLayoutTablesAreEmptyWithoutBytes) {
  EXPECT_TRUE(TTableGSUB().IsEmpty());
  EXPECT_TRUE(TTableCFF2().IsEmpty());
  EXPECT_FALSE(TTableSTAT().IsEmpty());
  EXPECT_FALSE(TTableGlyf().IsEmpty());
  EXPECT_FALSE(TTableTSIV().IsEmpty());
  TTableGPOS gpos;
  // One byte is enough to end the empty state, and contents that are no layout table give a
  // context of 0 here instead of an exception.
  Load(gpos, "x");
  EXPECT_FALSE(gpos.IsEmpty());
  EXPECT_EQ(gpos.MaxContext(), 0);
}

TEST(TableFrame, TsivKeepsItsLinesAndWritesNothing) {
  TTableTSIV table;
  // CR LF counts as one line end, like the lone LF, so there are three lines.
  Load(table, "first\r\nsecond \xFF\xFE\nthird");
  ASSERT_EQ(table.Lines().Count(), 3);
  EXPECT_EQ(table.Lines()[1], "second \xEF\xBF\xBD\xEF\xBF\xBD");  // invalid bytes as U+FFFD
  EXPECT_EQ(table.Lines()[2], "third");
  EXPECT_EQ(Saved(table), "");
}

TEST(OTBaseTable, LoadAppendsTheWholeSourceAndSavesItUnchanged) {
  std::string hundred;
  // The cast keeps the low byte, so the values wrap: 36 x 7 = 252 is followed by 37 x 7 = 259,
  // kept as 3.
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>(i * 7));
  TMemoryStream file;
  file.WriteBuffer("HEADER" + hundred + "TAIL");
  file.SetPosition(6);
  TTableOTBase table("GDEF");
  table.CopyFrom(file, 100);
  EXPECT_EQ(Saved(table), hundred);

  Load(table, "more");  // loading appends
  EXPECT_EQ(Saved(table), hundred + "more");

  file.SetPosition(3);
  table.CopyFrom(file, 0);  // a window of no bytes adds nothing
  EXPECT_EQ(Saved(table).size(), 104u);

  // The stream has 6 + 100 + 4 = 110 bytes, so 20 bytes from 100 would end at 120.
  file.SetPosition(100);
  try {
    table.CopyFrom(file, 20);
    ADD_FAILURE() << "a window past the end must raise";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Substream offset is out of range");
  }
}

// Layers are appended, so aFirst must equal the number of layers already in the table.
// AddColr(table, 7, 2, 3) adds glyphs 102 to 104 as layers 2 to 4, with palette entries 0xFFFF, 1
// and 2.
void AddColr(TTableCOLR& aTable, int32_t aGlyph, int32_t aFirst, int32_t aCount) {
  auto base = std::make_unique<TColrBaseGlyph>();
  base->GlyphIndex = aGlyph;
  base->FirstLayerIndex = aFirst;
  base->NumLayers = aCount;
  aTable.BaseGlyphs.Add(std::move(base));
  for (int32_t i = 0; i < aCount; ++i) {
    auto layer = std::make_unique<TColrGlyphLayer>();
    layer->GlyphIndex = 100 + aFirst + i;
    layer->PaletteIndex = i == 0 ? 0xFFFF : i;
    aTable.GlyphLayers.Add(std::move(layer));
  }
}

TEST(ColrTable, VersionZeroIsWrittenInListOrderAndReadBack) {
  TTableCOLR table;
  EXPECT_TRUE(table.IsEmpty());
  AddColr(table, 3, 0, 2);
  AddColr(table, 7, 2, 3);
  const std::string bytes = Saved(table);
  ASSERT_EQ(bytes.size(), 46u);  // 14 + 2 x 6 + 5 x 4
  EXPECT_EQ(bytes.substr(0, 14), Bytes({U16(0), U16(2), U32(14), U32(26), U16(5)}));
  EXPECT_EQ(bytes.substr(14, 12), Bytes({U16(3), U16(0), U16(2), U16(7), U16(2), U16(3)}));
  EXPECT_EQ(bytes.substr(26, 4), Bytes({U16(100), U16(0xFFFF)}));

  TTableCOLR read;
  AddColr(read, 1, 0, 1);  // replaced by the load
  Load(read, bytes);
  ASSERT_EQ(read.BaseGlyphs.Count(), 2);
  ASSERT_EQ(read.GlyphLayers.Count(), 5);
  EXPECT_EQ(read.BaseGlyphs.Items(1).GlyphIndex, 7);
  EXPECT_EQ(read.BaseGlyphs.Items(1).FirstLayerIndex, 2);
  EXPECT_EQ(read.BaseGlyphs.Items(1).NumLayers, 3);
  EXPECT_EQ(read.GlyphLayers.Items(2).GlyphIndex, 102);
  EXPECT_EQ(read.GlyphLayers.Items(2).PaletteIndex, 0xFFFF);
  EXPECT_EQ(Saved(read), bytes);
}

TEST(ColrTable, LayersWithoutBaseRecordsAreEmpty) {
  TTableCOLR table;
  // IsEmpty goes by the base records, since a layer is reachable only through one.
  table.GlyphLayers.Add(std::make_unique<TColrGlyphLayer>());
  EXPECT_TRUE(table.IsEmpty());
}

TEST(ColrTable, VersionOneIsKeptEmptyAndHigherVersionsRaise) {
  TTableCOLR table;
  // These bytes are well formed in the version 0 layout, with one base record at 14 and one layer
  // at 20, so the empty lists come from the version number alone.
  Load(table, Bytes({U16(1), U16(1), U32(14), U32(20), U16(1), U16(5), U16(0), U16(1), U16(6), U16(2)}));
  EXPECT_EQ(table.Version(), 1);
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(table.GlyphLayers.Count(), 0);
  EXPECT_EQ(Saved(table), "");  // only version 0 is written

  try {
    // Four bytes are all there is, so the version has to be judged before the offsets are read.
    Load(table, Bytes({U16(2), U16(0)}));
    ADD_FAILURE() << "version 2 must raise";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Unknown COLR table version (2)");
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
