// Which lookups the layout model applies to a segment, in which order and
// with which feature current, seen through subtables that only record.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "font/layout/model/feature_set.h"
#include "font/layout/model/feature_variations.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gsub/gsub_single.h"
#include "rtl/sysutils.h"
#include "shaping_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layout_test::TKindLookup;
using shaping_test::ShapingTest;

// Notes the current feature tag, its lookup and the alternate index at every
// run index it is asked about; answers fApplies.
class TRecordingSub : public layout_test::TTestSub {
 public:
  TRecordingSub(TAbstractFeatureSetLookup* aParent, std::vector<std::string>& aLog, bool aApplies)
      : TTestSub(aParent), fLog(aLog), fApplies(aApplies) {}
  bool ApplyAt(TScriptSegment& aSegment, int32_t /*aRunIndex*/, int32_t aAlternateIndex) override {
    const uint32_t tag = aSegment.DebugData().CurrentFeatureTag();
    std::string entry = (tag != 0 ? LayoutTagText(tag) : std::string("-")) + ":" + Parent()->Name();
    if (aAlternateIndex != 0) entry += "@" + std::to_string(aAlternateIndex);
    fLog.push_back(entry);
    return fApplies;
  }

 private:
  std::vector<std::string>& fLog;
  bool fApplies;
};

class FeatureSetShaping : public ShapingTest {
 protected:
  FeatureSetShaping() { Chars({'a', 'b', 0x0431, 0x0628}); }

  TOpenTypeFeatureLanguage* DefaultLanguage(const char* aScript) {
    TOpenTypeFeatureScript* script = fSet.AddScript(TOpenTypeScriptTag(LayoutTagValue(aScript)));
    return fSet.AddLanguage(*script, kDefaultLanguageTag);
  }
  template <int32_t Kind>
  TAbstractFeatureSetLookup* Lookup(const std::string& aName, bool aApplies = false) {
    TAbstractFeatureSetLookup* lookup = fSet.AddLookup(TKindLookup<Kind>::Class());
    lookup->SetName(aName);
    lookup->SubTables().Add(std::make_unique<TRecordingSub>(lookup, fLog, aApplies));
    return lookup;
  }
  TAbstractFeatureSetLookup* Subst(const std::string& aName) { return Lookup<11>(aName); }
  TAbstractFeatureSetLookup* Pos(const std::string& aName) { return Lookup<2>(aName); }
  // The language system's feature with the tag (made when missing) uses the
  // lookup.
  TOpenTypeFeature* Use(TOpenTypeFeatureLanguage* aLanguage, const char* aTag, TAbstractFeatureSetLookup* aLookup) {
    TOpenTypeFeature* feature = aLanguage->Features().FindByTag(FeatureTag(aTag));
    if (feature == nullptr) {
      feature = fSet.AddFeature(FeatureTag(aTag));
      aLanguage->Features().Add(feature);
    }
    feature->Lookups().Add(aLookup);
    return feature;
  }
  static TOpenTypeFeatureTagRecList Tags(std::initializer_list<const char*> aTags) {
    TOpenTypeFeatureTagRecList tags;
    for (const char* tag : aTags) tags.AddFeature(LayoutTagValue(tag));
    return tags;
  }
  // Shapes every segment of the text; the recorded "tag:lookup" entries, a
  // lookup's entries at following run indexes folded into one.
  std::string Shape(const std::string& aText, std::initializer_list<const char*> aTags, bool aLayoutMode) {
    fLog.clear();
    fRun.ClearAndInit(fBreakPoint >= 0);
    fRun.SetBreakPoint(fBreakPoint);
    fRun.AddText(aText, nullptr, nullptr);
    fRun.Prepare(0);
    TOpenTypeFeatureTagRecList tags = Tags(aTags);
    for (int32_t s = 0; s < fRun.Count(); ++s) fSet.ApplyToRun(fRun.Items(s), tags, 0, aLayoutMode);
    std::string result;
    std::string last;
    for (const std::string& entry : fLog) {
      if (entry == last) continue;
      result += (result.empty() ? "" : " ") + entry;
      last = entry;
    }
    return result;
  }
  // The segment's trace, a node per line, two blanks of indent per level.
  std::string Trace(int32_t aSegment = 0) const { return Tree(fRun.Items(aSegment).DebugData(), ""); }
  static std::string Tree(const TOTLFDebugActions& aNode, const std::string& aIndent) {
    std::string result;
    for (int32_t i = 0; i < aNode.Actions().Count(); ++i) {
      const TOTLFDebugBase& child = aNode.Actions().Items(i);
      result += aIndent + child.DisplayName() + "\n";
      if (const auto* actions = dynamic_cast<const TOTLFDebugActions*>(&child)) result += Tree(*actions, aIndent + "  ");
    }
    return result;
  }

