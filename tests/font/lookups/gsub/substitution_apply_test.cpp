// Single, multiple, alternate and ligature substitution applied to a segment
// of glyphs.
#include <gtest/gtest.h>

#include <set>

#include "apply_test_support.h"
#include "font/layout/model/lookup.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using gsub_test::ApplyTest;

class SubstitutionApply : public ApplyTest {};

TEST_F(SubstitutionApply, SingleMapsClassesByPositionAndTakesTheFirstRuleOfAGlyph) {
  struct Case {
    std::vector<const char*> Output;
    const char* Input;
    const char* Expected;
  };
  const Case cases[] = {
      {{"A", "B", "C"}, "b", "B"},
      {{"X"}, "c", "X"},
      // Position 2 is beyond the output class: its first glyph.
      {{"A", "B"}, "c", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expected);
    auto& sub = NewSub<TGSUBSingleLookupSub>(11);
    AddRule(sub, {C({"a", "b", "c"})}, {C(c.Output)});
    Segment({c.Input, "f"});
    Apply(sub);
    EXPECT_EQ(Names(), std::string(c.Expected) + " f");
  }

  // Two rules for one glyph: the earlier one, as the written font has it.
  auto& sub = NewSub<TGSUBSingleLookupSub>(11);
  AddRule(sub, {S("a")}, {S("A")});
  AddRule(sub, {S("a")}, {S("X")});
  Segment({"a", "b", "a"});
  fSegment->Items(2).IncludeGSUB = false;
  Apply(sub);
  EXPECT_EQ(Names(), "A b a");
  EXPECT_NE(Trace().find("a -> A"), std::string::npos) << Trace();
}

TEST_F(SubstitutionApply, MultipleInsertsTheSequenceOfTheInputsPosition) {
  auto& sub = NewSub<TGSUBMultipleLookupSub>(12);
  AddRule(sub, {C({"a", "b"})}, {C({"x1", "x2"}), S("y")});
  AddRule(sub, {S("b")}, {S("X")});
  AddRule(sub, {S("c")}, {});
  Segment({"b", "f", "a", "c", "f"});
  Apply(sub);
  // A deletion is allowed but warned about.
  EXPECT_EQ(Names(), "x2 y f x1 y f");
  EXPECT_NE(Trace().find("is used as delete"), std::string::npos) << Trace();
}

// The glyph after a deleted one moves into its place and is still processed
// by the lookup: consecutive deletions all happen.
TEST_F(SubstitutionApply, MultipleDeletionsDoNotSkipTheNextGlyph) {
  auto& sub = NewSub<TGSUBMultipleLookupSub>(12);
  AddRule(sub, {S("a")}, {S("x1"), S("y")});
  AddRule(sub, {S("c")}, {});
  Segment({"c", "c", "a", "c", "f", "c"});
  Apply(sub);
  EXPECT_EQ(Names(), "x1 y f");
  EXPECT_EQ(Trace().find("Illegal run index update"), std::string::npos) << Trace();
}

TEST_F(SubstitutionApply, AlternateTakesTheChosenAlternateOfTheFirstRuleThatHasIt) {
  auto& sub = NewSub<TGSUBAlternateLookupSub>(13);
  AddRule(sub, {S("a")}, {S("a.alt1"), S("a.alt2")});
  const char* const expected[] = {"a.alt1", "a.alt2", "a"};
  for (int32_t index = 0; index < 3; ++index) {
    Segment({"a"});
    Apply(sub, "salt", index);
    EXPECT_EQ(Names(), expected[index]) << index;
  }
  // The earlier of two rules wins; lacking the alternate, it is passed over.
  auto& two = NewSub<TGSUBAlternateLookupSub>(13);
  AddRule(two, {S("a")}, {S("x")});
  AddRule(two, {S("a")}, {S("y"), S("X")});
  Segment({"a"});
  Apply(two, "salt", 1);
  EXPECT_EQ(Names(), "X");
  Segment({"a"});
  Apply(two, "salt", 0);
  EXPECT_EQ(Names(), "x");
  // A rule of several glyphs per alternate gives the alternate's first glyph.
  auto& wide = NewSub<TGSUBAlternateLookupSub>(13);
  AddRule(wide, {S("a")}, {C({"x1", "x2"}), C({"y1", "y2"})});
  Segment({"a"});
  Apply(wide, "salt", 1);
  EXPECT_EQ(Names(), "y1");

  // 'rand' draws among the rule's alternates, whatever index is passed.
  std::set<std::string> seen;
  for (int32_t i = 0; i < 40; ++i) {
    Segment({"a"});
    Apply(sub, "rand", 5);
    seen.insert(Names());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"a.alt1", "a.alt2"}));
}

