/*
 * Keeps variation deltas in subtables and evaluates them at a location in design space. A region
 * is looked up or appended first, and its position becomes a column of a subtable; each row then
 * holds one delta per column, and a value is found again by its subtable and row position.
 * Evaluation weights each delta of the row by its region's scalar at the tuple and sums the
 * products. Loading and saving translate the same lists to the big-endian table, where the width
 * of a column depends on its place in the row. Positions serve as indexes throughout, so removing
 * or reordering regions, subtables or rows breaks the references to them.
 */
#include "font/variation/item_variation_store.h"

#include <limits>
#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/variation/delta_set_index_map.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/variation/variation_axes.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

bool DeltaFitsInInt8(int32_t aValue) { return aValue >= -128 && aValue <= 127; }
bool FitsInInt16(int32_t aValue) { return aValue >= -32768 && aValue <= 32767; }

// Outer and inner indexes are 16-bit and 0xFFFF/0xFFFF means "no variation":
// beyond 65,535 subtables or rows an index would wrap into another value.
constexpr int32_t cMaxStoreCount = 0xFFFF;

// Takes the count as it will be after an addition. With 65,535 elements the highest index is
// 65,534, so a real subtable or row never gets the index 0xFFFF.
void CheckStoreCount(int32_t aCount) {
  if (aCount > cMaxStoreCount) RaiseFontException("The item variation store is too large");
}

[[noreturn]] void RaiseStoreCutShort() { RaiseFontException("The item variation store is cut short"); }

// aCount records of aRecordSize bytes must lie before the stream's end.
void CheckRemaining(TStream& aStream, int64_t aCount, int64_t aRecordSize) {
  // The product is taken in 64 bits: 65,535 rows of 65,535 four-byte columns would overflow 32
  // bits and could pass the test.
  if (aStream.Position() + aCount * aRecordSize > aStream.Size()) RaiseStoreCutShort();
}

// 1 + the highest column of the rows holding a value outside int16, 0 when
// every value fits.
int32_t CalcLongDeltaCount(const TDeltaSets& aRows) {
  // The 32-bit columns must form a prefix, so only the highest one matters. Each row is scanned
  // from the right and only down to the columns already covered: rows (70000, 1, 2) and (1,
  // -40000, 0) give 1 after the first row and 2 after the second.
  int32_t result = 0;
  for (int32_t r = 0; r < aRows.Count(); ++r) {
    const TDeltaSet& row = aRows.Items(r);
    for (int32_t c = row.Count() - 1; c >= result; --c)
      if (!FitsInInt16(row[c])) {
        result = c + 1;
        break;
      }
  }
  return result;
}

// The scalar-weighted sum of one row over the subtable's columns, unrounded.
double SumRowExact(const TVariationRegionList& aRegions, const TIntegerList& aRegionIndexes, const TIntegerList& aRow,
                   const TVarTuple& aTuple) {
  // Stops at the shorter of the two lists, so a row with too few deltas counts as zero in the
  // columns it lacks.
  double sum = 0;
  for (int32_t column = 0; column < aRegionIndexes.Count() && column < aRow.Count(); ++column) {
    const int32_t region = aRegionIndexes[column];
    if (!aRegions.ValidIndex(region)) continue;
    sum += aRegions.Items(region).CalcAxisScalar(aTuple, false) * aRow[column];
  }
  return sum;
}

int32_t SumRow(const TVariationRegionList& aRegions, const TIntegerList& aRegionIndexes, const TIntegerList& aRow,
               const TVarTuple& aTuple) {
  // Rounds once, after the sum: contributions of 0.4 and 0.4 give 1, while rounding each of them
  // would give 0.
  return RoundToInt(SumRowExact(aRegions, aRegionIndexes, aRow, aTuple));
}

}  // namespace

// ---- TVariationRegionList

int32_t TVariationRegionList::FindEqualRegion(const TVariationRegion& aRegion) const {
  int32_t found = -1;
  for (int32_t i = 0; i < Count() && found < 0; ++i)
    if (Items(i).EqualsEx(aRegion)) found = i;
  // The work charged is the number of regions compared: all of them after a miss, found + 1 after
  // a hit.
  TWorkMeter::Charge(wkCompare, found < 0 ? Count() : found + 1, TWorkStep::VariationRegions);
  return found;
}

