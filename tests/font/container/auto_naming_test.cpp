#include "font/container/auto_naming.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_name_data.h"
#include "font/layout/layout_test_support.h"
#include "font/layout/model/features.h"
#include "font/primitives/glyph_names.h"

namespace quillane {
namespace {

using container_test::TGlyphNameListsScope;

// Produces aOutput from its sources: one input glyph (a single
// substitution) or the components of a ligature.
class TSourceSub : public TAbstractFeatureSetLookupSub {
 public:
  TSourceSub(TAbstractFeatureSetLookup* aParent, TGlyphContainer* aOutput, std::vector<TGlyphContainer*> aSources)
      : TAbstractFeatureSetLookupSub(aParent), fOutput(aOutput), fSources(std::move(aSources)) {}
  bool GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData) override {
    if (aNameData.Glyph() != fOutput) return false;
    TGNDSubst& entry = fSources.size() == 1 ? aNameData.AddFromSingle() : aNameData.AddFromLigature();
    for (TGlyphContainer* source : fSources) entry.Glyphs().Add(source);
    return true;
  }

 private:
  TGlyphContainer* fOutput;
  std::vector<TGlyphContainer*> fSources;
};

class AutoNamingTest : public testing_support::FontDataTest {
 protected:
  AutoNamingTest() {
    for (auto [codepoint, name] : {std::pair{0x41, "A"}, {0x61, "a"}, {0x66, "f"}, {0x69, "i"}, {0x24, "dollar"}})
      GlyphNamesNew->AddName(codepoint, name, false);
    fFont.BeginUpdate();
    Glyph(".notdef", -1);
  }
  ~AutoNamingTest() override { fFont.EndUpdate(false); }

  // A glyph with an old name, mapped to the code point unless it is < 0.
  TGlyphContainer* Glyph(const char* aOldName, int32_t aCodepoint) {
    TGlyphContainer* glyph = fFont.AddGlyph();
    glyph->SetName(aOldName);
    if (aCodepoint >= 0) fFont.AddCharacter(aCodepoint, glyph->GlyphIndex());
    return glyph;
  }

  // A lookup producing aOutput from aSources under every listed feature.
  void Produce(TGlyphContainer* aOutput, std::vector<TGlyphContainer*> aSources,
               std::initializer_list<const char*> aFeatures) {
    TOpenTypeFeatureSet& set = fFont.GetFeatureSet();
    TAbstractFeatureSetLookup* lookup = set.AddLookup(
        aSources.size() == 1 ? static_cast<const TFeatureSetLookupClass&>(layout_test::TSingleSubstLookup::Class())
                             : layout_test::TLigatureLookup::Class());
    lookup->SubTables().Add(std::make_unique<TSourceSub>(lookup, aOutput, std::move(aSources)));
    for (const char* feature : aFeatures) set.AddLookupToFeature(ScriptTag("latn"), FeatureTag(feature), lookup, false);
  }

  std::vector<std::string> Names() {
    fFont.AutoNameGlyphs();
    std::vector<std::string> names;
    for (TGlyphContainer* glyph : fFont.Glyphs()) names.push_back(glyph->Name());
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    EXPECT_EQ(unique.count(""), 0u);
    return names;
  }

