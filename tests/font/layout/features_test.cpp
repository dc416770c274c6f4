/*
 * Exercises the feature-set model of a font: how scripts, languages and features are found or
 * made, ordered, named, compared, and dropped when empty. The tests reach the model through the
 * feature set of a font container built anew for each of them, so nothing added in one is seen by
 * the next. Expectations are mostly whole lists of tags or names, which pins order and count at
 * once.
 */
#include "font/layout/model/features.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "layout_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layout_test::TPairLookup;

std::vector<std::string> FeatureNames(const TOpenTypeFeatureList& aFeatures) {
  std::vector<std::string> names;
  for (const TOpenTypeFeature* feature : aFeatures) names.push_back(feature->Name());
  return names;
}

class FeaturesTest : public ::testing::Test {
 protected:
  TFontContainer fFont;
  TOpenTypeFeatureSet& fSet = fFont.GetFeatureSet();
};

TEST_F(FeaturesTest, ScriptsAndLanguagesSortByTagCharacters) {
  for (const char* tag : {"latn", "DFLT", "arab", "cyrl"}) fSet.Scripts().ForceByEnum(ScriptTag(tag));
  fSet.Scripts().SortByName();
  std::vector<std::string> tags;
  for (const TOpenTypeFeatureScript* script : fSet.Scripts()) tags.push_back(script->Tag().ToString());
  // The order is by character code, so upper-case DFLT ('D' is 0x44) comes ahead of arab ('a' is
  // 0x61).
  EXPECT_EQ(tags, (std::vector<std::string>{"DFLT", "arab", "cyrl", "latn"}));

  TOpenTypeFeatureScript& script = *fSet.Scripts().FindByTag(ScriptTag("latn"));
  TOpenTypeFeatureLanguage* first = script.AddLanguage(LanguageTag("TRK "));
  script.AddLanguage(LanguageTag("DEU "));
  script.AddLanguage(LanguageTag("TRK "));  // a second one with the same tag
  // AddLanguage appends even when the tag is already listed, whereas ForceByEnum returns the first
  // entry with the tag, here the TRK added before DEU.
  EXPECT_EQ(script.Languages().Count(), 3);
  EXPECT_EQ(script.Languages().ForceByEnum(LanguageTag("TRK ")), first);
  script.Languages().SortByName();
  EXPECT_EQ(script.Languages().Items(0)->Tag(), LanguageTag("DEU "));

  TOpenTypeFeatureLanguage* defaultLanguage = script.ForceLanguage(kDefaultLanguageTag);
  EXPECT_EQ(script.ForceLanguage(kDefaultLanguageTag), defaultLanguage);
  EXPECT_EQ(defaultLanguage->DisplayName(), "Default");
  EXPECT_EQ(script.DisplayName(), "Latin (latn)");

  // A script whose only language system is an empty default one stays.
  script.Languages().Clear();
  fSet.Scripts().DeleteEmptyScripts();
  EXPECT_EQ(fSet.Scripts().Count(), 1);
  EXPECT_EQ(fSet.Scripts().Items(0), &script);
}

// A script the font had in GPOS without features stays through the passes
// that drop empty scripts (after loading, before the split) and through a
// copy of the set; one emptied otherwise goes.
TEST_F(FeaturesTest, AScriptReadWithoutFeaturesOutlivesTheEmptyScriptPasses) {
  TOpenTypeFeatureScript* kept = fSet.AddScript(ScriptTag("hebr"));
  kept->AddLanguage(kDefaultLanguageTag);
  kept->SetFeaturelessIn(ltGPOS);
  // This script differs from hebr only in lacking the featureless mark, so its removal shows that
  // the mark is what keeps hebr.
  fSet.AddScript(ScriptTag("latn"))->AddLanguage(kDefaultLanguageTag);
  EXPECT_TRUE(kept->FeaturelessIn(ltGPOS));
  EXPECT_FALSE(kept->FeaturelessIn(ltGSUB));
  // Puts tag and GPOS mark in one text, in list order, so a script that survives but loses its
  // mark also fails the comparison.
  const auto tags = [](const TOpenTypeFeatureSet& aSet) {
    std::string result;
    for (const TOpenTypeFeatureScript* script : aSet.Scripts())
      result += script->Tag().ToString() + (script->FeaturelessIn(ltGPOS) ? "(GPOS)" : "") + " ";
    return result;
  };
  fSet.PrepareAfterLoad();
  EXPECT_EQ(tags(fSet), "hebr(GPOS) ");
  fSet.AddScript(ScriptTag("cyrl"));
  fSet.CleanUp();
  EXPECT_EQ(tags(fSet), "hebr(GPOS) ");

  TFontContainer copy;
  copy.GetFeatureSet().AssignLL14(fSet);
  EXPECT_EQ(tags(copy.GetFeatureSet()), "hebr(GPOS) ");
}

