#include "font/glyph/linked_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillane {
namespace {

// Knows lsb(a) = 7, aw(n) = 3 and self() = 100; records every call as
// "function[param|param]".
struct TFakeResolver {
  std::vector<std::string> Calls;
  TBasicExpressionCallback Callback() {
    return [this](TBasicExpression*, TExpressionDestination, const std::string& aFunction,
                  const std::vector<std::string>& aParams, bool& aValid, double& aValue) {
      std::string call = aFunction + "[";
      for (size_t i = 0; i < aParams.size(); ++i) call += (i > 0 ? "|" : "") + aParams[i];
      Calls.push_back(call + "]");
      const std::vector<std::string> a{"a"};
      const std::vector<std::string> n{"n"};
      aValid = true;
      if ((aFunction == "lsb" || aFunction.empty()) && aParams == a) {
        aValue = 7;
      } else if (aFunction == "aw" && aParams == n) {
        aValue = 3;
      } else if (aFunction == "self" && aParams.empty()) {
        aValue = 100;
      } else {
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
    if (c.ok) EXPECT_EQ(expression.Value(), c.value);
  }
}

TEST(BasicExpression, WhatTheResolverIsAsked) {
  struct Case {
    const char* text;
    std::vector<std::string> calls;
  };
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
    expression.Process(c.text);
    EXPECT_EQ(resolver.Calls, c.calls);
  }
  // Without a resolver every call fails.
  TBasicExpression bare(nullptr, edLSB);
  EXPECT_FALSE(bare.Process("lsb(a)"));
  EXPECT_TRUE(bare.Process("2"));
}

}  // namespace
}  // namespace quillane
