// Context rules matched and applied in a segment: the subtable's rule loop,
// the match and its trace, the records against the rule's own match, the
// operating range and the nesting depth.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../apply_test_support.h"
#include "context_test_support.h"
#include "font/layout/context/reverse_chaining.h"
#include "font/lookups/gsub/gsub_single.h"
#include "font/layout/layout_test_support.h"
#include "rtl/format.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Notes each glyph it is applied at ("name@index/range"), and turns it into
// the output glyph when there is one.
class TRecordingSub : public layout_test::TTestSub {
 public:
  // The log is held by reference and the output glyph by plain pointer; both must outlive the
  // subtable. A null output makes it record without changing the glyph.
  TRecordingSub(TAbstractFeatureSetLookup* aParent, std::string& aLog, TGlyphContainer* aOutput)
      : TTestSub(aParent), fLog(aLog), fOutput(aOutput) {}
  bool ApplyAt(TScriptSegment& aSegment, int32_t aRunIndex, int32_t /*aAlternateIndex*/) override {
    // Logged before the throw and the substitution, so a failing call leaves its entry as well.
    // For example, "First@1/2 " is lookup First applied at run index 1 with an operating range of
    // two glyphs.
    fLog += Format("%s@%d/%d ", {Parent()->Name(), aRunIndex, aSegment.OperateRangeLength()});
    if (Throws) throw std::runtime_error("failed");
    if (fOutput != nullptr) aSegment.StoreSubstitutionSingle(aRunIndex, this, aSegment.Items(aRunIndex).Glyph(), fOutput);
    return true;
  }
  bool Throws = false;

 private:
  std::string& fLog;
  TGlyphContainer* fOutput;
};

class ContextApply : public apply_test::ApplyTestOf<context_test::ContextTest> {
 protected:
  // SegmentOf replaces the fixture's run, so a segment obtained earlier is gone after this call.
  TScriptSegment& Segment(std::initializer_list<const char*> aNames) {
    std::vector<TGlyphContainer*> glyphs;
    for (const char* name : aNames) glyphs.push_back(G(name));
    return SegmentOf(glyphs);
  }
  // A lookup in no feature whose one subtable records into fLog.
  TAbstractFeatureSetLookup* Recording(const std::string& aName, const char* aOutput = nullptr) {
    auto lookup = std::make_unique<layout_test::TSingleSubstLookup>(&Set());
    lookup->SetName(aName);
    // fSub points at the subtable of the latest call only. A test that wants to change a
    // particular recorder must do so before making the next one.
    fSub = static_cast<TRecordingSub*>(lookup->SubTables().Add(
        std::make_unique<TRecordingSub>(lookup.get(), fLog, aOutput != nullptr ? G(aOutput) : nullptr)));
    // The fixture keeps the lookup alive, since the rules are handed only a plain pointer to it.
    fLookups.push_back(std::move(lookup));
    return fLookups.back().get();
  }
  TAbstractContextBaseLookupSub& Context(const std::string& aName) {
    TAbstractContextBaseLookupSub& sub = NewContextSub(15, nullptr);
    sub.Parent()->SetName(aName);
    return sub;
  }

  // As Segment, in a run that keeps no trace.
  TScriptSegment& UntracedSegment(const std::vector<const char*>& aNames) {
    fRun = std::make_unique<TGlyphRun>(&fFont);
    // Tracing is switched off before the segment is added, so the segment and its glyphs are made
    // in a run that already keeps no trace.
    fRun->SetTraceEnabled(false);
    TScriptSegment& segment =
        fRun->Add(std::make_unique<TScriptSegment>(fRun.get(), LayoutTagValue("latn"), bcLeftToRight, nullptr));
    for (const char* name : aNames)
      segment.AddGlyphPositioning(std::make_unique<TGlyphPositioning>(&segment, G(name), nullptr, nullptr, -1));
    return segment;
  }

  std::string fLog;
  TRecordingSub* fSub = nullptr;
  std::vector<std::unique_ptr<TAbstractFeatureSetLookup>> fLookups;
};

