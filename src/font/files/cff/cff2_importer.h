// TCFF2Importer: reads the CFF2 table of a variable OpenType font into the
// glyph outlines of a font container, one outline per glyph and per master.
// The masters are the start, peak and end tuples of the item variation
// store's regions; blend operators are evaluated at each master.
//
// Structural errors raise Exception (the general class); a real number that
// is no number raises FontException "Invalid CFFReal <text>". Any error ends
// the whole import; outlines already built stay.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/files/cff/cff_numbers.h"

namespace quillane {

class TFontContainer;
class TItemVariationStore;

// The operand stack of DICTs and charstrings: up to 513 entries, each an
// integer or a real.
class TDictStack {
 public:
  static constexpr int32_t kMaxItems = 513;
  int32_t NumberOfItems() const { return fNumberOfItems; }
  void Clear() { fNumberOfItems = 0; }
  void Push(int32_t aValue);
  void Push(double aValue);
  double PopFloat();
  // Raises "Stack contains float, expect Integer" for a real.
  int32_t PopInteger();

 private:
  struct TItem {
    bool IsInteger = true;
    int32_t Integer = 0;
    double Real = 0;
  };
  TItem& PushItem();
  TItem PopItem();
  TItem fItems[kMaxItems];
  int32_t fNumberOfItems = 0;
};

// A CFF2 INDEX: the items' positions in the table's bytes and the
// subroutine bias for its count.
struct TCFF2Index {
  std::vector<TCFFIndexItem> Items;
  int32_t Bias = 107;
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
};

// Reads a CFF2 INDEX (32-bit count) at the reader's position. offSize 0 or
// above 4 raises "Invalid INDEX OffsetSize"; offsets that do not fit the
// bytes or decrease raise "Invalid CFF2 INDEX".
TCFF2Index ReadCFF2Index(TCFFReader& aReader);

// The FDSelect of formats 0, 3 and 4.
class TFontDICTSelect {
 public:
  explicit TFontDICTSelect(int32_t aNumGlyphs) : fNumGlyphs(aNumGlyphs) {}
  // Another format raises "Invalid FontDICTSelect Format".
  void LoadFromReader(TCFFReader& aReader);
  // "Glyph index %d out of bounds" outside the glyphs (format 0) or below
  // 0 / at or past the sentinel (formats 3 and 4).
  int32_t GetFontDICTIndex(int32_t aGlyph) const;

 private:
  struct TRange {
    int64_t First = 0;
    int32_t FontDICT = 0;
  };
  uint8_t fFormat = 0;
  int32_t fNumGlyphs;
  std::vector<uint8_t> fMappings;
  std::vector<TRange> fRanges;
  int64_t fSentinel = 0;
};

class TCFF2Importer {
 public:
  explicit TCFF2Importer(TFontContainer& aFontContainer);
  ~TCFF2Importer();
  TCFF2Importer(const TCFF2Importer&) = delete;
  TCFF2Importer& operator=(const TCFF2Importer&) = delete;

  // Reads the table (aData: its first byte) and builds the outlines of every
  // glyph at every master.
  void LoadFromCFF2Table(const uint8_t* aData, int64_t aSize);
  // The count of the CharStrings INDEX of the table; -1 when the header, the
  // Top DICT or the INDEX cannot be read (its offsets are checked as the
  // import checks them: a count they do not back is not a count).
  static int64_t CharStringCount(const uint8_t* aData, int64_t aSize);

 private:
  struct TPrivate {
    TCFF2Index LocalSubrs;
    bool HasLocalSubrs = false;
    int32_t VariationStoreIndex = 0;
  };
  void BuildOutlines(TCFFReader& aReader);

  TFontContainer& fFontContainer;
  TCFF2Index fGlobalSubrs;
  TCFF2Index fCharStrings;
  std::unique_ptr<TFontDICTSelect> fFontDICTSelect;
  std::vector<TPrivate> fPrivateDICTs;
  std::unique_ptr<TItemVariationStore> fItemVariationStore;
};

}  // namespace quillane
