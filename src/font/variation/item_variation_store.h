// The item variation store of a variable font: variation regions and item
// variation data subtables whose rows hold one delta per region, shared by
// the tables whose values vary (HVAR, MVAR, GDEF, GPOS, CFF2). The font owns
// one. A variable value refers to its row through a TVarValueRecord: the
// outer index names the subtable, the inner index the row; 0xFFFF/0xFFFF
// stands for a value that does not vary.
//
// Values are added one at a time (MergeVariation, StoreAnchorVar) or in a
// batch (CollectVariation, then ProcessCollectedEntries, which orders the
// columns and merges subtables to keep the table small).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "font/primitives/value_lists.h"
#include "font/variation/base_layer.h"
#include "font/variation/object_lists.h"
#include "font/variation/variation_region.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TAnchorLayerInterpolator;
class TFontMaster;
class TMVValueRecord;
class TVariationAxes;

class TVariationRegionList : public TOwningObjectList<TVariationRegion> {
 public:
  // The first region equal to aRegion (EqualsEx), -1 when none is.
  int32_t FindEqualRegion(const TVariationRegion& aRegion) const;
  // Appends regionCount regions of aAxisCount start/peak/end triples; no
  // region when the list's axis count differs from aAxisCount.
  void LoadFromStream(TStream& aStream, int32_t aAxisCount);
  // The used axes' count, the region count and each region's coordinates
  // of the used axes.
  void SaveToStream(TStream& aStream, const TVariationAxes& aAxes) const;
};

// One row: a delta per column of its subtable.
class TDeltaSet : public TIntegerList {
 public:
  // 1 + the highest position whose value does not fit in 8 bits; 0 when all fit.
  int32_t CalcShortDeltaCount() const;
};

class TDeltaSets : public TOwningObjectList<TDeltaSet> {
 public:
  // Every row's value at aIndex lies in -128..127 (true without rows).
  bool IndexFitsInINT8(int32_t aIndex) const;
  // 1 + the highest column that does not fit in 8 bits, scanning the first
  // row's columns; 0 when all fit or there are no rows.
  int32_t CalcShortDeltaCount() const;
  // The number of columns that do not fit in 8 bits.
  int32_t CalcOptimizedShortDeltaCount() const;
  void InsertZero(int32_t aIndex);
  bool Matches(const TDeltaSets& aOther) const;
  bool AllZero() const;
  // Appends a copy of each of the other's rows.
  void Assign(const TDeltaSets& aOther);
  // No rows yet, or each of aDeltaSet's values fits in 8 bits exactly where
  // the first row's does.
  bool AddDeltaSetMaintainsOptimizedShortDeltaCount(const TDeltaSet& aDeltaSet) const;
};

class TItemVariationDataSubtable : public TObjectEx {
  QUILLANE_CLASS(TItemVariationDataSubtable, TObjectExClass)
 public:
  // An empty row, appended.
  TDeltaSet& AddDeltaSet() { return DeltaSets.Add(std::make_unique<TDeltaSet>()); }
  // Copies of the source's region indexes and rows.
  void Assign(const TItemVariationDataSubtable& aSource);
  void Clear();
  // The first row with the same values in order, -1 when none.
  int32_t FindEqualSet(const TDeltaSet& aDeltaSet) const;
  // Same region indexes and equal rows.
  bool Same(const TItemVariationDataSubtable& aOther) const;
  // The byte size once the 16-bit columns come first.
  int32_t OptimizedSubtableSize() const;
  // Appends the other's rows widened to this subtable's columns; false (and
  // nothing changed) when the other's regions are not an ordered part of
  // this subtable's regions.
  bool Merge(const TItemVariationDataSubtable& aOther);
  // Moves the columns whose values all fit in 8 bits to the end, keeping
  // the relative order within both groups.
  void Optimize();
  void LoadFromStream(TStream& aStream);
  void SaveToStream(TStream& aStream) const;

  // The region index of each column, in column order.
  TIntegerList RegionIndexes;
  // The rows; a row's position is its inner index.
  TDeltaSets DeltaSets;
};

// A value handed to the batch: its regions and the delta for each; after
// the batch its value record holds the row's outer and inner index.
class TItemVariationOptimizeEntry : public TObjectEx {
  QUILLANE_CLASS(TItemVariationOptimizeEntry, TObjectExClass)
 public:
  TIntegerList& RegionIndexes() { return fRegionIndexes; }
  TDeltaSet& DeltaSet() { return fDeltaSet; }
  TVarValueRecord& ValueRecord() { return fValueRecord; }
  const TIntegerList& RegionIndexes() const { return fRegionIndexes; }
  const TDeltaSet& DeltaSet() const { return fDeltaSet; }

 private:
  friend class TItemVariationStore;
  TIntegerList fRegionIndexes;
  TDeltaSet fDeltaSet;
  TVarValueRecord fValueRecord;
  TDeltaSet* fConnectedDeltaSet = nullptr;
};

class TItemVariationOptimizeEntries : public TOwningObjectList<TItemVariationOptimizeEntry> {};

