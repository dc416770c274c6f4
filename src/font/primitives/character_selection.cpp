#include "font/primitives/character_selection.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/value_formatting.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// What a character of a range costs, in index entries, and the bytes it
// may hold: its entry in the list, which doubles as it grows (the old list
// and the new one live while it is copied), four times over.
constexpr int64_t kEntriesPerRangeCharacter = 1;
constexpr int64_t kRangeCharacterBytes = 4 * 3 * static_cast<int64_t>(sizeof(int32_t));
// The code points of Unicode: what one selection holds at most, each once.
constexpr int64_t kCodePoints = 0x110000;

constexpr const char* kUnexpectedContent = "Unexpected content [%s].";
constexpr const char* kUnexpectedCharacter = "Unexpected character [%s] near [%s].";
constexpr const char* kInvalidCodepoint = "Invalid code-point [%s].";
constexpr const char* kUnexpectedEnd = "Unexpected end of content [%s].";
constexpr const char* kInvalidRangeEnd = "Invalid end of range [%s].";

// Blanks, line breaks and other control characters.
bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// A character of a number; "x" only right after a single "0".
bool IsNumberChar(char c, std::string_view aSoFar) {
  if (c == '$' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) return true;
  return c == 'x' && aSoFar == "0";
}

// The text still to be parsed, with the reading steps of the parser.
class TSelectionText {
 public:
  explicit TSelectionText(std::string aText) : fText(std::move(aText)) {}

  bool Empty() const { return fPos >= fText.size(); }
  std::string_view Rest() const { return std::string_view(fText).substr(fPos); }
  char Front() const { return fText[fPos]; }
  void Skip() { ++fPos; }
  void SkipBlanks() {
    while (!Empty() && IsBlankChar(Front())) ++fPos;
  }
  // The first character (a whole UTF-8 sequence).
  std::string FirstCharacter() const {
    size_t end = fPos;
    NextCodePoint(fText, end);
    return fText.substr(fPos, end - fPos);
  }
  // Leading blanks, then the longest run of number characters, read by
  // TextToValue: -1 when no number could be read.
  int32_t ReadNumber() {
    SkipBlanks();
    const size_t start = fPos;
    while (!Empty() && IsNumberChar(Front(), std::string_view(fText).substr(start, fPos - start))) ++fPos;
    return TextToValue(std::string_view(fText).substr(start, fPos - start));
  }
  void Replace(std::string aText) {
    fText = std::move(aText);
    fPos = 0;
  }

 private:
  std::string fText;
  size_t fPos = 0;
};

}  // namespace

std::string TCharacterSelection::Parse(std::string_view aText, int64_t& aAdmittedCharacters) {
  Clear();
  TSelectionText text(Trim(aText));
  std::string context;
  // The message for a number that is no valid scalar value.
  const auto numberMessage = [&](int32_t aValue) {
    if (aValue >= 0) return Format(kInvalidCodepoint, {context});
    if (!text.Empty()) return Format(kUnexpectedCharacter, {text.FirstCharacter(), context});
    return Format(kUnexpectedContent, {context});
  };
  while (!text.Empty()) {
    context = Utf16Left(text.Rest(), 16);
    const int32_t first = text.ReadNumber();
    if (!IsValidScalarValue(first)) return numberMessage(first);
    if (text.Empty()) {
      Add(first);
    } else if (IsBlankChar(text.Front())) {
      Add(first);
      text.SkipBlanks();
    } else if (text.Front() == ',') {
      Add(first);
      text.Skip();
      text.SkipBlanks();
      if (text.Empty()) return Format(kUnexpectedEnd, {context});
    } else if (text.Front() == '-') {
      text.Skip();
      const int32_t last = text.ReadNumber();
      if (!IsValidScalarValue(last)) return numberMessage(last);
      if (last < first) return Format(kInvalidRangeEnd, {context});
      // A few bytes of text make up to a million entries by design ("$0-
      // $10FFFF" is every character): a range's characters are paid for
      // as they are made, up to one a code point in all the texts of one
      // reader; ranges that overlap past that pay from the operation's own
      // budget.
      const int64_t characters = int64_t{last} - first + 1;
      const int64_t admitted = std::min(characters, std::max<int64_t>(0, kCodePoints - aAdmittedCharacters));
      aAdmittedCharacters += admitted;
      TWorkMeter::Admit(wkIndexEntry, kEntriesPerRangeCharacter * admitted, admitted * kRangeCharacterBytes,
                        TWorkStep::CharacterRanges);
      TWorkMeter::Charge(wkIndexEntry, kEntriesPerRangeCharacter * characters, TWorkStep::CharacterRanges);
      const TWorkMeter::TStep ranges(TWorkStep::CharacterRanges);
      for (int32_t cp = first; cp <= last; ++cp) {
        // A range across the surrogates takes only the characters around them.
        if (cp == 0xD800) cp = 0xE000;
        Add(cp);
      }
      const std::string rest = Trim(text.Rest());
      if (!rest.empty() && rest[0] == ',') {
        text.Replace(TrimLeft(std::string_view(rest).substr(1)));
        if (text.Empty()) return Format(kUnexpectedEnd, {context});
      }
    } else {
      return Format(kUnexpectedCharacter, {text.FirstCharacter(), context});
    }
  }
  return {};
}

