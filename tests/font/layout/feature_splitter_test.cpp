#include "font/layout/model/feature_splitter.h"

#include <gtest/gtest.h>

#include <string>

#include "font/container/font_container.h"
#include "font/layout/layout_test_support.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/features.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/io/feature_set_reader.h"
#include "../lookups/damaged_layout_input.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layout_test::TPairLookup;
using layout_test::TSingleSubstLookup;

// What a view holds, one line per script ("latn: dflt=kern TRK=kern"),
// then "features", "var" (variation-only features), "lookups" and
// "subst" (each substitution of each record) lines.
std::string Describe(const TOpenTypeFeatureSet& aView, const TOpenTypeFeatureSet& aSource) {
  auto features = [](const TOpenTypeFeatureLanguage& aLanguage) {
    std::string text;
    for (const TOpenTypeFeature* feature : aLanguage.Features()) text += std::string(text.empty() ? "" : ",") + feature->Tag().ToAnsiString();
    return text;
  };
  std::string out;
  for (const TOpenTypeFeatureScript* script : aView.Scripts()) {
    out += script->Tag().ToString() + ":";
    if (script->DefaultLanguage()) out += " dflt=" + features(*script->DefaultLanguage());
    for (const TOpenTypeFeatureLanguage* language : script->Languages())
      out += " " + language->Tag().ToAnsiString() + "=" + features(*language);
    out += "\n";
  }
  auto list = [&](const TOpenTypeFeatureList& aList) {
    std::string text;
    for (const TOpenTypeFeature* feature : aList) {
      text += " " + feature->Tag().ToAnsiString() + "[";
      for (const TAbstractFeatureSetLookup* lookup : feature->Lookups())
        text += std::to_string(aSource.Lookups().IndexOf(lookup));
      text += "]";
    }
    return text;
  };
  out += "features" + list(aView.Features()) + "\nvar" + list(aView.VarFeatures()) + "\nlookups";
  for (const TAbstractFeatureSetLookup* lookup : aView.Lookups())
    out += " " + std::to_string(aSource.Lookups().IndexOf(lookup));
  for (const TOpenTypeFeatureVariation* variation : aView.Variations())
    for (const TVarFeatureSubstitution* substitution : variation->Substitutions())
      out += "\nsubst " + substitution->FeatureFrom()->Tag().ToAnsiString() + "->" +
             substitution->FeatureTo()->Tag().ToAnsiString() +
             (aView.Features().Contains(substitution->FeatureFrom()) ? "" : " (from not in view)") +
             (aView.VarFeatures().Contains(substitution->FeatureTo()) ? "" : " (to not variation-only)");
  return out + "\n";
}

class FeatureSplitter : public ::testing::Test {
 protected:
  FeatureSplitter() {
    fFont.FontMasters().AddDefault();
    for (int32_t i = 0; i < 4; ++i) fFont.AddGlyph()->SetName("g" + std::to_string(i));
  }
  TOpenTypeFeatureSet& Set() { return fFont.GetFeatureSet(); }
  TAbstractFeatureSetLookup* Pair() { return Set().AddLookup(TPairLookup::Class()); }
  TAbstractFeatureSetLookup* Subst() { return Set().AddLookup(TSingleSubstLookup::Class()); }
  TOpenTypeFeature* Feature(const char* aTag, std::initializer_list<TAbstractFeatureSetLookup*> aLookups) {
    TOpenTypeFeature* feature = Set().AddFeature(FeatureTag(aTag));
    for (TAbstractFeatureSetLookup* lookup : aLookups) feature->Lookups().Add(lookup);
    return feature;
  }
  // The language system (the default one for "dflt") of that script,
  // made when missing, listing the features.
  TOpenTypeFeatureLanguage& Language(const char* aScript, const char* aLanguage,
                                     std::initializer_list<TOpenTypeFeature*> aFeatures) {
    TOpenTypeFeatureScript* script = Set().Scripts().FindByTag(ScriptTag(aScript));
    if (!script) script = Set().AddScript(ScriptTag(aScript));
    TOpenTypeFeatureLanguage* language;
    if (std::string(aLanguage) == "dflt")
      language = script->DefaultLanguage() ? script->DefaultLanguage() : script->AddLanguage(kDefaultLanguageTag);
    else
      language = script->AddLanguage(LanguageTag(aLanguage));
    for (TOpenTypeFeature* feature : aFeatures) language->Features().Add(feature);
    return *language;
  }

  TFontContainer fFont;
};

