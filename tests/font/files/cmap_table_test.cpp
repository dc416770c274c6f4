/*
 * Checks TTableCmap by loading and saving small character maps and comparing bytes, mappings,
 * entry order and warnings. SubTableBytes encodes single subtables through the class itself,
 * CmapBytes puts a header and records in front of them, and Records, Pairs and Mappings turn the
 * results back into lists that can be compared. The fixture gathers warnings in one vector through
 * a global hook, so a test that loads twice must clear the vector before it compares again. The
 * last test stands outside the fixture because it needs the hook unset.
 */
#include "font/files/tables/cmap_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "font/glyph/warning_collector.h"
#include "rtl/work_meter.h"
#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace table_testing;
using TMap = std::vector<std::pair<int32_t, int32_t>>;  // code, glyph

// The offset counts from the start of the table, so two records with equal offsets name the same
// subtable.
struct TRecord {
  uint32_t platform, encoding, offset;
  bool operator==(const TRecord&) const = default;
};

// Takes the record count from byte 2 and then steps 8 bytes a record from byte 4: record 2 has its
// platform at 20, its encoding at 22 and its offset at 24.
std::vector<TRecord> Records(const std::string& aBytes) {
  std::vector<TRecord> records;
  for (uint32_t i = 0; i < ValueAt(aBytes, 2, 2); ++i)
    records.push_back({ValueAt(aBytes, 4 + 8 * i, 2), ValueAt(aBytes, 6 + 8 * i, 2), ValueAt(aBytes, 8 + 8 * i, 4)});
  return records;
}

// Keeps the order of the file, so comparing the result also checks that the records were saved
// sorted by platform and then encoding.
std::vector<std::pair<uint32_t, uint32_t>> Pairs(const std::string& aBytes) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (const TRecord& r : Records(aBytes)) pairs.emplace_back(r.platform, r.encoding);
  return pairs;
}

