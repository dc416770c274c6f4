/*
 * Builds small layout models inside a font container and checks what adding, sharing, replacing
 * and deleting do to the links between their parts. Scripts lead to language systems, those list
 * features, and features list lookups, while the set keeps lists of features and lookups of its
 * own. A change to one list therefore has to show up in the others, so most tests act through the
 * set and then read the result from the language system or feature end. Each test gets a fresh
 * fixture, so counts start from an empty set.
 */
#include "font/layout/model/feature_set.h"

#include <gtest/gtest.h>

#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_name_data.h"
#include "layout_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layout_test::TPairLookup;
using layout_test::TProducingSub;
using layout_test::TSingleSubstLookup;

constexpr TOpenTypeScriptTag kLatn = ScriptTag("latn");
constexpr TOpenTypeFeatureTagRec kKern = FeatureTag("kern");

class FeatureSetTest : public ::testing::Test {
 protected:
  // Both results are dereferenced unchecked: the script and its default language system must exist
  // before the call.
  TOpenTypeFeatureLanguage& DefaultOf(const char* aScript) {
    return *fSet.Scripts().FindByTag(ScriptTag(aScript))->DefaultLanguage();
  }

  TFontContainer fFont;
  // Bound to the set inside fFont, so fFont has to stay declared before it.
  TOpenTypeFeatureSet& fSet = fFont.GetFeatureSet();
};

TEST_F(FeatureSetTest, AddLookupToFeatureCreatesScriptAndNamedFeature) {
  TAbstractFeatureSetLookup* lookup = fSet.AddLookup(TPairLookup::Class());
  fSet.AddLookupToFeature(kLatn, kKern, lookup, false);
  ASSERT_EQ(fSet.Scripts().Count(), 1);
  EXPECT_EQ(fSet.Scripts().FindByTag(ScriptTag("DFLT")), nullptr);
  ASSERT_EQ(DefaultOf("latn").Features().Count(), 1);
  TOpenTypeFeature* kern = DefaultOf("latn").Features().Items(0);
  EXPECT_EQ(kern->Tag(), kKern);
  EXPECT_EQ(kern->Name(), "Kerning1");
  EXPECT_EQ(fSet.Features().Count(), 1);

  // Adding a lookup the feature already has changes nothing. With true as the last argument the
  // new lookup takes the place of the old ones: the list goes from [lookup] to [other], still one
  // entry.
  fSet.AddLookupToFeature(kLatn, kKern, lookup, false);
  EXPECT_EQ(kern->Lookups().Count(), 1);
  TAbstractFeatureSetLookup* other = fSet.AddLookup(TPairLookup::Class());
  fSet.AddLookupToFeature(kLatn, kKern, other, true);
  ASSERT_EQ(kern->Lookups().Count(), 1);
  EXPECT_EQ(kern->Lookups().Items(0), other);
}

TEST_F(FeatureSetTest, LatinSharesTheFeatureWithDefaultScript) {
  TOpenTypeFeatureScript* dflt = fSet.AddScript(ScriptTag("DFLT"));
  dflt->ForceLanguage(kDefaultLanguageTag);
  TOpenTypeFeatureScript* latn = fSet.AddScript(kLatn);
  latn->AddLanguage(LanguageTag("TRK "));
  latn->AddLanguage(LanguageTag("DEU "));
  TAbstractFeatureSetLookup* lookup = fSet.AddLookup(TPairLookup::Class());
  // latn has TRK and DEU but no default language system yet. The call makes it and puts one shared
  // feature into it, into both languages and into the default language system of DFLT.
  fSet.AddLookupToFeature(kLatn, kKern, lookup, false);

  TOpenTypeFeature* kern = DefaultOf("latn").Features().Items(0);
  EXPECT_EQ(DefaultOf("DFLT").Features().Items(0), kern);
  for (const TOpenTypeFeatureLanguage* language : latn->Languages()) EXPECT_EQ(language->Features().Items(0), kern);
  EXPECT_EQ(fSet.Features().Count(), 1);

  // With the feature in the default language system already, each other
  // language system without it gets a feature of its own.
  latn->AddLanguage(LanguageTag("NLD "));
  latn->AddLanguage(LanguageTag("ROM "));
  fSet.AddLookupToFeature(kLatn, kKern, fSet.AddLookup(TPairLookup::Class()), false);
  // Languages() leaves out the default language system and keeps the order of adding: TRK 0, DEU
  // 1, NLD 2, ROM 3. With kern, the two new features make three.
  TOpenTypeFeature* nld = latn->Languages().Items(2)->Features().Items(0);
  TOpenTypeFeature* rom = latn->Languages().Items(3)->Features().Items(0);
  EXPECT_NE(nld, kern);
  EXPECT_NE(nld, rom);
  EXPECT_EQ(kern->Lookups().Count(), 2);
  EXPECT_EQ(fSet.Features().Count(), 3);
}

