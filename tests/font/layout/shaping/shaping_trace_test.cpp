/*
 * Checks the trace that a glyph run keeps while it is shaped: which node a stored message, lookup
 * or glyph action hangs under, what text each node shows, and how nodes react to a break point.
 * The tests call the store operations by hand in place of a lookup's pass, so the order of calls
 * matters: feature, lookup, subtable, then the glyph operations. Results are read from the node
 * tree and from the glyphs, which keep the actions that touched them.
 */
#include "font/layout/shaping/shaping_trace.h"

#include <gtest/gtest.h>

#include "font/layout/model/feature_set.h"
#include "font/primitives/gpos_value.h"
#include "shaping_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using shaping_test::ShapingTest;
using shaping_test::TCurrentSubtable;

class ShapingTrace : public ShapingTest {
 protected:
  ShapingTrace() : fRun(&fFont) {
    Chars({'A', 'V'});
    fRun.AddText("AV", nullptr, nullptr);
  }
  // Looked up afresh on each call, because ClearAndInit discards the segments; a reference kept
  // across it would dangle.
  TScriptSegment& Segment() { return fRun.Items(0); }
  TOTLFDebugData& Data() { return Segment().DebugData(); }
  TGlyphRun fRun;
};

TEST_F(ShapingTrace, ClusterTextsAndGlyphNames) {
  TOpenTypeFeatureScript script(&fFont.GetFeatureSet(), ScriptTag("latn"));
  TOpenTypeFeatureLanguage* language = script.AddLanguage(kDefaultLanguageTag);
  // With neither script nor language the text rests on the tag alone, and says that no features
  // are available.
  Data().StoreScriptLanguage(nullptr, nullptr, LayoutTagValue("latn"));
  EXPECT_EQ(Data().DisplayName(), "Cluster: Latin - no OpenType layout features available.");
  Data().StoreScriptLanguage(&script, language, LayoutTagValue("latn"));
  EXPECT_EQ(Data().DisplayName(), "Cluster: Latin - using features from Latin (latn) Default");
  EXPECT_EQ(Data().GetIcon(), 181);
  // The addresses are compared: the segment's data node itself is the root's first child, not a
  // copy.
  EXPECT_EQ(&fRun.DebugRoot().Actions().Items(0), &Data());

  Segment().StoreGlyphNames("Input", true);
  // A warning before any feature hangs under the data node too.
  Data().StoreWarning("careful");
  EXPECT_EQ(Children(Data()), "Input: /A/V\nWarning: careful\n");
  EXPECT_EQ(Data().Actions().Items(1).GetIcon(), 158);
}

TEST_F(ShapingTrace, PairsAreRecordedUnderTheCurrentSubtable) {
  TOTGPOSValue kern;
  kern.SetXAdvance(-80);
  TOTGPOSValue none;
  // Without a current subtable: an error, no action, the glyphs still move.
  Segment().StorePair(0, 1, nullptr, Char('A'), Char('V'), kern, none, false);
  EXPECT_EQ(Children(Data()), "Error: Failed to store pair\n");
  EXPECT_TRUE(Segment().Items(0).Actions().empty());
  EXPECT_EQ(Segment().Items(0).XAdvance(), -80);

  TCurrentSubtable current(fFont);
  current.Enter(Segment());
  Segment().StorePair(0, 1, nullptr, Char('A'), Char('V'), kern, none, false);
  // A pair whose two values change nothing still records an action, so the trace shows that the
  // subtable matched.
  Segment().StorePair(0, 1, nullptr, Char('A'), Char('V'), none, none, false);
  TOTLFDebugLookupSub* sub = Data().LastLookupSub();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(Children(*sub), "Index 0 1 : A V -> kern value (-80)\nIndex 0 1 : A V -> no change\n");
  const TGlyphPositioning& a = Segment().Items(0);
  const TGlyphPositioning& v = Segment().Items(1);
  ASSERT_EQ(a.Actions().size(), 2u);
  // One stored pair is one action shared by both glyphs. The two calls after Enter leave two
  // actions on A and the same two on V; the failed call before them left none.
  EXPECT_EQ(v.Actions(), a.Actions());
  EXPECT_EQ(v.PlacementGlyphAdjkPos(), &a);
  // Involve finds an action the glyph holds, but not the subtable node that this action hangs
  // under.
  EXPECT_TRUE(v.Actions().Involve(&sub->Actions().Items(0)));
  EXPECT_FALSE(v.Actions().Involve(sub));
  EXPECT_EQ(Data().CurrentFeatureTag(), FeatureTag("kern").Signature);
}

