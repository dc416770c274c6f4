/*
 * Packs collected delta entries into the subtables of an item variation store and gives each entry
 * the outer and inner index of its row. Entries with the same regions first get a common column
 * order, equal rows are then shared, and subtables are merged while that saves bytes. Until the
 * indexes are written at the end, an entry knows its row only by pointer, so row objects may move
 * between subtables but must not be replaced by copies.
 */
#include "font/variation/item_variation_optimizer.h"

#include <algorithm>
#include <vector>

#include "font/primitives/font_records.h"

namespace quillane {

namespace {

bool FitsInInt8(int32_t aValue) { return aValue >= -128 && aValue <= 127; }

// Moves region aRegion, with its delta, to the front of the entry.
void MoveRegionToFront(TItemVariationOptimizeEntry& aEntry, int32_t aRegion) {
  const int32_t position = aEntry.RegionIndexes().IndexOf(aRegion);
  // Covers both a region the entry lacks (-1) and one already in front (0).
  if (position <= 0) return;
  aEntry.RegionIndexes().Insert(0, aEntry.RegionIndexes().Extract(position));
  // Deltas are matched to regions by position, so both lists must make the same move.
  aEntry.DeltaSet().Insert(0, aEntry.DeltaSet().Extract(position));
}

// False for a region the entry does not have; 127 fits in a byte, 128 does not.
bool NeedsWord(const TItemVariationOptimizeEntry& aEntry, int32_t aRegion) {
  const int32_t position = aEntry.RegionIndexes().IndexOf(aRegion);
  return position >= 0 && !FitsInInt8(aEntry.DeltaSet()[position]);
}

struct TFitRecord {
  int32_t RegionIndex = 0;
  int32_t RegionCounter = 0;
};

// Holds plain pointers into the subtable list, so a record must be dropped before either of its
// subtables is deleted.
struct TCombinedItems {
  TItemVariationDataSubtable* Item1 = nullptr;
  TItemVariationDataSubtable* Item2 = nullptr;
  int32_t Savings = 0;
};

// Bytes saved by merging b into a copy of a (4 for the offset one subtable
// fewer needs); 0 when they do not merge.
int32_t MergeSavings(const TItemVariationDataSubtable& a, const TItemVariationDataSubtable& b) {
  TItemVariationDataSubtable copy;
  copy.Assign(a);
  if (!copy.Merge(b)) return 0;
  // Subtables of 40 and 30 bytes that merge into 60 save 40 + 30 - 60 + 4 = 14.
  return a.OptimizedSubtableSize() + b.OptimizedSubtableSize() - copy.OptimizedSubtableSize() + 4;
}

void AddCandidate(std::vector<TCombinedItems>& aCandidates, TItemVariationDataSubtable& a,
                  TItemVariationDataSubtable& b) {
  const int32_t savings = MergeSavings(a, b);
  if (savings > 0) aCandidates.push_back({&a, &b, savings});
}

void DeleteItem(std::vector<TCombinedItems>& aCandidates, const TItemVariationDataSubtable* aItem) {
  std::erase_if(aCandidates, [aItem](const TCombinedItems& c) { return c.Item1 == aItem || c.Item2 == aItem; });
}

}  // namespace

// Greedy: each pass carries out the merge with the largest saving, then measures the grown
// subtable against the others again. It ends because every pass removes one subtable.
void TItemVariationStore::MergeSubtables() {
  TItemVariationDataSubtables& subtables = fItemVariationDataSubtables;
  std::vector<TCombinedItems> candidates;
  for (int32_t a = 0; a < subtables.Count(); ++a)
    for (int32_t b = 0; b < subtables.Count(); ++b)
      if (a != b) AddCandidate(candidates, subtables.Items(a), subtables.Items(b));
  while (!candidates.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < candidates.size(); ++i)
      if (candidates[i].Savings > candidates[best].Savings) best = i;
    TItemVariationDataSubtable& from = *candidates[best].Item1;
    TItemVariationDataSubtable& into = *candidates[best].Item2;
    // Widen the target to the source's regions, then move the source's row
    // objects over so that the entries' connected rows stay valid.
    for (int32_t i = 0; i < from.RegionIndexes.Count(); ++i) {
      // With source regions 0, 2, 5 and target regions 0, 5, region 2 is inserted at 1 with a zero
      // column, after which 5 lines up at 2.
      if (i < into.RegionIndexes.Count() && into.RegionIndexes[i] == from.RegionIndexes[i]) continue;
      into.RegionIndexes.Insert(i, from.RegionIndexes[i]);
      into.DeltaSets.InsertZero(i);
    }
    while (from.DeltaSets.Count() > 0) into.DeltaSets.Add(from.DeltaSets.Extract(0));
    DeleteItem(candidates, &from);
    // The target has changed size and regions, so its old savings no longer hold; the loop below
    // measures them anew in both directions.
    DeleteItem(candidates, &into);
    subtables.Delete(subtables.IndexOf(&from));
    for (int32_t s = 0; s < subtables.Count(); ++s) {
      TItemVariationDataSubtable& other = subtables.Items(s);
      if (&other == &into) continue;
      AddCandidate(candidates, other, into);
      AddCandidate(candidates, into, other);
    }
  }
}

