/*
 * Gathers borrowed master pointers without duplicates, looks one up by tuple and orders them by
 * distance from an origin master.
 */
#include "font/variation/master_reference_list.h"

#include <algorithm>
#include <vector>

namespace quillane {

void TFontMasterReferenceList::AddUnique(TFontMaster* aMaster) {
  // Duplicates are told by address, so two masters with equal tuples can both be in the list.
  if (!Contains(aMaster)) Add(aMaster);
}

TFontMaster* TFontMasterReferenceList::FindByTuple(const TVarTuple& aTuple) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->Tuple().Equals(aTuple)) return Items(i);
  return nullptr;
}

void TFontMasterReferenceList::SortByOrigin(const TFontMaster& aOrigin) {
  // The distances are taken once, so that the order is a plain order of
  // numbers.
  std::vector<std::pair<double, TFontMaster*>> keyed;
  for (int32_t i = 0; i < Count(); ++i) {
    TFontMaster* master = Items(i);
    keyed.emplace_back(master == &aOrigin ? 0.0 : master->Tuple().Distance(aOrigin.Tuple()), master);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Only the pointers are dropped and added again; the masters live on.
  Clear();
  for (const auto& [distance, master] : keyed) Add(master);
}

}  // namespace quillane
