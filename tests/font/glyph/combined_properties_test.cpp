/*
 * Tests the values that summarise one property over several items. Each Add moves a value from
 * cpNone to cpSingle, then to cpSame while the items agree, or to cpMultiple once they differ;
 * from there only Init leads back. Equals and IgnoreUpdate depend on that state as well as on the
 * stored value. Pairs, panose and the master and instance aggregates are built from such values
 * and keep a state for each member.
 */
#include "font/glyph/combined_properties.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(CombinedProperties, PlainValuesGoFromSingleToSameToMultiple) {
  TCombinedInteger value;
  struct Step {
    int32_t add;
    TCombinedProperty state;
    // A conflict clears the stored value, and a later 5 cannot bring it back: cpMultiple is kept
    // until Init.
    int32_t stored;
  } steps[] = {{5, cpSingle, 5}, {5, cpSame, 5}, {6, cpMultiple, 0}, {5, cpMultiple, 0}};
  for (const Step& s : steps) {
    value.Add(s.add);
    EXPECT_EQ(value.fCombined, s.state) << s.add;
    EXPECT_EQ(value.fValue, s.stored) << s.add;
  }
  value.Init();
  EXPECT_EQ(value.fCombined, cpNone);
  // Nothing has been added, so even the default value does not count as equal.
  EXPECT_FALSE(value.Equals(0));

  TCombinedString text;
  text.Add("Bold");
  text.Add("bold");
  EXPECT_EQ(text.fCombined, cpMultiple);
  EXPECT_EQ(text.fValue, "");

  TCombinedBoolean flag;
  flag.Add(true);
  EXPECT_TRUE(flag.Equals(true));
  flag.Add(false);
  EXPECT_FALSE(flag.fValue);
  // The stored value is false after the conflict, yet the state decides, so a mixed flag equals
  // neither value.
  EXPECT_FALSE(flag.Equals(false));

  TCombinedFixed fixed;
  TFixedRec half;
  half.SetDouble(0.5);
  fixed.Add(half);
  fixed.Add(half);
  EXPECT_EQ(fixed.fCombined, cpSame);
  EXPECT_TRUE(fixed.Equals(half));
  TFixedRec other = half;
  // The smallest possible step in Minor is already a conflict; fixed values merge without
  // tolerance.
  other.Minor += 1;
  fixed.Add(other);
  EXPECT_EQ(fixed.fCombined, cpMultiple);
  EXPECT_EQ(fixed.fValue, TFixedRec{});
}

TEST(CombinedProperties, DoublesMergeExactlyButCompareWithinTheFineTolerance) {
  TCombinedDouble value;
  value.Add(0.1);
  EXPECT_TRUE(value.Equals(0.1 + 1e-9));
  value.Add(0.1 + 1e-9);
  EXPECT_EQ(value.fCombined, cpMultiple);

  TCombinedDouble nan;
  nan.Add(std::numeric_limits<double>::quiet_NaN());
  nan.Add(std::numeric_limits<double>::quiet_NaN());
  // NaN is not equal to itself, so two of them count as different values.
  EXPECT_EQ(nan.fCombined, cpMultiple);
}

TEST(CombinedProperties, StringComparisonsAndIgnoredUpdates) {
  TCombinedString a;
  TCombinedString b;
  a.Add("x");
  b.Add("x");
  EXPECT_TRUE(a.Equals(b));
  b.Add("x");
  EXPECT_FALSE(a.Equals(b));  // the states differ
  EXPECT_TRUE(a.IgnoreUpdate("x"));
  EXPECT_FALSE(a.IgnoreUpdate(""));
  a.Add("y");
  // A mixed value is stored as an empty string, so an empty update means nothing was changed.
  // Setting "y" is a real update, even though one of the items already has it.
  EXPECT_TRUE(a.IgnoreUpdate(""));
  EXPECT_FALSE(a.IgnoreUpdate("y"));
}

