/*
 * Computes how strongly a set of variation deltas applies at a design-space location, and finds
 * equal tuples quickly. A region's start, peak and end tuples give one factor per axis, and their
 * product is the scalar by which the metrics headers scale their deltas before adding them to the
 * caller's accumulators. The tuple index is a separate part: Add numbers the tuples and Enter
 * files them in a hash table or the off-grid list, the two places Find consults once the table
 * exists. It keeps pointers only, so tuples must outlive it.
 */
#include "font/variation/variation_region.h"

#include <algorithm>
#include <cmath>

#include "font/primitives/geometry.h"
#include "font/variation/base_layer.h"
#include "font/variation/variation_axes.h"
#include "rtl/work_meter.h"

namespace quillane {

TVariationRegion::TVariationRegion(const TVarTuple& aStartTuple, const TVarTuple& aPeakTuple,
                                   const TVarTuple& aEndTuple, TVariationAxes* aVariationAxes)
    : fVariationAxes(aVariationAxes) {
  fStartTuple.Assign(aStartTuple);
  fPeakTuple.Assign(aPeakTuple);
  fEndTuple.Assign(aEndTuple);
}

// Called on a header, this copies the region part only; the header's deltas and incompatible mark
// stay as they were.
void TVariationRegion::Assign(const TVariationRegion& aSource) {
  fVariationAxes = aSource.fVariationAxes;
  fStartTuple.Assign(aSource.fStartTuple);
  fPeakTuple.Assign(aSource.fPeakTuple);
  fEndTuple.Assign(aSource.fEndTuple);
}

// The axes reference takes no part, so regions with different axes can be equal.
bool TVariationRegion::EqualsEx(const TVariationRegion& aOther) const {
  return fStartTuple.Equals(aOther.fStartTuple) && fPeakTuple.Equals(aOther.fPeakTuple) &&
         fEndTuple.Equals(aOther.fEndTuple);
}

// The three region tuples need at least as many coordinates as the location. With axes (0, 1, 1)
// at 0.25 and (0, 0.5, 1) at 0.75 the factors are 0.25 and (1 - 0.75) / (1 - 0.5) = 0.5, giving
// 0.125.
double TVariationRegion::CalcRegionScalar(const TVarTuple& aVarTuple, const TVarTuple& aStartTuple,
                                          const TVarTuple& aPeakTuple, const TVarTuple& aEndTuple) {
  double scalar = 1.0;
  for (int32_t i = 0; i < aVarTuple.Count(); ++i) {
    const double v = aVarTuple[i];
    const double s = aStartTuple[i];
    const double p = aPeakTuple[i];
    const double e = aEndTuple[i];
    if (s > p || p > e) continue;
    if (s < 0 && e > 0 && p != 0) continue;
    if (SameValueCoarse(p, 0)) continue;
    if (v < s || v > e) return 0;
    // At the peak the factor is 1. Leaving here also keeps the division below from becoming 0 / 0
    // when the peak coincides with the end.
    if (SameValueCoarse(v, p)) continue;
    scalar *= p > v ? (v - s) / (p - s) : (e - v) / (e - p);
  }
  return scalar;
}

double TVariationRegion::CalcAxisScalar(const TVarTuple& aVarTuple, bool aAllowExtrapolation) const {
  if (!aAllowExtrapolation || fVariationAxes == nullptr) return CalcRegionScalar(aVarTuple);
  double scalar = 1.0;
  for (int32_t a = 0; a < fVariationAxes->Count(); ++a) {
    const TVariationAxis& axis = fVariationAxes->Items(a);
    if (!axis.axisUsed) continue;
    // Tuples are indexed by the axis' location index, which is not assumed to equal its place in
    // the list.
    const int32_t i = axis.LocationIndex();
    const double v = aVarTuple[i];
    const double s = fStartTuple[i];
    const double p = fPeakTuple[i];
    const double e = fEndTuple[i];
    if (s > p || p > e) continue;
    if (s < 0 && e > 0 && p != 0) continue;
    if (SameValueCoarse(p, 0)) continue;
    double factor;
    if (LessValue(v, s)) {
      // Below the region: only a region that starts at the lower end of the
      // axis' range goes on; an axis without a range below its default
      // encodes the distance below it as -1 - d.
      const bool noRange = SameValueCoarse(axis.defaultValue, axis.minValue);
      const double limit = noRange ? 0.0 : -1.0;
      const double v1 = noRange ? v + 1 : v;
      // With the peak at the start, the falling side is extended: (-1, -1, 0) at -1.5 gives 1.5.
      // Otherwise the rising side is: on an axis without a lower range, (0, 1, 1) at -1.2 has v1 =
      // -0.2 and gives -0.2.
      if (SameValueCoarse(s, limit))
        factor = SameValueCoarse(p, s) ? (v1 - e) / (p - e) : (v1 - s) / (p - s);
      else
        factor = 0;
    } else if (v > e) {
      const bool noRange = SameValueCoarse(axis.defaultValue, axis.maxValue);
      const double limit = noRange ? 0.0 : 1.0;
      const double v1 = noRange ? v - 1 : v;
      // The mirror image: (0, 1, 1) at 1.5 gives 1.5, so a factor may exceed 1 here as well as
      // turn negative.
      if (SameValueCoarse(e, limit))
        factor = SameValueCoarse(p, e) ? (v1 - s) / (p - s) : (v1 - e) / (p - e);
      else
        factor = 0;
    } else if (SameValueCoarse(v, p)) {
      factor = 1;
    } else {
      factor = p > v ? (v - s) / (p - s) : (e - v) / (e - p);
    }
    scalar *= factor;
  }
  return scalar;
}

// Peaks are not compared. An ignore index outside the tuple, such as -1, makes every axis count.
bool TVariationRegion::HoldsRegion(const TVariationRegion& aOther, int32_t aIgnoreIndex) const {
  if (fStartTuple.Count() != aOther.fStartTuple.Count()) return false;
  for (int32_t i = 0; i < fStartTuple.Count(); ++i) {
    if (i == aIgnoreIndex) continue;
    if (GreaterValue(fStartTuple[i], aOther.fStartTuple[i])) return false;
    if (LessValue(fEndTuple[i], aOther.fEndTuple[i])) return false;
  }
  return true;
}

// The results point into this region, so they hold only while it lives and its tuples are left
// alone.
bool TVariationRegion::GetExtremeTuples(const TVarTuple*& aTupleFar, const TVarTuple*& aTupleClose) const {
  if (fStartTuple.DistanceToDefault() < fEndTuple.DistanceToDefault()) {
    aTupleClose = &fStartTuple;
    aTupleFar = &fEndTuple;
  } else {
    aTupleClose = &fEndTuple;
    aTupleFar = &fStartTuple;
  }
  return true;
}

// An empty delta list counts as useless too.
bool TVarIntegerHeader::Useless() const {
  for (int32_t d : fDeltas)
    if (d != 0) return false;
  return true;
}

bool TVarSingleHeader::Useless() const {
  for (float d : fDeltas)
    if (std::fabs(d) >= 0.5f) return false;
  return true;
}

namespace {

// Both the deltas and the accumulators must hold at least aCount values. The sum is formed in
// double and narrowed once per value: scalar 0.5 and delta 30 add 15.
template <class TDeltas>
void ApplyScaled(const TVariationRegion& aRegion, const TDeltas& aDeltas, int32_t aCount, TSingleList& aAccumulators,
                 const TVarTuple& aTuple, bool aAllowExtrapolation) {
  const double s = aRegion.CalcAxisScalar(aTuple, aAllowExtrapolation);
  if (SameValueCoarse(s, 0)) return;
  for (int32_t i = 0; i < aCount; ++i)
    aAccumulators.Put(i, static_cast<float>(static_cast<double>(aAccumulators[i]) + s * static_cast<double>(aDeltas[i])));
}

}  // namespace

void TFontMetricsHeader::Apply(TSingleList& aAccumulators, const TVarTuple& aTuple, bool aAllowExtrapolation) const {
  ApplyScaled(*this, Deltas(), cVariationMetricCount, aAccumulators, aTuple, aAllowExtrapolation);
}

void TFontMetricsExHeader::Apply(TSingleList& aAccumulators, const TVarTuple& aTuple,
                                 bool aAllowExtrapolation) const {
  ApplyScaled(*this, Deltas(), 4, aAccumulators, aTuple, aAllowExtrapolation);
}

// The order must match the accumulators given to Apply. Since this appends, a second call on the
// same header would put its values past the four that Apply reads.
void TFontMetricsExHeader::BuildDeltas(const TMetricsExtended& aMasterDefault, const TMetricsExtended& aMasterPeak) {
  Deltas().Add(static_cast<float>(aMasterPeak.Ascender() - aMasterDefault.Ascender()));
  Deltas().Add(static_cast<float>(aMasterPeak.Descender() - aMasterDefault.Descender()));
  Deltas().Add(static_cast<float>(aMasterPeak.LineGap() - aMasterDefault.LineGap()));
  Deltas().Add(static_cast<float>(aMasterPeak.ItalicAngle() - aMasterDefault.ItalicAngle()));
}

namespace {

// Whether every coordinate is a whole number of F2Dot14 steps (a
// multiplication by a power of two is exact: no coordinate off the grid
// rounds onto it); if so, aHash: a hash of the steps. -0 and 0 are one step.
bool GridHash(const TVarTuple& aTuple, uint64_t& aHash) {
  uint64_t hash = static_cast<uint64_t>(aTuple.Count());
  for (double v : aTuple) {
    const double steps = v * 16384.0;
    // Written as a negated comparison so that NaN is refused as well; the bound keeps the cast to
    // int64_t defined. For example, 0.5 becomes step 8192, while 0.1 becomes 1638.4 and is refused
    // below.
    if (!(std::fabs(steps) <= 1073741824.0)) return false;
    const auto whole = static_cast<int64_t>(steps);
    if (static_cast<double>(whole) != steps) return false;
    hash = (hash + static_cast<uint64_t>(whole)) * 0x9E3779B97F4A7C15ULL;
    hash ^= hash >> 32;
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDULL;
  hash ^= hash >> 33;
  aHash = hash;
  return true;
}

// Two tuples on the grid with the same steps: between such tuples Equals
// is this.
bool SameSteps(const TVarTuple& aTuple1, const TVarTuple& aTuple2) {
  // The counts are compared first so that std::equal cannot read past the second tuple.
  return aTuple1.Count() == aTuple2.Count() &&
         std::equal(aTuple1.begin(), aTuple1.end(), aTuple2.begin());
}

}  // namespace

void TVarTupleRefs::AddUnique(TVarTuple& aTuple) {
  int32_t i = 0;
  while (i < Count() && !Items(i)->Equals(aTuple)) ++i;
  TVarTupleIndex::CountSearchWork(i + 1);
  if (i == Count()) Add(&aTuple);
}

int32_t TVarTupleIndex::Find(const TVarTuple& aTuple) const {
  uint64_t hash = 0;
  // The table exists only after the 17th tuple is added.
  if (fSlots.empty() || !GridHash(aTuple, hash)) {
    // Few tuples, or one off the grid (which may equal one on it): every
    // tuple in order.
    int32_t i = 0;
    while (i < Count() && !fTuples[static_cast<size_t>(i)]->Equals(aTuple)) ++i;
    CountSearchWork(i + 1);
    return i < Count() ? i : -1;
  }
  const size_t mask = fSlots.size() - 1;
  int64_t steps = 1;
  // Count() stands for no match, which lets the off-grid loop below run through its whole list in
  // that case.
  int32_t onGrid = Count();
  // The probe ends because at least half of the slots are empty.
  for (size_t slot = hash & mask; fSlots[slot] != 0; slot = (slot + 1) & mask, ++steps) {
    const int32_t number = fSlots[slot] - 1;
    if (SameSteps(*fTuples[static_cast<size_t>(number)], aTuple)) {
      onGrid = number;
      break;
    }
  }
  // A tuple off the grid before it may equal this one too.
  for (int32_t i : fOffGrid) {
    // The list ascends, so later entries cannot be the first match. With the grid match at 20 and
    // off-grid tuples 3 and 25, only 3 is compared.
    if (i >= onGrid) break;
    ++steps;
    if (fTuples[static_cast<size_t>(i)]->Equals(aTuple)) {
      CountSearchWork(steps);
      return i;
    }
  }
  CountSearchWork(steps);
  return onGrid < Count() ? onGrid : -1;
}

void TVarTupleIndex::Add(const TVarTuple& aTuple) {
  // The pointer goes in first because Enter reads the tuple back by its number.
  fTuples.push_back(&aTuple);
  TWorkMeter::Charge(wkIndexEntry, 1, TWorkStep::SearchesOfPlaces);
  if (!fSlots.empty()) {
    Enter(Count() - 1);
  } else if (Count() > kListedTuples) {
    fSlots.assign(4 * static_cast<size_t>(kListedTuples), 0);
    // Entered in ascending order, so that among tuples with the same steps the lowest number gets
    // the slot.
    for (int32_t i = 0; i < Count(); ++i) Enter(i);
  }
}

void TVarTupleIndex::Enter(int32_t aNumber) {
  const TVarTuple& tuple = *fTuples[static_cast<size_t>(aNumber)];
  uint64_t hash = 0;
  if (!GridHash(tuple, hash)) {
    fOffGrid.push_back(aNumber);
    return;
  }
  // Checked before a duplicate is recognised. Starting from 64 slots, 32 entries fit; the next
  // on-grid tuple doubles the table to 128.
  if (2 * (fEntered + 1) > fSlots.size()) {
    // Twice the slots, the entries (no two with the same steps) moved over.
    std::vector<int32_t> entries;
    entries.reserve(fEntered);
    for (int32_t entry : fSlots)
      if (entry != 0) entries.push_back(entry);
    fSlots.assign(2 * fSlots.size(), 0);
    TWorkMeter::Charge(wkIndexEntry, static_cast<int64_t>(entries.size()), TWorkStep::SearchesOfPlaces);
    const size_t mask = fSlots.size() - 1;
    for (int32_t entry : entries) {
      uint64_t entryHash = 0;
      // Hashes are not stored, so they are computed again. The result needs no check: only tuples
      // that passed GridHash are in the table.
      GridHash(*fTuples[static_cast<size_t>(entry - 1)], entryHash);
      size_t slot = entryHash & mask;
      while (fSlots[slot] != 0) slot = (slot + 1) & mask;
      fSlots[slot] = entry;
    }
  }
  // Taken anew, as the table may just have grown.
  const size_t mask = fSlots.size() - 1;
  size_t slot = hash & mask;
  // A duplicate gets no slot but keeps its number in fTuples, so the numbering has no gaps.
  for (; fSlots[slot] != 0; slot = (slot + 1) & mask)
    // The first tuple with these steps keeps them.
    if (SameSteps(*fTuples[static_cast<size_t>(fSlots[slot] - 1)], tuple)) return;
  fSlots[slot] = aNumber + 1;
  ++fEntered;
}

void TVarTupleIndex::CountSearchWork(int64_t aSteps) { TWorkMeter::Charge(wkVisit, aSteps, TWorkStep::SearchesOfPlaces); }

}  // namespace quillane
