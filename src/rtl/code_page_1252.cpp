#include "rtl/code_page_1252.h"

#include "rtl/utf.h"

namespace quillane {

namespace {

// 0x80..0x9F; 0 marks the bytes without a character.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

int32_t Cp1252ByteToCodePoint(uint8_t b) {
  if (b < 0x80 || b >= 0xA0) return b;
  const uint16_t cp = kHigh[b - 0x80];
  return cp == 0 ? -1 : cp;
}

int32_t CodePointToCp1252Byte(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int32_t>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return 0x80 + i;
  return -1;
}

std::string Cp1252ToUtf8(std::string_view aBytes) {
  std::string out;
  out.reserve(aBytes.size());
  size_t i = 0;
  while (i < aBytes.size()) {
    // A run of ASCII is the same in UTF-8: copied at once (text files are
    // mostly that, and a character at a time costs much more).
    size_t ascii = i;
    while (ascii < aBytes.size() && static_cast<uint8_t>(aBytes[ascii]) < 0x80) ++ascii;
    out.append(aBytes.substr(i, ascii - i));
    if (ascii == aBytes.size()) break;
    const int32_t cp = Cp1252ByteToCodePoint(static_cast<uint8_t>(aBytes[ascii]));
    AppendUtf8(out, cp < 0 ? 0xFFFD : static_cast<uint32_t>(cp));
    i = ascii + 1;
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view aText) {
  std::string out;
  out.reserve(aText.size());
  size_t i = 0;
  while (i < aText.size()) {
    const uint32_t cp = NextCodePoint(aText, i);
    const int32_t b = CodePointToCp1252Byte(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

}  // namespace quillane