TEST_F(ShapingTrace, MessagesFollowTheCurrentNodeAndContextRules) {
  TCurrentSubtable current(fFont);
  Data().StoreFeature(&current.Feature, nullptr);
  Data().StoreFeature(&current.Feature, nullptr);  // the same feature: one node
  EXPECT_EQ(Data().Actions().Count(), 1);
  Data().StoreInfo("in feature");
  Data().StoreLookup(&current.Lookup, -1);
  Data().StoreLookup(&current.Lookup, -1);  // the same lookup: one node
  EXPECT_EQ(Data().LastFeature()->Actions().Count(), 2);
  Data().StoreLookupSub(&current.Sub);
  Data().StoreRuleMatch("outside");  // not inside a rule
  Data().StoreBeginContextRule(nullptr);
  Data().StoreRuleMatch("match 1");
  // Index 0 in place of -1 marks a call from a rule. It gets a node of its own under the match,
  // although the same lookup is already current further up.
  Data().StoreLookup(&current.Lookup, 0);
  Data().StoreLookupSub(&current.Sub);
  Data().StoreError("nested");
  // Closing the rule leaves the nested lookup and makes the outer one current again.
  // StoreLookupDone then steps out of that, which is why the next warning lands in the feature.
  Data().StoreEndContextRule();
  Data().StoreLookupDone();
  Data().StoreWarning("back in the feature");

  const TOTLFDebugFeature& feature = *Data().LastFeature();
  EXPECT_EQ(Children(feature), "Info: in feature\nKerning (PairAdjustment)\nWarning: back in the feature\n");
  // Display texts of the nodes along the path.
  const auto& lookup = static_cast<const TOTLFDebugActions&>(feature.Actions().Items(1));
  ASSERT_EQ(lookup.Actions().Count(), 1);
  const auto& sub = static_cast<const TOTLFDebugActions&>(lookup.Actions().Items(0));
  // The error comes from the rule match stored before any rule was open. It takes place 0 among
  // the children, so the rule is at 1.
  EXPECT_EQ(Children(sub), "Error: Failed to store substitution\nRule\n");
  const auto& rule = static_cast<const TOTLFDebugActions&>(sub.Actions().Items(1));
  const auto& match = static_cast<const TOTLFDebugActions&>(rule.Actions().Items(0));
  EXPECT_EQ(match.DisplayName(), "match 1");
  EXPECT_EQ(Children(match), "Kerning (PairAdjustment) (SequenceIndex = 0)\n");
  const auto& nested = static_cast<const TOTLFDebugActions&>(match.Actions().Items(0));
  EXPECT_EQ(Children(static_cast<const TOTLFDebugActions&>(nested.Actions().Items(0))), "Error: nested\n");
}

TEST_F(ShapingTrace, RemoveUnusedKeepsWhatRecordedSomething) {
  TCurrentSubtable used(fFont);
  TCurrentSubtable idle(fFont, "liga");
  // This feature gets a lookup and a subtable node but no glyph action, so the whole branch goes,
  // while the other stays for a single "no change".
  idle.Enter(Segment());
  used.Enter(Segment());
  TOTGPOSValue none;
  Segment().StoreSingle(0, nullptr, Char('A'), none);
  ASSERT_EQ(Data().Actions().Count(), 2);
  Data().RemoveUnused();
  ASSERT_EQ(Data().Actions().Count(), 1);
  EXPECT_EQ(Data().Actions().Items(0).DisplayName(), "Kerning (kern)");
  EXPECT_EQ(Segment().Items(0).LastAction()->DisplayName(), "Index 0 : A -> no change");
}

TEST_F(ShapingTrace, BreakPointStatesAndClearing) {
  fRun.ClearAndInit(true);
  fRun.AddText("A", nullptr, nullptr);
  TCurrentSubtable current(fFont);
  Segment().Start();
  const int32_t start = Data().InternalIndex();
  current.Enter(Segment());  // feature, lookup and subtable: three more nodes
  // Enter used start + 1 to start + 3, so no node has this number yet. The next one stored takes
  // it and reaches the break point.
  fRun.SetBreakPoint(start + 4);
  EXPECT_FALSE(fRun.AtBreakPoint());
  Data().StoreInfo("one more");
  EXPECT_TRUE(fRun.AtBreakPoint());
  // The break point moves back onto the lookup: the data node before it counts as processed, the
  // subtable after it as ignored.
  fRun.SetBreakPoint(start + 2);
  EXPECT_EQ(Data().BreakPointState(), bpsProcessed);
  EXPECT_EQ(Data().LastLookup()->BreakPointState(), bpsAtBreakPoint);
  EXPECT_EQ(Data().LastLookupSub()->BreakPointState(), bpsIgnored);
  fRun.SetBreakPoint(-1);
  EXPECT_EQ(Data().BreakPointState(), bpsNone);

  fRun.ClearAndInit(false);
  EXPECT_EQ(fRun.DebugRoot().Actions().Count(), 0);
  EXPECT_EQ(fRun.Count(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
