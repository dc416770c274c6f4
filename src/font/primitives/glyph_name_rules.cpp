/*
 * Converts between glyph names and code points, and reduces free text to what glyph, PostScript
 * and file names may contain. A name is looked up in the shared glyph lists first, and its "uni"
 * or "u" spelling is parsed only when they give no valid code point. The lists are process-wide
 * pointers tested for null at each use, so the same call can answer differently once a list is
 * present. MakePostScriptName combines the text helpers: it strips hyphens, tests each part for
 * its script, then either sanitises it or spells it by code points. Failure is reported by -1,
 * false or an empty text.
 */
#include "font/primitives/glyph_name_rules.h"

#include "font/primitives/glyph_names.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of a run of hexadecimal digits; -1 when any character is none.
int32_t RuleHexValue(std::string_view aDigits) {
  // Seven digits give at most 0xFFFFFFF, which fits int32_t; longer runs are refused before the
  // multiplication below could overflow. An empty run is no number either.
  if (aDigits.empty() || aDigits.size() > 7) return -1;
  int32_t value = 0;
  for (const char c : aDigits) {
    const int d = HexDigit(c);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

bool IsGlyphNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// The PostScript delimiters, which would end a name token. Blanks and controls are not listed
// because SanitizePostScriptName already drops them by range.
bool IsPostScriptExcluded(char c) {
  return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}';
}

// Bytes of 0x80 and above match none of these, so UTF-8 sequences pass through SanitizeFileName
// whole.
bool IsFileNameExcluded(char c) {
  return c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' || c == '|';
}

}  // namespace

// ---- code points

bool IsValidScalarValue(int32_t aCodepoint) {
  return (aCodepoint >= 0 && aCodepoint <= 0xD7FF) || (aCodepoint >= 0xE000 && aCodepoint <= 0x10FFFF);
}

bool IsNoncharacterCodepoint(int32_t aCodepoint) {
  if (aCodepoint < 0 || aCodepoint > 0x10FFFF) return true;
  if (aCodepoint >= 0xFDD0 && aCodepoint <= 0xFDEF) return true;
  if (aCodepoint >= 0xD800 && aCodepoint <= 0xDFFF) return true;
  // The mask ignores bit 0 and the plane number, so the last two values of each plane match:
  // 0x1FFFF & 0xFFFE is 0xFFFE.
  return (aCodepoint & 0xFFFE) == 0xFFFE;
}

bool IsIgnoredCodepoint(int32_t /*aCodepoint*/) { return false; }

// ---- glyph names and code points

bool GlyphNameToCodepoints(std::string_view aGlyphName, TIntegerList& aList) {
  aList.Clear();
  const std::string name = Trim(aGlyphName);
  // A name the list does not know comes back as -1, which fails the scalar test, so the search
  // moves on to the next source.
  const auto addListed = [&](const TGlyphNames* aNames) {
    if (aNames == nullptr) return false;
    const int32_t codepoint = aNames->GetUnicodeValueBasic(name);
    if (!IsValidScalarValue(codepoint)) return false;
    aList.Add(codepoint);
    return true;
  };
  if (addListed(GlyphList.get()) || addListed(GlyphNamesNew.get())) return true;

  // A name starting with "uni" is settled here and never tried as "u" plus digits. "uni00410042"
  // gives 0x41 and 0x42; surrogate groups such as "uniD83D" are refused.
  if (name.starts_with("uni")) {
    const std::string_view digits = std::string_view(name).substr(3);
    if (digits.empty() || digits.size() % 4 != 0) return false;
    for (size_t i = 0; i < digits.size(); i += 4) {
      const int32_t codepoint = RuleHexValue(digits.substr(i, 4));
      if (!IsValidScalarValue(codepoint)) return false;
      aList.Add(codepoint);
    }
    return true;
  }
  // The length bounds count the "u" itself, leaving four to six digits: "u1F600" gives 0x1F600. An
  // ordinary word of that length fails in RuleHexValue, whose -1 is no valid scalar value.
  if (name.starts_with("u") && name.size() >= 5 && name.size() <= 7) {
    const int32_t codepoint = RuleHexValue(std::string_view(name).substr(1));
    if (!IsValidScalarValue(codepoint)) return false;
    aList.Add(codepoint);
    return true;
  }
  return false;
}

int32_t CodepointOfGlyphName(std::string_view aGlyphName) {
  TIntegerList list;
  if (GlyphNameToCodepoints(aGlyphName, list) && list.Count() == 1) return list[0];
  return -1;
}

