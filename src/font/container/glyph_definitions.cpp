/*
 * Turns texts of glyph definitions into lists with one definition per entry, writes such lists
 * back compactly, and builds glyphs from single definitions. ExpandLoops cuts the text with
 * NextLoopToken, lets GetLoopInfo judge the two ends of a range, and passes the names from
 * TLoopInfo::Item through TDefinitionAdder, which drops repeats and tells when the limit is
 * reached. CompressLoops goes the other way with the same GetLoopInfo and Item, so both directions
 * agree on what a range is. The TFontContainer methods at the end count expanded definitions and
 * fill a glyph from one.
 */
#include "font/container/glyph_definitions.h"

#include <cstdio>
#include <limits>
#include <unordered_set>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_name.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/glyph_names.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

// The position in the table is the digit's value; DigitValue searches it and TLoopInfo::Item
// indexes it.
const char* const kDigitNames[10] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

constexpr int64_t kLastBmp = 0xFFFF;
constexpr int64_t kLastCodePoint = 0x10FFFF;

// A whole hexadecimal number; -1 for no number, and for one beyond any code
// point (it must not wrap into a small one).
int64_t DefinitionHexValue(const std::string& aText) {
  if (aText.empty()) return -1;
  int64_t value = 0;
  for (const char c : aText) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return -1;
    value = value * 16 + digit;
    // Tested after each digit, so the value cannot overflow however long the text is: 110000 is
    // refused at its sixth digit.
    if (value > kLastCodePoint) return -1;
  }
  return value;
}

// A whole decimal number; -1 for none or one too large.
int64_t DecimalValue(const std::string& aText) {
  if (aText.empty()) return -1;
  int64_t value = 0;
  for (const char c : aText) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return -1;
  }
  return value;
}

// The value of a spelled-out digit, -1 for any other text; the comparison is case-sensitive.
int64_t DigitValue(const std::string& aName) {
  for (int64_t i = 0; i < 10; ++i)
    if (aName == kDigitNames[i]) return i;
  return -1;
}

// Both ends must be in order and within aLimit. A range that touches the surrogates D800 to DFFF
// is refused as a whole, so D7FF-E000 fails although both ends are valid code points.
bool ValidRange(int64_t aFirst, int64_t aLast, int64_t aLimit) {
  if (aFirst < 0 || aFirst > aLast || aLast > aLimit) return false;
  return aLast < 0xD800 || aFirst > 0xDFFF;
}

// The name without its suffix (from the first "." on), cut after aAt
// characters into prefix and digits; the suffix keeps its dot.
struct TSplit {
  // With aAt 3, uni0041.sc gives uni, 0041 and .sc. A head shorter than aAt goes wholly into
  // Prefix and leaves Digits empty, which later fails as a number.
  std::string Prefix, Digits, Suffix;
  TSplit(const std::string& aName, size_t aAt) {
    const size_t dot = aName.find('.');
    const std::string head = aName.substr(0, dot);
    if (dot != std::string::npos) Suffix = aName.substr(dot);
    Prefix = head.substr(0, std::min(aAt, head.size()));
    Digits = aAt < head.size() ? head.substr(aAt) : std::string();
  }
};

// A hexadecimal range with the prefix aPrefix; false when the pair is none.
bool HexRange(const std::string& aFirst, const std::string& aLast, const std::string& aPrefix, int64_t aLimit,
              bool aFixedLength, TLoopInfo& aInfo) {
  const TSplit first(aFirst, aPrefix.size());
  const TSplit last(aLast, aPrefix.size());
  // Both ends need the same suffix, because the range carries a single vAfter for its items.
  if (first.Prefix != aPrefix || last.Prefix != aPrefix || first.Suffix != last.Suffix) return false;
  const int64_t from = DefinitionHexValue(first.Digits);
  const int64_t to = DefinitionHexValue(last.Digits);
  if (!ValidRange(from, to, aLimit)) return false;
  aInfo.vLoopType = ltHex;
  aInfo.vFirst = from;
  aInfo.vLast = to;
  aInfo.vBefore = aPrefix;
  aInfo.vAfter = first.Suffix;
  // The width is shared by the whole range and taken from its last value, with four digits as the
  // minimum: $41-$43 yields $0041, $0042, $0043, and u1F600-u1F602 keeps five digits.
  if (aFixedLength) {
    aInfo.vLength = 4;
  } else {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(to));
    aInfo.vLength = std::max<int32_t>(4, static_cast<int32_t>(std::string(digits).size()));
  }
  return true;
}

}  // namespace

