#include "font/layout/model/feature_set_optimizer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/layout_test_support.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/glyph_class.h"
#include "font/variation/font_masters.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// A subtable that counts as content.
class TFullSub : public layout_test::TTestSub {
 public:
  using TTestSub::TTestSub;
  bool Empty() const override { return false; }
};

class FeatureSetOptimizer : public ::testing::Test {
 protected:
  FeatureSetOptimizer() {
    fMaster = &fFont.FontMasters().AddDefault();
    for (int32_t i = 0; i < 10; ++i) fFont.AddGlyph()->SetName("g" + std::to_string(i));
  }
  TOpenTypeFeatureSet& Set() { return fFont.GetFeatureSet(); }
  TAbstractFeatureSetLookup* Lookup() {
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(layout_test::TPairLookup::Class());
    lookup->SubTables().Add(std::make_unique<TFullSub>(lookup));
    return lookup;
  }
  std::string FeatureTags() {
    std::string tags;
    for (const TOpenTypeFeature* feature : Set().Features()) tags += feature->Tag().ToAnsiString() + " ";
    return tags;
  }

  TFontContainer fFont;
  TFontMaster* fMaster = nullptr;
};

TEST(TemporaryTag, ZThenDigitOrZThenTwoDigits) {
  for (const char* tag : {"z000", "z123", "zz99"}) EXPECT_TRUE(IsTemporaryTag(LayoutTagValue(tag))) << tag;
  for (const char* tag : {"zz9a", "yz12", "z 12", "Z123"}) EXPECT_FALSE(IsTemporaryTag(LayoutTagValue(tag))) << tag;
}

TEST_F(FeatureSetOptimizer, AfterLoadingTemporaryTagsAndDuplicateFeaturesGo) {
  TAbstractFeatureSetLookup* lookup = Lookup();
  Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("z001"), lookup, false);
  Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("zz9a"), Lookup(), false);
  TOpenTypeFeatureScript* latn = Set().Scripts().FindByTag(ScriptTag("latn"));
  // Two liga features with the same lookup, the later one in a language
  // system of its own.
  TOpenTypeFeature* first = Set().AddFeature(FeatureTag("liga"));
  first->Lookups().Add(lookup);
  latn->DefaultLanguage()->Features().Add(first);
  TOpenTypeFeature* second = Set().AddFeature(FeatureTag("liga"));
  second->Lookups().Add(lookup);
  TOpenTypeFeatureLanguage* trk = Set().AddLanguage(*latn, TOpenTypeLanguageTag(LayoutTagValue("TRK ")));
  trk->Features().Add(second);
  TOpenTypeFeatureLanguage* temporary = Set().AddLanguage(*latn, TOpenTypeLanguageTag(LayoutTagValue("z123")));
  temporary->Features().Add(first);

  Set().PrepareAfterLoad();
  EXPECT_EQ(Set().UpdateCount(), 0);
  EXPECT_EQ(FeatureTags(), "zz9a liga ");
  ASSERT_EQ(latn->Languages().Count(), 1);
  EXPECT_EQ(latn->Languages().Items(0)->Tag().Signature, LayoutTagValue("TRK "));
  EXPECT_EQ(latn->Languages().Items(0)->Features().Items(0), first);
}

