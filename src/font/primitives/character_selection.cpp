/*
 * Turns typed text into runs of code points, expands the runs into a list of single values, and
 * writes such a list back as text. Parsing goes through ParseRuns, which hands back an error as a
 * message and leaves in place the runs read before it; its callers decide whether the message
 * becomes an exception or a false result. Expansion goes through AssignRuns, which knows the full
 * count before the first value is made, so work is charged and storage reserved ahead. The byte
 * size of the list's storage is mirrored in fHeld for the work meter, so code that changes the
 * capacity must bring the two back in step.
 */
#include "font/primitives/character_selection.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_set>

#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/value_formatting.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// A range across these takes the characters around them.
constexpr int32_t kFirstSurrogate = 0xD800;
constexpr int32_t kLastSurrogate = 0xDFFF;

constexpr const char* kUnexpectedContent = "Unexpected content [%s].";
constexpr const char* kUnexpectedCharacter = "Unexpected character [%s] near [%s].";
constexpr const char* kInvalidCodepoint = "Invalid code-point [%s].";
constexpr const char* kUnexpectedEnd = "Unexpected end of content [%s].";
constexpr const char* kInvalidRangeEnd = "Invalid end of range [%s].";

// Blanks, line breaks and other control characters.
bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// A character of a number; "x" only right after a single "0".
bool IsNumberChar(char c, std::string_view aSoFar) {
  // Hex digits are taken even without a prefix, so "4A" is collected whole and left for
  // TextToValue to judge, not split after the 4.
  if (c == '$' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) return true;
  return c == 'x' && aSoFar == "0";
}

// The text still to be parsed, with the reading steps of the parser.
class TSelectionText {
 public:
  explicit TSelectionText(std::string aText) : fText(std::move(aText)) {}