// The number forms are padded with zeros to vLength: with length 2 the value 7 becomes 07, and in
// hexadecimal with length 4 the value 65 becomes 0041. FindLoop compares this text with existing
// entries, so a change of format also changes which runs are compressed.
std::string TLoopInfo::Item(int64_t aValue) const {
  std::string text;
  char buffer[32];
  switch (vLoopType) {
    case ltChar: text = CodePointToUtf8(static_cast<uint32_t>(aValue)); break;
    case ltDigit: text = aValue >= 0 && aValue < 10 ? kDigitNames[aValue] : ""; break;
    case ltNumber:
      std::snprintf(buffer, sizeof buffer, "%.*lld", vLength, static_cast<long long>(aValue));
      text = buffer;
      break;
    case ltHex:
      std::snprintf(buffer, sizeof buffer, "%0*llX", vLength, static_cast<unsigned long long>(aValue));
      text = buffer;
      break;
    default: break;
  }
  return vBefore + text + vAfter;
}

// Shortens aText by what it returns, so the caller repeats the call until the text is used up.
// From "a-c d" the calls return a, -, c and d. An empty result can also come in the middle of a
// text, for instance from an empty pair of quotes.
std::string NextLoopToken(std::string& aText) {
  aText = Trim(aText);
  if (aText.empty()) return {};
  if (aText[0] == '"') {
    const size_t close = aText.find('"', 1);
    // Without a closing quote just the opening one is dropped; the rest is read as unquoted text
    // by the next calls. Something is removed in any case, so a calling loop moves on.
    if (close == std::string::npos) {
      aText.erase(0, 1);
      return {};
    }
    std::string token = Trim(aText.substr(1, close - 1));
    aText.erase(0, close + 1);
    return token;
  }
  if (aText[0] == '-') {
    aText.erase(0, 1);
    return "-";
  }
  std::string token;
  size_t i = 0;
  for (; i < aText.size(); ++i) {
    const char c = aText[i];
    // The dash stays in the text and becomes the next token, which is how the caller learns that a
    // range follows. A blank or comma, by contrast, is used up here.
    if (c == '-') break;
    if (c == ' ' || c == ',') {
      ++i;
      break;
    }
    token += c == '|' ? '-' : c;
  }
  aText.erase(0, i);
  return token;
}

// Tries the notations from the most specific to the loosest: hexadecimal with a prefix, single
// characters, decimal numbers of equal length, then digit names. The first match wins. On failure
// the other fields may hold leftovers, so a caller has to look at vLoopType before using them.
TLoopInfo GetLoopInfo(const std::string& aFirst, const std::string& aLast) {
  TLoopInfo info;
  // Shorter names skip these two forms; otherwise a pair such as ub-uf would be read as
  // hexadecimal numbers after the prefix u.
  if (aFirst.size() > 4 && aLast.size() > 4) {
    if (HexRange(aFirst, aLast, "uni", kLastBmp, true, info)) return info;
    info.Init();
    if (HexRange(aFirst, aLast, "u", kLastCodePoint, false, info)) return info;
    info.Init();
  }
  if (HexRange(aFirst, aLast, "$", kLastCodePoint, false, info)) return info;
  info.Init();
  if (HexRange(aFirst, aLast, "0x", kLastCodePoint, false, info)) return info;
  info.Init();

  TGlyphNameAndSuffix first, last;
  first.FromGlyphName(aFirst);
  last.FromGlyphName(aLast);
  if (first.Suffix != last.Suffix) return info;
  info.vAfter = first.Suffix;
  if (first.Name.empty() || last.Name.empty()) return info;
  size_t pos = 0;
  const uint32_t firstChar = NextCodePoint(first.Name, pos);
  // The name is a single character when decoding one code point uses up all its bytes; a byte
  // count of one would miss characters outside ASCII.
  const bool firstSingle = pos == first.Name.size();
  pos = 0;
  const uint32_t lastChar = NextCodePoint(last.Name, pos);
  const bool lastSingle = pos == last.Name.size();
  // This comes before the number test, so 1-5 is a character range. The result is the same five
  // texts, as the digits are consecutive code points.
  if (firstSingle && lastSingle) {
    info.vLength = 1;
    info.vFirst = firstChar;
    info.vLast = lastChar;
    if (info.vFirst <= info.vLast) info.vLoopType = ltChar;
    return info;
  }
  // Equal length keeps the padding unambiguous: 01-12 runs with two digits, while 9-12 is not
  // taken as a range. Digit names of equal length, such as four-five, fail DecimalValue and go on
  // to the test below.
  if (first.Name.size() == last.Name.size()) {
    info.vLength = static_cast<int32_t>(first.Name.size());
    info.vFirst = DecimalValue(first.Name);
    info.vLast = DecimalValue(last.Name);
    if (info.vFirst >= 0 && info.vFirst <= info.vLast) {
      info.vLoopType = ltNumber;
      return info;
    }
  }
  info.vFirst = DigitValue(first.Name);
  info.vLast = DigitValue(last.Name);
  if (info.vFirst >= 0 && info.vFirst <= info.vLast) info.vLoopType = ltDigit;
  return info;
}

