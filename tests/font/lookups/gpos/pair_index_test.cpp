// The pair subtable's rule index between shapings: every kind of edit of the
// rules, their classes and their values shows in the next shaping, and
// shaping again without an edit does not look at the rules again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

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

// The index follows the generation of this font's layout model: shaping
// again looks at nothing, whatever other fonts' edits, and one edit of this
// font's makes the next shaping look once.
TEST_F(PairRuleIndex, ShapingAgainWithoutAnEditChecksNothing) {
  TGPOSPairLookupSub& sub = Build();
  Shape(sub);
  EXPECT_EQ(sub.RuleIndexChecks(), 1);
  for (int32_t i = 0; i < 5; ++i) {
    EditAnotherFontsLayout();
    EXPECT_EQ(Shape(sub), "10 7 0 0 0 0");
  }
  EXPECT_EQ(sub.RuleIndexChecks(), 1);
  sub.Items().Items(1).LayersSecond().Items(0).Value().SetXAdvance(5);
  EXPECT_EQ(Shape(sub), "10 0 0 0 0 0");
  EXPECT_EQ(Shape(sub), "10 0 0 0 0 0");
  EXPECT_EQ(sub.RuleIndexChecks(), 2);
}

// A value layer counts its edits in the model of the list that holds it:
// not before it is added, in the new list once moved, nowhere once handed
// out.
TEST_F(PairRuleIndex, ValueLayersCountWhereTheyAreHeld) {
  TGPOSPairLookupSub& sub = Build();
  TGPOSValueLayers& seconds = sub.Items().Items(1).LayersSecond();
  const auto checksAfter = [&](const std::function<void()>& aEdit) {
    Shape(sub);
    const int32_t before = sub.RuleIndexChecks();
    aEdit();
    Shape(sub);
    return sub.RuleIndexChecks() - before;
  };
  auto layer = std::make_unique<TGPOSValueLayerMasterPrimary>(fMaster);
  TGPOSValueLayerMasterPrimary* added = layer.get();
  EXPECT_EQ(checksAfter([&] { layer->Value().SetXAdvance(3); }), 0);
  EXPECT_EQ(checksAfter([&] { seconds.Add(std::move(layer)); }), 1);
  EXPECT_EQ(checksAfter([&] { added->Value().SetXAdvance(0); }), 1);
  std::unique_ptr<TGPOSValueLayerMasterPrimary> out = seconds.Extract(seconds.IndexOf(added));
  EXPECT_EQ(checksAfter([&] { out->Value().SetXAdvance(4); }), 0);
  // Into a list of another font: its edits no longer concern this one.
  TFontContainer other;
  TGPOSValueLayers otherLayers(&other.GetFeatureSet());
  otherLayers.Add(std::move(out));
  const uint64_t otherBefore = other.GetFeatureSet().LayoutGeneration().Value();
  EXPECT_EQ(checksAfter([&] { added->Value().SetXAdvance(5); }), 0);
  EXPECT_EQ(other.GetFeatureSet().LayoutGeneration().Value(), otherBefore + 1);
}

// One thread at a time shapes with a font, and nothing edits it meanwhile:
// threads that take turns are fine; in builds with assertions a second
// thread that shapes or edits the font while another shapes fails one.
TEST_F(PairRuleIndex, OneThreadAtATimeShapesAFont) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's own thread makes every process threaded, and it stops
  // a forked child that starts a thread: the death tests run the program
  // again instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
  TGPOSPairLookupSub& sub = Build();
  std::string shaped;
  std::thread([&] { shaped = Shape(sub); }).join();
  EXPECT_EQ(shaped, "10 7 0 0 0 0");
  EXPECT_EQ(Shape(sub), "10 7 0 0 0 0");
  TEditGeneration& generation = Set().LayoutGeneration();
  EXPECT_DEBUG_DEATH(
      {
        const TEditGeneration::TUse shaping(generation);
        std::thread([&] { Shape(sub); }).join();
      },
      "two threads used one model at once");
  EXPECT_DEBUG_DEATH(
      {
        const TEditGeneration::TUse shaping(generation);
        std::thread([&] { fX->Glyphs().Add(G("c")); }).join();
      },
      "edited while another thread used it");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
