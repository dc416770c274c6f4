// The item variation store of a variable font: variation regions and item
// variation data subtables whose rows hold one delta per region, shared by
// the tables whose values vary (HVAR, MVAR, GDEF, GPOS). The font owns one. A
// variable value refers to its row through a TVarValueRecord: the outer index
// names the subtable, the inner index the row; 0xFFFF/0xFFFF stands for a
// value that does not vary.
//
// This holds the regions and rows and answers the queries of the value
// readers; reading, writing and merging come with the variation tables.
#pragma once

#include <cstdint>

#include "font/primitives/value_lists.h"
#include "font/variation/object_lists.h"
#include "font/variation/variation_region.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TVariationRegionList : public TOwningObjectList<TVariationRegion> {
 public:
  // The first region equal to aRegion (EqualsEx), -1 when none is.
  int32_t FindEqualRegion(const TVariationRegion& aRegion) const;
};

// One row: a delta per column of its subtable.
class TDeltaSet : public TIntegerList {};

class TDeltaSets : public TOwningObjectList<TDeltaSet> {};

class TItemVariationDataSubtable : public TObjectEx {
  QUILLANE_CLASS(TItemVariationDataSubtable, TObjectExClass)
 public:
  // An empty row, appended.
  TDeltaSet& AddDeltaSet() { return DeltaSets.Add(std::make_unique<TDeltaSet>()); }

  // The region index of each column, in column order.
  TIntegerList RegionIndexes;
  // The rows; a row's position is its inner index.
  TDeltaSets DeltaSets;
};

class TItemVariationDataSubtables : public TOwningObjectList<TItemVariationDataSubtable> {};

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
  void Clear();
  // The index of the first equal region; a copy appended when there is none.
  int32_t ForceRegion(const TVariationRegion& aRegion);
  // A new empty subtable, appended.
  TItemVariationDataSubtable& AddSubtable();

  // The rounded (halves to even) sum over the subtable's columns of the
  // column region's scalar at the tuple times the row's delta; columns of an
  // unknown region add nothing. 0 for 0xFFFF/0xFFFF and for indexes that
  // name no subtable or row.
  int32_t GetDelta(const TVarTuple& aTuple, int32_t aDeltaOuter, int32_t aDeltaInner);
  // The start, peak and end tuples of every known region the subtable uses,
  // in column order, each once; nothing for an unknown subtable.
  void ApplicableTuples(int32_t aDeltaOuter, TVarTupleRefs& aVarTupleList);

 private:
  TVariationRegionList fVariationRegionList;
  TItemVariationDataSubtables fItemVariationDataSubtables;
};

}  // namespace quillane
