/*
 * Exercises how a font container keeps masters, instances, STAT values and feature conditions in
 * step with its axis list, and how it derives names and style classes from axis locations. The
 * fixture gives each test a freshly initialised font, to which the test adds axes, masters and
 * instances. Coordinates are stored by location index, which skips global axes, so an axis's list
 * position and its coordinate position can differ. Where axis ranges must follow masters or
 * conditions, a test calls MastersLocationChanged after setting them.
 */
#include <gtest/gtest.h>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/variation/master_reference_list.h"
#include "rtl/format.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TVarCoordinates Coords(std::initializer_list<float> aValues) {
  TVarCoordinates c;
  for (float v : aValues) c.Add(v);
  return c;
}

class VariationsTest : public ::testing::Test {
 protected:
  VariationsTest() { fFont.Init(false, 0); }

  // An index of -1 appends the axis. Tests keep the returned reference across later insertions and
  // moves, so the container must not relocate its axis objects.
  TVariationAxis& AddAxis(int32_t aIndex, const char* aTag, double aMin, double aDef, double aMax, bool aGlobal) {
    TVariationAxis& axis = fFont.AddVariationAxis(aIndex, aGlobal);
    axis.InitByTag(aTag);
    axis.minValue = aMin;
    axis.defaultValue = aDef;
    axis.maxValue = aMax;
    return axis;
  }

  // Index 0 is the master Init leaves in the font; masters made with AddMaster follow it.
  TFontMaster& Master(int32_t aIndex) { return fFont.FontMasters().Items(aIndex); }

  TFontContainer fFont;
};

TEST_F(VariationsTest, AddingAxesPutsCoordinatesAtTheLocationIndex) {
  TVariationAxis& weight = AddAxis(-1, "wght", 100, 400, 900, false);
  Master(0).SetCoordinates(Coords({400}));
  fFont.FontMasters().AddMaster().SetCoordinates(Coords({900}));
  TVarInstance& instance = fFont.AddVarInstance();
  EXPECT_TRUE(instance.fCoordinates.Equals(Coords({400})));

  // A global axis takes no part in locations: inserting it in front of wght must not add a
  // coordinate to masters or instances, so both counts stay 1.
  AddAxis(0, "ital", 0, 0, 1, true);
  EXPECT_FALSE(fFont.VariationAxes().Items(0).axisUsed);
  EXPECT_EQ(Master(1).Coordinates().Count(), 1);
  EXPECT_EQ(instance.fCoordinates.Count(), 1);

  // After the global axis, list position 2 is location 1.
  TVariationAxis& width = AddAxis(2, "wdth", 100, 100, 100, false);
  EXPECT_EQ(width.LocationIndex(), 1);
  Master(0).SetCoordinates(Coords({400, 100}));
  Master(1).SetCoordinates(Coords({900, 75}));
  fFont.MastersLocationChanged();
  // The axis was declared with 100 as both minimum and maximum; the masters at 100 and 75 stretch
  // it to 75..100.
  EXPECT_EQ(width.minValue, 75);
  EXPECT_EQ(width.maxValue, 100);
  EXPECT_EQ(weight.maxValue, 900);
  // The instance's wdth slot is 0 although the axis default is 100; setting master coordinates and
  // recomputing ranges does not fill it.
  EXPECT_TRUE(instance.fCoordinates.Equals(Coords({400, 0})));
  EXPECT_TRUE(fFont.IsVariable());

  // Moving keeps each used axis's coordinate with its axis, also past the
  // global axis.
  fFont.MoveVariationAxis(2, 0);
  // The list is now wdth, ital, wght. With ital skipped, wdth has location 0 and wght location 1,
  // so the master's {900, 75} becomes {75, 900}.
  EXPECT_EQ(width.LocationIndex(), 0);
  EXPECT_TRUE(Master(1).Coordinates().Equals(Coords({75, 900})));
  EXPECT_TRUE(instance.fCoordinates.Equals(Coords({0, 400})));
  fFont.MoveVariationAxis(0, 2);
  EXPECT_TRUE(Master(1).Coordinates().Equals(Coords({900, 75})));

  // Out of range: nothing changes.
  EXPECT_THROW(fFont.DeleteVariationAxis(3), EArgumentOutOfRangeException);
  EXPECT_EQ(fFont.VariationAxes().Count(), 3);
  EXPECT_EQ(Master(1).Coordinates().Count(), 2);
}

