// The Unicode character database: name, general category, combining class,
// bidi class, decomposition and simple case mappings of every code point
// listed in a file of the UnicodeData.txt format. The records are kept
// sorted by code point and found by binary search; ranges written as
// "<..., First>" and "<..., Last>" lines stay two records.
//
// On top of it: the canonical pairs used for composition, the advance-width
// rules of a character, the test for code points whose glyph is blank, a
// name search, a readable description, and the two mark reorderings of the
// shaping engine.
//
// One process-wide instance, UnicodeNames, is created and filled at start-up
// on the main thread and only read afterwards; readers take no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "font/primitives/font_records.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace quillane {

// In this order (the ordinals are stored and compared).
enum TGeneralCategory : uint8_t {
  gcUppercaseLetter,       // Lu
  gcLowercaseLetter,       // Ll
  gcTitlecaseLetter,       // Lt
  gcModifierLetter,        // Lm
  gcOtherLetter,           // Lo
  gcNonspacingMark,        // Mn
  gcSpacingMark,           // Mc
  gcEnclosingMark,         // Me
  gcDecimalNumber,         // Nd
  gcLetterNumber,          // Nl
  gcOtherNumber,           // No
  gcConnectorPunctuation,  // Pc
  gcDashPunctuation,       // Pd
  gcOpenPunctuation,       // Ps
  gcClosePunctuation,      // Pe
  gcInitialPunctuation,    // Pi
  gcFinalPunctuation,      // Pf
  gcOtherPunctuation,      // Po
  gcMathSymbol,            // Sm
  gcCurrencySymbol,        // Sc
  gcModifierSymbol,        // Sk
  gcOtherSymbol,           // So
  gcSpaceSeparator,        // Zs
  gcLineSeparator,         // Zl
  gcParagraphSeparator,    // Zp
  gcControl,               // Cc
  gcFormat,                // Cf
  gcSurrogate,             // Cs
  gcPrivateUse,            // Co
  gcUnassigned             // Cn
};

enum TBidiClass : uint8_t {
  bcUnknown,
  bcLeftToRight,            // L
  bcRightToLeft,            // R
  bcArabicLetter,           // AL
  bcEuropeanNumber,         // EN
  bcEuropeanSeparator,      // ES
  bcEuropeanTerminator,     // ET
  bcArabicNumber,           // AN
  bcCommonSeparator,        // CS
  bcNonspacingMark,         // NSM
  bcBoundaryNeutral,        // BN
  bcParagraphSeparator,     // B
  bcSegmentSeparator,       // S
  bcWhiteSpace,             // WS
  bcOtherNeutral,           // ON
  bcLeftToRightEmbedding,   // LRE
  bcLeftToRightOverride,    // LRO
  bcRightToLeftEmbedding,   // RLE
  bcRightToLeftOverride,    // RLO
  bcPopDirectionalFormat,   // PDF
  bcLeftToRightIsolate,     // LRI
  bcRightToLeftIsolate,     // RLI
  bcFirstStrongIsolate,     // FSI
  bcPopDirectionalIsolate   // PDI
};

enum TDecompositionType : uint8_t {
  dtNone,           // empty field or an unknown tag
  dtCanonical,      // no tag
  dtFont,           // <font>
  dtNoBreak,        // <noBreak>
  dtInitial,        // <initial>
  dtMedial,         // <medial>
  dtFinal,          // <final>
  dtIsolated,       // <isolated>
  dtCircle,         // <circle>
  dtSuperscript,    // <super>
  dtSubscript,      // <sub>
  dtVertical,       // <vertical>
  dtWide,           // <wide>
  dtNarrow,         // <narrow>
  dtSmall,          // <small>
  dtSquare,         // <square>
  dtFraction,       // <fraction>
  dtCompatibility   // <compat>
};

// The two-letter abbreviation of the file ("Lu" ... "Cn").
std::string_view GeneralCategoryAbbreviation(TGeneralCategory aCategory);
// The readable text of a category ("an uppercase letter" ...).
std::string_view GeneralCategoryDescription(TGeneralCategory aCategory);