void TVariationRegionList::LoadFromStream(TStream& aStream, int32_t aAxisCount) {
  // The list's own axis count decides how many bytes a region takes, while aAxisCount decides how
  // many coordinates each tuple gets in memory.
  const int32_t axisCount = ReadUInt16BE(aStream);
  // Regions of more axes than the font's are not read (the reader of the
  // table says so). Those of fewer are read as shapers read them: an axis a
  // region does not name does not limit it (a peak of 0).
  if (axisCount > aAxisCount) return;
  const int32_t regionCount = ReadUInt16BE(aStream);
  // Each axis of a region takes three F2Dot14 values of 2 bytes, hence 6 bytes a record.
  CheckRemaining(aStream, int64_t{regionCount} * axisCount, 6);
  // A region of no axis takes no byte: its object and three tuples are
  // paid for before any is made.
  TWorkMeter::Charge(wkObject, int64_t{4} * regionCount, TWorkStep::VariationRegions);
  for (int32_t r = 0; r < regionCount; ++r) {
    TVariationRegion& region = Add(std::make_unique<TVariationRegion>());
    for (int32_t a = 0; a < aAxisCount; ++a) {
      // An axis past the list's own count must not consume bytes, or the following regions would
      // be read from the wrong place. With 1 axis in the list and 2 in the font, a region takes 6
      // bytes and its second axis becomes 0, 0, 0.
      const bool named = a < axisCount;
      region.StartTuple().Add(named ? ReadF2Dot14(aStream) : 0.0);
      region.PeakTuple().Add(named ? ReadF2Dot14(aStream) : 0.0);
      region.EndTuple().Add(named ? ReadF2Dot14(aStream) : 0.0);
    }
  }
}

void TVariationRegionList::SaveToStream(TStream& aStream, const TVariationAxes& aAxes) const {
  const int32_t axisCount = aAxes.Used();
  WriteUInt16BE(aStream, axisCount);
  WriteUInt16BE(aStream, Count());
  // A tuple may be shorter than the number of used axes; the coordinates it lacks are written as
  // 0, so that each region takes the same number of bytes.
  auto coordinate = [](const TVarTuple& aTuple, int32_t aAxis) { return aAxis < aTuple.Count() ? aTuple[aAxis] : 0.0; };
  for (int32_t r = 0; r < Count(); ++r) {
    const TVariationRegion& region = Items(r);
    for (int32_t a = 0; a < axisCount; ++a) {
      WriteF2Dot14(aStream, coordinate(region.StartTuple(), a));
      WriteF2Dot14(aStream, coordinate(region.PeakTuple(), a));
      WriteF2Dot14(aStream, coordinate(region.EndTuple(), a));
    }
  }
}

// ---- TDeltaSet, TDeltaSets

int32_t TDeltaSet::CalcShortDeltaCount() const {
  // Word columns come before byte columns in a stored row, so one wide value makes all columns
  // before it wide too: (5, 300, 2) gives 2, although only one value needs 16 bits.
  for (int32_t c = Count() - 1; c >= 0; --c)
    if (!DeltaFitsInInt8(Get(c))) return c + 1;
  return 0;
}

// Each row must have a value at aIndex; rows are taken to be as long as the subtable's region
// list.
bool TDeltaSets::IndexFitsInINT8(int32_t aIndex) const {
  for (int32_t r = 0; r < Count(); ++r)
    if (!DeltaFitsInInt8(Items(r)[aIndex])) return false;
  return true;
}

int32_t TDeltaSets::CalcShortDeltaCount() const {
  if (Count() == 0) return 0;
  // The scan runs from the last column down and stops at the first wide one, which fixes the
  // length of the word prefix for the present column order. CalcOptimizedShortDeltaCount instead
  // counts the wide columns wherever they stand, which is the prefix left after Optimize.
  for (int32_t c = Items(0).Count() - 1; c >= 0; --c)
    if (!IndexFitsInINT8(c)) return c + 1;
  return 0;
}

int32_t TDeltaSets::CalcOptimizedShortDeltaCount() const {
  if (Count() == 0) return 0;
  int32_t result = 0;
  for (int32_t c = 0; c < Items(0).Count(); ++c)
    if (!IndexFitsInINT8(c)) ++result;
  return result;
}

