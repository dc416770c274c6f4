/*
 * Builds small fonts in memory, lets the font name its glyphs and checks the names in glyph order.
 * A fixture holds a short list of production names and one font in an open update; its helpers add
 * glyphs with old names and lookups that tell what a glyph is made from, then run the naming. Some
 * tests use a stub subtable that answers directly, others real substitution subtables, and two
 * measure the work done. Ligature and single-source proposals are also tested on their own, and a
 * final test has fontTools read the names back as characters.
 */
#include "font/container/auto_naming.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_name_data.h"
#include "font/layout/layout_test_support.h"
#include "font/layout/model/features.h"
#include "font/lookups/gsub/gsub_ligature.h"
#include "font/lookups/gsub/gsub_single.h"
#include "font/primitives/glyph_names.h"
#include "rtl/streams.h"
#include "rtl/work_meter.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::TGlyphNameListsScope;

// Produces aOutput from its sources: one input glyph (a single
// substitution) or the components of a ligature.
class TSourceSub : public TAbstractFeatureSetLookupSub {
 public:
  // The sources are plain glyph pointers, not classes, so the three class overrides have nothing
  // to break up, remove or show.
  void BreakClass(TGlyphClass* /*aClass*/) override {}
  void RemoveClasses(const TGlyphClassSet& /*aClasses*/) override {}
  void BuildExplorer(TOTLFExplorerGroup& /*aGroup*/, TGlyphContainer* /*aGlyph*/, TGlyphClass* /*aClass*/) override {}
  TSourceSub(TAbstractFeatureSetLookup* aParent, TGlyphContainer* aOutput, std::vector<TGlyphContainer*> aSources)
      : TAbstractFeatureSetLookupSub(aParent), fOutput(aOutput), fSources(std::move(aSources)) {}
  // With true, any glyph of the font may be this subtable's output, so the naming has to ask it
  // glyph by glyph. EveryLookupAskedIsChargedForEveryGlyph relies on that.
  bool SuggestsGlyphNames() const override { return true; }
  // Answers for fOutput alone and leaves aNameData without a new entry for other glyphs. The
  // number of sources picks the kind of entry: {a} adds a single one, {f, i} a ligature one whose
  // glyphs stay in component order, which is the order they take in f_i.
  bool GetSuggestedGlyphNameInfo(TGlyphNameData& aNameData) override {
    if (aNameData.Glyph() != fOutput) return false;
    TGNDSubst& entry = fSources.size() == 1 ? aNameData.AddFromSingle() : aNameData.AddFromLigature();
    for (TGlyphContainer* source : fSources) entry.Glyphs().Add(source);
    return true;
  }

 private:
  // Output and sources are not owned: they point at glyphs of the font under test and must stay
  // valid while the naming asks this subtable.
  TGlyphContainer* fOutput;
  std::vector<TGlyphContainer*> fSources;
};

class AutoNamingTest : public testing_support::FontDataTest {
 protected:
  AutoNamingTest() {
    // The first entry spells out std::pair because bare braces would give the loop no element type
    // to deduce.
    for (auto [codepoint, name] : {std::pair{0x41, "A"}, {0x61, "a"}, {0x66, "f"}, {0x69, "i"}, {0x24, "dollar"}})
      GlyphNamesNew->AddName(codepoint, name, false);
    fFont.BeginUpdate();
    Glyph(".notdef", -1);
  }
  // Pairs with BeginUpdate in the constructor. Members are destroyed after this body, so the font
  // is still alive here.
  ~AutoNamingTest() override { fFont.EndUpdate(false); }

  // A glyph with an old name, mapped to the code point unless it is < 0.
  TGlyphContainer* Glyph(const char* aOldName, int32_t aCodepoint) {
    TGlyphContainer* glyph = fFont.AddGlyph();
    glyph->SetName(aOldName);
    // With -1 the glyph stays unmapped, and the naming has to find another source for its name
    // than a code point.
    if (aCodepoint >= 0) fFont.AddCharacter(aCodepoint, glyph->GlyphIndex());
    return glyph;
  }