TEST_F(ContextApply, AMatchIsTracedAndItsRecordsApplyAtTheirInputPositions) {
  TAbstractContextBaseLookupSub& sub = Context("Outer");
  // A record's number counts from the start of the input, not of the run. The input b c starts at
  // run index 1, so record 0 applies at 1 and record 1 at 2. The range is what remains of the two
  // input glyphs: 2, then 1.
  TContextRule& rule = AddRule(sub, {S("a")}, {S("b"), S("c")}, {S("d")}, Recording("First", "b.alt"), 0);
  rule.SubstTables().Add(Recording("Second", "c.alt"), 1);
  TScriptSegment& segment = Segment({"a", "b", "c", "d", "b", "c", "x"});
  Apply(*sub.Parent(), segment);
  // The second b c lacks its backtrack and lookahead. Each record may reach
  // the input from its position to the end, and no further.
  EXPECT_EQ(fLog, "First@1/2 Second@2/1 ");
  EXPECT_EQ(Names(segment), "a b.alt c.alt d b c x");
  // The range narrowed for the records is put back after the match; 0 is the value the segment had
  // before.
  EXPECT_EQ(segment.OperateRangeLength(), 0);
  EXPECT_EQ(Trace(segment),
            "Contextual Alternates (calt)\n"
            "  Outer (ChainingContext)\n"
            "    Subtable 1 (0)\n"
            "      Rule\n"
            "        Match index 1 : BackTrack: a Input: b c LookAhead: d\n"
            "          First (SingleSubstitution) (SequenceIndex = 0)\n"
            "             (0)\n"
            "              Index 1 : b -> b.alt\n"
            "          Second (SingleSubstitution) (SequenceIndex = 1)\n"
            "             (0)\n"
            "              Index 2 : c -> c.alt\n");
}

TEST_F(ContextApply, RulesAreTriedInOrderUntilOneMatches) {
  TAbstractContextBaseLookupSub& sub = Context("Outer");
  AddRule(sub, {}, {S("a")}, {});                     // input only: never matches
  AddRule(sub, {}, {S("a")}, {}, Recording("First"));  // applies
  AddRule(sub, {}, {S("a")}, {}, Recording("Later"));  // passed over
  TScriptSegment& segment = Segment({"a", "b", "a"});
  Apply(*sub.Parent(), segment);
  // The first rule is passed over without ending the search, the second applies at both a's, and
  // the third is not reached because the loop stops at a match.
  EXPECT_EQ(fLog, "First@0/1 First@2/1 ");
}

TEST_F(ContextApply, Class0MatchesGlyphsOfNoOtherClass) {
  TAbstractContextBaseLookupSub& sub = Context("Outer");
  // c is in a class of the ClassDef that no rule names.
  sub.InputExcl().Add(C({"c"}));
  AddRule(sub, {}, {Class0(), S("b")}, {}, Recording("First"));
  Apply(*sub.Parent(), Segment({"a", "b", "b", "b", "c", "b", "d", "b"}));
  // Only a and d are in no class: b is in one through the rule, c through the extra class. That
  // leaves the pairs starting at 0 and 6; "b b" and "c b" do not match.
  EXPECT_EQ(fLog, "First@0/2 First@6/2 ");
}

