// The batch: column order, grouping, placement and merging of subtables.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "font/primitives/geometry.h"

#include "font/variation/item_variation_optimizer.h"
#include "variation_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using variation_test::Tuple;

std::vector<int32_t> Values(const TIntegerList& aList) { return aList.Items(); }

class CollectedEntries : public ::testing::Test {
 protected:
  // Regions 0..4 on one axis, each with its own peak.
  CollectedEntries() {
    // ForceRegion shares equal regions, so the distinct peaks 0.2, 0.4, 0.6, 0.8 and 1 are what
    // make the loop counter the region's index.
    for (int i = 0; i < 5; ++i)
      fStore.ForceRegion(TVariationRegion(Tuple({0}), Tuple({0.2 * (i + 1)}), Tuple({1}), nullptr));
  }
  // Hands one entry to the store and returns the record inside it. ProcessCollectedEntries sets
  // the record's indexes, so read them only after that call.
  TVarValueRecord& Collect(std::initializer_list<int32_t> aRegions, std::initializer_list<int32_t> aDeltas) {
    auto entry = std::make_unique<TItemVariationOptimizeEntry>();
    entry->RegionIndexes().AddRange(aRegions);
    entry->DeltaSet().AddRange(aDeltas);
    // Taken before the move, which leaves entry null; the reference holds as long as the store
    // keeps the entry.
    TVarValueRecord& record = entry->ValueRecord();
    fStore.CollectVariation(std::move(entry));
    return record;
  }
  TItemVariationDataSubtable& Subtable(int32_t aIndex) { return fStore.ItemVariationDataSubtables().Items(aIndex); }

  TItemVariationStore fStore;
};