  // A lookup producing aOutput from aSources under every listed feature.
  void Produce(TGlyphContainer* aOutput, std::vector<TGlyphContainer*> aSources,
               std::initializer_list<const char*> aFeatures) {
    TOpenTypeFeatureSet& set = fFont.GetFeatureSet();
    // The size is read here, before aSources is moved into the subtable below. One source takes a
    // single lookup and several a ligature lookup, the same split TSourceSub makes. The cast to
    // the common base gives both arms of the conditional one type.
    TAbstractFeatureSetLookup* lookup = set.AddLookup(
        aSources.size() == 1 ? static_cast<const TFeatureSetLookupClass&>(layout_test::TSingleSubstLookup::Class())
                             : layout_test::TLigatureLookup::Class());
    lookup->SubTables().Add(std::make_unique<TSourceSub>(lookup, aOutput, std::move(aSources)));
    // The same lookup goes under each listed feature, so with several of them the naming must
    // choose one tag as the suffix.
    for (const char* feature : aFeatures) set.AddLookupToFeature(ScriptTag("latn"), FeatureTag(feature), lookup, false);
  }

  // Returns the names by glyph index and checks two rules that hold whatever a test expects: no
  // name is empty and no two glyphs share one. The set drops repeats, so a name used twice among
  // nine glyphs leaves eight entries and the sizes differ.
  std::vector<std::string> Names() {
    fFont.AutoNameGlyphs();
    std::vector<std::string> names;
    for (TGlyphContainer* glyph : fFont.Glyphs()) names.push_back(glyph->Name());
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    EXPECT_EQ(unique.count(""), 0u);
    return names;
  }

  // Declared before the font, so it is set up first and torn down last; the constructor body fills
  // GlyphNamesNew once both exist.
  TGlyphNameListsScope fLists;
  TFontContainer fFont;
};

// The mapped glyph gets A from the list. The unmapped uni0041.ss01 then trades its old base
// uni0041 for that new name and keeps its suffix.
TEST_F(AutoNamingTest, BasicNamesPassTheirBaseToOldVariants) {
  Glyph("uni0041", 0x41);
  Glyph("uni0041.ss01", -1);
  const std::vector<std::string> expected = {".notdef", "A", "A.ss01"};
  EXPECT_EQ(Names(), expected);
}

// Index 1 without a code point becomes .null, whatever its old name. The second uni0041 also reads
// as A, which is taken, so it gets A.1; uni00660069 splits into 0066 and 0069, giving f_i. A
// readable old name stays, and the two nameless glyphs at indexes 6 and 7 are called after their
// index.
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

// A glyph made from A under c2sc gets the lower-case base a. The alternate of a.smcp inherits that
// whole name, suffix included, so salt does not appear and a number makes it unique: a.smcp.1.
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

// The same naming as with the stub, but read from the rules of real subtables: a becomes smallCap,
// and f followed by i becomes ligature.
TEST_F(AutoNamingTest, NamesFromTheSubstitutionLookups) {
  TGlyphContainer* a = Glyph("a", 0x61);
  TGlyphContainer* f = Glyph("f", 0x66);
  TGlyphContainer* i = Glyph("i", 0x69);
  TGlyphContainer* smallCap = Glyph("", -1);
  TGlyphContainer* ligature = Glyph("", -1);
  TOpenTypeFeatureSet& set = fFont.GetFeatureSet();
  TGlyphClassList& classes = set.GlyphClasses();
  // The casts are unchecked: they need lookup type 11 to create single subtables and type 14
  // ligature subtables.
  auto* single = static_cast<TGSUBSingleLookupSub*>(set.AddLookup(11)->AddSubTable());
  TGSUBSimpleItem& rule = single->Items().AddItem();
  rule.Input().Add(classes.ForceByGlyph(a));
  rule.Output().Add(classes.ForceByGlyph(smallCap));
  auto* liga = static_cast<TGSUBLigatureLookupSub*>(set.AddLookup(14)->AddSubTable());
  TGSUBSimpleItem& fi = liga->Items().AddItem();
  fi.Input().Add(classes.ForceByGlyph(f));
  fi.Input().Add(classes.ForceByGlyph(i));
  fi.Output().Add(classes.ForceByGlyph(ligature));
  // Lookups are numbered in the order they were added, so 0 is the single lookup and 1 the
  // ligature lookup.
  set.AddLookupToFeature(ScriptTag("latn"), FeatureTag("smcp"), set.Lookups().Items(0), false);
  set.AddLookupToFeature(ScriptTag("latn"), FeatureTag("liga"), set.Lookups().Items(1), false);
  const std::vector<std::string> expected = {".notdef", "a", "f", "i", "a.smcp", "f_i.liga"};
  EXPECT_EQ(Names(), expected);
}

// The listing order does not decide: salt wins over ss01 listed before it, and ss01 over ss03.
// aalt gives way to cv02, while kern still serves as a suffix when it is the sole feature.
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
  // The ligature lookup is added first, so a.salt shows that the kind of source decides here and
  // not the order of lookups.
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

