/*
 * Checks single-glyph positioning subtables from rule list to bytes and back. The fixtures fill a
 * subtable with rules, then prepare, split or auto-class it, and compare the rules left as text or
 * the written bytes. Preparation comes before writing wherever rules need breaking, sorting or
 * deduplicating, since it changes the rule list itself. Reading goes the other way, from hand-made
 * or freshly written bytes to rules, and a decode by fontTools gives a second opinion on the
 * output.
 */
#include "font/lookups/gpos/single_pos.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "gpos_test_support.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gpos_test::TBytesVector;

class SinglePos : public gpos_test::GposTest {
 protected:
  // The casts hold because lookup type 1 is the single adjustment lookup of GPOS. The fixture
  // keeps plain pointers and never deletes them.
  SinglePos() {
    fLookup = static_cast<TGPOSSingleLookup*>(Set().AddLookup(1));
    fSub = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
  }
  TGPOSSingle& Rule(TGlyphClass* aClass, int16_t aXAdvance) {
    TGPOSSingle& rule = fSub->AddRule(aClass);
    SetValue(rule.Layers(), aXAdvance);
    return rule;
  }
  // Lists the rules in stored order, each followed by a space, so expected strings end in one. A
  // change of order therefore fails a test just as a wrong value does.
  std::string Rules(const TGPOSSingleLookupSub& aSub) {
    std::string text;
    for (int32_t i = 0; i < aSub.Items().Count(); ++i) {
      const TGPOSSingle& rule = aSub.Items().Items(i);
      text += rule.GlyphClass()->DisplayName() + "=" + std::to_string(XAdvanceOf(rule.Layers())) + " ";
    }
    return text;
  }

  TGPOSSingleLookup* fLookup = nullptr;
  TGPOSSingleLookupSub* fSub = nullptr;
};

TEST_F(SinglePos, EqualValuesAreWrittenAsFormat1) {
  for (int32_t glyph : {5, 3, 4}) Rule(Glyph(glyph), 20);
  fLookup->PrepareForFontSave();
  // One shared value of 20 sits in the header, and the coverage at offset 8 is a single range from
  // 3 to 5. The rules were added as 5, 3, 4, so this also needs the sort.
  EXPECT_EQ(Write(*fSub), (TBytesVector{0, 1, 0, 8, 0, 4, 0, 20, 0, 2, 0, 1, 0, 3, 0, 5, 0, 0}));
  EXPECT_EQ(Rules(*fSub), "g3=20 g4=20 g5=20 ");
}

TEST_F(SinglePos, PreparationBreaksClassesAndKeepsTheFirstRuleOfAGlyph) {
  Rule(Class("bc", {2, 3}), 20);
  Rule(Glyph(1), 10);
  Rule(Glyph(1), 30);  // shaping applies the first rule of a glyph
  Rule(Glyph(3), 40);
  Set().RebuildIds();
  fLookup->PrepareForFontSave();
  // Breaking the class gives glyphs 2 and 3 the value 20. Glyph 3 keeps it over the later 40, as
  // the class rule was added earlier.
  EXPECT_EQ(Rules(*fSub), "g1=10 g2=20 g3=20 ");
  const TBytesVector bytes = Write(*fSub);
  // Eight header bytes and three two-byte values make 14, which is also the coverage offset. The
  // coverage itself is not compared.
  EXPECT_EQ(TBytesVector(bytes.begin(), bytes.begin() + 14), (TBytesVector{0, 2, 0, 14, 0, 4, 0, 3, 0, 10, 0, 20, 0, 20}));
}

// A class that lists a glyph again gives it one rule when prepared for
// writing (all carry the class rule's value; the sort keeps the first):
// two rules of three entries, each keyed once by each of the two sorts.
TEST_F(SinglePos, PreparationMakesOneRulePerGlyphOfAClassListingItAgain) {
  Rule(Class("bcb", {2, 3, 2}), 20);
  Rule(Glyph(2), 50);
  Set().RebuildIds();
  // Created after the rules are added, so that the count covers the preparation alone.
  TWorkMeter work(TWorkMeter::Unbounded());
  fLookup->PrepareForFontSave();
  EXPECT_EQ(Rules(*fSub), "g2=20 g3=20 ");
  // Keeping the repeated glyph 2 while breaking the class would give four entries and a count of
  // 8.
  EXPECT_EQ(work.Count(wkIndexEntry), 2 * 3);
}

class SinglePosLarge : public SinglePos {
 protected:
  SinglePosLarge() {
    for (int32_t i = fFont.GlyphCount(); i < 40000; ++i) fFont.AddGlyph();
  }
};

