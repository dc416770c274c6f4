/*
 * Turns two semicolon-separated Unicode data texts into records sorted by code point, one list for
 * mirrored characters and one for Arabic joining types. Loading cuts the fields off the front of
 * each line, skips lines whose codes do not parse and sorts once at the end. The lookups are
 * binary searches that rely on this sort, so code that adds records must sort again before the
 * next lookup.
 */
#include "font/container/unicode/mirroring_and_joining.h"

#include <algorithm>

#include "font/container/unicode/unicode_data_text.h"
#include "rtl/exception.h"
#include "rtl/sysutils.h"

namespace quillane {

std::unique_ptr<TUnicodeOMPL> UnicodeOMPL;
std::unique_ptr<TUnicodeArabicShapingEntries> UnicodeArabicShapingEntries;

namespace {

// Sorted by the code point in aKey (stable, so the first of several entries
// of one code point is the one found).
template <class T, class Key>
void SortByCodePoint(std::vector<T>& aItems, Key aKey) {
  std::stable_sort(aItems.begin(), aItems.end(), [&](const T& a, const T& b) { return a.*aKey < b.*aKey; });
}

// The entry of the code point, nullptr when there is none.
template <class T, class Key>
const T* FindByCodePoint(const std::vector<T>& aItems, Key aKey, int64_t aCodePoint) {
  // Keys are widened to 64 bits for the comparison. Narrowing the query instead would let
  // 0x100000041 wrap to 0x41 and find a wrong entry.
  const auto it = std::lower_bound(aItems.begin(), aItems.end(), aCodePoint,
                                   [&](const T& a, int64_t b) { return int64_t{a.*aKey} < b; });
  return it != aItems.end() && int64_t{(*it).*aKey} == aCodePoint ? &*it : nullptr;
}

// Matching is exact, so the field must be trimmed first. An unknown letter gives OTJTUndefined,
// the same answer as for a code point that is not listed.
TOpenTypeJoiningTypes JoiningTypeOf(std::string_view aLetter) {
  if (aLetter == "R") return OTJTRightJoining;
  if (aLetter == "L") return OTJTLeftJoining;
  if (aLetter == "D") return OTJTDualJoining;
  if (aLetter == "C") return OTJTJoinCausing;
  if (aLetter == "U") return OTJTNonJoining;
  if (aLetter == "T") return OTJTTransparent;
  return OTJTUndefined;
}

}  // namespace

// ---- TUnicodeOMPL

void TUnicodeOMPL::LoadFromFile(const std::string& aFileName) {
  TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TUnicodeOMPL::LoadFromStream(TStream& aData) {
  TStringList lines;
  ReadDataLines(aData, lines);
  // Cleared only after the stream is read, so an exception while reading leaves the old pairs in
  // place.
  fItems.clear();
  for (const std::string& line : lines) {
    try {
      std::string_view rest = line;
      const std::string_view code = NextField(rest, ';');
      if (code.empty()) continue;
      const int32_t value = HexFieldToInt(code);
      // For "0028; 0029 # LEFT PARENTHESIS" the field is " 0029 "; without Trim the leading blank
      // would make the number unreadable and the pair would be lost.
      const int32_t mirror = HexFieldToInt(Trim(NextField(rest, '#')));
      // -1 marks an unreadable field. This also drops comment lines, since "#" is no hexadecimal
      // digit.
      if (value >= 0 && mirror >= 0) {
        fItems.push_back({static_cast<uint32_t>(value), static_cast<uint32_t>(mirror)});
      }
    } catch (const Exception&) {
      // A line that cannot be read is dropped.
    }
  }
  SortByCodePoint(fItems, &TOMPLPair::UnicodeValue);
}

bool TUnicodeOMPL::Exists(int64_t aCharMapping, uint32_t& aMirror) const {
  const TOMPLPair* pair = FindByCodePoint(fItems, &TOMPLPair::UnicodeValue, aCharMapping);
  if (pair == nullptr) return false;
  aMirror = pair->Mirror;
  return true;
}

// ---- TUnicodeArabicShapingEntries

void TUnicodeArabicShapingEntries::LoadFromFile(const std::string& aFileName) {
  // Needed for a missing file, when ParseLines is not called and old entries would otherwise stay.
  fItems.clear();
  TStringList lines;
  if (ReadDataLinesIfFileExists(aFileName, lines)) ParseLines(lines);
}

void TUnicodeArabicShapingEntries::LoadFromStream(TStream& aData) {
  TStringList lines;
  ReadDataLines(aData, lines);
  ParseLines(lines);
}

void TUnicodeArabicShapingEntries::ParseLines(const TStringList& aLines) {
  fItems.clear();
  for (const std::string& line : aLines) {
    try {
      std::string_view rest = line;
      const std::string_view code = NextField(rest, ';');
      if (code.empty() || code.front() == '#') continue;
      const int32_t codePoint = HexFieldToInt(code);
      // Skipped to reach the third field: "0628; BEH; D; BEH" then yields " D", trimmed to "D",
      // hence OTJTDualJoining.
      NextField(rest, ';');  // the character name
      const TOpenTypeJoiningTypes joiningType = JoiningTypeOf(Trim(NextField(rest, ';')));
      if (codePoint >= 0) fItems.push_back({static_cast<uint32_t>(codePoint), joiningType});
    } catch (const Exception&) {
      // A line that cannot be read is dropped.
    }
  }
  SortByCodePoint(fItems, &TOVUnicodeArabicShapingEntry::CodePoint);
}

TOpenTypeJoiningTypes TUnicodeArabicShapingEntries::GetArabicShapingEntry(int64_t aCharMapping) const {
  const TOVUnicodeArabicShapingEntry* entry =
      FindByCodePoint(fItems, &TOVUnicodeArabicShapingEntry::CodePoint, aCharMapping);
  return entry != nullptr ? entry->JoiningType : OTJTUndefined;
}

}  // namespace quillane