  bool Empty() const { return fPos >= fText.size(); }
  std::string_view Rest() const { return std::string_view(fText).substr(fPos); }
  // Callers test Empty first: at the end of the text this reads the string's terminating zero,
  // which IsBlankChar would count as a blank.
  char Front() const { return fText[fPos]; }
  void Skip() { ++fPos; }
  void SkipBlanks() {
    while (!Empty() && IsBlankChar(Front())) ++fPos;
  }
  // The first character (a whole UTF-8 sequence).
  std::string FirstCharacter() const {
    // Decoding advances a copy of the position, so asking for the character for a message consumes
    // nothing.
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
    // When no number character was found, only blanks have been passed, and the caller can still
    // name the character that stopped the reading.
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

// The runs of the text, appended to aRuns; the error message, empty on
// success.
std::string ParseRuns(std::string_view aText, TCharacterRuns& aRuns) {
  TSelectionText text(Trim(aText));
  std::string context;
  const auto add = [&aRuns](int32_t aFirst, int32_t aLast) { aRuns.push_back({aFirst, aLast}); };
  // The message for a number that is no valid scalar value.
  const auto numberMessage = [&](int32_t aValue) {
    // A value of 0 or more was read but is no scalar value, as with $D800. A negative one means no
    // number: the message names the character where reading stopped, or only the context when the
    // text has ended.
    if (aValue >= 0) return Format(kInvalidCodepoint, {context});
    if (!text.Empty()) return Format(kUnexpectedCharacter, {text.FirstCharacter(), context});
    return Format(kUnexpectedContent, {context});
  };
  while (!text.Empty()) {
    // Taken before the number is read, so a message quotes the text from the start of the failing
    // item and not from the point of failure.
    context = Utf16Left(text.Rest(), 16);
    const int32_t first = text.ReadNumber();
    if (!IsValidScalarValue(first)) return numberMessage(first);
    if (text.Empty()) {
      add(first, first);
    } else if (IsBlankChar(text.Front())) {
      // A blank ends the item just as a comma does, and no comma is looked for behind it: in "65
      // ,66" the next pass starts at the comma, reads no number and reports it.
      add(first, first);
      text.SkipBlanks();
    } else if (text.Front() == ',') {
      add(first, first);
      text.Skip();
      text.SkipBlanks();
      // A comma promises another item, so "65," is an error, though its 65 is already in aRuns and
      // stays there.
      if (text.Empty()) return Format(kUnexpectedEnd, {context});
    } else if (text.Front() == '-') {
      text.Skip();
      // ReadNumber skips blanks after the "-", but none are accepted before it: "65- 70" is one
      // range, while "65 -70" yields 65 and then fails at the "-".
      const int32_t last = text.ReadNumber();
      if (!IsValidScalarValue(last)) return numberMessage(last);
      if (last < first) return Format(kInvalidRangeEnd, {context});
      // A range across the surrogates takes only the characters around them
      // (neither end is one).
      if (first < kFirstSurrogate && last > kLastSurrogate) {
        // For $D7FE-$E001 this gives the runs $D7FE-$D7FF and $E000-$E001.
        add(first, kFirstSurrogate - 1);
        add(kLastSurrogate + 1, last);
      } else {
        add(first, last);
      }
      // Only after a range may blanks stand before the comma. Without a comma the position is left
      // alone, and the next pass skips the blanks itself.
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

}  // namespace

void ParseCharacterRuns(std::string_view aText, TCharacterRuns& aRuns) {
  // ParseRuns only appends, so runs from an earlier call have to go first.
  aRuns.clear();
  const std::string message = ParseRuns(aText, aRuns);
  if (!message.empty()) throw ECharacterSelectionException(message);
}

int64_t CharacterRunsCount(const TCharacterRuns& aRuns) {
  int64_t count = 0;
  // Widened before the subtraction, since repeated or overlapping runs are counted again and the
  // sum may pass 32 bits. The run 65 to 70 adds 70 - 65 + 1 = 6.
  for (const TCharacterRun& run : aRuns) count += int64_t{run.Last} - run.First + 1;
  return count;
}

bool CharacterRunsContain(const TCharacterRuns& aRuns, int32_t aCodepoint) {
  // The runs stand in the order they were named and may overlap, so they cannot be searched by
  // halves; a negative result means that none holds the code point.
  return ChargedSearch(aRuns.begin(), aRuns.end(), [aCodepoint](const TCharacterRun& aRun) {
           return aRun.First <= aCodepoint && aCodepoint <= aRun.Last;
         }) >= 0;
}

std::string CharacterRunsToText(const TCharacterRuns& aRuns) {
  std::string result;
  for (size_t i = 0; i < aRuns.size();) {
    const int32_t first = aRuns[i].First;
    int32_t last = aRuns[i].Last;
    // 65-70 followed by 71-75 becomes 65-75, while overlapping or descending neighbours stay
    // apart. The 64-bit sum keeps a Last at the int32_t maximum from overflowing.
    for (++i; i < aRuns.size() && int64_t{aRuns[i].First} == int64_t{last} + 1; ++i) last = aRuns[i].Last;
    if (!result.empty()) result += ", ";
    result += RangeToText(first, last);
  }
  return result;
}

TCharacterSelection::TCharacterSelection(const TCharacterSelection& aOther)
    : TIntegerList(), fRevision(aOther.fRevision), fHeld(aOther.fHeld) {
  // The base starts empty so that room is reserved through the meter first; the assignment below
  // then fits the capacity and allocates nothing itself.
  TWorkMeter::ReserveHeld(fItems, aOther.fItems.size(), fHeld);
  fItems = aOther.fItems;
}

TCharacterSelection::~TCharacterSelection() {
  // The storage goes first: the holding is taken off once it is freed.
  std::vector<int32_t>().swap(fItems);
  // The swap, unlike clear(), gives up the capacity too, so this reports zero bytes.
  TellHeld();
}

TCharacterSelection& TCharacterSelection::operator=(const TCharacterSelection& aOther) {
  if (&aOther == this) return *this;
  TWorkMeter::ReserveHeld(fItems, aOther.fItems.size(), fHeld);
  TIntegerList::operator=(aOther);
  // Counted up from this list's own number. Taking over aOther's could repeat a number that a
  // holder has already seen here with other values.
  ++fRevision;
  return *this;
}

void TCharacterSelection::Notify(const int32_t& aItem, TCollectionNotification aAction) {
  TIntegerList::Notify(aItem, aAction);
  ++fRevision;
  // Growth of the vector shows up as a changed capacity; comparing it with the bytes last told
  // spares a call to the meter while the storage stays the same.
  if (fHeld.Bytes() != static_cast<int64_t>(fItems.capacity() * sizeof(int32_t))) [[unlikely]]
    TellHeld();
}

void TCharacterSelection::AssignCharactersEx(std::string_view aText) {
  TCharacterRuns runs;
  const std::string message = ParseRuns(aText, runs);
  // Done before the throw: for "65, 66, x" the list holds 65 and 66 when the exception leaves.
  AssignRuns(runs);
  if (!message.empty()) throw ECharacterSelectionException(message);
}

void TCharacterSelection::AssignRuns(const TCharacterRuns& aRuns) {
  Clear();
  // Each character made is an entry of the list.
  const int64_t count = CharacterRunsCount(aRuns);
  // Charged before storage is reserved, because a short text can name a great deal: $0-$10FFFF
  // makes 1,112,064 entries, the surrogates left out.
  TWorkMeter::Charge(wkIndexEntry, count, TWorkStep::CharacterRanges);
  if (count <= std::numeric_limits<int32_t>::max()) TWorkMeter::ReserveHeld(fItems, static_cast<size_t>(count), fHeld);
  // The 64-bit counter can step past a Last at the int32_t maximum, where a 32-bit one would
  // overflow.
  for (const TCharacterRun& run : aRuns)
    for (int64_t cp = run.First; cp <= run.Last; ++cp) Add(static_cast<int32_t>(cp));
}

bool TCharacterSelection::TryAssignCharactersEx(std::string_view aText) {
  TCharacterRuns runs;
  const bool parsed = ParseRuns(aText, runs).empty();
  // Runs read before an error are kept here as well, so a false result does not mean an empty or
  // unchanged list.
  AssignRuns(runs);
  return parsed;
}

void TCharacterSelection::AssignStringEx(std::string_view aText) {
  Clear();
  for (size_t pos = 0; pos < aText.size();) {
    // NextCodePoint moves pos on, which is what ends the loop. Only values up to U+0020 are
    // dropped; a no-break space, U+00A0, is kept.
    const uint32_t c = NextCodePoint(aText, pos);
    if (c > 0x20) Add(static_cast<int32_t>(c));
  }
}

std::string TCharacterSelection::ToStringEx(bool aSort) {
  if (aSort) SortByValue();
  TCharacterRuns runs;
  for (const int32_t value : fItems) {
    // A repeated value starts a new run: 65, 65, 66 gives 65 and 65-66.
    if (!runs.empty() && int64_t{value} == int64_t{runs.back().Last} + 1)
      runs.back().Last = value;
    else
      runs.push_back({value, value});
  }
  return CharacterRunsToText(runs);
}

void TCharacterSelection::SortByValue() {
  // The sort, or the look that finds the list sorted, visits every code
  // point: a glyph may hold all of Unicode's.
  TWorkMeter::Charge(wkVisit, Count(), TWorkStep::ListSearches);
  Sort(std::less<int32_t>());
}

int32_t TCharacterSelection::RemoveDuplicates() {
  if (Count() < 2) return 0;
  // In place: the storage stays the list's, as its holding says.
  std::unordered_set<int32_t> seen;
  std::vector<int32_t> removed;
  size_t kept = 0;
  // kept never runs ahead of the value being read, so the writes touch only places already
  // visited: 5, 3, 5, 7 becomes 5, 3, 7 with one 5 removed.
  for (const int32_t value : fItems) {
    if (seen.insert(value).second)
      fItems[kept++] = value;
    else
      removed.push_back(value);
  }
  fItems.resize(kept);
  // Sent once the list has its final size, so Notify never runs on a half-compacted list; each
  // call raises the revision.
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
    // The result lies in 0x20 to 0x7E, so one byte is a complete UTF-8 character: 0xF041 shows as
    // "A".
    if (aCodepoint >= 0xF020 && aCodepoint <= 0xF07E) return std::string(1, static_cast<char>(aCodepoint - 0xF000));
    return {};
  }
  if (aCodepoint < 0) return " ";
  if (aCodepoint > 0x10FFFF) return {};
  return CodePointToUtf8(static_cast<uint32_t>(aCodepoint));
}

}  // namespace quillane