// Gives every row a new column at aIndex that contributes nothing. The caller has to insert the
// matching region index at the same place, as Merge does, to keep rows and regions aligned.
void TDeltaSets::InsertZero(int32_t aIndex) {
  for (int32_t r = 0; r < Count(); ++r) Items(r).Insert(aIndex, 0);
}

bool TDeltaSets::Matches(const TDeltaSets& aOther) const {
  if (Count() != aOther.Count()) return false;
  for (int32_t r = 0; r < Count(); ++r)
    if (!Items(r).Matches(aOther.Items(r))) return false;
  return true;
}

bool TDeltaSets::AllZero() const {
  for (int32_t r = 0; r < Count(); ++r)
    if (!Items(r).AllZero()) return false;
  return true;
}

void TDeltaSets::Assign(const TDeltaSets& aOther) {
  for (int32_t r = 0; r < aOther.Count(); ++r) Add(std::make_unique<TDeltaSet>()).Assign(aOther.Items(r));
}

// Compares with the first row only, which stands for the whole subtable as long as each row joined
// under this test. With a first row of (300, 5), the row (200, -3) may join; (10, 5) may not,
// since its first value fits in 8 bits and the other's does not.
bool TDeltaSets::AddDeltaSetMaintainsOptimizedShortDeltaCount(const TDeltaSet& aDeltaSet) const {
  if (Count() == 0) return true;
  const TDeltaSet& first = Items(0);
  for (int32_t c = 0; c < first.Count(); ++c)
    if (DeltaFitsInInt8(first[c]) != DeltaFitsInInt8(aDeltaSet[c])) return false;
  return true;
}

// ---- TItemVariationDataSubtable

void TItemVariationDataSubtable::Assign(const TItemVariationDataSubtable& aSource) {
  // Has to come first because TDeltaSets::Assign appends. For the same reason aSource must be
  // another subtable: this one is emptied before the copy.
  Clear();
  RegionIndexes.Assign(aSource.RegionIndexes);
  DeltaSets.Assign(aSource.DeltaSets);
}

void TItemVariationDataSubtable::Clear() {
  DeltaSets.Clear();
  RegionIndexes.Clear();
}

int32_t TItemVariationDataSubtable::FindEqualSet(const TDeltaSet& aDeltaSet) const {
  for (int32_t r = 0; r < DeltaSets.Count(); ++r)
    if (DeltaSets.Items(r).Matches(aDeltaSet)) return r;
  return -1;
}

// Order counts in both lists: the same regions with their columns in another order are not the
// same subtable.
bool TItemVariationDataSubtable::Same(const TItemVariationDataSubtable& aOther) const {
  return RegionIndexes.Matches(aOther.RegionIndexes) && DeltaSets.Matches(aOther.DeltaSets);
}

int32_t TItemVariationDataSubtable::OptimizedSubtableSize() const {
  const int32_t regions = RegionIndexes.Count();
  // Six bytes of counts and 2 for each region index, then for each row 2 bytes a wide column and 1
  // a narrow one. With 3 regions, 10 rows and 1 wide column that is 6 + 6 + 10 * (2 + 2) = 52.
  int32_t result = 6 + 2 * regions;
  if (regions > 0) {
    const int32_t words = DeltaSets.CalcOptimizedShortDeltaCount();
    result += DeltaSets.Count() * (2 * words + (regions - words));
  }
  return result;
}

bool TItemVariationDataSubtable::Merge(const TItemVariationDataSubtable& aOther) {
  // Works on copies, so that a failed attempt leaves both subtables as they were.
  TIntegerList regions;
  regions.Assign(aOther.RegionIndexes);
  TDeltaSets rows;
  rows.Assign(aOther.DeltaSets);
  // Walks this subtable's columns and inserts a zero column wherever the other lacks the region.
  // For regions (0, 2, 5) here and (0, 5) there, the other's row (3, 7) becomes (3, 0, 7).
  for (int32_t i = 0; i < RegionIndexes.Count(); ++i) {
    if (i < regions.Count() && regions[i] == RegionIndexes[i]) continue;
    regions.Insert(i, RegionIndexes[i]);
    rows.InsertZero(i);
  }
  // A region unknown here, or one in another order, is left over in the widened list and makes it
  // differ. On success the rows are moved over in their order, so the other's row n ends up at
  // this subtable's former row count plus n.
  if (!regions.Matches(RegionIndexes)) return false;
  while (rows.Count() > 0) DeltaSets.Add(rows.Extract(0));
  return true;
}

