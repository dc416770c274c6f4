#include "font/lookups/gpos/pair_pos.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "gpos_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gpos_test::TBytesVector;

// Glyph ids of the examples.
constexpr int32_t A = 1, T = 2, V = 3, Y = 4, a = 5, o = 6, e = 7, W = 8, P = 9;

class PairPos : public gpos_test::GposTest {
 protected:
  explicit PairPos(int32_t aGlyphCount = 40) : GposTest(aGlyphCount) {
    fLookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
    fSub = AddSub();
  }
  TGPOSPairLookupSub* AddSub() { return static_cast<TGPOSPairLookupSub*>(fLookup->AddSubTable()); }
  static TGPOSPair& Rule(TGPOSPairLookupSub& aSub, TGlyphClass* aFirst, TGlyphClass* aSecond, int16_t aXAdvance) {
    TGPOSPair& rule = aSub.AddPair(aFirst, aSecond);
    SetValue(rule.LayersFirst(), aXAdvance);
    rule.LayersSecond().SetEmpty();
    return rule;
  }
  TGPOSPair& Rule(int32_t aFirst, int32_t aSecond, int16_t aXAdvance) {
    return Rule(*fSub, Glyph(aFirst), Glyph(aSecond), aXAdvance);
  }
  static std::string Rules(const TGPOSPairLookupSub& aSub) {
    std::string text;
    for (int32_t i = 0; i < aSub.Items().Count(); ++i) {
      const TGPOSPair& rule = aSub.Items().Items(i);
      text += rule.ClassFirst()->DisplayName() + ":" + rule.ClassSecond()->DisplayName() + "=" +
              std::to_string(XAdvanceOf(rule.LayersFirst())) + " ";
    }
    return text;
  }
  TBytesVector Prepared() {
    fLookup->PrepareForFontSave();
    return Write(*fSub);
  }

  TGPOSPairLookup* fLookup = nullptr;
  TGPOSPairLookupSub* fSub = nullptr;
};

const char* const kDecodePairPos =
    "for path in paths:\n"
    "    t = load(otTables.PairPos, path)\n"
    "    out = []\n"
    "    if t.Format == 1:\n"
    "        for g, ps in zip(t.Coverage.glyphs, t.PairSet):\n"
    "            for r in ps.PairValueRecord:\n"
    "                out.append('%d:%d=%d' % (gid(g), gid(r.SecondGlyph), getattr(r.Value1, 'XAdvance', 0)))\n"
    "    else:\n"
    "        c1 = t.ClassDef1.classDefs\n"
    "        c2 = t.ClassDef2.classDefs\n"
    "        for g in t.Coverage.glyphs:\n"
    "            for g2 in sorted(c2, key=gid):\n"
    "                v = t.Class1Record[c1.get(g, 0)].Class2Record[c2[g2]].Value1\n"
    "                x = getattr(v, 'XAdvance', 0) if v else 0\n"
    "                if x: out.append('%d:%d=%d' % (gid(g), gid(g2), x))\n"
    "    print(t.Format, ' '.join(out))\n";

TEST_F(PairPos, GlyphPairsAreWrittenAsFormat1) {
  Rule(T, o, -40);
  Rule(T, a, -30);
  Rule(A, V, -80);
  const TBytesVector bytes = Prepared();
  EXPECT_EQ(fSub->SaveFormat(), plsfSingle);
  EXPECT_EQ(bytes, (TBytesVector{0, 1, 0, 30, 0, 4, 0, 0, 0, 2, 0, 14, 0, 20,               // header
                                 0, 1, 0, V, 0xFF, 0xB0,                                   // A
                                 0, 2, 0, a, 0xFF, 0xE2, 0, o, 0xFF, 0xD8,                 // T
                                 0, 1, 0, 2, 0, A, 0, T}));                                // coverage
  EXPECT_EQ(FontTools(kDecodePairPos, {bytes}), "1 1:3=-80 2:5=-30 2:6=-40\n");

  auto* back = AddSub();
  Read(*back, bytes);
  EXPECT_EQ(Rules(*back), Rules(*fSub));
}