// The bytes come from the class's own writer, so tests that need a malformed or unusual subtable
// spell it out with Bytes instead. TMap holds the code first, while
// AddCharacterToGlyphIndexMappings takes the glyph first.
std::string SubTableBytes(uint16_t aFormat, const TMap& aMappings, uint32_t aLanguage = 0) {
  TCmapEncodingSubTable sub;
  sub.SetSubTableFormat(aFormat);
  sub.SetSubTableLanguage(aLanguage);
  for (const auto& [code, glyph] : aMappings) sub.AddCharacterToGlyphIndexMappings(static_cast<uint16_t>(glyph), code);
  TMemoryStream stream;
  sub.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// A cmap whose records (platform, encoding, subtable index) point at the
// given subtables, stored one after another.
std::string CmapBytes(const std::vector<std::tuple<int, int, int>>& aRecords, const std::vector<std::string>& aSubs) {
  std::string bytes = Bytes({U16(0), U16(static_cast<int64_t>(aRecords.size()))});
  std::vector<uint32_t> offsets;
  // The first subtable follows the 4-byte header and the 8-byte records: with five records it
  // starts at 44.
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(aRecords.size());
  for (const std::string& sub : aSubs) {
    // Noted before the size is added, so that it is the start of this subtable and not its end.
    offsets.push_back(offset);
    offset += static_cast<uint32_t>(sub.size());
  }
  // Several records may give the same index and then share a subtable; at() throws when a test
  // names an index that has no subtable.
  for (const auto& [platform, encoding, sub] : aRecords)
    bytes += Bytes({U16(platform), U16(encoding), U32(offsets.at(static_cast<size_t>(sub)))});
  // Must go in the order in which the offsets were counted above.
  for (const std::string& sub : aSubs) bytes += sub;
  return bytes;
}

// Lists the mappings in the order the subtable stores them, repeats included. A null subtable
// gives an empty list, so an empty result alone does not tell a missing subtable from one without
// mappings.
TMap Mappings(const TCmapEncodingSubTable* aSub) {
  TMap result;
  if (aSub == nullptr) return result;
  for (int32_t i = 0; i < aSub->Count(); ++i) result.emplace_back(aSub->Get(i).Character, aSub->Get(i).GlyphIndex);
  return result;
}

// Collects the warnings of one test; GoogleTest makes a new fixture object for each test, so the
// list starts empty.
class CmapTable : public ::testing::Test {
 protected:
  void SetUp() override {
    TWarningCollector::SetTestHook([this](const std::string& aMessage) { warnings.push_back(aMessage); });
  }
  // The hook holds a pointer to this fixture, so it has to go before the object does; a later
  // warning would otherwise be written into a destroyed vector.
  void TearDown() override { TWarningCollector::SetTestHook(nullptr); }

  // The records the exporter declares for a Unicode font, then the
  // characters (glyph, code point).
  static void DeclareUnicodeFont(TTableCmap& aCmap, const TMap& aCharacters, bool aSupplementary) {
    // Declared out of order on purpose of the callers' checks: the saved records come out with (0,
    // 3) first.
    aCmap.AddNewPlatform(1, 0);
    aCmap.AddNewPlatform(3, 1);
    aCmap.AddNewPlatform(0, 3);
    if (aSupplementary) {
      aCmap.AddNewPlatform(3, 10);
      aCmap.AddNewPlatform(0, 4);
    }
    // The pairs hold the code point first, as TMap does, while AddCharacterEx takes the glyph
    // first.
    for (const auto& [codepoint, glyph] : aCharacters)
      aCmap.AddCharacterEx(static_cast<uint16_t>(glyph), codepoint, true);
  }
  std::vector<std::string> warnings;
};

TEST_F(CmapTable, UnicodeFontRecordsShareIdenticalSubtables) {
  TTableCmap bmp;
  DeclareUnicodeFont(bmp, {{0x41, 3}, {0x42, 4}, {0x0410, 5}}, false);
  EXPECT_FALSE(bmp.IsEmpty());
  const std::string bytes = Saved(bmp);
  const std::vector<TRecord> records = Records(bytes);
  EXPECT_EQ(Pairs(bytes), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {1, 0}, {3, 1}}));
  // (0, 3) and (3, 1) received the same three characters, so one stored subtable serves both; (1,
  // 0) lacks U+0410 and needs its own.
  EXPECT_EQ(records[2].offset, records[0].offset);
  EXPECT_NE(records[1].offset, records[0].offset);
  EXPECT_EQ(records[0].offset, 4u + 3u * 8u);
  EXPECT_EQ(ValueAt(bytes, records[1].offset, 2), 0u);  // Mac Roman in format 0

  TTableCmap wide;
  DeclareUnicodeFont(wide, {{0x41, 3}, {0x1F600, 9}}, true);
  const std::string wideBytes = Saved(wide);
  const std::vector<TRecord> wideRecords = Records(wideBytes);
  EXPECT_EQ(Pairs(wideBytes), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {0, 4}, {1, 0}, {3, 1}, {3, 10}}));
  // In sorted order, entries 1 and 4 are (0, 4) and (3, 10), which reach past 16 bits, and entries
  // 0 and 3 are (0, 3) and (3, 1), which do not.
  EXPECT_EQ(wideRecords[4].offset, wideRecords[1].offset);
  EXPECT_EQ(wideRecords[3].offset, wideRecords[0].offset);
  EXPECT_EQ(ValueAt(wideBytes, wideRecords[1].offset, 2), 12u);

  TTableCmap loaded;
  Load(loaded, wideBytes);
  EXPECT_EQ(loaded.GetGlyphIndexFromUnicodeCharMapping(0x1F600), 9);
  EXPECT_EQ(loaded.GetGlyphIndexFromUnicodeCharMapping(0x41), 3);
  // U+1F600 does not fit the 16-bit subtables, so they were saved without it; the Unicode lookup
  // above finds it in a wide one.
  EXPECT_EQ(loaded.GetCmapEncodingSubTable(3, 1)->GetGlyphIndex(0x1F600), -1);
  EXPECT_EQ(loaded.GetCmapEncodingSubTable(0, 3)->GetGlyphIndex(0x1F600), -1);
  EXPECT_EQ(Saved(loaded), wideBytes);
}

