/*
 * Checks how variation records are chosen for a position on the axes, narrowed to a smaller range,
 * described and copied. A record joins conditions, which are ranges on axes, with substitutions
 * that swap a feature for an alternate one. The conditions decide where it holds, and the lookups
 * of its alternates decide whether it counts for GSUB or GPOS. The fixture sets up a weight and a
 * width axis first, because conditions refer to them by pointer.
 */
#include "font/layout/model/feature_variations.h"

#include <gtest/gtest.h>

#include "font/container/font_container.h"
#include "font/layout/model/features.h"
#include "font/variation/base_layer.h"
#include "layout_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layout_test::TPairLookup;
using layout_test::TSingleSubstLookup;

class FeatureVariationsTest : public ::testing::Test {
 protected:
  FeatureVariationsTest() {
    // With minimum and default 0 and maximum 1, user values equal normalised ones, so the tests
    // can write 0.5 for either.
    fWeight = &AddAxis("wght", 0, 0, 1);
    fWidth = &AddAxis("wdth", 0, 0, 1);
    fFont.VariationAxes().RebuildIds();
  }
  // The fixture keeps the address of the returned axis, so adding another axis must not move it.
  TVariationAxis& AddAxis(const char* aTag, double aMin, double aDef, double aMax) {
    TVariationAxis& axis = fFont.VariationAxes().AddVariationAxis(-1);
    axis.InitByTag(aTag);
    axis.minValue = aMin;
    axis.defaultValue = aDef;
    axis.maxValue = aMax;
    return axis;
  }
  // A record on the weight axis whose alternate feature has a lookup of
  // the given class.
  TOpenTypeFeatureVariation* Record(double aMin, double aMax, const TFeatureSetLookupClass& aLookupClass) {
    TOpenTypeFeatureVariation* record = fSet.Variations().AddVariation();
    record->Conditions().AddConditionUser(fWeight, aMin, aMax);
    TOpenTypeFeature* to = fSet.AddVarFeature(FeatureTag("rvrn"));
    to->Lookups().Add(fSet.AddLookup(aLookupClass));
    // The source feature is new and has no lookups, so only the alternate's lookup class ties the
    // record to a table.
    record->Substitutions().AddSubstitution(fSet.AddFeature(FeatureTag("rvrn")), to);
    return record;
  }
  // Values go in axis order, weight and then width, with width held at its default of 0.
  static TLayerInterpolated At(double aWeight) {
    TVarTuple tuple;
    tuple.Add(aWeight);
    tuple.Add(0);
    return TLayerInterpolated(tuple);
  }

  TFontContainer fFont;
  TOpenTypeFeatureSet& fSet = fFont.GetFeatureSet();
  TVariationAxis* fWeight = nullptr;
  TVariationAxis* fWidth = nullptr;
};

TEST_F(FeatureVariationsTest, ConditionsMatchInWholeF2Dot14Steps) {
  TVarCondition* condition = fSet.Variations().AddVariation()->Conditions().AddConditionUser(fWeight, 0.5, 1.0);
  const struct {
    double value;
    // Values are compared after rounding to steps of 1/16384, where 0.5 is 8192. 0.49998 gives
    // 8191.67, which rounds to 8192 and matches; 0.4999 gives 8190.36, which falls short; 1.0001
    // gives 16385.64, which is past the top of 16384.
    bool matches;
  } cases[] = {{0.5, true}, {1.0, true}, {0.49998, true}, {0.4999, false}, {1.0001, false}};
  for (const auto& c : cases) EXPECT_EQ(condition->MatchesT(c.value), c.matches) << c.value;
}