// Real single and ligature subtables name glyphs as when each is asked in
// turn: per lookup the first subtable with a rule for the glyph counts, a
// class rule names a glyph from the input at its first place in the
// output, and a subtable of another kind is asked in its place among them.
TEST_F(AutoNamingTest, SubtablesNameInTheirOrderWhateverTheirKind) {
  TGlyphContainer* a = Glyph("a", 0x61);
  TGlyphContainer* f = Glyph("f", 0x66);
  TGlyphContainer* i = Glyph("i", 0x69);
  TGlyphContainer* first = Glyph("", -1);
  TGlyphContainer* second = Glyph("", -1);
  TGlyphContainer* x = Glyph("", -1);
  TGlyphContainer* y = Glyph("", -1);
  TGlyphContainer* askedFirst = Glyph("", -1);
  TGlyphContainer* listedFirst = Glyph("", -1);
  TGlyphContainer* ligature = Glyph("", -1);
  TOpenTypeFeatureSet& set = fFont.GetFeatureSet();
  TGlyphClassList& classes = set.GlyphClasses();
  // Adds a subtable with one rule to aLookup and maps the input class to the output class place by
  // place, so both lists need the same length.
  const auto single = [&](TAbstractFeatureSetLookup* aLookup, std::vector<TGlyphContainer*> aInput,
                          std::vector<TGlyphContainer*> aOutput) {
    auto* sub = static_cast<TGSUBSingleLookupSub*>(aLookup->AddSubTable());
    TGSUBSimpleItem& rule = sub->Items().AddItem();
    const auto classOf = [&](const std::vector<TGlyphContainer*>& aGlyphs) {
      if (aGlyphs.size() == 1) return classes.ForceByGlyph(aGlyphs[0]);
      // A repeated glyph is added as often as it is listed, because its place in the class pairs
      // it with an input. The raw pointer is taken before the class list receives ownership.
      std::unique_ptr<TGlyphClass> glyphClass = classes.AddGlyphClass(gcsUser, "");
      for (TGlyphContainer* glyph : aGlyphs) glyphClass->Glyphs().Add(glyph);
      TGlyphClass* added = glyphClass.get();
      classes.Add(std::move(glyphClass));
      return added;
    };
    rule.Input().Add(classOf(aInput));
    rule.Output().Add(classOf(aOutput));
    return sub;
  };
  const auto feature = [&](TAbstractFeatureSetLookup* aLookup, const char* aTag) {
    set.AddLookupToFeature(ScriptTag("latn"), FeatureTag(aTag), aLookup, false);
  };
  // Two subtables of this lookup produce first, from a and from f. The earlier one counts, giving
  // a.smcp, while second gets i.smcp from the third.
  TAbstractFeatureSetLookup* two = set.AddLookup(11);
  single(two, {a}, {first});
  single(two, {f}, {first});
  single(two, {i}, {second});
  feature(two, "smcp");
  // Place by place a gives x, f gives y and i gives y. The first place of y is the second one, so
  // its name comes from f: f.sups.
  TAbstractFeatureSetLookup* byClass = set.AddLookup(11);
  single(byClass, {a, f, i}, {x, y, y});
  feature(byClass, "sups");
  // The stub stands ahead of the real subtable and both produce askedFirst, so its source i wins
  // over a: i.salt.
  TAbstractFeatureSetLookup* asked = set.AddLookup(11);
  asked->SubTables().Add(std::make_unique<TSourceSub>(asked, askedFirst, std::vector<TGlyphContainer*>{i}));
  single(asked, {a}, {askedFirst});
  feature(asked, "salt");
  // The reverse order of the lookup above: the real subtable comes first, so f names the glyph and
  // the stub's a is passed over.
  TAbstractFeatureSetLookup* listed = set.AddLookup(11);
  single(listed, {f}, {listedFirst});
  listed->SubTables().Add(std::make_unique<TSourceSub>(listed, listedFirst, std::vector<TGlyphContainer*>{a}));
  feature(listed, "ss01");
  auto* liga = static_cast<TGSUBLigatureLookupSub*>(set.AddLookup(14)->AddSubTable());
  // Two rules share the first component f: f with i gives ligature, f with f gives y. The glyph y
  // keeps f.sups, since its single source goes before a ligature.
  for (TGlyphContainer* component : {i, f}) {
    TGSUBSimpleItem& rule = liga->Items().AddItem();
    rule.Input().Add(classes.ForceByGlyph(f));
    rule.Input().Add(classes.ForceByGlyph(component));
    rule.Output().Add(classes.ForceByGlyph(component == i ? ligature : y));
  }
  feature(set.Lookups().Items(4), "liga");
  const std::vector<std::string> expected = {".notdef", "a",      "f",      "i",      "a.smcp",
                                             "i.smcp",  "a.sups", "f.sups", "i.salt", "f.ss01", "f_i.liga"};
  EXPECT_EQ(Names(), expected);
}

