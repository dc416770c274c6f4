// Chained-context subtables written by us, decoded by fontTools and applied
// by hb-shape: the format chosen for the rules, and what the rules do.
#include <gtest/gtest.h>

#include <functional>

#include "context_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using context_test::ShapedNames;

class ChainedContextWrite : public context_test::ContextTest {};

// The ChainContextSubst/ChainContextPos format fontTools decodes.
std::string FormatOf(const std::string& aOutput) {
  // The search text begins both ChainContextSubst and ChainContextPos, so one function serves both
  // tables. Only the first such subtable in the output is looked at.
  const size_t at = aOutput.find("<ChainContext");
  if (at == std::string::npos) return "none";
  const size_t format = aOutput.find("Format=\"", at);
  // The searched text Format=" is eight characters long, so the digit stands eight places after
  // its start.
  return aOutput.substr(format + 8, 1);
}

TEST_F(ChainedContextWrite, FormatsAndShaping) {
  // Each case fills an emptied feature set through build, names the format digit expected, and
  // pairs each text with the glyph names shaping should give.
  struct Case {
    const char* name;
    std::function<void(ChainedContextWrite&)> build;
    const char* format;
    std::vector<std::pair<std::string, std::string>> shapes;
  };
  const std::vector<Case> cases = {
      {"backtrack, input, lookahead of single glyphs",
       [](ChainedContextWrite& t) {
         TAbstractFeatureSetLookup* single = t.Single("b", "b.alt");
         t.AddRule(t.NewContextSub(), {t.S("a")}, {t.S("b")}, {t.S("c")}, single);
       },
       "3",
       {{"abc", "a b.alt c"}, {"ab", "a b"}, {"xbc", "x b c"}}},
      {"a second lookahead glyph",
       [](ChainedContextWrite& t) {
         // The only change from the case before is the lookahead d, and it moves the result from
         // format 3 to format 1.
         TAbstractFeatureSetLookup* single = t.Single("b", "b.alt");
         t.AddRule(t.NewContextSub(), {t.S("a")}, {t.S("b")}, {t.S("c"), t.S("d")}, single);
       },
       "1",
       {{"abcd", "a b.alt c d"}, {"abc", "a b c"}}},
      {"rules using class0",
       [](ChainedContextWrite& t) {
         auto& sub = t.NewContextSub();
         // This rule has to come first: "ac" takes it and gives a.alt. Its c also puts c in a
         // lookahead class, so class0 in the next rule covers b but not c. A lone "a" has nothing
         // after it and matches neither.
         t.AddRule(sub, {}, {t.S("a")}, {t.S("c")}, t.Single("a", "a.alt"));
         t.AddRule(sub, {}, {t.S("a")}, {t.Class0()}, t.Single("a", "x.alt"));
       },
       "2",
       {{"ac", "a.alt c"}, {"ab", "x.alt b"}, {"a", "a"}}},
      {"one rule of a class",
       [](ChainedContextWrite& t) {
         t.AddRule(t.NewContextSub(), {t.C({"x", "y"})}, {t.S("b")}, {}, t.Single("b", "b.alt"));
       },
       "3",
       {{"xb", "x b.alt"}, {"yb", "y b.alt"}, {"ab", "a b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one font, so the lookups and features of the case before must go or they
    // would be written and shaped too.
    Set().Clear(true);
    c.build(*this);
    std::vector<std::pair<std::string, std::string>> shapes;
    for (const auto& [text, expected] : c.shapes) shapes.push_back({text, "calt"});
    const std::string output = Check("GSUB", WriteTable(), shapes);
    EXPECT_NE(output.find("ots: ok\n"), std::string::npos) << output.substr(0, 400);
    EXPECT_EQ(FormatOf(output), c.format) << output.substr(output.find("--- ttx"), 3000);
    // Shaping results are numbered in the order the texts were passed in, so index i joins a
    // result to its expected names.
    for (size_t i = 0; i < c.shapes.size(); ++i)
      EXPECT_EQ(ShapedNames(output, static_cast<int32_t>(i)), c.shapes[i].second) << c.shapes[i].first;
  }
}

TEST_F(ChainedContextWrite, Format1RuleSetsFollowTheCoverage) {
  // Glyph "x" (5) before "b" (2): the coverage and the rule sets are sorted.
  auto& sub = NewContextSub();
  TAbstractFeatureSetLookup* single = Single("b", "b.alt");
  // The last argument is the input position where the substitution applies: b is second in "x b"
  // and first in the rule below.
  AddRule(sub, {}, {S("x"), S("b")}, {}, single, 1);
  AddRule(sub, {}, {S("b"), S("x")}, {}, single, 0);
  const std::string output = Check("GSUB", WriteTable(), {{"xb", "calt"}, {"bx", "calt"}, {"bb", "calt"}});
  EXPECT_EQ(FormatOf(output), "1");
  const std::string ttx = output.substr(output.find("--- ttx"));
  // The rule for x was added first, yet b has to be listed before it. Rule sets are matched to the
  // coverage by position, so both must be sorted alike.
  EXPECT_LT(ttx.find("<Glyph value=\"b\"/>"), ttx.find("<Glyph value=\"x\"/>")) << ttx.substr(0, 3000);
  EXPECT_EQ(ShapedNames(output, 0), "x b.alt");
  EXPECT_EQ(ShapedNames(output, 1), "b.alt x");
  EXPECT_EQ(ShapedNames(output, 2), "b b");
}

TEST_F(ChainedContextWrite, PositioningRuleCallsSingleAdjustment) {
  auto* kern = static_cast<TGPOSSingleLookup*>(Set().AddLookup(1));
  auto* single = static_cast<TGPOSSingleLookupSub*>(kern->AddSubTable());
  // Takes 100 off the advance of T. The lookup is reached through the rule, so "To" gives 500 -
  // 100 = 400 while "Ta" keeps 500.
  SetValue(single->AddRule(S("T")).Layers(), -100);
  auto& sub = NewContextSub<TGPOSChainedContextLookupSub>(5, "kern");
  AddRule(sub, {}, {S("T")}, {S("o")}, kern);
  const std::string output = Check("GPOS", WriteTable(), {{"To", "kern"}, {"Ta", "kern"}});
  EXPECT_NE(output.find("ots: ok\n"), std::string::npos) << output.substr(0, 400);
  EXPECT_NE(output.find("<ChainContextPos"), std::string::npos);
  EXPECT_EQ(ShapedNames(output, 0, true), "T=400 o=500");
  EXPECT_EQ(ShapedNames(output, 1, true), "T=500 a=500");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
