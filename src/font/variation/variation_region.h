// TVariationRegion: where in the normalised design space a set of deltas
// applies: per axis a start, a peak and an end coordinate. The region scalar
// says how much of the deltas applies at a location.
#pragma once

#include <cstdint>
#include <vector>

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
  // The scalar at a location; with aAllowExtrapolation and axes, a region
  // that reaches the end of an axis' range continues its ramp beyond it
  // (axes in list order, unused axes skipped, no early stop).
  double CalcAxisScalar(const TVarTuple& aVarTuple, bool aAllowExtrapolation) const;
  // On every axis but aIgnoreIndex this region reaches at least as far as
  // the other on both sides; false for tuples of different lengths.
  bool HoldsRegion(const TVariationRegion& aOther, int32_t aIgnoreIndex) const;
  // Of start and end, the one nearer to the default is the close one (the
  // end unless the start is strictly nearer); always true.
  bool GetExtremeTuples(const TVarTuple*& aTupleFar, const TVarTuple*& aTupleClose) const;

 private:
  TVariationAxes* fVariationAxes = nullptr;
  TVarTuple fStartTuple;
  TVarTuple fPeakTuple;
  TVarTuple fEndTuple;
};

// A region with one kind of delta payload. An incompatible header stands
// for a master whose data does not match the default master's and carries
// no usable deltas.
class TVarBaseHeader : public TVariationRegion {
  QUILLANE_CLASS(TVarBaseHeader, TObjectExClass)
 public:
  using TVariationRegion::TVariationRegion;
  bool Incompatible() const { return fIncompatible; }
  void SetIncompatible(bool aValue) { fIncompatible = aValue; }
  // The header carries no delta worth storing.
  virtual bool Useless() const = 0;

 private:
  bool fIncompatible = false;
};

class TVarIntegerHeader : public TVarBaseHeader {
  QUILLANE_CLASS(TVarIntegerHeader, TObjectExClass)
 public:
  using TVarBaseHeader::TVarBaseHeader;
  TIntegerList& Deltas() { return fDeltas; }
  const TIntegerList& Deltas() const { return fDeltas; }
  // Every delta is 0.
  bool Useless() const override;

 private:
  TIntegerList fDeltas;
};

class TVarSingleHeader : public TVarBaseHeader {
  QUILLANE_CLASS(TVarSingleHeader, TObjectExClass)
 public:
  using TVarBaseHeader::TVarBaseHeader;
  TSingleList& Deltas() { return fDeltas; }
  const TSingleList& Deltas() const { return fDeltas; }
  // Every delta is below 0.5 in absolute value.
  bool Useless() const override;

 private:
  TSingleList fDeltas;
};

class TMetricsExtended;

// One delta per variation metric, in the metrics' field order.
class TFontMetricsHeader : public TVarIntegerHeader {
  QUILLANE_CLASS(TFontMetricsHeader, TObjectExClass)
 public:
  using TVarIntegerHeader::TVarIntegerHeader;
  // Adds scalar x delta to each of the accumulators (nothing where the
  // scalar is 0).
  void Apply(TSingleList& aAccumulators, const TVarTuple& aTuple, bool aAllowExtrapolation) const;
  int32_t Delta(int32_t aIndex) const { return Deltas()[aIndex]; }
};

// Ascender, descender, line gap and italic angle deltas.
class TFontMetricsExHeader : public TVarSingleHeader {
  QUILLANE_CLASS(TFontMetricsExHeader, TObjectExClass)
 public:
  using TVarSingleHeader::TVarSingleHeader;
  void Apply(TSingleList& aAccumulators, const TVarTuple& aTuple, bool aAllowExtrapolation) const;
  // Appends peak - default of the four values.
  void BuildDeltas(const TMetricsExtended& aMasterDefault, const TMetricsExtended& aMasterPeak);
};

// References to tuples owned elsewhere.
class TVarTupleRefs : public TObjectRefList<TVarTuple> {
 public:
  // Appends the reference unless the list holds an equal tuple (a search
  // through the list: for many tuples, TVarTupleIndex).
  void AddUnique(TVarTuple& aTuple);
};

// The first-match search by TVarTuple::Equals over tuples numbered in the
// order they are added, without going through them one by one once there
// are more than a few. A tuple on the F2Dot14 grid (every coordinate
// exactly k / 16384, as a font file gives them) is looked up by its steps,
// hashed where it stands (nothing is made for a search): between two such
// tuples Equals is identity. Any other tuple, and the tuples that lie off
// the grid, are compared as the search would: the answer is always the
// linear search's. The index refers to the tuples: they must not change
// while it is used.
class TVarTupleIndex {
 public:
  // The number of the first tuple added that equals aTuple; -1 when none.
  int32_t Find(const TVarTuple& aTuple) const;
  // Adds the tuple as number Count().
  void Add(const TVarTuple& aTuple);
  int32_t Count() const { return static_cast<int32_t>(fTuples.size()); }

  // Charges the tuples, masters and layers a search of places (this index,
  // the linear searches of tuples, of masters by tuple and of value layers
  // by master) went through to the operation's work meter.
  static void CountSearchWork(int64_t aSteps);

 private:
  // Up to this many tuples a search goes through them in order (a reading
  // makes an index per record, most of a few tuples); past it they are
  // hashed.
  static constexpr int32_t kListedTuples = 16;

  // Tuple aNumber into the table: on the grid unless the first with its
  // steps is there, else among the tuples off the grid.
  void Enter(int32_t aNumber);

  std::vector<const TVarTuple*> fTuples;
  // Open addressing by the hash of the steps, a power of two of slots at
  // most half full once the tuples are hashed (empty before): per slot the
  // number + 1 of the first tuple with its steps, 0 for none.
  std::vector<int32_t> fSlots;
  size_t fEntered = 0;
  // The numbers of the tuples off the grid, ascending.
  std::vector<int32_t> fOffGrid;
};

}  // namespace quillane