// Each glyph is looked for in the lookups that name it, not in every
// lookup: a font of many glyphs and many positioning lookups (65,535 empty
// glyphs beside 400 mark lookups) asked each of its glyphs of each lookup.
TEST_F(AutoNamingTest, AGlyphIsLookedForOnlyInTheLookupsThatNameIt) {
  // With .notdef, a and small the font has 2,003 glyphs, so the bound is 8,012 visits. Asking each
  // glyph of all 201 lookups would take 402,603.
  constexpr int32_t kGlyphs = 2000;
  constexpr int32_t kLookups = 200;
  for (int32_t i = 0; i < kGlyphs; ++i) Glyph("", -1);
  TGlyphContainer* a = Glyph("a", 0x61);
  TGlyphContainer* small = Glyph("", -1);
  Produce(small, {a}, {"smcp"});
  TOpenTypeFeatureSet& set = fFont.GetFeatureSet();
  for (int32_t i = 0; i < kLookups; ++i) {
    TAbstractFeatureSetLookup* lookup = set.AddLookup(layout_test::TSingleSubstLookup::Class());
    // A subtable of a kind that never names a glyph (a positioning).
    lookup->SubTables().Add(std::make_unique<layout_test::TTestSub>(lookup));
  }
  // The meter is created after the font is built and before the naming, whose visits it is to
  // count.
  const TWorkMeter meter(TWorkMeter::Unbounded());
  const std::vector<std::string> names = Names();
  EXPECT_EQ(names.back(), "a.smcp");
  EXPECT_LE(meter.CountOf(wkVisit, TWorkStep::GlyphNames), 4 * fFont.GlyphCount());
}

// The other side of that bound: a lookup whose subtable may name any glyph
// is asked for each glyph, and the meter sees every lookup looked at (the
// 500 glyphs of 8 such lookups: 4,000 looks at the least).
TEST_F(AutoNamingTest, EveryLookupAskedIsChargedForEveryGlyph) {
  constexpr int32_t kGlyphs = 500;
  constexpr int32_t kAskedLookups = 8;
  for (int32_t i = 0; i < kGlyphs; ++i) Glyph("", -1);
  TGlyphContainer* a = Glyph("a", 0x61);
  for (int32_t i = 0; i < kAskedLookups; ++i) Produce(Glyph("", -1), {a}, {"salt"});
  const TWorkMeter meter(TWorkMeter::Unbounded());
  Names();
  const int64_t looked = meter.CountOf(wkVisit, TWorkStep::GlyphNames);
  EXPECT_GE(looked, int64_t{kAskedLookups} * kGlyphs);
  // The font has 510 glyphs with .notdef, a and the eight outputs, so the count must lie between
  // 4,000 and 16,320. The upper bound allows a few looks per pair of glyph and lookup but no
  // further growth.
  EXPECT_LE(looked, 4 * int64_t{kAskedLookups} * fFont.GlyphCount());
}

