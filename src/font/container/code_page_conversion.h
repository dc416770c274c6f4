// Text and single characters to and from the bytes of a Windows code page
// (874, 932, 936, 949, 950, 1250 to 1258 ...), double-byte ones included,
// for the name and cmap tables. The byte form of a text is a "one character
// per byte" text: each character holds one byte value, U+0000..U+00FF.
//
// glibc's iconv does the conversions; every call opens its own converter,
// so the functions may run on several threads at once. They never raise.
// Windows' best-fit substitutions (a similar character for one the code
// page lacks) are not made.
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

// The character (one UTF-16 unit) of one code-page character: a code of
// 256 or more is a lead byte (the high byte) and a trail byte, a smaller
// code one byte. -1 for a negative code or one above 0xFFFF, for bytes that
// are no character of the code page or give other than one unit, and for an
// unknown code page.
int32_t CodePageCharToUnicode(int32_t aCode, int32_t aCodePage);
// The code-page character of a code point of U+0000..U+FFFF: a byte, or
// lead byte * 256 + trail byte. -1 when the code page lacks the character
// (its default character would stand for it), for other code points and for
// an unknown code page.
int32_t UnicodeToCodePageChar(int32_t aCodePoint, int32_t aCodePage);

// The two single-character conversions of one code page, one code after
// another (a cmap subtable's every code): each way's converter is opened
// once, at its first use, where the functions above open one a call. The
// same results as theirs. One thread at a time.
class TCodePageCodes {
 public:
  explicit TCodePageCodes(int32_t aCodePage) : fCodePage(aCodePage) {}
  ~TCodePageCodes();
  TCodePageCodes(const TCodePageCodes&) = delete;
  TCodePageCodes& operator=(const TCodePageCodes&) = delete;

  int32_t ToUnicode(int32_t aCode);            // as CodePageCharToUnicode
  int32_t FromUnicode(int32_t aCodePoint);     // as UnicodeToCodePageChar

 private:
  int32_t fCodePage;
  // iconv descriptors, opened at the first use; null: not opened yet.
  void* fToUnicode = nullptr;
  void* fFromUnicode = nullptr;
};

}  // namespace quillane