TEST_F(FeatureVariationsTest, FindReplacementTakesTheFirstRecordForTheTable) {
  TOpenTypeFeatureVariation* positioning = Record(0.5, 1, TPairLookup::Class());
  TOpenTypeFeatureVariation* substituting = Record(0.5, 1, TSingleSubstLookup::Class());
  TOpenTypeFeatureVariation* later = Record(0, 1, TSingleSubstLookup::Class());
  // All three records hold at 0.75. For GSUB the first is passed over because its alternate has
  // only a positioning lookup, and substituting comes before later. At 0.25 only later's range, 0
  // to 1, holds.
  EXPECT_EQ(fSet.Variations().FindReplacement(At(0.75), ltGSUB), substituting);
  EXPECT_EQ(fSet.Variations().FindReplacement(At(0.75), ltGPOS), positioning);
  EXPECT_EQ(fSet.Variations().FindReplacement(At(0.25), ltGSUB), later);
  // Without conditions a record holds everywhere.
  later->Conditions().Clear();
  // -1 lies outside the ranges of the other two records, so only the one without conditions can
  // answer.
  EXPECT_EQ(fSet.Variations().FindReplacement(At(-1), ltGSUB), later);
}

TEST_F(FeatureVariationsTest, SubSetNarrowsAndDeletesDeletingAnAxisUsesItsItemIndex) {
  TOpenTypeFeatureVariation* narrowed = Record(0.2, 0.8, TSingleSubstLookup::Class());
  Record(0.2, 0.8, TSingleSubstLookup::Class())->Conditions().AddConditionUser(fWidth, 0, 0.1);
  TVarCoordinates minimum;
  minimum.Add(0.5);
  minimum.Add(0.5);
  TVarCoordinates maximum;
  maximum.Add(1);
  maximum.Add(1);
  // The first record's weight range of 0.2 to 0.8 is cut to 0.5 to 0.8. The second also needs a
  // width from 0 to 0.1, which does not meet the kept 0.5 to 1, so the whole record is deleted.
  fSet.Variations().SubSet(minimum, maximum);
  ASSERT_EQ(fSet.Variations().Count(), 1);
  EXPECT_DOUBLE_EQ(narrowed->Conditions().Items(0)->Min(), 0.5);
  EXPECT_DOUBLE_EQ(narrowed->Conditions().Items(0)->Max(), 0.8);
  // The new weight minimum lies above the remaining maximum of 0.8, so the last record goes too
  // and narrowed must not be used after this call.
  minimum.Put(0, 0.9f);
  fSet.Variations().SubSet(minimum, maximum);
  EXPECT_EQ(fSet.Variations().Count(), 0);

  TOpenTypeFeatureVariation* record = Record(0, 1, TSingleSubstLookup::Class());
  record->Conditions().AddConditionUser(fWidth, 0, 1);
  // Only the condition on the deleted axis goes; the record and its weight condition stay.
  fSet.Variations().DeleteVariationAxis(fWidth->ItemIndex());
  ASSERT_EQ(record->Conditions().Count(), 1);
  EXPECT_EQ(record->Conditions().Items(0)->Axis(), fWeight);
}

TEST_F(FeatureVariationsTest, ConditionsSubstitutionsAndTheirTexts) {
  TVarConditions& conditions = fSet.Variations().AddVariation()->Conditions();
  TVarCondition* lower = conditions.AddConditionUser(fWeight, 0, 0.5);
  TVarCondition* upper = conditions.AddConditionUser(fWeight, 0.5, 1);
  EXPECT_FALSE(lower->Overlaps(*upper)) << "ranges that touch do not overlap";
  EXPECT_TRUE(lower->Overlaps(*conditions.AddConditionUser(fWeight, 0.4, 0.6)));
  EXPECT_EQ(conditions.FindByAxis(fWidth), nullptr);
  // The record's own conditions are the search key, so it finds itself.
  EXPECT_EQ(fSet.Variations().FindByConditions(conditions), fSet.Variations().Items(0));

  // User and normalised values now differ: 650 is halfway from 400 to 900, or 0.5. The texts must
  // show the user values.
  fWeight->minValue = 100;
  fWeight->defaultValue = 400;
  fWeight->maxValue = 900;
  TOpenTypeFeatureVariation* record = fSet.Variations().AddVariation();
  record->Conditions().AddConditionUser(fWeight, 650, 900);
  EXPECT_EQ(record->Conditions().GetDisplayName(), "(wght: 650 to 900)");
  EXPECT_EQ(record->DisplayNameEx(), "Variation (wght: 650 to 900)");

  // Sorted by the source features' positions, one per source.
  EXPECT_TRUE(record->Substitutions().Useless());
  TOpenTypeFeature* features[4];
  for (TOpenTypeFeature*& feature : features) feature = fSet.AddFeature(FeatureTag("liga"));
  TOpenTypeFeature* alternate = fSet.AddVarFeature(FeatureTag("liga"));
  for (int32_t id : {3, 1, 3}) record->Substitutions().AddSubstitution(features[id], alternate);
  // Still useless with three entries, since neither the sources nor the alternate have lookups and
  // swapping them changes nothing.
  EXPECT_TRUE(record->Substitutions().Useless());
  // Sources 3, 1, 3 become 1, 3.
  record->Substitutions().SortAndRemoveDupes();
  ASSERT_EQ(record->Substitutions().Count(), 2);
  EXPECT_EQ(record->Substitutions().Items(0)->FeatureFrom(), features[1]);
  EXPECT_EQ(record->Substitutions().Items(1)->FeatureFrom(), features[3]);
}