TEST_F(ContextApply, WithoutATraceTheSameRulesMatchAsTheRulesChange) {
  TAbstractContextBaseLookupSub& sub = Context("Outer");
  sub.InputExcl().Add(C({"c"}));
  TGlyphClass* ab = C({"a", "b"});
  AddRule(sub, {}, {S("a")}, {});  // input only: never matches
  AddRule(sub, {}, {ab, S("b")}, {}, Recording("AB"));
  AddRule(sub, {}, {Class0(), S("b")}, {}, Recording("Zero"));
  AddRule(sub, {S("b")}, {S("d")}, {}, Recording("D"));
  AddRule(sub, {}, {S("b")}, {}, Recording("B"));
  const std::vector<const char*> text = {"a", "b", "b", "b", "c", "b", "d", "b", "a", "d", "x", "b"};
  // The traced pass tries every rule in turn; the untraced one only those
  // whose first class can hold the glyph.
  const auto logOf = [&](bool aTraced) {
    // Both ways of shaping append to the same log, so it is emptied before each pass. The glyphs
    // are also set anew, which keeps one pass from affecting the next.
    fLog.clear();
    std::vector<TGlyphContainer*> glyphs;
    for (const char* name : text) glyphs.push_back(G(name));
    Apply(*sub.Parent(), aTraced ? SegmentOf(glyphs) : UntracedSegment(text));
    return fLog;
  };
  const auto expectSame = [&](const char* aStep) {
    SCOPED_TRACE(aStep);
    const std::string traced = logOf(true);
    // Without this check two empty logs would compare equal and the step would prove nothing.
    EXPECT_FALSE(traced.empty());
    EXPECT_EQ(logOf(false), traced);
  };
  expectSame("as made");
  // The edit goes through the class and not through the rule or the subtable, yet the untraced
  // pass has to notice it.
  ab->Glyphs().Add(G("d"));
  expectSame("a glyph added to a first class");
  // Rule 2 is the one starting with class0. Moved to the front, it pushes the input-only rule to
  // index 1, which is the rule whose first class is swapped further down.
  sub.Rules().Move(2, 0);
  expectSame("class0 rule first");
  ab->Glyphs().Delete(0);
  expectSame("a glyph taken from a first class");
  sub.Rules().Items(1).Input().Delete(0);
  sub.Rules().Items(1).Input().Insert(0, S("x"));
  expectSame("a first class swapped");
  sub.Rules().Delete(0);
  expectSame("a rule deleted");
  AddRule(sub, {}, {S("x")}, {S("b")}, Recording("X"));
  expectSame("a rule added");
  // The class object stays in its rule and only its kind changes, so an index that watched only
  // the glyph list would miss this.
  ab->SetSource(gcsSystem);
  expectSame("a first class made class0");
  ab->SetSource(gcsUser);
  expectSame("a first class made a user class again");
  sub.Rules().Items(0).Input().Clear();
  expectSame("a rule's input emptied");
  sub.Rules().Clear();
  // With no rules left the log is rightly empty. expectSame cannot be used here, as it demands a
  // traced log with entries.
  EXPECT_EQ(logOf(false), "");
}

// Without a trace a lookup tries at a glyph only the subtables that can act
// there, in their order: the same subtables act as with the trace, whatever
// becomes of the subtables and their rules.
TEST_F(ContextApply, WithoutATraceTheSameSubtablesActAsTheSubtablesChange) {
  TAbstractContextBaseLookupSub& first = Context("Outer");
  TAbstractFeatureSetLookup& lookup = *first.Parent();
  TGlyphClass* ab = C({"a", "b"});
  AddRule(first, {}, {ab, S("c")}, {}, Recording("AB"));
  auto& second = *static_cast<TAbstractContextBaseLookupSub*>(lookup.AddSubTable());
  AddRule(second, {}, {S("c")}, {S("a")}, Recording("C"));
  AddRule(second, {}, {S("a")}, {S("d")}, Recording("AD"));
  // A subtable of another kind, which may act at any glyph ("Outer@i").
  lookup.SubTables().Add(std::make_unique<TRecordingSub>(&lookup, fLog, nullptr));
  const std::vector<const char*> text = {"a", "c", "b", "c", "a", "d", "x", "c", "d", "b"};
  const auto logOf = [&](bool aTraced) {
    fLog.clear();
    std::vector<TGlyphContainer*> glyphs;
    for (const char* name : text) glyphs.push_back(G(name));
    Apply(lookup, aTraced ? SegmentOf(glyphs) : UntracedSegment(text));
    return fLog;
  };
  const auto expectSame = [&](const char* aStep) {
    SCOPED_TRACE(aStep);
    const std::string traced = logOf(true);
    // Makes sure the recording subtable had its turn in the traced pass, so that the comparison
    // covers it along with the context subtables.
    EXPECT_NE(traced.find("Outer@"), std::string::npos);
    EXPECT_EQ(logOf(false), traced);
  };
  expectSame("as made");
  ab->Glyphs().Add(G("x"));
  expectSame("a glyph added to a first class");
  AddRule(second, {}, {Class0(), S("d")}, {}, Recording("Zero"));
  expectSame("a rule starting with class0");
  // Index 2 is the class0 rule just added, after the rules for C and AD.
  second.Rules().Delete(2);
  expectSame("that rule deleted");
  lookup.SubTables().Exchange(0, 1);
  expectSame("two subtables exchanged");
  // After the exchange index 0 is the subtable that second refers to. It is destroyed here, so
  // that reference must not be used any more.
  lookup.SubTables().Delete(0);
  expectSame("a subtable deleted");
  auto& third = *static_cast<TAbstractContextBaseLookupSub*>(lookup.AddSubTable());
  AddRule(third, {}, {S("d")}, {}, Recording("D"));
  expectSame("a subtable added after the one of another kind");
  // The order becomes first, third, recorder. The new rule on d now gets its turn before the
  // recorder, which accepts any glyph it is tried at.
  lookup.SubTables().Exchange(1, 2);
  expectSame("the one of another kind last again");
}