void TItemVariationDataSubtable::Optimize() {
  // position is the number of wide columns already settled at the front. A narrow column goes to
  // the end and the next one slides into its place, so position stays; a wide one advances it.
  int32_t position = 0;
  const int32_t count = RegionIndexes.Count();
  // Exactly one step for each original column: a further step would reach narrow columns already
  // moved. Regions (4, 7, 9) with the row (5, 300, -2) become (7, 4, 9) with (300, 5, -2).
  for (int32_t n = 0; n < count; ++n) {
    if (DeltaSets.IndexFitsInINT8(position)) {
      // The region index and the delta of every row move together, since a column is tied to its
      // region by position alone.
      RegionIndexes.Add(RegionIndexes.Extract(position));
      for (int32_t r = 0; r < DeltaSets.Count(); ++r) {
        TDeltaSet& row = DeltaSets.Items(r);
        row.Add(row.Extract(position));
      }
    } else {
      ++position;
    }
  }
}

void TItemVariationDataSubtable::LoadFromStream(TStream& aStream) {
  const int32_t itemCount = ReadUInt16BE(aStream);
  const uint16_t wordField = ReadUInt16BE(aStream);
  const int32_t regionIndexCount = ReadUInt16BE(aStream);
  // The LONG_WORDS bit: word columns are 32-bit and the others 16-bit.
  const bool longWords = (wordField & 0x8000) != 0;
  // Limited to the number of columns, because a larger word count would make the number of narrow
  // columns, and with it the row size, come out wrong.
  const int32_t wordCount = std::min<int32_t>(wordField & 0x7FFF, regionIndexCount);
  CheckRemaining(aStream, regionIndexCount, 2);
  for (int32_t i = 0; i < regionIndexCount; ++i) RegionIndexes.Add(ReadUInt16BE(aStream));
  // For 3 columns of which 1 is a word column, a row takes 2 + 1 + 1 = 4 bytes, or 4 + 2 + 2 = 8
  // with long words.
  const int64_t rowSize = longWords ? int64_t{wordCount} * 4 + int64_t{regionIndexCount - wordCount} * 2
                                    : int64_t{wordCount} * 2 + (regionIndexCount - wordCount);
  CheckRemaining(aStream, itemCount, rowSize);
  // Subtables may share one VarData: each reads its own rows.
  TWorkMeter::Charge(wkObject, itemCount, TWorkStep::VariationDeltaSets);
  // Charged before the rows are built, so that the work is accounted for ahead of the allocations.
  TWorkMeter::Charge(wkVisit, int64_t{itemCount} * regionIndexCount, TWorkStep::VariationDeltas);
  for (int32_t r = 0; r < itemCount; ++r) {
    TDeltaSet& row = AddDeltaSet();
    for (int32_t c = 0; c < regionIndexCount; ++c) {
      if (longWords)
        row.Add(c < wordCount ? ReadInt32BE(aStream) : ReadInt16BE(aStream));
      else
        row.Add(c < wordCount ? ReadInt16BE(aStream) : ReadInt8(aStream));
    }
  }
}

void TItemVariationDataSubtable::SaveToStream(TStream& aStream) const {
  // A single value outside int16 switches the whole subtable to long words, where the narrow
  // columns take 16 bits. The row (40000, 300, 5) gives a word field of 0x8001 and 4 + 2 + 2
  // bytes; without such a value the prefix is chosen by the int8 limit instead.
  const int32_t longCount = CalcLongDeltaCount(DeltaSets);
  const bool longWords = longCount > 0;
  const int32_t wordCount = longWords ? longCount : DeltaSets.CalcShortDeltaCount();
  WriteUInt16BE(aStream, DeltaSets.Count());
  WriteUInt16BE(aStream, longWords ? (wordCount | 0x8000) : wordCount);
  WriteUInt16BE(aStream, RegionIndexes.Count());
  for (int32_t region : RegionIndexes) WriteUInt16BE(aStream, region);
  for (int32_t r = 0; r < DeltaSets.Count(); ++r) {
    const TDeltaSet& row = DeltaSets.Items(r);
    for (int32_t c = 0; c < row.Count(); ++c) {
      if (longWords)
        c < wordCount ? WriteInt32BE(aStream, row[c]) : WriteInt16BE(aStream, row[c]);
      else
        c < wordCount ? WriteInt16BE(aStream, row[c]) : WriteInt8(aStream, row[c]);
    }
  }
}