// One character of the database.
class TUnicodeMapping {
 public:
  int32_t UnicodeValue = 0;
  // The character name; a "<control>" name with a Unicode 1 name becomes
  // "<control> [NAME]".
  std::string UnicodeName;
  // -1 when the file's field is no number.
  int32_t CanonicalCombiningClass = 0;
  TGeneralCategory GeneralCategory = gcUppercaseLetter;
  TBidiClass BidiClass = bcUnknown;
  TDecompositionType DecompositionType = dtNone;
  // The first four code points of the decomposition, set only for the
  // canonical, initial, medial, final, isolated and compatibility types and
  // only when the first is above 0 and is not the code point itself; then a
  // missing second to fourth code point is -1. 0 when not set.
  int32_t DecompositionMapping1 = 0;
  int32_t DecompositionMapping2 = 0;
  int32_t DecompositionMapping3 = 0;
  int32_t DecompositionMapping4 = 0;
  // -1 when there is none.
  int32_t UppercaseMapping = -1;
  int32_t LowercaseMapping = -1;

  bool IsControl() const { return GeneralCategory == gcControl; }
  bool IsLowerCase() const { return GeneralCategory == gcLowercaseLetter; }
  // A glyph for the character needs a zero advance width (category Mn).
  bool RequiresZeroAW() const { return GeneralCategory == gcNonspacingMark; }
  // A glyph for the character needs a positive advance width: letters other
  // than modifier letters, spacing marks, numbers, punctuation other than
  // Po, symbols other than Sk, and space separators.
  bool RequiresPositiveAW() const;
};

// A canonical decomposition into (at least) two code points.
struct TCanonical {
  int32_t fUnicodeValue = 0;
  int32_t fDecompositionMapping1 = 0;
  int32_t fDecompositionMapping2 = 0;
};

class TCanonicals {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TCanonical& operator[](int32_t aIndex) const { return fItems[static_cast<size_t>(aIndex)]; }
  // Appends the entry and files it in both lookups.
  void Add(const TCanonical& aCanonical);
  void Clear();
  // The first entry of that code point, nullptr when none.
  const TCanonical* ByCodePoint(int32_t aCodePoint) const;
  // The first entry whose two decomposition code points are these: the
  // canonical composition of the pair; nullptr when none.
  const TCanonical* Find(int32_t aDecompositionMapping1, int32_t aDecompositionMapping2) const;

 private:
  // A sort key and the position of its entry in fItems. Entries with equal
  // keys keep the order they were added in, so the first one is found first.
  struct TCanonicalKey {
    int64_t Key = 0;
    uint32_t Position = 0;
  };
  // Shaping decomposes and composes every character of a run: both lookups
  // are binary searches over these, kept sorted as entries are added.
  static void FileCanonicalKey(std::vector<TCanonicalKey>& aKeys, int64_t aKey, size_t aPosition);
  static const TCanonicalKey* FindCanonicalKey(const std::vector<TCanonicalKey>& aKeys, int64_t aKey);
  static int64_t CanonicalPairKey(int32_t aDecompositionMapping1, int32_t aDecompositionMapping2) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(aDecompositionMapping1)) << 32 |
                                static_cast<uint32_t>(aDecompositionMapping2));
  }

  std::vector<TCanonical> fItems;
  std::vector<TCanonicalKey> fByCodePoint;
  std::vector<TCanonicalKey> fByPair;
};

class TUnicodeNames {
 public:
  TUnicodeNames() = default;
  TUnicodeNames(const TUnicodeNames&) = delete;
  TUnicodeNames& operator=(const TUnicodeNames&) = delete;
  TUnicodeNames(TUnicodeNames&&) = default;
  TUnicodeNames& operator=(TUnicodeNames&&) = default;

  // Opens the file read-only (EFOpenError when it cannot) and loads it.
  void LoadFromFile(const std::string& aFileName);
  // Replaces the records by the lines of the stream, from its position to
  // its end. Malformed lines are dropped one by one; the load itself never
  // fails on content.
  void LoadFromStream(TStream& aData);
  // The parser behind LoadFromStream: appends a record per valid line, then
  // sorts by code point and rebuilds the canonical pairs.
  void ParseUnicodeData(const TStringList& aLines);

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TUnicodeMapping& operator[](int32_t aIndex) const { return fItems[static_cast<size_t>(aIndex)]; }
  bool Empty() const { return fItems.empty(); }
  const TCanonicals& Canonicals() const { return fCanonicals; }