TEST_F(PairPos, BrokenRulesAndTheCoverageOfFirstGlyphs) {
  Rule(*fSub, Class("TY", {Y, T}), Class("oe", {e, o}), -60);
  Rule(A, V, -80);
  fSub->BreakAllItems();
  EXPECT_EQ(Rules(*fSub), "g4:g7=-60 g4:g6=-60 g2:g7=-60 g2:g6=-60 g1:g3=-80 ");
  fSub->RenumberAndSort();
  TGPOSPairCoverage coverage(&Set());
  fSub->Items().BuildCoverageTable(coverage);
  EXPECT_EQ(coverage.Items(), (std::vector<GlyphID>{A, T, Y}));
  EXPECT_EQ(coverage.IIndex().Items(), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(coverage.JIndex().Items(), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(coverage.Counts().Items(), (std::vector<int32_t>{1, 2, 2}));
}

TEST_F(PairPos, BreakingMakesOneRulePerDistinctGlyphPair) {
  // Classes listing glyphs again: the pairs in the classes' order, each
  // once (nine rules before, of which the writer's sort kept these four).
  Rule(*fSub, Class("TYT", {T, Y, T}), Class("eoe", {e, o, e}), -60);
  Rule(A, V, -80);
  fSub->BreakAllItems();
  EXPECT_EQ(Rules(*fSub), "g2:g7=-60 g2:g6=-60 g4:g7=-60 g4:g6=-60 g1:g3=-80 ");
}

// Breaking a rule gives one answer, whichever way it is asked for: every
// rule broken at once, each rule on its own, or every rule of a class (whose
// pairs go to the end of the list, the last first).
TEST_F(PairPos, BreakingAllRulesEqualsBreakingEach) {
  const auto fill = [this](TGPOSPairLookupSub& aSub) {
    Rule(aSub, Glyph(A), Glyph(V), -80);
    Rule(aSub, Class("TYT", {T, Y, T}), Class("eoe", {e, o, e}), -60);
    Rule(aSub, Glyph(W), Class("aa", {a, a}), -20);
    Rule(aSub, Class("empty", {}), Glyph(o), -10);
    Rule(aSub, Glyph(P), Glyph(o), -5);
  };
  fill(*fSub);
  fSub->BreakAllItems();
  const std::string all = Rules(*fSub);
  EXPECT_EQ(all, "g1:g3=-80 g2:g7=-60 g2:g6=-60 g4:g7=-60 g4:g6=-60 g8:g5=-20 g9:g6=-5 ");
  TGPOSPairLookupSub* each = AddSub();
  fill(*each);
  for (int32_t i = each->Items().Count() - 1; i >= 0; --i) each->BreakItem(i);
  EXPECT_EQ(Rules(*each), all);
  // By class: the same pairs of the class's rule.
  TGPOSPairLookupSub* byClass = AddSub();
  Rule(*byClass, Class("TYT", {T, Y, T}), Class("eoe", {e, o, e}), -60);
  Rule(*byClass, Glyph(A), Glyph(V), -80);
  byClass->BreakClass(byClass->Items().Items(0).ClassFirst());
  EXPECT_EQ(Rules(*byClass), "g1:g3=-80 g4:g6=-60 g4:g7=-60 g2:g6=-60 g2:g7=-60 ");
}

TEST_F(PairPos, ValueFormatsOfSubtablesBeforeTheLast) {
  Rule(A, V, 0);
  Rule(T, V, 0);  // the same PairSet as A's: shared
  TGPOSPairLookupSub* last = AddSub();
  Rule(*last, Glyph(A), Glyph(o), 0);
  fLookup->PrepareForFontSave();
  const TBytesVector first = Write(*fSub);
  EXPECT_EQ(Word(first, 4), 0x0004);
  EXPECT_EQ(Word(first, 6), 0);
  EXPECT_EQ(Word(first, 10), Word(first, 12));
  EXPECT_EQ(first.size(), 14u + 6u + 8u);
  EXPECT_EQ(Word(first, 18), 0);  // the zero XAdvance
  const TBytesVector second = Write(*last);
  EXPECT_EQ(Word(second, 4), 0);
}

TEST_F(PairPos, DuplicatesKeepTheFirstRule) {
  Rule(T, o, -40);
  Rule(T, o, -20);
  Rule(A, o, -10);
  fSub->RemoveDuplicatePairs();
  EXPECT_EQ(Rules(*fSub), "g1:g6=-10 g2:g6=-40 ");
}

TEST_F(PairPos, RulesWithoutClassAreNotWritten) {
  Rule(A, V, -80);
  fSub->AddPair(nullptr, Glyph(o));
  Rule(*fSub, Class("TY", {T, Y}), nullptr, -5);
  EXPECT_EQ(Word(Prepared(), 8), 1);
  EXPECT_EQ(Rules(*fSub), "g1:g3=-80 ");
}

TEST_F(PairPos, ClassPairsAreWrittenAsFormat2) {
  Rule(*fSub, Class("TY", {T, Y}), Class("oe", {o, e}), -60);
  Rule(*fSub, Class("A", {A}), Class("VW", {V, W}), -80);
  const TBytesVector bytes = Prepared();
  EXPECT_EQ(fSub->SaveFormat(), plsfClasses);
  EXPECT_EQ(Word(bytes, 0), 2);
  EXPECT_EQ(Word(bytes, 4), 0x0004);
  EXPECT_EQ(Word(bytes, 6), 0);
  EXPECT_EQ(Word(bytes, 12), 2);  // {T, Y} is the unlisted class 0
  EXPECT_EQ(Word(bytes, 14), 3);
  // Rows {T, Y}, {A}; columns class 0, then the second classes in order of
  // first use once the rules are sorted: {V, W} (of A), {o, e}.
  const std::vector<int16_t> records = {0, 0, -60, 0, -80, 0};
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(static_cast<int16_t>(Word(bytes, 16 + 2 * i)), records[i]) << i;
  EXPECT_EQ(FontTools(kDecodePairPos, {bytes}), "2 1:3=-80 1:8=-80 2:6=-60 2:7=-60 4:6=-60 4:7=-60\n");

  auto* back = AddSub();
  Read(*back, bytes);
  EXPECT_EQ(Rules(*back), "@TY:@oe=-60 @A:@VW=-80 ");
}

TEST_F(PairPos, OverlappingClassesAreBrokenIntoGlyphPairs) {
  Rule(*fSub, Class("TY", {T, Y}), Class("oe", {o, e}), -60);
  Rule(*fSub, Class("TP", {T, P}), Class("oe2", {o, e}), -20);
  EXPECT_EQ(fSub->OverlappingClasses().Info, "First Classes @TY and @TP overlap");
  const TBytesVector bytes = Prepared();
  EXPECT_EQ(fSub->SaveFormat(), plsfSingle);
  EXPECT_EQ(Word(bytes, 0), 1);
  // The first rule of (T, o) and (T, e) stays.
  EXPECT_EQ(FontTools(kDecodePairPos, {bytes}), "1 2:6=-60 2:7=-60 4:6=-60 4:7=-60 9:6=-20 9:7=-20\n");
}

TEST_F(PairPos, ReadingChecksCountsAndClasses) {
  const TBytesVector mismatch = {0, 1, 0, 16, 0, 4, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 1, 0, 2};
  try {
    Read(*fSub, mismatch);
    FAIL() << "read";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Expecting coverage table to be the same size as number of kerning pairs");
  }
  // A second glyph the font lacks reads as glyph 0.
  Read(*fSub, {0, 1, 0, 18, 0, 4, 0, 0, 0, 1, 0, 12, 0, 1, 0x03, 0xE7, 0xFF, 0xF6, 0, 1, 0, 1, 0, T});
  EXPECT_EQ(Rules(*fSub), "g2:g0=-10 ");
  fSub->Clear();
  // A pair set of 65,384 records holding one: the rest read as 65,383
  // pairs of glyph 0.
  try {
    Read(*fSub, {0, 1, 0, 18, 0, 4, 0, 0, 0, 1, 0, 12, 0xFF, 0x68, 0, o, 0xFF, 0xF6, 0, 1, 0, 1, 0, T});
    FAIL() << "read";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Layout subtable ends before its data");
  }
  EXPECT_LE(fSub->Items().Count(), 1);
  fSub->Clear();
  // ClassDef1 lists class 5 while class1Count is 3.
  Read(*fSub, {0, 2, 0, 22, 0, 4, 0, 0, 0, 28, 0, 0, 0, 3, 0, 1, 0, 1, 0, 2, 0, 3,
               0, 1, 0, 1, 0, 1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 5});
  // No ClassDef1 and one first class.
  Read(*fSub, {0, 2, 0, 18, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0xFF, 0xF6, 0, 1, 0, 1, 0, 1});
  EXPECT_TRUE(fSub->Empty());
}

// Coverage {T V Y}, first classes {T V} and {Y}, second class {o}; the row
// of {T V} holds only zeros, Y o is -30. A shaper stops at this subtable for
// T and V whatever follows them: the row stays as a rule of zero, and the
// written subtable covers T and V again.
TEST_F(PairPos, AFirstClassWithOnlyZerosStaysCovered) {
  Read(*fSub, {0, 2, 0, 28, 0, 4, 0, 0, 0, 38, 0, 54, 0, 3, 0, 2,
               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE2,
               0, 1, 0, 3, 0, T, 0, V, 0, Y,
               0, 2, 0, 2, 0, T, 0, V, 0, 1, 0, Y, 0, Y, 0, 2,
               0, 1, 0, o, 0, 1, 0, 1});
  ASSERT_EQ(fSub->Items().Count(), 2);
  EXPECT_EQ(XAdvanceOf(fSub->Items().Items(0).LayersFirst()), 0);
  EXPECT_EQ(fSub->Items().Items(0).ClassFirst()->Glyphs().Count(), 2);
  EXPECT_EQ(XAdvanceOf(fSub->Items().Items(1).LayersFirst()), -30);
  EXPECT_EQ(FontTools("t = load(otTables.PairPos, paths[0])\n"
                      "print(t.Format, [gid(g) for g in t.Coverage.glyphs])\n" + std::string(kDecodePairPos),
                      {Prepared()}),
            "2 [2, 3, 4]\n2 4:6=-30\n");
}

// Two class subtables of one lookup in which a glyph (11, a modifier
// letter) is a second class of its own in the first and a first class of
// its own in the second, and another glyph (10) is the first subtable's
// only first class of one glyph; the second subtable has an empty first
// class with values, and its lone glyph's class comes after it. Both
// subtables read and written again give every pair its value.
TEST_F(PairPos, AGlyphOfASecondClassAndOfTheNextSubtablesFirstClassKeepsBothValues) {
  // Coverage {1 3 10}, 10 in first class 1; second classes {12} 1, {11} 2.
  Read(*fSub, {0, 2, 0, 28, 0, 4, 0, 0, 0, 38, 0, 46, 0, 2, 0, 3,
               0, 0, 0xFF, 0xB0, 0xFF, 0xD8,  // 1 3: -80 before 12, -40 before 11
               0, 0, 0xFF, 0xC4, 0xFF, 0xE2,  // 10: -60 before 12, -30 before 11
               0, 1, 0, 3, 0, 1, 0, 3, 0, 10,
               0, 1, 0, 10, 0, 1, 0, 1,
               0, 1, 0, 11, 0, 2, 0, 2, 0, 1});
  // Coverage {11 14}, first class 1 empty, 11 in first class 2; second
  // classes {5 6} 1, {15} 2.
  TGPOSPairLookupSub& second = *AddSub();
  Read(second, {0, 2, 0, 34, 0, 4, 0, 0, 0, 42, 0, 50, 0, 3, 0, 3,
                0, 0, 0xFF, 0xA6, 0xFF, 0xF6,  // 14: -90, -10
                0, 0, 0xFF, 0xCE, 0xFF, 0xEC,  // no glyph: -50, -20
                0, 0, 0xFF, 0xC4, 0xFF, 0xEC,  // 11: -60, -20
                0, 1, 0, 2, 0, 11, 0, 14,
                0, 1, 0, 11, 0, 1, 0, 2,
                0, 2, 0, 2, 0, 5, 0, 6, 0, 1, 0, 15, 0, 15, 0, 2});
  fLookup->PrepareForFontSave();
  EXPECT_EQ(FontTools(kDecodePairPos, {Write(*fSub), Write(second)}),
            "2 1:11=-40 1:12=-80 3:11=-40 3:12=-80 10:11=-30 10:12=-60\n"
            "2 11:5=-60 11:6=-60 11:15=-20 14:5=-90 14:6=-90 14:15=-10\n");
}

// Class counts that claim more records than the subtable holds make no
// class at all; records without a field cannot make a rule whatever the
// counts say.
TEST_F(PairPos, ClassCountsAreBoundedByTheRecordBytes) {
  const int32_t classesBefore = Set().GlyphClasses().ItemCount();
  // Both counts 65535 and no value field: 57 bytes that used to read 65535
  // x 65535 empty records.
  TBytesVector zeroFields = {0, 2, 0, 16, 0, 0, 0, 0, 0, 22, 0, 36, 0xFF, 0xFF, 0xFF, 0xFF,
                             0, 1, 0, 1, 0, A,
                             0, 2, 0, 2, 0, A, 0, A, 0xFF, 0xFE, 0, T, 0, T, 0, 1,
                             0, 2, 0, 2, 0, V, 0, V, 0xFF, 0xFE, 0, a, 0, a, 0, 1};
  zeroFields.resize(57, 0);
  Read(*fSub, zeroFields);
  EXPECT_TRUE(fSub->Empty());
  EXPECT_EQ(Set().GlyphClasses().ItemCount(), classesBefore);

  // The same with an XAdvance in every record: 65535 x 65535 x 2 bytes
  // claimed, 41 present.
  TBytesVector shortRecords = zeroFields;
  shortRecords[5] = 4;
  try {
    Read(*fSub, shortRecords);
    FAIL() << "read";
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message(), "Stream read error");
  }
  EXPECT_TRUE(fSub->Empty());
  EXPECT_EQ(Set().GlyphClasses().ItemCount(), classesBefore);
}

TEST_F(PairPos, RuleTests) {
  TGPOSPair& rule = Rule(A, V, -50);
  EXPECT_TRUE(rule.IsBasic(false));
  EXPECT_FALSE(rule.IsBasic(true));
  rule.LayersFirst().Items(0).Value().SetXPlacement(-50);
  EXPECT_FALSE(rule.IsBasic(false));
  EXPECT_TRUE(rule.IsBasic(true));

  TFontMaster& bold = fFont.FontMasters().AddMaster();
  rule.LayersFirst().AddMaster(&bold);
  rule.LayersSecond().Clear();
  rule.LayersSecond().AddMaster(&bold);
  bold.MarkForDeletion();
  EXPECT_EQ(rule.ContainsMasterMarkedForDeletion(), 2);
  Rule(T, V, -5);
  fSub->DeleteMaster(&bold);  // the first rule loses its only second-side layer
  EXPECT_EQ(Rules(*fSub), "g2:g3=-5 ");
  EXPECT_EQ(fSub->FullItemCount(), 1);
  EXPECT_EQ(fSub->ContextInputCount(), 2);
}

TEST_F(PairPos, CopiesWriteTheSameBytes) {
  Rule(*fSub, Class("TY", {T, Y}), Class("oe", {o, e}), -60);
  Rule(*fSub, Class("A", {A}), Class("VW", {V, W}), -80);
  TFontContainer other;
  other.FontMasters().AddDefault();
  for (int32_t i = 0; i < 40; ++i) other.AddGlyph()->SetName("g" + std::to_string(i));
  Set().GlyphClasses().RebuildIds();
  other.GetFeatureSet().GlyphClasses().Assign(Set().GlyphClasses());
  auto* lookup = static_cast<TGPOSPairLookup*>(other.GetFeatureSet().AddLookup(2));
  lookup->Assign(fLookup);
  auto* copy = static_cast<TGPOSPairLookupSub*>(lookup->SubTables().Items(0));
  lookup->PrepareForFontSave();
  EXPECT_EQ(Write(*copy), Prepared());
  EXPECT_EQ(copy->SaveFormat(), plsfClasses);
}

class PairPosManyClasses : public PairPos {
 protected:
  PairPosManyClasses() : PairPos(4010) {}
};

// A shaper ends the lookup at the first subtable that covers the first
// glyph, whether or not a second class there holds the next glyph. A class
// subtable split by its second classes as well would cover a first glyph in
// two subtables and hide the rules of the second from it (the pairs of
// Source Sans 3's Cyrillic once their kerning varied). Two first classes of
// two glyphs with 2,000 second classes of two glyphs, both records of every
// rule with four fields: over 64 KB, split by the first classes only.
TEST_F(PairPosManyClasses, ALargeClassSubtableIsSplitByItsFirstClassesOnly) {
  TGlyphClass* firsts[] = {Class("first1", {1, 2}), Class("first2", {3, 4})};
  constexpr int32_t kSeconds = 2000;
  for (int32_t k = 0; k < kSeconds; ++k) {
    TGlyphClass* second = Class("second" + std::to_string(k), {10 + 2 * k, 11 + 2 * k});
    for (TGlyphClass* first : firsts) {
      TGPOSPair& rule = Rule(*fSub, first, second, static_cast<int16_t>(-1 - k % 100));
      for (TOTGPOSValue* value : {&rule.LayersFirst().Items(0).Value(), &rule.LayersSecond().Items(0).Value()}) {
        value->SetXPlacement(1);
        value->SetYPlacement(2);
        value->SetXAdvance(static_cast<int16_t>(-1 - k % 100));
        value->SetYAdvance(3);
      }
    }
  }
  fLookup->PrepareForFontSave();
  ASSERT_EQ(fSub->SaveFormat(), plsfClasses);
  ASSERT_GT(fSub->MeasureSize(), 65535);
  fLookup->SplitLargeSubTables();
  ASSERT_EQ(fLookup->SubTables().Count(), 2);
  std::vector<std::set<std::string>> covered;
  int32_t rules = 0;
  for (TAbstractFeatureSetLookupSub* sub : fLookup->SubTables()) {
    auto* part = static_cast<TGPOSPairLookupSub*>(sub);
    EXPECT_EQ(part->SaveFormat(), plsfClasses);
    EXPECT_LE(part->MeasureSize(), 65535);
    std::set<std::string>& firstClasses = covered.emplace_back();
    for (int32_t i = 0; i < part->Items().Count(); ++i) firstClasses.insert(part->Items().Items(i).ClassFirst()->Name());
    rules += part->ItemCount();
  }
  EXPECT_EQ(rules, 2 * kSeconds);
  EXPECT_EQ(covered, (std::vector<std::set<std::string>>{{"first1"}, {"first2"}}));
}

class PairPosLarge : public PairPos {
 protected:
  PairPosLarge() : PairPos(22002) {}
};

TEST_F(PairPosLarge, LargeSubtablesAreSplitByQuadrants) {
  TFastGlyphIdScope fast(Set().GlyphClasses());
  const int32_t counter = TGPOSPairLookupSub::AutoSplitCounter();
  for (int32_t second = 2; second < 20002; ++second) Rule(1, second, -1);
  fLookup->PrepareForFontSave();
  fLookup->SplitLargeSubTables();
  ASSERT_EQ(fLookup->SubTables().Count(), 2);
  auto* split = static_cast<TGPOSPairLookupSub*>(fLookup->SubTables().Items(1));
  EXPECT_EQ(fSub->ItemCount(), 9999);
  EXPECT_EQ(split->ItemCount(), 10001);
  EXPECT_EQ(split->Name(), "AutoSplit_" + std::to_string(counter + 1));
  EXPECT_LE(fSub->MeasureSize(), 65535);
  EXPECT_LE(split->MeasureSize(), 65535);
  const std::string decoded = FontTools(
      "for path in paths:\n"
      "    t = load(otTables.PairPos, path)\n"
      "    print(t.Format, len(t.PairSet[0].PairValueRecord))\n",
      {Write(*fSub), Write(*split)});
  EXPECT_EQ(decoded, "1 9999\n1 10001\n");
}

TEST_F(PairPosLarge, APairSetBeyond16BitOffsetsIsReported) {
  TFastGlyphIdScope fast(Set().GlyphClasses());
  for (int32_t second = 2; second < 17002; ++second) Rule(1, second, -1);
  Rule(2, 3, -1);
  fLookup->PrepareForFontSave();
  TMemoryStream stream;
  TTableOptimizer optimizer(stream, 0);
  try {
    fSub->SaveToFontStream(stream, optimizer);
    FAIL() << "written";
  } catch (const TableOptimizerOffsetException& e) {
    EXPECT_EQ(e.Message().rfind("TGPOSPairLookupSub Offset out of ofuint16 bounds (68016)!", 0), 0u) << e.Message();
  }
  // Measuring reports no offset: it decides the split.
  EXPECT_GT(fSub->MeasureSize(), 65535);
}

TEST_F(PairPosLarge, AClassPairThatCannotBeSplitStaysWhole) {
  TGlyphClass* odd = Class("odd", {});
  TGlyphClass* even = Class("even", {});
  for (int32_t i = 0; i < 11000; ++i) {
    odd->AddGlyphByID(2 * i + 1);
    even->AddGlyphByID(2 * i + 2);
  }
  Rule(*fSub, odd, even, -5);
  fLookup->PrepareForFontSave();
  EXPECT_EQ(fSub->SaveFormat(), plsfClasses);
  EXPECT_GT(fSub->MeasureSize(), 65535);
  fLookup->SplitLargeSubTables();
  ASSERT_EQ(fLookup->SubTables().Count(), 1);
  EXPECT_EQ(fSub->ItemCount(), 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