int32_t ParseCodepointText(std::string_view aText) {
  const std::string text(aText);
  int32_t value = 0;
  // The plain integer reading comes first, so "65" is decimal 65, while "uni0041" gets there
  // through "$0041". Zero is accepted as a code point.
  bool found = TryStrToInt(text, value);
  if (!found && text.starts_with("0x")) found = TryStrToInt("$" + text.substr(2), value);
  if (!found) {
    const std::string upper = UpperCase(text);
    if (upper.starts_with("UNI")) found = TryStrToInt("$" + upper.substr(3), value);
    if (!found && upper.starts_with("U")) found = TryStrToInt("$" + upper.substr(1), value);
  }
  if (!found || IsNoncharacterCodepoint(value)) return -1;
  return value;
}

std::string GlyphNameOfCodepoint(int32_t aCodepoint) {
  if (aCodepoint == 0) return ".null";
  if (aCodepoint == 9 || aCodepoint == 10 || aCodepoint == 13) return "nonmarkingreturn";
  return GlyphNamesNew ? GlyphNamesNew->GetGlyphName(aCodepoint) : std::string();
}

std::string GlyphNameOfCodepointEx(int32_t aCodepoint, const std::string& aDefault) {
  // Tested before the fixed names, unlike in GlyphNameOfCodepoint: without the list even code
  // point 0 yields aDefault.
  if (!GlyphNamesNew) return aDefault;
  if (aCodepoint == 0) return ".null";
  if (aCodepoint == 9 || aCodepoint == 10 || aCodepoint == 13) return "nonmarkingreturn";
  if (aDefault.empty()) return GlyphNamesNew->GetGlyphNameEx(aCodepoint);
  std::string name = GlyphNamesNew->GetGlyphName(aCodepoint);
  return name.empty() ? aDefault : name;
}

std::string GlyphNameFromAGL(int32_t aCodepoint) {
  return GlyphList ? GlyphList->GetGlyphName(aCodepoint) : std::string();
}

int32_t UnicodeFromAGLName(std::string_view aGlyphName) {
  return GlyphList ? GlyphList->GetUnicodeValueBasic(aGlyphName) : -1;
}

std::string NewGlyphNameOfLegacy(std::string_view aOldName) {
  return GlyphNamesLegacy ? GlyphNamesLegacy->GetNewGlyphName(aOldName) : std::string();
}

std::string SanitizeGlyphName(std::string_view aGlyphName) {
  // These must leave before the prefix rule below, which would turn ".notdef" into "_.notdef".
  if (aGlyphName == ".notdef" || aGlyphName == ".null" || aGlyphName == "nonmarkingreturn")
    return std::string(aGlyphName);
  std::string result;
  if (!aGlyphName.empty() && ((aGlyphName[0] >= '0' && aGlyphName[0] <= '9') || aGlyphName[0] == '.')) result += '_';
  for (const char c : aGlyphName) {
    if (c == ' ')
      result += '_';
    else if (IsGlyphNameChar(c))
      result += c;
  }
  // Cut last, so that an added "_" counts towards the limit: 63 digits become 64 characters with
  // the prefix and lose the final digit.
  if (result.size() >= 64) result.resize(63);
  return result;
}

bool SplitNumericSuffix(std::string_view aGlyphName, std::string& aBase, int32_t& aNumber) {
  const size_t length = aGlyphName.size();
  // The length test keeps the index from wrapping below zero. ".001" passes with an empty base,
  // "a.000" does not, and on false both outputs stay untouched.
  if (length < 4 || aGlyphName[length - 4] != '.') return false;
  int32_t number = 0;
  if (!TryStrToInt(aGlyphName.substr(length - 3), number) || number <= 0) return false;
  aBase = std::string(aGlyphName.substr(0, length - 4));
  aNumber = number;
  return true;
}

// ---- PostScript and file names

std::string RemoveHyphens(std::string_view aText) {
  std::string result;
  for (const char c : aText) {
    if (c != '-') result += c;
  }
  return result;
}

namespace {

// A letter of the Latin script: ASCII, Latin-1, Latin Extended-A and -B and
// Latin Extended Additional.
bool IsLatinLetter(uint32_t aCodePoint) {
  // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the Latin-1 letters.
  return (aCodePoint >= 'A' && aCodePoint <= 'Z') || (aCodePoint >= 'a' && aCodePoint <= 'z') ||
         (aCodePoint >= 0xC0 && aCodePoint <= 0x24F && aCodePoint != 0xD7 && aCodePoint != 0xF7) ||
         (aCodePoint >= 0x1E00 && aCodePoint <= 0x1EFF);
}

// "uni" and four hexadecimal digits per UTF-16 unit of every character a
// PostScript name could not keep as it is: one spelling per text.
std::string CodePointSpelling(std::string_view aText) {
  std::string result = "uni";
  for (size_t pos = 0; pos < aText.size();) {
    const uint32_t c = NextCodePoint(aText, pos);
    if (c <= 32) continue;  // blanks and controls, dropped as in every name
    // Splits the character into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper bits
    // 0x3D give D83D and lower ten bits 0x200 give DE00.
    if (c >= 0x10000) {
      result += IntToHex(0xD800 + ((c - 0x10000) >> 10), 4);
      result += IntToHex(0xDC00 + ((c - 0x10000) & 0x3FF), 4);
    } else {
      result += IntToHex(c, 4);
    }
  }
  return result;
}

// 32-bit FNV-1a of the text's bytes, as eight hexadecimal digits.
std::string NameDigest(std::string_view aText) {
  uint32_t hash = 2166136261u;
  // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
  // change the digest between platforms. The unsigned product wraps modulo 2^32 by design.
  for (const char c : aText) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return IntToHex(hash, 8);
}

constexpr size_t kPostScriptNameLimit = 63;

}  // namespace

