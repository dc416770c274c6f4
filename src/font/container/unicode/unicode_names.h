// The character database: one record per assigned code point with its
// general category and bidirectional class. One process-wide instance,
// UnicodeNames(), created empty: every code point is unknown
// (GetUnicodeCodePointInfo answers nullptr) until records are added. The
// records are read, filled and looked up on the main thread at start-up and
// only read afterwards.
#pragma once

#include <cstdint>
#include <map>

namespace quillane {

// Declaration order is the ordinal order.
enum TGeneralCategory : uint8_t {
  gcUppercaseLetter,
  gcLowercaseLetter,
  gcTitlecaseLetter,
  gcModifierLetter,
  gcOtherLetter,
  gcNonspacingMark,
  gcSpacingMark,
  gcEnclosingMark,
  gcDecimalNumber,
  gcLetterNumber,
  gcOtherNumber,
  gcConnectorPunctuation,
  gcDashPunctuation,
  gcOpenPunctuation,
  gcClosePunctuation,
  gcInitialPunctuation,
  gcFinalPunctuation,
  gcOtherPunctuation,
  gcMathSymbol,
  gcCurrencySymbol,
  gcModifierSymbol,
  gcOtherSymbol,
  gcSpaceSeparator,
  gcLineSeparator,
  gcParagraphSeparator,
  gcControl,
  gcFormat,
  gcSurrogate,
  gcPrivateUse,
  gcUnassigned
};

enum TBidiClass : uint8_t {
  bcUnknown,
  bcLeftToRight,
  bcRightToLeft,
  bcArabicLetter,
  bcEuropeanNumber,
  bcEuropeanSeparator,
  bcEuropeanTerminator,
  bcArabicNumber,
  bcCommonSeparator,
  bcNonspacingMark,
  bcBoundaryNeutral,
  bcParagraphSeparator,
  bcSegmentSeparator,
  bcWhiteSpace,
  bcOtherNeutral,
  bcLeftToRightEmbedding,
  bcLeftToRightOverride,
  bcRightToLeftEmbedding,
  bcRightToLeftOverride,
  bcPopDirectionalFormat,
  bcLeftToRightIsolate,
  bcRightToLeftIsolate,
  bcFirstStrongIsolate,
  bcPopDirectionalIsolate
};

struct TUnicodeMapping {
  int32_t CodePoint = 0;
  TGeneralCategory GeneralCategory = gcUnassigned;
  TBidiClass BidiClass = bcUnknown;
};

class TUnicodeNames {
 public:
  // The record of the code point, nullptr when the database has none.
  const TUnicodeMapping* GetUnicodeCodePointInfo(int32_t aCodePoint) const;
  // Adds or replaces the record of its code point.
  void Add(const TUnicodeMapping& aMapping) { fMappings[aMapping.CodePoint] = aMapping; }
  void Clear() { fMappings.clear(); }
  int32_t Count() const { return static_cast<int32_t>(fMappings.size()); }

 private:
  std::map<int32_t, TUnicodeMapping> fMappings;
};

TUnicodeNames& UnicodeNames();

}  // namespace quillane