namespace {

// Appends the definitions, dropping a second one of the same glyph.
class TDefinitionAdder {
 public:
  explicit TDefinitionAdder(TStringList& aList) : fList(aList) {}

  void Add(const std::string& aDefinition) {
    const std::string definition = Trim(aDefinition);
    // The name is what stands before "=", or the whole text without one. Of f_i=f+i and a later
    // f_i=f+l the first stays, since the components do not count for the comparison.
    const std::string name = definition.substr(0, definition.find('='));
    if (name.empty()) return;
    if (fSeen.insert(Normalised(name)).second) fList.Add(definition);
  }
  // Counts the entries kept, not the ones offered; dropped repeats do not use up the limit.
  bool Full() const { return fList.Count() >= cMaxLoopItems; }

 private:
  // A name of a code point the production list knows becomes its
  // production name, so that uni0041 meets A.
  static std::string Normalised(const std::string& aName) {
    // Without the name list repeats are found by their exact spelling alone.
    if (!GlyphNamesNew) return aName;
    TGlyphNameBaseSuffix parts;
    parts.FromGlyphName(aName);
    const int32_t codepoint = GlyphNamesNew->GetUnicodeValue(parts.GlyphNameWithoutSuffix());
    if (codepoint < 0) return aName;
    std::string result = GlyphNamesNew->GetGlyphNameEx(codepoint);
    if (!parts.SuffixHa.empty()) result += "." + parts.SuffixHa;
    return result;
  }

  TStringList& fList;
  std::unordered_set<std::string> fSeen;
};

}  // namespace

// Each name is held in pending for one step, because the token after it decides whether it stands
// alone or begins a range. A false result means that text was left over; aList then holds what was
// expanded so far.
bool ExpandLoops(const TStringList& aStrings, TStringList& aList) {
  aList.Clear();
  aList.SetCaseSensitive(true);
  std::string text = aStrings.Text();
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r' || c == ',') c = ' ';
  TDefinitionAdder adder(aList);
  std::string pending;
  while (!Trim(text).empty()) {
    const std::string token = NextLoopToken(text);
    // An empty token, for example from empty quotes, is passed over here and does not end the
    // expansion.
    if (token.empty()) continue;
    if (token != "-") {
      if (!pending.empty()) adder.Add(pending);
      pending = token;
      if (adder.Full()) return false;
      continue;
    }
    const std::string last = NextLoopToken(text);
    const TLoopInfo info = GetLoopInfo(pending, last);
    if (info.vLoopType == ltNone) {
      adder.Add(pending + "-" + last);
    } else {
      for (int64_t v = info.vFirst; v <= info.vLast; ++v) {
        // Tested inside the loop, since one range may span far more values than the limit allows.
        if (adder.Full()) return false;
        adder.Add(info.Item(v));
      }
    }
    pending.clear();
  }
  // The last name has no token after it that would have added it.
  if (!pending.empty()) adder.Add(pending);
  return true;
}

namespace {

// Quotes an item that is empty or holds a character outside the plain set. A dash in a name must
// be quoted, or reading the text back would take it for a range.
std::string QuoteLoopItem(const std::string& aItem) {
  bool plain = !aItem.empty();
  for (const char c : aItem) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '.' || c == '=' || c == '_';
    if (!ok) plain = false;
  }
  if (plain) return aItem;
  std::string quoted = "\"";
  for (const char c : aItem) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

// The last index of the longest run from aStart (at least three entries),
// or aStart.
int32_t FindLoop(const TStringList& aList, int32_t aStart) {
  int32_t result = aStart;
  TLoopInfo previous;
  // Starts two entries further on, because a range of two would save nothing: a b stays as it is,
  // while a b c becomes a-c.
  for (int32_t j = aStart + 2; j < aList.Count(); ++j) {
    const TLoopInfo info = GetLoopInfo(aList[aStart], aList[j]);
    // The values must span exactly as many steps as the entries do. This also keeps the index in
    // the check below between aStart and j.
    if (info.vLoopType == ltNone || info.vLast - info.vFirst != j - aStart) break;
    // The items depend only on these fields: when they stay, the entries
    // checked for the shorter run still hold.
    const bool same = result == j - 1 && info.vLoopType == previous.vLoopType && info.vLength == previous.vLength &&
                      info.vFirst == previous.vFirst && info.vBefore == previous.vBefore &&
                      info.vAfter == previous.vAfter;
    bool holds = true;
    // Normally just the new last entry is compared, which keeps a long run from being checked anew
    // at each step. When a field changes, the whole run is compared again: after uFFFD uFFFE uFFFF
    // the entry u10000 widens the format to five digits, u0FFFD no longer matches, and the run
    // ends at uFFFF.
    for (int64_t v = same ? info.vLast : info.vFirst; v <= info.vLast && holds; ++v)
      holds = aList[aStart + static_cast<int32_t>(v - info.vFirst)] == info.Item(v);
    if (!holds) break;
    result = j;
    previous = info;
  }
  return result;
}

}  // namespace