  TGlyphNameListsScope fLists;
  TFontContainer fFont;
};

TEST_F(AutoNamingTest, BasicNamesPassTheirBaseToOldVariants) {
  Glyph("uni0041", 0x41);
  Glyph("uni0041.ss01", -1);
  const std::vector<std::string> expected = {".notdef", "A", "A.ss01"};
  EXPECT_EQ(Names(), expected);
}

TEST_F(AutoNamingTest, UnmappedGlyphsByPlaceOldNameOrIndex) {
  TGlyphContainer* null = fFont.AddGlyph();
  null->SetName("empty");
  Glyph("uni0041", 0x41);
  Glyph("uni0041", -1);
  Glyph("uni00660069", -1);
  Glyph("i.dotaccent", -1);
  Glyph("", -1);
  Glyph("", -1);
  const std::vector<std::string> expected = {".notdef", ".null", "A", "A.1", "f_i", "i.dotaccent", "glyph6", "glyph7"};
  EXPECT_EQ(Names(), expected);
}

TEST_F(AutoNamingTest, NamesFromSingleSubstitutions) {
  TGlyphContainer* upper = Glyph("A", 0x41);
  TGlyphContainer* lower = Glyph("a", 0x61);
  TGlyphContainer* fromUpper = Glyph("x1", -1);
  TGlyphContainer* smallCap = Glyph("x2", -1);
  TGlyphContainer* alternate = Glyph("x3", -1);
  Produce(fromUpper, {upper}, {"c2sc"});
  Produce(smallCap, {lower}, {"smcp"});
  Produce(alternate, {smallCap}, {"salt"});
  const std::vector<std::string> expected = {".notdef", "A", "a", "a.c2sc", "a.smcp", "a.smcp.1"};
  EXPECT_EQ(Names(), expected);
}

TEST_F(AutoNamingTest, SuffixFollowsThePreferredFeature) {
  TGlyphContainer* lower = Glyph("a", 0x61);
  const struct {
    std::initializer_list<const char*> features;
    const char* name;
  } cases[] = {{{"ss01", "salt"}, "a.salt"}, {{"ss03", "ss01"}, "a.ss01"}, {{"cv02", "aalt"}, "a.cv02"},
               {{"kern"}, "a.kern"}};
  std::vector<std::string> expected = {".notdef", "a"};
  for (const auto& c : cases) {
    Produce(Glyph("", -1), {lower}, c.features);
    expected.push_back(c.name);
  }
  EXPECT_EQ(Names(), expected);
}

TEST_F(AutoNamingTest, LigaturesAndTheirPrecedence) {
  TGlyphContainer* f = Glyph("f", 0x66);
  TGlyphContainer* i = Glyph("i", 0x69);
  TGlyphContainer* a = Glyph("a", 0x61);
  Produce(Glyph("lig1", -1), {f, i}, {"liga"});
  // Named from its single source although a ligature produces it too.
  TGlyphContainer* both = Glyph("lig2", -1);
  Produce(both, {f, i}, {"dlig"});
  Produce(both, {a}, {"salt"});
  // Unreadable components stay unnamed until the fallback: the ligature
  // keeps its old name.
  TGlyphContainer* cyrA = Glyph("a-cy", -1);
  TGlyphContainer* cyrB = Glyph("b-cy", -1);
  Produce(Glyph("oldlig", -1), {cyrA, cyrB}, {"dlig"});
  const std::vector<std::string> expected = {".notdef", "f",   "i",    "a",   "f_i.liga",
                                             "a.salt",  "a-cy", "b-cy", "oldlig"};
  EXPECT_EQ(Names(), expected);
}

TEST(GlyphNameProposals, FromLigatureComponents) {
  TFontContainer font;
  font.BeginUpdate();
  const auto named = [&font](const char* aName) {
    TGlyphContainer* glyph = font.AddGlyph();
    glyph->SetName(aName);
    return glyph;
  };
  const struct {
    std::vector<const char*> components;
    const char* suffix;
    const char* base;
    const char* expectedSuffix;
  } cases[] = {
      {{"lam.init", "alef.fina"}, "liga", "lam_alef", "isol"},
      {{"a-cy", "b-cy"}, "dlig", "a_b-cy", "dlig"},
      {{"f.sc", "i.sc"}, "liga", "f_i", "sc"},
      {{"beh.init", "meem.medi"}, "", "beh_meem", "init"},
      {{"beh.medi", "meem.fina"}, "", "beh_meem", "fina"},
  };
  for (const auto& c : cases) {
    TGNDSubst entry(false);
    entry.SetSuffix(c.suffix);
    for (const char* name : c.components) entry.Glyphs().Add(named(name));
    const TGlyphNameInfo info = entry.NameFromLigature();
    EXPECT_TRUE(info.Valid) << c.base;
    EXPECT_EQ(info.Base, c.base);
    EXPECT_EQ(info.Suffix, c.expectedSuffix) << c.base;
  }
  TGNDSubst unnamed(false);
  unnamed.Glyphs().Add(named("f"));
  unnamed.Glyphs().Add(named(""));
  EXPECT_FALSE(unnamed.NameFromLigature().Valid);
  TGNDSubst single(true);
  single.SetSuffix("salt");
  single.Glyphs().Add(named("a.alt"));
  EXPECT_EQ(single.NameFromSingle().Base, "a");
  EXPECT_EQ(single.NameFromSingle().Suffix, "alt");
  font.EndUpdate(false);
}

}  // namespace
}  // namespace quillane