// The index is looked at once, and again only after an edit of this font's
// layout model: other fonts' edits do not count.
TEST_F(ContextApply, ShapingAgainWithoutAnEditDoesNotLookAtTheRules) {
  TAbstractContextBaseLookupSub& sub = Context("Outer");
  TGlyphClass* ab = C({"a", "b"});
  AddRule(sub, {}, {ab, S("b")}, {}, Recording("AB"));
  // Shapes without a trace, since only that pass narrows the rules by their first class. The
  // segment is new each time, but the subtable and what it remembers stay.
  const auto shape = [&] {
    fLog.clear();
    Apply(*sub.Parent(), UntracedSegment({"a", "b", "x", "b", "b", "d", "b"}));
    return fLog;
  };
  EXPECT_EQ(shape(), "AB@0/2 AB@3/2 ");
  EXPECT_EQ(sub.FirstIndexChecks(), 1);
  for (int32_t i = 0; i < 5; ++i) {
    // The edit touches a different font's layout model, so the count of checks must still be 1
    // after all five rounds.
    EditAnotherFontsLayout();
    EXPECT_EQ(shape(), "AB@0/2 AB@3/2 ");
  }
  EXPECT_EQ(sub.FirstIndexChecks(), 1);
  ab->Glyphs().Add(G("d"));
  // With d in the class, the pair "d b" at index 5 matches too. This pass looks at the rules again
  // and the next one does not, which brings the count to 2.
  EXPECT_EQ(shape(), "AB@0/2 AB@3/2 AB@5/2 ");
  EXPECT_EQ(shape(), "AB@0/2 AB@3/2 AB@5/2 ");
  EXPECT_EQ(sub.FirstIndexChecks(), 2);
}

TEST_F(ContextApply, SkippedGlyphsAreNoPartOfTheSequence) {
  G("x")->SetOTType(gotMark);
  TAbstractContextBaseLookupSub& sub = Context("Outer");
  sub.Parent()->SetFlags(0x0008);
  // Record 1 means the second matched glyph, not the next glyph of the run. The mark at index 1 is
  // skipped, so b is found at run index 2, and the range left is one glyph.
  AddRule(sub, {}, {S("a"), S("b")}, {}, Recording("Second"), 1);
  TScriptSegment& segment = Segment({"a", "x", "b", "x"});
  Apply(*sub.Parent(), segment);
  EXPECT_EQ(fLog, "Second@2/1 ");
  // Without the flag the mark stands between them.
  fLog.clear();
  sub.Parent()->SetFlags(0);
  Apply(*sub.Parent(), Segment({"a", "x", "b"}));
  EXPECT_EQ(fLog, "");
}

