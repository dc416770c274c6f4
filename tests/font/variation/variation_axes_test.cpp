#include "font/variation/variation_axes.h"

#include <gtest/gtest.h>

#include "font/variation/font_masters.h"
#include "rtl/format.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TVariationAxis& AddAxis(TVariationAxes& aAxes, const char* aTag, double aMin, double aDef, double aMax,
                        bool aUsed = true) {
  TVariationAxis& axis = aAxes.AddVariationAxis(-1);
  axis.InitByTag(aTag);
  axis.minValue = aMin;
  axis.defaultValue = aDef;
  axis.maxValue = aMax;
  axis.axisUsed = aUsed;
  aAxes.RebuildIds();
  return axis;
}

// wght (used), wdth (unused), opsz (used).
void MakeThreeAxes(TVariationAxes& aAxes) {
  AddAxis(aAxes, "wght", 100, 400, 900);
  AddAxis(aAxes, "wdth", 75, 100, 125, false);
  AddAxis(aAxes, "opsz", 6, 12, 72);
}

TVarCoordinates Coordinates(std::initializer_list<float> aValues) {
  TVarCoordinates coordinates;
  coordinates.AddRange(aValues);
  return coordinates;
}

TVarTuple Tuple(std::initializer_list<double> aValues) {
  TVarTuple tuple;
  tuple.AddRange(aValues);
  return tuple;
}

TEST(TVariationAxes, NumbersAxesByPositionAndAmongTheUsedOnes) {
  TVariationAxes axes;
  MakeThreeAxes(axes);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(axes.Items(i).ItemIndex(), i);
  EXPECT_EQ(axes.Items(0).LocationIndex(), 0);
  EXPECT_EQ(axes.Items(1).LocationIndex(), -1);
  EXPECT_EQ(axes.Items(2).LocationIndex(), 1);
  EXPECT_EQ(axes.Used(), 2);
  EXPECT_TRUE(axes.ValidAxisId(1));
  EXPECT_FALSE(axes.ValidAxisId(2));
  TVarTuple tuple;
  axes.DefaultTuple(tuple);
  EXPECT_EQ(tuple.Items(), (std::vector<double>{0, 0}));
  EXPECT_EQ(axes.DisplayName(Coordinates({400, 12})), "wght 400 opsz 12");
  EXPECT_EQ(axes.FirstUsed(), &axes.Items(0));

  // A new axis takes the number of axes as its ordering value, wherever it
  // goes.
  TVariationAxis& inserted = axes.AddVariationAxis(0);
  EXPECT_EQ(inserted.axisOrdering, 3);
  EXPECT_EQ(inserted.ItemIndex(), 0);
  EXPECT_EQ(axes.Items(1).ItemIndex(), 1);
  EXPECT_EQ(axes.AxisByOrder(3), &inserted);
  EXPECT_EQ(axes.AxisByOrder(7), nullptr);
}

TEST(TVariationAxes, FindsAxesByTagNameAndInternalName) {
  TVariationAxes axes;
  MakeThreeAxes(axes);
  axes.Items(2).SetInternalName("size");
  EXPECT_EQ(axes.IndexByTag("opsz"), 2);
  EXPECT_EQ(axes.IndexByTag("OPSZ"), -1);
  EXPECT_EQ(axes.FindByTag("wdth"), &axes.Items(1));
  TVariationAxis* axis = &axes.Items(0);
  EXPECT_FALSE(axes.FindUsedByTag("wdth", axis));
  EXPECT_EQ(axis, nullptr);
  EXPECT_TRUE(axes.FindUsedByTag("opsz", axis));
  EXPECT_EQ(axis, &axes.Items(2));
  EXPECT_EQ(axes.IndexByName("Optical Size"), 2);
  EXPECT_EQ(axes.FindByName("weight"), nullptr);
  EXPECT_EQ(axes.IndexByInternalName("size"), 2);
  EXPECT_EQ(axes.IndexByInternalName("x"), -1);
}

TEST(TVariationAxes, OrderingValuesAreValidOnlyAsAPermutation) {
  struct Case {
    std::vector<uint16_t> orders;
    bool valid;
  } cases[] = {{{}, true}, {{2, 0, 1}, true}, {{1, 2, 3}, false}, {{0, 0, 1}, false}};
  for (const Case& c : cases) {
    TVariationAxes axes;
    for (uint16_t order : c.orders) axes.AddVariationAxis(-1).axisOrdering = order;
    EXPECT_EQ(axes.HasValidOrdering(), c.valid) << c.orders.size();
    axes.FixOrder();
    for (int32_t i = 0; i < axes.Count(); ++i)
      EXPECT_EQ(axes.Items(i).axisOrdering, c.valid ? c.orders[size_t(i)] : i);
  }

  TVariationAxes axes;
  MakeThreeAxes(axes);
  axes.Items(0).axisOrdering = 1;
  axes.Items(1).axisOrdering = 1;
  axes.Items(2).axisOrdering = 0;
  TVariationAxesRef refs;
  for (int32_t i = 0; i < 3; ++i) refs.Add(&axes.Items(i));
  refs.SortByOrder();
  EXPECT_EQ(refs.Items(0), &axes.Items(2));
  EXPECT_EQ(refs.Items(1), &axes.Items(1));  // unused first among equals
  EXPECT_EQ(refs.Items(2), &axes.Items(0));
}

