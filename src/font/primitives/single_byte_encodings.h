// The single-byte encodings of font files and their Unicode values: Mac OS
// Roman as the 258 standard Macintosh glyph names carry it, Adobe Standard
// Encoding, the ANSI code page (Windows-1252) and the private-use codes of
// symbol fonts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillane {

// ---- the standard Macintosh glyph names

// One row of the 258 glyph names of the post table's standard order.
struct TStandardMacGlyph {
  const char* Name;
  int16_t MacCode;  // -1: none
  int32_t Unicode;  // -1: none
};

inline constexpr int32_t cStandardMacGlyphCount = 258;

// The rows in their standard order (".notdef", ".null", "nonmarkingreturn",
// "space" ... "dcroat"). The Mac codes follow Mac OS Roman except where a
// glyph's own Unicode value differs from the code page's character (Omega,
// fraction, currency, periodcentered) or has none (the Apple logo); every
// code from 32 to 255 except 127 occurs once.
const std::array<TStandardMacGlyph, cStandardMacGlyphCount>& StandardMacGlyphs();

// ---- Mac OS Roman

// The Unicode value of the row with that Mac code; -1 when none.
int32_t MacCodeToUnicode(int32_t aCode);
// The Mac code of the first row with that Unicode value; without one, the
// euro sign gives 219, 13 gives 13, 0 gives 0, everything else -1.
int32_t UnicodeToMacCode(int32_t aCodepoint);
// UTF-8 text to Mac OS Roman bytes: carriage return and line feed stay; a
// character without a Mac code takes the Mac code of its ANSI byte (a
// character the ANSI code page lacks becomes "?"); what still has no code
// above 0 is dropped.
std::string TextToMacRoman(std::string_view aText);
// Mac OS Roman bytes to UTF-8 text: carriage return and line feed stay; a
// byte without a Unicode value becomes a blank below 32 and the character of
// the same value otherwise.
std::string MacRomanToText(std::string_view aBytes);

// ---- Adobe Standard Encoding, ANSI and symbol fonts

// The Unicode value of a code of the Type 1 and CFF standard encoding; -1
// outside it.
int32_t StandardEncodingToUnicode(int32_t aCode);
// The character of an ANSI byte, given as 0..255 or as the private-use code
// 0xF000..0xF0FF of a symbol font; -1 for any other value and for a byte
// without a character.
int32_t AnsiCodeToUnicode(int32_t aCode);
// The private-use code (0xF000 + byte) of a character the ANSI code page
// holds; -1 otherwise.
int32_t UnicodeToSymbolCode(int32_t aCodepoint);

}  // namespace quillane