TEST(CombinedProperties, NamesBecomeMixedOnceAListHadOtherLanguages) {
  TSingleNameList plain;
  plain.SetDefaultName("Weight");
  TSingleNameList localized;
  localized.SetDefaultName("Weight");
  localized.ForceName(1031, "Gewicht");
  TSingleNameList noDefault;
  noDefault.ForceName(1031, "Weight");

  TCombinedName name;
  name.Add(plain);
  EXPECT_EQ(name.fCombined, cpSingle);
  EXPECT_TRUE(name.fHasDefault);
  name.Add(localized);
  EXPECT_EQ(name.fCombined, cpSame);
  EXPECT_EQ(name.fNonDefaultCount, 1);
  // The same list was accepted as the first one. Now it conflicts, because the list before it
  // brought a second language, so the outcome depends on the order of the calls.
  name.Add(plain);
  EXPECT_EQ(name.fCombined, cpMultiple);
  EXPECT_EQ(name.fValue, "");
  EXPECT_TRUE(name.IgnoreUpdate(""));

  TCombinedName other;
  other.Add(plain);
  // Its only "Weight" belongs to another language and does not stand in for the absent default
  // name.
  other.Add(noDefault);
  EXPECT_EQ(other.fCombined, cpMultiple);
  TCombinedName single;
  single.Add(plain);
  EXPECT_TRUE(single.Equals("Weight"));
  EXPECT_TRUE(single.IgnoreUpdate("Weight"));
}

TEST(CombinedProperties, PairsAndPanoseMergeTheirMembersToo) {
  TCombinedPair pair;
  pair.Add(8, 1);
  EXPECT_EQ(pair.fCombined, cpSingle);
  EXPECT_TRUE(pair.Equals(8, 1));
  TCombinedPair twice;
  twice.Add(8, 1);
  twice.Add(8, 1);
  EXPECT_EQ(twice.fCombined, cpSame);
  const TCombinedPair twiceToo = twice;
  EXPECT_TRUE(twice.Equals(twiceToo));
  EXPECT_FALSE(pair.Equals(twice));  // compared only from cpSame
  EXPECT_FALSE(twice.Equals(pair));  // members differ in state
  pair.Add(8, 2);
  EXPECT_EQ(pair.fCombined, cpMultiple);
  // Both additions have 8 as main value, so only the sub value is mixed, and that makes the whole
  // pair mixed.
  EXPECT_EQ(pair.fMain.fCombined, cpSame);
  EXPECT_EQ(pair.fSub.fCombined, cpMultiple);

  TPanose panose;
  panose.FamilyType = 2;
  panose.Weight = 6;
  TCombinedPanose combined;
  combined.Add(panose);
  // Unlike a pair, the whole goes straight to cpSame on the first Add, while its members are at
  // cpSingle, including those left at their default.
  EXPECT_EQ(combined.fCombined, cpSame);
  EXPECT_EQ(combined.fWeight.fCombined, cpSingle);
  EXPECT_EQ(combined.fXHeight.fCombined, cpSingle);
  EXPECT_TRUE(combined.Equals(panose));
  TCombinedPanose copy = combined;
  EXPECT_TRUE(copy.Equals(combined));
  TPanose heavier = panose;
  heavier.Weight = 8;
  combined.Add(heavier);
  EXPECT_EQ(combined.fCombined, cpMultiple);
  EXPECT_EQ(combined.fWeight.fCombined, cpMultiple);
  EXPECT_EQ(combined.fFamilyType.fCombined, cpSame);
  EXPECT_FALSE(copy.Equals(combined));
}

TEST(CombinedProperties, AggregatesResetAndGrowTheirAxisLocation) {
  TCombinedMasterProperties master;
  master.Init(0);
  master.AddAxisValue(3, 250);
  // Index 3 needs four entries; the three skipped ones are created at cpNone.
  ASSERT_EQ(master.fAxesLocation.size(), 4u);
  EXPECT_EQ(master.fAxesLocation[3].fCombined, cpSingle);
  EXPECT_EQ(master.fAxesLocation[3].fValue, 250);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(master.fAxesLocation[size_t(i)].fCombined, cpNone);
  master.AddAxisValue(1, 5);
  EXPECT_EQ(master.fAxesLocation.size(), 4u);
  EXPECT_THROW(master.AddAxisValue(-1, 5), EArgumentOutOfRangeException);
  master.fName.Add("x");
  master.Init(2);
  EXPECT_EQ(master.fAxesLocation.size(), 2u);
  // Entry 1 held the value 5 before, so Init has to reset the entries it keeps, not merely change
  // their number.
  EXPECT_EQ(master.fAxesLocation[1].fCombined, cpNone);
  EXPECT_EQ(master.fName.fCombined, cpNone);

  TCombinedInstanceProperties instance;
  instance.Init(1);
  instance.AddAxisValue(0, 1);
  instance.fPanose.Add(TPanose{});
  instance.Init(1);
  EXPECT_EQ(instance.fAxesLocation[0].fCombined, cpNone);
  EXPECT_EQ(instance.fPanose.fCombined, cpNone);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
