// Stored forms of context rules, their records and the context, chained
// context and reverse chaining subtables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/layout/context/reverse_chaining.h"
#include "font/lookups/context/context_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::vector<uint8_t> Bytes(TMemoryStream& aStream) {
  return std::vector<uint8_t>(aStream.Memory(), aStream.Memory() + aStream.Size());
}

// Fixture for saving a subtable, loading the form into another and comparing the two. Rules are
// compared as text, so a failure shows what differs.
class ContextStoredForms : public context_test::ContextTest {
 protected:
  // The subtable's form read into a new subtable of its lookup, references
  // resolved; the stream must be used up.
  template <class Sub>
  Sub& ReadBack(Sub& aSub, TMemoryStream& aForm, int32_t aVersion = 12) {
    // The copy is added to the lookup of the original and stays there beside it. The cast holds
    // because a lookup creates subtables of its own kind.
    auto& copy = *static_cast<Sub*>(aSub.Parent()->AddSubTable());
    aForm.SetPosition(0);
    copy.LoadFromProjectStreamLL13(aForm, aVersion);
    EXPECT_EQ(aForm.Position(), aForm.Size());
    // The form stores classes and lookups as ids, so the loaded rules are only usable once the ids
    // have been turned into objects.
    Set().ResolveReferences(nullptr);
    return copy;
  }
  // Gives name, backtrack, input in brackets and lookahead, then each substitution as
  // @position=lookup. An empty sequence leaves its place blank, which explains the double spaces
  // in expected texts.
  static std::string Describe(const TContextRule& aRule) {
    std::string text = aRule.Name() + ": " + aRule.BackTrack().Description() + " [" + aRule.Input().Description() +
                       "] " + aRule.LookAhead().Description();
    for (int32_t i = 0; i < aRule.SubstTables().Count(); ++i)
      text += " @" + std::to_string(aRule.SubstTables().Items(i).Sequence()) + "=" +
              aRule.SubstTables().Items(i).Table()->Name();
    return text;
  }
};

TEST_F(ContextStoredForms, SubtablesReadBackWhatTheyWrote) {
  TGSUBSingleLookup* toAlt = Single("a", "a.alt");
  toAlt->SetName("ToAlt");
  TGSUBSingleLookup* toX = Single("x", "x.alt");
  toX->SetName("ToX");
  auto& chained = NewContextSub<TGSUBChainedContextLookupSub>(15);
  AddRule(chained, {S("T")}, {S("a"), C({"b", "c"})}, {Class0()}, toAlt, 0).SetName("first");
  // Two lookups at the same position, to show that a rule's list of substitutions is stored in
  // full.
  AddRule(chained, {}, {S("x")}, {}, toX, 0).SubstTables().Add(toAlt, 0);
  chained.InputExcl().Add(C({"o", "d"}));
  auto& reverse = *static_cast<TGSUBRevChainingContextLookupSub*>(Set().AddLookup(17)->AddSubTable());
  reverse.Rule().Input().Add(S("b"));
  reverse.Rule().LookAhead().Add(S("c"));
  reverse.Rule().SubstTables().Add(toX, 0);
  // Ids have to be assigned before saving, because the forms refer to classes and lookups by them.
  Set().RebuildIds();

  TMemoryStream chainedForm;
  chained.SaveToProjectStreamLL14(chainedForm);
  auto& chainedCopy = ReadBack(chained, chainedForm);
  EXPECT_TRUE(chainedCopy.Matches(chained));
  EXPECT_EQ(Describe(chainedCopy.Rules().Items(0)), "first: T [a @b_c] @class0 @0=ToAlt");
  EXPECT_EQ(chainedCopy.InputExcl().Description(), "@o_d");
  TMemoryStream again;
  chainedCopy.SaveToProjectStreamLL14(again);
  // Writing the copy again must give the same bytes, which also covers stored values that Matches
  // might not compare.
  EXPECT_EQ(Bytes(again), Bytes(chainedForm));

  TMemoryStream reverseForm;
  reverse.SaveToProjectStreamLL14(reverseForm);
  auto& reverseCopy = ReadBack(reverse, reverseForm);
  EXPECT_EQ(Describe(reverseCopy.Rule()), Describe(reverse.Rule()));

  // The undo form of a subtable is its project form.
  TMemoryStream undo;
  chained.SaveToUndoStream(undo);
  EXPECT_EQ(Bytes(undo), Bytes(chainedForm));
  undo.SetPosition(0);
  // Cleared so that the match below can only come from the undo stream.
  chainedCopy.Rules().Clear();
  chainedCopy.LoadFromUndoStream(undo);
  Set().ResolveReferences(nullptr);
  EXPECT_TRUE(chainedCopy.Matches(chained));
}

