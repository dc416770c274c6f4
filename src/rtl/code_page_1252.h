// Windows-1252, the "ANSI code page" of every 8-bit text the system reads or
// writes. The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for no character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillane {

// The code point of a byte, or -1 for the five bytes without a character.
int32_t Cp1252ByteToCodePoint(uint8_t aByte);
// The byte of a code point, or -1 when the code page has no such character.
int32_t CodePointToCp1252Byte(uint32_t aCodePoint);

// 8-bit text to UTF-8; a byte without a character becomes U+FFFD.
std::string Cp1252ToUtf8(std::string_view aBytes);
// UTF-8 to 8-bit text; a character the code page lacks becomes '?'
// (one '?' per character, surrogate pairs included).
std::string Utf8ToCp1252(std::string_view aText);

}  // namespace quillane
