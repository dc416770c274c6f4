// TObjectVarHeaderList: the variation headers of one kind of data, with the
// default master's data the deltas are relative to. The combine pass merges
// a header into another whose region, widened along the one axis on which
// the two differ, reproduces the first header's deltas to within a quarter
// of the widened region's scalar at the first header's peak.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "font/primitives/geometry.h"
#include "font/variation/object_lists.h"
#include "font/variation/variation_region.h"
#include "rtl/work_meter.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

template <class T>
class TObjectVarHeaderList : public TOwningObjectList<T> {
 public:
  explicit TObjectVarHeaderList(TObjectEx* aDefault) : fDefault(aDefault) {}

  TObjectEx* Default() const { return fDefault; }
  void SetDefault(TObjectEx* aDefault) { fDefault = aDefault; }

  // The error of replacing the deltas of header aIndex by aFactor x the
  // deltas of header aOtherIndex.
  virtual double CombineError(int32_t aIndex, int32_t aOtherIndex, double aFactor) const = 0;

  // Every header is useless (an empty list too).
  bool Useless() const {
    for (int32_t i = 0; i < this->Count(); ++i)
      if (!this->Items(i).Useless()) return false;
    return true;
  }

  // Charges applying every header at one location of aAxisCount axes: each
  // header's region is compared with the location on every axis. An
  // interpolation prepared over n masters applies the headers made so far
  // at each of them.
  void ChargeApplication(int32_t aAxisCount) const {
    TWorkMeter::Charge(wkCompare, int64_t{this->Count()} * std::max(aAxisCount, 1), TWorkStep::VariationDeltasApplied);
  }

  // Candidates nearest to the default first, each offered to the partners
  // in list order (farthest first); a merged candidate is freed.
  void DoCombineEx() {
    if (this->Count() < 2) return;
    SortForCombine();
    const int32_t axisCount = this->Items(0).PeakTuple().Count();
    for (int32_t a = this->Count() - 1; a >= 0; --a) {
      if (this->Items(a).Incompatible()) continue;
      int64_t pairs = 0;
      for (int32_t i = 0; i < this->Count(); ++i) {
        if (i == a || this->Items(i).Incompatible()) continue;
        ++pairs;
        if (CanCombine(i, a)) {
          this->Delete(a);
          break;
        }
      }
      // Each pair's regions are compared on every axis; charged for each
      // header offered, so a spent budget stops the pass, not its end.
      TWorkMeter::Charge(wkCompare, pairs * std::max(axisCount, 1), TWorkStep::VariationHeadersCombined);
    }
  }

 private:
  // Farthest peak first; equal distances keep their order.
  void SortForCombine() {
    this->Sort([](const T& a, const T& b) {
      return a.PeakTuple().DistanceToDefault() > b.PeakTuple().DistanceToDefault();
    });
  }

  static int32_t FindDifferingAxis(const TVariationRegion& aHeader, const TVariationRegion& aOther) {
    int32_t result = -1;
    const int32_t count = aHeader.PeakTuple().Count();
    for (int32_t i = 0; i < count; ++i) {
      if (SameValueFine(aHeader.StartTuple()[i], aOther.StartTuple()[i]) &&
          SameValueFine(aHeader.PeakTuple()[i], aOther.PeakTuple()[i]) &&
          SameValueFine(aHeader.EndTuple()[i], aOther.EndTuple()[i]))
        continue;
      if (result >= 0) return -1;
      result = i;
    }
    return result;
  }

  bool Accepted(int32_t aCandidate, int32_t aKept, double aFactor) const {
    return aFactor > 0 && CombineError(aCandidate, aKept, aFactor) < 0.25 * aFactor;
  }

  bool CanCombine(int32_t aKept, int32_t aCandidate) {
    T& p = this->Items(aKept);
    const T& q = this->Items(aCandidate);
    const int32_t x = FindDifferingAxis(p, q);
    if (x < 0) return false;
    const double ps = p.StartTuple()[x], pp = p.PeakTuple()[x], pe = p.EndTuple()[x];
    const double qs = q.StartTuple()[x], qp = q.PeakTuple()[x], qe = q.EndTuple()[x];
    // q peaks where p ends: p's end moves out to q's.
    if (SameValueFine(pe, qp) && (SameValueFine(ps, qs) || SameValueFine(pp, qs))) {
      const double s = TVariationRegion::CalcRegionScalar(q.PeakTuple(), p.StartTuple(), p.PeakTuple(), q.EndTuple());
      if (Accepted(aCandidate, aKept, s)) {
        p.EndTuple().Assign(q.EndTuple());
        return true;
      }
    }
    // q peaks where p starts: p's start moves out to q's.
    if (SameValueFine(ps, qp) && (SameValueFine(pe, qe) || SameValueFine(pp, qe))) {
      const double s = TVariationRegion::CalcRegionScalar(q.PeakTuple(), q.StartTuple(), p.PeakTuple(), p.EndTuple());
      if (Accepted(aCandidate, aKept, s)) {
        p.StartTuple().Assign(q.StartTuple());
        return true;
      }
    }
    // Both peak at the default on this axis, p below it and q above.
    if (LessValue(ps, 0) && SameValueFine(pp, 0) && SameValueFine(pe, 0) && SameValueFine(qs, 0) &&
        SameValueFine(qp, 0) && GreaterValue(qe, 0)) {
      if (Accepted(aCandidate, aKept, 1)) {
        p.EndTuple().Put(x, qe);
        return true;
      }
    }
    return false;
  }

  TObjectEx* fDefault = nullptr;
};

// Largest |d_i[k] - aFactor x d_j[k]| over the deltas of header i.
template <class T>
class TObjectVarIntegerHeaderList : public TObjectVarHeaderList<T> {
 public:
  using TObjectVarHeaderList<T>::TObjectVarHeaderList;
  double CombineError(int32_t aIndex, int32_t aOtherIndex, double aFactor) const override {
    const auto& di = this->Items(aIndex).Deltas();
    const auto& dj = this->Items(aOtherIndex).Deltas();
    double error = 0;
    for (int32_t k = 0; k < di.Count(); ++k)
      error = std::max(error, std::fabs(static_cast<double>(di[k]) - aFactor * static_cast<double>(dj[k])));
    return error;
  }
};

template <class T>
class TObjectVarSingleHeaderList : public TObjectVarIntegerHeaderList<T> {
 public:
  using TObjectVarIntegerHeaderList<T>::TObjectVarIntegerHeaderList;
};

class TVariationMetrics;
class TMetricsExtended;

class TFontMetricsHeaders : public TObjectVarIntegerHeaderList<TFontMetricsHeader> {
 public:
  using TObjectVarIntegerHeaderList::TObjectVarIntegerHeaderList;
  // aMetrics becomes the default metrics plus every header's share at its
  // place (each metric's sum rounded).
  void InterpolateFromDeltas(TVariationMetrics& aMetrics, bool aAllowExtrapolation) const;
};

class TFontMetricsExHeaders : public TObjectVarSingleHeaderList<TFontMetricsExHeader> {
 public:
  using TObjectVarSingleHeaderList::TObjectVarSingleHeaderList;
  // As for the metrics; the italic angle's sum is not rounded.
  void InterpolateFromDeltas(TMetricsExtended& aMetrics, bool aAllowExtrapolation) const;
};

}  // namespace quillane