TEST_F(SubstitutionApply, LigatureMatchesComponentsByClassPosition) {
  auto& sub = NewSub<TGSUBLigatureLookupSub>(14);
  AddRule(sub, {C({"a", "b"}), C({"c", "e"})}, {C({"A", "B", "C", "X"})});
  Segment({"b", "e", "a", "c"});
  Apply(sub);
  // b e is combination 1 x 2 + 1.
  EXPECT_EQ(Names(), "X A");
  EXPECT_EQ(Trace().find("mismatch"), std::string::npos);

  auto& fewer = NewSub<TGSUBLigatureLookupSub>(14);
  AddRule(fewer, {C({"a", "b"}), C({"c", "e"})}, {C({"x", "y", "X"})});
  Segment({"b", "e"});
  Apply(fewer);
  EXPECT_EQ(Names(), "x");
  EXPECT_NE(Trace().find("Ligature number of input and output items mismatch; using first output glyph"),
            std::string::npos);
}

// What the preview shows is what the saved font does: a subtable shapes
// alike before and after its preparation for writing, and once written and
// read back. A class rule listing a glyph (or a ligature's sequence) again
// applies its first entry; the later ones never apply and are not written.
TEST_F(SubstitutionApply, ThePreviewIsWhatTheWrittenSubtableDoes) {
  using TClasses = std::vector<std::vector<const char*>>;
  struct Case {
    int32_t Kind;
    TClasses Input;
    TClasses Output;
    std::vector<const char*> Text;
    const char* Shaped;
  };
  const Case cases[] = {
      {11, {{"a", "b", "a"}}, {{"A", "B", "C"}}, {"a", "b", "c"}, "A B c"},
      {11, {{"a"}}, {{"A", "B", "C"}}, {"a", "b"}, "A b"},
      {11, {{"a", "b", "a", "a"}}, {{"X"}}, {"a", "b"}, "X X"},
      {12, {{"a", "b", "a"}}, {{"x"}, {"y1", "y2", "y"}}, {"a", "b"}, "x y1 x y2"},
      {13, {{"a", "b", "a"}}, {{"x"}, {"y"}}, {"a", "b"}, "x x"},
      {14, {{"f", "l", "f"}, {"i"}}, {{"f_i", "f_l", "fj"}}, {"f", "i", "l", "i"}, "f_i f_l"},
      {14, {{"f"}, {"i", "l", "i"}}, {{"A", "B", "C"}}, {"f", "i", "f", "l"}, "A B"},
      {14, {{"f", "f"}, {"i", "l", "i"}}, {{"A", "B", "C", "X", "V", "j"}}, {"f", "i", "f", "l"}, "A B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shaped);
    auto& sub = NewSub<TAbstractGSUBSimpleLookupSub>(c.Kind);
    TGSUBSimpleItem& rule = sub.Items().AddItem();
    for (const auto& glyphs : c.Input) rule.Input().Add(C(glyphs));
    for (const auto& glyphs : c.Output) rule.Output().Add(C(glyphs));
    const std::vector<std::string> text(c.Text.begin(), c.Text.end());
    const auto shaped = [&](TAbstractGSUBSimpleLookupSub& aSub) {
      Segment(text);
      Apply(aSub, "liga");
      return Names();
    };
    EXPECT_EQ(shaped(sub), c.Shaped) << "preview";
    sub.PrepareForFontSave();
    EXPECT_EQ(shaped(sub), c.Shaped) << "prepared: " << gsub_test::Rules(sub);
    auto& back = NewSub<TAbstractGSUBSimpleLookupSub>(c.Kind);
    Read(back, Write(sub));
    EXPECT_EQ(shaped(back), c.Shaped) << "written: " << gsub_test::Rules(back);
  }
}

TEST_F(SubstitutionApply, LigatureReachesOverSkippedGlyphsButNotAcrossLigatures) {
  Glyph("dotaccent", gotMark);
  for (const uint16_t flags : {uint16_t{0}, kLookupFlagIgnoreMarks}) {
    SCOPED_TRACE(flags);
    auto& sub = NewSub<TGSUBLigatureLookupSub>(14);
    sub.Parent()->SetFlags(flags);
    AddRule(sub, {S("f"), S("f"), S("i")}, {S("f_f_i")});
    AddRule(sub, {S("f"), S("i")}, {S("f_i")});
    Segment({"f", "dotaccent", "i", "f", "f", "i"});
    Apply(sub);
    // The longer rule comes first; a mark between components ligates only
    // when the lookup skips marks.
    EXPECT_EQ(Names(), flags == 0 ? "f dotaccent i f_f_i" : "f_i dotaccent f_f_i");
  }

  // Components that belong to different earlier ligatures stay apart; those
  // of one component of one ligature ligate.
  auto& sub = NewSub<TGSUBLigatureLookupSub>(14);
  AddRule(sub, {S("f"), S("i")}, {S("f_i")});
  Segment({"f", "i", "f", "i"});
  fSegment->Items(0).SetLigatureIndex(3);
  fSegment->Items(0).SetComponentIndex(1);
  fSegment->Items(1).SetLigatureIndex(4);
  fSegment->Items(1).SetComponentIndex(1);
  fSegment->Items(2).SetLigatureIndex(5);
  fSegment->Items(2).SetComponentIndex(2);
  fSegment->Items(3).SetLigatureIndex(5);
  fSegment->Items(3).SetComponentIndex(2);
  Apply(sub);
  EXPECT_EQ(Names(), "f i f_i");
}

TEST_F(SubstitutionApply, LigatureMatchingFollowsChangedRulesAndClasses) {
  // A subtable applied again after its rules or their first classes
  // changed matches as a new subtable of the same rules would.
  auto& sub = NewSub<TGSUBLigatureLookupSub>(14);
  TGlyphClass* firsts = C({"a", "b"});
  AddRule(sub, {firsts, S("c")}, {S("A")});
  Segment({"a", "c", "e", "c"});
  Apply(sub);
  EXPECT_EQ(Names(), "A e c");
  firsts->Glyphs().Add(G("e"));
  Segment({"a", "c", "e", "c"});
  Apply(sub);
  EXPECT_EQ(Names(), "A A");
  firsts->Glyphs().Delete(0);
  Segment({"a", "c", "e", "c"});
  Apply(sub);
  EXPECT_EQ(Names(), "a c A");
  // A rule ahead of the others for the same first glyph wins.
  TGSUBSimpleItem& ahead = AddRule(sub, {S("e"), S("c")}, {S("X")});
  sub.Items().Move(sub.Items().Count() - 1, 0);
  Segment({"a", "c", "e", "c"});
  Apply(sub);
  EXPECT_EQ(Names(), "a c X");
  // A rule whose first class is swapped for another.
  ahead.Input().Delete(0);
  ahead.Input().Insert(0, S("a"));
  Segment({"a", "c", "e", "c"});
  Apply(sub);
  EXPECT_EQ(Names(), "X A");
  sub.Items().Clear();
  Segment({"a", "c", "e", "c"});
  Apply(sub);
  EXPECT_EQ(Names(), "a c e c");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