// Chains of equal features, a feature listing a lookup twice, language
// systems listing features twice and in any order, and a variation record
// that refuses one replacement: the features merge as one merge after the
// other, from the last, would merge them.
TEST_F(FeatureSetOptimizer, DuplicateFeaturesMergeAsOneAfterTheOther) {
  TAbstractFeatureSetLookup* a = Lookup();
  TAbstractFeatureSetLookup* b = Lookup();
  TAbstractFeatureSetLookup* c = Lookup();
  std::vector<TOpenTypeFeature*> f;
  const std::vector<std::pair<const char*, std::vector<TAbstractFeatureSetLookup*>>> made = {
      {"liga", {a}}, {"liga", {a}}, {"kern", {b}}, {"liga", {a}},
      {"liga", {a, c}}, {"liga", {a, a}}, {"liga", {c, a}}, {"kern", {b}}};
  for (const auto& [tag, lookups] : made) {
    f.push_back(Set().AddFeature(FeatureTag(tag)));
    f.back()->SetName("f" + std::to_string(f.size() - 1));
    for (TAbstractFeatureSetLookup* lookup : lookups) f.back()->Lookups().Add(lookup);
  }
  TOpenTypeFeature* alternate1 = Set().AddVarFeature(FeatureTag("liga"));
  alternate1->Lookups().Add(b);
  TOpenTypeFeature* alternate2 = Set().AddVarFeature(FeatureTag("liga"));
  alternate2->Lookups().Add(c);
  TOpenTypeFeatureVariation* variation = Set().Variations().AddVariation();
  variation->Substitutions().AddSubstitution(f[3], alternate1);
  variation->Substitutions().AddSubstitution(f[1], alternate2);
  const auto language = [this](const char* aScript, const char* aTag, std::initializer_list<TOpenTypeFeature*> aList) {
    TOpenTypeFeatureScript* script = Set().Scripts().FindByTag(ScriptTag(aScript));
    if (script == nullptr) script = Set().AddScript(ScriptTag(aScript));
    TOpenTypeFeatureLanguage* target = std::string(aTag) == "dflt"
                                           ? Set().AddLanguage(*script, kDefaultLanguageTag)
                                           : Set().AddLanguage(*script, TOpenTypeLanguageTag(LayoutTagValue(aTag)));
    for (TOpenTypeFeature* feature : aList) target->Features().Add(feature);
  };
  language("latn", "dflt", {f[3], f[2], f[1], f[7], f[0]});
  language("latn", "TRK ", {f[6], f[5], f[3]});
  language("DFLT", "dflt", {f[5], f[7], f[5], f[6]});
  language("DFLT", "AZE ", {f[1], f[3], f[1]});
  TOpenTypeFeatureSetOptimizer(Set()).MergeDuplicateFeatures();
  std::string merged;
  for (const TOpenTypeFeatureScript* script : Set().Scripts())
    for (const TOpenTypeFeatureLanguage* listed : script->AllLanguages()) {
      merged += script->Tag().ToString() + "/" + listed->Tag().ToAnsiString() + ":";
      for (const TOpenTypeFeature* feature : listed->Features()) merged += " " + feature->Name();
      merged += "\n";
    }
  for (const TOpenTypeFeature* feature : Set().Features()) merged += feature->Name() + " ";
  for (const TVarFeatureSubstitution* substitution : variation->Substitutions())
    merged += "\n" + substitution->FeatureFrom()->Name();
  // f7 goes into f2; f6 and f5 into f4 (f5 lists a lookup twice but
  // matches f4, which f6 matches too); f3 into f0, as the variation record
  // keeps it from f1; then f1 cannot go into f0, which now stands for f3
  // in that record, with another alternate.
  EXPECT_EQ(merged,
            "DFLT/DFLT: f2 f4\nDFLT/AZE : f1 f0 f1\nlatn/DFLT: f2 f1 f0\nlatn/TRK : f4 f0\nf0 f1 f2 f4 \nf0\nf1");
}

TEST_F(FeatureSetOptimizer, EmptyFeaturesStayOnlyWhenTheyCarrySomething) {
  // 'size' with optical-size content, and a 'liga' a variation record
  // replaces, stay; a plain empty 'liga' goes.
  Set().FeatureParams().OTLFFeatureParamOpticalSize().SetDesignSize(100);
  TOpenTypeFeature* size = Set().AddFeature(FeatureTag("size"));
  TOpenTypeFeature* varied = Set().AddFeature(FeatureTag("liga"));
  TOpenTypeFeature* plain = Set().AddFeature(FeatureTag("liga"));
  TOpenTypeFeature* alternate = Set().AddVarFeature(FeatureTag("liga"));
  alternate->Lookups().Add(Lookup());
  Set().Variations().AddVariation()->Substitutions().AddSubstitution(varied, alternate);
  for (TOpenTypeFeature* feature : {size, varied, plain}) Set().AddFeatureToAll(feature);
  TOpenTypeFeatureSetOptimizer(Set()).DeleteEmptyFeatures();
  EXPECT_EQ(FeatureTags(), "size liga ");
  EXPECT_EQ(Set().Features().Items(1), varied);
}

