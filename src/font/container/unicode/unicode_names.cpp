/*
 * Turns semicolon-separated character data into sorted records and answers lookups by code point,
 * by name and by canonical pair. Loading runs in a fixed order: each line is parsed on its own,
 * the records are sorted, the search index is built over the sorted list, and the canonical pairs
 * are copied out last. Lookups go through the index to a position that is valid in both the packed
 * code points and the records. The free functions at the end ask the shared instance and still
 * give an answer when it is null; the two mark reorderings build on the combining classes they
 * return.
 */
#include "font/container/unicode/unicode_names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>

#include "font/container/unicode/unicode_data_text.h"
#include "font/primitives/single_byte_encodings.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"

namespace quillane {

std::unique_ptr<TUnicodeNames> UnicodeNames;

namespace {

// A row's position is the ordinal of its category, so rows and enumerators must be added or moved
// together.
struct TCategoryRow {
  std::string_view Abbreviation;
  std::string_view Description;
};

// In the order of TGeneralCategory.
constexpr std::array<TCategoryRow, 30> kCategories = {{
    {"Lu", "an uppercase letter"},
    {"Ll", "a lowercase letter"},
    {"Lt", "a digraphic character, with first part uppercase"},
    {"Lm", "a modifier letter"},
    {"Lo", "other letters, including syllables and ideographs"},
    {"Mn", "a nonspacing combining mark (zero advance width)"},
    {"Mc", "a spacing combining mark (positive advance width)"},
    {"Me", "an enclosing combining mark"},
    {"Nd", "a decimal digit"},
    {"Nl", "a letterlike numeric character"},
    {"No", "a numeric character of other type"},
    {"Pc", "a connecting punctuation mark, like a tie"},
    {"Pd", "a dash or hyphen punctuation mark"},
    {"Ps", "an opening punctuation mark (of a pair)"},
    {"Pe", "a closing punctuation mark (of a pair)"},
    {"Pi", "an initial quotation mark"},
    {"Pf", "a final quotation mark"},
    {"Po", "a punctuation mark of other type"},
    {"Sm", "a symbol of mathematical use"},
    {"Sc", "a currency sign"},
    {"Sk", "a non-letterlike modifier symbol"},
    {"So", "a symbol of other type"},
    {"Zs", "a space character (of various non-zero widths)"},
    {"Zl", "U+2028 LINE SEPARATOR only"},
    {"Zp", "U+2029 PARAGRAPH SEPARATOR only"},
    {"Cc", "a C0 or C1 control code"},
    {"Cf", "a format control character"},
    {"Cs", "a surrogate code point"},
    {"Co", "a private-use character"},
    {"Cn", "a reserved unassigned code point or a noncharacter"},
}};

// In the order of TBidiClass from bcLeftToRight on.
constexpr std::array<std::string_view, 23> kBidiClasses = {"L",  "R",   "AL", "EN",  "ES",  "ET",  "AN",  "CS",
                                                            "NSM", "BN", "B",  "S",   "WS",  "ON",  "LRE", "LRO",
                                                            "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};

// In the order of TDecompositionType from dtFont on.
constexpr std::array<std::string_view, 16> kDecompositionTags = {
    "<font>",   "<noBreak>", "<initial>", "<medial>", "<final>", "<isolated>", "<circle>", "<super>",
    "<sub>",    "<vertical>", "<wide>",   "<narrow>", "<small>", "<square>",   "<fraction>", "<compat>"};

// The index of the matching row is the enumerator itself. Unknown or empty text gives the same
// result as "Cn".
TGeneralCategory ParseCategory(std::string_view aText) {
  for (size_t i = 0; i < kCategories.size(); ++i) {
    if (kCategories[i].Abbreviation == aText) return static_cast<TGeneralCategory>(i);
  }
  return gcUnassigned;
}

// The table has no entry for bcUnknown, which holds ordinal 0, so each index is shifted by one:
// "R" is at index 1 and gives 2, bcRightToLeft.
TBidiClass ParseBidiClass(std::string_view aText) {
  for (size_t i = 0; i < kBidiClasses.size(); ++i) {
    if (kBidiClasses[i] == aText) return static_cast<TBidiClass>(i + 1);
  }
  return bcUnknown;
}

// Tags are matched with their angle brackets. The table starts at dtFont, ordinal 2, so "<super>"
// at index 7 gives 9, dtSuperscript.
TDecompositionType ParseDecompositionTag(std::string_view aTag) {
  for (size_t i = 0; i < kDecompositionTags.size(); ++i) {
    if (kDecompositionTags[i] == aTag) return static_cast<TDecompositionType>(i + dtFont);
  }
  return dtNone;
}

// Only these types keep their code points.
bool StoresMappings(TDecompositionType aType) {
  return aType == dtCanonical || aType == dtInitial || aType == dtMedial || aType == dtFinal || aType == dtIsolated ||
         aType == dtCompatibility;
}

// Takes the word off the front of aText, so repeated calls walk through it. Leading spaces are
// skipped first, so an empty result means that the text is used up, not that two spaces met.
std::string_view NextWord(std::string_view& aText) {
  while (!aText.empty() && aText.front() == ' ') aText.remove_prefix(1);
  return NextField(aText, ' ');
}

// "0041 0300" gives dtCanonical with mappings 0x41, 0x300, -1, -1; "<compat> 0020 0308" gives
// dtCompatibility with 0x20, 0x308, -1, -1. aMapping.UnicodeValue must be set before the call,
// because the first mapping is compared with it.
void ParseDecomposition(std::string_view aField, TUnicodeMapping& aMapping) {
  if (aField.empty()) {
    aMapping.DecompositionType = dtNone;
    return;
  }
  std::string_view rest = aField;
  if (aField.front() == '<') {
    aMapping.DecompositionType = ParseDecompositionTag(NextWord(rest));
  } else {
    aMapping.DecompositionType = dtCanonical;
  }
  // The type is already recorded here; for the other types the four mappings keep their default 0.
  if (!StoresMappings(aMapping.DecompositionType)) return;
  // Longer decompositions are cut after four code points; the -1 entries mark the places that the
  // field did not fill.
  std::array<int32_t, 4> values = {-1, -1, -1, -1};
  for (int32_t& value : values) {
    const std::string_view word = NextWord(rest);
    if (word.empty()) break;
    value = HexFieldToInt(word);
  }
  // Leaves the mappings at 0 but keeps the type set above, so a type other than dtNone does not
  // prove that mappings are present.
  if (values[0] <= 0 || values[0] == aMapping.UnicodeValue) return;
  aMapping.DecompositionMapping1 = values[0];
  aMapping.DecompositionMapping2 = values[1];
  aMapping.DecompositionMapping3 = values[2];
  aMapping.DecompositionMapping4 = values[3];
}

// One line; false when it gives no record.
bool ParseLine(std::string_view aLine, TUnicodeMapping& aMapping) {
  // Each NextField call consumes one field, so the statements below must stay in the field order
  // of the file, and a field that is not wanted still has to be read past.
  std::string_view rest = aLine;
  const std::string field0 = Trim(NextField(rest, ';'));
  // Blank lines and comment lines end here, before anything is written to the record.
  if (field0.empty() || field0.front() == '#') return false;
  if (!TryHexFieldToInt(field0, aMapping.UnicodeValue)) return false;
  aMapping.UnicodeName = std::string(NextField(rest, ';'));
  aMapping.GeneralCategory = ParseCategory(NextField(rest, ';'));
  aMapping.CanonicalCombiningClass = StrToIntDef(NextField(rest, ';'), -1);
  aMapping.BidiClass = ParseBidiClass(NextField(rest, ';'));
  ParseDecomposition(Trim(NextField(rest, ';')), aMapping);
  // Passes over the three numeric value fields and the mirrored flag.
  for (int i = 6; i <= 9; ++i) NextField(rest, ';');
  const std::string_view unicode1Name = NextField(rest, ';');
  // Control codes all share the name "<control>"; the older name tells them apart, as in
  // "<control> [CHARACTER TABULATION]" for U+0009.
  if (aMapping.UnicodeName == "<control>" && !unicode1Name.empty()) {
    aMapping.UnicodeName = Format("%s [%s]", {aMapping.UnicodeName, std::string(unicode1Name)});
  }
  // Passes over the comment field, number 11, so that the next two reads get the uppercase and
  // lowercase mappings. The titlecase field after them is not read.
  NextField(rest, ';');
  aMapping.UppercaseMapping = HexFieldToInt(NextField(rest, ';'));
  aMapping.LowercaseMapping = HexFieldToInt(NextField(rest, ';'));
  return true;
}

// The set mixes marks of two combining classes, for example U+0654 of class 230 and U+0655 of
// class 220, which is why the caller makes one pass for each class.
bool IsModifierCombiningMark(int32_t aCodePoint) {
  switch (aCodePoint) {
    case 0x0654:
    case 0x0655:
    case 0x0658:
    case 0x06DC:
    case 0x06E3:
    case 0x06E7:
    case 0x06E8:
    case 0x08D3:
    case 0x08F3:
      return true;
    default:
      return false;
  }
}

// Inside each run of entries of class aClass, the modifier combining marks
// before the run's first other mark go, one after the other, to the front
// of the list.
void MoveModifierCombiningMarks(TStableIntegerList& aList, int32_t aClass) {
  // The slot for the next mark to be moved. It grows with each move, so marks from one run keep
  // their order at the front.
  size_t target = 0;
  bool otherMarkSeen = false;
  for (size_t i = 0; i < aList.size(); ++i) {
    if (CanonicalCombiningClassOf(aList[i].Value) != aClass) {
      // An entry of another class ends the run; marks from a later run of aClass would again start
      // at the very front.
      target = 0;
      otherMarkSeen = false;
      continue;
    }
    // Once another mark of the class has been met, the rest of the run stays where it is, modifier
    // marks included.
    if (otherMarkSeen || !IsModifierCombiningMark(aList[i].Value)) {
      otherMarkSeen = true;
      continue;
    }
    const auto from = aList.begin() + static_cast<std::ptrdiff_t>(i);
    // Lifts entry i to the target and shifts the entries between them back by one, keeping their
    // order. Nothing after i moves, so the loop can go on with the next index.
    std::rotate(aList.begin() + static_cast<std::ptrdiff_t>(target), from, std::next(from));
    ++target;
  }
}

// The code points of the fixed table of blank characters.
constexpr std::array<int32_t, 52> kInvisibleCodepoints = {
    0x0020, 0x00A0, 0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
    0x2007, 0x2008, 0x2009, 0x200A, 0x200B, 0x200C, 0x200D, 0x200E, 0x200F, 0x2011, 0x2028,
    0x2029, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x202F, 0x205F, 0x2060, 0x2061, 0x2062,
    0x2063, 0x3000, 0xFE00, 0xFE01, 0xFE02, 0xFE03, 0xFE04, 0xFE05, 0xFE06, 0xFE07, 0xFE08,
    0xFE09, 0xFE0A, 0xFE0B, 0xFE0C, 0xFE0D, 0xFE0E, 0xFE0F, 0xFEFF};

}  // namespace

// The enum is stored in a byte and could hold a value past the last row; such a value gives an
// empty text instead of a read outside the table.
std::string_view GeneralCategoryAbbreviation(TGeneralCategory aCategory) {
  return aCategory < kCategories.size() ? kCategories[aCategory].Abbreviation : std::string_view();
}

std::string_view GeneralCategoryDescription(TGeneralCategory aCategory) {
  return aCategory < kCategories.size() ? kCategories[aCategory].Description : std::string_view();
}

// False does not mean that the width must be zero: modifier letters and Po punctuation, for
// example, satisfy neither this nor RequiresZeroAW.
bool TUnicodeMapping::RequiresPositiveAW() const {
  switch (GeneralCategory) {
    case gcUppercaseLetter:
    case gcLowercaseLetter:
    case gcTitlecaseLetter:
    case gcOtherLetter:
    case gcSpacingMark:
    case gcDecimalNumber:
    case gcLetterNumber:
    case gcOtherNumber:
    case gcConnectorPunctuation:
    case gcDashPunctuation:
    case gcOpenPunctuation:
    case gcClosePunctuation:
    case gcInitialPunctuation:
    case gcFinalPunctuation:
    case gcMathSymbol:
    case gcCurrencySymbol:
    case gcOtherSymbol:
    case gcSpaceSeparator:
      return true;
    default:
      return false;
  }
}

// ---- TCanonicals

void TCanonicals::FileCanonicalKey(std::vector<TCanonicalKey>& aKeys, int64_t aKey, size_t aPosition) {
  // After every equal key: the earlier entry stays the one found.
  const auto at = std::upper_bound(aKeys.begin(), aKeys.end(), aKey,
                                   [](int64_t a, const TCanonicalKey& b) { return a < b.Key; });
  // When entries arrive in code point order, as BuildCanonicals adds them, the code point keys are
  // simply appended; pair keys can land in the middle and shift the ones behind them.
  aKeys.insert(at, TCanonicalKey{aKey, static_cast<uint32_t>(aPosition)});
}

const TCanonicals::TCanonicalKey* TCanonicals::FindCanonicalKey(const std::vector<TCanonicalKey>& aKeys,
                                                                int64_t aKey) {
  const auto it = std::lower_bound(aKeys.begin(), aKeys.end(), aKey,
                                   [](const TCanonicalKey& a, int64_t b) { return a.Key < b; });
  // The lower bound is the leftmost of equal keys and thus the entry added first. It is also the
  // insertion point for a missing key, hence the comparison.
  return it != aKeys.end() && it->Key == aKey ? &*it : nullptr;
}

void TCanonicals::Add(const TCanonical& aCanonical) {
  // Taken before the append, so it is the index of the new entry. The keys hold positions rather
  // than pointers because fItems may reallocate as it grows.
  const size_t position = fItems.size();
  fItems.push_back(aCanonical);
  FileCanonicalKey(fByCodePoint, aCanonical.fUnicodeValue, position);
  // The first code point fills the upper 32 bits and the second the lower: 0x41 and 0x300 give
  // 0x0000004100000300. A missing second one, -1, becomes 0xFFFFFFFF in the lower half, so single
  // mappings get keys of their own.
  FileCanonicalKey(fByPair, CanonicalPairKey(aCanonical.fDecompositionMapping1, aCanonical.fDecompositionMapping2),
                   position);
}

// All three lists must be emptied together, since the keys are positions in fItems.
void TCanonicals::Clear() {
  fItems.clear();
  fByCodePoint.clear();
  fByPair.clear();
}

// The pointer leads into fItems and lasts only until the next Add or Clear.
const TCanonical* TCanonicals::ByCodePoint(int32_t aCodePoint) const {
  const TCanonicalKey* key = FindCanonicalKey(fByCodePoint, aCodePoint);
  return key != nullptr ? &fItems[key->Position] : nullptr;
}

const TCanonical* TCanonicals::Find(int32_t aDecompositionMapping1, int32_t aDecompositionMapping2) const {
  const TCanonicalKey* key = FindCanonicalKey(fByPair, CanonicalPairKey(aDecompositionMapping1, aDecompositionMapping2));
  return key != nullptr ? &fItems[key->Position] : nullptr;
}

// ---- TUnicodeNames

void TUnicodeNames::LoadFromFile(const std::string& aFileName) {
  // Other openers are denied writing while the stream is read.
  TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TUnicodeNames::LoadFromStream(TStream& aData) {
  TStringList lines;
  ReadDataLines(aData, lines);
  ParseUnicodeData(lines);
}

void TUnicodeNames::ParseUnicodeData(const TStringList& aLines) {
  // The old records go first, so pointers handed out by earlier lookups are no longer valid after
  // a load.
  fItems.clear();
  fItems.reserve(static_cast<size_t>(aLines.Count()));
  for (const std::string& line : aLines) {
    // A fresh record for each line, so a line that fails halfway leaves nothing behind for the
    // next.
    TUnicodeMapping mapping;
    try {
      if (ParseLine(line, mapping)) fItems.push_back(std::move(mapping));
    } catch (const Exception&) {
      // A line that cannot be read is dropped; the others still load.
    }
  }
  // The reservation counted every line, including comments and dropped ones; this asks for the
  // surplus to be given back.
  fItems.shrink_to_fit();
  // Must come before BuildCanonicals, which adds its entries in record order, so that the first of
  // several equal entries is the one found.
  SortByUnicodeCodePoint();
  BuildCanonicals();
}

void TUnicodeNames::SortByUnicodeCodePoint() {
  std::stable_sort(fItems.begin(), fItems.end(), [](const TUnicodeMapping& a, const TUnicodeMapping& b) {
    return a.UnicodeValue < b.UnicodeValue;
  });
  // Sorting changes the positions that the index stores, so the index is rebuilt at once. The
  // canonical pairs hold copied code points and no record positions.
  BuildSearchIndex();
}

namespace {
// Shifting a code point right by 8 gives its run: 0x10FFFF becomes 0x10FF, or 4351, which makes
// 4352 runs.
constexpr int64_t kSearchRunBits = 8;
constexpr int64_t kSearchRuns = (int64_t{0x10FFFF} >> kSearchRunBits) + 1;
}  // namespace

void TUnicodeNames::BuildSearchIndex() {
  fCodePoints.clear();
  fCodePoints.reserve(fItems.size());
  for (const TUnicodeMapping& item : fItems) fCodePoints.push_back(item.UnicodeValue);
  // One start more than there are runs: the last closes the last run.
  fRunStarts.assign(static_cast<size_t>(kSearchRuns + 1), 0);
  // Carried over from run to run, so the whole index is built in one pass over the sorted code
  // points.
  size_t index = 0;
  for (int64_t run = 0; run <= kSearchRuns; ++run) {
    while (index < fCodePoints.size() && fCodePoints[index] < (run << kSearchRunBits)) ++index;
    // With records U+0041, U+0061 and U+0391 the starts are 0 for run 0, 2 for runs 1 to 3, and 3
    // from run 4 on. An empty run has the same start as the run after it.
    fRunStarts[static_cast<size_t>(run)] = static_cast<int32_t>(index);
  }
}

// Records with any tag are left out. A mapping to a single code point is included, with -1 as its
// second part.
void TUnicodeNames::BuildCanonicals() {
  fCanonicals.Clear();
  for (const TUnicodeMapping& item : fItems) {
    if (item.DecompositionType != dtCanonical) continue;
    fCanonicals.Add({item.UnicodeValue, item.DecompositionMapping1, item.DecompositionMapping2});
  }
}

bool TUnicodeNames::FindCodePointIndex(int64_t aCodePoint, int32_t& aIndex) const {
  // Shaping asks this of every character with no meter current: the plain
  // search then, and the charged one out of line, as ChargedSearch does.
  if (TWorkMeter::Current() != nullptr) [[unlikely]]
    return FindCodePointIndexCharged(aCodePoint, aIndex);
  return SearchCodePoint<false>(aCodePoint, aIndex);
}

bool TUnicodeNames::FindCodePointIndexCharged(int64_t aCodePoint, int32_t& aIndex) const {
  return SearchCodePoint<true>(aCodePoint, aIndex);
}

// The flag is fixed at compile time, so the uncharged version contains no metering code at all.
template <bool kCharged>
bool TUnicodeNames::SearchCodePoint(int64_t aCodePoint, int32_t& aIndex) const {
  // The whole list is the range for a code point outside Unicode or while no index has been built.
  auto first = fCodePoints.begin();
  auto last = fCodePoints.end();
  // Within its run the answer is the run's own search; a code point past
  // every record of its run gets the next run's first, the lowest record
  // above it either way.
  if (aCodePoint >= 0 && aCodePoint <= 0x10FFFF && !fRunStarts.empty()) {
    // U+1F600 falls in run 0x1F6. The last run, 4351, can still read run + 1 thanks to the extra
    // closing start.
    const auto run = static_cast<size_t>(aCodePoint >> kSearchRunBits);
    first = fCodePoints.begin() + fRunStarts[run];
    last = fCodePoints.begin() + fRunStarts[run + 1];
  }
  // The records a binary search over them compares at most, charged as one
  // search of a list: 9 within a run, 16 over every record.
  if constexpr (kCharged)
    TWorkMeter::Charge(wkVisit, std::bit_width(static_cast<size_t>(last - first)), TWorkStep::ListSearches);
  // The answer without a search where the records say it at once: the
  // first when none is below the code point (a glyph without one asks for
  // -1), the end when all are; and as most runs hold a record for every
  // code point of a stretch from their first or to their last, the record
  // where the distance from either end puts it, when it holds the code
  // point and the one before it a lower (equal code points may precede it).
  auto it = first;
  // The test for an empty range must come first, because *first may lie at the end of the list.
  // For an empty run the iterator stays at the first record of a later run, or at the end of the
  // list.
  if (first != last && aCodePoint > *first) {
    if (aCodePoint > last[-1]) {
      it = last;
    } else {
      // (Both distances within the run's records: the code point lies
      // between its first and last.)
      const int64_t count = last - first;
      const int64_t fromFirst = aCodePoint - *first;
      // With records U+0100 and U+0110 to U+011F, count is 17. For U+0112, fromFirst is 18 and too
      // large, while fromLast is 16 - 13 = 3, and first[3] is U+0112.
      const int64_t fromLast = count - 1 - (last[-1] - aCodePoint);
      // aAt must be at least 1, as the entry before it is read. For fromFirst that follows from
      // aCodePoint being above *first; fromLast is tested before the call.
      const auto holds = [first, aCodePoint](int64_t aAt) {
        return first[aAt] == aCodePoint && first[aAt - 1] < aCodePoint;
      };
      if (fromFirst < count && holds(fromFirst))
        it = first + fromFirst;
      else if (fromLast > 0 && holds(fromLast))
        it = first + fromLast;
      else
        it = std::lower_bound(first, last, aCodePoint, [](int32_t a, int64_t b) { return a < b; });
    }
  }
  // Counted from the start of the whole list, not of the run, so that it also fits fItems. It
  // equals Count() when no record is at or above the code point.
  aIndex = static_cast<int32_t>(it - fCodePoints.begin());
  return it != fCodePoints.end() && *it == aCodePoint;
}

// With repeated code points the first record wins. The pointer leads into fItems and must not be
// kept across a reload or a sort.
const TUnicodeMapping* TUnicodeNames::GetUnicodeCodePointInfo(int64_t aCodePoint) const {
  int32_t index = 0;
  return FindCodePointIndex(aCodePoint, index) ? &fItems[static_cast<size_t>(index)] : nullptr;
}

std::string TUnicodeNames::GetUnicode(int64_t aCodePoint) const {
  if (aCodePoint < 0) return {};
  const TUnicodeMapping* mapping = GetUnicodeCodePointInfo(aCodePoint);
  return mapping != nullptr ? mapping->UnicodeName : std::string();
}

std::string TUnicodeNames::GetCharacterDescription(int64_t aCharMapping, bool aIsSymbolFont) const {
  if (aCharMapping < 0) return {};
  // Codes up to U+EFFF are looked up unchanged. U+F041 goes through the ANSI table, while anything
  // above U+F0FF becomes -1 and ends as an empty description.
  if (aIsSymbolFont && aCharMapping > 0xEFFF) {
    // A symbol code stands for the ANSI character of its low byte.
    aCharMapping = aCharMapping <= 0xF0FF ? AnsiCodeToUnicode(static_cast<int32_t>(aCharMapping)) : -1;
  }
  std::string text = LowerCase(GetUnicode(aCharMapping));
  constexpr std::string_view kCapitalLetter = "capital letter ";
  // The name is all lower case by now, and the letter after each such phrase is raised again:
  // "latin capital letter a with grave" gets its "A" back. Only one character is raised, so "ae"
  // becomes "Ae".
  for (size_t at = text.find(kCapitalLetter); at != std::string::npos; at = text.find(kCapitalLetter, at + 1)) {
    const size_t next = at + kCapitalLetter.size();
    // The length test covers a name that ends with the phrase; 32 is the distance between the
    // ASCII cases.
    if (next < text.size() && text[next] >= 'a' && text[next] <= 'z') text[next] = static_cast<char>(text[next] - 32);
  }
  // A name that starts with a bracket, such as "<control>", is left as it is.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

std::string TUnicodeNames::GetCharacterGeneralCategory(int64_t aCharMapping, bool aIsSymbolFont) const {
  if (aIsSymbolFont) return {};
  const TUnicodeMapping* mapping = GetUnicodeCodePointInfo(aCharMapping);
  return mapping != nullptr ? std::string(GeneralCategoryDescription(mapping->GeneralCategory)) : std::string();
}

// Passing the previous result back in steps through the matches one by one. Starting values that
// exclude nothing are -1 for a forward search and 0x110000 for a backward one.
int32_t TUnicodeNames::SearchPartOfName(const std::string& aSearchString, int64_t aPreviousUnicodeValue,
                                        bool aMatchCase, bool aFindWholeWordsOnly, bool aSearchBackward) const {
  if (fItems.empty()) return -1;
  const std::string search = aMatchCase ? aSearchString : UpperCase(aSearchString);
  const auto matches = [&](const TUnicodeMapping& aItem) {
    // The comparison is strict, so a repeated search moves past the last hit and past other
    // records of the same code point. It also comes before the costlier upper-casing of the name.
    if (aSearchBackward ? aItem.UnicodeValue >= aPreviousUnicodeValue : aItem.UnicodeValue <= aPreviousUnicodeValue)
      return false;
    const std::string name = aMatchCase ? aItem.UnicodeName : UpperCase(aItem.UnicodeName);
    return aFindWholeWordsOnly ? name == search : name.find(search) != std::string::npos;
  };
  if (aSearchBackward) {
    // Records are sorted upward, so walking from the end meets the nearest match below the
    // previous value first.
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it) {
      if (matches(*it)) return it->UnicodeValue;
    }
  } else {
    for (const TUnicodeMapping& item : fItems) {
      if (matches(item)) return item.UnicodeValue;
    }
  }
  return -1;
}

// ---- free functions

const TUnicodeMapping* UnicodeCodePointInfo(int64_t aCodePoint) {
  return UnicodeNames ? UnicodeNames->GetUnicodeCodePointInfo(aCodePoint) : nullptr;
}

// Class 0 is also the class of base characters, so an unknown code point sorts like one. A record
// whose class field was no number returns -1 and sorts ahead of them.
int32_t CanonicalCombiningClassOf(int32_t aCodePoint) {
  const TUnicodeMapping* mapping = UnicodeCodePointInfo(aCodePoint);
  return mapping != nullptr ? mapping->CanonicalCombiningClass : 0;
}

bool IsInvisibleCodepoint(int64_t aCodePoint) {
  if (std::find(kInvisibleCodepoints.begin(), kInvisibleCodepoints.end(), aCodePoint) != kInvisibleCodepoints.end())
    return true;
  // Negative values count as invisible too. The tests down to the record lookup need no database,
  // so they give the same answer while it is absent.
  if (aCodePoint <= 0x20 || (aCodePoint >= 0x7F && aCodePoint <= 0xA0)) return true;
  switch (aCodePoint) {
    case 0x00AD:
    case 0x034F:
    case 0x115F:
    case 0x1160:
    case 0x2800:
    case 0x2D7C:
    case 0x3164:
    case 0xFFA0:
      return true;
    default:
      break;
  }
  if (aCodePoint >= 0xFFF9 && aCodePoint <= 0xFFFD) return true;
  // Catches the control and format characters that the fixed lists do not name, such as U+061C.
  const TUnicodeMapping* mapping = UnicodeCodePointInfo(aCodePoint);
  return mapping != nullptr && (mapping->GeneralCategory == gcControl || mapping->GeneralCategory == gcFormat);
}

// The list should hold one base with its marks: U+0061 U+0301 U+0323, of classes 0, 230 and 220,
// becomes U+0061 U+0323 U+0301. A second character of class 0 would be moved ahead of the first
// one's marks.
void NFCReorder(TStableIntegerList& aCodepoints) {
  // Unknown code points count as class 0 so that the comparison is an order
  // (a rule that compares known classes and positions otherwise is not).
  std::stable_sort(aCodepoints.begin(), aCodepoints.end(), [](const TStableInteger& a, const TStableInteger& b) {
    return CanonicalCombiningClassOf(a.Value) < CanonicalCombiningClassOf(b.Value);
  });
}

void ArabicMarkReorder(TStableIntegerList& aCodepoints) {
  if (aCodepoints.empty()) throw EArgumentOutOfRangeException("Argument out of range");
  // A lone base returns unchanged and keeps its own Index, unlike the base of a longer list.
  if (aCodepoints.size() == 1) return;
  const int32_t base = aCodepoints.front().Value;
  // With the base out of the list, position 0 is the front of the marks, which is where the steps
  // below move things.
  aCodepoints.erase(aCodepoints.begin());
  // The shaddas first, each part keeping its order.
  std::stable_partition(aCodepoints.begin(), aCodepoints.end(),
                        [](const TStableInteger& a) { return CanonicalCombiningClassOf(a.Value) == 33; });
  // Both passes move marks to the very front, so the order of the calls counts: class 220 marks
  // end up before those of class 230, and both before the shaddas. U+0651 U+064E U+0654 becomes
  // U+0654 U+0651 U+064E.
  MoveModifierCombiningMarks(aCodepoints, 230);
  MoveModifierCombiningMarks(aCodepoints, 220);
  aCodepoints.insert(aCodepoints.begin(), TStableInteger::Create(base, -1));
}

}  // namespace quillane