TEST_F(VariationsTest, DeletingAUsedAxisTakesItsDataAlong) {
  TVariationAxis& weight = AddAxis(-1, "wght", 100, 400, 900, false);
  TVariationAxis& width = AddAxis(-1, "wdth", 75, 100, 100, false);
  fFont.FontMasters().AddMaster().SetCoordinates(Coords({900, 75}));
  TStatAxisValues& values = fFont.StyleAttributes().StatAxisValues;
  // The wdth value comes first, so once it is deleted the wght value must move up to index 0.
  values.AddStatAxisValue().AddAxisValue(&width, 75);
  values.AddStatAxisValue().AddAxisValue(&weight, 700);
  TOpenTypeFeatureVariation* record = fFont.GetFeatureSet().Variations().AddVariation();
  record->Conditions().AddConditionUser(&weight, 600, 950);
  record->Conditions().AddConditionUser(&width, 75, 80);
  // Conditions widen the ranges the masters give.
  fFont.MastersLocationChanged();
  EXPECT_EQ(weight.maxValue, 950);

  // Index 1 is wdth. STAT values and conditions refer to their axis by pointer, so entries for a
  // deleted axis must go with it; the width reference is unusable from here on.
  fFont.DeleteVariationAxis(1);
  EXPECT_EQ(fFont.VariationAxes().Count(), 1);
  EXPECT_TRUE(Master(1).Coordinates().Equals(Coords({900})));
  ASSERT_EQ(values.Count(), 1);
  EXPECT_EQ(values.Items(0).axisCombinations.Items(0).value, 700);
  ASSERT_EQ(record->Conditions().Count(), 1);
  EXPECT_EQ(record->Conditions().Items(0)->Axis(), &weight);
}

TEST_F(VariationsTest, DeletingTheDefaultMasterPromotesTheFirst) {
  AddAxis(-1, "wght", 100, 400, 900, false);
  TFontMaster& bold = fFont.FontMasters().AddMaster();
  bold.SetCoordinates(Coords({700}));
  for (TGlyphContainer* glyph : fFont.Glyphs()) glyph->Layers().ForceMaster(&bold, false);
  TFontMasterReferenceList collected;
  // Both glyphs hold layers for the same two masters, so a total of 2 shows that a master met
  // again is not collected twice.
  fFont.Glyph(0)->CollectMasters(collected);
  fFont.Glyph(1)->CollectMasters(collected);
  EXPECT_EQ(collected.Count(), 2);

  // The font must keep a default master, and its layer instance must not go on referring to the
  // deleted one, so both switch to bold.
  fFont.DeleteMaster(0);
  EXPECT_EQ(fFont.FontMasters().Count(), 1);
  EXPECT_EQ(fFont.FontMasters().DefaultMaster(), &bold);
  EXPECT_EQ(fFont.Glyph(0)->Layers().Count(), 1);
  EXPECT_EQ(fFont.LayerInstance().Layer(), &bold);
  EXPECT_THROW(fFont.DeleteMaster(1), EArgumentOutOfRangeException);
}

TEST_F(VariationsTest, UpdateAxisValues) {
  AddAxis(-1, "wght", 100, 400, 900, false);
  AddAxis(-1, "wdth", 50, 100, 200, false);
  struct Case {
    float weight;
    float width;
    uint8_t family;
    int32_t weightClass;
    int32_t widthClass;
    uint8_t panoseWeight;
  };
  // Halves round to the even neighbour: 412.5 gives 412 and 413.5 gives 414. Width 100 maps to
  // class 5 and 75 to class 3. The PANOSE weight is filled in only for family 2 among these cases;
  // families 0 and 5 leave it 0.
  const Case cases[] = {
      {412.5f, 100, 2, 412, 5, 5},
      {413.5f, 100, 0, 414, 5, 0},
      {700, 75, 2, 700, 3, 8},
      {700, 100, 5, 700, 5, 0},
  };
  for (const Case& c : cases) {
    // A new instance for each case keeps a PANOSE weight set earlier from showing up in a family
    // that should have none.
    TVarInstance instance;
    instance.fCoordinates.Assign(Coords({c.weight, c.width}));
    instance.fPanose.FamilyType = c.family;
    fFont.UpdateAxisValues(instance);
    EXPECT_EQ(instance.fWeightClass, c.weightClass) << c.weight;
    EXPECT_EQ(instance.fWidthClass, c.widthClass) << c.width;
    EXPECT_EQ(instance.fPanose.Weight, c.panoseWeight) << c.weight;
  }
}

TEST_F(VariationsTest, AxisLocationNames) {
  TVariationAxis optical;
  optical.InitByTag("opsz");
  TVariationAxis weight;
  weight.InitByTag("wght");
  TVariationAxis italic;
  italic.InitByTag("ital");
  EXPECT_EQ(TFontContainer::AxisLocationName(optical, 10.5), "opsz=10.5");
  // A weight without a style name falls back to tag=value, as 350 does, while 900 has a name and
  // the normal weight 400 yields an empty string.
  EXPECT_EQ(TFontContainer::AxisLocationName(weight, 350), "wght=350");
  EXPECT_EQ(TFontContainer::AxisLocationName(weight, 900), "Black");
  EXPECT_EQ(TFontContainer::AxisLocationName(weight, 400), "");
  EXPECT_EQ(TFontContainer::AxisLocationName(italic, 1), "Italic");
  // The format settings are shared by the whole process, so they are put back at the end;
  // otherwise later tests would format numbers with a comma.
  const TFormatSettings saved = UserFormatSettings();
  TFormatSettings comma = saved;
  comma.DecimalSeparator = ',';
  SetUserFormatSettings(comma);
  EXPECT_EQ(TFontContainer::AxisLocationName(optical, 10.5), "opsz=10,5");
  SetUserFormatSettings(saved);
}

