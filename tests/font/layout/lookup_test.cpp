/*
 * Checks a lookup's own state, apart from what its subtables contain: how the filter class and
 * flag bits affect each other, how item counts are summed and displayed, and how a feature's
 * lookups are put in the order of the set's list.
 */
#include "font/layout/model/lookup.h"

#include <gtest/gtest.h>

#include <memory>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "layout_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layout_test::TPairLookup;

// Reports fixed counts, so totals can be checked without real items.
class TCountingSub : public layout_test::TTestSub {
 public:
  TCountingSub(TAbstractFeatureSetLookup* aParent, int32_t aItems, int32_t aFull)
      : TTestSub(aParent), fItems(aItems), fFull(aFull) {}
  int32_t ItemCount() const override { return fItems; }
  int32_t FullItemCount() const override { return fFull; }

 private:
  int32_t fItems;
  int32_t fFull;
};

TEST(LookupTest, FilterClassKeepsTheMarkFilteringBit) {
  TFontContainer font;
  TPairLookup lookup(&font.GetFeatureSet());
  TGlyphClass marks(&font.GetFeatureSet(), gcsUser);
  lookup.SetFilterClass(&marks);
  // Setting the filter class raises the flag bit by itself, and clearing the class drops it again.
  EXPECT_EQ(lookup.Flags(), kLookupFlagUseMarkFilteringSet);
  lookup.SetFilterClass(nullptr);
  EXPECT_EQ(lookup.Flags(), 0);

  lookup.SetFilterClass(&marks);
  // 0x0018 combines 0x0008, ignore marks, with 0x0010, use a mark filtering set. NormalizeMarks
  // drops the filter class but leaves the flags; UpdateFlags then removes 0x0010, since no class
  // is left, giving 0x0008.
  lookup.SetFlags(0x0018);
  lookup.NormalizeMarks();
  EXPECT_EQ(lookup.FilterClass(), nullptr);
  EXPECT_EQ(lookup.Flags(), 0x0018);
  lookup.UpdateFlags();
  EXPECT_EQ(lookup.Flags(), 0x0008);
}

TEST(LookupTest, ItemCountsAndDisplayName) {
  TFontContainer font;
  TPairLookup lookup(&font.GetFeatureSet());
  lookup.SetName("kern1");
  EXPECT_EQ(lookup.FullItemCount(), -1);
  // Three subtables of 2 items make 6. The full count stops at the -1, so it is 5 and not 12.
  for (int32_t full : {5, -1, 7}) lookup.SubTables().Add(std::make_unique<TCountingSub>(&lookup, 2, full));
  EXPECT_EQ(lookup.ItemCount(), 6);
  EXPECT_EQ(lookup.FullItemCount(), 5);
  // No feature lists this lookup, hence the suffix.
  EXPECT_EQ(lookup.DisplayNameEx(), "kern1 (6/5) <- not used!");
  lookup.CreatePrettySubTableNames(false);
  EXPECT_EQ(lookup.SubTables().Items(2)->Name(), "Subtable 3");
  lookup.Clear();
  EXPECT_TRUE(lookup.Empty());
}

TEST(LookupTest, FeatureLookupOrderFollowsTheLookupList) {
  TFontContainer font;
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  TAbstractFeatureSetLookup* first = set.AddLookup(TPairLookup::Class());
  TAbstractFeatureSetLookup* second = set.AddLookup(TPairLookup::Class());
  // Never added to the set, so the test must own it.
  const std::unique_ptr<TAbstractFeatureSetLookup> outsider = TPairLookup::Class().Create(&set);
  TOpenTypeFeature* kern = set.AddFeature(FeatureTag("kern"));
  // Added in reverse, with the unlisted lookup last. Ordering moves that one to the front and puts
  // the others in list order.
  for (TAbstractFeatureSetLookup* lookup : {second, first, outsider.get()}) kern->Lookups().Add(lookup);
  set.ForceFeatureLookupOrder();
  EXPECT_EQ(kern->Lookups().Items(0), outsider.get());
  EXPECT_EQ(kern->Lookups().Items(1), first);
  EXPECT_EQ(kern->Lookups().Items(2), second);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
