/*
 * Checks how numbers become text and are read back. Integers depend on a display mode set through
 * SetValueDisplayMode, and floats on the user's format settings, so each test sets the state it
 * needs before it converts.
 */
#include "font/primitives/value_formatting.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(ValueFormatting, ValuesInTheDisplayModes) {
  EXPECT_EQ(ValueDisplayMode(), 1);  // the start-up mode
  // Hex texts have at least two digits, four from 256 on, and beyond that as many as needed, so
  // 0x1F600 has five. Negative values appear as their 32-bit two's complement.
  const struct {
    int32_t value;
    const char* texts[4];  // modes 0..3
  } cases[] = {
      {65, {"65", "$41", "0x41", "41"}},
      {5, {"5", "$05", "0x05", "05"}},
      {255, {"255", "$FF", "0xFF", "FF"}},
      {256, {"256", "$0100", "0x0100", "0100"}},
      {0x20AC, {"8364", "$20AC", "0x20AC", "20AC"}},
      {0x1F600, {"128512", "$1F600", "0x1F600", "1F600"}},
      {-1, {"-1", "$FFFFFFFF", "0xFFFFFFFF", "FFFFFFFF"}},
  };
  for (uint8_t mode = 0; mode < 4; ++mode) {
    SetValueDisplayMode(mode);
    EXPECT_EQ(IsHexDisplay(), mode != 0);
    for (const auto& c : cases) {
      EXPECT_EQ(ValueToText(c.value), c.texts[mode]) << int(mode);
      // Reading back must happen in the same mode: "41" is 65 only in mode 3 and would be 41 in
      // the others.
      EXPECT_EQ(TextToValue(c.texts[mode]), c.value) << int(mode) << " " << c.texts[mode];
    }
  }
  // The loop ends in mode 3, which writes no prefix, so the "$" texts below need mode 1 again.
  SetValueDisplayMode(1);
  EXPECT_EQ(RangeToText(0x41, 0x5A), "$41-$5A");
  EXPECT_EQ(RangeToText(0x41, 0x41), "$41");
  // An end below the start is dropped, just like an equal one.
  EXPECT_EQ(RangeToText(0x5A, 0x41), "$5A");
  EXPECT_EQ(NonNegativeToText(7), "7");
  EXPECT_EQ(NonNegativeToText(-7), "");
  EXPECT_EQ(HexPrefix(), "$");
}

TEST(ValueFormatting, TextToValue) {
  // Text without a prefix is hexadecimal in mode 3 only, where "65" is 6 * 16 + 5 = 101. A prefix
  // decides the base in the modes tried here. Unreadable text gives -1, the same result as a valid
  // "-1", so callers can't tell the two apart.
  const struct {
    uint8_t mode;
    const char* text;
    int32_t value;
  } cases[] = {
      {1, " $41 ", 65}, {1, "0x41", 65}, {1, "65", 65},   {0, "65", 65},  {2, "65", 65},
      {3, "65", 101},   {3, "$41", 65},  {3, "0x41", 65}, {1, "", -1},    {1, "   ", -1},
      {1, "4 1", -1},   {1, "abc", -1},  {3, "zz", -1},   {1, "\t66\n", 66},
  };
  for (const auto& c : cases) {
    SetValueDisplayMode(c.mode);
    EXPECT_EQ(TextToValue(c.text), c.value) << int(c.mode) << " '" << c.text << "'";
  }
}

TEST(ValueFormatting, FloatTextsInvariantAndTheUsers) {
  // A comma as the user's separator makes the two families of functions give different results.
  // With a point, a mix-up between them would go unnoticed.
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  SetUserFormatSettings(comma);
  EXPECT_EQ(FloatToInvariantText(0.1), "0.1");
  EXPECT_EQ(FloatToInvariantText(-1234.56789012345), "-1234.5678901235");
  EXPECT_EQ(FloatToDisplayText(2.0, false), "2");
  // The flag selects the precision, two decimals without it and five with it. Trailing zeros are
  // dropped, as in "2" above.
  EXPECT_EQ(FloatToDisplayText(1.23456789, false), "1,23");
  EXPECT_EQ(FloatToDisplayText(1.23456789, true), "1,23457");

  double v = 0;
  // Each parser refuses the other's separator instead of stopping at it. The Try form reports
  // failure by its result, StrToFloatInvariant throws, and the Def form returns the given default.
  EXPECT_TRUE(TryTextToFloat("1,5", v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(TryTextToFloat("1.5", v));
  EXPECT_TRUE(TryStrToFloatInvariant("1.5", v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(TryStrToFloatInvariant("1,5", v));
  EXPECT_EQ(StrToFloatInvariant(" 2.5 "), 2.5);
  EXPECT_THROW(StrToFloatInvariant("2,5"), EConvertError);
  EXPECT_EQ(StrToFloatDefInvariant("x", -1), -1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