bool NeedsCodePointSpelling(std::string_view aText) {
  // Sanitised, such a name would be question marks alone, the same for
  // every such name of one length.
  bool beyondAscii = false;
  for (size_t pos = 0; pos < aText.size();) {
    const uint32_t c = NextCodePoint(aText, pos);
    // A single Latin letter settles it, even an accented one. ASCII digits and punctuation decide
    // nothing, so "123" and an empty text give false.
    if (IsLatinLetter(c)) return false;
    if (c >= 0x80) beyondAscii = true;
  }
  return beyondAscii;
}

std::string MakePostScriptName(std::string_view aFamily, std::string_view aStyle) {
  // With hyphens gone from both parts, the one added between them is the only one in the result
  // and marks where the style starts.
  std::string name = RemoveHyphens(aFamily);
  const std::string style = RemoveHyphens(aStyle);
  if (!NeedsCodePointSpelling(name) && !NeedsCodePointSpelling(style)) {
    if (!style.empty()) name += "-" + style;
    return SanitizePostScriptName(name);
  }
  // A family or style of another script is spelt by its code points, so
  // that two such fonts get two names; what passes the 63 characters a
  // PostScript name may have ends in a digest of the whole text instead.
  const std::string family = NeedsCodePointSpelling(name) ? CodePointSpelling(name) : SanitizePostScriptName(name);
  std::string suffix;
  if (!style.empty())
    suffix = "-" + (NeedsCodePointSpelling(style) ? CodePointSpelling(style) : SanitizePostScriptName(style));
  std::string result = family + suffix;
  if (result.size() <= kPostScriptNameLimit) return result;
  // Taken from the untouched arguments, so names that differ only in hyphens or in the part cut
  // away still get different input. The zero character separates the parts: "ab" with "c" does not
  // hash like "a" with "bc".
  const std::string digest = NameDigest(std::string(aFamily) + '\0' + std::string(aStyle));
  // Capping the suffix at 31 leaves the family at least 63 - 8 - 31 = 24 characters, so the
  // unsigned subtraction below cannot wrap. The cap includes the hyphen.
  if (suffix.size() > kPostScriptNameLimit / 2) suffix.resize(kPostScriptNameLimit / 2);
  result = family.substr(0, kPostScriptNameLimit - digest.size() - suffix.size()) + digest + suffix;
  return result;
}

std::string ToAsciiText(std::string_view aText) {
  std::string result;
  for (size_t pos = 0; pos < aText.size();) {
    const uint32_t c = NextCodePoint(aText, pos);
    // One "?" per code point, not per byte, so the result has as many characters as the text has
    // code points.
    result += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return result;
}

std::string SanitizePostScriptName(std::string_view aText) {
  std::string result;
  for (const char c : ToAsciiText(aText)) {
    // The "?" marks from ToAsciiText lie in this range and survive, while blanks vanish: "My Font"
    // becomes "MyFont".
    if (c >= 33 && c <= 126 && !IsPostScriptExcluded(c)) result += c;
  }
  return result;
}

std::string CollapseToPrintableAscii(std::string_view aText) {
  std::string result;
  for (size_t pos = 0; pos < aText.size();) {
    const uint32_t c = NextCodePoint(aText, pos);
    // Characters above 126 are skipped without ending a run of blanks, so "a é b" becomes "a b".
    // No blank is added to an empty result; a trailing one is left to Trim.
    if (c >= 33 && c <= 126) {
      result += static_cast<char>(c);
    } else if (c <= 32 && !result.empty() && result.back() != ' ') {
      result += ' ';
    }
  }
  return Trim(result);
}

std::string SanitizeFileName(std::string_view aText) {
  std::string result;
  for (const char c : Trim(aText)) {
    if (!IsFileNameExcluded(c)) result += c;
  }
  // Removing characters can expose new blanks at the ends: "name ?" has become "name " by now.
  result = Trim(result);
  return result.empty() ? "file" : result;
}

}  // namespace quillane