TEST(TVariationAxes, FillsAndConvertsCoordinateListsAndTuples) {
  TVariationAxes axes;
  MakeThreeAxes(axes);
  axes.Items(0).AddMap(100, 100);
  axes.Items(0).AddMap(400, 500);
  axes.Items(0).AddMap(900, 900);
  TVarCoordinates coordinates;
  axes.DefaultCoordinates(coordinates);
  EXPECT_EQ(coordinates.Items(), (std::vector<float>{500, 12}));
  EXPECT_TRUE(axes.IsDefault(coordinates));
  EXPECT_FALSE(axes.IsDefault(Coordinates({400, 12})));
  axes.SetDSMin(coordinates);
  EXPECT_EQ(coordinates.Items(), (std::vector<float>{100, 6}));
  axes.SetUSMax(coordinates);
  EXPECT_EQ(coordinates.Items(), (std::vector<float>{900, 72}));
  axes.ZeroCoordinates(coordinates);
  EXPECT_EQ(coordinates.Items(), (std::vector<float>{0, 0}));

  TVarCoordinates design;
  axes.UserToDesignSpace(Coordinates({400, 12}), design);
  EXPECT_EQ(design.Items(), (std::vector<float>{500, 12}));
  TVarCoordinates user;
  axes.DesignSpaceToUser(design, user);
  EXPECT_EQ(user.Items(), (std::vector<float>{400, 12}));

  TVarTuple tuple;
  axes.SetTuple(tuple, Coordinates({700, 6}));
  EXPECT_EQ(tuple.Items(), (std::vector<double>{0.5, -1}));
  axes.SetCoordinates(coordinates, Tuple({1.5, 0}), false);
  EXPECT_EQ(coordinates.Items(), (std::vector<float>{900, 12}));
  axes.SetCoordinates(coordinates, Tuple({1.5, 0}), true);
  EXPECT_EQ(coordinates.Items(), (std::vector<float>{1100, 12}));
  // Coordinate lists hold Singles.
  axes.SetCoordinates(coordinates, Tuple({0, 0.1}), true);
  EXPECT_EQ(coordinates[1], static_cast<float>(12 + 60 * 0.1));

  // A list shorter than the used axes is an index error.
  EXPECT_THROW(axes.SetTuple(tuple, Coordinates({700})), EArgumentOutOfRangeException);
}

TEST(TVariationAxes, NeutralizeTupleZeroesSidesWithoutRange) {
  TVariationAxes axes;
  AddAxis(axes, "slnt", 0, 0, 10);
  AddAxis(axes, "wght", 100, 900, 900);
  TVarTuple tuple = Tuple({-0.5, 0.5});
  axes.NeutralizeTuple(tuple);
  EXPECT_EQ(tuple.Items(), (std::vector<double>{0, 0}));
  tuple = Tuple({0.5, -0.5});
  axes.NeutralizeTuple(tuple);
  EXPECT_EQ(tuple.Items(), (std::vector<double>{0.5, -0.5}));
}

TEST(TVariationAxes, DisplayNamesUseTheUsersFormat) {
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  SetUserFormatSettings(comma);
  TVariationAxes axes;
  AddAxis(axes, "wght", 100, 400, 900);
  AddAxis(axes, "wdth", 75, 100, 100);
  EXPECT_EQ(axes.DisplayName(Coordinates({400.5f, 100})), "wght 400,5 wdth 100");
  EXPECT_EQ(axes.DisplayName(Tuple({1, -1})), "wght 900 wdth 75");
  EXPECT_EQ(axes.DisplayName(Tuple({1.2, 0})), "wght 1000 wdth 100");
  TLayerInterpolated layer(Tuple({-0.5, 0}));
  EXPECT_EQ(axes.DisplayName(layer), "wght 250 wdth 100");
}