  // The lowest index whose code point is not below aCodePoint; true when
  // that record is the code point's own.
  bool FindCodePointIndex(int64_t aCodePoint, int32_t& aIndex) const;
  // The record of the code point, nullptr when it has none.
  const TUnicodeMapping* GetUnicodeCodePointInfo(int64_t aCodePoint) const;
  // The record's name; empty for a negative or unknown code point.
  std::string GetUnicode(int64_t aCodePoint) const;
  // The name in sentence case ("Latin capital letter A"). In a symbol font
  // a code above U+EFFF stands for the ANSI character of its low byte.
  std::string GetCharacterDescription(int64_t aCharMapping, bool aIsSymbolFont) const;
  // The description of the character's category; empty in a symbol font
  // and for an unknown code point.
  std::string GetCharacterGeneralCategory(int64_t aCharMapping, bool aIsSymbolFont) const;
  // The code point of the next record whose name holds the text (the whole
  // name with aFindWholeWordsOnly), searching from the first record forward
  // or from the last backward; only records above (forward) or below
  // (backward) aPreviousUnicodeValue count. Without aMatchCase names and
  // text are compared in upper case. -1 when none.
  int32_t SearchPartOfName(const std::string& aSearchString, int64_t aPreviousUnicodeValue, bool aMatchCase,
                           bool aFindWholeWordsOnly, bool aSearchBackward) const;
  // Stable: records of equal code points keep their order.
  void SortByUnicodeCodePoint();

 private:
  void BuildCanonicals();
  void BuildSearchIndex();
  // FindCodePointIndex under a meter, charged.
  [[gnu::noinline]] bool FindCodePointIndexCharged(int64_t aCodePoint, int32_t& aIndex) const;
  template <bool kCharged>
  bool SearchCodePoint(int64_t aCodePoint, int32_t& aIndex) const;

  std::vector<TUnicodeMapping> fItems;
  TCanonicals fCanonicals;
  // The records' code points in their order, and for each run of 256 code
  // points from U+0000 the index of its first record: shaping and naming
  // look up a record per character, and a search of a few packed values
  // within one run costs a fraction of one over every record.
  std::vector<int32_t> fCodePoints;
  std::vector<int32_t> fRunStarts;
};

// The process-wide database, null while absent. Created and filled at
// start-up, only read afterwards.
extern std::unique_ptr<TUnicodeNames> UnicodeNames;

// The record of the code point in UnicodeNames; nullptr when the database
// does not know it or is absent.
const TUnicodeMapping* UnicodeCodePointInfo(int64_t aCodePoint);
// The combining class of the code point in UnicodeNames; 0 for a code point
// it does not know (or while it is absent).
int32_t CanonicalCombiningClassOf(int32_t aCodePoint);

// Code points whose glyph has no visible outline: spaces, the format and
// layout controls of the fixed table, everything up to U+0020 and
// U+007F..U+00A0, a few blank letters (U+115F, U+1160, U+3164, U+FFA0,
// U+2800 ...), U+FFF9..U+FFFD, and any character of category Cc or Cf.
bool IsInvisibleCodepoint(int64_t aCodePoint);

// Sorts the code points stably by combining class (a code point the
// database does not know counts as class 0), so marks of equal class keep
// their order: the canonical ordering of a base and its marks.
void NFCReorder(TStableIntegerList& aCodepoints);
// The list holds a base character and its marks as NFCReorder left them.
// Moves the shaddas (class 33) to the front of the marks, then the modifier
// combining marks (U+0654, U+0655, U+0658, U+06DC, U+06E3, U+06E7, U+06E8,
// U+08D3, U+08F3) that open a run of class 230, then of class 220, to the
// front of the marks; the base goes back first with Index -1. A list with
// only the base stays as it is; an empty list raises
// EArgumentOutOfRangeException.
void ArabicMarkReorder(TStableIntegerList& aCodepoints);

}  // namespace quillane
