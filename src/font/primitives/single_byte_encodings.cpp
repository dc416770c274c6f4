/*
 * Converts between Unicode and two single-byte encodings, Mac OS Roman and Windows-1252. The Mac
 * lookups scan the standard glyph rows and use -1 for "no value"; the two text converters build on
 * them and choose a substitute where a lookup fails. The ANSI and symbol lookups rest on the code
 * page functions and share the offset 0xF000.
 */
#include "font/primitives/single_byte_encodings.h"

#include "rtl/code_page_1252.h"
#include "rtl/utf.h"

namespace quillane {

// ---- Mac OS Roman

int32_t MacCodeToUnicode(int32_t aCode) {
  int32_t result = -1;
  for (const TStandardMacGlyph& row : StandardMacGlyphs()) {
    if (row.MacCode == aCode) result = row.Unicode;
  }
  // Rows without a Mac code carry -1, so a negative argument could match one of them; this test
  // discards such a match.
  return aCode < 0 ? -1 : result;
}

int32_t UnicodeToMacCode(int32_t aCodepoint) {
  if (aCodepoint >= 0) {
    for (const TStandardMacGlyph& row : StandardMacGlyphs()) {
      if (row.Unicode == aCodepoint) return row.MacCode;
    }
  }
  switch (aCodepoint) {
    case 0x20AC:
      return 219;
    case 13:
      return 13;
    case 0:
      return 0;
    default:
      return -1;
  }
}

std::string TextToMacRoman(std::string_view aText) {
  std::string bytes;
  for (size_t pos = 0; pos < aText.size();) {
    const uint32_t c = NextCodePoint(aText, pos);
    if (c == 10 || c == 13) {
      bytes.push_back(static_cast<char>(c));
      continue;
    }
    int32_t code = UnicodeToMacCode(static_cast<int32_t>(c));
    if (code < 0) {
      const int32_t ansi = CodePointToCp1252Byte(c);
      code = UnicodeToMacCode(ansi >= 0 ? ansi : '?');
    }
    if (code > 0) bytes.push_back(static_cast<char>(code));
  }
  return bytes;
}

std::string MacRomanToText(std::string_view aBytes) {
  std::string text;
  for (const char ch : aBytes) {
    const auto byte = static_cast<uint8_t>(ch);
    if (byte == 10 || byte == 13) {
      text.push_back(ch);
      continue;
    }
    const int32_t cp = MacCodeToUnicode(byte);
    if (cp >= 0)
      AppendUtf8(text, static_cast<uint32_t>(cp));
    else
      AppendUtf8(text, byte < 32 ? ' ' : byte);
  }
  return text;
}

// ---- ANSI and symbol fonts

int32_t AnsiCodeToUnicode(int32_t aCode) {
  // 0xF041 becomes 0x41 and gives "A"; 0xF100 is left as it is and fails the next test.
  if (aCode >= 0xF000 && aCode <= 0xF0FF) aCode -= 0xF000;
  if (aCode < 0 || aCode > 255) return -1;
  return Cp1252ByteToCodePoint(static_cast<uint8_t>(aCode));
}

int32_t UnicodeToSymbolCode(int32_t aCodepoint) {
  if (aCodepoint < 0) return -1;
  const int32_t byte = CodePointToCp1252Byte(static_cast<uint32_t>(aCodepoint));
  // The byte must convert back to the same character, so a mere substitute byte is refused. U+00E9
  // passes and gives 0xF0E9.
  if (byte < 0 || Cp1252ByteToCodePoint(static_cast<uint8_t>(byte)) != aCodepoint) return -1;
  return 0xF000 + byte;
}

}  // namespace quillane
