#include "font/container/code_page_conversion.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "rtl/format.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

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

TEST(CodePageConversion, SingleCharacters) {
  const struct {
    int32_t code, codePage, unicode;
  } cases[] = {
      {0x82A0, 932, 0x3042}, {0x41, 1252, 0x41},  {0x80, 1252, 0x20AC}, {0xE0, 1255, 0x5D0},
      {0xD2, 1258, 0x309},   {0xA1, 874, 0xE01},  {0xB0A1, 949, 0xAC00}, {0xA4A4, 950, 0x4E2D},
      {0xD6D0, 936, 0x4E2D}, {0xC8, 1251, 0x418}, {0xE1, 1253, 0x3B1},  {0xC7, 1256, 0x627},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Format("%x in %d", {c.code, c.codePage}));
    EXPECT_EQ(CodePageCharToUnicode(c.code, c.codePage), c.unicode);
    EXPECT_EQ(UnicodeToCodePageChar(c.unicode, c.codePage), c.code);
  }
}

TEST(CodePageConversion, SingleCharactersThatHaveNoCounterpart) {
  EXPECT_EQ(CodePageCharToUnicode(0x82, 932), -1);    // a lead byte alone
  EXPECT_EQ(CodePageCharToUnicode(0x81, 1252), -1);   // a byte without a character
  EXPECT_EQ(CodePageCharToUnicode(0x4142, 1252), -1); // two characters
  EXPECT_EQ(CodePageCharToUnicode(-1, 1252), -1);
  EXPECT_EQ(CodePageCharToUnicode(0x10041, 932), -1);
  EXPECT_EQ(CodePageCharToUnicode(0x41, 12345), -1);  // an unknown code page
  EXPECT_EQ(UnicodeToCodePageChar(0x4E00, 1252), -1); // the default character would stand for it
  EXPECT_EQ(UnicodeToCodePageChar(0xD800, 932), -1);
  EXPECT_EQ(UnicodeToCodePageChar(0x1F600, 949), -1);
  EXPECT_EQ(UnicodeToCodePageChar(-1, 1252), -1);
  EXPECT_EQ(UnicodeToCodePageChar(0x41, 12345), -1);
  // Best-fit substitutes are not made: U+0100 is no "A" in 1252.
  EXPECT_EQ(UnicodeToCodePageChar(0x100, 1252), -1);
}

// Python's codecs agree on every byte of the single-byte code pages and on
// every lead and trail byte pair of the double-byte ones, in both directions,
// apart from the few codes where glibc follows Windows and Python does not.
class CodePageAgainstPython : public ::testing::TestWithParam<int32_t> {};

TEST_P(CodePageAgainstPython, EveryCodeAgrees) {
  const int32_t codePage = GetParam();
  const bool doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
  std::set<int32_t> exceptions;
  if (codePage == 932) exceptions = {0x80, 0xA0, 0xFD, 0xFE, 0xFF};
  if (codePage == 936 || codePage == 950) exceptions = {0x80};
  if (codePage == 950) {
    for (int32_t lead = 0xC6; lead <= 0xC8; ++lead)
      for (int32_t trail = 0x40; trail <= 0xFE; ++trail)
        if (lead * 256 + trail >= 0xC6A1 && lead * 256 + trail <= 0xC8FE) exceptions.insert(lead * 256 + trail);
  }
  const std::string output = testing_support::RunCommand(
      "/usr/bin/python3 " QUILLANE_SOURCE_DIR "/tests/tools/unicode_reference.py codepage " +
      std::to_string(codePage) + " 2>&1");
  std::istringstream lines(output);
  int32_t compared = 0;
  int32_t mismatches = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find(';');
    const size_t second = line.find(';', first + 1);
    ASSERT_NE(second, std::string::npos) << line;
    const int32_t code = std::stoi(line.substr(0, first), nullptr, 16);
    if ((code > 0xFF && !doubleByte) || exceptions.count(code) > 0) continue;
    const int32_t unicode = std::stoi(line.substr(first + 1, second - first - 1), nullptr, 16);
    const int32_t back = std::stoi(line.substr(second + 1), nullptr, 16);
    const int32_t ours = CodePageCharToUnicode(code, codePage);
    const int32_t oursBack = ours >= 0 ? UnicodeToCodePageChar(ours, codePage) : -1;
    // Where several codes stand for one character, the way back may choose
    // another of them than Python does (932 follows Windows and prefers the
    // IBM extensions): it must lead to the same character.
    const bool backAgrees = oursBack == back || (oursBack >= 0 && CodePageCharToUnicode(oursBack, codePage) == ours);
    ++compared;
    if ((ours != unicode || !backAgrees) && ++mismatches <= 10) {
      ADD_FAILURE() << Format("%x: ours %x and back %x, Python %x and back %x", {code, ours, oursBack, unicode, back});
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(compared, (doubleByte ? 256 + 126 * 191 : 256) - static_cast<int32_t>(exceptions.size()));
}

// One converter a way, used for every code of a cmap subtable, gives what
// a converter opened for each code gives: whatever the code before left in
// it (a lead byte alone, a character held back for a following mark), each
// code starts from the initial state.
TEST(CodePageConversion, OneConverterForManyCodesGivesTheResultsOfOneACode) {
  for (const int32_t codePage : {932, 936, 949, 950, 1255, 1258}) {
    SCOPED_TRACE(codePage);
    TCodePageCodes codes(codePage);
    int32_t differ = 0;
    for (int32_t code = 0; code < 0x10000; code += code < 0x100 ? 1 : code < 0x8100 ? 0x7F : 7) {
      if (codes.ToUnicode(code) != CodePageCharToUnicode(code, codePage) && ++differ <= 5)
        ADD_FAILURE() << Format("code %x", {code});
      const int32_t point = code < 0x100 ? code + 0x300 : code;
      if (codes.FromUnicode(point) != UnicodeToCodePageChar(point, codePage) && ++differ <= 5)
        ADD_FAILURE() << Format("code point %x", {point});
    }
    EXPECT_EQ(differ, 0);
  }
  TCodePageCodes unknown(1);
  EXPECT_EQ(unknown.ToUnicode(0x41), -1);
  EXPECT_EQ(unknown.FromUnicode(0x41), -1);
}

INSTANTIATE_TEST_SUITE_P(CodePages, CodePageAgainstPython,
                         ::testing::Values(874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257,
                                           1258));

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