// ---- TItemVariationDataSubtables

int32_t TItemVariationDataSubtables::FindEqualRegion(const TIntegerList& aRegionIndexes) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).RegionIndexes.Matches(aRegionIndexes)) return i;
  return -1;
}

int32_t TItemVariationDataSubtables::FindEqualSubtable(const TItemVariationDataSubtable& aOther, int32_t aFirst,
                                                       int32_t aLast) const {
  // Both ends are clipped to the list, so a range reaching outside it, or an empty one, is
  // allowed.
  for (int32_t i = std::max(aFirst, 0); i <= aLast && i < Count(); ++i)
    if (Items(i).Same(aOther)) return i;
  return -1;
}

int32_t TItemVariationDataSubtables::FindOptimalOuterIndex(const TItemVariationDataSubtable& aSubtable) const {
  // Word counts are compared in pairs: 0 and 1 match, as do 2 and 3. A row may therefore widen one
  // column of the subtable it joins, in exchange for fewer subtables.
  const int32_t half = aSubtable.DeltaSets.CalcShortDeltaCount() / 2;
  for (int32_t i = 0; i < Count(); ++i) {
    const TItemVariationDataSubtable& subtable = Items(i);
    if (subtable.RegionIndexes.Matches(aSubtable.RegionIndexes) && subtable.DeltaSets.CalcShortDeltaCount() / 2 == half)
      return i;
  }
  return -1;
}

int32_t TItemVariationDataSubtables::FindByOuterIndexAndShortDeltaCount(
    const TItemVariationOptimizeEntry& aEntry) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TItemVariationDataSubtable& subtable = Items(i);
    if (subtable.RegionIndexes.Matches(aEntry.RegionIndexes()) &&
        subtable.DeltaSets.AddDeltaSetMaintainsOptimizedShortDeltaCount(aEntry.DeltaSet()))
      return i;
  }
  return -1;
}

// ---- TItemVariationStore

void TItemVariationStore::Clear() {
  fVariationRegionList.Clear();
  fItemVariationDataSubtables.Clear();
  fItemVariationOptimizeEntries.Clear();
}

// Equal regions get one index, which is what lets region lists of different values be compared as
// plain integers. Appending leaves the earlier indexes valid.
int32_t TItemVariationStore::ForceRegion(const TVariationRegion& aRegion) {
  const int32_t found = fVariationRegionList.FindEqualRegion(aRegion);
  if (found >= 0) return found;
  fVariationRegionList.Add(std::make_unique<TVariationRegion>()).Assign(aRegion);
  return fVariationRegionList.Count() - 1;
}

TItemVariationDataSubtable& TItemVariationStore::AddSubtable() {
  return fItemVariationDataSubtables.Add(std::make_unique<TItemVariationDataSubtable>());
}