TEST_F(SinglePosLarge, LargeSubtablesAreSplitAtTheRecordLimit) {
  TFastGlyphIdScope fast(Set().GlyphClasses());
  // Alternating values 1 and 2 rule out a shared record. At two bytes a glyph the values alone
  // take 80,000 bytes, more than the 16-bit coverage offset can step over.
  for (int32_t i = 0; i < 40000; ++i) Rule(Glyph(i), static_cast<int16_t>(1 + i % 2));
  fLookup->SplitLargeSubTables();
  ASSERT_EQ(fLookup->SubTables().Count(), 2);
  EXPECT_EQ(fSub->ItemCount(), 32757);
  EXPECT_EQ(fLookup->SubTables().Items(1)->ItemCount(), 40000 - 32757);
  // Equal values need one record: no split.
  auto* equal = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
  for (int32_t i = 0; i < 40000; ++i) SetValue(equal->AddRule(Glyph(i)).Layers(), 7);
  equal->SplitLargeSubTable();
  // The two subtables from the first split plus this one.
  EXPECT_EQ(fLookup->SubTables().Count(), 3);
}

TEST_F(SinglePos, ReadsBothFormats) {
  // Format 2, five coverage glyphs but valueCount 4: four rules.
  const TBytesVector format2 = {0, 2, 0, 16, 0, 4, 0, 4, 0, 1, 0, 2, 0, 3, 0, 4,
                                0, 1, 0, 5, 0, 10, 0, 11, 0, 12, 0, 13, 0, 14};
  Read(*fSub, format2);
  // Glyph 14 is covered but has no value record, so it gets no rule.
  EXPECT_EQ(Rules(*fSub), "g10=1 g11=2 g12=3 g13=4 ");

  auto* sub = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
  Read(*sub, {0, 1, 0, 8, 0, 4, 0xFF, 0xF6, 0, 2, 0, 1, 0, 3, 0, 5, 0, 0});
  EXPECT_EQ(Rules(*sub), "g3=-10 g4=-10 g5=-10 ");

  auto* unknown = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
  Read(*unknown, {0, 3, 0, 8});
  // An unknown format number leaves the subtable empty instead of throwing.
  EXPECT_TRUE(unknown->Empty());
}

TEST_F(SinglePos, AGlyphTheCoverageListsAgainGetsOneRule) {
  // Ids past the font's 40 glyphs stand for glyph 0. Format 2: the first
  // rule of a glyph (the one shaping applies) stays, the later records are
  // read past: coverage 10, 400, 11, 500, 10.
  const TBytesVector format2 = {0, 2, 0, 18, 0, 4, 0, 5, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5,
                                0, 1, 0, 5, 0, 10, 0x01, 0x90, 0, 11, 0x01, 0xF4, 0, 10};
  Read(*fSub, format2);
  // 400 and 500 both become glyph 0, so the value 4 of 500 loses to the 2 of 400, and the second
  // 10 loses its 5.
  EXPECT_EQ(Rules(*fSub), "g10=1 g0=2 g11=3 ");
  // Format 1, the range 38 to 45 (eight rules before).
  auto* sub = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
  Read(*sub, {0, 1, 0, 8, 0, 4, 0, 7, 0, 2, 0, 1, 0, 38, 0, 45, 0, 0});
  // 38 and 39 exist, while 40 to 45 all fall on glyph 0 and share one rule.
  EXPECT_EQ(Rules(*sub), "g38=7 g39=7 g0=7 ");
}

TEST_F(SinglePos, WrittenSubtablesReadBackAndDecodeInFontTools) {
  Rule(Glyph(7), -5);
  Rule(Glyph(2), 300);
  Rule(Glyph(30), 0);
  fLookup->PrepareForFontSave();
  const TBytesVector format2 = Write(*fSub);
  auto* same = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
  // Added after the preparation, so these rules are written as they stand and must already be in
  // glyph order.
  for (int32_t glyph : {8, 9}) SetValue(same->AddRule(Glyph(glyph)).Layers(), 12);
  const TBytesVector format1 = Write(*same);
  auto* empty = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
  const TBytesVector none = Write(*empty);
  // With value format 0 there is no value field, so the coverage starts at offset 6 and holds no
  // ranges.
  EXPECT_EQ(none, (TBytesVector{0, 1, 0, 6, 0, 0, 0, 2, 0, 0}));

  auto* back = static_cast<TGPOSSingleLookupSub*>(fLookup->AddSubTable());
  Read(*back, format2);
  EXPECT_EQ(Rules(*back), Rules(*fSub));
  EXPECT_TRUE(back->Matches(*fSub));

  const std::string body =
      "for path in paths:\n"
      "    t = load(otTables.SinglePos, path)\n"
      "    glyphs = t.Coverage.glyphs\n"
      "    values = [t.Value] * len(glyphs) if t.Format == 1 else t.Value\n"
      "    print(t.Format, ' '.join('%d=%d' % (gid(g), getattr(v, 'XAdvance', 0) if v else 0)\n"
      "                            for g, v in zip(glyphs, values)))\n";
  // Glyph 30 stays covered with its zero value. The empty subtable prints its format and a blank
  // list.
  EXPECT_EQ(FontTools(body, {format2, format1, none}), "2 2=300 7=-5 30=0\n1 8=12 9=12\n1 \n");
}

