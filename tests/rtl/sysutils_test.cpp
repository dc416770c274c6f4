/*
 * Checks the helpers for parsing integers and floats, trimming, folding and comparing text,
 * rounding, and reading the tick counter. The number parsers run over tables of texts, and a row's
 * value is compared only where the text is meant to parse. Forms that return false are tested
 * beside forms that throw. The tick test swaps the clock for an override and must remove it before
 * it ends.
 */
#include "rtl/sysutils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(StrToInt, PrefixesSignsAndRanges) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  // Leading blanks are skipped, but a tab or a trailing blank fails. For hexadecimal the value
  // counts, not the number of digits: $000000001 has nine and fits, while $100000000 needs 33
  // bits.
  const Case cases[] = {
      {"42", true, 42},
      {"+5", true, 5},
      {"  -17", true, -17},
      {"$1F", true, 31},
      {"0x1f", true, 31},
      {"0X10", true, 16},
      {"x10", true, 16},
      {"X10", true, 16},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},  // hexadecimal may use every bit
      {"$80000000", true, std::numeric_limits<int32_t>::min()},
      {"$000000001", true, 1},
      {"$100000000", false, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int32_t>::min()},
      {"2147483648", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"$", false, 0},
      {"-", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"\t12", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  int64_t big = 0;
  EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", big));
  EXPECT_EQ(big, -1);
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
  EXPECT_EQ(big, std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
}

TEST(StrToInt, ErrorsNameTheTextAndValGivesThePosition) {
  try {
    StrToInt("12a");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12a' is not a valid integer value");
  }
  int32_t code = 0;
  // The code is the 1-based position of the first bad character, here the "a" in third place.
  // Empty text gives 1, and success gives 0.
  Val("12a", code);
  EXPECT_EQ(code, 3);
  Val("", code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(Val(" 7", code), 7);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(StrToIntDef("x", -1), -1);
}

TEST(Trim, RemovesEveryCharacterUpToBlankOnly) {
  EXPECT_EQ(Trim("\t\r\n x y \x01"), "x y");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(Trim("\xC2\xA0" "a"), "\xC2\xA0" "a");  // no-break space stays
}

TEST(TextComparison, AsciiFoldingAndUtf16Order) {
  EXPECT_TRUE(SameText("Abc", "aBC"));
  EXPECT_FALSE(SameText("\xC3\x89", "\xC3\xA9"));  // É and é: ASCII only
  EXPECT_TRUE(AnsiSameText("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"));
  EXPECT_TRUE(AnsiSameText("\xD0\x96", "\xD0\xB6"));  // Cyrillic Zhe
  EXPECT_EQ(UpperCase("\xC3\xA9z"), "\xC3\xA9Z");
  // Unfolded, the result would be the opposite: 'a' is 0x61 and '_' is 0x5F, but 'A' is 0x41.
  EXPECT_LT(CompareText("a", "_"), 0);  // folds to upper case: 'A' < '_'
  // U+FF5E sorts after U+1F600 in UTF-16 units (FF5E > D83D), unlike in bytes.
  EXPECT_GT(CompareStr("\xEF\xBD\x9E", "\xF0\x9F\x98\x80"), 0);
  EXPECT_LT(CompareStr("ab", "abc"), 0);
  EXPECT_EQ(CompareStr("ab", "ab"), 0);
}

TEST(StrToFloat, UsesTheSettingsSeparatorAndNeverTheCLocale) {
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  struct Case {
    const char* text;
    const TFormatSettings* fs;
    bool ok;
    double value;
  };
  const TFormatSettings& dot = DefaultFormatSettings();
  // Unlike the integer parser, this one accepts a blank at the end. Digits on one side of the
  // separator are enough, but 1e400 is beyond a double, and thousands separators and hexadecimal
  // are refused.
  const Case cases[] = {
      {"1.5", &dot, true, 1.5},
      {" -2.5e3 ", &dot, true, -2500},
      {".5", &dot, true, 0.5},
      {"5.", &dot, true, 5},
      {"+1E-2", &dot, true, 0.01},
      {"1,5", &comma, true, 1.5},
      {"1.5", &comma, false, 0},
      {"", &dot, false, 0},
      {".", &dot, false, 0},
      {"1e", &dot, false, 0},
      {"1e400", &dot, false, 0},
      {"1,000", &dot, false, 0},
      {"0x10", &dot, false, 0},
  };
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(TryStrToFloat(c.text, v, *c.fs), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_THROW(StrToFloat("abc"), EConvertError);
}

TEST(Round, HalvesToEvenAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(Round(2.5), 2);
  EXPECT_EQ(Round(3.5), 4);
  EXPECT_EQ(Round(-2.5), -2);
  EXPECT_EQ(Round(-0.6), -1);
  EXPECT_THROW(Round(std::nan("")), EInvalidOp);
  // The largest int64_t is about 9.22e18, so this is too big, while -2^63 below is exactly the
  // lowest value that fits.
  EXPECT_THROW(Round(1e19), EInvalidOp);
  EXPECT_EQ(Round(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

TEST(GetTickCount, OverrideReplacesTheClockAndDifferencesWrap) {
  uint32_t now = 0xFFFFFFF0u;
  // The lambda holds a reference to the local variable, so changing it moves the clock. The
  // override must therefore be gone before the variable is.
  SetTickCountOverride([&now] { return now; });
  const uint32_t start = GetTickCount();
  now += 0x20;  // past the 32-bit end
  EXPECT_EQ(GetTickCount(), 0x10u);
  // Unsigned subtraction wraps as well: 0x10 - 0xFFFFFFF0 is 0x20, the time that really passed.
  EXPECT_EQ(GetTickCount() - start, 0x20u);
  SetTickCountOverride(nullptr);
  const uint32_t real = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Asks for one millisecond less than the sleep as slack, and sets no upper limit because a sleep
  // may run longer.
  EXPECT_GE(GetTickCount() - real, 4u);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