TEST_F(FeatureSetTest, AddLookupToFeatureInEveryScriptHonoursDirection) {
  fSet.AddScript(ScriptTag("arab"));
  fSet.AddScript(kLatn)->AddLanguage(LanguageTag("TRK "));
  TAbstractFeatureSetLookup* lookup = fSet.AddLookup(TPairLookup::Class());
  // In this overload without a script the flag chooses the direction, not replacement. False
  // reaches latn, where the default and TRK share one feature, and leaves arab without a default
  // language system; the later call with true fills arab.
  fSet.AddLookupToFeature(kKern, lookup, false);
  EXPECT_EQ(fSet.Scripts().FindByTag(ScriptTag("arab"))->DefaultLanguage(), nullptr);
  EXPECT_EQ(DefaultOf("latn").Features().Items(0),
            fSet.Scripts().FindByTag(kLatn)->Languages().Items(0)->Features().Items(0));
  EXPECT_FALSE(fSet.FeatureInRTL(DefaultOf("latn").Features().Items(0)));
  // Every call creates at most one feature, for the language systems that
  // lack one.
  fSet.AddLookupToFeature(kKern, lookup, true);
  ASSERT_EQ(fSet.Features().Count(), 2);
  EXPECT_EQ(fSet.Features().Items(0)->Lookups().Count(), 1);
  EXPECT_FALSE(fSet.FeatureInRTL(fSet.Features().Items(0)));
  EXPECT_TRUE(fSet.FeatureInRTL(DefaultOf("arab").Features().Items(0)));
}

TEST_F(FeatureSetTest, UnsupportedLookupKindsRaise) {
  for (int32_t kind : {0, 8, 16, 255}) {
    try {
      fSet.AddLookup(kind);
      ADD_FAILURE() << kind;
    } catch (const EFeatureSetException& e) {
      EXPECT_EQ(e.Message(), "Unsupported Lookup type \"" + std::to_string(kind) + "\"");
    }
  }
  // A refused kind must not leave a half-made entry in the list.
  EXPECT_EQ(fSet.Lookups().Count(), 0);
}

TEST_F(FeatureSetTest, DeletingFeaturesLanguagesAndLookups) {
  TOpenTypeFeatureScript* latn = fSet.AddScript(kLatn);
  TOpenTypeFeatureLanguage* language = latn->ForceLanguage(kDefaultLanguageTag);
  TOpenTypeFeature* kern = fSet.AddFeature(kKern);
  TOpenTypeFeature* liga = fSet.AddFeature(FeatureTag("liga"));
  // kern goes in on both sides of liga to give the removals a repeated entry. Two entries are left
  // after RemoveFeature and one after DeleteFeature, when the set holds only liga.
  for (TOpenTypeFeature* feature : {kern, liga, kern}) language->Features().Add(feature);

  fSet.RemoveFeature(kern);
  EXPECT_EQ(language->Features().Count(), 2);
  fSet.DeleteFeature(kern);
  EXPECT_EQ(language->Features().Count(), 1);
  EXPECT_EQ(fSet.Features().Count(), 1);

  TAbstractFeatureSetLookup* a = fSet.AddLookup(TPairLookup::Class());
  TAbstractFeatureSetLookup* b = fSet.AddLookup(TPairLookup::Class());
  liga->Lookups().Add(a);
  a->SetName("latn_kern");
  // a was added first, so b must end up at position 0 of the set as well as in liga, which listed
  // a.
  fSet.ReplaceLookup(a, b, false, true);
  EXPECT_EQ(liga->Lookups().Items(0), b);
  EXPECT_EQ(fSet.Lookups().Items(0), b);
  // Created for this set but not in its lookup list, so it cannot serve as a replacement. The
  // unique_ptr keeps ownership here, and the list's owning flag must still be on after the
  // exception.
  const std::unique_ptr<TAbstractFeatureSetLookup> stranger = TPairLookup::Class().Create(&fSet);
  EXPECT_THROW(fSet.ReplaceLookup(a, stranger.get(), false, true), EArgumentOutOfRangeException);
  EXPECT_TRUE(fSet.Lookups().OwnsObjects());

  fSet.DeleteLookup("latn_kern");
  EXPECT_EQ(fSet.Lookups().Count(), 1);
  fSet.DeleteLookup("latn_kern");  // no such lookup any more
  // Deleting a lookup also takes it out of the features that list it, so liga ends up empty and
  // holds no pointer to a deleted object.
  fSet.DeleteLookup(b);
  EXPECT_EQ(liga->Lookups().Count(), 0);

  fSet.DeleteLanguage(language);
  EXPECT_EQ(latn->DefaultLanguage(), nullptr);
}

