/*
 * Checks the Windows-1252 conversions for single characters and for whole strings, then the UTF-16
 * codec on malformed input. The string conversions are also run over the bytes that have a
 * character, there and back.
 */
#include "rtl/code_page_1252.h"

#include <gtest/gtest.h>

#include "rtl/text_encoding.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(CodePage1252, BytesAndCharacters) {
  const struct {
    uint8_t byte;
    int32_t codePoint;
  } cases[] = {
      {0x41, 0x41},   {0x80, 0x20AC}, {0x81, -1},     {0x8D, -1},     {0x8F, -1},
      {0x90, -1},     {0x9D, -1},     {0x8C, 0x0152}, {0x9F, 0x0178}, {0xA0, 0xA0},
      {0xE9, 0xE9},   {0xFF, 0xFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ByteToCodePoint(c.byte), c.codePoint) << int(c.byte);
    // A code point of -1 marks a byte without a character, so there is nothing to convert back.
    if (c.codePoint >= 0) {
      EXPECT_EQ(CodePointToCp1252Byte(c.codePoint), c.byte) << int(c.byte);
    }
  }
  EXPECT_EQ(CodePointToCp1252Byte(0x81), -1);  // the C1 control has no byte
  EXPECT_EQ(CodePointToCp1252Byte(0x4E2D), -1);
}

TEST(CodePage1252, TextConversionsMarkWhatHasNoCounterpart) {
  // U+4E2D and U+1F600 give one '?' each: a character is replaced once, however many UTF-8 bytes
  // it takes.
  EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC\xC3\xBC\xE4\xB8\xAD\xF0\x9F\x98\x80"), "\x80\xFC??");
  EXPECT_EQ(Cp1252ToUtf8("\x80\xFC\x9D"), "\xE2\x82\xAC\xC3\xBC\xEF\xBF\xBD");
  // Runs of ASCII between, before and after them, and a NUL kept.
  EXPECT_EQ(Cp1252ToUtf8(std::string("ab\x80" "cd\xFC\x9D" "e\0f", 10)),
            std::string("ab\xE2\x82\xAC" "cd\xC3\xBC\xEF\xBF\xBD" "e\0f", 15));
  std::string all;
  // Unassigned bytes are left out: they all decode to U+FFFD, which no longer tells which byte it
  // came from.
  for (int b = 0; b < 256; ++b)
    if (Cp1252ByteToCodePoint(static_cast<uint8_t>(b)) >= 0) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(TextEncoding, Utf16KeepsUnpairedSurrogatesAndDropsAnOddByte) {
  const std::string bytes("\x3D\xD8" "A\0" "B", 5);  // lone high surrogate, 'A', odd byte
  const std::string text = DecodeText(bytes, TTextEncoding::Utf16LE);
  // The lone unit 0xD83D becomes the three bytes ED A0 BD, which lets the encoder restore it.
  EXPECT_EQ(text, "\xED\xA0\xBD" "A");
  EXPECT_EQ(EncodeText(text, TTextEncoding::Utf16LE), bytes.substr(0, 4));
  EXPECT_EQ(EncodeText("\xF0\x9F\x98\x80", TTextEncoding::Utf16BE), std::string("\xD8\x3D\xDE\x00", 4));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
