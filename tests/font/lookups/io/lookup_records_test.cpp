#include "font/lookups/io/lookup_records.h"

#include <gtest/gtest.h>

#include "../gpos/gpos_test_support.h"
#include "font/layout/layout_test_support.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/io/table_optimizer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// A subtable that writes a given number of bytes.
class TSizedSub : public layout_test::TTestSub {
 public:
  TSizedSub(TAbstractFeatureSetLookup* aParent, int32_t aSize) : TTestSub(aParent), fSize(aSize) {}
  void SaveToFontStream(TStream& aStream, TTableOptimizer& /*aOptimizer*/) override {
    for (int32_t i = 0; i < fSize; ++i) WriteUInt8(aStream, 0);
  }

 private:
  int32_t fSize;
};

class LookupRecords : public gpos_test::GposTest {
 protected:
  // A lookup whose subtables write the given sizes.
  TAbstractFeatureSetLookup* Sized(std::initializer_list<int32_t> aSizes) {
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(layout_test::TPairLookup::Class());
    for (int32_t size : aSizes) lookup->SubTables().Add(std::make_unique<TSizedSub>(lookup, size));
    return lookup;
  }
  TLookupObjectList& Build() {
    fList.Build(Set());
    return fList;
  }

  TLookupObjectList fList;
};

TEST(LookupOverrunPercentage, StepsOfFiveAboveTheReach) {
  const struct {
    int32_t headerSize;
    int32_t percentage;
  } cases[] = {{0, -100}, {40000, -40}, {65535, 0}, {68812, 5}, {78642, 20}, {131070, 100}};
  for (const auto& c : cases) EXPECT_EQ(LookupOverrunPercentage(c.headerSize), c.percentage) << c.headerSize;
}

TEST_F(LookupRecords, EmptySetMeasuresNothing) {
  TLookupObjectList& list = Build();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.LookupHeaderSize(), 0);
  EXPECT_EQ(list.OverrunPercentage(), -100);
  EXPECT_EQ(list.OptimizerOffset(), 0);
}

TEST_F(LookupRecords, EqualLookupsShareTheFirstTable) {
  for (int i = 0; i < 2; ++i) {
    auto* lookup = static_cast<TGPOSPairLookup*>(Set().AddLookup(2));
    TGPOSPair& rule = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable())->AddPair(Glyph(1), Glyph(3));
    SetValue(rule.LayersFirst(), -80);
    rule.LayersSecond().SetEmpty();
    lookup->PrepareForFontSave();
  }
  TLookupObjectList& list = Build();
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0).Dupe(), nullptr);
  EXPECT_EQ(list.Items(1).Dupe(), &list.Items(0));
  EXPECT_EQ(list.Items(1).Count(), 0);
  EXPECT_EQ(list.LookupHeaderSize(), 8);
  EXPECT_GT(list.Items(0).Size(), 0);
  EXPECT_EQ(list.OptimizerOffset(), list.Items(0).Size());
  // The pair subtable's coverage is a shared piece.
  EXPECT_GT(list.Items(0).OptiSize(), 0);
}

TEST_F(LookupRecords, PromotesTheLargestLookupsUntilEverythingIsInReach) {
  // Reach: 8 + 8 + 10 bytes of Lookup tables (one filter class) and the
  // subtables.
  struct Case {
    int32_t bigSize;
    bool promoted;
  };
  for (const Case c : {Case{65535 - 26 - 100, false}, Case{65535 - 26 - 99, true}}) {
    Set().Clear(true);
    fList = TLookupObjectList();
    TAbstractFeatureSetLookup* big = Sized({c.bigSize});
    Sized({60});
    TAbstractFeatureSetLookup* filtered = Sized({40});
    filtered->SetFilterClass(Glyph(5));
    TLookupObjectList& list = Build();
    EXPECT_EQ(list.LookupHeaderSize(), 26);
    EXPECT_EQ(list.Items(0).Lookup(), big);
    EXPECT_EQ(list.Items(0).Extended(), c.promoted) << c.bigSize;
    EXPECT_FALSE(list.Items(1).Extended());
    EXPECT_FALSE(list.Items(2).Extended());
    EXPECT_EQ(list.OptimizerOffset(), (c.promoted ? 8 : c.bigSize) + 100);
  }
}

TEST_F(LookupRecords, ALookupTooLargeAloneCountsItsExtensionSubtables) {
  Sized({30000, 30000, 30000});
  Sized({10});
  TLookupObjectList& list = Build();
  EXPECT_TRUE(list.Items(0).Extended());
  EXPECT_FALSE(list.Items(1).Extended());
  EXPECT_EQ(list.OptimizerOffset(), 24 + 10);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
