// Hand-made MATH and BASE tables for the tests of tables kept as bytes: the
// check that decides whether such a table is exported, and the exports of
// fonts that carry them.
#pragma once

#include <initializer_list>
#include <string>

namespace quillane::kept_testing {

// 16-bit big-endian words as bytes.
inline std::string Words(std::initializer_list<int> aWords) {
  std::string bytes;
  for (const int w : aWords) {
    bytes.push_back(static_cast<char>((w >> 8) & 0xFF));
    bytes.push_back(static_cast<char>(w & 0xFF));
  }
  return bytes;
}

// aBytes with the 16-bit word at aAt replaced.
inline std::string WithWord(std::string aBytes, size_t aAt, int aWord) {
  aBytes.replace(aAt, 2, Words({aWord}));
  return aBytes;
}

// A MATH 1.0 table: the constants (all 0, no device table) at 10, then
// aGlyphInfo at 224 and aVariants after it.
inline std::string MathTable(const std::string& aGlyphInfo, const std::string& aVariants) {
  const int glyphInfo = 10 + 214;
  return Words({1, 0, 10, glyphInfo, glyphInfo + static_cast<int>(aGlyphInfo.size())}) + std::string(214, '\0') +
         aGlyphInfo + aVariants;
}

// A glyph info with italics corrections (at 8): a coverage (at 8 from
// them) of glyph 1 and its value record.
inline std::string MathItalics() { return Words({8, 0, 0, 0, /**/ 8, 1, 0, 0, /**/ 1, 1, 1}); }

// Variants with one vertical construction (at 18) for glyph 1, its
// coverage (at 12) and an assembly of one part (at 26, its part count at
// 30).
inline std::string MathVariants() {
  return Words({0, 12, 0, 1, 0, 18, /**/ 1, 1, 1, /**/ 8, 1, 1, 500, /**/ 0, 0, 1, 1, 0, 0, 500, 0});
}

// A BASE 1.0 table with a horizontal axis (at 8): a tag list of one tag
// (at 12, its count at 12) and a script list (at 18, its offset at 10) of
// one script (at 26, its offset at 24), whose values hold one coordinate
// (at 38) of aCoordinate's format and words.
inline std::string BaseTable(std::initializer_list<int> aCoordinate) {
  return Words({1, 0, 8, 0,            // header
                4, 10,                 // axis: tag list, script list
                1, 0x726F, 0x6D6E,     // tag list: 'romn'
                1, 0x6C61, 0x746E, 8,  // script list: 'latn'
                6, 0, 0,               // script: its values
                0, 1, 6}) +            // values: one coordinate
         Words(aCoordinate);
}

}  // namespace quillane::kept_testing