TEST_F(SinglePos, MasterOperationsAndCopies) {
  TGPOSSingle& rule = Rule(Class("ab", {1, 2}), 15);
  // One rule counts twice here, once for each glyph of its class.
  EXPECT_EQ(fSub->FullItemCount(), 2);
  TFontMaster& bold = fFont.FontMasters().AddMaster();
  rule.Layers().AddMaster(&bold).Value().SetXAdvance(25);
  Rule(Glyph(3), 5);
  // The rule of glyph 3 has no other layer and goes, while the class rule survives on its bold
  // layer of 25.
  fSub->DeleteMaster(fMaster);
  ASSERT_EQ(fSub->ItemCount(), 1);  // the rule with a layer left stays
  EXPECT_EQ(fSub->Items().Items(0).Layers().Items(0).Value().XAdvance(), 25);

  // A copy into another set of the same glyphs, classes copied first.
  TFontContainer other;
  other.FontMasters().AddDefault();
  for (int32_t i = 0; i < 40; ++i) other.AddGlyph()->SetName("g" + std::to_string(i));
  fSub->Items().Clear();
  Rule(Class("cd", {4, 5}), 9);
  Rule(Glyph(6), 3);
  Set().GlyphClasses().RebuildIds();
  other.GetFeatureSet().GlyphClasses().Assign(Set().GlyphClasses());
  auto* lookup = static_cast<TGPOSSingleLookup*>(other.GetFeatureSet().AddLookup(1));
  lookup->Assign(fLookup);
  auto* copy = static_cast<TGPOSSingleLookupSub*>(lookup->SubTables().Items(0));
  // The copied rule must point to the class of its own set, not to the one in the source font.
  EXPECT_EQ(copy->Items().Items(0).GlyphClass()->FeatureSet(), &other.GetFeatureSet());
  fLookup->PrepareForFontSave();
  lookup->PrepareForFontSave();
  EXPECT_EQ(Write(*copy), Write(*fSub));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class SingleToClass : public gpos_test::GposTest {
 protected:
  SingleToClass() { fSub = static_cast<TGPOSSingleLookupSub*>(Set().AddLookup(1)->AddSubTable()); }
  void Rule(int32_t aGlyphId, int16_t aXAdvance) { SetValue(fSub->AddRule(Glyph(aGlyphId)).Layers(), aXAdvance); }
  std::string Rules() {
    std::string text;
    for (int32_t i = 0; i < fSub->Items().Count(); ++i) {
      const TGPOSSingle& rule = fSub->Items().Items(i);
      text += rule.GlyphClass()->DisplayName() + "=" + std::to_string(XAdvanceOf(rule.Layers())) + " ";
    }
    return text;
  }
  TGPOSSingleLookupSub* fSub = nullptr;
};

TEST_F(SingleToClass, FourRulesOfOneValueBecomeAClassRule) {
  for (int32_t glyph : {4, 1, 3, 2}) Rule(glyph, 20);
  for (int32_t glyph : {7, 5, 6}) Rule(glyph, 30);
  fSub->AutoClass();
  // Four equal values are merged but three are not, and the rules left over come out in glyph
  // order.
  EXPECT_EQ(Rules(), "@SingleClass1=20 g5=30 g6=30 g7=30 ");
  TGlyphClass* merged = fSub->Items().Items(0).GlyphClass();
  EXPECT_EQ(merged->Glyphs().Count(), 4);
  EXPECT_EQ(merged->PrimaryGlyph()->Name(), "g1");

  // An equal class is reused.
  auto* other = static_cast<TGPOSSingleLookupSub*>(Set().AddLookup(1)->AddSubTable());
  for (int32_t glyph : {1, 2, 3, 4}) SetValue(other->AddRule(Glyph(glyph)).Layers(), -5);
  // Counted before the second merge. The value there is -5, not 20, so reuse depends on the glyphs
  // alone.
  const int32_t classes = Set().GlyphClasses().ItemCount();
  other->AutoClass();
  ASSERT_EQ(other->Items().Count(), 1);
  EXPECT_EQ(other->Items().Items(0).GlyphClass(), merged);
  EXPECT_EQ(Set().GlyphClasses().ItemCount(), classes);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
