#include "font/variation/variation_region.h"

#include <cmath>

#include "font/primitives/geometry.h"
#include "font/variation/base_layer.h"
#include "font/variation/variation_axes.h"

namespace quillane {

TVariationRegion::TVariationRegion(const TVarTuple& aStartTuple, const TVarTuple& aPeakTuple,
                                   const TVarTuple& aEndTuple, TVariationAxes* aVariationAxes)
    : fVariationAxes(aVariationAxes) {
  fStartTuple.Assign(aStartTuple);
  fPeakTuple.Assign(aPeakTuple);
  fEndTuple.Assign(aEndTuple);
}

void TVariationRegion::Assign(const TVariationRegion& aSource) {
  fVariationAxes = aSource.fVariationAxes;
  fStartTuple.Assign(aSource.fStartTuple);
  fPeakTuple.Assign(aSource.fPeakTuple);
  fEndTuple.Assign(aSource.fEndTuple);
}

bool TVariationRegion::EqualsEx(const TVariationRegion& aOther) const {
  return fStartTuple.Equals(aOther.fStartTuple) && fPeakTuple.Equals(aOther.fPeakTuple) &&
         fEndTuple.Equals(aOther.fEndTuple);
}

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
      if (SameValueCoarse(s, limit))
        factor = SameValueCoarse(p, s) ? (v1 - e) / (p - e) : (v1 - s) / (p - s);
      else
        factor = 0;
    } else if (v > e) {
      const bool noRange = SameValueCoarse(axis.defaultValue, axis.maxValue);
      const double limit = noRange ? 0.0 : 1.0;
      const double v1 = noRange ? v - 1 : v;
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

bool TVariationRegion::HoldsRegion(const TVariationRegion& aOther, int32_t aIgnoreIndex) const {
  if (fStartTuple.Count() != aOther.fStartTuple.Count()) return false;
  for (int32_t i = 0; i < fStartTuple.Count(); ++i) {
    if (i == aIgnoreIndex) continue;
    if (GreaterValue(fStartTuple[i], aOther.fStartTuple[i])) return false;
    if (LessValue(fEndTuple[i], aOther.fEndTuple[i])) return false;
  }
  return true;
}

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

void TFontMetricsExHeader::BuildDeltas(const TMetricsExtended& aMasterDefault, const TMetricsExtended& aMasterPeak) {
  Deltas().Add(static_cast<float>(aMasterPeak.Ascender() - aMasterDefault.Ascender()));
  Deltas().Add(static_cast<float>(aMasterPeak.Descender() - aMasterDefault.Descender()));
  Deltas().Add(static_cast<float>(aMasterPeak.LineGap() - aMasterDefault.LineGap()));
  Deltas().Add(static_cast<float>(aMasterPeak.ItalicAngle() - aMasterDefault.ItalicAngle()));
}

void TVarTupleRefs::AddUnique(TVarTuple& aTuple) {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->Equals(aTuple)) return;
  Add(&aTuple);
}

}  // namespace quillane