TEST_F(ContextStoredForms, OldFormsHoldOneRuleAndAMarker) {
  TGSUBSingleLookup* toAlt = Single("a", "a.alt");
  S("b");
  Set().RebuildIds();
  // Read after RebuildIds, since the stream below must hold the ids that resolving will look up.
  const int32_t a = S("a")->Id();
  const int32_t b = S("b")->Id();
  // Version 7: name, comment, then one rule's body without name.
  TMemoryStream version7;
  // Two zeros for an empty name and comment, one backtrack class b, one input class a, no
  // lookahead, then one substitution given as lookup id and position 0.
  for (int32_t v : {0, 0, 1, b, 1, a, 0, 1, toAlt->Id234(), 0}) WriteInt32(version7, v);
  auto& chained = NewContextSub<TGSUBChainedContextLookupSub>(15);
  auto& copy = ReadBack(chained, version7, 7);
  ASSERT_EQ(copy.Rules().Count(), 1);
  // The old form has no rule name, so the rule gets one from its place in the list.
  EXPECT_EQ(Describe(copy.Rules().Items(0)), "Rule 1: b [a]  @0=" + toAlt->Name());

  // A reverse chaining subtable whose marker is not 1 holds no rule.
  TMemoryStream noRule;
  for (int32_t v : {0, 0, 0}) WriteInt32(noRule, v);
  auto& reverse = *static_cast<TGSUBRevChainingContextLookupSub*>(Set().AddLookup(17)->AddSubTable());
  // An input is added first, so that the count of 0 below proves that loading cleared the rule.
  reverse.Rule().Input().Add(S("b"));
  noRule.SetPosition(0);
  reverse.LoadFromProjectStreamLL13(noRule, 9);
  EXPECT_EQ(reverse.Rule().Input().Count(), 0);
  EXPECT_EQ(noRule.Position(), noRule.Size());
}

TEST_F(ContextStoredForms, CountsBeyondTheStreamAreRefused) {
  auto& chained = NewContextSub<TGSUBChainedContextLookupSub>(15);
  AddRule(chained, {}, {S("x")}, {});
  for (int32_t level = 0; level < 2; ++level) {
    TMemoryStream stream;
    // The first number is read as a count of over two thousand million entries in a stream of 20
    // bytes. It has to be refused by comparing it with what is left, before memory is set aside or
    // entries are added.
    for (int32_t v : {0x7FFFFFFF, 0, 0, 0, 0}) WriteInt32(stream, v);
    stream.SetPosition(0);
    // The first pass tries the count of the rule list, the second that of one rule's
    // substitutions.
    if (level == 0) {
      EXPECT_THROW(chained.Rules().LoadFromProjectStream(stream, 12), EReadError);
    } else {
      EXPECT_THROW(chained.Rules().Items(0).SubstTables().LoadFromProjectStream(stream, 12), EReadError);
    }
  }
  // The refused load has left the one existing rule in the list.
  EXPECT_EQ(chained.Rules().Count(), 1);
}

TEST_F(ContextStoredForms, LookupUndoPutsTouchedSubtablesBack) {
  TGSUBSingleLookup* toAlt = Single("a", "a.alt");
  toAlt->SetName("ToAlt");
  // The three subtables cover the three outcomes when b is deleted: this one loses its only rule,
  // the next loses one of two, and the last does not use b and stays whole.
  auto& gone = NewContextSub<TGSUBChainedContextLookupSub>(15);
  TAbstractFeatureSetLookup* lookup = gone.Parent();
  AddRule(gone, {S("b")}, {S("a")}, {}, toAlt).SetName("b first");
  auto& changed = *static_cast<TGSUBChainedContextLookupSub*>(lookup->AddSubTable());
  AddRule(changed, {}, {S("a")}, {S("b")}, toAlt).SetName("b after");
  AddRule(changed, {}, {S("a")}, {S("c")}, toAlt).SetName("c after");
  auto& kept = *static_cast<TGSUBChainedContextLookupSub*>(lookup->AddSubTable());
  AddRule(kept, {}, {S("a")}, {S("d")}, toAlt).SetName("d after");
  // Joins the rules of all subtables in order, so one comparison covers both their content and
  // their place.
  const auto describe = [&] {
    std::string text;
    for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables()) {
      const TContextRuleList& rules = static_cast<TGSUBChainedContextLookupSub*>(sub)->Rules();
      for (int32_t i = 0; i < rules.Count(); ++i) text += Describe(rules.Items(i)) + " | ";
    }
    return text;
  };
  const std::string before = describe();
  G("b")->MarkForDeletion();
  // The classes come first: a rule refers to glyphs through classes, so the lookup needs their
  // flags to find the rules affected.
  Set().GlyphClasses().CalculateClassDeletionFlags();
  lookup->CalculateDeletionFlags();
  Set().RebuildIds();

  TMemoryStream undo;
  // Saved after the flags are set and before the deletion, while the rules that will go are still
  // there.
  lookup->SaveToUndoStream(undo);
  lookup->DeleteMarkedGlyphs();
  ASSERT_EQ(describe(), "c after:  [a] c @0=ToAlt | d after:  [a] d @0=ToAlt | ");
  undo.SetPosition(0);
  lookup->LoadFromUndoStream(undo);
  // The restored rules are back in their former places, not added at the end.
  EXPECT_EQ(describe(), before);
  EXPECT_EQ(undo.Position(), undo.Size());

  TMemoryStream corrupt;
  // The 9 is a subtable index, and the lookup has only three subtables.
  for (int32_t v : {-1, -1, 1, 9}) WriteInt32(corrupt, v);
  corrupt.WriteBuffer("\1", 1);
  for (int32_t v : {0, 0, 0, 0, 0, 0, 0}) WriteInt32(corrupt, v);
  corrupt.SetPosition(0);
  try {
    lookup->LoadFromUndoStream(corrupt);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Undo/Redo stream error: Chain index out of bounds (9)");
  }
  // The bad index is refused without changing the rules already in the lookup.
  EXPECT_EQ(describe(), before);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
