// Single and pair adjustment applied to a segment of glyphs.
#include <gtest/gtest.h>

#include "../gsub/apply_test_support.h"
#include "font/layout/model/lookup.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/variation/font_masters.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class AdjustmentApply : public gsub_test::ApplyTest {
 protected:
  AdjustmentApply() {
    for (const char* name : {"T", "Y", "mark"}) Glyph(name);
    Glyph("mark", gotMark);
  }
  // The XAdvance of every position, blank-separated.
  std::string Advances() const {
    std::string out;
    for (int32_t i = 0; i < fSegment->Count(); ++i)
      out += (i ? " " : "") + std::to_string(fSegment->Items(i).XAdvance());
    return out;
  }
  TGPOSPairLookupSub& PairSub(TAbstractFeatureSetLookup& aLookup) {
    return *static_cast<TGPOSPairLookupSub*>(aLookup.AddSubTable());
  }
  static TGPOSPair& Pair(TGPOSPairLookupSub& aSub, TGlyphClass* aFirst, TGlyphClass* aSecond, int16_t aFirstAdvance,
                         int16_t aSecondAdvance = 0) {
    TGPOSPair& rule = aSub.AddPair(aFirst, aSecond);
    SetValue(rule.LayersFirst(), aFirstAdvance);
    SetValue(rule.LayersSecond(), aSecondAdvance);
    if (aSecondAdvance == 0) rule.LayersSecond().Clear();
    return rule;
  }
};

TEST_F(AdjustmentApply, SingleTakesTheFirstRuleOfAGlyphAtTheSegmentsLayer) {
  auto& sub = NewSub<TGPOSSingleLookupSub>(1);
  SetValue(sub.AddRule(S("a")).Layers(), 10);
  SetValue(sub.AddRule(C({"a", "b"})).Layers(), 20);
  Segment({"a", "b", "c", "a"});
  Apply(sub);
  EXPECT_EQ(Advances(), "10 20 0 10");
  EXPECT_NE(Trace().find("kern value (10)"), std::string::npos) << Trace();

  // A segment at another master takes that master's value.
  TFontMaster& bold = fFont.FontMasters().AddMaster();
  sub.Items().Items(0).Layers().AddMaster(&bold).Value().SetXAdvance(30);
  fSegment = std::make_unique<TScriptSegment>(&fRun, LayoutTagValue("latn"), bcLeftToRight, &bold);
  fSegment->AddGlyphPositioning(std::make_unique<TGlyphPositioning>(fSegment.get(), G("a"), &bold, nullptr, -1));
  Apply(sub);
  EXPECT_EQ(Advances(), "30");
}

TEST_F(AdjustmentApply, ClassBasedPairSubtableEndsTheSearchForACoveredFirstGlyph) {
  for (const bool format1 : {false, true}) {
    SCOPED_TRACE(format1);
    TAbstractFeatureSetLookup& lookup = *Set().AddLookup(2);
    TGPOSPairLookupSub& classes = PairSub(lookup);
    classes.SetPairPosFormat1(format1);
    TGlyphClass* ty = C({"T", "Y"});
    Pair(classes, ty, C({"o", "e"}), -40);
    Pair(PairSub(lookup), S("T"), S("x"), -50);
    Segment({"T", "x", "T", "o"});
    Apply(lookup);
    if (format1) {
      EXPECT_EQ(Advances(), "-50 0 -40 0");
      EXPECT_EQ(Trace().find("Class based match"), std::string::npos);
    } else {
      EXPECT_EQ(Advances(), "0 0 -40 0");
      EXPECT_NE(Trace().find("Class based match for first " + ty->Name() + " - Index 0 : T"), std::string::npos)
          << Trace();
    }
  }
}

TEST_F(AdjustmentApply, PairSkipsWhatTheFlagsSkipAndResumesAfterASecondSideValue) {
  struct Case {
    int16_t SecondAdvance;
    uint16_t Flags;
    std::vector<std::string> Glyphs;
    const char* Expected;
  };
  const Case cases[] = {
      // No second-side value: the next pair starts at the second glyph.
      {0, 0, {"a", "b", "c"}, "10 7 0"},
      // A second-side value: the next pair starts after the second glyph.
      {5, 0, {"a", "b", "c"}, "10 5 0"},
      // Marks ignored: the pair reaches over the mark.
      {0, kLookupFlagIgnoreMarks, {"a", "mark", "b", "c"}, "10 0 7 0"},
      // Marks not ignored: the mark breaks the pair.
      {0, 0, {"a", "mark", "b", "c"}, "0 3 7 0"},
      // A first glyph the flags skip does not start a pair.
      {0, kLookupFlagIgnoreMarks, {"mark", "b", "c"}, "0 7 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expected);
    TAbstractFeatureSetLookup& lookup = *Set().AddLookup(2);
    lookup.SetFlags(c.Flags);
    TGPOSPairLookupSub& sub = PairSub(lookup);
    Pair(sub, S("a"), S("b"), 10, c.SecondAdvance);
    Pair(sub, S("b"), S("c"), 7);
    Pair(sub, S("mark"), S("b"), 3);
    Segment(c.Glyphs);
    Apply(lookup);
    EXPECT_EQ(Advances(), c.Expected);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
