// What a glyph name may contain, how glyph names and code points map to each
// other, and how PostScript and file names are formed.
//
// The name lookups consult the process-wide lists of glyph_names.h: the
// Adobe glyph list for new fonts (GlyphList), the production names
// (GlyphNamesNew) and the legacy names (GlyphNamesLegacy); an absent list
// is passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "font/primitives/value_lists.h"

namespace quillane {

// ---- code points

// 0..0xD7FF and 0xE000..0x10FFFF.
bool IsValidScalarValue(int32_t aCodepoint);
// 0xFDD0..0xFDEF, the surrogates, every value whose low 16 bits are 0xFFFE
// or 0xFFFF, and everything outside 0..0x10FFFF.
bool IsNoncharacterCodepoint(int32_t aCodepoint);
// The filter the cmap builder and the character lists apply before taking a
// code point: it ignores none.
bool IsIgnoredCodepoint(int32_t aCodepoint);

// ---- glyph names and code points

// Fills aList with the code points the name stands for: the exact name in
// the glyph list, else in the production list, else "uni" with groups of
// four hexadecimal digits, else "u" with four to six. True when at least one
// was found; a "uni" name whose later group is no valid scalar value gives
// false and keeps the groups before it.
bool GlyphNameToCodepoints(std::string_view aGlyphName, TIntegerList& aList);
// The code point when the name stands for exactly one, else -1.
int32_t CodepointOfGlyphName(std::string_view aGlyphName);
// The code point written in a text: an integer (decimal, "$" or "0x"
// hexadecimal), "uni" + hexadecimal or "u" + hexadecimal, letters in either
// case. -1 for no number and for noncharacters.
int32_t ParseCodepointText(std::string_view aText);

// 0 gives ".null", 9, 10 and 13 "nonmarkingreturn"; otherwise the
// production name, empty when there is none or no production list.
std::string GlyphNameOfCodepoint(int32_t aCodepoint);
// Without a production list: aDefault, whatever the code point. Otherwise 0
// gives ".null", 9, 10 and 13 "nonmarkingreturn"; else with a non-empty
// aDefault the production name or aDefault; with an empty aDefault the
// production name, or "u" with at least four lower-case hexadecimal digits
// for a valid scalar value, or an empty text.
std::string GlyphNameOfCodepointEx(int32_t aCodepoint, const std::string& aDefault);
// The name of the code point in the glyph list; empty when none.
std::string GlyphNameFromAGL(int32_t aCodepoint);
// The code point of exactly this name in the glyph list; -1 when none.
int32_t UnicodeFromAGLName(std::string_view aGlyphName);
// The current name of a legacy glyph name; empty when the legacy list is
// absent or does not know it.
std::string NewGlyphNameOfLegacy(std::string_view aOldName);

// The name the font writers store: ".notdef", ".null" and
// "nonmarkingreturn" unchanged; otherwise "_" in front of a leading digit or
// ".", blanks as "_", only A-Z a-z 0-9 . _ kept, at most 63 characters.
std::string SanitizeGlyphName(std::string_view aGlyphName);
// "a.001" gives "a" and 1: a name of four characters or more whose fourth
// character from the end is "." and whose last three read as an integer
// above 0.
bool SplitNumericSuffix(std::string_view aGlyphName, std::string& aBase, int32_t& aNumber);

// ---- PostScript and file names

std::string RemoveHyphens(std::string_view aText);
// Family and style without hyphens, joined by "-" when the style is not
// empty, then sanitised as a PostScript name. A family or style with
// characters beyond ASCII and no Latin letter is spelt instead as "uni" and
// the hexadecimal UTF-16 units of its characters (blanks left out); a name
// so spelt that passes 63 characters keeps its start and ends in a digest
// of family and style (eight hexadecimal digits) before the style.
std::string MakePostScriptName(std::string_view aFamily, std::string_view aStyle);
// Whether a name part is one ASCII cannot spell: characters beyond ASCII
// and no Latin letter ("Шрифт", "手書き"), spelt by MakePostScriptName by its
// code points.
bool NeedsCodePointSpelling(std::string_view aText);
// Every character outside ASCII becomes "?".
std::string ToAsciiText(std::string_view aText);
// ToAsciiText, then only the characters 33..126 other than % ( ) / < > [ ] { }.
std::string SanitizePostScriptName(std::string_view aText);
// Characters 33..126 stay, every run of characters 0..32 becomes one blank,
// everything else goes; the result is trimmed.
std::string CollapseToPrintableAscii(std::string_view aText);
// Trimmed, without " * / : < > ? \ |, trimmed again; "file" when nothing is
// left.
std::string SanitizeFileName(std::string_view aText);

}  // namespace quillane
