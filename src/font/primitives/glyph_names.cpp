/*
 * Turns "code;name" and "newname;oldname" text into lists and answers lookups on them. Loading
 * goes from a file or stream to lines and then through AddRows, which splits each line and adds or
 * overrides entries. Code point lookups bisect while fSortedByCodepoint holds and scan otherwise;
 * name lookups use a position index built on first use. Both depend on the present order of the
 * vector, so code that changes entries must reset the index and keep the flag true to the order.
 * The save methods can reorder the list they write, which outdates positions and pointers taken
 * earlier.
 */
#include "font/primitives/glyph_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/text_helpers.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"

namespace quillane {

std::unique_ptr<TGlyphNames> GlyphList;
std::unique_ptr<TLegacyGlyphNameList> GlyphNamesLegacy;
std::unique_ptr<TGlyphNames> GlyphNamesNew;

namespace {

// Each line starts with "#", so FirstField drops it when a saved list is loaded again.
constexpr const char* kSaveHeader[] = {
    "# Unicode - Postscript Name mapping",
    "# Based on Adobe Glyph List For New Fonts v1.1 located at",
    "# https://github.com/adobe-type-tools/agl-aglfn",
};

[[noreturn]] void RaiseOutOfRange() { throw EArgumentOutOfRangeException("Argument out of range"); }

bool IsNamesFile(const std::string& aFileName) {
  // The error_code overload makes a failed file query answer false instead of throwing, so a
  // missing path and a directory both count as no names file.
  std::error_code ec;
  return std::filesystem::is_regular_file(aFileName, ec);
}

// The lines of a text file or stream; nothing when it cannot be read.
std::vector<std::string> LinesOfFile(const std::string& aFileName, const TTextEncoding* aEncoding) {
  try {
    TStringList lines;
    // Null leaves the encoding to TStringList, as both LoadFromFile methods want; OverrideFromFile
    // passes UTF-8.
    if (aEncoding != nullptr)
      lines.LoadFromFile(aFileName, *aEncoding);
    else
      lines.LoadFromFile(aFileName);
    return lines.Strings();
  } catch (const Exception&) {
    // A names file is optional: one that cannot be read adds no names.
    return {};
  }
}

std::vector<std::string> LinesOfStream(TStream& aStream) {
  try {
    TStringList lines;
    lines.LoadFromStream(aStream, TTextEncoding::Utf8);
    return lines.Strings();
  } catch (const Exception&) {
    // As a names file that cannot be read: no names.
    return {};
  }
}

// Splits off the first field; false for a line that carries no entry.
bool FirstField(std::string& aLine, std::string& aField) {
  // The token is cut out of aLine, so the caller finds the remaining fields there and can split
  // again.
  SplitOffToken(aField, aLine, ";");
  return !aField.empty() && aField[0] != '#';
}

// Only the code is lower-cased, the name keeps its case: 0x20AC with "Euro" gives "20ac;Euro".
// Four is a minimum width, so 0x1F600 gives five digits.
std::string EntryLine(const TGlyphName& aEntry) {
  return LowerCase(IntToHex(static_cast<uint32_t>(aEntry.Codepoint), 4)) + ";" + aEntry.GlyphName;
}

// Exceptions pass through here; SaveToFile swallows them, SaveDupesToFile lets them reach its
// caller.
void WriteLines(const std::string& aFileName, const std::vector<std::string>& aLines) {
  TStringList list;
  for (const std::string& line : aLines) list.Add(line);
  list.SaveToFile(aFileName, TTextEncoding::Ansi);
}

}  // namespace

// ---- TGlyphNames

const TGlyphName& TGlyphNames::GetItem(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseOutOfRange();
  return fGlyphNames[static_cast<size_t>(aIndex)];
}

void TGlyphNames::AddName(int32_t aCodepoint, const std::string& aName, bool aOverride) {
  if (aOverride) {
    // Only the first entry of the code point is renamed; later duplicates keep their names. The
    // entry stays in place, so the sorted state survives, but the name index must go because it
    // still holds the old name.
    const int32_t index = IndexOfCodepoint(aCodepoint);
    if (index >= 0) {
      fGlyphNames[static_cast<size_t>(index)].GlyphName = aName;
      fNameIndex.Reset();
      return;
    }
  }
  fGlyphNames.push_back(TGlyphName{aCodepoint, aName});
  fNameIndex.Reset();
  // An entry appended to a sorted list would be missed by the bisection.
  fSortedByCodepoint = false;
}

int32_t TGlyphNames::IndexOfCodepoint(int32_t aCodepoint) const {
  if (fSortedByCodepoint) {
    // lower_bound stops at the first of several equal code points, the same entry the scan below
    // would return, so duplicates resolve alike in both branches.
    const auto it = std::lower_bound(fGlyphNames.begin(), fGlyphNames.end(), aCodepoint,
                                     [](const TGlyphName& e, int32_t cp) { return e.Codepoint < cp; });
    if (it != fGlyphNames.end() && it->Codepoint == aCodepoint) return static_cast<int32_t>(it - fGlyphNames.begin());
    return -1;
  }
  for (size_t i = 0; i < fGlyphNames.size(); ++i) {
    if (fGlyphNames[i].Codepoint == aCodepoint) return static_cast<int32_t>(i);
  }
  return -1;
}

const TGlyphName* TGlyphNames::GetItemByCodepoint(int32_t aCodepoint) const {
  const int32_t index = IndexOfCodepoint(aCodepoint);
  return index >= 0 ? &fGlyphNames[static_cast<size_t>(index)] : nullptr;
}

std::string TGlyphNames::GetGlyphName(int32_t aCodepoint) const {
  const TGlyphName* entry = GetItemByCodepoint(aCodepoint);
  return entry != nullptr ? entry->GlyphName : std::string();
}

std::string TGlyphNames::GetGlyphNameEx(int32_t aCodepoint) const {
  std::string name = GetGlyphName(aCodepoint);
  // An entry with an empty name is treated like a missing one. Without a usable name, 0xE9 gives
  // "u00e9"; a value that is no valid scalar value gives an empty string.
  if (name.empty() && IsValidScalarValue(aCodepoint)) name = "u" + LowerCase(IntToHex(aCodepoint, 4));
  return name;
}

int32_t TGlyphNames::GetUnicodeValueBasic(std::string_view aGlyphName) const {
  // The index stores positions, not code points, and keeps the first position of a repeated name.
  // It is usable here because the methods that alter fGlyphNames reset it.
  const int32_t index = fNameIndex.Find(aGlyphName, Count(), [this](int32_t i) -> const std::string& {
    return fGlyphNames[static_cast<size_t>(i)].GlyphName;
  });
  return index >= 0 ? fGlyphNames[static_cast<size_t>(index)].Codepoint : -1;
}

int32_t TGlyphNames::GetUnicodeValue(std::string_view aGlyphName) const {
  const int32_t codepoint = GetUnicodeValueBasic(aGlyphName);
  // A listed name wins over its spelling: an entry called "uni0041" with another code point
  // returns the listed code point, and the text is parsed only when the list has no answer.
  return codepoint != -1 ? codepoint : ParseCodepointText(aGlyphName);
}

void TGlyphNames::AddRows(const std::vector<std::string>& aLines, bool aOverride) {
  for (const std::string& text : aLines) {
    try {
      // Splitting consumes the string, so it works on a copy of the line.
      std::string line = text;
      std::string field;
      if (!FirstField(line, field)) continue;
      // The "$" prefix makes the conversion read hexadecimal: for "0041;A;x" the field "0041"
      // becomes 65, the next split yields "A", and "x" is left unused. A field that does not
      // convert gives -1 and the row is skipped.
      const int32_t codepoint = StrToIntDef("$" + field, -1);
      if (codepoint < 0) continue;
      SplitOffToken(field, line, ";");
      AddName(codepoint, field, aOverride);
    } catch (const Exception&) {
      // A line that cannot be used is skipped; the others still count.
    }
  }
  // Cleared even when the rows only renamed entries, so code point lookups scan until
  // SortByCodepoint runs again.
  fSortedByCodepoint = false;
}

void TGlyphNames::LoadFromFile(const std::string& aFileName) {
  Clear();
  if (!IsNamesFile(aFileName)) return;
  AddRows(LinesOfFile(aFileName, nullptr), false);
}

void TGlyphNames::LoadFromStream(TStream& aStream) {
  Clear();
  AddRows(LinesOfStream(aStream), false);
}

void TGlyphNames::OverrideFromFile(const std::string& aFileName) {
  if (!IsNamesFile(aFileName)) return;
  // Needs a named variable because LinesOfFile takes the encoding by pointer, with null meaning no
  // choice.
  const TTextEncoding utf8 = TTextEncoding::Utf8;
  AddRows(LinesOfFile(aFileName, &utf8), true);
}

void TGlyphNames::SortByCodepoint() {
  // The flag is set to true only at the end of this method, so it can be relied on to skip the
  // work. Clear may leave it set, which is harmless for an empty list, and the first append ends
  // it.
  if (fSortedByCodepoint) return;
  fNameIndex.Reset();
  // A stable sort keeps entries with equal code points in their previous relative order, so the
  // one GetItemByCodepoint finds first stays the same.
  std::stable_sort(fGlyphNames.begin(), fGlyphNames.end(),
                   [](const TGlyphName& a, const TGlyphName& b) { return a.Codepoint < b.Codepoint; });
  fSortedByCodepoint = true;
}

void TGlyphNames::SortByGlyphName() {
  fNameIndex.Reset();
  std::stable_sort(fGlyphNames.begin(), fGlyphNames.end(), [](const TGlyphName& a, const TGlyphName& b) {
    return CompareOrdinalUtf16(a.GlyphName, b.GlyphName) < 0;
  });
  fSortedByCodepoint = false;
}

void TGlyphNames::SaveToFile(const std::string& aFileName) {
  // Sorts the list itself rather than a copy, so the new order remains after saving.
  SortByCodepoint();
  std::vector<std::string> lines(std::begin(kSaveHeader), std::end(kSaveHeader));
  for (const TGlyphName& entry : fGlyphNames) lines.push_back(EntryLine(entry));
  try {
    WriteLines(aFileName, lines);
  } catch (const Exception&) {
    // The list is a by-product of the session; failing to write it is not reported.
  }
}

void TGlyphNames::SaveDupesToFile(const std::string& aFileName) {
  std::vector<std::string> lines;
  if (Count() >= 2) {
    // Brings equal names next to each other, so comparing neighbours is enough. The list stays in
    // name order afterwards and code point lookups scan until it is sorted again.
    SortByGlyphName();
    for (size_t i = 1; i < fGlyphNames.size(); ++i) {
      if (fGlyphNames[i - 1].GlyphName != fGlyphNames[i].GlyphName) continue;
      // Each equal pair writes two lines, so a name held by three entries gives four lines, with
      // the middle entry listed twice.
      lines.push_back(EntryLine(fGlyphNames[i - 1]));
      lines.push_back(EntryLine(fGlyphNames[i]));
    }
  }
  if (lines.empty()) lines.emplace_back("No dupes!");
  WriteLines(aFileName, lines);
}

int32_t TGlyphNames::SearchPartOfName(std::string_view aSearchText, int32_t aPreviousCodepoint, bool aMatchCase,
                                      bool aFindWholeWordsOnly, bool aSearchBackward) const {
  const std::string search = aMatchCase ? std::string(aSearchText) : UpperCase(aSearchText);
  const auto qualifies = [&](const TGlyphName& entry) {
    // The bound is strict, so passing the last result back moves on to another match; a forward
    // search starts with -1 to include code point 0. Stepping this way visits the matches in turn
    // only in a list sorted by code point: with the order 50, 20, a search continued from 50 no
    // longer accepts 20.
    if (aSearchBackward ? entry.Codepoint >= aPreviousCodepoint : entry.Codepoint <= aPreviousCodepoint)
      return false;
    const std::string name = aMatchCase ? entry.GlyphName : UpperCase(entry.GlyphName);
    // Whole words means the complete glyph name, not a word inside it. An empty search text is
    // found in every name, but as a whole word equals only an empty name.
    return aFindWholeWordsOnly ? name == search : name.find(search) != std::string::npos;
  };
  if (aSearchBackward) {
    for (auto it = fGlyphNames.rbegin(); it != fGlyphNames.rend(); ++it) {
      if (qualifies(*it)) return it->Codepoint;
    }
  } else {
    for (const TGlyphName& entry : fGlyphNames) {
      if (qualifies(entry)) return entry.Codepoint;
    }
  }
  return -1;
}

// ---- TLegacyGlyphNameList

const TLegacyGlyphName& TLegacyGlyphNameList::GetItem(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseOutOfRange();
  return fItems[static_cast<size_t>(aIndex)];
}

void TLegacyGlyphNameList::AddRows(const std::vector<std::string>& aLines) {
  for (const std::string& text : aLines) {
    std::string line = text;
    std::string newName;
    // The new name comes first in a row and the old one second: "alpha;afii1" makes "afii1" lead
    // to "alpha".
    if (!FirstField(line, newName)) continue;
    std::string oldName;
    SplitOffToken(oldName, line, ";");
    if (!oldName.empty()) {
      fItems.push_back(TLegacyGlyphName{newName, oldName});
      fOldNameIndex.Reset();
    }
  }
}

void TLegacyGlyphNameList::LoadFromFile(const std::string& aFileName) {
  Clear();
  if (!IsNamesFile(aFileName)) return;
  AddRows(LinesOfFile(aFileName, nullptr));
}

void TLegacyGlyphNameList::LoadFromStream(TStream& aStream) {
  Clear();
  AddRows(LinesOfStream(aStream));
}

std::string TLegacyGlyphNameList::GetNewGlyphName(std::string_view aOldName) const {
  const int32_t index = fOldNameIndex.Find(aOldName, Count(), [this](int32_t i) -> const std::string& {
    return fItems[static_cast<size_t>(i)].GlyphNameOld;
  });
  // Empty reliably means not found, since FirstField refuses rows whose new name is empty.
  return index >= 0 ? fItems[static_cast<size_t>(index)].GlyphNameNew : std::string();
}

}  // namespace quillane
