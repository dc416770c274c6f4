// The legacy 'kern' table (the OpenType form, version 0): its pairs, read
// from the first format 0 subtable and written as one subtable; the
// conversion of the pairs into a GPOS pair-adjustment lookup and back; and a
// sorted set of selected glyph indexes that pair saving can filter by.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/glyph/font_table.h"
#include "font/layout/model/feature_set.h"
#include "font/primitives/font_records.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TSelectedGlyphList;

class TTableKern : public TFontTable {
 public:
  static constexpr int32_t kMaxPairs = 65535;
  // The most pairs a one-subtable table can hold: its 16-bit length
  // (14 + 6 per pair) wraps beyond.
  static constexpr int32_t kMaxSavedPairs = (0xFFFF - 14) / 6;

  explicit TTableKern(const TTag& aTableTag = TTag("kern"));

  uint16_t Version = 0;

  // Ignored once the table holds kMaxPairs pairs.
  void AddKerningPairNew(uint16_t aGlyphLeft, uint16_t aGlyphRight, int16_t aKernValue);
  // Index-out-of-range error outside the list.
  TKerningPairEx& Get(int32_t aIndex) const;
  int32_t Count() const { return static_cast<int32_t>(fPairs.size()); }
  bool IsEmpty() override { return fPairs.empty(); }
  void Clear() { fPairs.clear(); }
  // By Left, then Right.
  void SortPairs();
  void Remove(const TKerningPairEx* aPair);
  // Sorts, then keeps the first of each run of equal (Left, Right) pairs,
  // warning once per removed pair.
  void RemoveDuplicates();
  // The first pair in list order with these glyphs, or -1.
  int32_t KerningPairIndex(uint16_t aLeft, uint16_t aRight) const;

  // Reads the first format 0 subtable of version 0; warnings for the others
  // and for wrong binary-search fields.
  void LoadFromStream(TStream& aStream) override;
  // One format 0 subtable of the sorted pairs. More than kMaxSavedPairs
  // raises FontException and writes nothing.
  void SaveToStream(TStream& aStream) override;
  // A 16-bit count and that many pairs (Left, Right, Value), big-endian.
  void LoadKerningPairsFromStream(TStream& aStream);
  // The pairs, last first, that touch a selected glyph (all of them with an
  // empty selection), behind a 16-bit count.
  void SaveKerningPairsToStream(TStream& aStream, TSelectedGlyphList& aSelection);

 private:
  std::vector<std::unique_ptr<TKerningPairEx>> fPairs;
  bool fPairsAreSorted = false;
};

class TKerningConverter : public TObjectEx {
  QUILLANE_CLASS(TKerningConverter, TObjectExClass)

 public:
  // Appends the pair-adjustment lookup "KerningFromKernTable" of one
  // subtable with a rule per kern pair (XAdvance on the first glyph at the
  // default master). No feature is attached.
  static TAbstractFeatureSetLookup* KernToGPOS(TOpenTypeFeatureSet& aFeatureSet, TTableKern& aKernTable);
  // The plain x-advance pairs of the pair lookups the features use, between
  // glyphs with code points.
  static void GPOSToKern(TOpenTypeFeatureSet& aFeatureSet, TTableKern& aKernTable);
};

class TSelectedGlyphList : public TObjectEx {
  QUILLANE_CLASS(TSelectedGlyphList, TObjectExClass)

 public:
  void Clear() { fItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // Index-out-of-range error outside the list.
  int32_t GetItems(int32_t aIndex) const;
  bool GetSelected(int32_t aGlyphIndex);
  void SetSelected(int32_t aGlyphIndex, bool aValue);
  void SelectSingleGlyph(int32_t aGlyphIndex);
  void Exclude(const TSelectedGlyphList& aSource);
  // All of them when there are fewer.
  void DeleteLast(int32_t aCount);
  void Assign(const TSelectedGlyphList& aSource);
  // A native 32-bit count and that many native 32-bit values.
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

 private:
  void EnsureSorted();

  bool fSorted = true;
  std::vector<int32_t> fItems;
};

}  // namespace quillane