TEST_F(CmapTable, MacintoshAndSymbolCodes) {
  TTableCmap symbol;
  symbol.AddNewPlatform(1, 0);
  symbol.AddNewPlatform(3, 0);
  symbol.AddCharacterEx(7, 0xF0F0, false);
  symbol.AddCharacterEx(8, 0xF041, false);
  symbol.AddCharacterEx(9, 0x0041, false);
  // (1, 0) takes 0xF0F0 as code 240, but with glyph 0 in place of 7. 0xF041 becomes 0x41 there,
  // and the later 0x0041 adds nothing to it.
  EXPECT_EQ(Mappings(symbol.GetCmapEncodingSubTable(1, 0)), (TMap{{240, 0}, {0x41, 8}}));
  EXPECT_EQ(Mappings(symbol.GetCmapEncodingSubTable(3, 0)), (TMap{{0xF0F0, 7}, {0xF041, 8}, {0x41, 9}}));
  // (3, 0) holds both 0xF041 with glyph 8 and 0x41 with glyph 9; the symbol lookup answers with
  // the former.
  EXPECT_EQ(symbol.GetGlyphIndexFromSymbolCharMapping(0x41), 8);
  // The way back drops the 0xF000 part: glyph 7 is stored at 0xF0F0 and reported as 0xF0.
  EXPECT_EQ(symbol.GetFirstSymbolCharMappingFromGlyphIndex(7), 0xF0);

  TTableCmap unicode;
  DeclareUnicodeFont(unicode, {{0xA4, 3}, {0x20AC, 4}, {0x09, 5}, {0x1D, 6}, {0x0410, 7}}, false);
  // The currency sign U+00A4 and the euro U+20AC both land on Mac code 0xDB, and both mappings are
  // kept. Tab and 0x1D keep their values, and Cyrillic U+0410 has no Mac Roman code and is left
  // out.
  EXPECT_EQ(Mappings(unicode.GetCmapEncodingSubTable(1, 0)), (TMap{{0xDB, 3}, {0xDB, 4}, {0x09, 5}, {0x1D, 6}}));
  // Of the two mappings at 0xDB, the one added first answers.
  EXPECT_EQ(unicode.GetGlyphIndexFromMacCharMapping(0xDB), 3);
}

TEST_F(CmapTable, LoadingKeepsMacintoshRepeatsAndSkipsOtherRepeats) {
  // Five records over four subtables: (3, 1) and (1, 0) come twice with different glyphs, so the
  // glyph found shows which one was kept, and (0, 3) shares the first subtable.
  const std::string bytes =
      CmapBytes({{3, 1, 0}, {1, 0, 1}, {3, 1, 2}, {1, 0, 3}, {0, 3, 0}},
                {SubTableBytes(4, {{0x41, 1}}), SubTableBytes(0, {{0x41, 2}}), SubTableBytes(4, {{0x41, 3}}),
                 SubTableBytes(0, {{0x41, 4}})});
  TTableCmap cmap;
  Load(cmap, bytes);
  ASSERT_EQ(cmap.NumberOfEncodingTables(), 4);
  EXPECT_EQ(cmap.GetEncodingEntry(0), (TEncodingEntryRecord{0, 3}));
  EXPECT_EQ(cmap.GetEncodingEntry(1), (TEncodingEntryRecord{1, 0}));
  EXPECT_EQ(cmap.GetEncodingEntry(2), (TEncodingEntryRecord{1, 0}));
  EXPECT_EQ(cmap.GetEncodingEntry(3), (TEncodingEntryRecord{3, 1}));
  // Glyph 1 is from the first (3, 1) record; the second, with glyph 3, was skipped.
  EXPECT_EQ(cmap.GetGlyphIndexFromUnicodeCharMapping(0x41), 1);
  // A format 0 subtable has a glyph for each of its 256 codes, so it loads as 256 mappings
  // although one was given.
  EXPECT_EQ(Mappings(cmap.GetCmapEncodingTableEntry(1).CmapEncodingSubTable.get()).size(), 256u);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"CmapEncodingSubTable with PlatFormID 3 and PlatformSpecificEncodingID 1 "
                                      "already exists"}));
}

