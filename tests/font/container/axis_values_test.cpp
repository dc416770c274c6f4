/*
 * Checks how a font's named axis values and its named instances are derived, from the axes alone
 * or from each other. Each test sets up a few axes, runs one generator and compares the outcome as
 * short strings, so that value, name, format, range and links are seen together. The helpers at
 * the top build axes and instances and write these strings. Most results are read from the font
 * itself; instances generated from values go into a separate list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/axis_values.h"
#include "font/variation/style_attributes.h"
#include "font/variation/var_instances.h"
#include "font/variation/variation_axes.h"
#include "font/variation/variation_axis.h"
#include "font/primitives/value_formatting.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// The limits are written after InitByTag, so the numbers given by the test are the ones that
// stand. A global axis is declared for the font but has no coordinate in its instances, as
// InstancesFromTheValues shows.
TVariationAxis& AddAxis(TFontContainer& aFont, const char* aTag, double aMin, double aDefault, double aMax,
                        bool aGlobal = false) {
  TVariationAxis& axis = aFont.AddVariationAxis(-1, aGlobal);
  axis.InitByTag(TTag(aTag));
  axis.minValue = aMin;
  axis.defaultValue = aDefault;
  axis.maxValue = aMax;
  return axis;
}

// Per value: "tag value name", then " E" when elidable, " ->linked" for
// format 3, " [min max]" for format 2 and "+tag value" per further item.
std::vector<std::string> Values(const TFontContainer& aFont) {
  std::vector<std::string> result;
  const TStatAxisValues& values = aFont.StyleAttributes().StatAxisValues;
  for (int32_t i = 0; i < values.Count(); ++i) {
    const TStatAxisValue& v = values.Items(i);
    // Item 0 is read without a test, so each value needs at least one axis item; further items are
    // appended by the loop at the end.
    const TAxisItem& item = v.axisCombinations.Items(0);
    std::string text = TagToString(item.axis->AxisTag) + " " + FloatToDisplayText(item.value, false) + " " +
                       v.ValueNames.DefaultName();
    if (v.fElidable) text += " E";
    if (v.format == 3) text += " ->" + FloatToDisplayText(v.linkedValue, false);
    if (v.format == 2) {
      text += " [" + FloatToDisplayText(v.rangeMinValue.AsDouble(), false) + " ";
      // An open upper end is stored as a special maximum and printed as max, not as a number.
      text += v.rangeMaxValue.IsMax() ? std::string("max") : FloatToDisplayText(v.rangeMaxValue.AsDouble(), false);
      text += "]";
    }
    for (int32_t k = 1; k < v.axisCombinations.Count(); ++k) {
      const TAxisItem& other = v.axisCombinations.Items(k);
      text += " +" + TagToString(other.axis->AxisTag) + " " + FloatToDisplayText(other.value, false);
    }
    result.push_back(text);
  }
  return result;
}

// The coordinates follow the order in which the axes were added, and fInclude is set because a
// test may depend on which instances take part.
void AddInstance(TFontContainer& aFont, std::vector<float> aCoordinates, const char* aName) {
  TVarInstance& instance = aFont.VarInstances().AddInstance();
  for (const float c : aCoordinates) instance.fCoordinates.Add(c);
  instance.fStyleName.SetDefaultName(aName);
  instance.fInclude = true;
}

// "name (c1 c2 ...) weight width" per instance.
std::vector<std::string> Instances(const TVarInstances& aInstances) {
  std::vector<std::string> result;
  for (int32_t i = 0; i < aInstances.Count(); ++i) {
    const TVarInstance& instance = aInstances.Items(i);
    std::string text = instance.fStyleName.DefaultName() + " (";
    for (int32_t k = 0; k < instance.fCoordinates.Count(); ++k)
      text += (k > 0 ? " " : "") + FloatToDisplayText(instance.fCoordinates[k], false);
    text += ") " + std::to_string(instance.fWeightClass) + " " + std::to_string(instance.fWidthClass);
    EXPECT_TRUE(instance.fInclude);
    result.push_back(text);
  }
  return result;
}

// The value 1000 is refused on weight (100 to 900) but accepted on the global ital axis, whose
// maximum is 1. A link to 700 beyond the maximum 600 is dropped and leaves a plain format 1 value.
// A range value with its nominal 50 below 100 is refused. The refused calls leave nothing behind,
// so three values remain.
TEST(AxisValues, AddingTestsTheRange) {
  TFontContainer font;
  TVariationAxis& weight = AddAxis(font, "wght", 100, 400, 900);
  TVariationAxis& narrow = AddAxis(font, "wdth", 300, 400, 600);
  TVariationAxis& global = AddAxis(font, "ital", 0, 0, 1, true);
  EXPECT_EQ(font.AddAxisValue(weight, 1000, "X", false), nullptr);
  EXPECT_NE(font.AddAxisValue(global, 1000, "G", false), nullptr);
  EXPECT_EQ(font.AddAxisValueLinked(narrow, 400, 700, "R", true)->format, 1);
  EXPECT_EQ(font.AddAxisValueRange(weight, {}, 50, {}, "Y", false), nullptr);
  // The second item of a combination is not range-tested.
  EXPECT_EQ(font.AddAxisValueCombi(weight, 500, narrow, 5000, "C", false)->format, 4);
  EXPECT_EQ(Values(font), (std::vector<std::string>{"ital 1000 G", "wdth 400 R E", "wght 500 C +wdth 5000"}));
}

TEST(AxisValues, DefaultValues) {
  {
    TFontContainer font;
    AddAxis(font, "wght", 100, 400, 900);
    font.GenerateDefaultAxisValues();
    // Each hundred within the limits gets its usual weight name. The default 400 is elidable and
    // linked to 700, its bold partner.
    EXPECT_EQ(Values(font), (std::vector<std::string>{"wght 100 Thin", "wght 200 ExtraLight", "wght 300 Light",
                                                      "wght 400 Regular E ->700", "wght 500 Medium",
                                                      "wght 600 SemiBold", "wght 700 Bold", "wght 800 ExtraBold",
                                                      "wght 900 Black"}));
  }
  {
    TFontContainer font;
    // The wider limits give 11 values: 50, the hundreds from 100 to 900, and 1000. The names shift
    // with them: Thin moves down to 50, and 300 is SemiLight instead of Light.
    AddAxis(font, "wght", 50, 400, 1000);
    font.GenerateDefaultAxisValues();
    const std::vector<std::string> values = Values(font);
    ASSERT_EQ(values.size(), 11u);
    EXPECT_EQ(values[0], "wght 50 Thin");
    EXPECT_EQ(values[3], "wght 300 SemiLight");
  }
  {
    TFontContainer font;
    // Values come from a set of common sizes inside the limits, so the ends 10 and 40 get none
    // themselves.
    AddAxis(font, "opsz", 10, 12, 40);
    font.GenerateDefaultAxisValues();
    EXPECT_EQ(Values(font), (std::vector<std::string>{"opsz 12 12pt", "opsz 18 18pt", "opsz 24 24pt",
                                                      "opsz 36 36pt"}));
  }
  struct Case {
    const char* name;
    double slantMin, slantMax;
    bool cursive;
    std::vector<std::string> expected;
  };
  // With CRSV the slant values become combinations, upright with 0.5 and slanted with 1. Without
  // it, upright links to the negative end. If upright is the sole value, it is neither elidable
  // nor linked.
  const Case cases[] = {
      {"slnt with CRSV", -12, 0, true, {"slnt 0 Upright E +CRSV 0.5", "slnt -12 Italic +CRSV 1"}},
      {"slnt both ways", -12, 5, false, {"slnt -12 Slanted", "slnt 0 Upright E ->-12", "slnt 5 Backslanted"}},
      {"slnt upright only", 0, 0, false, {"slnt 0 Upright"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFontContainer font;
    AddAxis(font, "slnt", c.slantMin, 0, c.slantMax);
    if (c.cursive) AddAxis(font, "CRSV", 0, 0, 1);
    font.GenerateDefaultAxisValues();
    EXPECT_EQ(Values(font), c.expected);
  }
  // A global ital axis gets one value, chosen by the italic angle of the default master: angle 0
  // gives Roman linked to 1, and -12 gives Italic.
  for (const double angle : {0.0, -12.0}) {
    TFontContainer font;
    font.Init(false, 0);
    AddAxis(font, "ital", 0, 0, 1, true);
    font.FontMasters().DefaultMaster()->MetricsEx().SetItalicAngle(angle);
    font.GenerateDefaultAxisValues();
    EXPECT_EQ(Values(font), std::vector<std::string>{angle == 0 ? "ital 0 Roman E ->1" : "ital 1 Italic"});
  }
}

// A word belongs to an axis position when the instances there share it: both at 300 have Light,
// all at ital 1 have Italic. With Italic taken out, 400 is left with Regular and an empty name.
// Roman occurs in no instance name and is supplied for ital 0.
TEST(AxisValues, FromTheWordsOfTheInstanceNames) {
  TFontContainer font;
  font.Init(false, 0);
  AddAxis(font, "wght", 300, 400, 700);
  AddAxis(font, "ital", 0, 0, 1);
  font.VarInstances().Clear();
  AddInstance(font, {300, 0}, "Light");
  AddInstance(font, {400, 0}, "Regular");
  AddInstance(font, {700, 0}, "Bold");
  AddInstance(font, {300, 1}, "Light Italic");
  AddInstance(font, {400, 1}, "Italic");
  AddInstance(font, {700, 1}, "Bold Italic");
  font.GenerateAxisValuesFromInstances();
  EXPECT_EQ(Values(font), (std::vector<std::string>{"wght 300 Light", "wght 400 Regular E ->700", "wght 700 Bold",
                                                    "ital 0 Roman E ->1", "ital 1 Italic"}));
}

// Neighbouring sizes meet halfway: (10 + 20) / 2 = 15 and (20 + 40) / 2 = 30. The outer ends are 0
// and open, not the axis limits 6 and 72.
TEST(AxisValues, OpticalSizeRanges) {
  TFontContainer font;
  AddAxis(font, "opsz", 6, 20, 72);
  AddInstance(font, {10}, "Caption");
  AddInstance(font, {20}, "Text");
  AddInstance(font, {40}, "Display");
  font.GenerateAxisValuesFromInstances();
  EXPECT_EQ(Values(font), (std::vector<std::string>{"opsz 10 Caption [0 15]", "opsz 20 Text [15 30]",
                                                    "opsz 40 Display [30 max]"}));
}

TEST(AxisValues, AnAxisNeedsSharedWordsInAllGroupsButOne) {
  TFontContainer font;
  TVariationAxis& weight = AddAxis(font, "wght", 100, 400, 900);
  AddInstance(font, {300}, "Light");
  AddInstance(font, {400}, "Foo");
  AddInstance(font, {400}, "Bar");
  AddInstance(font, {700}, "X");
  AddInstance(font, {700}, "Y");
  // With three instances just the group at 400 lacks a shared word, so the axis is accepted and
  // Light moves from the instance to its group. With five, 700 (X and Y) lacks one too; the axis
  // is refused and the names must stay untouched.
  for (const int32_t count : {3, 5}) {
    SCOPED_TRACE(count);
    TVarInstanceNames names;
    for (int32_t i = 0; i < count; ++i) names.AddInstance(&font.VarInstances().Items(i), false);
    EXPECT_EQ(names.ProcessAxis(weight), count == 3);
    std::vector<std::string> left;
    for (int32_t i = 0; i < names.Count(); ++i) left.push_back(names.Items(i).fName);
    if (count == 3) {
      EXPECT_EQ(left, (std::vector<std::string>{"", "Foo", "Bar"}));
      EXPECT_EQ(names.Groups().Items(0).fName, "Light");
      EXPECT_EQ(names.Groups().Items(1).fName, "");
    } else {
      EXPECT_EQ(left, (std::vector<std::string>{"Light", "Foo", "Bar", "X", "Y"}));
    }
  }
}

TEST(AxisValues, InstancesFromTheValues) {
  struct Case {
    const char* name;
    bool globalItalic;
    std::vector<std::string> expected;
  };
  // Two weights times two ital values give four instances, and elidable names drop out unless
  // nothing would be left, hence Regular at (400 0). A global ital adds no coordinate: the value
  // listed first, Italic, goes into each name.
  const Case cases[] = {
      {"used ital",
       false,
       {"Light (300 0) 300 5", "Light Italic (300 1) 300 5", "Regular (400 0) 400 5", "Italic (400 1) 400 5"}},
      {"global ital, Italic first", true, {"Light Italic (300) 300 5", "Italic (400) 400 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFontContainer font;
    font.Init(false, 0);
    TVariationAxis& weight = AddAxis(font, "wght", 300, 400, 700);
    TVariationAxis& italic = AddAxis(font, "ital", 0, 0, 1, c.globalItalic);
    if (c.globalItalic) {
      font.AddAxisValue(italic, 1, "Italic", false);
      font.AddAxisValue(italic, 0, "Roman", true);
    } else {
      font.AddAxisValueLinked(italic, 0, 1, "Roman", true);
      font.AddAxisValue(italic, 1, "Italic", false);
    }
    // The later weight value is listed first: the result is sorted.
    font.AddAxisValue(weight, 400, "Regular", true)->fElidable = true;
    font.AddAxisValue(weight, 300, "Light", false);
    TVarInstances instances(&font.VariationAxes());
    // This instance goes to the font's own list and must not turn up in the result. The blank one
    // added next sits in the target list, which the generator has to replace and not extend.
    AddInstance(font, {}, "stays");
    instances.AddInstance();
    font.GenerateInstancesFromAxisValues(instances);
    EXPECT_EQ(Instances(instances), c.expected);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