  TOpenTypeFeatureSet& fSet = fFont.GetFeatureSet();
  std::vector<std::string> fLog;
  int32_t fBreakPoint = -1;
  TGlyphRun fRun{&fFont};
};

TEST_F(FeatureSetShaping, StagesRunInTheirOrderAndLookupsInListOrderWithinAStage) {
  TOpenTypeFeatureLanguage* dflt = DefaultLanguage("DFLT");
  Use(dflt, "smcp", Subst("S"));
  Use(dflt, "liga", Subst("L"));
  Use(dflt, "ccmp", Subst("C"));
  Use(dflt, "rvrn", Subst("R"));
  // 'ccmp' and 'liga' share the last stage of a non-complex script, so the
  // list decides; 'rvrn' has a stage of its own before them; the caller's
  // 'smcp' joins the last stage.
  EXPECT_EQ(Shape("ab", {}, true), "rvrn:R liga:L ccmp:C");
  EXPECT_EQ(Shape("ab", {"smcp"}, true), "rvrn:R smcp:S liga:L ccmp:C");
  // Explicit mode: only the listed features, in list order.
  EXPECT_EQ(Shape("ab", {"ccmp", "smcp"}, false), "smcp:S ccmp:C");
}

TEST_F(FeatureSetShaping, ArabicRunsEachPositionalFormInItsOwnStage) {
  TOpenTypeFeatureLanguage* arab = DefaultLanguage("arab");
  Use(arab, "init", Subst("I"));
  Use(arab, "fina", Subst("F"));
  Use(arab, "kern", Pos("K"));
  Use(arab, "liga", Subst("L"));
  EXPECT_EQ(Shape("\u0628\u0628", {}, true), "fina:F init:I liga:L kern:K");
}

TEST_F(FeatureSetShaping, ExplicitModeAppliesEachListedLookupOnceGSUBFirst) {
  TOpenTypeFeatureLanguage* dflt = DefaultLanguage("DFLT");
  TAbstractFeatureSetLookup* both = Pos("KM");
  Use(dflt, "kern", both);
  Use(dflt, "liga", Subst("L"));
  Use(dflt, "mark", both);
  EXPECT_EQ(Shape("ab", {"kern"}, false), "kern:KM");
  EXPECT_EQ(Shape("ab", {"mark", "kern"}, false), "kern:KM");
  // The positioning lookup comes first in the list, the substitution still
  // runs before it.
  EXPECT_EQ(Shape("ab", {"liga", "kern"}, false), "liga:L kern:KM");
  // 'kern' is in the positioning stage anyway: listing it adds nothing.
  EXPECT_EQ(Shape("ab", {"kern"}, true), "liga:L kern:KM");
}

TEST_F(FeatureSetShaping, RandGivesEverySubtableTheRandomAlternateAndTheFirstApplyingSubtableWins) {
  TOpenTypeFeatureLanguage* dflt = DefaultLanguage("DFLT");
  TAbstractFeatureSetLookup* random = Lookup<13>("A", true);
  random->SubTables().Add(std::make_unique<TRecordingSub>(random, fLog, true));
  Use(dflt, "rand", random);
  fLog.clear();
  Shape("ab", {"rand"}, false);
  // One entry per glyph: the second subtable is never asked.
  EXPECT_EQ(fLog, (std::vector<std::string>{"rand:A@-1", "rand:A@-1"}));
}

TEST_F(FeatureSetShaping, AVariationReplacesAFeaturesLookupsInStageModeOnly) {
  TOpenTypeFeatureLanguage* dflt = DefaultLanguage("DFLT");
  TOpenTypeFeature* liga = Use(dflt, "liga", Subst("L"));
  TOpenTypeFeature* alternate = fSet.AddVarFeature(FeatureTag("liga"));
  alternate->Lookups().Add(Subst("V"));
  // Without conditions the record holds at every location.
  fSet.Variations().AddVariation()->Substitutions().AddSubstitution(liga, alternate);
  EXPECT_EQ(Shape("ab", {}, true), "liga:V");
  EXPECT_EQ(Shape("ab", {"liga"}, false), "liga:L");
}