TEST_F(CmapTable, LoadingAppliesTheGlyphLimitOnceAndClearsLanguages) {
  const std::string bytes =
      CmapBytes({{1, 0, 0}, {1, 1, 1}, {3, 1, 2}}, {SubTableBytes(6, {{0x41, 2}}, 5), SubTableBytes(6, {{0x41, 2}}, 3),
                                                     SubTableBytes(4, {{0x41, 2}, {0x42, 40}}, 2)});
  TTableCmap cmap;
  // With ten glyphs the valid indexes are 0 to 9, so glyph 40 in the (3, 1) subtable is dropped
  // with a warning.
  cmap.InitializeNumGlyphs(10);
  Load(cmap, bytes);
  EXPECT_EQ(cmap.GetCmapEncodingSubTable(1, 0)->SubTableLanguage(), 0u);
  // Language 3 stays, without a warning: (1, 1) is a Macintosh record but not the Roman one.
  EXPECT_EQ(cmap.GetCmapEncodingSubTable(1, 1)->SubTableLanguage(), 3u);
  EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 1)->SubTableLanguage(), 0u);
  EXPECT_EQ(Mappings(cmap.GetCmapEncodingSubTable(3, 1)), (TMap{{0x41, 2}}));
  // The order is part of the check: for (3, 1), the bad glyph is reported while the subtable is
  // read, and its language after that.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "cmap. The Macintosh Roman subtable has a non-zero language value. PID 1 PSEID 0 LV 5",
                "[cmap encoding format 4] A character maps to an invalid glyphindex 40.",
                "cmap. A non-mac subtable has a non-zero language value. PID 3 PSEID 1 LV 2"}));
  // The limit held for that load only.
  warnings.clear();
  // No new InitializeNumGlyphs call comes before this load, so glyph 40 is accepted. A caller that
  // wants the check has to give the glyph count before each load.
  Load(cmap, bytes);
  EXPECT_EQ(Mappings(cmap.GetCmapEncodingSubTable(3, 1)), (TMap{{0x41, 2}, {0x42, 40}}));
}

TEST_F(CmapTable, Big5SubtableHoldsUnicodeAndWritesBig5Back) {
  // 0xA440 and 0xA441 are U+4E00 and U+4E59; 0xFF41 is no Big5 character.
  const std::string bytes = CmapBytes({{3, 4, 0}}, {SubTableBytes(4, {{0xA440, 5}, {0xA441, 6}, {0xFF41, 7}})});
  TTableCmap cmap;
  Load(cmap, bytes);
  // Codes are converted to Unicode on loading, and 0xFF41, which has no counterpart, is dropped.
  EXPECT_EQ(Mappings(cmap.GetCmapEncodingSubTable(3, 4)), (TMap{{0x4E00, 5}, {0x4E59, 6}}));
  // Saving turns the codes back into Big5, so the bytes equal those of a table that never held
  // 0xFF41.
  EXPECT_EQ(Saved(cmap), CmapBytes({{3, 4, 0}}, {SubTableBytes(4, {{0xA440, 5}, {0xA441, 6}})}));
}

