// Code-page coverage: which Windows, DOS and Macintosh code pages a font
// supports, for the OS/2 table's code-page range words. A code page counts
// as supported when the font maps enough of the characters of its built-in
// list (the group of code-page lists of the global data module), leaving
// out the characters of Windows-1252, which every font is taken to cover.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font/primitives/font_records.h"
#include "rtl/streams.h"

namespace quillane {

class TFontContainer;

// The Unicode values of one code page, in file order.
class TCodePageList {
 public:
  // Empty, IgnoreLatin1 on.
  TCodePageList() = default;

  // When set, the characters of Windows-1252 are not added.
  bool IgnoreLatin1() const { return fIgnoreLatin1; }
  void SetIgnoreLatin1(bool aValue) { fIgnoreLatin1 = aValue; }

  int32_t Count() const { return static_cast<int32_t>(fValues.size()); }
  void Clear() { fValues.clear(); }
  // EArgumentOutOfRangeException outside the list.
  int32_t GetUnicodeValue(int32_t aIndex) const;
  bool HasUnicodeValue(int32_t aUnicodeValue) const;

  // Clears, then parses the whole stream from its start: lines of
  // "<code>;<unicode>" in hexadecimal; a line whose first field is empty or
  // begins with "#" is a comment, and only the second field is used (text
  // that is no hexadecimal number reads as 0). A value is kept when it lies
  // in U+0020..U+007E, U+00A0..U+D7FF or U+F900..U+10FFFF and (with
  // IgnoreLatin1) is no Windows-1252 character. A read error keeps what
  // was read.
  void LoadFromStream(TStream& aStream);
  // Clears; a file that exists is parsed as LoadFromStream does (read errors
  // are swallowed).
  void LoadFromFile(const std::string& aFileName);

 private:
  void ParseCodePageList(const std::string& aText);

  std::vector<int32_t> fValues;
  bool fIgnoreLatin1 = true;
};

// U+0000..U+007F, U+00A0..U+00FF and the 27 characters of 0x80..0x9F.
bool IsWindows1252Char(int32_t aCodepoint);

// The calculator; stateless, one process-wide instance (CodePages).
class TCodePages {
 public:
  // The list "<aListName>.dat" of the code-page lists, measured against the
  // font's map: true when the font maps (to a glyph other than 0) at least
  // 82 % of its values (14 % for lists of 1,000 values or more), and at
  // least one. An empty list is not supported; without the code-page lists,
  // or when the list cannot be read, the code page counts as supported.
  bool IsCodePageSupported(const std::string& aListName, TFontContainer& aFont) const;
  // ulCodePageRange1: bit 31 alone for a symbol font; otherwise bit 0 and
  // the bits of the supported code pages. The Far East bits depend on
  // aCurrent: 17 stays set, or is set from coverage when none of 18 to 20
  // is; 18 to 20 need their bit in aCurrent; 21 is copied.
  uint32_t CalculatedCodePageRange1(TFontContainer& aFont, uint32_t aCurrent) const;
  // ulCodePageRange2: bits 16 to 31 (the DOS code pages); 0 for a symbol
  // font.
  uint32_t CalculatedCodePageRange2(TFontContainer& aFont) const;
  // Both, from the font's current first code-page word.
  TCodePageRanges CalculatedCodePageRanges(TFontContainer& aFont) const;
};

extern const TCodePages CodePages;

}  // namespace quillane