TEST_F(ContextApply, AnOuterOperatingRangeLimitsTheInputLength) {
  TAbstractContextBaseLookupSub& sub = Context("Outer");
  AddRule(sub, {}, {S("a"), S("b"), S("c")}, {}, Recording("First"));
  TScriptSegment& segment = Segment({"a", "b", "c"});
  // Set by hand, as an outer rule would set it for a nested lookup. The three-glyph input does not
  // fit into two, although the segment itself holds all of it; with 3 it fits, and the range is
  // unchanged afterwards.
  segment.SetOperateRangeLength(2);
  EXPECT_FALSE(sub.ApplyAt(segment, 0, 0));
  segment.SetOperateRangeLength(3);
  EXPECT_TRUE(sub.ApplyAt(segment, 0, 0));
  EXPECT_EQ(segment.OperateRangeLength(), 3);
}

TEST_F(ContextApply, ARecordBeyondTheInputIsReportedAndTheOthersApply) {
  TAbstractContextBaseLookupSub& sub = Context("Outer");
  // The input has two glyphs, so position 3 lies outside it, even though the run does have a glyph
  // at index 3. The record is reported and skipped, and the one after it still applies.
  TContextRule& rule = AddRule(sub, {}, {S("a"), S("b")}, {}, Recording("Far"), 3);
  rule.SubstTables().Add(Recording("Near"), 1);
  TScriptSegment& segment = Segment({"a", "b", "c", "d"});
  Apply(*sub.Parent(), segment);
  EXPECT_EQ(fLog, "Near@1/1 ");
  EXPECT_NE(Trace(segment).find("Far - Sequence index out of bounds 3"), std::string::npos);
}

TEST_F(ContextApply, LaterRecordsApplyAgainstTheOuterMatchAfterANestedContextMatched) {
  // lookup INNER { sub b' lookup SUBB c; } called by
  // sub a b' lookup INNER c' lookup SUBC;
  TAbstractContextBaseLookupSub& inner = Context("Inner");
  AddRule(inner, {}, {S("b")}, {S("c")}, Recording("SubB", "b.alt"));
  TAbstractContextBaseLookupSub& outer = Context("Outer");
  TContextRule& rule = AddRule(outer, {S("a")}, {S("b"), S("c")}, {}, inner.Parent(), 0);
  // Runs after the inner context has made a match of its own, the single glyph b. Position 1 must
  // still be read from the outer match b c, giving run index 2; read from the inner match it would
  // be out of bounds.
  rule.SubstTables().Add(Recording("SubC", "c.alt"), 1);
  TScriptSegment& segment = Segment({"a", "b", "c"});
  Apply(*outer.Parent(), segment);
  EXPECT_EQ(Names(segment), "a b.alt c.alt");
  EXPECT_EQ(fLog, "SubB@1/1 SubC@2/1 ");
  EXPECT_EQ(Trace(segment).find("out of bounds"), std::string::npos);
}

TEST_F(ContextApply, ContextLookupsCallingEachOtherStopAtTheDepthBound) {
  TAbstractContextBaseLookupSub& first = Context("First");
  TAbstractContextBaseLookupSub& second = Context("Second");
  // The two rules call each other at the same glyph without using it up, so only the depth bound
  // ends the recursion. It leaves an error in the trace, and the depth is back at 0 afterwards.
  AddRule(first, {}, {S("a")}, {}, second.Parent());
  AddRule(second, {}, {S("a")}, {}, first.Parent());
  TScriptSegment& segment = Segment({"a"});
  Apply(*first.Parent(), segment);
  EXPECT_NE(Trace(segment).find("Context depth overrun. Be aware of infinite recursion."), std::string::npos);
  EXPECT_EQ(segment.Depth(), 0);
  EXPECT_EQ(segment.OperateRangeLength(), 0);
}