// A column needs words when one of its deltas lies outside -128..127. Here 300 and -200 bring
// columns 1 and 2 to the front, and each row is permuted with the region indexes, so row 0 becomes
// 300, 7, 5.
TEST(ItemVariationDataSubtable, OptimizePutsWordColumnsFirst) {
  TItemVariationDataSubtable subtable;
  subtable.RegionIndexes.AddRange({0, 1, 2});
  subtable.AddDeltaSet().AddRange({5, 300, 7});
  subtable.AddDeltaSet().AddRange({1, 2, -200});
  subtable.Optimize();
  EXPECT_EQ(Values(subtable.RegionIndexes), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(Values(subtable.DeltaSets.Items(0)), (std::vector<int32_t>{300, 7, 5}));
  // Without the row holding -200 only column 1 needs words. The regions and the row are refilled
  // because the first Optimize left them permuted.
  subtable.DeltaSets.Delete(1);
  subtable.RegionIndexes.Clear();
  subtable.RegionIndexes.AddRange({0, 1, 2});
  subtable.DeltaSets.Items(0).Clear();
  subtable.DeltaSets.Items(0).AddRange({5, 300, 7});
  subtable.Optimize();
  EXPECT_EQ(Values(subtable.DeltaSets.Items(0)), (std::vector<int32_t>{300, 5, 7}));
}

// Merge needs the source's regions in the same relative order in the target: {1, 3} fits {1, 2,
// 3}, but {2, 1} does not fit {1, 2}. A refused merge leaves the target without rows.
TEST(ItemVariationDataSubtable, MergeNeedsTheOtherRegionsInOrder) {
  struct Case {
    std::vector<int32_t> Into, From;
    bool Merges;
  };
  const Case cases[] = {{{1, 2}, {2}, true}, {{1, 2}, {2, 1}, false}, {{2, 1}, {1, 2}, false}, {{1, 2, 3}, {1, 3}, true}};
  for (const Case& c : cases) {
    TItemVariationDataSubtable into, from;
    for (int32_t r : c.Into) into.RegionIndexes.Add(r);
    for (int32_t r : c.From) from.RegionIndexes.Add(r);
    TDeltaSet& row = from.AddDeltaSet();
    for (size_t i = 0; i < c.From.size(); ++i) row.Add(static_cast<int32_t>(i) + 9);
    EXPECT_EQ(into.Merge(from), c.Merges);
    EXPECT_EQ(into.DeltaSets.Count(), c.Merges ? 1 : 0);
  }
  // The source lacks region 1, so that column is filled with 0 and the 9 lands under region 2.
  TItemVariationDataSubtable into, from;
  into.RegionIndexes.AddRange({1, 2});
  from.RegionIndexes.Add(2);
  from.AddDeltaSet().Add(9);
  ASSERT_TRUE(into.Merge(from));
  EXPECT_EQ(Values(into.DeltaSets.Items(0)), (std::vector<int32_t>{0, 9}));
}

TEST_F(CollectedEntries, ColumnsOrderedByWordNeedThenDescendingRegion) {
  // Regions 1 and 3 carry 300 and 400, so they lead, the higher region first; 4 and 0 follow in
  // the same way.
  TVarValueRecord& a = Collect({1, 3, 0, 4}, {300, 400, 1, 2});
  TVarValueRecord& b = Collect({4, 3, 1, 0}, {2, 500, 3, 4});
  TVarValueRecord& c = Collect({0, 1, 3, 4}, {1, 3, 2, 1});
  fStore.ProcessCollectedEntries();
  // a needs words; b and c share the column order but not a's 8-bit columns.
  ASSERT_GE(fStore.ItemVariationDataSubtables().Count(), 1);
  const TItemVariationDataSubtable& first = Subtable(a.deltaSetOuterIndex);
  EXPECT_EQ(Values(first.RegionIndexes), (std::vector<int32_t>{3, 1, 4, 0}));
  EXPECT_EQ(Values(first.DeltaSets.Items(a.deltaSetInnerIndex)), (std::vector<int32_t>{400, 300, 2, 1}));
  for (const TVarValueRecord* record : {&b, &c}) {
    const TItemVariationDataSubtable& subtable = Subtable(record->deltaSetOuterIndex);
    std::vector<int32_t> order = Values(subtable.RegionIndexes);
    // The word columns come first; the order of the others is 3, 1, 4, 0 less them.
    EXPECT_EQ(std::set<int32_t>(order.begin(), order.end()), (std::set<int32_t>{0, 1, 3, 4}));
  }
  // At 1 only region 4 (peak 1) applies.
  EXPECT_EQ(fStore.GetDelta(Tuple({1}), b.deltaSetOuterIndex, b.deltaSetInnerIndex), 2);
  EXPECT_EQ(fStore.GetDelta(Tuple({1}), c.deltaSetOuterIndex, c.deltaSetInnerIndex), 1);
}

// a and b pair region 2 with 10 and region 1 with 20, only written in another order, so sorting
// the columns makes them one row.
TEST_F(CollectedEntries, EqualEntriesShareARowAndSubtablesMerge) {
  TVarValueRecord& a = Collect({2, 1}, {10, 20});
  TVarValueRecord& b = Collect({1, 2}, {20, 10});
  TVarValueRecord& c = Collect({2}, {5});
  TVarValueRecord& none = Collect({}, {});
  fStore.ProcessCollectedEntries();
  EXPECT_TRUE(a.EqualIndexes(b));
  // Without word columns the group orders by descending region: (2, 1).
  // (2) and the empty subtable fold into it, their rows widened with zeros.
  ASSERT_EQ(fStore.ItemVariationDataSubtables().Count(), 1);
  EXPECT_EQ(Values(Subtable(0).RegionIndexes), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(Values(Subtable(0).DeltaSets.Items(c.deltaSetInnerIndex)), (std::vector<int32_t>{5, 0}));
  EXPECT_EQ(Values(Subtable(0).DeltaSets.Items(none.deltaSetInnerIndex)), (std::vector<int32_t>{0, 0}));
  // Folding a subtable into another must also renumber the records that pointed into it.
  for (const TVarValueRecord* r : {&a, &b, &c, &none}) EXPECT_EQ(r->deltaSetOuterIndex, 0);
}

TEST_F(CollectedEntries, EveryEntryKeepsItsDeltas) {
  // Many entries with mixed regions and sizes: whatever grouping, merging
  // and column moves did, each record still gives the entry's own sum.
  struct Kept {
    std::vector<int32_t> Regions, Deltas;
    TVarValueRecord* Record;
  };
  std::vector<Kept> kept;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t aRange) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % aRange;
  };
  for (int e = 0; e < 60; ++e) {
    Kept k;
    for (int32_t r = 4; r >= 0; --r)
      if (next(2) == 0) {
        k.Regions.push_back(r);
        // Deltas range from -100 to 1999, so columns of both widths can arise.
        k.Deltas.push_back(static_cast<int32_t>(next(3) == 0 ? next(2000) : next(200)) - (next(2) ? 100 : 0));
      }
    // Collect takes initializer lists, which cannot be made from these vectors, so the entry is
    // built here.
    auto entry = std::make_unique<TItemVariationOptimizeEntry>();
    for (size_t i = 0; i < k.Regions.size(); ++i) {
      entry->RegionIndexes().Add(k.Regions[i]);
      entry->DeltaSet().Add(k.Deltas[i]);
    }
    k.Record = &entry->ValueRecord();
    fStore.CollectVariation(std::move(entry));
    kept.push_back(k);
  }
  fStore.ProcessCollectedEntries();
  for (const Kept& k : kept)
    for (double at : {0.1, 0.35, 0.7, 1.0}) {
      double sum = 0;
      // The expected value uses the original regions and deltas, so region indexes must survive
      // processing. At 0.1, region 0 counts with 0.5 and region 4 with 0.1.
      for (size_t i = 0; i < k.Regions.size(); ++i)
        sum += fStore.VariationRegionList().Items(k.Regions[i]).CalcRegionScalar(Tuple({at})) * k.Deltas[i];
      EXPECT_EQ(fStore.GetDelta(Tuple({at}), k.Record->deltaSetOuterIndex, k.Record->deltaSetInnerIndex),
                RoundToInt(sum));
    }
  // Word columns come first in every subtable.
  for (int32_t s = 0; s < fStore.ItemVariationDataSubtables().Count(); ++s) {
    // Equal counts mean that no byte column stands before a word column: {5, 6, 300} takes 3 words
    // as it stands, but 1 with 300 in front.
    const TDeltaSets& rows = Subtable(s).DeltaSets;
    EXPECT_EQ(rows.CalcShortDeltaCount(), rows.CalcOptimizedShortDeltaCount());
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
