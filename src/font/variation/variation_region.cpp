#include "font/variation/variation_region.h"

#include "font/primitives/geometry.h"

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

void TVarTupleRefs::AddUnique(TVarTuple& aTuple) {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->Equals(aTuple)) return;
  Add(&aTuple);
}

}  // namespace quillane