TEST(TVariationAxes, SetLocationDescribesALayerInDesignUnits) {
  TVariationAxes axes;
  AddAxis(axes, "wght", 100, 400, 900);
  AddAxis(axes, "wdth", 75, 100, 125, false);
  TFontMasters masters(&axes);
  TFontMaster& master = masters.AddDefault();
  master.SetName("Bold");
  master.SetCoordinates(Coordinates({700}));
  TDSLocation location;
  location.AddAxisValue("XXXX", 1, luUser, psNone);
  axes.SetLocation(location, master);
  EXPECT_EQ(location.Name(), "Bold");
  ASSERT_EQ(location.Count(), 1);
  EXPECT_EQ(location.Items(0).Tag, TTag("wght"));
  EXPECT_EQ(location.Items(0).Value, 700);
  EXPECT_EQ(location.Items(0).UnitType, luDesign);

  TLayerInterpolated beyond(Tuple({1.5}));
  axes.SetLocation(location, beyond);
  EXPECT_EQ(location.Name(), "");
  EXPECT_EQ(location.Items(0).Value, 900);  // not extrapolated
}

TEST(TVariationAxes, NamingSelectionAndCombinedProperties) {
  TVariationAxes axes;
  MakeThreeAxes(axes);
  axes.Items(0).axisNameID = 300;
  axes.Items(2).axisNameID = 300;
  EXPECT_TRUE(axes.ProcessNaming(1031, 300, "Gemeinsam"));
  EXPECT_EQ(axes.Items(0).Names.NameByLanguage(1031), "Gemeinsam");
  EXPECT_EQ(axes.Items(2).Names.NameByLanguage(1031), "Gemeinsam");
  EXPECT_FALSE(axes.ProcessNaming(1031, 301, "x"));

  TIntegerList selection;
  selection.AddRange({0, 1});
  axes.SyncSelection(selection, false);
  EXPECT_TRUE(axes.Items(0).Selected());
  EXPECT_TRUE(axes.Items(1).Selected());
  EXPECT_FALSE(axes.Items(2).Selected());
  TIntegerList back;
  back.Add(9);
  axes.SyncSelection(back, true);
  EXPECT_EQ(back.Items(), (std::vector<int32_t>{0, 1}));
  TIntegerList outside;
  outside.Add(3);
  EXPECT_THROW(axes.SyncSelection(outside, false), EArgumentOutOfRangeException);
  EXPECT_TRUE(axes.Items(0).Selected());

  const TCombinedAxisProperties combined = axes.CalcCombinedProperties();
  EXPECT_EQ(combined.fTag.fCombined, cpMultiple);
  EXPECT_EQ(combined.fAxisUse.fCombined, cpMultiple);
  EXPECT_EQ(combined.fAxisHidden.fCombined, cpSame);
  EXPECT_EQ(combined.fAxisMappings.fCombined, cpSame);
  EXPECT_EQ(combined.fOrdering.fCombined, cpMultiple);
  axes.ClearSelection();
  EXPECT_EQ(axes.CalcCombinedProperties().fTag.fCombined, cpNone);
}

TEST(TVariationAxes, AssignAndProjectStreamKeepTheAxesAndTheirNumbering) {
  TVariationAxes source;
  MakeThreeAxes(source);
  source.Items(2).axisOrdering = 0;
  source.Items(0).axisOrdering = 2;
  source.Items(0).AddMap(100, 100);
  source.Items(0).AddMap(400, 300);
  source.Items(0).AddMap(900, 900);
  EXPECT_TRUE(source.HasAxisValueMaps());

  TVariationAxes copy;
  AddAxis(copy, "XTRA", 0, 0, 1);
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Items(2).AxisTag, TTag("opsz"));
  EXPECT_EQ(copy.Items(2).LocationIndex(), 1);
  EXPECT_EQ(copy.Items(0).axisOrdering, 2);
  EXPECT_EQ(copy.Items(0).MappingsString(), source.Items(0).MappingsString());

  TMemoryStream stream;
  source.SaveToProjectStream(stream);
  TVariationAxes read;
  stream.SetPosition(0);
  read.LoadFromProjectStream(stream);
  ASSERT_EQ(read.Count(), 3);
  EXPECT_FALSE(read.Items(1).axisUsed);
  EXPECT_EQ(read.Items(2).LocationIndex(), 1);
  EXPECT_EQ(read.Items(0).AxisValueMaps.Count(), 3);
  EXPECT_EQ(read.Items(2).Names.DefaultName(), "Optical Size");

  TMemoryStream cut;
  cut.WriteBuffer(stream.Memory(), stream.Size() - 1);
  cut.SetPosition(0);
  TVariationAxes untouched;
  EXPECT_THROW(untouched.LoadFromProjectStream(cut), EReadError);
  EXPECT_EQ(untouched.Count(), 0);

  source.Optimize();
  EXPECT_EQ(source.Items(0).AxisValueMaps.Count(), 3);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
