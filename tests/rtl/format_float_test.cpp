/*
 * Checks number formatting by pattern: a table of digit, grouping, section and exponent patterns,
 * then values that are not finite, then separators taken from a settings object.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rtl/format.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(FormatFloat, Patterns) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  };
  // Sections split by ';' serve positive, negative and zero values in that order. The choice
  // follows the rounded value: 0.001 under "0.##;;zero" rounds to 0 and takes the third. Without a
  // negative section the sign precedes even quoted text, as in -$5.00.
  const Case cases[] = {
      {"0.##########", 0.1, "0.1"},
      {"0.##########", 0.1 + 0.2, "0.3"},
      {"0.##########", 1.0 / 3, "0.3333333333"},
      {"0.##", 2.0, "2"},  // no separator without fraction digits
      {"0.00", 2.0, "2.00"},
      {"0.##", 0.125, "0.13"},  // rounded half away from zero on the decimal digits
      {"0.##", 1.005, "1"},     // 1.00499999999999989...
      {"0", 2.5, "3"},
      {"0.##", -1.5, "-1.5"},
      {"0.##", -0.001, "0"},  // rounds to zero: no sign
      {"#.##", 0.5, ".5"},
      {"#", 0.0, ""},
      {"00000", 42, "00042"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", -999, "-999"},
      {"0.##;(0.##);zero", -1.5, "(1.5)"},
      {"0.##;(0.##);zero", 0.0, "zero"},
      {"0.##;;zero", 0.001, "zero"},
      {"\"$\"0.00", -5, "-$5.00"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.0E-0", 0.00012, "1.2E-4"},
      {"0.##", 1e20, "1E20"},  // beyond 18 integer digits: the general format
      {"", 1.5, "1.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format << " " << c.value;
  // NaN and infinity have no digits to lay out, so fixed words replace the pattern.
  EXPECT_EQ(FormatFloat("0.##", std::nan("")), "NAN");
  EXPECT_EQ(FormatFloat("0.##", -INFINITY), "-INF");
}

TEST(FormatFloat, SeparatorsComeFromTheSettings) {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  // In the pattern ',' and '.' keep their roles; only the output takes the characters from fs.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fs), "1.234,50");

  SetUserFormatSettings(fs);
  EXPECT_EQ(UserFormatSettings().DecimalSeparator, ',');
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
