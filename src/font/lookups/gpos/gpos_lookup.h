// The bases of every positioning lookup and subtable. Being a
// TAbstractGPOSLookup is what puts a lookup into the GPOS table; the
// subtable base writes OpenType ValueRecords from values that may differ from
// master to master.
#pragma once

#include <cstdint>

#include "font/layout/model/lookup.h"
#include "font/layout/model/lookup_sub.h"
#include "rtl/streams.h"

namespace quillane {

class TGPOSValueLayers;
class TOTGPOSValue;
class TTableOptimizer;

class TAbstractGPOSLookup : public TAbstractFeatureSetLookup {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractGPOSLookup, TFeatureSetLookupClass)
 public:
  using TAbstractFeatureSetLookup::TAbstractFeatureSetLookup;
  bool IsGPOS() const override { return true; }
};

class TAbstractGPOSLookupSub : public TAbstractFeatureSetLookupSub {
  QUILLANE_FEATURE_SET_OBJECT(TAbstractGPOSLookupSub, TFeatureSetLookupSubClass)
 public:
  using TAbstractFeatureSetLookupSub::TAbstractFeatureSetLookupSub;

  // The ValueRecord of the default master's value for aValueFormat at the
  // stream's position; a value without layers is written as zeros. Each
  // device field refers to a VariationIndex table of the font's item
  // variation store (a null offset where the field does not vary).
  void WriteValueRecord(TStream& aStream, uint16_t aValueFormat, const TGPOSValueLayers& aLayers,
                        TTableOptimizer& aOptimizer) const;
  // The words of the bits 0x0001-0x0008; device bits are ignored.
  static void WriteValueFields(TStream& aStream, uint16_t aValueFormat, const TOTGPOSValue& aValue);
  // A zero word for every one of the eight bits the format sets.
  static void WriteZeroValueRecord(TStream& aStream, uint16_t aValueFormat);
};

}  // namespace quillane

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

#include "font/lookups/rule_order.h"

namespace quillane {

// Sorts the rules of aList by aKey (ascending) and marks duplicates: of the
// rules with one key whose item index is not -1 yet, all but the one of the
// lowest item index (the first of equals) get -1. Rules of one key are then
// ordered by item index, so marked rules come first; the order of equals
// stays. The rules need ItemIndex and SetItemIndex. Each rule's key is made
// once: broken class rules can number tens of thousands.
template <class List, class KeyOf>
void SortRulesMarkingDuplicates(List& aList, KeyOf aKeyOf) {
  using Key = decltype(aKeyOf(aList.Items(0)));
  const int32_t count = aList.Count();
  std::vector<Key> keys;
  keys.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) keys.push_back(aKeyOf(aList.Items(i)));
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&keys](int32_t a, int32_t b) {
    return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
  });
  MarkDuplicateRulesAndReorder(aList, keys, order);
}

}  // namespace quillane