// Tests the proposals alone, without lookups or a production list: the components' names are
// joined, and their suffixes may replace the one from the feature.
TEST(GlyphNameProposals, FromLigatureComponents) {
  TFontContainer font;
  font.BeginUpdate();
  const auto named = [&font](const char* aName) {
    TGlyphContainer* glyph = font.AddGlyph();
    glyph->SetName(aName);
    return glyph;
  };
  // An init start with a fina end makes an isolated form, isol. A shared -cy moves behind the
  // joined base, and a shared sc replaces liga. Where the joining forms differ otherwise, the open
  // side decides: init with medi stays init, medi with fina stays fina.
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
  // One component without a name is enough to make the whole proposal invalid, even though f could
  // be read.
  TGNDSubst unnamed(false);
  unnamed.Glyphs().Add(named("f"));
  unnamed.Glyphs().Add(named(""));
  EXPECT_FALSE(unnamed.NameFromLigature().Valid);
  // The source's own suffix alt wins over the feature's salt, the rule behind a.smcp.1 in
  // NamesFromSingleSubstitutions.
  TGNDSubst single(true);
  single.SetSuffix("salt");
  single.Glyphs().Add(named("a.alt"));
  EXPECT_EQ(single.NameFromSingle().Base, "a");
  EXPECT_EQ(single.NameFromSingle().Suffix, "alt");
  font.EndUpdate(false);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// With Debian's AGLFN as the production list, every name given from a code
// point reads back as that code point in fontTools' AGL reader, and the
// ligature of f and i under liga reads as "fi".
class AutoNamingAglTest : public testing_support::FontDataTest {};

TEST_F(AutoNamingAglTest, NamesReadBackThroughFontTools) {
  const std::string aglfn = "/usr/share/aglfn/aglfn.txt";
  ASSERT_TRUE(std::filesystem::exists(aglfn)) << aglfn << " is missing: run scripts/deps.sh test";
  const TGlyphNameListsScope lists;
  GlyphNamesNew->LoadFromFile(aglfn);
  // A list that loaded empty or in part would send most code points to the fallback below and
  // leave little to check.
  ASSERT_GT(GlyphNamesNew->Count(), 500);

  TFontContainer font;
  font.BeginUpdate();
  font.AddGlyph()->SetName(".notdef");
  std::vector<int32_t> codepoints;
  for (int32_t codepoint = 0x21; codepoint <= 0x17F; ++codepoint) codepoints.push_back(codepoint);
  for (int32_t codepoint : {0x2013, 0x20AC, 0x2122, 0xFB01}) codepoints.push_back(codepoint);
  // The old names are emptied so that the names can come from the code points and not from what
  // the glyphs were called before.
  for (int32_t codepoint : codepoints) font.AddCharacterEx(codepoint)->SetName("");
  TGlyphContainer* f = nullptr;
  TGlyphContainer* i = nullptr;
  ASSERT_TRUE(font.GlyphByCodepoint('f', f));
  ASSERT_TRUE(font.GlyphByCodepoint('i', i));
  TGlyphContainer* ligature = font.AddGlyph();
  TOpenTypeFeatureSet& set = font.GetFeatureSet();
  TAbstractFeatureSetLookup* lookup = set.AddLookup(layout_test::TLigatureLookup::Class());
  lookup->SubTables().Add(std::make_unique<TSourceSub>(lookup, ligature, std::vector<TGlyphContainer*>{f, i}));
  set.AddLookupToFeature(ScriptTag("latn"), FeatureTag("liga"), lookup, false);
  font.AutoNameGlyphs();
  font.EndUpdate(false);
  ASSERT_EQ(ligature->Name(), "f_i.liga");

  // Code points the list does not name keep the lower-case fallback,
  // which AGL readers do not read; the others are checked.
  std::string input;
  for (int32_t codepoint : codepoints) {
    TGlyphContainer* glyph = nullptr;
    ASSERT_TRUE(font.GlyphByCodepoint(codepoint, glyph));
    // The fallback pads to four hexadecimal digits, so 0x7F would become u007f. These names are
    // compared here and kept out of the input for the script.
    if (GlyphNamesNew->GetItemByCodepoint(codepoint) == nullptr) {
      char fallback[16];
      std::snprintf(fallback, sizeof fallback, "u%04x", static_cast<unsigned>(codepoint));
      EXPECT_EQ(glyph->Name(), fallback);
      continue;
    }
    input += glyph->Name() + " " + std::to_string(codepoint) + "\n";
  }
  // The ligature has no code point, so -1 tells the script to expect the two letters f and i.
  // U+FB01, also in the list, must instead read back as that one character.
  input += "f_i.liga -1\n";
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "auto_naming_agl";
  std::filesystem::create_directories(dir);
  const std::string names = (dir / "names.txt").string();
  const std::string script = (dir / "check.py").string();
  // DONE is printed after the last line, so output of exactly DONE proves that the script ran to
  // its end and found no mismatch. A Python error or a missing fontTools fails the comparison too.
  const std::string code =
      "import sys\n"
      "from fontTools.agl import toUnicode\n"
      "for line in open(sys.argv[1]):\n"
      "    name, cp = line.split()\n"
      "    want = 'fi' if cp == '-1' else chr(int(cp))\n"
      "    got = toUnicode(name)\n"
      "    if got != want: print('MISMATCH', name, cp, repr(got))\n"
      "print('DONE')\n";
  SaveToFileAtomically(names, input.data(), input.size());
  SaveToFileAtomically(script, code.data(), code.size());
  const std::string output = testing_support::RunCommand("/usr/bin/python3 " + script + " " + names);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  EXPECT_EQ(output, "DONE\n");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
