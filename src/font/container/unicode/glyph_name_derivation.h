// Production glyph names derived from the Unicode character database: a
// glyph name for a character record from a table of exceptions, the glyph
// list for new fonts (Latin-1 and general punctuation) and, failing those,
// word rules over the character's Unicode name ("LATIN CAPITAL LETTER A
// WITH MACRON" gives "Amacron", "ARABIC LETTER BEH INITIAL FORM" gives
// "beh-arab.init"). The rules read UnicodeScripts, UnicodeNames and
// GlyphList when they exist.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "font/container/unicode/unicode_names.h"

namespace quillane {

// The exception table's name for the code point; empty for any other.
std::string GetExceptionGlyphName(int32_t aCodepoint);
// The stroke of the letters drawn with a bar or a slash, and six fixed names
// (Dcroat, dcroat, Tslash, tslash, Kbarslash, kbarslash).
std::string FixStrokeGlyphName(const std::string& aName, const TUnicodeMapping& aMapping);
// The text with its first character upper-cased (ASCII letters).
std::string UpperCaseFirstLetter(std::string_view aText);

// The exception table, then GlyphList for U+0000..U+00FF and
// U+2000..U+206F, then GlyphNameFromUnicodeName. Empty when none.
std::string GlyphNameForUnicodeMapping(const TUnicodeMapping& aMapping);
// The name derived by the word rules; empty for a name holding ">".
std::string GlyphNameFromUnicodeName(const TUnicodeMapping& aMapping);

}  // namespace quillane
