// Converters from flat positioning rules (one rule per glyph or glyph pair)
// to rules on glyph classes: many rules with one value collapse into one
// class rule, and the written tables shrink. A subtable's AutoClass runs
// the converter of its kind on itself.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "font/lookups/kerning/kerning_classes.h"

#include "rtl/exception.h"

namespace quillane {

class TAbstractFeatureSetLookup;
class TFontContainer;
class TGPOSPairLookupSub;
class TGPOSPair;
class TGPOSSingle;
class TGlyphContainer;
class TGPOSSingleLookupSub;
class TGlyphClass;
class TOpenTypeFeatureSet;
class TOTGPOSValue;

QUILLANE_EXCEPTION(EKernConverterException, Exception);

class TAbstractKernConverter {
 public:
  explicit TAbstractKernConverter(TOpenTypeFeatureSet* aFeatureSet);
  virtual ~TAbstractKernConverter() = default;
  TAbstractKernConverter(const TAbstractKernConverter&) = delete;
  TAbstractKernConverter& operator=(const TAbstractKernConverter&) = delete;

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  TFontContainer* FontContainer() const { return fFontContainer; }

  // ConvertLookups, then AfterConvert.
  void Convert();
  // Every single (kind 1) and pair (kind 2) adjustment lookup of the set, in
  // list order, is converted and then has its items sorted.
  virtual void ConvertLookups();
  virtual void AfterConvert() {}
  virtual void ConvertPairLookupSub(TGPOSPairLookupSub& /*aSubTable*/) {}
  virtual void ConvertSingleLookupSub(TGPOSSingleLookupSub& /*aSubTable*/) {}
  virtual void ConvertPairLookup(TAbstractFeatureSetLookup& aLookup);
  virtual void ConvertSingleLookup(TAbstractFeatureSetLookup& aLookup);

 private:
  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  TFontContainer* fFontContainer = nullptr;
};

// Single adjustment: the rules of one default-master value, four or more of
// them, become one rule on a class of their glyphs (named from
// "SingleClass", or an equal existing class). The new rule keeps only the
// default master's value.
class TAdvancedSingleToClassKernConverter : public TAbstractKernConverter {
 public:
  using TAbstractKernConverter::TAbstractKernConverter;
  void ConvertSingleLookupSub(TGPOSSingleLookupSub& aSubTable) override;
};

// The glyph-to-glyph pairs of a pair subtable, found by left and right glyph.
class TKernPairSearchTree {
 public:
  // The pairs whose two classes are single-glyph classes, after the
  // subtable's pairs are sorted.
  void BuildFromLookup(TGPOSPairLookupSub& aSubTable);
  TGPOSPair* FindPair(const TGlyphContainer* aLeft, const TGlyphContainer* aRight) const;
  void Clear() { fPairs.clear(); }
  // Forgets a pair (it was converted).
  void Mark(const TGlyphContainer* aLeft, const TGlyphContainer* aRight);
  int32_t Count() const { return static_cast<int32_t>(fPairs.size()); }

 private:
  std::map<std::pair<int32_t, int32_t>, TGPOSPair*> fPairs;
};

// The pairs of one left group (rows) and one right group (columns). The
// active rows and columns are the first RowCount() and ColumnCount() of
// their lists; hiding one moves it behind the active ones, Reset makes all
// active again in their present order.
class TKernGrid {
 public:
  struct TCell {
    TGPOSPair* Pair = nullptr;
    bool Marked = false;
  };
  struct TLine {
    TGlyphContainer* Glyph = nullptr;
    int32_t Index = 0;  // position of creation, for the cells
    int32_t Weight = 0;
  };

  void Clear();
  void AddRow(TGlyphContainer* aGlyph);
  void AddColumn(TGlyphContainer* aGlyph);
  TCell& Cell(const TLine& aRow, const TLine& aColumn) {
    return fCells[static_cast<size_t>(aRow.Index) * fColumns.size() + static_cast<size_t>(aColumn.Index)];
  }
  int32_t ColumnCount() const { return fColCount; }
  int32_t RowCount() const { return fRowCount; }
  int32_t CellCount() const { return fColCount * fRowCount; }
  // The active line at the index: "Column index out of bounds (%d)",
  // "Row index out of bounds (%d)" outside.
  TLine& GetColumn(int32_t aIndex);
  TLine& GetRow(int32_t aIndex);
  // Each active line's weight: its marked active cells. The total.
  int32_t CalculateWeights();
  // The active line of the smallest weight; on equal weights the one whose
  // glyph has the larger first code point, then the earlier. -1 when none.
  int32_t LowestWeightCol() const { return LowestWeight(fColumns, fColCount); }
  int32_t LowestWeightRow() const { return LowestWeight(fRows, fRowCount); }
  void HideColumn(int32_t aIndex) { Hide(fColumns, fColCount, aIndex); }
  void HideRow(int32_t aIndex) { Hide(fRows, fRowCount, aIndex); }
  void Reset();
  // The pairs of the active cells, which lose them.
  void ExtractPairs(std::vector<TGPOSPair*>& aList);
  template <class F>
  void ForEachCell(F aFunction) {
    for (TCell& cell : fCells) aFunction(cell);
  }

 private:
  static int32_t LowestWeight(const std::vector<TLine>& aLines, int32_t aCount);
  static void Hide(std::vector<TLine>& aLines, int32_t& aCount, int32_t aIndex);

  std::vector<TLine> fRows;
  std::vector<TLine> fColumns;
  std::vector<TCell> fCells;
  int32_t fRowCount = 0;
  int32_t fColCount = 0;
};

// The two values of a pair and how many cells have them.
struct TValuePair {
  std::unique_ptr<TOTGPOSValue> Value1;
  std::unique_ptr<TOTGPOSValue> Value2;
  int32_t Count = 0;
};

class TValuePairList {
 public:
  void Clear() { fItems.clear(); }
  // Counts the two values, a new entry with copies when no entry matches.
  void Reference(const TOTGPOSValue& aValue1, const TOTGPOSValue& aValue2);
  // Highest count first; equal counts keep the order of their first
  // reference.
  void SortByCountHighToLow();
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TValuePair& Items(int32_t aIndex) const { return fItems.at(static_cast<size_t>(aIndex)); }

 private:
  std::vector<TValuePair> fItems;
};

// Pair adjustment: blocks of glyph pairs of one value, four or more, become
// one pair of classes. Blocks are looked for among left glyphs of one right
// side bearing and right glyphs of one left side bearing (a glyph without a
// default-master layer joins no group and its pairs stay glyph pairs). The
// new pair keeps only the default master's values; the pairs it replaces go
// to the deferred-free collector.
class TAdvancedPairToClassKernConverter : public TAbstractKernConverter {
 public:
  explicit TAdvancedPairToClassKernConverter(TOpenTypeFeatureSet* aFeatureSet);
  void ConvertPairLookupSub(TGPOSPairLookupSub& aSubTable) override;

  const TFontKerningClasses& ClassesLeft() const { return fClassesLeft; }
  const TFontKerningClasses& ClassesRight() const { return fClassesRight; }

 private:
  void BuildGrid(const TFontKerningClass& aLeft, const TFontKerningClass& aRight);
  void ProcessGrid();
  void BuildGroupPair(const TValuePair& aValues);
  TGlyphClass* ClassOf(std::vector<TGlyphContainer*> aGlyphs);

  TGPOSPairLookupSub* fLookup = nullptr;
  TKernPairSearchTree fSearchTree;
  TKernGrid fGrid;
  TFontKerningClasses fClassesLeft;
  TFontKerningClasses fClassesRight;
};

}  // namespace quillane