// A language system keeps what its shaping runs from one segment to the
// next while the layout model is not edited: every edit of what that is
// made from reaches the next shaping.
TEST_F(FeatureSetShaping, AnEditOfTheFeaturesOrLookupsReachesTheNextShaping) {
  TOpenTypeFeatureLanguage* dflt = DefaultLanguage("DFLT");
  TOpenTypeFeature* liga = Use(dflt, "liga", Subst("L"));
  TOpenTypeFeature* ccmp = Use(dflt, "ccmp", Subst("C"));
  TOpenTypeFeature* kern = Use(dflt, "kern", Pos("K"));
  TAbstractFeatureSetLookup* extra = Subst("X");
  EXPECT_EQ(Shape("ab", {}, true), "liga:L ccmp:C kern:K");
  EXPECT_EQ(Shape("ab", {}, true), "liga:L ccmp:C kern:K");
  liga->Lookups().Add(extra);
  EXPECT_EQ(Shape("ab", {}, true), "liga:L ccmp:C liga:X kern:K") << "a lookup added to a feature";
  fSet.Lookups().Exchange(0, 1);
  EXPECT_EQ(Shape("ab", {}, true), "ccmp:C liga:L liga:X kern:K") << "the lookup list's order";
  ccmp->SetTag(FeatureTag("smcp"));
  EXPECT_EQ(Shape("ab", {}, true), "liga:L liga:X kern:K") << "a feature's tag";
  EXPECT_EQ(Shape("ab", {"smcp"}, true), "smcp:C liga:L liga:X kern:K") << "the caller's tags";
  liga->Lookups().Delete(0);
  EXPECT_EQ(Shape("ab", {}, true), "liga:X kern:K") << "a lookup taken out of a feature";
  EXPECT_EQ(Shape("ab", {"kern"}, false), "kern:K");
  dflt->Features().Remove(kern);
  EXPECT_EQ(Shape("ab", {}, true), "liga:X") << "a feature taken out of the language system";
  EXPECT_EQ(Shape("ab", {"kern"}, false), "");
}

TEST_F(FeatureSetShaping, TheScriptsDefaultLanguageSystemElseDFLTs) {
  TOpenTypeFeatureLanguage* dflt = DefaultLanguage("DFLT");
  Use(dflt, "liga", Subst("D"));
  TOpenTypeFeatureScript* latn = fSet.AddScript(TOpenTypeScriptTag(LayoutTagValue("latn")));
  Use(fSet.AddLanguage(*latn, TOpenTypeLanguageTag(LayoutTagValue("DEU "))), "liga", Subst("G"));
  // Cyrillic has no script of its own, Latin no default language system.
  EXPECT_EQ(Shape("\u0431", {"liga"}, false), "liga:D");
  EXPECT_EQ(Shape("ab", {"liga"}, false), "liga:D");
  Use(fSet.AddLanguage(*latn, kDefaultLanguageTag), "liga", Subst("T"));
  EXPECT_EQ(Shape("ab", {"liga"}, false), "liga:T");
}

TEST_F(FeatureSetShaping, AnArabicSegmentWithOnlyDFLTIsRefusedInStageMode) {
  Use(DefaultLanguage("DFLT"), "liga", Subst("D"));
  EXPECT_EQ(Shape("\u0628", {"liga"}, true), "");
  EXPECT_EQ(Trace(),
            "Error: Script mismatch; ensure the OpenType features are within the correct script\n");
  EXPECT_EQ(Shape("\u0628", {"liga"}, false), "liga:D");
  // "Output" hangs under the node current at the end.
  EXPECT_EQ(Trace(),
            "Input: /beh-arab\nStandard Ligatures (liga)\n  D (SingleSubstitution)\n     (0)\n"
            "      Output: /beh-arab\n");
}

TEST_F(FeatureSetShaping, NoLanguageSystemLeavesOnlyTheSegmentSteps) {
  EXPECT_EQ(Shape("ab", {"liga"}, true), "");
  EXPECT_EQ(Trace(), "Input: /a/b\nOutput: /a/b\n");
}

