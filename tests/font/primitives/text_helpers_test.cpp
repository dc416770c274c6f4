/*
 * Checks the text helpers with literal inputs and expected results. The splitting helpers write
 * their results into strings passed by the caller, so the tests reuse the same variables to show
 * that earlier contents are replaced. Style and class conversions run over small case tables that
 * sit on the boundaries, where a changed comparison or rounding shows first.
 */
#include "font/primitives/text_helpers.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(TextHelpers, SplittingAndTrimming) {
  std::string text = "a;b;c", token;
  SplitOffToken(token, text, ";");
  EXPECT_EQ(token, "a");
  EXPECT_EQ(text, "b;c");
  text = "x;";
  SplitOffToken(token, text, ";");
  EXPECT_EQ(token, "x");
  EXPECT_EQ(text, "");  // ends in the delimiter: an empty rest
  text = "whole";
  SplitOffToken(token, text, ";");
  EXPECT_EQ(token, "whole");
  EXPECT_EQ(text, "");
  // The delimiter is consumed as a whole, so the rest is "b" and not ":b".
  text = "a::b";
  SplitOffToken(token, text, "::");
  EXPECT_EQ(text, "b");

  // Both outputs start as "old" so that the failed split below proves it clears them. A successful
  // split uses the first match only, which leaves " = x" in the right part.
  std::string left = "old", right = "old";
  EXPECT_TRUE(SplitAtText("key = value = x", " = ", left, right));
  EXPECT_EQ(left, "key");
  EXPECT_EQ(right, "value = x");
  EXPECT_FALSE(SplitAtText("novalue", "=", left, right));
  EXPECT_EQ(left, "");
  EXPECT_EQ(right, "");

  // The prefix matches regardless of case, while RemoveSuffix below is case-sensitive and edits
  // its argument in place.
  EXPECT_EQ(RemovePrefixText("ssFooBar", "SS"), "FooBar");
  EXPECT_EQ(RemovePrefixText("ssFooBar", ""), "ssFooBar");
  EXPECT_EQ(RemovePrefixText("s", "ss"), "s");
  std::string name = "Font Bold";
  EXPECT_FALSE(RemoveSuffix(name, "bold"));
  EXPECT_TRUE(RemoveSuffix(name, "Bold"));
  EXPECT_EQ(name, "Font ");

  EXPECT_EQ(EscapeXmlText("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;");
}

TEST(TextHelpers, StyleWords) {
  EXPECT_EQ(AppendStyleSuffix("Hand", fsfsBoldItalic), "Hand Bold Italic");
  EXPECT_EQ(AppendStyleSuffix("Hand", fsfsItalic), "Hand Italic");
  EXPECT_EQ(AppendStyleSuffix("Hand", fsfsRegular), "Hand");
  EXPECT_EQ(AppendStyleSuffix("Hand", fsfsVariable), "Hand");

  // The blank before the style words stays at the end of the name. Without allowBold, "Bold"
  // counts as part of the family name, so "Hand Bold" is a Regular.
  const struct {
    const char* full;
    bool allowBold;
    const char* name;
    const char* style;
  } cases[] = {
      {"Hand Bold Italic", true, "Hand ", "Bold Italic"},
      {"Hand Bold Italic", false, "Hand Bold ", "Italic"},
      {"Hand Bold", true, "Hand ", "Bold"},
      {"Hand Bold", false, "Hand Bold", "Regular"},
      {"Hand Regular", true, "Hand ", "Regular"},
      {"Hand", true, "Hand", "Regular"},
  };
  for (const auto& c : cases) {
    std::string name, style;
    SplitStyleFromFullName(c.full, c.allowBold, name, style);
    EXPECT_EQ(name, c.name) << c.full << " " << c.allowBold;
    EXPECT_EQ(style, c.style) << c.full << " " << c.allowBold;
  }
}

TEST(TextHelpers, WeightAndWidthClasses) {
  EXPECT_EQ(WeightClassName(400), "Regular");
  EXPECT_EQ(WeightClassName(450), "Regular");
  EXPECT_EQ(WeightClassName(600), "Semibold");
  EXPECT_EQ(WeightClassName(950), "ExtraBlack");
  EXPECT_EQ(WeightClassName(1000), "Heavy");
  // The index is the weight rounded to the nearest hundred, plus one: 149 gives 1 + 1 = 2 and 150
  // gives 2 + 1 = 3. Weight 0 would give 1 and is raised to 2. So 450 moves up to index 6 although
  // its name above is still "Regular".
  const struct {
    int32_t weight;
    int32_t index;
  } indexes[] = {{0, 2}, {149, 2}, {150, 3}, {249, 3}, {400, 5}, {450, 6}, {949, 10}, {950, 11}, {1000, 11}};
  for (const auto& c : indexes) EXPECT_EQ(WeightClassToIndex(c.weight), c.index) << c.weight;

  // Entries 0 and 10 lie outside the classes 1 to 9 and fall back to 100 percent, so the round
  // trip below leaves them out.
  const double percents[] = {100, 50, 62.5, 75, 87.5, 100, 112.5, 125, 150, 200, 100};
  for (int32_t w = 0; w <= 10; ++w) EXPECT_EQ(WidthClassToPercent(w), percents[w]) << w;
  for (int32_t w = 1; w <= 9; ++w) EXPECT_EQ(WidthPercentToWidthClass(WidthClassToPercent(w)), w) << w;
  // 93.75 is the midpoint between 87.5 (class 4) and 100 (class 5).
  EXPECT_EQ(WidthPercentToWidthClass(93.75), 4);  // on a threshold: the lower class
  EXPECT_EQ(WidthPercentToWidthClass(93.76), 5);
  EXPECT_EQ(WidthPercentToWidthClass(0), 1);
  EXPECT_EQ(WidthPercentToWidthClass(1000), 9);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
