/*
 * Checks how a store turns a location on the axes into one rounded delta. A region gives a scalar
 * for the location, a subtable's row gives one delta per region, and the result is the sum of
 * their products. The scalar is tested alone first; the fixture then fills a store with two
 * regions and one subtable, which the other tests read or clear.
 */
#include "font/variation/item_variation_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TVarTuple Tuple(std::initializer_list<double> aValues) {
  TVarTuple tuple;
  tuple.AddRange(aValues);
  return tuple;
}

// The scalar is the product of one factor per axis, which rises from start to peak and falls from
// peak to end: with 0, 0.5, 1 at 0.75 it is (1 - 0.75) / (1 - 0.5) = 0.5.
TEST(VariationRegion, PlainScalar) {
  struct Case {
    TVarTuple Start, Peak, End, At;
    double Scalar;
  };
  // A location may have fewer axes than the region: the missing axis counts as factor 1, not as 0.
  const Case cases[] = {
      {Tuple({0}), Tuple({1}), Tuple({1}), Tuple({0.5}), 0.5},
      {Tuple({0}), Tuple({1}), Tuple({1}), Tuple({1}), 1},
      {Tuple({0}), Tuple({1}), Tuple({1}), Tuple({-0.25}), 0},
      {Tuple({0}), Tuple({1}), Tuple({1}), Tuple({1.5}), 0},
      {Tuple({0}), Tuple({0.5}), Tuple({1}), Tuple({0.75}), 0.5},
      {Tuple({0, 0}), Tuple({0, 0}), Tuple({0, 0}), Tuple({0.3, -0.7}), 1},  // peak 0 everywhere
      {Tuple({0.5}), Tuple({0.2}), Tuple({1}), Tuple({0.9}), 1},             // start above peak
      {Tuple({-1}), Tuple({0.5}), Tuple({1}), Tuple({0.9}), 1},              // crosses the default
      {Tuple({0, -1}), Tuple({1, -1}), Tuple({1, 0}), Tuple({0.5, -0.5}), 0.25},
      {Tuple({0, 0}), Tuple({1, 1}), Tuple({1, 1}), Tuple({0.5}), 0.5},  // a shorter location
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TVariationRegion::CalcRegionScalar(c.At, c.Start, c.Peak, c.End), c.Scalar)
        << c.At.ToLogString();
}

class ItemVariationStore : public ::testing::Test {
 protected:
  // Regions (0, 1, 1) and (0, 0.5, 1) on one axis; subtable 0 uses both, a
  // region index the store does not have and rows of deltas.
  ItemVariationStore() {
    fStore.ForceRegion(TVariationRegion(Tuple({0}), Tuple({1}), Tuple({1}), nullptr));
    fStore.ForceRegion(TVariationRegion(Tuple({0}), Tuple({0.5}), Tuple({1}), nullptr));
    TItemVariationDataSubtable& subtable = fStore.AddSubtable();
    // Index 7 names no region, so the 1000 in its column must add nothing to a result.
    subtable.RegionIndexes.AddRange({0, 7, 1});
    subtable.AddDeltaSet().AddRange({40, 1000, 0});
    subtable.AddDeltaSet().AddRange({5, 0, 0});
    subtable.AddDeltaSet().AddRange({7, 0, 0});
  }

  TItemVariationStore fStore;
};

TEST_F(ItemVariationStore, RegionsAreSharedByEquality) {
  EXPECT_EQ(fStore.ForceRegion(TVariationRegion(Tuple({0}), Tuple({0.5}), Tuple({1}), nullptr)), 1);
  EXPECT_EQ(fStore.VariationRegionList().Count(), 2);
  EXPECT_FALSE(fStore.IsEmpty());
  fStore.Clear();
  EXPECT_TRUE(fStore.IsEmpty());
  EXPECT_EQ(fStore.VariationRegionList().Count(), 0);
}

TEST_F(ItemVariationStore, DeltaAtALocation) {
  EXPECT_EQ(fStore.GetDelta(Tuple({1}), 0, 0), 40);
  EXPECT_EQ(fStore.GetDelta(Tuple({0}), 0, 0), 0);
  EXPECT_EQ(fStore.GetDelta(Tuple({0.5}), 0, 0), 20);
  // Halves to even: 0.5 x 5 and 0.5 x 7.
  EXPECT_EQ(fStore.GetDelta(Tuple({0.5}), 0, 1), 2);
  EXPECT_EQ(fStore.GetDelta(Tuple({0.5}), 0, 2), 4);
  // The 0xFFFF pair, a missing subtable, a row past the last and a negative index give 0 instead
  // of an exception.
  EXPECT_EQ(fStore.GetDelta(Tuple({1}), 0xFFFF, 0xFFFF), 0);
  EXPECT_EQ(fStore.GetDelta(Tuple({1}), 1, 0), 0);
  EXPECT_EQ(fStore.GetDelta(Tuple({1}), 0, 3), 0);
  EXPECT_EQ(fStore.GetDelta(Tuple({1}), -1, 0), 0);
}

TEST_F(ItemVariationStore, ApplicableTuplesOfASubtable) {
  TVarTupleRefs tuples;
  // Regions offer their start, peak and end, and equal tuples appear once: region 0 gives 0 and 1,
  // region 1 adds 0.5. The list points into the store's regions, so it is valid only while they
  // stay in place.
  fStore.ApplicableTuples(0, tuples);
  std::vector<double> places;
  for (int32_t i = 0; i < tuples.Count(); ++i) places.push_back((*tuples.Items(i))[0]);
  EXPECT_EQ(places, (std::vector<double>{0, 1, 0.5}));
  EXPECT_EQ(tuples.Items(0), &fStore.VariationRegionList().Items(0).StartTuple());

  TVarTupleRefs none;
  fStore.ApplicableTuples(1, none);
  fStore.ApplicableTuples(0xFFFF, none);
  EXPECT_EQ(none.Count(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