TCharacterSelection& TCharacterSelection::operator=(const TCharacterSelection& aOther) {
  if (&aOther == this) return *this;
  TIntegerList::operator=(aOther);
  ++fRevision;
  return *this;
}

void TCharacterSelection::Notify(const int32_t& aItem, TCollectionNotification aAction) {
  TIntegerList::Notify(aItem, aAction);
  ++fRevision;
}

void TCharacterSelection::AssignCharactersEx(std::string_view aText) {
  int64_t admitted = 0;
  AssignCharactersEx(aText, admitted);
}

void TCharacterSelection::AssignCharactersEx(std::string_view aText, int64_t& aAdmittedCharacters) {
  const std::string message = Parse(aText, aAdmittedCharacters);
  if (!message.empty()) throw ECharacterSelectionException(message);
}

bool TCharacterSelection::TryAssignCharactersEx(std::string_view aText) {
  int64_t admitted = 0;
  return Parse(aText, admitted).empty();
}

void TCharacterSelection::AssignStringEx(std::string_view aText) {
  Clear();
  for (size_t pos = 0; pos < aText.size();) {
    const uint32_t c = NextCodePoint(aText, pos);
    if (c > 0x20) Add(static_cast<int32_t>(c));
  }
}

std::string TCharacterSelection::ToStringEx(bool aSort) {
  if (aSort) SortByValue();
  std::string result;
  const int32_t count = Count();
  for (int32_t i = 0; i < count;) {
    const int32_t first = fItems[static_cast<size_t>(i)];
    int32_t length = 1;
    while (i + length < count && int64_t{fItems[static_cast<size_t>(i + length)]} == int64_t{first} + length) ++length;
    if (!result.empty()) result += ", ";
    result += RangeToText(first, first + length - 1);
    i += length;
  }
  return result;
}

void TCharacterSelection::SortByValue() {
  // The sort, or the look that finds the list sorted, visits every code
  // point: a glyph may hold all of Unicode's.
  TWorkMeter::Charge(wkVisit, Count(), TWorkStep::ListSearches);
  Sort(std::less<int32_t>());
}

int32_t TCharacterSelection::RemoveDuplicates() {
  if (Count() < 2) return 0;
  std::unordered_set<int32_t> seen;
  std::vector<int32_t> kept;
  std::vector<int32_t> removed;
  for (const int32_t value : fItems) {
    if (seen.insert(value).second)
      kept.push_back(value);
    else
      removed.push_back(value);
  }
  fItems = std::move(kept);
  for (const int32_t value : removed) Notify(value, cnRemoved);
  return static_cast<int32_t>(removed.size());
}

int32_t TCharacterSelection::SortAndRemoveDuplicates() {
  SortByValue();
  return RemoveDuplicates();
}

bool TCharacterSelection::MatchesEx(TCharacterSelection& aOther) {
  SortByValue();
  aOther.SortByValue();
  return Matches(aOther);
}

std::string CodepointToText(int32_t aCodepoint, bool aIsSymbol) {
  if (aIsSymbol) {
    if (aCodepoint >= 0xF020 && aCodepoint <= 0xF07E) return std::string(1, static_cast<char>(aCodepoint - 0xF000));
    return {};
  }
  if (aCodepoint < 0) return " ";
  if (aCodepoint > 0x10FFFF) return {};
  return CodePointToUtf8(static_cast<uint32_t>(aCodepoint));
}

}  // namespace quillane