void TItemVariationStore::MergeVariation(const TItemVariationDataSubtable& aTemp, TVarValueRecord& aValueRecord) {
  // Tested before anything is added, so a value that does not vary leaves no subtable or row
  // behind. Only the first row of aTemp is looked at.
  if (aTemp.RegionIndexes.Count() == 0 || aTemp.DeltaSets.Count() == 0 || aTemp.DeltaSets.Items(0).AllZero()) {
    aValueRecord.deltaSetOuterIndex = 0xFFFF;
    aValueRecord.deltaSetInnerIndex = 0xFFFF;
    return;
  }
  int32_t outer = fItemVariationDataSubtables.FindOptimalOuterIndex(aTemp);
  if (outer < 0) {
    CheckStoreCount(fItemVariationDataSubtables.Count() + 1);
    AddSubtable().RegionIndexes.Assign(aTemp.RegionIndexes);
    outer = fItemVariationDataSubtables.Count() - 1;
  }
  TItemVariationDataSubtable& subtable = fItemVariationDataSubtables.Items(outer);
  const TDeltaSet& row = aTemp.DeltaSets.Items(0);
  // An equal row is reused, so several value records may point at it; changing a stored row
  // changes all of those values.
  int32_t inner = subtable.FindEqualSet(row);
  if (inner < 0) {
    CheckStoreCount(subtable.DeltaSets.Count() + 1);
    subtable.AddDeltaSet().Assign(row);
    inner = subtable.DeltaSets.Count() - 1;
  }
  aValueRecord.deltaSetOuterIndex = static_cast<uint16_t>(outer);
  aValueRecord.deltaSetInnerIndex = static_cast<uint16_t>(inner);
}

std::unique_ptr<TVarValueRecord> TItemVariationStore::StoreAnchorVar(TAnchorLayerInterpolator& aInterpolator,
                                                                    int32_t aComponentIndex, bool aUseX) {
  TItemVariationDataSubtable temp;
  TDeltaSet& row = temp.AddDeltaSet();
  TAnchorVariationHeadersEx& headers = aInterpolator.AnchorVariationHeaders();
  for (int32_t i = 0; i < headers.Count(); ++i) {
    TAnchorVariationHeaderEx& header = headers.Items(i);
    // Rounded before the test for zero, so a delta that rounds away costs neither a column nor a
    // region. Deltas of 12, 0 and -3 leave two regions and the row (12, -3).
    const TCoordinatePoint delta = header.GetSingleDelta(aComponentIndex).Round();
    const int32_t value = RoundToInt(aUseX ? delta.X : delta.Y);
    if (value == 0) continue;
    // The region index and its delta are added in the same step, keeping the row as long as the
    // region list.
    temp.RegionIndexes.Add(ForceRegion(header));
    row.Add(value);
  }
  if (temp.RegionIndexes.Count() == 0) return nullptr;
  auto record = std::make_unique<TVarValueRecord>();
  MergeVariation(temp, *record);
  return record;
}

int32_t TItemVariationStore::GetDelta(const TVarTuple& aTuple, int32_t aDeltaOuter, int32_t aDeltaInner) {
  return RoundToInt(GetDeltaExact(aTuple, aDeltaOuter, aDeltaInner));
}

double TItemVariationStore::GetDeltaExact(const TVarTuple& aTuple, int32_t aDeltaOuter, int32_t aDeltaInner) {
  // The pair for "no variation" is sorted out first; any other index without a subtable or row
  // also gives 0 instead of an error.
  if (aDeltaOuter == 0xFFFF && aDeltaInner == 0xFFFF) return 0;
  if (!fItemVariationDataSubtables.ValidIndex(aDeltaOuter)) return 0;
  TItemVariationDataSubtable& subtable = fItemVariationDataSubtables.Items(aDeltaOuter);
  if (!subtable.DeltaSets.ValidIndex(aDeltaInner)) return 0;
  TWorkMeter::Charge(wkVisit, subtable.RegionIndexes.Count(), TWorkStep::VariationDeltas);
  return SumRowExact(fVariationRegionList, subtable.RegionIndexes, subtable.DeltaSets.Items(aDeltaInner), aTuple);
}

int32_t TItemVariationStore::GetCFF2Delta(const TVarTuple& aTuple, int32_t aDeltaOuter, const TDeltaSet& aDeltas) {
  // Only the subtable's region list is used here; its stored rows play no part.
  const TItemVariationDataSubtable& subtable = fItemVariationDataSubtables.Items(aDeltaOuter);
  return SumRow(fVariationRegionList, subtable.RegionIndexes, aDeltas, aTuple);
}

double TItemVariationStore::GetCFF2DeltaExact(const TVarTuple& aTuple, int32_t aDeltaOuter, const double* aDeltas,
                                              int32_t aCount) {
  const TIntegerList& regions = fItemVariationDataSubtables.Items(aDeltaOuter).RegionIndexes;
  double sum = 0;
  for (int32_t column = 0; column < regions.Count() && column < aCount; ++column) {
    // A zero delta is skipped before its region's scalar is calculated, as it could not change the
    // sum.
    if (aDeltas[column] == 0 || !fVariationRegionList.ValidIndex(regions[column])) continue;
    sum += fVariationRegionList.Items(regions[column]).CalcAxisScalar(aTuple, false) * aDeltas[column];
  }
  return sum;
}