// The empty features leave every language system at once (a damaged GSUB of
// many empty features in many languages took one pass over every language
// per feature); the others keep their order, in the lists and the set.
TEST_F(FeatureSetOptimizer, EmptyFeaturesLeaveEveryLanguageAtOnce) {
  TOpenTypeFeature* kern = Set().AddFeature(FeatureTag("kern"));
  kern->Lookups().Add(Lookup());
  TOpenTypeFeature* liga = Set().AddFeature(FeatureTag("liga"));
  TOpenTypeFeature* mark = Set().AddFeature(FeatureTag("mark"));
  mark->Lookups().Add(Lookup());
  TOpenTypeFeature* calt = Set().AddFeature(FeatureTag("calt"));
  Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("mkmk"), Lookup(), false);
  TOpenTypeFeatureScript* latn = Set().Scripts().FindByTag(ScriptTag("latn"));
  TOpenTypeFeatureReferenceList& dflt = latn->DefaultLanguage()->Features();
  for (TOpenTypeFeature* feature : {calt, liga, kern, calt, mark, liga}) dflt.Add(feature);
  TOpenTypeFeatureLanguage* trk = Set().AddLanguage(*latn, TOpenTypeLanguageTag(LayoutTagValue("TRK ")));
  for (TOpenTypeFeature* feature : {liga, liga}) trk->Features().Add(feature);
  TOpenTypeFeatureSetOptimizer(Set()).DeleteEmptyFeatures();
  EXPECT_EQ(FeatureTags(), "kern mark mkmk ");
  std::string listed;
  for (const TOpenTypeFeature* feature : dflt) listed += feature->Tag().ToAnsiString() + " ";
  EXPECT_EQ(listed, "mkmk kern mark ");
  EXPECT_EQ(trk->Features().Count(), 0);
}

TEST_F(FeatureSetOptimizer, BeforeSplittingUnreferencedLookupsAndTheirClassesGo) {
  TAbstractFeatureSetLookup* used = Lookup();
  TAbstractFeatureSetLookup* unused = Lookup();
  auto makeClass = [this](const char* aName, int32_t aGlyphId) {
    auto created = std::make_unique<TGlyphClass>(&Set(), gcsUser);
    created->SetName(aName);
    created->AddGlyphByID(aGlyphId);
    return Set().GlyphClasses().GetItem(Set().GlyphClasses().Add(std::move(created)));
  };
  TGlyphClass* kept = makeClass("kept", 1);
  TGlyphClass* dropped = makeClass("dropped", 2);
  used->SetFilterClass(kept);
  unused->SetFilterClass(dropped);
  // The filter list must not keep the class it frees.
  Set().FilterClasses().Add(dropped);
  Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), used, false);

  Set().PrepareBeforeSplit();
  ASSERT_EQ(Set().Lookups().Count(), 1);
  EXPECT_EQ(Set().Lookups().Items(0), used);
  ASSERT_EQ(Set().GlyphClasses().ItemCount(), 1);
  EXPECT_EQ(Set().GlyphClasses().GetItem(0), kept);
  EXPECT_EQ(Set().FilterClasses().Count(), 0);
}

// Anchor classes: "a" (index 0) and "b" (index 1) on base glyphs g1..g3 and
// the mark U+0301.
class AnchorClassMerge : public FeatureSetOptimizer {
 protected:
  AnchorClassMerge() {
    fAcute = fFont.AddCharacterEx(0x301);
    fA = Set().AnchorClasses().CreateClass("a");
    fB = Set().AnchorClasses().CreateClass("b");
  }
  void Anchor(TGlyphContainer* aGlyph, TAnchorClass* aClass, bool aMark, int16_t aX) {
    TOTGPOSAnchor& anchor = Set().Anchors().ForceAnchor(aGlyph, aClass, aMark, 0, fMaster);
    anchor.SetXCoord(aX);
    anchor.SetYCoord(500);
  }
  TGlyphContainer* fAcute = nullptr;
  TAnchorClass* fA = nullptr;
  TAnchorClass* fB = nullptr;
};

TEST_F(AnchorClassMerge, AgreeingClassesMergeIntoTheLaterOneNamedAfterTheMark) {
  for (int32_t i = 1; i <= 3; ++i) Anchor(fFont.Glyph(i), fB, false, static_cast<int16_t>(100 * i));
  Anchor(fFont.Glyph(1), fA, false, 100);
  Anchor(fAcute, fB, true, 40);
  Set().PrepareAfterLoad();
  ASSERT_EQ(Set().AnchorClasses().Count(), 1);
  EXPECT_EQ(Set().AnchorClasses().Items(0), fB);
  EXPECT_EQ(fB->Name(), "top");
  EXPECT_NE(Set().Anchors().FindAnchorSetBase(fFont.Glyph(1), fB), nullptr);
}

TEST_F(AnchorClassMerge, OneDisagreeingGlyphPreventsTheMerge) {
  for (int32_t i = 1; i <= 3; ++i) {
    Anchor(fFont.Glyph(i), fB, false, static_cast<int16_t>(100 * i));
    Anchor(fFont.Glyph(i), fA, false, static_cast<int16_t>(100 * i));
  }
  Anchor(fFont.Glyph(4), fB, false, 10);
  Anchor(fFont.Glyph(4), fA, false, 11);
  Set().PrepareAfterLoad();
  EXPECT_EQ(Set().AnchorClasses().Count(), 2);
}