TEST_F(FeatureSplitter, KerningOnlyLeavesTheGSUBViewEmptyAndUnusedLookupsReachTheirView) {
  TAbstractFeatureSetLookup* kern = Pair();
  TAbstractFeatureSetLookup* unusedSubst = Subst();
  TAbstractFeatureSetLookup* unusedPair = Pair();
  TOpenTypeFeature* feature = Feature("kern", {kern});
  Language("latn", "dflt", {feature});
  Language("latn", "TRK ", {feature});
  Language("DFLT", "dflt", {feature});
  Language("cyrl", "dflt", {Feature("liga", {})});
  TOpenTypeFeatureSplitter splitter(&Set());
  splitter.Split();
  EXPECT_EQ(Describe(splitter.GPOSSet(), Set()),
            "DFLT: dflt=kern\nlatn: dflt=kern TRK =kern\nfeatures kern[0]\nvar\nlookups 0 2\n");
  EXPECT_EQ(Describe(splitter.GSUBSet(), Set()), "features\nvar\nlookups 1\n");
  (void)unusedSubst;
  (void)unusedPair;
}

TEST_F(FeatureSplitter, AMixedFeatureIsInBothViewsWithItsOwnLookupsAndSizeCountsForGPOS) {
  TAbstractFeatureSetLookup* subst = Subst();
  TAbstractFeatureSetLookup* pair = Pair();
  TOpenTypeFeature* mixed = Feature("ccmp", {subst, pair});
  TOpenTypeFeature* size = Feature("size", {});
  const uint8_t params[] = {0, 100, 0, 0, 0, 0, 0, 0, 0, 0};
  size->FeatureParams().Write(params, sizeof params);
  TOpenTypeFeature* emptySize = Feature("size", {});
  Language("latn", "dflt", {mixed, size, emptySize});
  Language("latn", "DEU ", {size});
  TOpenTypeFeatureSplitter splitter(&Set());
  splitter.Split();
  EXPECT_EQ(Describe(splitter.GPOSSet(), Set()),
            "latn: dflt=ccmp,size DEU =size\nfeatures ccmp[1] size[]\nvar\nlookups 1\n");
  EXPECT_EQ(Describe(splitter.GSUBSet(), Set()), "latn: dflt=ccmp\nfeatures ccmp[0]\nvar\nlookups 0\n");
  const TOpenTypeFeature* copied = splitter.GPOSSet().Features().FindByTag(FeatureTag("size"));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->FeatureParams().Size(), 10);
}

TEST_F(FeatureSplitter, AVariationReachesTheViewOfItsAlternatesLookups) {
  TAbstractFeatureSetLookup* subst = Subst();
  TOpenTypeFeature* base = Feature("rvrn", {});
  TOpenTypeFeature* alternate = Feature("rvrn", {subst});
  Language("latn", "dflt", {base});
  Language("latn", "NLD ", {base});
  // No default language system: skipped in the variation pass.
  Language("grek", "ELL ", {base});
  TOpenTypeFeatureVariation* variation = Set().Variations().AddVariation();
  variation->Substitutions().AddSubstitution(base, alternate);
  TOpenTypeFeatureSplitter splitter(&Set());
  splitter.Split();
  EXPECT_EQ(Describe(splitter.GSUBSet(), Set()),
            "latn: dflt=rvrn NLD =rvrn\nfeatures rvrn[]\nvar rvrn[0]\nlookups 0\nsubst rvrn->rvrn\n");
  EXPECT_EQ(Describe(splitter.GPOSSet(), Set()), "features\nvar\nlookups\n");
}

// Two language systems of one tag in a script, a feature listed twice, a
// lookup listed twice, features shared by many language systems, and
// variations over features the language systems placed already: every
// language system of a view lists each of its features once, in the order
// the paths first reach them.
TEST_F(FeatureSplitter, RepeatedAndSharedPathsLeadToOneEntryEach) {
  TAbstractFeatureSetLookup* subst = Subst();
  TAbstractFeatureSetLookup* pair = Pair();
  TAbstractFeatureSetLookup* otherPair = Pair();
  TOpenTypeFeature* kern = Feature("kern", {pair, otherPair, pair});
  TOpenTypeFeature* ccmp = Feature("ccmp", {subst, otherPair, subst});
  TOpenTypeFeature* liga = Feature("liga", {subst});
  TOpenTypeFeature* alternate = Feature("liga", {pair, subst});
  Language("latn", "dflt", {kern, ccmp, kern, liga});
  Language("latn", "TRK ", {liga, kern});
  Language("latn", "TRK ", {ccmp, liga, kern});
  Language("DFLT", "dflt", {ccmp});
  Language("DFLT", "AZE ", {liga, ccmp, liga});
  Language("grek", "dflt", {kern});
  TOpenTypeFeatureVariation* variation = Set().Variations().AddVariation();
  variation->Substitutions().AddSubstitution(liga, alternate);
  variation->Substitutions().AddSubstitution(kern, alternate);
  TOpenTypeFeatureSplitter splitter(&Set());
  splitter.Split();
  EXPECT_EQ(Describe(splitter.GSUBSet(), Set()),
            "DFLT: dflt=ccmp AZE =liga,ccmp\ngrek: dflt=kern\nlatn: dflt=ccmp,liga,kern TRK =liga,ccmp,kern\n"
            "features ccmp[0] liga[0] kern[]\nvar liga[0]\nlookups 0\nsubst liga->liga\nsubst kern->liga\n");
  EXPECT_EQ(Describe(splitter.GPOSSet(), Set()),
            "DFLT: dflt=ccmp AZE =ccmp,liga\ngrek: dflt=kern\nlatn: dflt=kern,ccmp,liga TRK =kern,ccmp,liga\n"
            "features ccmp[2] kern[12] liga[]\nvar liga[1]\nlookups 1 2\nsubst liga->liga\nsubst kern->liga\n");
}

