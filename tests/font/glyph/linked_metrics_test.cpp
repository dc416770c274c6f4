/*
 * Tests the expressions that link a glyph's side bearings and width to other glyphs.
 * TBasicExpression parses a text, asks a callback for each metric it names, and reports success
 * from Process and a whole number from Value. The first two tests give it TFakeResolver, one
 * checking results and the other the exact calls made. The last evaluates an expression through a
 * real composite glyph and checks how far its components move.
 */
#include "font/glyph/linked_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/glyph/composite_member.h"
#include "font/glyph/outline_metrics.h"
#include "outline_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Knows lsb(a) = 7, aw(n) = 3 and self() = 100; records every call as
// "function[param|param]".
struct TFakeResolver {
  // Holds the calls in the order they were made, including those the resolver rejects.
  std::vector<std::string> Calls;
  TBasicExpressionCallback Callback() {
    // The lambda captures this, so the resolver must outlive the expression that uses it. The
    // tests declare it first for that reason.
    return [this](TBasicExpression*, TExpressionDestination, const std::string& aFunction,
                  const std::vector<std::string>& aParams, bool& aValid, double& aValue) {
      // Recorded before the answer is chosen. A call without parameters and one with a single
      // empty parameter both read "lsb[]".
      std::string call = aFunction + "[";
      for (size_t i = 0; i < aParams.size(); ++i) call += (i > 0 ? "|" : "") + aParams[i];
      Calls.push_back(call + "]");
      const std::vector<std::string> a{"a"};
      const std::vector<std::string> n{"n"};
      aValid = true;
      // An empty function name is how a bare glyph name arrives: "a+10" asks for [a], gets 7 and
      // ends at 17.
      if ((aFunction == "lsb" || aFunction.empty()) && aParams == a) {
        aValue = 7;
      } else if (aFunction == "aw" && aParams == n) {
        aValue = 3;
      } else if (aFunction == "self" && aParams.empty()) {
        // Stands for the current value in the relative forms, so "+=10" gives 100 + 10 = 110 and
        // "-=10" gives 90.
        aValue = 100;
      } else {
        // An invalid answer makes the whole expression fail, as "lsb(b)" shows.
        aValid = false;
      }
    };
  }
};

TEST(BasicExpression, ValuesAndFailures) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  // Rounding is half to even and comes at the end: 7/2 = 3.5 gives 4, 5/2 = 2.5 gives 2, and 1.5*2
  // stays 3. Spaces are skipped but a tab is an error, function names are case-sensitive, and a
  // result beyond the 32-bit range fails.
  const Case cases[] = {
      {"2*(3+4)", true, 14},    {"7/2", true, 4},          {"5/2", true, 2},           {"round(2.5)", true, 2},
      {"round(3.5)", true, 4},  {" 1 + 2 ", true, 3},      {"1.5*2", true, 3},         {"-(2)-+1", true, -3},
      {"abs(-3)", true, 3},     {"min(3, 2)", true, 2},    {"max(1,2)", true, 2},      {"lsb(a)*2", true, 14},
      {"=lsb(a)", true, 7},     {"a+10", true, 17},        {"+=10", true, 110},        {"-=10", true, 90},
      {"\"a\"", true, 7},       {"lsb( a )", true, 7},     {"lsb(\"a\")", true, 7},    {"1/0", false, 0},
      {"lsb(a)+", false, 0},    {"aw(n) 5", false, 0},     {"min(1 2)", false, 0},     {"Min(1,2)", false, 0},
      {"lsb(1)", false, 0},     {"lsb(a", false, 0},       {"lsb(\"a)", false, 0},     {"\"a", false, 0},
      {"(1", false, 0},         {"1\t+2", false, 0},       {"", false, 0},             {"lsb(b)", false, 0},
      {"1 ?", false, 0},        {"99999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TFakeResolver resolver;
    TBasicExpression expression(resolver.Callback(), edLSB);
    EXPECT_EQ(expression.Process(c.text), c.ok);
    // For failing cases the value column is only a filler and is not compared.
    if (c.ok) {
      EXPECT_EQ(expression.Value(), c.value);
    }
  }
}

