// Conversions between the UTF-8 strings the engine keeps and the UTF-16 code
// units that lengths, positions and ordinal comparisons are counted in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillane {

// Invalid UTF-8 bytes become U+FFFD; unpaired surrogates are kept as such
// (encoded as three bytes) so that a round trip loses nothing.
std::u16string Utf8ToUtf16(std::string_view aText);
std::string Utf16ToUtf8(std::u16string_view aText);
// Text of unknown quality read from a file: every invalid UTF-8 byte becomes
// U+FFFD, so that decoding never fails.
std::string Utf8Repaired(std::string_view aBytes);
std::string CodePointToUtf8(uint32_t aCodePoint);
void AppendUtf8(std::string& aTarget, uint32_t aCodePoint);

// Number of UTF-16 code units the UTF-8 text takes.
size_t Utf16Length(std::string_view aText);
// The first aUnits UTF-16 units of the text (never splits a surrogate pair:
// a pair that would be cut is dropped whole).
std::string Utf16Left(std::string_view aText, size_t aUnits);
// Decodes one code point at aPos and advances it; invalid bytes give U+FFFD.
uint32_t NextCodePoint(std::string_view aText, size_t& aPos);
// Ordinal comparison in UTF-16 code-unit order (differs from byte order above U+FFFF).
int CompareOrdinalUtf16(std::string_view a, std::string_view b);
// Well-formed UTF-8 in the strict sense: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no truncated sequence.
bool IsValidUtf8(std::string_view aText);

}  // namespace quillane
