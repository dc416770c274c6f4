/*
 * Checks the style attributes of a variable font: the axis values of the STAT table, their ranges,
 * names, selection and storage. The fixture owns three axes and a TStyleAttributes bound to them,
 * and its helpers add values to the shared StatAxisValues list, so what one call adds is seen by
 * the lookups that follow. Format 1 is a single value, 2 a range, 3 a linked value and 4 a
 * combination of several axes. Axis values point to the fixture's axes, while coordinates hold one
 * number for each used axis, in axis order.
 */
#include "font/variation/style_attributes.h"

#include <gtest/gtest.h>

#include "font/glyph/name_table.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/variation_axes.h"
#include "variation_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using variation_test::AddAxis;

TVarCoordinates Coords(std::initializer_list<float> aValues) {
  TVarCoordinates c;
  for (float v : aValues) c.Add(v);
  return c;
}

TFixedRec Fixed(double aValue) {
  TFixedRec r;
  r.SetDouble(aValue);
  return r;
}

struct StatFixture : ::testing::Test {
  // The third axis is switched off before RebuildIds runs, which is why coordinates in these tests
  // have two numbers and not three.
  StatFixture() {
    AddAxis(axes, "wght", 100, 400, 900);
    AddAxis(axes, "wdth", 50, 100, 200);
    AddAxis(axes, "ital", 0, 0, 1).axisUsed = false;
    axes.RebuildIds();
  }
  TVariationAxis& Axis(int32_t i) { return axes.Items(i); }
  // The returned reference is used after further values have been added (range in
  // ProjectStreamRoundTripAndAssign), so the list must keep its items at fixed addresses.
  TStatAxisValue& Value(uint16_t aFormat, int32_t aAxis, double aValue) {
    TStatAxisValue& v = attributes.StatAxisValues.AddStatAxisValue();
    v.format = aFormat;
    v.AddAxisValue(&Axis(aAxis), aValue);
    return v;
  }
  // The value itself is 400 on wght whatever the limits are. An open end overrides the number
  // given for it, so Range(0, 500, true) has no lower limit.
  TStatAxisValue& Range(double aMin, double aMax, bool aNoMin = false, bool aNoMax = false) {
    TStatAxisValue& v = Value(2, 0, 400);
    v.rangeMinValue = Fixed(aMin);
    v.rangeMaxValue = Fixed(aMax);
    if (aNoMin) v.rangeMinValue.SetIsMin();
    if (aNoMax) v.rangeMaxValue.SetIsMax();
    return v;
  }

  // Must stay declared before attributes, which takes its address; members are built in this order
  // and destroyed in reverse.
  TVariationAxes axes;
  TStyleAttributes attributes{&axes};
};

TEST_F(StatFixture, FlagsAndDisplayTexts) {
  TStatAxisValue& v = Range(600, 800);
  // Bit 0 is the older sibling flag and bit 1 the elidable flag.
  v.SetFlags(3);
  EXPECT_TRUE(v.fOlderSiblingFont && v.fElidable);
  EXPECT_EQ(v.FlagsToString(), "Older sibling & Elided");
  // Bits above these two are dropped, so 4 comes back as 0.
  v.SetFlags(4);
  EXPECT_FALSE(v.fOlderSiblingFont || v.fElidable);
  EXPECT_EQ(v.Flags(), 0);
  EXPECT_EQ(v.FlagsToString(), "");
  v.axisCombinations.Items(0).value = 700;
  EXPECT_EQ(v.FormatToString(), "Range");
  EXPECT_EQ(v.ValuesToString(), "wght 700 [600 - 800]");
  // The text shows an open end as INF in place of the stored number.
  v.rangeMaxValue.SetIsMax();
  EXPECT_EQ(v.ValuesToString(), "wght 700 [600 - INF]");
  EXPECT_EQ(v.LinkedToString(), "");
  // The linked value is shown for format 3; under format 2 the text above was empty.
  v.format = 3;
  v.linkedValue = 712.5;
  EXPECT_EQ(v.LinkedToString(), "712.5");
  v.format = 9;
  EXPECT_EQ(v.FormatToString(), "Unknown");
}