TEST_F(ContextApply, DepthAndOperatingRangeComeBackWhenANestedLookupThrows) {
  TAbstractContextBaseLookupSub& inner = Context("Inner");
  AddRule(inner, {}, {S("a")}, {}, Recording("Failing"));
  // Must be set before another Recording call, which would point fSub at a different subtable.
  fSub->Throws = true;
  TAbstractContextBaseLookupSub& outer = Context("Outer");
  AddRule(outer, {}, {S("a"), S("b")}, {}, inner.Parent());
  TScriptSegment& segment = Segment({"a", "b"});
  EXPECT_THROW(Apply(*outer.Parent(), segment), std::runtime_error);
  EXPECT_EQ(fLog, "Failing@0/1 ");
  // The exception passes through the inner and the outer context. Both must undo their depth and
  // range on the way out, or the segment would be left narrowed for later lookups.
  EXPECT_EQ(segment.Depth(), 0);
  EXPECT_EQ(segment.OperateRangeLength(), 0);
  EXPECT_FALSE(segment.RunModeIsReverse());
}

class ReverseChainingApply : public ContextApply {
 protected:
  // Replaces a by a.alt and b by b.alt before the lookahead classes.
  TGSUBRevChainingContextLookupSub& NewRev(std::initializer_list<const char*> aLookAhead) {
    TAbstractFeatureSetLookup* lookup = Set().AddLookup(17);
    lookup->SetName("Reverse");
    auto& sub = *static_cast<TGSUBRevChainingContextLookupSub*>(lookup->AddSubTable());
    TGSUBSingleLookup* single = Single("a", "a.alt");
    single->SetName("Alternates");
    // Adds b to b.alt beside the a to a.alt already in the subtable, so one lookup covers both
    // replacements.
    TGSUBSimpleItem& item = static_cast<TGSUBSingleLookupSub*>(single->SubTables().Items(0))->Items().AddItem();
    item.Input().Add(S("b"));
    item.Output().Add(S("b.alt"));
    // No input is set on the rule. The match trace still shows an input glyph, taken from what the
    // called substitution covers.
    for (const char* name : aLookAhead) sub.Rule().LookAhead().Add(S(name));
    sub.Rule().SubstTables().Add(single, -1);
    return sub;
  }
};

TEST_F(ReverseChainingApply, RunsFromTheEndSoReplacementsServeAsLookahead) {
  struct Case {
    std::initializer_list<const char*> LookAhead;
    std::initializer_list<const char*> Text;
    const char* Shaped;
  };
  const Case cases[] = {
      {{"c"}, {"a", "b", "c"}, "a b.alt c"},  // b.alt is no c
      {{"c"}, {"a", "c", "b"}, "a.alt c b"},
      {{"b"}, {"b", "b", "b"}, "b b.alt b"},  // rsub b' b by b.alt
  };
  for (const Case& c : cases) {
    TGSUBRevChainingContextLookupSub& sub = NewRev(c.LookAhead);
    TScriptSegment& segment = Segment(c.Text);
    // Worked from the end for "b b b": index 2 has nothing after it and stays, index 1 has b after
    // it and becomes b.alt, and index 0 then sees b.alt, which is not b. Going forward, index 0
    // would have been replaced as well.
    Apply(*sub.Parent(), segment);
    EXPECT_EQ(Names(segment), c.Shaped);
    EXPECT_FALSE(segment.RunModeIsReverse());
    EXPECT_EQ(segment.Depth(), 0);
  }
  TScriptSegment& segment = Segment({"a", "b", "c"});
  Apply(*NewRev({"c"}).Parent(), segment);
  EXPECT_NE(Trace(segment).find("Match index 1 : Input: b LookAhead: c"), std::string::npos);
}

TEST_F(ReverseChainingApply, OnlySingleSubstitutionsMayBeCalled) {
  // An empty lookahead sets no condition, so a is replaced although c follows it.
  TGSUBRevChainingContextLookupSub& sub = NewRev({});
  // The recorder is refused and reported, but the valid substitution stored before it still
  // applies.
  sub.Rule().SubstTables().Add(Recording("Recorder"), -1);
  TScriptSegment& segment = Segment({"a", "c"});
  Apply(*sub.Parent(), segment);
  EXPECT_EQ(Names(segment), "a.alt c");
  EXPECT_NE(Trace(segment).find("Invalid substitution table Recorder as only single substitution tables are "
                                "supported here"),
            std::string::npos);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