TEST_F(FeatureSplitter, ViewsHoldTheClassesOfTheirLookupsAndFreeNothingOfTheSource) {
  TAbstractFeatureSetLookup* pair = Pair();
  Language("latn", "dflt", {Feature("kern", {pair})});
  TGlyphClassList& classes = Set().GlyphClasses();
  const int32_t before = classes.ItemCount();
  {
    TOpenTypeFeatureSplitter splitter(&Set());
    splitter.Split();
    EXPECT_EQ(splitter.GSUBSet().GlyphClasses().ItemCount(), 0);
    EXPECT_EQ(splitter.GPOSSet().Lookups().Count(), 1);
  }
  EXPECT_EQ(classes.ItemCount(), before);
  EXPECT_EQ(Set().Lookups().Count(), 1);
  EXPECT_EQ(Set().Lookups().Items(0), pair);
  pair->SetName("still alive");
}

TEST_F(FeatureSplitter, FeatureTagsComeOnceEachSortedCaseInsensitively) {
  TAbstractFeatureSetLookup* subst = Subst();
  TAbstractFeatureSetLookup* pair = Pair();
  Language("latn", "dflt", {Feature("liga", {subst}), Feature("ccmp", {subst, pair}), Feature("kern", {pair}),
                            Feature("Zzzz", {pair})});
  TOpenTypeFeatureSplitter splitter(&Set());
  splitter.Split();
  TOpenTypeFeatureTagRecList tags;
  splitter.CollectFeatureTags(tags);
  std::string text;
  for (int32_t i = 0; i < tags.Count(); ++i) text += tags[i].ToAnsiString() + " ";
  EXPECT_EQ(text, "ccmp kern liga Zzzz ");
}

// A damaged GSUB (the layout target's input: first byte 1) of 1.2 KB: four
// scripts lead to one Script table of 50 language systems, which lead to one
// LangSys table listing the one feature 400 times; the feature has the one
// single substitution lookup. Splitting went down each of the 80,000 paths
// to the lookup and collected both views' glyph classes again on each (all
// references of all their lookups counted again): seconds for this table.
// The classes follow from the views' lookups, so they are collected when a
// view gains a lookup. The views, and the GSUB table written from them, are
// those made before (the hash of the slow split's output).
TEST(FeatureSplitterDamaged, ClassesAreCollectedOncePerLookupNotPerPath) {
  test_support::TDamagedLayoutInput input("gsub_many_paths_to_one_lookup.bin");
  ASSERT_EQ(input.TableKind(), 1) << "the target's GSUB";
  TOpenTypeFeatureSet& layout = input.Features();
  TBytesStream stream(input.Table());
  ASSERT_NO_THROW(TGSUBOpenTypeFeatureSetReader(&layout).LoadFromStream(stream));
  ASSERT_EQ(layout.Lookups().Count(), 1);
  layout.PrepareBeforeSplit();
  TOpenTypeFeatureSplitter splitter(&layout);
  splitter.Split();
  EXPECT_LE(splitter.ClassCollections(), layout.Lookups().Count() + 1);
  EXPECT_EQ(splitter.GSUBSet().GlyphClasses().ItemCount(), 40);
  EXPECT_EQ(splitter.GPOSSet().GlyphClasses().ItemCount(), 0);
  TMemoryStream written;
  splitter.GSUBSet().SaveToFontStream(written);
  EXPECT_EQ(written.Size(), 1302);
  EXPECT_EQ(test_support::HashOfWritten(written), 12161877956697769346ull);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
