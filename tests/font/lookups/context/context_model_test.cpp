// The context rule model: the order and grouping used for writing, class
// removal, splitting, nested lookups and the explorer node.
#include <gtest/gtest.h>

#include "context_test_support.h"
#include "font/layout/context/coverage_table.h"
#include "font/lookups/explorer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class ContextModel : public context_test::ContextTest {};

std::string Names(const TContextRuleList& aRules) {
  std::string out;
  for (int32_t i = 0; i < aRules.Count(); ++i) out += (i ? " " : "") + aRules.Items(i).Name();
  return out;
}

TEST_F(ContextModel, SortGroupAndCoverage) {
  auto& sub = NewContextSub();
  TGlyphClass* starts[] = {S("b"), Class0(), S("a"), nullptr, Class0()};
  for (int32_t i = 0; i < 5; ++i) {
    TContextRule& rule = sub.Rules().AddRule();
    rule.SetName(std::to_string(i + 1));
    if (starts[i] != nullptr) rule.Input().Add(starts[i]);
  }
  sub.Rules().SortByClass();
  EXPECT_EQ(Names(sub.Rules()), "4 2 5 3 1");

  auto& unsorted = NewContextSub();
  for (const char* glyph : {"a", "b", "a"}) AddRule(unsorted, {}, {S(glyph)}, {});
  TClassTree tree;
  unsorted.Rules().GetClassTree(tree);
  EXPECT_EQ(tree.Count(), 3) << "only neighbours are merged";

  auto& coverage = NewContextSub();
  AddRule(coverage, {}, {C({"b", "c"})}, {});
  AddRule(coverage, {}, {C({"a", "b"})}, {});
  AddRule(coverage, {}, {Class0()}, {});
  TOpenTypeCoverageTable glyphs(&Set());
  coverage.BuildInputCoverage(glyphs);
  EXPECT_EQ(std::vector<GlyphID>(glyphs.begin(), glyphs.end()), (std::vector<GlyphID>{1, 2, 3}));
}

TEST_F(ContextModel, RemoveClassDropsTheRulesHoldingIt) {
  auto& sub = NewContextSub();
  TGlyphClass* removed = C({"a", "b"});
  TGlyphClass* excluded = C({"c", "d"});
  AddRule(sub, {S("x")}, {removed}, {S("c")});
  AddRule(sub, {}, {S("y")}, {removed});
  AddRule(sub, {}, {S("y")}, {});
  sub.InputExcl().Add(excluded);
  sub.RemoveClasses({removed});
  ASSERT_EQ(sub.Rules().Count(), 1);
  EXPECT_EQ(sub.Rules().Items(0).Input().Description(), "y");
  sub.RemoveClasses({excluded});
  EXPECT_EQ(sub.InputExcl().Count(), 0);
}

TEST_F(ContextModel, SplitMovesRulesWhoseClassesOverlap) {
  auto& sub = NewContextSub();
  AddRule(sub, {}, {C({"a", "b"})}, {});
  AddRule(sub, {}, {C({"b", "c"})}, {});
  AddRule(sub, {}, {S("d")}, {});
  sub.Parent()->SplitLargeSubTables();
  ASSERT_EQ(sub.Parent()->SubTables().Count(), 2);
  EXPECT_EQ(sub.Rules().Count(), 1);
  EXPECT_EQ(static_cast<TAbstractContextBaseLookupSub*>(sub.Parent()->SubTables().Items(1))->Rules().Count(), 2);
}

TEST_F(ContextModel, LookupsCallingEachOther) {
  auto& first = NewContextSub();
  auto& second = NewContextSub(15, nullptr);
  TAbstractFeatureSetLookup* single = Single("a", "a.alt");
  AddRule(first, {}, {S("a")}, {}, second.Parent());
  AddRule(second, {}, {S("a")}, {}, first.Parent());
  AddRule(second, {}, {S("b")}, {}, single);
  first.Parent()->ReferenceLookups(false);  // ends despite the cycle
  EXPECT_GE(second.Parent()->RefCount(), 1);

  TLookupList used;
  first.Parent()->GetUsedLookups(used, 1);
  EXPECT_EQ(used.Count(), 0);
  first.Parent()->GetUsedLookups(used, 2);
  ASSERT_EQ(used.Count(), 1);
  EXPECT_EQ(used.Items(0), second.Parent());
  first.Parent()->GetUsedLookups(used, 3);
  EXPECT_EQ(used.Count(), 3) << "the called lookups, and theirs";
}

// The reference counts are those of a walk along every path: a feature
// listed by n language systems counts each of its lookups n times, and every
// entry of a context lookup counts each call it makes; lookups calling each
// other stop once a count reaches 100.
TEST_F(ContextModel, ReferenceCountsFollowEveryPath) {
  auto& first = NewContextSub();
  auto& second = NewContextSub(15, nullptr);
  TAbstractFeatureSetLookup* single = Single("a", "a.alt");
  TAbstractFeatureSetLookup* unused = Single("b", "b.alt");
  AddRule(first, {}, {S("a")}, {}, single);
  AddRule(first, {}, {S("b")}, {}, single);
  AddRule(first, {}, {S("c")}, {}, second.Parent());
  AddRule(second, {}, {S("a")}, {}, single);
  TOpenTypeFeatureScript* latn = Set().Scripts().FindByTag(ScriptTag("latn"));
  ASSERT_NE(latn, nullptr);
  TOpenTypeFeature* calt = latn->DefaultLanguage()->Features().Items(0);
  for (const char* language : {"DEU ", "TRK "})
    Set().AddLanguage(*latn, LanguageTag(language))->Features().Add(calt);
  struct TCounts {
    int32_t First, Second, Single;
  };
  auto counts = [&] { return TCounts{first.Parent()->RefCount(), second.Parent()->RefCount(), single->RefCount()}; };
  // Three language systems enter the first lookup three times; each entry
  // calls the single lookup twice and the second lookup once, which calls
  // the single lookup once.
  Set().UpdateReferenceCounters();
  EXPECT_EQ(counts().First, 3);
  EXPECT_EQ(counts().Second, 3);
  EXPECT_EQ(counts().Single, 9);
  EXPECT_EQ(unused->RefCount(), 0);
  EXPECT_EQ(calt->RefCount(), 3);
  Set().MarkGlyphFlags(false);
  EXPECT_EQ(counts().Single, 9);
  EXPECT_EQ(unused->RefCount(), 0);

  // The second lookup calls the first back: around the cycle until the
  // first's count reaches 100; every entry of the second calls the single
  // lookup.
  AddRule(second, {}, {S("b")}, {}, first.Parent());
  for (TOpenTypeFeatureLanguage* language : latn->AllLanguages())
    if (!language->IsDefault()) language->Features().Clear();
  Set().UpdateReferenceCounters();
  EXPECT_EQ(counts().First, 100);
  EXPECT_EQ(counts().Second, 99);
  EXPECT_EQ(counts().Single, 2 * 99 + 99);
}

TEST_F(ContextModel, ExplorerNode) {
  auto& sub = NewContextSub();
  AddRule(sub, {S("x"), S("a")}, {S("b")}, {S("c"), S("d")}).SetName("Rule 1");
  AddRule(sub, {}, {S("y")}, {Class0()});
  TOTLFExplorerGroup group(nullptr, "group");
  sub.BuildExplorer(group, G("b"), nullptr);
  sub.BuildExplorer(group, G("d"), nullptr);
  ASSERT_EQ(group.Count(), 2);
  EXPECT_EQ(group.Items(0).DisplayName(), "Rule 1 -> Backtrack: a x Input: b Lookahead: c d");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
