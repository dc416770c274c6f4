#include "font/container/code_page_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace quillane {
namespace {

TEST(CodePageConversion, TextRoundTripsThroughTheBytesOfDoubleByteCodePages) {
  const struct {
    int32_t codePage;
    std::u16string text;
    std::u16string bytes;
  } cases[] = {
      // Bytes 0x80..0x9F stay raw byte values: they never pass an 8-bit table.
      {936, u"\u4E02\u4E2D A\u20AC", {0x81, 0x40, 0xD6, 0xD0, 0x20, 0x41, 0x80}},
      {949, u"\uAC02\uD55C", {0x81, 0x41, 0xC7, 0xD1}},
      {950, u"\u4E2D\u6587", {0xA4, 0xA4, 0xA4, 0xE5}},
      {932, u"\u3042x", {0x82, 0xA0, 'x'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(UnicodeToCodePageString(c.text, c.codePage), c.bytes);
    EXPECT_EQ(CodePageToUnicodeString(c.bytes, c.codePage), c.text);
  }
}

TEST(CodePageConversion, CharactersTheCodePageLacksBecomeTheDefaultCharacter) {
  EXPECT_EQ(UnicodeToCodePageString(u"a\u0E01b", 936), u"a?b");
  EXPECT_EQ(UnicodeToCodePageString(u"\U0001F600.", 949), u"?.");
  EXPECT_EQ(UnicodeToCodePageString(u"\xD800x", 936), u"?x");  // an unpaired surrogate
  EXPECT_EQ(UnicodeToCodePageString(u"", 936), u"");
  EXPECT_EQ(UnicodeToCodePageString(u"abc", 12345), u"");
}

TEST(CodePageConversion, DoubleByteCharactersMayComeAsOneUnitEach) {
  EXPECT_EQ(CodePageToUnicodeString(u"\x82A0", 932), u"\u3042");
  // The packing is decided per character, also after a single-byte one.
  EXPECT_EQ(CodePageToUnicodeString(u"A\xD6D0\xCE\xC4", 936), u"A\u4E2D\u6587");
}

TEST(CodePageConversion, InvalidSequencesGiveAnEmptyText) {
  EXPECT_EQ(CodePageToUnicodeString(u"\x82", 932), u"");        // a lead byte alone
  EXPECT_EQ(CodePageToUnicodeString(u"\xFF\xFF", 949), u"");
  EXPECT_EQ(CodePageToUnicodeString(u"", 936), u"");
  EXPECT_EQ(CodePageToUnicodeString(u"abc", 12345), u"");
}

}  // namespace
}  // namespace quillane