TEST_F(CmapTable, TheRecordsOfOneTableTakeAtMostFourSubtablesWorthOfMappings) {
  // Six records sharing one format 13 group over all of Unicode: each record
  // reading it takes the most one subtable may hold, six records together
  // only four times that.
  const std::string sub = Bytes({U16(13), U16(0), U32(28), U32(0), U32(1), U32(0), U32(0x10FFFF), U32(1)});
  TTableCmap cmap;
  // (1, 0) is used six times because repeated Macintosh records are kept, while repeats of other
  // platforms would be skipped.
  Load(cmap, CmapBytes({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {sub}));
  int64_t total = 0;
  for (int32_t i = 0; i < cmap.NumberOfEncodingTables(); ++i)
    total += cmap.GetCmapEncodingTableEntry(i).CmapEncodingSubTable->Count();
  EXPECT_EQ(cmap.NumberOfEncodingTables(), 6);
  // The group 0 to 0x10FFFF has 1,114,112 codes; four records take 4 x 1,114,112 = 4,456,448 and
  // leave nothing for the last two.
  EXPECT_EQ(total, cCmapMaxMappingsPerTable);
  EXPECT_EQ(cmap.GetCmapEncodingTableEntry(4).CmapEncodingSubTable->Count(), 0);
  EXPECT_EQ(cmap.GetCmapEncodingTableEntry(5).CmapEncodingSubTable->Count(), 0);
  const std::string all = "cmap. The subtables hold more than 4456448 mappings in all; the rest is dropped.";
  EXPECT_EQ(warnings, (std::vector<std::string>{all, all}));

  // Overlapping format 4 segments, each over the whole plane, name more
  // mappings than a subtable has code points: the table is refused before
  // a mapping is made.
  const int segments = 20;
  // The search fields fit 20 segments: the largest power of two within 20 is 16, which gives 2 x
  // 16 = 32, log2 16 = 4 and a rest of 40 - 32 = 8.
  std::string overlapping =
      Bytes({U16(4), U16(0), U16(0), U16(2 * segments), U16(32), U16(4), U16(2 * segments - 32)});
  // Nineteen segments run from 0 to 0xFFFE, 65,535 codes each, which makes the 1,245,165 mappings
  // of the message. The last one is the closing segment 0xFFFF that format 4 asks for.
  for (int i = 0; i < segments; ++i) overlapping += Bytes({U16(i + 1 < segments ? 0xFFFE : 0xFFFF)});
  // Format 4 has a padding word between the end codes and the start codes.
  overlapping += Bytes({U16(0)});
  for (int i = 0; i < segments; ++i) overlapping += Bytes({U16(i + 1 < segments ? 0 : 0xFFFF)});
  for (int i = 0; i < segments; ++i) overlapping += Bytes({U16(1)});
  for (int i = 0; i < segments; ++i) overlapping += Bytes({U16(0)});
  TTableCmap refused;
  try {
    Load(refused, CmapBytes({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {overlapping}));
    ADD_FAILURE() << "not refused";
  } catch (const EWorkBudgetSpent& e) {
    EXPECT_STREQ(e.what(),
                 "The font needs more cmap mappings than there are code points (format 4 segments naming 1245165 "
                 "mappings)");
  }
  // The record was already entered when the exception came, but its subtable is still empty.
  EXPECT_EQ(refused.GetCmapEncodingTableEntry(0).CmapEncodingSubTable->Count(), 0);
}

// Records that name one subtable read it once: the others copy what it
// made (its warnings are given once), each record keeping its own copy and
// the language its rules give it. A record of another code page reads it
// again, converting its codes.
TEST_F(CmapTable, RecordsNamingOneSubtableReadItOnce) {
  // The second group runs backwards, from 0x20 to 0x10, so reading it gives a warning that can be
  // counted; the first maps 0x41 to 0x43 to glyphs 1 to 3.
  const std::string groups = Bytes({U16(12), U16(0), U32(40), U32(5), U32(2), U32(0x41), U32(0x43), U32(1),
                                    U32(0x20), U32(0x10), U32(1)});
  TTableCmap cmap;
  Load(cmap, CmapBytes({{0, 4, 0}, {3, 10, 0}, {1, 1, 0}}, {groups}));
  ASSERT_EQ(cmap.NumberOfEncodingTables(), 3);
  const TMap mapped{{0x41, 1}, {0x42, 2}, {0x43, 3}};
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Mappings(cmap.GetCmapEncodingTableEntry(i).CmapEncodingSubTable.get()), mapped);
  // The shared subtable says language 5. The two records that are not Macintosh have it set to 0,
  // and (1, 1) keeps it.
  EXPECT_EQ(cmap.GetCmapEncodingSubTable(0, 4)->SubTableLanguage(), 0u);
  EXPECT_EQ(cmap.GetCmapEncodingSubTable(1, 1)->SubTableLanguage(), 5u);
  EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 10)->SubTableLanguage(), 0u);
  // Counted by its text, because the list also holds warnings about the languages.
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "[cmap encoding format 12] invalid character range 32-16."),
            1);

  const std::string bmp = SubTableBytes(4, {{0xA440, 5}});
  TTableCmap big5;
  Load(big5, CmapBytes({{3, 1, 0}, {3, 4, 0}}, {bmp}));
  // The same bytes give two results: (3, 1) takes 0xA440 as it stands, while (3, 4) reads it as
  // Big5 and gets U+4E00.
  EXPECT_EQ(Mappings(big5.GetCmapEncodingSubTable(3, 1)), (TMap{{0xA440, 5}}));
  EXPECT_EQ(Mappings(big5.GetCmapEncodingSubTable(3, 4)), (TMap{{0x4E00, 5}}));
}