TEST_F(FeatureVariationsTest, FeatureExListTargetsAndResets) {
  TOpenTypeFeature* liga = fSet.AddFeature(FeatureTag("liga"));
  TOpenTypeFeature* kern = fSet.AddFeature(FeatureTag("kern"));
  liga->Lookups().Add(fSet.AddLookup(TSingleSubstLookup::Class()));
  kern->Lookups().Add(fSet.AddLookup(TPairLookup::Class()));
  TOpenTypeFeature* alternate = fSet.AddVarFeature(FeatureTag("liga"));
  TOpenTypeFeatureExList entries(&fSet);
  entries.Build(std::vector<TOpenTypeFeature*>{liga, kern});
  ASSERT_EQ(entries.Count(), 2);
  // Without a target set, an entry falls back to its own feature's lookups. Addresses are
  // compared, so it must hand out the list itself and not a copy.
  EXPECT_EQ(entries.Items(1)->TargetLookups(), &kern->Lookups());
  // The search goes by source feature, so an alternate is not found and gives -1.
  EXPECT_EQ(entries.FindByFeature(alternate), -1);
  entries.Items(entries.FindByFeature(liga))->SetTarget(alternate);
  EXPECT_EQ(entries.Items(0)->TargetLookups(), &alternate->Lookups());
  entries.ResetTargetLookups();
  EXPECT_EQ(entries.Items(0)->TargetFeature(), nullptr);
  EXPECT_EQ(entries.Items(0)->TargetLookups(), &liga->Lookups());
}

TEST_F(FeatureVariationsTest, AssignCopiesTheFirstSubstitutionToANewFeature) {
  TOpenTypeFeatureVariation* source = Record(0.5, 1, TSingleSubstLookup::Class());
  // A second substitution, after the one Record made, shows that Assign takes only the first.
  source->Substitutions().AddSubstitution(fSet.AddFeature(FeatureTag("liga")), fSet.AddVarFeature(FeatureTag("liga")));
  // Counted after the source is complete, so the growth by one below comes from Assign alone.
  const int32_t features = fSet.Features().Count();
  TOpenTypeFeatureVariation* copy = fSet.Variations().AddVariation();
  copy->Assign(source);
  EXPECT_TRUE(copy->Conditions().Matches(source->Conditions()));
  ASSERT_EQ(copy->Substitutions().Count(), 1);
  const TVarFeatureSubstitution* substitution = copy->Substitutions().Items(0);
  EXPECT_EQ(substitution->FeatureFrom(), source->Substitutions().Items(0)->FeatureFrom());
  EXPECT_EQ(fSet.Features().Count(), features + 1);
  // The source feature is shared, but the alternate is a separate feature with matching content
  // and a name of its own, so the two records do not share one alternate.
  EXPECT_NE(substitution->FeatureTo(), source->Substitutions().Items(0)->FeatureTo());
  EXPECT_TRUE(substitution->FeatureTo()->Matches(*source->Substitutions().Items(0)->FeatureTo()));
  EXPECT_NE(substitution->FeatureTo()->Name(), source->Substitutions().Items(0)->FeatureTo()->Name());

  // A record without substitutions has no first one to copy, so assigning from it raises.
  TOpenTypeFeatureVariation* empty = fSet.Variations().AddVariation();
  EXPECT_THROW(fSet.Variations().AddVariation()->Assign(empty), Exception);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
