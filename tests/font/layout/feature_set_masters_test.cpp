// Importing a master's layout values from another font, and reinterpolating
// a master.
#include <gtest/gtest.h>

#include <string>

#include "font/glyph/anchor_classes.h"
#include "font/glyph/glyph_anchors.h"
#include "font/lookups/gpos/gpos_test_support.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "font/variation/variation_axes.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// A font of glyphs g0 .. g9 with a default master.
struct TSmallFont : gpos_test::GposTest {
  TSmallFont() : GposTest(10) {}
  // Test declares TestBody pure virtual. The empty body lets a test create this fixture as a plain
  // object, and so hold two fonts at once.
  void TestBody() override {}
  using GposTest::Class;
  using GposTest::fFont;
  using GposTest::fMaster;
  using GposTest::Glyph;
  using GposTest::Set;
  // The lookup type 2 is pair adjustment, and the unchecked cast of the new subtable depends on
  // it. The name matters because ImportMaster pairs up lookups by name.
  TGPOSPairLookupSub& PairLookup(const std::string& aName) {
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(2);
    lookup->SetName(aName);
    return *static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
  }
  // The value goes to the default master's layer of the first glyph; the second glyph's layers are
  // set empty.
  TGPOSPair& Kern(TGPOSPairLookupSub& aSub, TGlyphClass* aFirst, TGlyphClass* aSecond, int16_t aValue) {
    TGPOSPair& pair = aSub.AddPair(aFirst, aSecond);
    SetValue(pair.LayersFirst(), aValue);
    pair.LayersSecond().SetEmpty();
    return pair;
  }
};

TEST(FeatureSetMasters, ImportMasterTakesValuesOfNamesakesOfTheSameKind) {
  TSmallFont target;
  TFontMaster* bold = &target.fFont.FontMasters().AddMaster();
  TGPOSPairLookupSub& kern = target.PairLookup("Kern");
  target.Kern(kern, target.Glyph(1), target.Glyph(2), -30);
  // Type 1 is single adjustment, while the source's lookup of the same name holds pairs. A match
  // by name alone would mix two kinds of subtable.
  TAbstractFeatureSetLookup* same = target.Set().AddLookup(1);
  same->SetName("Same");
  static_cast<TGPOSSingleLookupSub*>(same->AddSubTable())->AddRule(target.Glyph(1)).Layers().SetEmpty();

  TSmallFont source;
  // Becomes glyph 10, after g0 to g9, under a name that the target font lacks.
  source.fFont.AddGlyph()->SetName("zz");
  TGPOSPairLookupSub& sourceKern = source.PairLookup("Kern");
  source.Kern(sourceKern, source.Glyph(1), source.Glyph(2), -50);
  // The target has neither this pair nor a class "Left", so the import has to create both.
  source.Kern(sourceKern, source.Class("Left", {3, 4}), source.Glyph(5), -20);
  source.Kern(sourceKern, source.Glyph(10), source.Glyph(5), -99);  // "zz" is not in the target
  source.Kern(source.PairLookup("Same"), source.Glyph(1), source.Glyph(2), -7);
  source.Kern(source.PairLookup("Lonely"), source.Glyph(1), source.Glyph(2), -8);

  // Values of the source's default master go into the target's bold master.
  target.Set().ImportMaster(bold, source.Set(), source.fMaster);

  // "Lonely" has no namesake in the target and is not copied over.
  ASSERT_EQ(target.Set().Lookups().Count(), 2);
  // Of the three source pairs, one updates the existing pair, one is added and the one with "zz"
  // is dropped.
  ASSERT_EQ(kern.Items().Count(), 2);
  const TGPOSPair& existing = kern.Items().Items(0);
  EXPECT_EQ(existing.LayersFirst().FindByLayer(target.fMaster)->Value().XAdvance(), -30);
  EXPECT_EQ(existing.LayersFirst().FindByLayer(bold)->Value().XAdvance(), -50);
  const TGPOSPair& added = kern.Items().Items(1);
  EXPECT_EQ(added.ClassFirst()->Name(), "Left");
  EXPECT_EQ(added.ClassFirst()->Glyphs().Count(), 2);
  // The class must be a new one of the target's feature set; a pointer to the source's class would
  // dangle once that font is gone.
  EXPECT_EQ(added.ClassFirst()->FeatureSet(), &target.Set());
  EXPECT_EQ(added.LayersFirst().Count(), 2);
  // An added pair also gets a layer for the default master, with 0, since the imported -20 holds
  // for bold alone.
  EXPECT_EQ(added.LayersFirst().FindByLayer(target.fMaster)->Value().XAdvance(), 0);
  EXPECT_EQ(added.LayersFirst().FindByLayer(bold)->Value().XAdvance(), -20);
  EXPECT_EQ(added.LayersSecond().Count(), 2);
  // The single lookup "Same" is of another kind: untouched.
  EXPECT_EQ(static_cast<TGPOSSingleLookupSub*>(same->SubTables().Items(0))->Items().Items(0).Layers().Count(), 1);
}

TEST(FeatureSetMasters, ReinterpolateGivesAMiddleMasterTheMean) {
  TSmallFont font;
  TVariationAxis& axis = font.fFont.VariationAxes().AddVariationAxis(-1);
  axis.InitByTag("wght");
  axis.minValue = 400;
  axis.defaultValue = 400;
  axis.maxValue = 900;
  font.fFont.VariationAxes().RebuildIds();
  TVarTuple origin, middle, end;
  // With a single axis a tuple is one number, and the middle master sits halfway between the other
  // two.
  origin.Add(0);
  middle.Add(0.5);
  end.Add(1);
  font.fMaster->SetTuple(origin);
  // Bold is created before medium, so the order of the masters differs from their order on the
  // axis. The result must follow the tuples.
  TFontMaster& bold = font.fFont.FontMasters().ForceMaster(end, false);
  TFontMaster& medium = font.fFont.FontMasters().ForceMaster(middle, false);

  TGPOSPair& pair = font.Kern(font.PairLookup("Kern"), font.Glyph(1), font.Glyph(2), -40);
  pair.LayersFirst().ForceMaster(&bold, false).Value().SetXAdvance(-80);
  // A stale value that has to be overwritten: halfway between -40 and -80 lies -60.
  pair.LayersFirst().ForceMaster(&medium, false).Value().SetXAdvance(5);
  TGlyphAnchors& anchors = font.Set().Anchors();
  TAnchorClass* top = font.Set().AnchorClasses().CreateClass("top");
  TGlyphContainer* glyph = font.fFont.Glyph(1);
  anchors.ForceAnchor(glyph, top, false, 0, font.fMaster).SetYCoord(700);
  anchors.ForceAnchor(glyph, top, false, 0, &bold).SetYCoord(760);
  // Anchors are reinterpolated too: this 1 must become (700 + 760) / 2 = 730.
  anchors.ForceAnchor(glyph, top, false, 0, &medium).SetYCoord(1);

  font.Set().Reinterpolate(&medium);
  EXPECT_EQ(pair.LayersFirst().FindByLayer(&medium)->Value().XAdvance(), -60);
  EXPECT_EQ(anchors.FindAnchor(glyph, top, false, 0, &medium)->YCoord(), 730);
  // The master at the end of the axis is an input and keeps its value.
  EXPECT_EQ(pair.LayersFirst().FindByLayer(&bold)->Value().XAdvance(), -80);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