TEST_F(FeaturesTest, PrettyNamesNumberSharedTags) {
  for (const char* tag : {"liga", "liga", "kern"}) fSet.AddFeature(FeatureTag(tag));
  fSet.Features().CreatePrettyNames(false);
  // Numbers start at 1 and follow list order; kern has its tag to itself and gets none.
  EXPECT_EQ(FeatureNames(fSet.Features()),
            (std::vector<std::string>{"StandardLigatures1", "StandardLigatures2", "Kerning"}));

  fSet.Features().Clear();
  fSet.AddFeature(FeatureTag("ss01"));
  fSet.AddFeature(FeatureTag("ss01"));
  fSet.Features().CreatePrettyNames(false);
  // The name of ss01 already ends in a digit, so the running number follows an underscore:
  // StylisticSet1_1, not StylisticSet11.
  EXPECT_EQ(FeatureNames(fSet.Features()), (std::vector<std::string>{"StylisticSet1_1", "StylisticSet1_2"}));

  // A kept name that collides (ignoring case) with an earlier one is
  // replaced; ForceUniqueName keeps a name no other feature has.
  fSet.Features().Items(0)->SetName("Mine");
  fSet.Features().Items(1)->SetName("MINE");
  fSet.Features().CreatePrettyNames(false);
  // MINE gives way to the earlier Mine, and its new name is numbered _1 because no feature bears
  // that name any more.
  EXPECT_EQ(FeatureNames(fSet.Features()), (std::vector<std::string>{"Mine", "StylisticSet1_1"}));
  fSet.Features().ForceUniqueName(*fSet.Features().Items(0));
  EXPECT_EQ(fSet.Features().Items(0)->Name(), "Mine");
  fSet.Features().Items(1)->SetName("mine");
  fSet.Features().ForceUniqueName(*fSet.Features().Items(1));
  EXPECT_EQ(fSet.Features().Items(1)->Name(), "StylisticSet1_1");
  fSet.Features().Items(1)->SetName("  ");
  EXPECT_FALSE(fSet.Features().HasUniqueName(*fSet.Features().Items(1)));
}

TEST_F(FeaturesTest, MatchesIsNotSymmetricAndUnusedFeaturesSaySo) {
  TAbstractFeatureSetLookup* a = fSet.AddLookup(TPairLookup::Class());
  TAbstractFeatureSetLookup* b = fSet.AddLookup(TPairLookup::Class());
  TOpenTypeFeature* twice = fSet.AddFeature(FeatureTag("kern"));
  TOpenTypeFeature* both = fSet.AddFeature(FeatureTag("kern"));
  twice->Lookups().Add(a);
  twice->Lookups().Add(a);
  both->Lookups().Add(b);
  both->Lookups().Add(a);
  // Both features hold two lookups. Each entry of a, a occurs in b, a, but b does not occur in a,
  // a, so the answer depends on which side is asked.
  EXPECT_TRUE(twice->Matches(*both));
  EXPECT_FALSE(both->Matches(*twice));

  twice->SetName("Kerning");
  // No script or language refers to either feature, so once the counters are brought up to date
  // DisplayNameEx adds its note; DisplayName leaves it out.
  fSet.UpdateReferenceCounters();
  EXPECT_EQ(twice->DisplayNameEx(), "Kerning (kern) <- not used!");
  EXPECT_EQ(both->DisplayName(), "Kerning (kern)");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
