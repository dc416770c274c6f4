#include "font/variation/item_variation_store.h"

#include "font/primitives/geometry.h"

namespace quillane {

int32_t TVariationRegionList::FindEqualRegion(const TVariationRegion& aRegion) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).EqualsEx(aRegion)) return i;
  return -1;
}

void TItemVariationStore::Clear() {
  fVariationRegionList.Clear();
  fItemVariationDataSubtables.Clear();
}

int32_t TItemVariationStore::ForceRegion(const TVariationRegion& aRegion) {
  const int32_t found = fVariationRegionList.FindEqualRegion(aRegion);
  if (found >= 0) return found;
  fVariationRegionList.Add(std::make_unique<TVariationRegion>()).Assign(aRegion);
  return fVariationRegionList.Count() - 1;
}

TItemVariationDataSubtable& TItemVariationStore::AddSubtable() {
  return fItemVariationDataSubtables.Add(std::make_unique<TItemVariationDataSubtable>());
}

int32_t TItemVariationStore::GetDelta(const TVarTuple& aTuple, int32_t aDeltaOuter, int32_t aDeltaInner) {
  if (aDeltaOuter == 0xFFFF && aDeltaInner == 0xFFFF) return 0;
  if (!fItemVariationDataSubtables.ValidIndex(aDeltaOuter)) return 0;
  TItemVariationDataSubtable& subtable = fItemVariationDataSubtables.Items(aDeltaOuter);
  if (!subtable.DeltaSets.ValidIndex(aDeltaInner)) return 0;
  const TDeltaSet& row = subtable.DeltaSets.Items(aDeltaInner);
  double sum = 0;
  for (int32_t column = 0; column < subtable.RegionIndexes.Count() && column < row.Count(); ++column) {
    const int32_t region = subtable.RegionIndexes[column];
    if (!fVariationRegionList.ValidIndex(region)) continue;
    sum += fVariationRegionList.Items(region).CalcRegionScalar(aTuple) * row[column];
  }
  return RoundToInt(sum);
}

void TItemVariationStore::ApplicableTuples(int32_t aDeltaOuter, TVarTupleRefs& aVarTupleList) {
  if (!fItemVariationDataSubtables.ValidIndex(aDeltaOuter)) return;
  const TIntegerList& regions = fItemVariationDataSubtables.Items(aDeltaOuter).RegionIndexes;
  for (int32_t region : regions) {
    if (!fVariationRegionList.ValidIndex(region)) continue;
    TVariationRegion& found = fVariationRegionList.Items(region);
    aVarTupleList.AddUnique(found.StartTuple());
    aVarTupleList.AddUnique(found.PeakTuple());
    aVarTupleList.AddUnique(found.EndTuple());
  }
}

}  // namespace quillane