TEST_F(CmapTable, EntriesAndLookups) {
  EXPECT_THROW(TTableCmap(TTag("post")), FontException);
  TTableCmap cmap;
  cmap.Add(3, 1, 5, 0x10041);  // taken as 16-bit
  cmap.Add(0, 3, 6, 0x42);     // sorted in before (3, 1)
  cmap.AddForLastResort();
  cmap.AddNewPlatform(3, 1);   // exists: a warning, no change
  EXPECT_EQ(warnings.size(), 1u);
  ASSERT_EQ(cmap.NumberOfEncodingTables(), 3);
  EXPECT_EQ(cmap.GetEncodingEntry(0), (TEncodingEntryRecord{0, 3}));
  EXPECT_EQ(cmap.GetEncodingEntry(2), (TEncodingEntryRecord{3, 10}));
  EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 10)->SubTableFormat(), 13);
  EXPECT_EQ(cmap.GetCmapEncodingSubTable(0, 3)->SubTableFormat(), 4);
  EXPECT_EQ(cmap.GetFirstUnicodeCharMappingFromGlyphIndex(5), 0x41);
  EXPECT_EQ(cmap.GetGlyphIndexFromAdobeStandardEncodingVector(0x41), 5);
  EXPECT_EQ(cmap.GetGlyphIndexFromMacCharMapping(0x41), -1);

  // The value passed in matters: from 4 the lookup moves on to glyph 5, but from 6 the same
  // character gives false and leaves the variable alone.
  int32_t glyph = 4;
  EXPECT_TRUE(cmap.GetGlyphIndexFromCharMapping(3, 1, 0x41, glyph));
  EXPECT_EQ(glyph, 5);
  glyph = 6;
  EXPECT_FALSE(cmap.GetGlyphIndexFromCharMapping(3, 1, 0x41, glyph));
  EXPECT_FALSE(cmap.GetGlyphIndexFromCharMapping(3, 0, 0x41, glyph));
  EXPECT_EQ(glyph, 6);

  // The empty last-resort record goes; the others stay.
  EXPECT_FALSE(cmap.IsEmpty());
  // IsEmpty is not a plain query: the call above removed the (3, 10) entry, which had no mappings,
  // and took the count from 3 to 2.
  EXPECT_EQ(cmap.NumberOfEncodingTables(), 2);
  cmap.DeletePlatform(0, 3);
  // With (0, 3) deleted and this one cleared, the next IsEmpty call drops the last entry too.
  cmap.GetCmapEncodingSubTable(3, 1)->Clear();
  EXPECT_TRUE(cmap.IsEmpty());
  EXPECT_EQ(cmap.NumberOfEncodingTables(), 0);
  // A table without entries still saves its 4-byte header.
  EXPECT_EQ(Saved(cmap), Bytes({U16(0), U16(0)}));
}

TEST_F(CmapTable, PlatformChangesFromMacintoshRoman) {
  TTableCmap cmap;
  cmap.AddNewPlatform(1, 0);
  for (const auto& [code, glyph] : TMap{{0x41, 3}, {0xDB, 4}, {0xF0, 5}, {0x42, 0}})
    cmap.GetCmapEncodingSubTable(1, 0)->AddCharacterToGlyphIndexMappings(static_cast<uint16_t>(glyph), code);
  cmap.AddNewPlatform(3, 1);
  cmap.Add(3, 1, 9, 0x43);
  // (3, 1) becomes (3, 0) and is filled anew from (1, 0), so its own glyph 9 at 0x43 is lost. Code
  // 0xF0 and the mapping to glyph 0 are not taken over, and the rest arrives from last to first.
  cmap.ChangePlatform(3, 1, 0);
  EXPECT_EQ(cmap.GetCmapEncodingSubTable(3, 1), nullptr);
  EXPECT_EQ(Mappings(cmap.GetCmapEncodingSubTable(3, 0)), (TMap{{0xF0DB, 4}, {0xF041, 3}}));
  cmap.ChangePlatform(3, 0, 1);
  // Mac code 0xDB becomes U+00A4 here, not the euro sign.
  EXPECT_EQ(Mappings(cmap.GetCmapEncodingSubTable(3, 1)), (TMap{{0xA4, 4}, {0x41, 3}}));
  cmap.AddNewPlatform(3, 0);
  cmap.Add(3, 0, 9, 0xF043);
  // Replaces what (3, 0) held, here 0xF043, and goes from first to last, the reverse of the order
  // ChangePlatform gave.
  cmap.CopyFromMacintoshRomanToSymbol();
  EXPECT_EQ(Mappings(cmap.GetCmapEncodingSubTable(3, 0)), (TMap{{0xF041, 3}, {0xF0DB, 4}}));

  int32_t first, last, firstGlyph, lastGlyph;
  cmap.GetMinMaxIndexValues(first, last, firstGlyph, lastGlyph);  // (3, 0) before (3, 1)
  EXPECT_EQ(std::vector<int32_t>({first, last, firstGlyph, lastGlyph}), std::vector<int32_t>({0xF041, 0xF0DB, 3, 4}));
}