// Four classes c0..c3, each with base anchors on some of glyphs 1 to 5:
// from the last, a class takes the nearest earlier class that agrees with
// it, with the sets it has then, again and again; the classes left keep
// their order.
TEST_F(AnchorClassMerge, EachClassTakesTheNearestAgreeingEarlierOneAgainAndAgain) {
  struct TAnchorAt {
    int Class;
    int Glyph;
    int16_t X;
  };
  struct TCase {
    const char* Name;
    std::vector<TAnchorAt> Anchors;
    std::vector<int> Left;
    // The glyphs with a base anchor of c3 after the merging, and its X.
    std::vector<std::pair<int, int16_t>> LastClassAnchors;
  };
  const TCase cases[] = {
      {"a disagreeing class is passed over", {{0, 3, 300}, {1, 2, 200}, {2, 1, 999}, {3, 1, 100}, {3, 2, 200}},
       {0, 2, 3}, {{1, 100}, {2, 200}}},
      {"a class taken decides for the next", {{0, 5, 1}, {1, 1, 100}, {1, 2, 60}, {2, 1, 100}, {2, 2, 50}, {3, 1, 100}},
       {0, 1, 3}, {{1, 100}, {2, 50}}},
      {"a class takes several", {{0, 1, 100}, {1, 2, 200}, {2, 1, 100}, {3, 1, 100}, {3, 2, 200}}, {3},
       {{1, 100}, {2, 200}}},
      {"a class taken brings its glyphs", {{0, 2, 5}, {1, 1, 7}, {1, 2, 5}, {2, 3, 1}, {3, 1, 7}}, {2, 3},
       {{1, 7}, {2, 5}}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    Set().Anchors().Clear();
    Set().AnchorClasses().Clear();
    std::vector<TAnchorClass*> classes;
    for (int i = 0; i < 4; ++i) classes.push_back(Set().AnchorClasses().CreateClass("c" + std::to_string(i)));
    for (const TAnchorAt& at : test.Anchors)
      Anchor(fFont.Glyph(at.Glyph), classes[static_cast<size_t>(at.Class)], false, at.X);
    TOpenTypeFeatureSetOptimizer(Set()).OptimizeAnchorClasses();
    std::vector<TAnchorClass*> left;
    for (int i : test.Left) left.push_back(classes[static_cast<size_t>(i)]);
    std::vector<TAnchorClass*> listed;
    for (int32_t i = 0; i < Set().AnchorClasses().Count(); ++i) listed.push_back(Set().AnchorClasses().Items(i));
    EXPECT_EQ(listed, left);
    for (int glyph = 1; glyph <= 5; ++glyph) {
      const auto expected = std::find_if(test.LastClassAnchors.begin(), test.LastClassAnchors.end(),
                                         [glyph](const std::pair<int, int16_t>& aAt) { return aAt.first == glyph; });
      const TOTGPOSAnchorList* anchors = Set().Anchors().FindBaseAnchors(fFont.Glyph(glyph), classes[3], nullptr);
      ASSERT_EQ(anchors != nullptr, expected != test.LastClassAnchors.end()) << glyph;
      if (anchors != nullptr) {
        EXPECT_EQ(anchors->Items(0).XCoord(), expected->second) << glyph;
      }
    }
  }
}

TEST_F(AnchorClassMerge, ClassesAreNamedByTheMarksCarryingThem) {
  TGlyphContainer* caron = fFont.AddCharacterEx(0x315);
  TGlyphContainer* cedilla = fFont.AddCharacterEx(0x327);
  Anchor(caron, fA, true, 10);
  Anchor(cedilla, fB, true, 10);
  Set().PrepareAfterLoad();
  EXPECT_EQ(fA->Name(), "caronslovak");
  EXPECT_EQ(fB->Name(), "cedilla");
}

TEST_F(AnchorClassMerge, ANameAlreadyTakenOrTopIsKept) {
  // "a" would be "top" by U+0301 but "b" already has that name; "b" keeps
  // "top" though U+0327 carries it.
  fB->SetName("top");
  Anchor(fAcute, fA, true, 10);
  Anchor(fFont.AddCharacterEx(0x327), fB, true, 10);
  TOpenTypeFeatureSetOptimizer(Set()).OptimizeAnchorClasses();
  EXPECT_EQ(fA->Name(), "a");
  EXPECT_EQ(fB->Name(), "top");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