TEST_F(FeatureSetTest, NestedUpdateBracketRecountsOnlyAtTheEnd) {
  TAbstractFeatureSetLookup* lookup = fSet.AddLookup(TPairLookup::Class());
  fSet.BeginUpdate();
  fSet.BeginUpdate();
  fSet.AddLookupToFeature(kLatn, kKern, lookup, false);
  // Closes only the inner bracket, so the count is still 0 although the feature already lists the
  // lookup. The outer EndUpdate brings it to 1, and the feature's own count to 1 for the latn
  // default language system.
  fSet.EndUpdate();
  EXPECT_EQ(lookup->RefCount(), 0);
  fSet.EndUpdate();
  EXPECT_EQ(lookup->RefCount(), 1);
  EXPECT_EQ(fSet.Features().Items(0)->RefCount(), 1);
}

TEST_F(FeatureSetTest, ClearKeepsVariationOnlyFeaturesWithoutLookups) {
  TAbstractFeatureSetLookup* lookup = fSet.AddLookup(TPairLookup::Class());
  fSet.AddLookupToFeature(kLatn, kKern, lookup, false);
  TOpenTypeFeature* alternate = fSet.AddVarFeature(kKern);
  alternate->Lookups().Add(lookup);
  // Items(0) is the kern feature made by AddLookupToFeature; the alternate is in VarFeatures()
  // instead and has the same tag.
  fSet.Variations().AddVariation()->Substitutions().AddSubstitution(fSet.Features().Items(0), alternate);
  // Deleting a lookup also takes it out of the variation-only features.
  TAbstractFeatureSetLookup* dropped = fSet.AddLookup(TPairLookup::Class());
  alternate->Lookups().Add(dropped);
  fSet.DeleteLookup(dropped);
  EXPECT_EQ(alternate->Lookups().Count(), 1);

  // The second round clears a set that is already empty. alternate outlives both rounds, so its
  // lookup list must be emptied, or it would still point at deleted lookups when the references
  // are counted again.
  for (bool full : {false, true}) {
    fSet.Clear(full);
    EXPECT_TRUE(fSet.IsEmpty());
    EXPECT_EQ(fSet.Variations().Count(), 0);
    ASSERT_EQ(fSet.VarFeatures().Count(), 1);
    EXPECT_EQ(alternate->Lookups().Count(), 0);
    fSet.UpdateReferenceCounters();
  }
}

TEST_F(FeatureSetTest, MarkGlyphFlagsAndPassesRunOverAnEmptyModel) {
  fFont.AddGlyph();
  TAbstractFeatureSetLookup* lookup = fSet.AddLookup(TSingleSubstLookup::Class());
  fSet.AddLookupToFeature(kLatn, FeatureTag("liga"), lookup, false);
  fSet.MarkGlyphFlags(true);
  EXPECT_EQ(lookup->RefCount(), 1);
  EXPECT_EQ(fSet.GetMaxContext(), 0);
  // The lookup has no subtables, so it goes although its reference count is 1. It leaves the
  // feature's list too, but the feature itself stays.
  fSet.RemoveEmptyLookups();
  EXPECT_EQ(fSet.Lookups().Count(), 0);
  EXPECT_EQ(fSet.Features().Items(0)->Lookups().Count(), 0);
}

TEST_F(FeatureSetTest, SuggestedGlyphNameSuffixFollowsPreference) {
  TGlyphContainer* input = fFont.AddGlyph();
  TGlyphContainer* output = fFont.AddGlyph();
  struct Case {
    const char* first;
    const char* second;
    const char* suffix;
  };
  // The winner does not depend on order alone: ss01 beats ss03 and cv05 beats abcd from second
  // place, while salt beats ss02. When neither tag is preferred, as with abcd and wxyz, the first
  // feature gives the suffix.
  const Case cases[] = {
      {"salt", "ss02", "salt"}, {"ss03", "ss01", "ss01"}, {"abcd", "cv05", "cv05"}, {"abcd", "wxyz", "abcd"}};
  for (const Case& c : cases) {
    // Features of the previous case would otherwise compete for the suffix.
    fSet.Clear(true);
    TAbstractFeatureSetLookup* lookup = fSet.AddLookup(TSingleSubstLookup::Class());
    lookup->SubTables().Add(std::make_unique<TProducingSub>(lookup, input, output));
    // Must add no entry of its own: the single result comes from the lookup whose subtable makes
    // output from input.
    fSet.AddLookup(TSingleSubstLookup::Class());  // produces nothing
    for (const char* tag : {c.first, c.second}) fSet.AddFeature(FeatureTag(tag))->Lookups().Add(lookup);

    TGlyphNameData data;
    data.SetGlyph(output);
    ASSERT_TRUE(fSet.GetSuggestedGlyphNameInfo(data));
    ASSERT_EQ(data.Count(), 1);
    EXPECT_EQ(data.Items(0).Suffix(), c.suffix) << c.first << " " << c.second;
    EXPECT_EQ(data.Items(0).Glyphs().Items(0), input);

    // No lookup produces the input glyph, so there is nothing to suggest for it.
    TGlyphNameData none;
    none.SetGlyph(input);
    EXPECT_FALSE(fSet.GetSuggestedGlyphNameInfo(none));
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
