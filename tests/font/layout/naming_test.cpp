/*
 * Checks how names are ordered, counted and made unique in the font's layout model. The comparison
 * and the two counters are tested on plain values. The last test builds lookups in a feature set
 * and names them through the set's lookup list, clearing that list between its parts.
 */
#include <gtest/gtest.h>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/naming_counters.h"
#include "layout_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layout_test::TKindLookupMeta;
using layout_test::TLigatureLookup;
using layout_test::TPairLookup;
using layout_test::TSingleSubstLookup;

TEST(NaturalCompareTest, DigitRunsByValueThenOrdinal) {
  struct Case {
    const char* left;
    const char* right;
    int sign;
  };
  // Digits compare as numbers: 2 is below 10, though '1' sorts before '2'. Equal values still
  // differ when spelled differently, so "ss02" comes before "ss2".
  const Case cases[] = {
      {"ss2", "ss10", -1}, {"ss10", "ss2", 1}, {"A", "a", -1},  {"a", "A", 1},
      {"liga", "liga", 0}, {"Liga1", "liga2", -1}, {"ss02", "ss2", -1}, {"abc", "abcd", -1},
  };
  for (const Case& c : cases) {
    const int result = NaturalCompare(c.left, c.right);
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.left << " / " << c.right;
  }
}

TEST(NamingCounterTest, CountsPerKey) {
  TFeatureNamingCounter features;
  for (const char* tag : {"liga", "kern", "liga"}) features.IncGetCount(FeatureTag(tag).Signature);
  EXPECT_EQ(features.GetCount(FeatureTag("liga").Signature), 2);
  EXPECT_EQ(features.GetCount(FeatureTag("kern").Signature), 1);
  EXPECT_EQ(features.GetCount(FeatureTag("smcp").Signature), 0);

  TLookupNamingCounter lookups;
  std::vector<int32_t> numbers;
  // IncGetCount returns the count after the increase, so the third 11 yields 3 while 14 has its
  // own 1.
  for (int32_t kind : {11, 14, 11, 11}) numbers.push_back(lookups.IncGetCount(kind));
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 1, 2, 3}));
}

TEST(LookupNamingTest, UniqueAndPrettyNames) {
  TFontContainer font;
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  TFeatureSetLookupList& lookups = set.Lookups();
  const auto& single = TSingleSubstLookup::Class();

  set.AddLookup(single);
  TAbstractFeatureSetLookup* second = set.AddLookup(single);
  // With true the name is built from the lookup's kind; with false an empty name gets only the
  // suffix, "_1".
  lookups.ForceUniqueName(*second, true);
  EXPECT_EQ(second->Name(), "SingleSubstitution1");
  second->SetName("");
  lookups.ForceUniqueName(*second, false);
  EXPECT_EQ(second->Name(), "_1");

  second->SetName("Kern");
  // Case and surrounding blanks don't make a name different, and a name of blanks alone is never
  // unique.
  lookups.Items(0)->SetName(" kern ");
  EXPECT_FALSE(lookups.HasUniqueName(*second));
  second->SetName("   ");
  EXPECT_FALSE(lookups.HasUniqueName(*second));

  lookups.Clear();
  // The named lookup keeps "A" but still takes number 1 of its kind, so the unnamed ones get 2 and
  // 3.
  for (const char* name : {"A", "", ""}) set.AddLookup(TPairLookup::Class())->SetName(name);
  lookups.CreatePrettyNames(false);
  EXPECT_EQ(lookups.Items(0)->Name(), "A");
  EXPECT_EQ(lookups.Items(1)->Name(), "PairAdjustment2");
  EXPECT_EQ(lookups.Items(2)->Name(), "PairAdjustment3");

  lookups.Clear();
  set.AddLookup(single);
  set.AddLookup(TLigatureLookup::Class());
  set.AddLookup(single);
  set.AddLookup(single);
  // Numbers run per kind, not by list position: index 3 is the third single substitution, index 1
  // the first ligature.
  lookups.CreatePrettyNames(true);
  EXPECT_EQ(lookups.Items(1)->Name(), "Ligature1");
  EXPECT_EQ(lookups.Items(3)->Name(), "SingleSubstitution3");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