class TItemVariationDataSubtables : public TOwningObjectList<TItemVariationDataSubtable> {
 public:
  // The first subtable with these region indexes, -1 when none.
  int32_t FindEqualRegion(const TIntegerList& aRegionIndexes) const;
  // The first index in aFirst..aLast whose subtable is Same as aOther.
  int32_t FindEqualSubtable(const TItemVariationDataSubtable& aOther, int32_t aFirst, int32_t aLast) const;
  // The first subtable with aSubtable's regions whose word count halves to
  // the same number as aSubtable's; -1 when none.
  int32_t FindOptimalOuterIndex(const TItemVariationDataSubtable& aSubtable) const;
  // The first subtable with the entry's regions that keeps its 8-bit
  // columns when the entry's deltas join it; -1 when none.
  int32_t FindByOuterIndexAndShortDeltaCount(const TItemVariationOptimizeEntry& aEntry) const;
};

class TItemVariationStore : public TObjectEx {
  QUILLANE_CLASS(TItemVariationStore, TObjectExClass)
 public:
  TItemVariationStore() = default;
  TItemVariationStore(const TItemVariationStore&) = delete;
  TItemVariationStore& operator=(const TItemVariationStore&) = delete;

  TVariationRegionList& VariationRegionList() { return fVariationRegionList; }
  TItemVariationDataSubtables& ItemVariationDataSubtables() { return fItemVariationDataSubtables; }

  // No subtable.
  bool IsEmpty() const { return fItemVariationDataSubtables.Count() == 0; }
  // Regions, subtables and collected entries emptied.
  void Clear();
  // The index of the first equal region; a copy appended when there is none.
  int32_t ForceRegion(const TVariationRegion& aRegion);
  // A new empty subtable, appended.
  TItemVariationDataSubtable& AddSubtable();

  // Stores the one row of aTemp (regions from ForceRegion) and points
  // aValueRecord at it: an equal row of a subtable with the same regions
  // and a like word count is shared; no region or an all-zero row gives
  // 0xFFFF/0xFFFF. aTemp stays the caller's.
  void MergeVariation(const TItemVariationDataSubtable& aTemp, TVarValueRecord& aValueRecord);
  // The x (aUseX) or y variation of one anchor of the interpolator's
  // headers; nullptr when the coordinate does not vary.
  std::unique_ptr<TVarValueRecord> StoreAnchorVar(TAnchorLayerInterpolator& aInterpolator, int32_t aComponentIndex,
                                                  bool aUseX);

  // The rounded (halves to even) sum over the subtable's columns of the
  // column region's scalar at the tuple times the row's delta; columns of an
  // unknown region add nothing. 0 for 0xFFFF/0xFFFF and for indexes that
  // name no subtable or row.
  int32_t GetDelta(const TVarTuple& aTuple, int32_t aDeltaOuter, int32_t aDeltaInner);
  // The same sum unrounded: a value between the regions' peaks, such as a
  // master's advance, may fall between two units.
  double GetDeltaExact(const TVarTuple& aTuple, int32_t aDeltaOuter, int32_t aDeltaInner);
  // The same sum with the caller's deltas (one per column of subtable
  // aDeltaOuter) in place of a stored row; an unknown subtable raises the
  // list index error.
  int32_t GetCFF2Delta(const TVarTuple& aTuple, int32_t aDeltaOuter, const TDeltaSet& aDeltas);
  // The same sum, unrounded, with real deltas: CFF2 blends keep the exact
  // value so that the steps of a closed contour still return to its start.
  double GetCFF2DeltaExact(const TVarTuple& aTuple, int32_t aDeltaOuter, const double* aDeltas, int32_t aCount);
  // Adds the record's delta at the master's location to the master's metric
  // of the record's tag.
  void Apply(TFontMaster& aMaster, const TMVValueRecord& aRecord);
  // The start, peak and end tuples of every region, each once.
  void AllTuples(TVarTupleRefs& aVarTupleList);
  // The start, peak and end tuples of every known region the subtable uses,
  // in column order, each once; nothing for an unknown subtable.
  void ApplicableTuples(int32_t aDeltaOuter, TVarTupleRefs& aVarTupleList);

  // The batch: entries are owned by the store until Clear; their value
  // records are filled by ProcessCollectedEntries.
  void CollectVariation(std::unique_ptr<TItemVariationOptimizeEntry> aEntry);
  void ProcessCollectedEntries();

  // Reads a format 1 store from the stream's position into an empty store;
  // another format leaves it empty. Counts that would pass the stream's end
  // raise "The item variation store is cut short".
  void LoadFromStream(TStream& aStream, int32_t aAxisCount);
  // Why LoadFromStream would read the bytes at the stream's position as a
  // store without deltas or without regions although they are meant as one:
  // a format other than 1, a region list that starts past the stream's end,
  // or regions that span more axes than aAxisCount (the font's variations),
  // which cannot be placed in its design space. Empty when none; the
  // position is left as it was.
  static std::string UnreadableReason(TStream& aStream, int32_t aAxisCount);
  // Writes the store at the stream's position, identical subtables once.
  void SaveToStream(TStream& aStream, const TVariationAxes& aAxes);

 private:
  void MergeSubtables();

  TVariationRegionList fVariationRegionList;
  TItemVariationDataSubtables fItemVariationDataSubtables;
  TItemVariationOptimizeEntries fItemVariationOptimizeEntries;
};

}  // namespace quillane