TEST_F(StatFixture, InRange) {
  TStatAxisValue& openBelow = Range(0, 500, true);
  EXPECT_TRUE(openBelow.InRange(-1000));
  // A limit belongs to its range: 500 is inside and 500.5 is not.
  EXPECT_TRUE(openBelow.InRange(500));
  EXPECT_FALSE(openBelow.InRange(500.5));
  EXPECT_TRUE(Range(0, 0, true, true).InRange(1e9));
  TStatAxisValue& openAbove = Range(300, 0, false, true);
  EXPECT_TRUE(openAbove.InRange(300));
  EXPECT_FALSE(openAbove.InRange(299));
  TStatAxisValue& single = Value(1, 0, 700);
  // A single value matches within a small tolerance: 5e-8 away is the same value, 0.001 away is
  // another.
  EXPECT_TRUE(single.InRange(700 + 5e-8));
  EXPECT_FALSE(single.InRange(700.001));
  // With a second axis one number can no longer decide the match, so even 700 is refused; a format
  // 4 value is refused too.
  single.AddAxisValue(&Axis(1), 100);
  EXPECT_FALSE(single.InRange(700));
  EXPECT_FALSE(Value(4, 0, 700).InRange(700));
}

TEST_F(StatFixture, SubSetNarrowsRangesAndDropsValuesOutside) {
  const TVarCoordinates lo = Coords({400, 50});
  const TVarCoordinates hi = Coords({900, 200});
  TStatAxisValue& kept = Range(300, 700);
  // The range is cut to the overlap of 300 to 700 with the new axis limits 400 to 900, which gives
  // 400 to 700.
  EXPECT_TRUE(kept.SubSet(lo, hi));
  EXPECT_DOUBLE_EQ(kept.rangeMinValue.AsDouble(), 400);
  EXPECT_DOUBLE_EQ(kept.rangeMaxValue.AsDouble(), 700);
  // No overlap: this range ends at 700, below the new minimum of 800, and the next ends at 350,
  // below 400.
  EXPECT_FALSE(Range(300, 700).SubSet(Coords({800, 50}), hi));
  EXPECT_FALSE(Range(300, 350).SubSet(lo, hi));
  // The open lower end reaches down past 300, so 300 to 350 remains.
  EXPECT_TRUE(Range(0, 350, true, false).SubSet(Coords({300, 50}), hi));

  EXPECT_TRUE(Value(1, 0, 900 + 5e-8).SubSet(lo, hi));
  EXPECT_FALSE(Value(1, 0, 300).SubSet(lo, hi));
  // Unused axes are not looked at.
  EXPECT_TRUE(Value(1, 2, 1).SubSet(lo, hi));
  EXPECT_TRUE(Value(4, 2, 5).SubSet(lo, hi));
  TStatAxisValue& multiple = Value(4, 0, 700);
  multiple.AddAxisValue(&Axis(1), 250);
  // One axis outside is enough to drop the whole combination: 700 lies within wght, but 250 is
  // above the wdth maximum of 200.
  EXPECT_FALSE(multiple.SubSet(lo, hi));

  TStatAxisValues& values = attributes.StatAxisValues;
  // The calls above left their values in the list, and the counts below need a known start.
  values.Clear();
  Value(1, 0, 300);
  Value(1, 0, 700);
  Value(1, 1, 100);
  values.SubSet(lo, hi);
  ASSERT_EQ(values.Count(), 2);
  EXPECT_EQ(values.Items(0).axisCombinations.Items(0).value, 700);
  // The value on wdth goes with its axis, leaving the one on wght.
  values.DeleteVariationAxis(1);
  EXPECT_EQ(values.Count(), 1);
}