TEST_F(FeatureSetShaping, ARunOutOfTimeStopsBeforeAnySubtable) {
  Use(DefaultLanguage("DFLT"), "liga", Subst("L"));
  uint32_t now = 1000;
  SetTickCountOverride([&now] { return now; });
  fRun.ClearAndInit(false);
  fRun.AddText("ab", nullptr, nullptr);
  fRun.Prepare(1);
  now += 2;
  TOpenTypeFeatureTagRecList tags = Tags({"liga"});
  fLog.clear();
  try {
    fSet.ApplyToRun(fRun.Items(0), tags, 0, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Shaping engine out of time");
  }
  SetTickCountOverride({});
  EXPECT_TRUE(fLog.empty());
  EXPECT_EQ(Trace().find("Output"), std::string::npos) << Trace();
}

TEST_F(FeatureSetShaping, ABreakPointStopsTheLookupsOnceItsNodeExists) {
  auto* sub = static_cast<TGSUBSingleLookupSub*>(fSet.AddLookup(11)->AddSubTable());
  TGSUBSimpleItem& rule = sub->Items().AddItem();
  rule.Input().Add(fSet.GlyphClasses().ForceByGlyph(Char('a')));
  rule.Output().Add(fSet.GlyphClasses().ForceByGlyph(Char('b')));
  Use(DefaultLanguage("DFLT"), "liga", sub->Parent());
  Shape("aa", {"liga"}, false);
  EXPECT_EQ(Names(fRun), "b b");
  ASSERT_NE(fRun.Items(0).Items(0).LastAction(), nullptr);
  // The node of the first substitution: the second glyph stays.
  fBreakPoint = fRun.Items(0).Items(0).LastAction()->InternalIndex();
  Shape("aa", {"liga"}, false);
  EXPECT_EQ(Names(fRun), "b a");
  fBreakPoint = 0;
  Shape("aa", {"liga"}, false);
  EXPECT_EQ(Names(fRun), "a a");
}

// One thread at a time shapes with a font, and nothing edits it meanwhile,
// from the shaping's first lookup to its last: the font is in use for the
// whole shaping, not for each lookup alone. Threads that take turns are
// fine; in builds with assertions another thread's edit between two
// lookups fails one. The edit comes when the second lookup asks the clock
// for its time check.
TEST_F(FeatureSetShaping, OneThreadAtATimeShapesAFontFromItsFirstLookupToItsLast) {
#ifdef NDEBUG
  GTEST_SKIP() << "the thread contract is checked by assertions, which this build leaves out";
#endif
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's own thread makes every process threaded, and it stops
  // a forked child that starts a thread: the death tests run the program
  // again instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
  TOpenTypeFeatureLanguage* dflt = DefaultLanguage("DFLT");
  Use(dflt, "liga", Subst("L"));
  Use(dflt, "liga", Subst("M"));
  TGlyphClass* edited = fSet.GlyphClasses().ForceByGlyph(Char('a'));
  TGlyphContainer* added = Char('b');
  const auto edit = [&] { std::thread([&] { edited->Glyphs().Add(added); }).join(); };
  // Shapes "ab" with a time limit, so that each lookup asks the clock, which
  // stands still; the first ask after the first lookup recorded something
  // runs aBetweenLookups.
  const auto shape = [&](const std::function<void()>& aBetweenLookups) {
    bool asked = false;
    SetTickCountOverride([&] {
      if (!fLog.empty() && !asked) {
        asked = true;
        aBetweenLookups();
      }
      return 1000u;
    });
    fLog.clear();
    fRun.ClearAndInit(false);
    fRun.AddText("ab", nullptr, nullptr);
    fRun.Prepare(60000);
    TOpenTypeFeatureTagRecList tags = Tags({"liga"});
    fSet.ApplyToRun(fRun.Items(0), tags, 0, false);
    SetTickCountOverride({});
    return asked;
  };
  EXPECT_TRUE(shape([] {}));
  EXPECT_EQ(fLog, (std::vector<std::string>{"liga:L", "liga:L", "liga:M", "liga:M"}));
  edit();
  shape([] {});
  EXPECT_DEATH(shape(edit), "edited while another thread used it");
}

TEST_F(FeatureSetShaping, SwitchesOfAFeatureSettingsSegmentCarryOnInTheCallersList) {
  TOpenTypeFeatureLanguage* dflt = DefaultLanguage("DFLT");
  Use(dflt, "liga", Subst("L"));
  Use(dflt, "kern", Pos("K"));
  EXPECT_EQ(Shape("a/otsettings=liga b", {"kern"}, false), "kern:K liga:L");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
