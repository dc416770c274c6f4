// Multiple, alternate and ligature substitution: reading their subtables,
// breaking class rules and what is written; the glyph types, flags and code
// points the substitutions give; the reading limit of hostile tables.
#include <gtest/gtest.h>

#include "font/container/font_container.h"
#include "font/container/glyph_name_data.h"
#include "font/layout/context/coverage_table.h"
#include "font/lookups/io/feature_set_reader.h"
#include "gsub_test_support.h"
#include "rtl/exception.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gsub_test::Rules;
using gsub_test::TBytesVector;

// Big-endian words.
void Put(TBytesVector& aBytes, std::initializer_list<int32_t> aWords) {
  for (int32_t w : aWords) aBytes.insert(aBytes.end(), {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)});
}

class GsubTypes : public gsub_test::GsubTest {
 protected:
  // A format 1 subtable of offsets: substFormat aFormat, the coverage of
  // aCovered, one offset per table of aTables (counted as aCount, or as
  // many as there are tables), each table's words in turn.
  TBytesVector OffsetSubTable(int32_t aFormat, const std::vector<int32_t>& aCovered,
                              const std::vector<std::vector<int32_t>>& aTables, int32_t aCount = -1) {
    const int32_t count = aCount < 0 ? static_cast<int32_t>(aTables.size()) : aCount;
    int32_t at = 6 + 2 * count;
    TBytesVector bytes;
    const int32_t coverageAt = at;
    at += 4 + 2 * static_cast<int32_t>(aCovered.size());
    Put(bytes, {aFormat, coverageAt, count});
    for (int32_t i = 0; i < count; ++i) {
      const int32_t table = std::min<int32_t>(i, static_cast<int32_t>(aTables.size()) - 1);
      int32_t offset = at;
      for (int32_t k = 0; k < table; ++k) offset += 2 * static_cast<int32_t>(aTables[static_cast<size_t>(k)].size());
      Put(bytes, {offset});
    }
    Put(bytes, {1, static_cast<int32_t>(aCovered.size())});
    for (int32_t g : aCovered) Put(bytes, {g});
    for (const auto& table : aTables)
      for (int32_t w : table) Put(bytes, {w});
    return bytes;
  }
  template <class Sub>
  std::string ReadError(const TBytesVector& aBytes, int32_t aKind) {
    try {
      ReadBack<Sub>(aBytes, aKind);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }
};

TEST_F(GsubTypes, MultipleReadsSequencesAndRefusesBadSubtables) {
  auto& sub = ReadBack<TGSUBMultipleLookupSub>(OffsetSubTable(1, {Id("f")}, {{2, Id("f"), Id("i")}}), 12);
  EXPECT_EQ(Rules(sub), "f -> f i");
  EXPECT_EQ(ReadError<TGSUBMultipleLookupSub>(OffsetSubTable(1, {Id("f")}, {{1, Id("f")}}, 2), 12),
            "Expecting coverage table to be the same size as number of Sequences");
  EXPECT_EQ(ReadError<TGSUBMultipleLookupSub>(OffsetSubTable(2, {Id("f")}, {{1, Id("f")}}), 12),
            "ReadSubTableMultiple: Only SubstFormat 1 is supported!");
  // A sequence promising more glyphs than the bytes hold.
  EXPECT_EQ(ReadError<TGSUBMultipleLookupSub>(OffsetSubTable(1, {Id("f")}, {{60000, Id("f")}}), 12),
            "Layout subtable ends before its data");
}

TEST_F(GsubTypes, MultipleWritesWhatEachInputGlyphBecomes) {
  const struct {
    std::vector<const char*> input;
    std::vector<std::vector<const char*>> output;
    const char* written;
  } cases[] = {
      {{"a", "b"}, {{"x"}, {"y1", "y2"}}, "a -> x y1 | b -> x y2"},
      // Every input glyph, not only the first, gets the sequence.
      {{"a", "b", "c"}, {{"x"}, {"y"}}, "a -> x y | b -> x y | c -> x y"},
      // Two classes of several glyphs: glyph k of each, not the first.
      {{"a", "b"}, {{"x1", "x2"}, {"y1", "y2"}}, "a -> x1 y1 | b -> x2 y2"},
      // A deletion: a Sequence of no glyphs for each input glyph.
      {{"a", "b"}, {}, "a ->  | b -> "},
  };
  for (const auto& c : cases) {
    auto& sub = NewSub<TGSUBMultipleLookupSub>(12);
    TGSUBSimpleItem& rule = AddRule(sub, {C(c.input)}, {});
    for (const auto& output : c.output) rule.Output().Add(C(output));
    const TBytesVector bytes = Write(sub);
    EXPECT_EQ(Rules(ReadBack<TGSUBMultipleLookupSub>(bytes, 12)), c.written);
  }
  auto& deletion = NewSub<TGSUBMultipleLookupSub>(12);
  AddRule(deletion, {C({"a", "b"})}, {});
  EXPECT_EQ(gsub_test::Hex(Write(deletion)), "00 01 00 0A 00 02 00 12 00 14 00 01 00 02 00 02 00 03 00 00 00 00");
}

TEST_F(GsubTypes, MultipleBreaksOnlyMatchingClassRules) {
  auto& sub = NewSub<TGSUBMultipleLookupSub>(12);
  AddRule(sub, {C({"a", "b"})}, {S("x"), C({"y1", "y2"})});
  AddRule(sub, {C({"a", "b"})}, {C({"x1", "x2"}), C({"y1", "y2"})});
  sub.BreakAllItems();
  EXPECT_EQ(Rules(sub), "a -> x y1 | b -> x y2 | @a_b -> @x1_x2 @y1_y2");
  EXPECT_EQ(sub.FullItemCount(), 4);
}

TEST_F(GsubTypes, AlternateReadsSetsAndWritesEveryOutputGlyph) {
  auto& read = ReadBack<TGSUBAlternateLookupSub>(
      OffsetSubTable(1, {Id("a"), Id("b")}, {{2, Id("a.alt1"), Id("a.alt2")}, {0}}), 13);
  // The empty set of b gives no rule; read rules are not marked alternate.
  EXPECT_EQ(Rules(read), "a -> a.alt1 a.alt2");
  EXPECT_EQ(read.Items().Items(0).ItemType(), sitMultiple);

  auto& sub = NewSub<TGSUBAlternateLookupSub>(13);
  AddRule(sub, {S("a")}, {C({"x1", "x2"}), C({"y1", "y2"})});
  // A coverage lists a glyph once: a later rule of a is not written.
  AddRule(sub, {S("a")}, {S("x")});
  EXPECT_EQ(Rules(ReadBack<TGSUBAlternateLookupSub>(Write(sub), 13)), "a -> x1 x2 y1 y2");
  sub.Items().Delete(1);
  EXPECT_EQ(sub.FullItemCount(), 2);

  EXPECT_EQ(ReadError<TGSUBAlternateLookupSub>(OffsetSubTable(2, {Id("a")}, {{1, Id("x")}}), 13),
            "ReadSubTableAlternate: Only SubstFormat 1 is supported!");
  EXPECT_EQ(ReadError<TGSUBAlternateLookupSub>(OffsetSubTable(1, {Id("a")}, {{1, Id("x")}}, 2), 13),
            "Expecting coverage table to be the same size as number of Ligature Sets");
}

TEST_F(GsubTypes, LigatureSetsAreReadPreparedAndWrittenLongestFirst) {
  // One LigatureSet for f: f_i (f i), f_f_i (f f i), and one of no
  // components.
  TBytesVector bytes;
  Put(bytes, {1, 8, 1, 14, 1, 1, Id("f")});
  Put(bytes, {3, 8, 14, 22});
  Put(bytes, {Id("f_i"), 2, Id("i")});
  Put(bytes, {Id("f_f_i"), 3, Id("f"), Id("i")});
  Put(bytes, {Id("x"), 0});
  auto& sub = ReadBack<TGSUBLigatureLookupSub>(bytes, 14);
  EXPECT_EQ(Rules(sub), "f i -> f_i | f f i -> f_f_i");
  EXPECT_EQ(sub.MaxContext(), 3);
  sub.PrepareForFontSave();
  EXPECT_EQ(Rules(sub), "f f i -> f_f_i | f i -> f_i");
  // The LigatureSet at 8 lists f_f_i (at 20) before f_i (at 28); the
  // coverage {f} is at 14.
  EXPECT_EQ(gsub_test::Hex(Write(sub)),
            "00 01 00 0E 00 01 00 08 00 02 00 0C 00 14 00 01 00 01 00 06 00 12 00 03 00 06 00 07 00 0F 00 02 00 07");
  EXPECT_EQ(ReadError<TGSUBLigatureLookupSub>(OffsetSubTable(2, {Id("f")}, {{0}}), 14),
            "ReadSubTableLigature: Only SubstFormat 1 is supported!");
  EXPECT_EQ(ReadError<TGSUBLigatureLookupSub>(OffsetSubTable(1, {Id("f")}, {{0}}, 2), 14),
            "Expecting coverage table to be the same size as number of Ligature Sets");
}

TEST_F(GsubTypes, LigatureClassRulesBreakIntoEveryCombination) {
  const struct {
    std::vector<const char*> output;
    const char* rules;
  } cases[] = {
      {{"f_i", "fj"}, "f i -> f_i | f j -> fj"},
      {{"f_i"}, "f i -> f_i | f j -> f_i"},
  };
  for (const auto& c : cases) {
    auto& sub = NewSub<TGSUBLigatureLookupSub>(14);
    AddRule(sub, {S("f"), C({"i", "j"})}, {C(c.output)});
    EXPECT_EQ(sub.FullItemCount(), 2);
    sub.PrepareForFontSave();
    EXPECT_EQ(Rules(sub), c.rules);
    EXPECT_EQ(Rules(ReadBack<TGSUBLigatureLookupSub>(Write(sub), 14)), c.rules);
  }
}

TEST_F(GsubTypes, FlagsTypesNamesAndCodePoints) {
  fFont.AddCharacter('a', Id("a"));
  fFont.AddCharacter('b', Id("b"));
  fFont.AddCharacter('f', Id("f"));
  fFont.AddCharacter('i', Id("i"));
  G("f")->SetOTType(gotBase);
  G("i")->SetOTType(gotBase);
  auto& ligature = NewSub<TGSUBLigatureLookupSub>(14);
  AddRule(ligature, {S("f"), S("i")}, {S("f_i")});
  EXPECT_EQ(ligature.MarkGlyphFlags(), 1);
  EXPECT_EQ(G("f_i")->OTTypeCalc(), gotLigature);
  EXPECT_EQ(G("f_i")->LigaCompCountCalc(), 2);
  EXPECT_TRUE(G("f_i")->Flags().Contains(gfOTLFGSUB));

  auto& single = NewSub<TGSUBSingleLookupSub>(11);
  AddRule(single, {C({"a", "b", "c"})}, {C({"a.sc", "b.sc", "c.sc"})});
  EXPECT_EQ(single.MarkGlyphFlags(), 3);
  EXPECT_TRUE(G("c.sc")->Flags().Contains(gfOTLFGSUB));

  TGlyphNameData smallCap;
  smallCap.SetGlyph(G("b.sc"));
  ASSERT_TRUE(single.GetSuggestedGlyphNameInfo(smallCap));
  EXPECT_EQ(smallCap.Items(0).Glyphs().Items(0), G("b"));
  TGlyphNameData lig;
  lig.SetGlyph(G("f_i"));
  ASSERT_TRUE(ligature.GetSuggestedGlyphNameInfo(lig));
  EXPECT_EQ(lig.Items(0).Glyphs().Count(), 2);
  EXPECT_FALSE(lig.Items(0).Single());

  auto& move = NewSub<TGSUBSingleLookupSub>(11);
  AddRule(move, {C({"a", "b"})}, {C({"A", "B"})});
  move.MoveCodepoints();
  EXPECT_EQ(fFont.CharacterByCodepoint('a')->Glyph(), G("A"));
  EXPECT_EQ(fFont.CharacterByCodepoint('b')->Glyph(), G("B"));
  EXPECT_EQ(G("a")->CodePoints().Count(), 0);
}

// A GSUB table of one multiple substitution whose aOffsets Sequence offsets
// all point at one Sequence of aGlyphs glyphs.
TBytesVector SharedSequenceTable(int32_t aOffsets, int32_t aGlyphs) {
  TBytesVector table;
  Put(table, {1, 0, 0, 0, 10});
  Put(table, {1, 4});
  Put(table, {2, 0, 1, 8});
  const int32_t coverageAt = 6 + 2 * aOffsets;
  Put(table, {1, coverageAt, aOffsets});
  for (int32_t i = 0; i < aOffsets; ++i) Put(table, {coverageAt + 10});
  Put(table, {2, 1, 0, aOffsets - 1, 0});
  Put(table, {aGlyphs});
  for (int32_t i = 0; i < aGlyphs; ++i) Put(table, {1});
  return table;
}

TEST_F(GsubTypes, ReadingStopsAtTheTablesLimit) {
  for (const int32_t glyphs : {100, 8000}) {
    Set().Clear(true);
    const TBytesVector table = SharedSequenceTable(8000, glyphs);
    TBytesStream stream{TBytes(table)};
    TGSUBOpenTypeFeatureSetReader reader(&Set());
    TWorkMeter work(TWorkMeter::Unbounded());
    reader.LoadFromStream(stream);
    // The one coverage lists 8,000 ids, read once for the subtable (and its
    // rules sorted once).
    EXPECT_LE(work.Count(wkIndexEntry), 2 * 8000);
    ASSERT_EQ(Set().Lookups().Count(), 1);
    TAbstractFeatureSetLookup* lookup = Set().Lookups().Items(0);
    EXPECT_EQ(lookup->LookupKind(), 12);
    // 8,000 x 8,001 entries ask for more than 1,048,576 + 16 x 32 KB: the
    // subtable is dropped.
    if (glyphs == 100)
      EXPECT_EQ(lookup->ItemCount(), 8000);
    else
      EXPECT_EQ(lookup->SubTables().Count(), 0);
  }
}

// A GSUB table of one lookup of aSubtables subtables, all the same single
// substitution of format 2 with no substitutes, whose coverage is aCoverage.
TBytesVector SharedSingleSubstitutionTable(int32_t aSubtables, std::initializer_list<int32_t> aCoverage) {
  TBytesVector table;
  Put(table, {1, 0, 0, 0, 10});
  Put(table, {1, 4});
  Put(table, {1, 0, aSubtables});
  for (int32_t i = 0; i < aSubtables; ++i) Put(table, {6 + 2 * aSubtables});
  Put(table, {2, 6, 0});
  Put(table, aCoverage);
  return table;
}

TEST_F(GsubTypes, ReadingLimitCountsSharedCoverages) {
  // One lookup of 4,000 subtables, all the same single substitution whose
  // coverage lists 65,536 glyphs.
  const TBytesVector table = SharedSingleSubstitutionTable(4000, {2, 1, 0, 65535, 0});
  TBytesStream stream{TBytes(table)};
  TGSUBOpenTypeFeatureSetReader reader(&Set());
  TWorkMeter work(TWorkMeter::Unbounded());
  reader.LoadFromStream(stream);
  ASSERT_EQ(Set().Lookups().Count(), 1);
  // 1,048,576 + 16 x 8,036 entries allow 17 coverages; the other
  // subtables are dropped.
  EXPECT_EQ(Set().Lookups().Items(0)->SubTables().Count(), 17);
  // The dropped subtables are refused before their coverage is listed: the
  // work is the 17 coverages kept, not 4,000 of 65,536 ids each.
  EXPECT_LE(work.Count(wkIndexEntry), 2 * 17 * 65536);
}

// 2,000 subtables sharing one single substitution whose coverage declares
// 65,535 ranges the table ends before: each reading of the coverage (its
// count, then its list) buffered 196,605 words before finding them missing,
// 786 million words for a table of 4 KB. Nothing is buffered now, and the
// coverage reads as empty as before.
TEST_F(GsubTypes, ACoverageCutShortBuffersNothing) {
  // The memory the reading takes at its peak: the model objects the
  // subtables make, and for the coverage cut short no buffer besides (the
  // same table with an empty coverage is the measure).
  const auto peakOfReading = [this](const TBytesVector& aTable) {
    TBytesStream stream{TBytes(aTable)};
    TGSUBOpenTypeFeatureSetReader reader(&Set());
    const TWorkMeter work(TWorkMeter::Unbounded());
    reader.LoadFromStream(stream);
    return work.Memory();
  };
  const int64_t empty = peakOfReading(SharedSingleSubstitutionTable(2000, {2, 0}));
  const int64_t cutShort = peakOfReading(SharedSingleSubstitutionTable(2000, {2, 65535}));
  EXPECT_LT(cutShort, empty + 64 * 1024);
  ASSERT_EQ(Set().Lookups().Count(), 2);
  EXPECT_EQ(Set().Lookups().Items(1)->ItemCount(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