std::string CompressLoops(const TStringList& aList) {
  std::string result;
  int32_t i = 0;
  while (i < aList.Count()) {
    if (i > 0) result += ' ';
    const int32_t last = FindLoop(aList, i);
    if (last > i) {
      result += QuoteLoopItem(aList[i]) + "-" + QuoteLoopItem(aList[last]);
      i = last + 1;
    } else {
      result += QuoteLoopItem(aList[i]);
      ++i;
    }
  }
  return result;
}

// ---- the font

int32_t TFontContainer::CheckGlyphDefinitions(TStringList& aStrings, bool aUpdateInput, bool aKeepMissing) {
  TStringList list;
  list.SetCaseSensitive(true);
  const bool ok = ExpandLoops(aStrings, list);
  if (!ok && aUpdateInput) aStrings.SetText(CompressLoops(list));
  int32_t count = 0;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TLigatureDefinition definition(list[i]);
    TGlyphContainer* glyph = nullptr;
    if (definition.GlyphName().empty() || aKeepMissing != GlyphByName(definition.GlyphName(), glyph)) ++count;
  }
  return count;
}

// With aNew a glyph is inserted at aIndex and named; otherwise the glyph already there gets its
// default master's outline replaced, and its name and code points stay.
void TFontContainer::DoAddGlyphByDefinition(const std::string& aDefinition, int32_t aIndex, bool aNew) {
  const TLigatureDefinition definition(aDefinition);
  TGlyphContainer* glyph = nullptr;
  if (aNew) {
    glyph = InsertGlyph(aIndex);
    glyph->SetName(definition.GlyphName());
    glyph->SetAutoAttach(definition.Components().Count() > 0);
    const int32_t codepoint = GlyphNamesNew ? GlyphNamesNew->GetUnicodeValue(definition.GlyphName()) : -1;
    // The code point is given to the new glyph when no glyph has it yet; one that is taken stays
    // where it is, and the new glyph keeps the name from the definition.
    if (codepoint >= 0 && GlyphIndexByCodepoint(codepoint) == -1) {
      glyph->SetName(GlyphNameOfCodepointEx(codepoint, glyph->Name()));
      AddCharacter(codepoint, aIndex);
    }
  } else {
    glyph = Glyph(aIndex);
  }
  if (TGlyphLayerMaster* layer = glyph->Layers().DefaultMaster()) {
    // Cleared even when the definition has no components, so such a definition leaves this outline
    // empty.
    layer->Outline().Elements().Clear();
    const TStringList& components = definition.Components();
    for (int32_t i = 0; i < components.Count(); ++i) {
      TGlyphContainer* member = nullptr;
      // A component that cannot be found is left out, and the others are still added.
      if (GlyphFromDefinition(components[i], member)) layer->Outline().AddGlyphMember(member);
    }
    // Type and positions depend on the members, so this has to follow the loop that adds them.
    if (components.Count() > 0) {
      glyph->SetOTType2BasedOnCompositeMembers();
      glyph->DoPositionGlyphMembers();
    }
  }
  TOutlineBase* outline = glyph->MainOutline();
  // An outline without composites has no members to take a width from. Base glyphs and ligatures
  // get 0.8 of the em, for example 800 at 1000 units or 1638 at 2048.
  if (outline != nullptr && !outline->HasComposites()) {
    glyph->InitOTTypeCalc(true);
    const TGlyphOpenTypeType type = glyph->OTTypeUsed();
    if (type == gotBase || type == gotLigature)
      glyph->DefaultMetrics()->InitAW(static_cast<double>(Round(fGlobalMetrics->UnitsPerEm * 0.8)));
  }
}

}  // namespace quillane
