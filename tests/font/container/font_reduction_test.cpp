/*
 * Cuts variable fonts down to static or smaller variable ones and checks what remains of masters,
 * glyph layers, instances, axis values and layout data. The fixture builds a font with a weight
 * axis and a master at either end, and its helpers add further axes, masters, axis values and
 * instances. Static export runs ForceDefault, ForceSingleInstance and RemoveVar in that order,
 * while SubSet pins or narrows axes by a definition and TruncateVariableFont clips to the axis
 * ranges. A derived fixture adds a discrete italic axis. The last tests follow anchors and code
 * points through the deletion of a master and the applying of variations.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/layout/layout_test_support.h"
#include "font/glyph/anchor_layers.h"
#include "font/glyph/glyph_anchors.h"
#include "font/layout/model/features.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// One value per axis, in the order in which the axes were added: {300, 75} is wght 300, wdth 75.
TVarCoordinates Coords(std::initializer_list<float> aValues) {
  TVarCoordinates c;
  for (float v : aValues) c.Add(v);
  return c;
}

// A font with one wght axis (300 .. 700, default 300) and, unless told,
// two masters at 300 and 700, every glyph with a layer of each.
class ReductionTest : public ::testing::Test {
 protected:
  // The axis exists before coordinates are set. The font's own default master becomes the light
  // one, at the axis default 300.
  ReductionTest() {
    fFont.Init(false, 0);
    fWeight = &AddAxis("wght", 300, 300, 700);
    fLight = fFont.FontMasters().DefaultMaster();
    fLight->SetCoordinates(Coords({300}));
    fBold = AddMaster({700});
  }

  // InitByTag also gives the axis the name by which SubSet finds it, "Weight" for wght and "Width"
  // for wdth. The range is written after it so that the test's values stand. Callers keep the
  // reference while further axes are added.
  TVariationAxis& AddAxis(const char* aTag, double aMin, double aDef, double aMax) {
    TVariationAxis& axis = fFont.AddVariationAxis(-1, false);
    axis.InitByTag(aTag);
    axis.minValue = aMin;
    axis.defaultValue = aDef;
    axis.maxValue = aMax;
    return axis;
  }

  // A master at the design coordinates, with a layer in every glyph; the
  // axis ranges follow.
  TFontMaster* AddMaster(std::initializer_list<float> aCoordinates) {
    TFontMaster& master = fFont.FontMasters().AddMaster();
    master.SetCoordinates(Coords(aCoordinates));
    // Reaches the glyphs present at this moment; one added later gets no layer from this loop.
    for (TGlyphContainer* glyph : fFont.Glyphs()) glyph->Layers().ForceMaster(&master, false);
    fFont.MastersLocationChanged();
    return &master;
  }

  TStatAxisValue& StatValue(TVariationAxis& aAxis, double aValue, const char* aName) {
    TStatAxisValue& value = fFont.StyleAttributes().StatAxisValues.AddStatAxisValue();
    value.format = 1;
    value.AddAxisValue(&aAxis, aValue);
    value.ValueNames.SetDefaultName(aName);
    return value;
  }

  TVarInstance& Instance(std::initializer_list<float> aCoordinates, const char* aStyle) {
    TVarInstance& instance = fFont.VarInstances().AddInstance();
    instance.fCoordinates.Assign(Coords(aCoordinates));
    instance.fStyleName.SetDefaultName(aStyle);
    return instance;
  }

  // Matches masters by address. The sum equals GlyphCount when each glyph has one layer of the
  // master, and is 0 once its layers are gone.
  int32_t MasterLayers(const TFontMaster* aMaster) const {
    int32_t count = 0;
    for (TGlyphContainer* glyph : fFont.Glyphs())
      for (int32_t i = 0; i < glyph->Layers().Count(); ++i)
        if (glyph->Layers().Get(i)->Master() == aMaster) ++count;
    return count;
  }

  TFontContainer fFont;
  // These pointers are borrowed from fFont. A reduction can delete the master behind fLight or
  // fBold, so afterwards use only the one that is known to stay.
  TVariationAxis* fWeight = nullptr;
  TFontMaster* fLight = nullptr;
  TFontMaster* fBold = nullptr;
};

TEST_F(ReductionTest, StaticExportSteps) {
  fFont.GetFeatureSet().Variations().AddVariation();
  Instance({300}, "Light");
  Instance({700}, "Bold").fWeightClass = 700;
  StatValue(*fWeight, 300, "Light");
  StatValue(*fWeight, 700, "Bold");

  // Has to precede ForceSingleInstance, which keeps the layers of the default master: without it
  // the light layers would remain and the bold ones go.
  fFont.ForceDefault(*fBold);
  EXPECT_EQ(fFont.FontMasters().DefaultMaster(), fBold);
  EXPECT_TRUE(fBold->IsPrimary());

  fFont.ForceSingleInstance();
  EXPECT_EQ(MasterLayers(fLight), 0);
  EXPECT_EQ(MasterLayers(fBold), fFont.GlyphCount());
  EXPECT_EQ(fFont.GetFeatureSet().Variations().Count(), 0);

  // Masters, instances and axis values are now reduced to those at the default location. That is
  // 700 since the change of default, so "Bold" stays in each list and "Light" goes.
  fFont.RemoveVar();
  ASSERT_EQ(fFont.FontMasters().Count(), 1);
  EXPECT_EQ(fFont.FontMasters().DefaultMaster(), fBold);
  ASSERT_EQ(fFont.VarInstances().Count(), 1);
  EXPECT_EQ(fFont.VarInstances().Items(0).fStyleName.DefaultName(), "Bold");
  ASSERT_EQ(fFont.StyleAttributes().StatAxisValues.Count(), 1);
  EXPECT_EQ(fFont.StyleAttributes().StatAxisValues.Items(0).ValueNames.DefaultName(), "Bold");
  EXPECT_FALSE(fFont.IsVariable());
  EXPECT_EQ(fFont.GetDefaultVarInstance()->fWeightClass, 700);
}

TEST_F(ReductionTest, RemoveVarWithoutInstanceAtTheDefaultDropsEveryInstance) {
  Instance({700}, "Bold");
  Instance({500}, "Medium");
  fFont.RemoveVar();
  // The default is 300 and neither 700 nor 500 matches it; the nearest instance is not taken
  // instead.
  EXPECT_EQ(fFont.VarInstances().Count(), 0);
  EXPECT_EQ(fFont.FontMasters().Count(), 1);
  EXPECT_EQ(fFont.FontMasters().DefaultMaster(), fLight);
}

TEST_F(ReductionTest, SubSetWithoutEntryPinsTheAxisAtItsDefault) {
  TVFVariableFont definition;
  definition.SetName("Light");
  // The definition has no entry for the weight axis, so the axis is fixed at 300 and only the
  // light master is left.
  fFont.SubSet(definition);
  ASSERT_EQ(fFont.FontMasters().Count(), 1);
  EXPECT_EQ(fFont.FontMasters().DefaultMaster(), fLight);
  EXPECT_FALSE(fWeight->axisUsed);
  EXPECT_EQ(fFont.VarInstances().Dummy().fStyleName.DefaultName(), "Light");
}

TEST_F(ReductionTest, SubSetPinnedAtAUserValue) {
  TVFVariableFont definition;
  definition.SetName("Bold");
  TVFSubset& subset = definition.AddSubset();
  subset.SetName("Weight");
  subset.SetUserValue(700);
  fFont.SubSet(definition);
  ASSERT_EQ(fFont.FontMasters().Count(), 1);
  EXPECT_EQ(fFont.FontMasters().DefaultMaster(), fBold);
  EXPECT_EQ(MasterLayers(fBold), fFont.GlyphCount());
  EXPECT_FALSE(fWeight->axisUsed);
  const TVarInstance& fallback = fFont.VarInstances().Dummy();
  EXPECT_EQ(fallback.fStyleName.DefaultName(), "Bold");
  // The test set no weight class, so SubSet has to supply this 700.
  EXPECT_EQ(fallback.fWeightClass, 700);
}

TEST_F(ReductionTest, SubSetWithOnlyAMaximumKeepsMinimumAndDefault) {
  TFontMaster* medium = AddMaster({500});
  Instance({500}, "Medium");
  Instance({700}, "Bold");
  StatValue(*fWeight, 700, "Bold");
  TVFVariableFont definition;
  definition.AddSubset().SetName("Other axis");
  definition.AddSubset().SetName("Weight");
  // Minimum and default stay at 300, so the box is 300 .. 500: the bold master at 700 falls out,
  // and the medium one moves up to index 1. The entry "Other axis" matches no axis and has no
  // effect.
  definition.Items(1).SetUserMaximum(500);
  fFont.SubSet(definition);
  EXPECT_TRUE(fWeight->axisUsed);
  EXPECT_EQ(fWeight->minValue, 300);
  EXPECT_EQ(fWeight->defaultValue, 300);
  EXPECT_EQ(fWeight->maxValue, 500);
  ASSERT_EQ(fFont.FontMasters().Count(), 2);
  EXPECT_EQ(fFont.FontMasters().Items(1).Name(), medium->Name());
  EXPECT_EQ(fFont.FontMasters().DefaultMaster(), fLight);
  // The instance on the edge of the box stays, the one beyond goes.
  ASSERT_EQ(fFont.VarInstances().Count(), 1);
  EXPECT_EQ(fFont.VarInstances().Items(0).fStyleName.DefaultName(), "Medium");
  EXPECT_EQ(fFont.StyleAttributes().StatAxisValues.Count(), 0);
}

// A pinned axis before a kept one: the kept axis must go on reading its
// own coordinates once the pinned one is global.
TEST_F(ReductionTest, SubSetPinnedAxisLeavesTheCoordinateLists) {
  TVariationAxis& width = AddAxis("wdth", 75, 100, 100);
  fLight->SetCoordinates(Coords({300, 100}));
  fBold->SetCoordinates(Coords({700, 100}));
  AddMaster({300, 75});
  AddMaster({700, 75});
  Instance({300, 75}, "Light Condensed");
  TVFVariableFont definition;
  definition.AddSubset().SetName("Weight");
  definition.Items(0).SetUserValue(300);
  // An entry without values keeps the whole axis; leaving the entry out would pin the width at its
  // default.
  definition.AddSubset().SetName("Width");
  fFont.SubSet(definition);
  EXPECT_FALSE(fWeight->axisUsed);
  ASSERT_TRUE(width.axisUsed);
  EXPECT_EQ(width.LocationIndex(), 0);
  EXPECT_EQ(width.minValue, 75);
  EXPECT_EQ(width.maxValue, 100);
  EXPECT_EQ(width.defaultValue, 100);
  ASSERT_EQ(fFont.FontMasters().Count(), 2);
  // This was {300, 75}. The pinned weight drops out of the list and the width moves from index 1
  // to 0, so reading with the old index would run past the end.
  EXPECT_TRUE(fFont.FontMasters().Items(1).Coordinates().Equals(Coords({75})));
  EXPECT_TRUE(fFont.VarInstances().Items(0).fCoordinates.Equals(Coords({75})));
}

TEST_F(ReductionTest, SubSetWithoutMastersRaisesAtOnce) {
  fFont.FontMasters().ClearFull();
  TVFVariableFont definition;
  definition.SetName("Empty");
  try {
    fFont.SubSet(definition);
    FAIL() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "No masters found in subset Empty");
  }
}

// wght 300 .. 700 and a discrete ital 0 .. 1, masters at the corners
// (ital 1 at wght 700 only when asked).
class DiscreteTest : public ReductionTest {
 protected:
  // aItalicLight decides whether there is a master at wght 300, ital 1; the one at wght 700, ital
  // 1 is added either way. With ital pinned at 1 the default location is wght 300, ital 1, so the
  // flag decides whether a default master can be found.
  void Build(bool aItalicLight) {
    fItalic = &AddAxis("ital", 0, 0, 1);
    fItalic->axisDiscrete = true;
    fFont.MastersLocationChanged();
    fLight->SetCoordinates(Coords({300, 0}));
    fBold->SetCoordinates(Coords({700, 0}));
    if (aItalicLight) AddMaster({300, 1});
    AddMaster({700, 1});
    fDefinition.SetName("Italic VF");
    fDefinition.AddSubset().SetName("Weight");
    TVFSubset& italic = fDefinition.AddSubset();
    italic.SetName(fItalic->Names.DefaultName());
    italic.SetUserValue(1);
  }

  TVariationAxis* fItalic = nullptr;
  TVFVariableFont fDefinition;
};

TEST_F(DiscreteTest, PinnedItalicKeepsTheItalicMastersAndRenamesTheFallback) {
  Build(true);
  fFont.StyleAttributes().ElidedFallbackNames.SetDefaultName("Regular");
  fFont.SubSet(fDefinition);
  EXPECT_EQ(fFont.StyleAttributes().ElidedFallbackNames.DefaultName(), "Italic");
  // The masters at ital 1 remain, {300, 1} and {700, 1}, and shrink to {300} and {700}.
  ASSERT_EQ(fFont.FontMasters().Count(), 2);
  EXPECT_FALSE(fItalic->axisUsed);
  EXPECT_TRUE(fWeight->axisUsed);
  // The weight axis still reads its own coordinate once ital is global.
  EXPECT_TRUE(fFont.FontMasters().DefaultMaster()->Coordinates().Equals(Coords({300})));
  EXPECT_EQ(fWeight->minValue, 300);
  EXPECT_EQ(fWeight->maxValue, 700);
}

TEST_F(DiscreteTest, WithoutAMasterAtTheNewDefaultRaisesTheRootException) {
  Build(false);
  try {
    fFont.SubSet(fDefinition);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The handler would also take derived types, so typeid makes sure that exactly Exception was
    // thrown.
    EXPECT_EQ(typeid(e), typeid(Exception));
    EXPECT_EQ(e.Message(), "No default master defined at location (wght 300 ital 1) for variable font with discrete axis.");
  }
}

TEST_F(ReductionTest, TruncateKeepsMastersAndDropsWhatLiesOutside) {
  Instance({300}, "Light");
  Instance({700}, "Bold");
  // Floats near 700 lie about 0.00006 apart, so this is a distinct value just beyond the maximum.
  // It has to go, which rules out a tolerance that wide.
  Instance({700.0001f}, "Beyond");
  StatValue(*fWeight, 800, "Black");
  TOpenTypeFeatureVariation* record = fFont.GetFeatureSet().Variations().AddVariation();
  // 750 .. 900 lies wholly above the axis maximum 700, so the condition can never hold and the
  // record is dropped.
  record->Conditions().AddConditionUser(fWeight, 750, 900);
  TOpenTypeFeatureVariation* kept = fFont.GetFeatureSet().Variations().AddVariation();
  // Overlaps the axis range and is clipped to 600 .. 700. The pointer stays usable because its
  // record is kept.
  TVarCondition* narrowed = kept->Conditions().AddConditionUser(fWeight, 600, 900);
  fFont.TruncateVariableFont();
  EXPECT_EQ(fFont.FontMasters().Count(), 2);
  ASSERT_EQ(fFont.VarInstances().Count(), 2);
  EXPECT_EQ(fFont.VarInstances().Items(1).fStyleName.DefaultName(), "Bold");
  EXPECT_EQ(fFont.StyleAttributes().StatAxisValues.Count(), 0);
  ASSERT_EQ(fFont.GetFeatureSet().Variations().Count(), 1);
  EXPECT_EQ(narrowed->Max(), 700);
  EXPECT_EQ(narrowed->Min(), 600);
}

TEST_F(ReductionTest, LayoutModelAnchorsFollowTheMasters) {
  TOpenTypeFeatureSet& set = fFont.GetFeatureSet();
  TAnchorClass* top = set.AnchorClasses().ForceClass("top");
  set.Anchors().ForceAnchor(fFont.Glyph(1), top, false, 0, fLight).SetXCoord(10);
  // The bold master's layer is interpolated from the light one alone.
  set.ForceIntersections();
  EXPECT_EQ(set.Anchors().FindAnchorSetBase(fFont.Glyph(1), top)->AnchorsLayers().Count(), 2);
  // Deleting a master must also remove its layer from the anchors in the layout model, not just
  // from the glyphs.
  fFont.DeleteMaster(fFont.FontMasters().IndexOf(fBold));
  const TVarAnchorLayers& layers = set.Anchors().FindAnchorSetBase(fFont.Glyph(1), top)->AnchorsLayers();
  EXPECT_EQ(layers.Count(), 1);
}

// Moves the code points of its input glyph to its output glyph, as a
// single substitution does when an instance is baked.
class TMovingSub : public TAbstractFeatureSetLookupSub {
 public:
  void BreakClass(TGlyphClass* /*aClass*/) override {}
  void RemoveClasses(const TGlyphClassSet& /*aClasses*/) override {}
  void BuildExplorer(TOTLFExplorerGroup& /*aGroup*/, TGlyphContainer* /*aGlyph*/, TGlyphClass* /*aClass*/) override {}
  TMovingSub(TAbstractFeatureSetLookup* aParent, TFontContainer& aFont, TGlyphContainer* aInput,
             TGlyphContainer* aOutput)
      : TAbstractFeatureSetLookupSub(aParent), fFont(aFont), fInput(aInput), fOutput(aOutput) {}
  void MoveCodepoints() override {
    // The code points are copied first because the deletion changes the list they are read from.
    // Deleting has to come before adding: it goes by code point, so in the reverse order it would
    // remove the new mappings too.
    TIntegerList codepoints;
    for (int32_t i = 0; i < fInput->CodePoints().Count(); ++i) codepoints.Add(fInput->CodePoints()[i]);
    fFont.DeleteCharactersByCodepoint(codepoints);
    fFont.AddCharacters(codepoints, fOutput->GlyphIndex());
  }

 private:
  TFontContainer& fFont;
  TGlyphContainer* fInput;
  TGlyphContainer* fOutput;
};

