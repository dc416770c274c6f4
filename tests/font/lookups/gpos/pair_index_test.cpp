// The pair subtable's rule index between shapings: every kind of edit of the
// rules, their classes and their values shows in the next shaping, and
// shaping again without an edit does not look at the rules again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../gsub/apply_test_support.h"
#include "font/layout/model/lookup.h"
#include "font/lookups/gpos/pair_pos.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class PairRuleIndex : public gsub_test::ApplyTest {
 protected:
  PairRuleIndex() {
    for (const char* name : {"a", "b", "c", "e", "x", "y"}) Glyph(name);
  }
  // X = {a x} b: 10;  b Y = {c y}: 7 (a second-side layer of value 0);
  // a b: 20 (never reached: the first rule takes a b).
  TGPOSPairLookupSub& Build() {
    TAbstractFeatureSetLookup& lookup = *Set().AddLookup(2);
    TGPOSPairLookupSub& sub = *static_cast<TGPOSPairLookupSub*>(lookup.AddSubTable());
    fX = C({"a", "x"});
    fY = C({"c", "y"});
    SetValue(sub.AddPair(fX, S("b")).LayersFirst(), 10);
    TGPOSPair& second = sub.AddPair(S("b"), fY);
    SetValue(second.LayersFirst(), 7);
    SetValue(second.LayersSecond(), 0);
    SetValue(sub.AddPair(S("a"), S("b")).LayersFirst(), 20);
    return sub;
  }
  // The XAdvance of every position after shaping "a b c a c b".
  std::string Shape(TGPOSPairLookupSub& aSub) {
    Segment({"a", "b", "c", "a", "c", "b"});
    Apply(aSub, "kern");
    std::string out;
    for (int32_t i = 0; i < fSegment->Count(); ++i)
      out += (i ? " " : "") + std::to_string(fSegment->Items(i).XAdvance());
    return out;
  }

  TGlyphClass* fX = nullptr;
  TGlyphClass* fY = nullptr;
};

TEST_F(PairRuleIndex, EveryEditShowsInTheNextShaping) {
  struct Case {
    const char* Edit;
    std::function<void(TGPOSPairLookupSub&)> Apply;
    const char* Expected;
  };
  const Case cases[] = {
      {"nothing", [](TGPOSPairLookupSub&) {}, "10 7 0 0 0 0"},
      {"rule added",
       [this](TGPOSPairLookupSub& aSub) { SetValue(aSub.AddPair(S("a"), S("c")).LayersFirst(), 3); },
       "10 7 0 3 0 0"},
      {"rule deleted", [](TGPOSPairLookupSub& aSub) { aSub.Items().Delete(0); }, "20 7 0 0 0 0"},
      {"rules cleared", [](TGPOSPairLookupSub& aSub) { aSub.Clear(); }, "0 0 0 0 0 0"},
      {"rule moved", [](TGPOSPairLookupSub& aSub) { aSub.Items().Move(2, 0); }, "20 7 0 0 0 0"},
      {"first class replaced",
       [this](TGPOSPairLookupSub& aSub) { aSub.Items().Items(0).SetClassFirst(S("c")); }, "20 7 0 0 10 0"},
      {"second class replaced",
       [this](TGPOSPairLookupSub& aSub) { aSub.Items().Items(0).SetClassSecond(S("c")); }, "20 7 0 10 0 0"},
      {"glyph added to a first class", [this](TGPOSPairLookupSub&) { fX->Glyphs().Add(G("c")); },
       "10 7 0 0 10 0"},
      {"glyph taken from a second class", [this](TGPOSPairLookupSub&) { fY->Glyphs().Delete(0); },
       "10 0 0 0 0 0"},
      // A second-side value anywhere in the subtable: every pair takes its
      // second glyph along, so b c is no longer tried after a b.
      {"second-side value set",
       [](TGPOSPairLookupSub& aSub) { aSub.Items().Items(1).LayersSecond().Items(0).Value().SetXAdvance(5); },
       "10 0 0 0 0 0"},
      {"second-side layers emptied then set",
       [](TGPOSPairLookupSub& aSub) {
         aSub.Items().Items(1).LayersSecond().Clear();
         SetValue(aSub.Items().Items(1).LayersSecond(), 4);
       },
       "10 0 0 0 0 0"},
      {"second-side value set back to 0",
       [](TGPOSPairLookupSub& aSub) {
         aSub.Items().Items(1).LayersSecond().Items(0).Value().SetXAdvance(5);
         aSub.Items().Items(1).LayersSecond().Items(0).Value().SetXAdvance(0);
       },
       "10 7 0 0 0 0"},
      {"first-side value changed",
       [](TGPOSPairLookupSub& aSub) { aSub.Items().Items(0).LayersFirst().Items(0).Value().SetXAdvance(-6); },
       "-6 7 0 0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Edit);
    TGPOSPairLookupSub& sub = Build();
    ASSERT_EQ(Shape(sub), "10 7 0 0 0 0");
    c.Apply(sub);
    EXPECT_EQ(Shape(sub), c.Expected);
  }
}

// Whether a class subtable ends the search at a first glyph no rule pairs
// with the next one: the classes' kinds and the subtable's format decide.
TEST_F(PairRuleIndex, ClassKindAndFormatEditsShowInTheNextShaping) {
  const auto stops = [this](TGPOSPairLookupSub& aSub) {
    Shape(aSub);
    return Trace().find("Class based match") != std::string::npos;
  };
  TGPOSPairLookupSub& bySource = Build();
  EXPECT_TRUE(stops(bySource));
  fX->SetSource(gcsSingle);
  fY->SetSource(gcsSingle);
  EXPECT_FALSE(stops(bySource));
  fY->SetSource(gcsUser);
  EXPECT_TRUE(stops(bySource));

  TGPOSPairLookupSub& byFormat = Build();
  EXPECT_TRUE(stops(byFormat));
  byFormat.SetPairPosFormat1(true);
  EXPECT_FALSE(stops(byFormat));
}

// The edit count is the process's: the objects of an earlier test, freed
// by another thread in the background, may count as edits while this one
// shapes (about once in a hundred runs, tens of counts at a time), and each
// look at the rules must then follow some count.
TEST_F(PairRuleIndex, ShapingAgainWithoutAnEditChecksNothing) {
  TGPOSPairLookupSub& sub = Build();
  const uint64_t editsBeforeFirst = LayoutModelEditCount();
  Shape(sub);
  const int32_t afterFirst = sub.RuleIndexChecks();
  EXPECT_EQ(afterFirst, 1);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Shape(sub), "10 7 0 0 0 0");
  EXPECT_LE(sub.RuleIndexChecks() - afterFirst, static_cast<int64_t>(LayoutModelEditCount() - editsBeforeFirst));
  const int32_t beforeEdit = sub.RuleIndexChecks();
  const uint64_t editsBeforeEdit = LayoutModelEditCount();
  sub.Items().Items(1).LayersSecond().Items(0).Value().SetXAdvance(5);
  EXPECT_EQ(Shape(sub), "10 0 0 0 0 0");
  EXPECT_EQ(Shape(sub), "10 0 0 0 0 0");
  EXPECT_GE(sub.RuleIndexChecks() - beforeEdit, 1);
  EXPECT_LE(sub.RuleIndexChecks() - beforeEdit, static_cast<int64_t>(LayoutModelEditCount() - editsBeforeEdit));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