void TItemVariationStore::ProcessCollectedEntries() {
  TItemVariationOptimizeEntries& entries = fItemVariationOptimizeEntries;
  const int32_t regionCount = fVariationRegionList.Count();
  // Canonical order: every entry's regions ascending.
  for (int32_t e = 0; e < entries.Count(); ++e)
    for (int32_t r = regionCount - 1; r >= 0; --r) MoveRegionToFront(entries.Items(e), r);

  // Groups of entries with equal region lists, in order of first appearance.
  std::vector<std::vector<TItemVariationOptimizeEntry*>> groups;
  for (int32_t e = 0; e < entries.Count(); ++e) {
    TItemVariationOptimizeEntry& entry = entries.Items(e);
    auto found = std::find_if(groups.begin(), groups.end(), [&entry](const auto& aGroup) {
      // Compares position by position, which works because the pass above put regions in ascending
      // order.
      return aGroup.front()->RegionIndexes().Matches(entry.RegionIndexes());
    });
    if (found == groups.end())
      groups.push_back({&entry});
    else
      found->push_back(&entry);
  }

  // Per group, the regions that most often need 16 bits come first.
  for (const auto& group : groups) {
    std::vector<TFitRecord> fits;
    for (int32_t r = 0; r < regionCount; ++r) {
      TFitRecord fit{r, 0};
      // A single region has no order to choose, so such entries are not counted.
      for (const TItemVariationOptimizeEntry* entry : group)
        if (entry->RegionIndexes().Count() >= 2 && NeedsWord(*entry, r)) ++fit.RegionCounter;
      fits.push_back(fit);
    }
    // Ascending, because each later move to the front pushes the earlier ones back. Counts 2, 0, 2
    // for regions 0, 1, 2 sort as 1, 0, 2 and end up as columns 2, 0, 1.
    std::sort(fits.begin(), fits.end(), [](const TFitRecord& a, const TFitRecord& b) {
      return a.RegionCounter != b.RegionCounter ? a.RegionCounter < b.RegionCounter : a.RegionIndex < b.RegionIndex;
    });
    for (const TFitRecord& fit : fits)
      for (TItemVariationOptimizeEntry* entry : group) MoveRegionToFront(*entry, fit.RegionIndex);
  }

  // Placement: a subtable whose 8-bit columns the entry keeps, rows shared
  // by value.
  for (int32_t e = 0; e < entries.Count(); ++e) {
    TItemVariationOptimizeEntry& entry = entries.Items(e);
    int32_t outer = fItemVariationDataSubtables.FindByOuterIndexAndShortDeltaCount(entry);
    if (outer < 0) {
      AddSubtable().RegionIndexes.Assign(entry.RegionIndexes());
      outer = fItemVariationDataSubtables.Count() - 1;
    }
    TItemVariationDataSubtable& subtable = fItemVariationDataSubtables.Items(outer);
    int32_t inner = subtable.FindEqualSet(entry.DeltaSet());
    if (inner < 0) {
      subtable.AddDeltaSet().Assign(entry.DeltaSet());
      inner = subtable.DeltaSets.Count() - 1;
    }
    // Kept as a pointer because merging can still change both the subtable and the row number.
    entry.fConnectedDeltaSet = &subtable.DeltaSets.Items(inner);
  }

  MergeSubtables();
  // Must come before the indexes are read below, so that they describe the finished subtables.
  for (int32_t s = 0; s < fItemVariationDataSubtables.Count(); ++s) fItemVariationDataSubtables.Items(s).Optimize();

  if (fItemVariationDataSubtables.Count() > 0xFFFF) RaiseFontException("The item variation store is too large");
  for (int32_t e = 0; e < entries.Count(); ++e) {
    TItemVariationOptimizeEntry& entry = entries.Items(e);
    bool found = false;
    for (int32_t s = 0; s < fItemVariationDataSubtables.Count() && !found; ++s) {
      const int32_t inner = fItemVariationDataSubtables.Items(s).DeltaSets.IndexOf(entry.fConnectedDeltaSet);
      if (inner < 0) continue;
      // The last inner index accepted is 0xFFFE; the count check above limits the outer index
      // likewise.
      if (inner >= 0xFFFF) RaiseFontException("The item variation store is too large");
      entry.fValueRecord.deltaSetOuterIndex = static_cast<uint16_t>(s);
      entry.fValueRecord.deltaSetInnerIndex = static_cast<uint16_t>(inner);
      found = true;
    }
    if (!found) RaiseFontException("Could not find variation value record info!");
  }
}

}  // namespace quillane