TEST_F(ReductionTest, ApplyVariationsMovesCodepointsWhereTheRecordHolds) {
  TGlyphContainer* dollar = fFont.AddCharacterEx('$');
  TGlyphContainer* alternate = fFont.AddGlyph();
  TOpenTypeFeatureSet& set = fFont.GetFeatureSet();
  TAbstractFeatureSetLookup* lookup = set.AddLookup(layout_test::TSingleSubstLookup::Class());
  lookup->SubTables().Add(std::make_unique<TMovingSub>(lookup, fFont, dollar, alternate));
  // The plain feature carries no lookup. Only its replacement does, so the code point can move
  // only where the record's condition holds.
  TOpenTypeFeature* from = set.AddFeature(FeatureTag("rvrn"));
  TOpenTypeFeature* to = set.AddVarFeature(FeatureTag("rvrn"));
  to->Lookups().Add(lookup);
  TOpenTypeFeatureVariation* record = set.Variations().AddVariation();
  record->Conditions().AddConditionUser(fWeight, 600, 700);
  record->Substitutions().AddSubstitution(from, to);

  // 300 lies outside 600 .. 700, so nothing moves; 700 below is on the upper edge and counts as
  // inside. The light master goes first because the move changes the font itself.
  fFont.ApplyVariations(*fLight);
  TGlyphContainer* mapped = nullptr;
  ASSERT_TRUE(fFont.GlyphByCodepoint('$', mapped));
  EXPECT_EQ(mapped, dollar);
  fFont.ApplyVariations(*fBold);
  ASSERT_TRUE(fFont.GlyphByCodepoint('$', mapped));
  EXPECT_EQ(mapped, alternate);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