TEST_F(StatFixture, GetBestValueAndCombinationLookups) {
  Value(1, 0, 400);
  Value(1, 0, 600);
  TStatAxisValue& two = Value(4, 0, 500);
  two.AddAxisValue(&Axis(1), 100);
  // 400 and 600 are equally far from 500 and the first one wins. The combination holds exactly 500
  // but is passed over.
  EXPECT_EQ(attributes.StatAxisValues.GetBestValue(&Axis(0), 500), &attributes.StatAxisValues.Items(0));
  // Here wdth occurs in a combination alone, so there is no best value.
  EXPECT_EQ(attributes.StatAxisValues.GetBestValue(&Axis(1), 100), nullptr);

  // An axis that is present gets the new number, 100 becoming 75; one that is absent is added,
  // which makes three entries.
  two.axisCombinations.ForceAxisValue(&Axis(1), 75);
  two.axisCombinations.ForceAxisValue(&Axis(2), 1);
  ASSERT_EQ(two.axisCombinations.Count(), 3);
  EXPECT_EQ(two.axisCombinations.FindByTag("wdth")->value, 75);
  EXPECT_EQ(two.axisCombinations.FindByTag("wdt"), nullptr);
  EXPECT_TRUE(two.ContainsAxis(2));
  EXPECT_FALSE(attributes.StatAxisValues.Items(0).ContainsAxis(2));

  TIntegerList selection;
  selection.Add(1);
  // With false the indexes are applied to the items, with true they are collected from them. The
  // list is cleared in between so that the 1 can come from the items alone.
  two.axisCombinations.SyncSelection(selection, false);
  selection.Clear();
  two.axisCombinations.SyncSelection(selection, true);
  ASSERT_EQ(selection.Count(), 1);
  EXPECT_EQ(selection[0], 1);

  // STAT AxisValueRecords name their axes through the design-axis list.
  TObjectRefList<TVariationAxis> designAxes;
  designAxes.Add(&Axis(1));
  TMemoryStream records;
  WriteUInt16BE(records, 0);
  WriteFixed(records, 87.5);
  WriteUInt16BE(records, 1);
  WriteFixed(records, 1);
  records.SetPosition(0);
  TAxisCombinations read(&axes);
  read.LoadFromStream(records, 1, designAxes);
  // Index 0 means the first design axis, which is wdth here, although wght is axis 0 of the font.
  EXPECT_EQ(read.Items(0).axis, &Axis(1));
  EXPECT_EQ(read.Items(0).value, 87.5);
  records.SetPosition(0);
  // The second record asks for design axis 1, and the list holds one axis.
  EXPECT_THROW(read.LoadFromStream(records, 2, designAxes), EArgumentOutOfRangeException);
}

TEST_F(StatFixture, NamingGivesIdsAndTakesRecords) {
  Value(1, 0, 700).ValueNames.SetDefaultName("Bold");
  Value(1, 1, 75).ValueNames.SetDefaultName("Bold");
  TNameList names;
  attributes.AddToName(names);
  EXPECT_EQ(attributes.ElidedFallbackNames.DefaultName(), "Regular");
  // Ids below 256 are reserved by OpenType. An empty fallback name has become "Regular" before it
  // gets its id.
  EXPECT_GE(attributes.ElidedFallbackNameID, 256);
  const TStatAxisValues& values = attributes.StatAxisValues;
  // Equal names share one id, so a record read for that id below reaches both values.
  EXPECT_EQ(values.Items(0).valueNameID, values.Items(1).valueNameID);

  EXPECT_TRUE(attributes.ProcessNaming(1031, attributes.ElidedFallbackNameID, "Normal"));
  EXPECT_EQ(attributes.ElidedFallbackNames.DefaultName(), "Normal");
  // The fallback keeps the text as its default name and has no entry for language 1031, unlike the
  // value names that follow.
  EXPECT_EQ(attributes.ElidedFallbackNames.FindName(1031), nullptr);
  EXPECT_TRUE(attributes.ProcessNaming(1031, values.Items(0).valueNameID, "Fett"));
  EXPECT_EQ(values.Items(1).ValueNames.NameByLanguage(1031), "Fett");
  EXPECT_FALSE(attributes.ProcessNaming(1033, 9999, "x"));
}

TEST_F(StatFixture, CombinedPropertiesOfTheSelection) {
  Value(1, 0, 700).SetSelected(true);
  TStatAxisValue& b = Value(1, 0, 700);
  b.SetSelected(true);
  b.fElidable = true;
  // Not selected, so its other format and axis do not disturb the combined result. The selected
  // two differ in the elidable flag alone.
  Value(3, 1, 50);
  const TCombinedAxisValueProperties p = attributes.StatAxisValues.CalcCombinedProperties();
  EXPECT_EQ(p.fFormat.fCombined, cpSame);
  EXPECT_EQ(p.fAxisIndex.fValue, 0);
  EXPECT_EQ(p.fValueDefault.fCombined, cpSame);
  EXPECT_EQ(p.fElidable.fCombined, cpMultiple);
}

