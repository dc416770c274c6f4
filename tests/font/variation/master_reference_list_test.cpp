/*
 * Checks a list that refers to masters without owning them: adding by object identity, finding by
 * location and sorting by distance. The masters stay in fMasters, which must outlive the use of a
 * list that points at them.
 */
#include "font/variation/master_reference_list.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TVarTuple Tuple(std::initializer_list<double> aValues) {
  TVarTuple tuple;
  tuple.AddRange(aValues);
  return tuple;
}

class MasterReferences : public ::testing::Test {
 protected:
  MasterReferences() {
    for (const char* tag : {"wght", "wdth"}) {
      TVariationAxis& axis = fAxes.AddVariationAxis(-1);
      axis.InitByTag(tag);
      axis.minValue = 0;
      axis.maxValue = 10;
    }
    fAxes.RebuildIds();
  }
  TVariationAxes fAxes;
  // Declared after fAxes because it is built from a pointer to them, and members are constructed
  // in this order.
  TFontMasters fMasters{&fAxes};
};

TEST_F(MasterReferences, AddUniqueKeepsOneReferencePerMasterObject) {
  TFontMaster& a = fMasters.AddDefault();
  TFontMaster& b = fMasters.AddMaster();  // the same place, another master
  TFontMasterReferenceList list;
  EXPECT_EQ(list.FindByTuple(Tuple({0, 0})), nullptr);
  list.AddUnique(&a);
  list.AddUnique(&a);
  list.AddUnique(&b);
  EXPECT_EQ(list.Count(), 2);
  // Both masters sit at the default; the one added first is found.
  EXPECT_EQ(list.FindByTuple(Tuple({0, 0})), &a);
  EXPECT_EQ(list.FindByTuple(Tuple({0, 0.5})), nullptr);
  EXPECT_EQ(fMasters.Count(), 2);  // nothing is owned by the list
}

TEST_F(MasterReferences, SortByOriginOrdersByDistance) {
  TFontMaster& origin = fMasters.AddDefault();
  TFontMaster& right = fMasters.AddMaster(Tuple({1, 0}));
  TFontMaster& below = fMasters.AddMaster(Tuple({0, -0.5}));
  TFontMaster& corner = fMasters.AddMaster(Tuple({1, 1}));
  TFontMasterReferenceList list;
  // Added out of order, so the sort has work to do. The first three distances are 0, 0.5 and 1;
  // corner is off on both axes and so furthest.
  for (TFontMaster* master : {&corner, &right, &origin, &below}) list.AddUnique(master);
  list.SortByOrigin(origin);
  EXPECT_EQ(list.Items(0), &origin);
  EXPECT_EQ(list.Items(1), &below);
  EXPECT_EQ(list.Items(2), &right);
  EXPECT_EQ(list.Items(3), &corner);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
