// Text to and from the bytes of a Windows code page, double-byte ones
// included, for the name and cmap tables. The byte form is a "one character
// per byte" text: each character holds one byte value, U+0000..U+00FF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillane {

// The text in the code page's bytes; a character the code page lacks becomes
// its default character "?". Empty when the text is empty or the code page
// is unknown.
std::u16string UnicodeToCodePageString(std::u16string_view aText, int32_t aCodePage);
// The text of code-page bytes. A character of U+0100 or above stands for
// two bytes (its high byte, then its low byte), any other for one byte, so
// that both one character per byte and one 16-bit unit per double-byte
// character read back. Empty when the bytes are no valid sequence of the
// code page or the code page is unknown.
std::u16string CodePageToUnicodeString(std::u16string_view aText, int32_t aCodePage);

}  // namespace quillane