TEST_F(VariationsTest, ProcessFontMastersNamesTheUnnamed) {
  TVariationAxis& weight = AddAxis(-1, "wght", 100, 400, 900, false);
  Master(0).SetCoordinates(Coords({400}));
  TFontMaster& black = fFont.FontMasters().AddMaster();
  black.SetCoordinates(Coords({900}));
  TFontMaster& second = fFont.FontMasters().AddMaster();
  second.SetCoordinates(Coords({400}));
  TFontMaster& semi = fFont.FontMasters().AddMaster();
  semi.SetCoordinates(Coords({600}));
  TFontMaster& bold = fFont.FontMasters().AddMaster();
  bold.SetCoordinates(Coords({700}));
  TFontMaster& light = fFont.FontMasters().AddMaster();
  light.SetCoordinates(Coords({300}));
  TVarInstance& instance = fFont.AddVarInstance();
  instance.fCoordinates.Assign(Coords({600}));
  instance.fStyleName.SetDefaultName("Demi");
  TStatAxisValues& values = fFont.StyleAttributes().StatAxisValues;
  TStatAxisValue& boldValue = values.AddStatAxisValue();
  boldValue.format = 1;
  boldValue.AddAxisValue(&weight, 700);
  boldValue.ValueNames.SetDefaultName("Bold");
  TStatAxisValue& lightValue = values.AddStatAxisValue();
  lightValue.format = 1;
  // An elidable value contributes no name, so "Light" is dropped and the master at 300 ends up
  // with the elided fallback name.
  lightValue.fElidable = true;
  lightValue.AddAxisValue(&weight, 300);
  lightValue.ValueNames.SetDefaultName("Light");
  fFont.StyleAttributes().ElidedFallbackNames.SetDefaultName("Fallback");
  // Start with every master unnamed, so that each name checked below comes from
  // ProcessFontMasters.
  for (int32_t i = 0; i < fFont.FontMasters().Count(); ++i) Master(i).SetName("");

  fFont.ProcessFontMasters();
  EXPECT_EQ(Master(0).Name(), "");
  EXPECT_EQ(black.Name(), "Black");
  // This master shares location 400 with master 0, and both derive an empty name. The counter that
  // keeps names distinct is appended to that empty name, hence the leading space.
  EXPECT_EQ(second.Name(), " (1)");
  // The name comes from the instance at the same location, 600.
  EXPECT_EQ(semi.Name(), "Demi");
  EXPECT_EQ(bold.Name(), "Bold");
  EXPECT_EQ(light.Name(), "Fallback");
}

TEST_F(VariationsTest, GetLayerNameAndAssignOtherFields) {
  AddAxis(-1, "wght", 400, 400, 900, false);
  Master(0).SetCoordinates(Coords({400}));
  Master(0).SetName("Regular");
  fFont.FontMasters().AddMaster().SetCoordinates(Coords({900}));
  fFont.MastersLocationChanged();
  TVarInstance& instance = fFont.AddVarInstance();
  instance.fCoordinates.Assign(Coords({650}));
  instance.fStyleName.SetDefaultName("Semi");
  // Layer tuples are normalised. With the default equal to the minimum of 400 and a maximum of
  // 900, 0.5 means 400 + 0.5 * 500 = 650, which is where the instance lies.
  TVarTuple half;
  half.Add(0.5);
  EXPECT_EQ(fFont.GetLayerName(TLayerInterpolated(half)), "Semi");
  TVarTuple zero;
  zero.Add(0);
  EXPECT_EQ(fFont.GetLayerName(TLayerInterpolated(zero)), "Regular");
  EXPECT_EQ(fFont.GetLayerName(Master(0)), "Regular");
  TVarTuple other;
  other.Add(0.2);
  // 0.2 means 400 + 0.2 * 500 = 500, where neither a master nor an instance lies, so the name is
  // built from tag and value.
  EXPECT_EQ(fFont.GetLayerName(TLayerInterpolated(other)), "wght 500");

  TFontContainer source;
  source.Init(false, 0);
  source.Glyph(1)->SetOTTypeCalc(gotLigature);
  fFont.AssignOtherFields(source);
  EXPECT_EQ(fFont.Glyph(1)->OTTypeCalc(), gotLigature);
  // The font now has one glyph more than the source, so the glyphs no longer pair up by index and
  // the call throws.
  fFont.AddGlyph();
  EXPECT_THROW(fFont.AssignOtherFields(source), EArgumentOutOfRangeException);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
