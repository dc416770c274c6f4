/*
 * Checks formatted text against exact expected strings. Format turns a template and a TConstArray
 * into text, and two tables run it, one for results and one for the messages of the errors it
 * raises. SafeFormat is checked for giving such an error back as text. FloatToStr has its own test
 * because it writes exponents differently from %g. The tests share no state, so their order does
 * not matter.
 */
#include "rtl/format.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

struct FormatCase {
  const char* format;
  TConstArray args;
  const char* expected;
};

TEST(Format, DirectivesWidthsPrecisionsAndIndexes) {
  // An explicit index also moves the place where the next plain directive reads: in "%1:s %0:s %s"
  // the last %s comes after index 0, so it takes argument 1, "b". The digits of %x follow the
  // argument's type: -1 gives 8 as an int and 16 as an int64_t.
  const FormatCase cases[] = {
      {"%d", {42}, "42"},
      {"%5d|%-5d|", {42, 42}, "   42|42   |"},
      {"%.5d", {-42}, "-00042"},
      {"%.8X", {0xBEEFu}, "0000BEEF"},
      {"%08X", {255}, "      FF"},  // no zero flag: "08" is a width
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"%u", {-1}, "4294967295"},
      {"%d", {uint32_t{4294967295u}}, "4294967295"},
      {"%s-%s", {"a", std::string("b")}, "a-b"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%*d", {4, 7}, "   7"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"100%%", {}, "100%"},
      {"%f", {1.0}, "1.00"},
      {"%.2f", {0.125}, "0.13"},  // halves away from zero on the decimal digits
      {"%.1f", {0.15}, "0.1"},  // 0.15 is 0.14999999999999999 to 17 digits
      {"%.1f", {-0.04}, "0.0"},
      {"%.0f", {2.5}, "3"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%m", {-1234.5}, "($1,234.50)"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {-0.0001234}, "-1.23E-004"},
      {"%g", {0.1 + 0.2}, "0.3"},
      {"%g", {1234.5}, "1234.5"},
      {"%g", {1e20}, "1E020"},
      {"%g", {0.00001}, "1E-005"},
      {"%g", {0.0001}, "0.0001"},
      {"%p", {reinterpret_cast<const void*>(uintptr_t{0xAB})}, "00000000000000AB"},
      {"%s", {u"\u00e9t\u00e9"}, "\xc3\xa9t\xc3\xa9"},
      {"%4s|", {"\xc3\xa9"}, "   \xc3\xa9|"},  // widths count characters, not bytes
  };
  for (const FormatCase& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(Format, MismatchedOrMissingArgumentsRaiseConvertErrors) {
  // Here expected is the exception's message. Numbers are not converted between kinds: the integer
  // 1 does not satisfy %f.
  const FormatCase cases[] = {
      {"%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
      {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
      {"%s", {true}, "Format '%s' invalid or incompatible with argument"},
      {"%k", {1}, "Format '%k' invalid or incompatible with argument"},
      {"%d %d", {1}, "No argument for format '%d %d'"},
      {"abc%", {}, "Format 'abc%' invalid or incompatible with argument"},
  };
  for (const FormatCase& c : cases) {
    try {
      Format(c.format, c.args);
      ADD_FAILURE() << c.format << " did not raise";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.expected);
    }
  }
}

TEST(Format, SafeFormatTurnsFailuresIntoText) {
  EXPECT_EQ(SafeFormat("%d", {"x"}),
            "Format raised an EConvertError exception for %d Message: Format '%d' invalid or incompatible with "
            "argument");
  EXPECT_EQ(SafeFormat("%d of %d", {1, 2}), "1 of 2");
}

// 123456789012345678 has 18 digits; at 15 the tail 345|678 rounds up to 346. The exponent has no
// padding: 1e20 gives 1E20 here, but 1E020 through %g.
TEST(Format, FloatToStrUsesFifteenDigitsAndPlainExponents) {
  EXPECT_EQ(FloatToStr(0), "0");
  EXPECT_EQ(FloatToStr(-1.5), "-1.5");
  EXPECT_EQ(FloatToStr(1e20), "1E20");
  EXPECT_EQ(FloatToStr(1.1e-10), "1.1E-10");
  EXPECT_EQ(FloatToStr(123456789012345678.0), "1.23456789012346E17");
  EXPECT_EQ(FloatToStr(0.1), "0.1");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