void TItemVariationStore::Apply(TFontMaster& aMaster, const TMVValueRecord& aRecord) {
  int32_t delta = GetDelta(aMaster.Tuple(), aRecord.deltaSetOuterIndex, aRecord.deltaSetInnerIndex);
  if (delta == 0) return;
  // The system keeps the clipping descent negative while the file's value
  // (usWinDescent) is positive: its delta moves the other way.
  if (SameTag(aRecord.valueTag, "hcld")) delta = -delta;
  aMaster.Metrics().ProcessDelta(aRecord.valueTag, delta);
}

namespace {

// TVarTupleRefs::AddUnique for the tuples of regions: with many of them the
// list's tuples, those it held and those added, are found by an index; a
// few (the most a real font's row has) are searched as the list does.
class TRegionTupleCollector {
 public:
  // Three tuples a region is the upper limit of what can be added. The choice is made once,
  // because the index must know the list's earlier tuples from the start: with an empty list, 16
  // regions (48 tuples) are still searched directly and 17 (51) use the index.
  TRegionTupleCollector(TVarTupleRefs& aList, int64_t aRegions)
      : fList(aList), fIndexed(aList.Count() + 3 * aRegions > kFewRegionTuples) {
    if (fIndexed)
      for (int32_t i = 0; i < aList.Count(); ++i) fIndex.Add(*aList.Items(i));
  }
  void AddRegion(TVariationRegion& aRegion) {
    AddUnique(aRegion.StartTuple());
    AddUnique(aRegion.PeakTuple());
    AddUnique(aRegion.EndTuple());
  }

 private:
  static constexpr int64_t kFewRegionTuples = 48;

  void AddUnique(TVarTuple& aTuple) {
    if (!fIndexed) {
      fList.AddUnique(aTuple);
      return;
    }
    // The index and the list are extended together, so a tuple found in one is also in the other.
    if (fIndex.Find(aTuple) >= 0) return;
    fIndex.Add(aTuple);
    // The list takes the address of the region's own tuple, so the region must outlive the list's
    // use of it.
    fList.Add(&aTuple);
  }

  TVarTupleRefs& fList;
  const bool fIndexed;
  TVarTupleIndex fIndex;
};

}  // namespace

void TItemVariationStore::AllTuples(TVarTupleRefs& aVarTupleList) {
  TRegionTupleCollector collector(aVarTupleList, fVariationRegionList.Count());
  for (int32_t r = 0; r < fVariationRegionList.Count(); ++r) collector.AddRegion(fVariationRegionList.Items(r));
}

void TItemVariationStore::ApplicableTuples(int32_t aDeltaOuter, TVarTupleRefs& aVarTupleList) {
  if (!fItemVariationDataSubtables.ValidIndex(aDeltaOuter)) return;
  const TIntegerList& regions = fItemVariationDataSubtables.Items(aDeltaOuter).RegionIndexes;
  // The count may include unknown or repeated regions; it serves only as an upper limit for
  // choosing the search.
  TRegionTupleCollector collector(aVarTupleList, regions.Count());
  for (int32_t region : regions)
    if (fVariationRegionList.ValidIndex(region)) collector.AddRegion(fVariationRegionList.Items(region));
}

std::string TItemVariationStore::UnreadableReason(TStream& aStream, int32_t aAxisCount) {
  // Offsets in the store count from its first byte, not from the start of the stream, and the
  // position is put back here before returning.
  const int64_t start = aStream.Position();
  std::string reason;
  const uint16_t format = ReadUInt16BE(aStream);
  const uint32_t regionListOffset = ReadUInt32BE(aStream);
  // The region list begins with its axis and region counts.
  if (format != 1) {
    reason = Format("its format is %d; only format 1 exists", {format});
  } else if (start + int64_t{regionListOffset} + 4 > aStream.Size()) {
    reason = "its region list lies past the end of the table";
  } else {
    // Reached only once the two counts of the region list are known to lie within the stream.
    aStream.SetPosition(start + regionListOffset);
    const int32_t regionAxes = ReadUInt16BE(aStream);
    if (regionAxes > aAxisCount)
      reason = Format("its regions span %d axes, the font's variations %d", {regionAxes, aAxisCount});
  }
  aStream.SetPosition(start);
  return reason;
}

