// TVariationRegion: where in the normalised design space a set of deltas
// applies: per axis a start, a peak and an end coordinate. The region scalar
// says how much of the deltas applies at a location.
#pragma once

#include "font/primitives/value_lists.h"
#include "font/variation/object_lists.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TVariationAxes;

class TVariationRegion : public TObjectEx {
  QUILLANE_CLASS(TVariationRegion, TObjectExClass)
 public:
  // Three empty tuples, no axes.
  TVariationRegion() = default;
  // Copies of the tuples; the axes are referred to, not owned (regions read
  // from a font file have none).
  TVariationRegion(const TVarTuple& aStartTuple, const TVarTuple& aPeakTuple, const TVarTuple& aEndTuple,
                   TVariationAxes* aVariationAxes);
  TVariationRegion(const TVariationRegion&) = delete;
  TVariationRegion& operator=(const TVariationRegion&) = delete;

  TVarTuple& StartTuple() { return fStartTuple; }
  TVarTuple& PeakTuple() { return fPeakTuple; }
  TVarTuple& EndTuple() { return fEndTuple; }
  const TVarTuple& StartTuple() const { return fStartTuple; }
  const TVarTuple& PeakTuple() const { return fPeakTuple; }
  const TVarTuple& EndTuple() const { return fEndTuple; }
  TVariationAxes* VariationAxes() const { return fVariationAxes; }

  // The source's axes reference and copies of its tuples.
  void Assign(const TVariationRegion& aSource);
  // Start, peak and end tuples pairwise equal.
  bool EqualsEx(const TVariationRegion& aOther) const;

  // The OpenType region scalar of three tuples at a location, evaluated over
  // the location's axes: an axis whose start, peak and end are out of order,
  // that crosses the default with a peak off it, or whose peak is 0 adds
  // nothing; a location outside the region on any axis gives 0.
  static double CalcRegionScalar(const TVarTuple& aVarTuple, const TVarTuple& aStartTuple,
                                 const TVarTuple& aPeakTuple, const TVarTuple& aEndTuple);
  double CalcRegionScalar(const TVarTuple& aVarTuple) const {
    return CalcRegionScalar(aVarTuple, fStartTuple, fPeakTuple, fEndTuple);
  }

 private:
  TVariationAxes* fVariationAxes = nullptr;
  TVarTuple fStartTuple;
  TVarTuple fPeakTuple;
  TVarTuple fEndTuple;
};

// References to tuples owned elsewhere.
class TVarTupleRefs : public TObjectRefList<TVarTuple> {
 public:
  // Appends the reference unless the list holds an equal tuple.
  void AddUnique(TVarTuple& aTuple);
};

}  // namespace quillane