TEST_F(StatFixture, ProjectStreamRoundTripAndAssign) {
  TStatAxisValue& range = Range(300, 700);
  range.SetFlags(2);
  range.ValueNames.SetDefaultName("Light to Bold");
  TStatAxisValue& multiple = Value(4, 0, 700);
  multiple.AddAxisValue(&Axis(1), 75.25);
  // A combination does not show a linked value, yet the stream has to keep it.
  multiple.linkedValue = 1.5;
  attributes.ElidedFallbackNames.SetDefaultName("Book");
  TMemoryStream stream;
  attributes.SaveToProjectStream(stream);

  TStyleAttributes read(&axes);
  stream.SetPosition(0);
  read.LoadFromProjectStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  TStyleAttributes copy(&axes);
  copy.Assign(read);
  for (const TStyleAttributes* a : {&read, &copy}) {
    ASSERT_EQ(a->StatAxisValues.Count(), 2);
    const TStatAxisValue& r = a->StatAxisValues.Items(0);
    EXPECT_EQ(r.format, 2);
    EXPECT_TRUE(r.fElidable);
    EXPECT_FALSE(r.fOlderSiblingFont);
    EXPECT_EQ(r.rangeMinValue, range.rangeMinValue);
    EXPECT_EQ(r.rangeMaxValue, range.rangeMaxValue);
    EXPECT_EQ(r.ValueNames.DefaultName(), "Light to Bold");
    const TStatAxisValue& m = a->StatAxisValues.Items(1);
    ASSERT_EQ(m.axisCombinations.Count(), 2);
    EXPECT_EQ(m.axisCombinations.Items(1).axis, &Axis(1));
    EXPECT_EQ(m.axisCombinations.Items(1).value, 75.25);
    EXPECT_EQ(m.linkedValue, 1.5);
    EXPECT_EQ(a->ElidedFallbackNames.DefaultName(), "Book");
  }

  // An unknown axis, a cut stream or a count beyond the stream change nothing.
  TMemoryStream badAxis;
  badAxis.CopyFrom(stream, 0);
  // Without axes the axis references in the stream cannot be resolved.
  TStyleAttributes other(nullptr);
  badAxis.SetPosition(0);
  EXPECT_THROW(other.LoadFromProjectStream(badAxis), EReadError);
  TMemoryStream cut;
  cut.CopyFrom(stream, 0);
  cut.SetSize(stream.Size() - 2);
  TMemoryStream huge;
  WriteInt32(huge, 2);
  WriteInt32(huge, 1 << 28);
  for (TMemoryStream* bad : {&cut, &huge}) {
    bad->SetPosition(0);
    // The stream fails before anything is taken over: the two values and the name from the earlier
    // load are still there.
    EXPECT_THROW(read.LoadFromProjectStream(*bad), EReadError);
    EXPECT_EQ(read.StatAxisValues.Count(), 2);
    EXPECT_EQ(read.ElidedFallbackNames.DefaultName(), "Book");
  }
}

TEST_F(StatFixture, UndoRecordPutsDeletedValuesBack) {
  Value(1, 0, 400);
  Value(1, 1, 75).ValueNames.SetDefaultName("Condensed");
  Value(1, 0, 700);
  Value(1, 1, 125);
  Axis(1).MarkForDeletion();
  TMemoryStream undo;
  undo.SetPosition(0);
  // The order is mark, save, delete, load. The record has to be taken while the values on wdth
  // still exist.
  attributes.StatAxisValues.SaveToUndoStreamAxis(undo);
  EXPECT_EQ(undo.Position(), undo.Size());
  attributes.StatAxisValues.DeleteVariationAxis(1);
  ASSERT_EQ(attributes.StatAxisValues.Count(), 2);
  undo.SetPosition(0);
  attributes.StatAxisValues.LoadFromUndoStreamAxis(undo);
  ASSERT_EQ(attributes.StatAxisValues.Count(), 4);
  // The values return to their old places, 1 and 3, between those that stayed.
  EXPECT_EQ(attributes.StatAxisValues.Items(1).ValueNames.DefaultName(), "Condensed");
  EXPECT_EQ(attributes.StatAxisValues.Items(3).axisCombinations.Items(0).value, 125);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