void TItemVariationStore::LoadFromStream(TStream& aStream, int32_t aAxisCount) {
  const int64_t start = aStream.Position();
  if (ReadUInt16BE(aStream) != 1) return;
  const uint32_t regionListOffset = ReadUInt32BE(aStream);
  const int32_t dataCount = ReadUInt16BE(aStream);
  // The offset array is checked before any subtable is made for it.
  CheckRemaining(aStream, dataCount, 4);
  aStream.SetPosition(start + regionListOffset);
  fVariationRegionList.LoadFromStream(aStream, aAxisCount);
  for (int32_t i = 0; i < dataCount; ++i) {
    // Reading a subtable moves the stream, so each offset is fetched from its own place: after the
    // 8-byte header, 4 bytes apiece.
    aStream.SetPosition(start + 8 + 4 * int64_t{i});
    const uint32_t offset = ReadUInt32BE(aStream);
    // Added even when the offset is 0: the empty subtable holds its place, so that the outer
    // indexes of the later ones still fit.
    TItemVariationDataSubtable& subtable = AddSubtable();
    if (offset == 0) continue;
    aStream.SetPosition(start + offset);
    subtable.LoadFromStream(aStream);
  }
}

void TItemVariationStore::SaveToStream(TStream& aStream, const TVariationAxes& aAxes) {
  const int32_t count = fItemVariationDataSubtables.Count();
  // All counts are checked before the first byte is written, so a store that is too large raises
  // without leaving a partial header in aStream.
  CheckStoreCount(count);
  for (int32_t i = 0; i < count; ++i) CheckStoreCount(fItemVariationDataSubtables.Items(i).DeltaSets.Count());
  const int64_t headerSize = 8 + 4 * int64_t{count};
  WriteUInt16BE(aStream, 1);
  // The region list follows the offset array directly, so the header's size is also its offset: 16
  // for two subtables.
  WriteUInt32BE(aStream, headerSize);
  WriteUInt16BE(aStream, count);
  // Written to memory first because its size is needed for the subtable offsets, which precede it
  // in the output.
  TMemoryStream regionList;
  fVariationRegionList.SaveToStream(regionList, aAxes);
  // Identical subtables are stored once and share one offset.
  const int64_t baseOffset = headerSize + regionList.Size();
  TMemoryStream dataArea;
  std::vector<std::pair<int64_t, std::string>> placed;
  // Compares the serialized bytes, so subtables that would be stored alike share a block. Each
  // still gets its own offset entry, which keeps the outer indexes unchanged.
  for (int32_t i = 0; i < count; ++i) {
    TMemoryStream block;
    fItemVariationDataSubtables.Items(i).SaveToStream(block);
    std::string bytes(reinterpret_cast<const char*>(block.Memory()), static_cast<size_t>(block.Size()));
    int64_t offset = -1;
    for (const auto& [placedOffset, placedBytes] : placed)
      if (placedBytes == bytes) {
        offset = placedOffset;
        break;
      }
    if (offset < 0) {
      offset = dataArea.Size();
      dataArea.WriteBuffer(bytes);
      placed.emplace_back(offset, std::move(bytes));
    }
    WriteUInt32BE(aStream, baseOffset + offset);
  }
  // The order has to follow the offsets already written: first the region list at headerSize, then
  // the subtable blocks at baseOffset.
  aStream.WriteBuffer(regionList.Memory(), regionList.Size());
  aStream.WriteBuffer(dataArea.Memory(), dataArea.Size());
}

// Only takes the entry over; regions, subtables and the entry's value record stay untouched at
// this point.
void TItemVariationStore::CollectVariation(std::unique_ptr<TItemVariationOptimizeEntry> aEntry) {
  fItemVariationOptimizeEntries.Add(std::move(aEntry));
}

}  // namespace quillane
