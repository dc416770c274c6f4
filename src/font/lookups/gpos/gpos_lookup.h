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

#include <map>
#include <utility>
#include <vector>

namespace quillane {

// Sorts the rules of aList by aKey (ascending) and marks duplicates: of the
// rules with one key whose item index is not -1 yet, all but the one of the
// lowest item index (the first of equals) get -1. Rules of one key are then
// ordered by item index, so marked rules come first; the order of equals
// stays. The rules need ItemIndex and SetItemIndex.
template <class List, class KeyOf>
void SortRulesMarkingDuplicates(List& aList, KeyOf aKeyOf) {
  using Rule = std::remove_reference_t<decltype(aList.Items(0))>;
  using Key = decltype(aKeyOf(aList.Items(0)));
  std::map<Key, Rule*> keepers;
  for (int32_t i = 0; i < aList.Count(); ++i) {
    Rule& rule = aList.Items(i);
    if (rule.ItemIndex() == -1) continue;
    auto [it, inserted] = keepers.emplace(aKeyOf(rule), &rule);
    if (!inserted && rule.ItemIndex() < it->second->ItemIndex()) it->second = &rule;
  }
  for (int32_t i = 0; i < aList.Count(); ++i) {
    Rule& rule = aList.Items(i);
    if (rule.ItemIndex() != -1 && keepers.at(aKeyOf(rule)) != &rule) rule.SetItemIndex(-1);
  }
  aList.Sort([&aKeyOf](const Rule& a, const Rule& b) {
    const Key keyA = aKeyOf(a);
    const Key keyB = aKeyOf(b);
    if (keyA != keyB) return keyA < keyB;
    return a.ItemIndex() < b.ItemIndex();
  });
}

}  // namespace quillane