TEST_F(CmapTable, OneGlyphsMappingsMoveThroughStreams) {
  TTableCmap source;
  DeclareUnicodeFont(source, {{0x41, 3}, {0x391, 3}, {0x42, 4}}, false);
  TMemoryStream stream;
  source.SaveGlyphMappingsToStream(stream, 3);
  // (3, 1), (1, 0), (0, 3): from the last entry to the first.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())),
            Bytes({U16(2), U32(0x41), U32(0x391), U16(1), U32(0x41), U16(2), U32(0x41), U32(0x391)}));
  TTableCmap target;
  DeclareUnicodeFont(target, {}, false);
  stream.SetPosition(0);
  // The stream names no platforms, so the target must have the same entries in the same order as
  // the source. The codes are stored under glyph 7, whatever glyph they were saved from.
  target.LoadGlyphMappingsFromStream(stream, 7);
  EXPECT_EQ(Mappings(target.GetCmapEncodingSubTable(3, 1)), (TMap{{0x41, 7}, {0x391, 7}}));

  TMemoryStream other;
  source.SaveToOtherFontGlyphMappingsToStream(other, 4);
  // In this form each code comes with its platform and encoding, so the stream itself says where
  // it belongs.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(other.Memory()), static_cast<size_t>(other.Size())),
            Bytes({U16(3), U16(3), U16(1), U32(0x42), U16(1), U16(0), U32(0x42), U16(0), U16(3), U32(0x42)}));

  // Glyph 3's mappings are replaced by the codes read, higher glyphs move down.
  TMemoryStream codes;
  // One group for each entry, from last to first, with 16-bit codes: 0x50 for (3, 1), none for (1,
  // 0), and 0x42 and 0x51 for (0, 3).
  codes.WriteBuffer(Bytes({U16(1), U16(0x50), U16(0), U16(2), U16(0x42), U16(0x51)}));
  codes.SetPosition(0);
  TMemoryStream unused;
  source.LoadNewAndSaveOldGlyphMappingsFromStreamToStream(codes, unused, 3);
  // Glyph 3 loses 0x41 and 0x391, 0x42 follows its glyph from 4 to 3, and 0x50 is added. In (0, 3)
  // the code 0x42 was also read, yet it stands there once.
  EXPECT_EQ(Mappings(source.GetCmapEncodingSubTable(3, 1)), (TMap{{0x42, 3}, {0x50, 3}}));
  EXPECT_EQ(Mappings(source.GetCmapEncodingSubTable(0, 3)), (TMap{{0x42, 3}, {0x51, 3}}));
  EXPECT_EQ(unused.Size(), 0);
}

// A 64-byte table whose four records share one format 12 group over all of
// Unicode into a font of one glyph: 4,456,448 mappings to missing glyphs, each
// a warning. Nobody watches the warnings here, so none may be formatted: that
// took the fuzzer half a minute for this table.
TEST(CmapTableUnwatched, AGroupOverAllOfUnicodeIntoMissingGlyphsEndsQuickly) {
  std::ifstream in(std::string(QUILLANE_FIXTURES_DIR) + "/damaged/cmap_all_unicode_into_missing_glyphs.bin",
                   std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  const std::string bytes = read.str();
  // A fixture that cannot be opened reads as an empty string, and this stops the test there.
  ASSERT_EQ(bytes.size(), 64u);
  TTableCmap cmap;
  cmap.InitializeNumGlyphs(1);
  TBytesStream stream(TBytes(bytes.begin(), bytes.end()));
  cmap.LoadFromStream(stream);
  // Without an entry the loop below would check nothing and pass.
  ASSERT_GE(cmap.NumberOfEncodingTables(), 1);
  // In a font of one glyph just index 0 is valid, so of the whole group code 0 alone remains.
  for (int32_t i = 0; i < cmap.NumberOfEncodingTables(); ++i)
    EXPECT_EQ(Mappings(cmap.GetCmapEncodingTableEntry(i).CmapEncodingSubTable.get()), (TMap{{0, 0}}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