TEST(BasicExpression, WhatTheResolverIsAsked) {
  struct Case {
    const char* text;
    std::vector<std::string> calls;
  };
  // Dots and hyphens can belong to a glyph name, so "uni0041-10" is one lookup and not a
  // subtraction. Quotes allow a name with a space.
  const Case cases[] = {
      {"a.sc", {"[a.sc]"}},
      {"lsb(\"\")", {"lsb[]"}},
      {"lsb()", {"lsb[]"}},
      {"lsb(a, Bold)", {"lsb[a|Bold]"}},
      {"umm(acute)", {"umm[acute]"}},
      {"uni0041-10", {"[uni0041-10]"}},
      {"\"x y\"", {"[x y]"}},
      {"+=1", {"self[]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TFakeResolver resolver;
    TBasicExpression expression(resolver.Callback(), edRSB);
    // The result is ignored because the fake does not know most of these names; only the recorded
    // calls matter.
    expression.Process(c.text);
    EXPECT_EQ(resolver.Calls, c.calls);
  }
  // Without a resolver every call fails.
  TBasicExpression bare(nullptr, edLSB);
  // A plain number needs no call and still works without a callback.
  EXPECT_FALSE(bare.Process("lsb(a)"));
  EXPECT_TRUE(bare.Process("2"));
}

// An italic composite whose first component is a glyph with a curved left
// side: skewed back by 12 degrees its left edge lies at 3536/120 = 29.47,
// so "base()" answers 29. The composite already sits there and must not
// move by the fraction; another value moves it to exactly that value.
TEST(LinkedMetrics, BaseInAnItalicCompositeKeepsAComponentAtItsOwnSideBearing) {
  struct Case {
    const char* text;
    double offset;  // of the components after the evaluation
    int32_t lsb;
  };
  // With tan 12° = 0.2126 and whole units, the left curve's x values 100, 40, 100 become 100, 8,
  // 36. Its leftmost point is then 100 - 184²/480 = 29.47.
  const double lsb = 3536.0 / 120;
  // For "base()" the target 29 equals the rounded current value, so the offset is 0. For
  // "base()+10" the target is 39 and the components move by 39 - 29.47 = 9.53.
  const Case cases[] = {{"base()", 0, 29}, {"base()+10", 39 - lsb, 39}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    outline_test::TTestFont f(2);
    f.Font().FontMasters().DefaultMaster()->MetricsEx().SetItalicAngle(-12);
    f.Elements(0).AddPath(outline_test::MakeContour(
        {{100, 0}, {40, 150, false}, {100, 300}, {200, 300}, {200, 0}}));
    f.Glyph(0)->DefaultMetrics()->InitAW(250);
    f.AddComponent(1, 0);
    // The second component shows that all members shift by the same amount and keep their distance
    // of 300.
    f.AddComponent(1, 0, 300);
    TOutlineMetrics& metrics = *f.Glyph(1)->DefaultMetrics();
    metrics.InitAW(550);
    ASSERT_NEAR(metrics.ValueLSBSlanted(), lsb, 1e-9);
    metrics.SetExpressionLSB(c.text);
    metrics.SetTargetLSB(etLayer);
    f.Font().BeginUpdate();
    f.Glyph(1)->UpdateLinkedMetrics(true);
    f.Font().EndUpdate(false);
    const TOutlineComponents& members = f.Outline(1).Elements().OutlineComponents();
    EXPECT_NEAR(members[0]->offsetX, c.offset, 1e-9);
    EXPECT_NEAR(members[1]->offsetX, 300 + c.offset, 1e-9);
    EXPECT_EQ(metrics.IntValueLSBSlanted(), c.lsb);
    EXPECT_TRUE(metrics.ExpressionValidLSB());
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
