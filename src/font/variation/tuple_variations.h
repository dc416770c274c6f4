// The variations of one glyph's outline and metrics: tuple variation
// headers, each a region with one delta per delta index of the glyph: the
// points of all contours in order, then one per composite member, then four
// phantom deltas (the changes of the horizontal offset, the advance width,
// the vertical offset and the advance height).
//
// One glyph's gvar data (big-endian): tupleVariationCount (bits 0-11 the
// header count, bit 15 shared point numbers), dataOffset, the header records
// (variationDataSize, tupleIndex: bit 15 embedded peak, bit 14 intermediate
// region, bit 13 private points, bits 0-11 shared tuple index, then the
// tuples the bits announce), then at dataOffset the shared point numbers
// and per header its private point numbers and its packed X then Y deltas.
//
// At the file boundary the phantom deltas are those of OpenType's four
// phantom points pp1..pp4; inside the system they are the four changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "font/variation/object_lists.h"
#include "font/variation/packed_data.h"
#include "font/variation/var_header_lists.h"
#include "font/variation/variation_region.h"
#include "rtl/streams.h"

namespace quillane {

class TBaseGlyphLayer;
class TFontMaster;
class TGlyphLayers;
class TOutlineBase;

// The delta of one point, inferred between a point at coordinate a with
// delta da and one at b with db (one axis); only the interpolated case
// rounds (halves to even).
double InterpolateDelta(double a, double b, double c, double da, double db);

class TVarDelta {
 public:
  bool available = false;
  TCoordinatePoint delta{0, 0};
  // A point number given twice adds up.
  void ProcessDelta(double aDiffX, double aDiffY) {
    available = true;
    delta.X += aDiffX;
    delta.Y += aDiffY;
  }
  void ProcessInferredDelta(double aDiffX, double aDiffY) {
    available = true;
    delta.X = aDiffX;
    delta.Y = aDiffY;
  }
  bool Active() const { return delta.X != 0 || delta.Y != 0; }
};

class TDeltaList {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TVarDelta& Items(int32_t aIndex) {
    if (aIndex < 0 || aIndex >= Count()) RaiseListIndexError();
    return fItems[static_cast<size_t>(aIndex)];
  }
  const TVarDelta& Items(int32_t aIndex) const { return const_cast<TDeltaList*>(this)->Items(aIndex); }
  void Init(int32_t aCount) { fItems.assign(static_cast<size_t>(std::max(aCount, 0)), TVarDelta{}); }
  void Clear() { fItems.clear(); }
  void AddDelta(double aX, double aY) {
    fItems.push_back(TVarDelta{});
    fItems.back().ProcessDelta(aX, aY);
  }
  int32_t Active(int32_t aIndex, int32_t aCount) const;
  bool Same(const TDeltaList& aOther) const;
  bool Same(int32_t aIndex, int32_t aCount) const;

 private:
  std::vector<TVarDelta> fItems;
};

struct TVarCompMatrix {
  double DeltaxScale = 0;
  double DeltayScale = 0;
  double Deltascale01 = 0;
  double Deltascale10 = 0;
};
using TVarCompMatrixList = std::vector<TVarCompMatrix>;

// The shared peak tuples of a gvar table.
class TVarTuples : public TOwningObjectList<TVarTuple> {
 public:
  // The first equal tuple, or a copy appended.
  int32_t Force(const TVarTuple& aVarTuple);
  void LoadFromStream(TStream& aStream, int32_t aTupleCount, int32_t aAxisCount);
  void SaveToStream(TStream& aStream) const;
};

class TTupleVariationHeader : public TVarBaseHeader {
  QUILLANE_CLASS(TTupleVariationHeader, TObjectExClass)
 public:
  explicit TTupleVariationHeader(TGlyphLayers* aLayers) : fLayers(aLayers) {}
  TTupleVariationHeader(TGlyphLayers* aLayers, const TVarTuple& aStartTuple, const TVarTuple& aPeakTuple,
                        const TVarTuple& aEndTuple, TVariationAxes* aVariationAxes)
      : TVarBaseHeader(aStartTuple, aPeakTuple, aEndTuple, aVariationAxes), fLayers(aLayers) {}

  TDeltaList& Deltas() { return fDeltas; }
  const TDeltaList& Deltas() const { return fDeltas; }
  TVarCompMatrixList& Transform() { return fTransform; }
  bool HasPrivatePointNumbers() const { return fHasPrivatePointNumbers; }
  void SetHasPrivatePointNumbers(bool aValue) { fHasPrivatePointNumbers = aValue; }
  const TPackedPointNumbers& PrivatePointNumbers() const { return fPrivatePointNumbers; }
  uint16_t VariationDataSize() const { return fVariationDataSize; }
  bool Empty() const { return fEmpty; }

  // Every delta below 0.5 in both coordinates (matrix deltas not counted).
  bool Useless() const override;

  // Adds scale x delta to the layer's points, members and metrics; false
  // for an incompatible header whose scalar is not 0.
  bool Apply(TBaseGlyphLayer& aGlyphOutlineLayer, bool aAllowExtrapolation) const;

  // One header record; the peak comes from the record or the shared tuples.
  void LoadFromStream(TStream& aStream, int32_t aAxisCount, const TVarTuples& aSharedTuples);
  // The header's data: its point numbers (or the shared ones) and deltas.
  void LoadVariationData(TStream& aStream, const TPackedPointNumbers& aSharedPointNumbers);
  // Chooses the cheapest of the three candidate point sets.
  void PrepareForSave();
  void SaveToStreams(TStream& aStreamHeaders, TStream& aStreamData, TVarTuples& aSharedTuples,
                     const TPackedPointNumbers& aSharedPointNumbers);

  // Candidates of PrepareForSave: 0 all points, 1 explicit points, 2
  // explicit points with inferable spans left out.
  const TPackedPointNumbers& CandidatePoints(int32_t aIndex) const { return fCandidates[Checked(aIndex)].Points; }
  int32_t CandidateVarSize(int32_t aIndex) const { return fCandidates[Checked(aIndex)].VarSize; }
  int32_t TotalSizeMin() const { return fTotalSizeMin; }

  // Fills the untouched contour points after explicit points were read.
  void InferDeltas();
  // The explicit points of the file deltas; without aOptimize no span is
  // searched.
  void CalcPointNumbers(TPackedPointNumbers& aNumbers, bool aOptimize);

 private:
  struct TCandidate {
    TPackedPointNumbers Points;
    int32_t VarSize = 0;
    int32_t TotalSize = 0;
  };
  static size_t Checked(int32_t aIndex) {
    if (aIndex < 0 || aIndex > 2) RaiseListIndexError();
    return static_cast<size_t>(aIndex);
  }
  TOutlineBase* DefaultOutline() const;
  // The deltas as the file holds them: phantom changes turned into the
  // deltas of the four phantom points.
  void BuildFileDeltas();
  void WriteDeltas(TStream& aStream, const TPackedPointNumbers& aPoints) const;

  bool fHasPrivatePointNumbers = false;
  TPackedPointNumbers fPrivatePointNumbers;
  uint16_t fVariationDataSize = 0;
  TGlyphLayers* fLayers = nullptr;
  TDeltaList fDeltas;
  TVarCompMatrixList fTransform;
  bool fEmpty = false;
  TCandidate fCandidates[3];
  int32_t fTotalSizeMin = 0;
  std::vector<TCoordinatePoint> fFileDeltas;
};

class TTupleVariationHeaders : public TObjectVarHeaderList<TTupleVariationHeader> {
 public:
  // The default is the base layer of the glyph's default master layer.
  explicit TTupleVariationHeaders(TGlyphLayers* aLayers);
  TGlyphLayers* Layers() const { return fLayers; }

  // Largest difference of a point delta of header aIndex to aFactor x the
  // other's; member matrices do not count.
  double CombineError(int32_t aIndex, int32_t aOtherIndex, double aFactor) const override;

  // One glyph's variation data at the stream's position.
  void LoadFromStream(TStream& aStream, const TVarTuples& aSharedTuples);
  // Writes nothing when a header is incompatible or none stores a point;
  // may add tuples to aSharedTuples.
  void SaveToStream(TStream& aStream, TVarTuples& aSharedTuples);
  bool FullyCompatible() const;
  // The default master's outline and metrics plus every header's share.
  bool InterpolateFromDeltas(TBaseGlyphLayer& aGlyphOutlineLayer, bool aAllowExtrapolation) const;
  // A layer for a master that has none, filled from the deltas.
  void GenerateLayer(TFontMaster* aMaster);
  // GenerateLayer for each master in turn (repeats allowed), the masters
  // that have a layer found by a set made for the call.
  void GenerateLayers(const std::vector<TFontMaster*>& aMasters);
  void TestInterpolator() {}

 private:
  TGlyphLayers* fLayers = nullptr;
};

// The variation data of every glyph, as the font importer reads it.
class TGlyphVariations : public TOwningObjectList<TTupleVariationHeaders> {};

// The advance-width delta of one glyph: the whole units the file holds,
// and the exact difference it stands for, which decides whether two
// regions combine (a master's advance may lie between two units, on the
// line between its neighbours).
class TTupleVariationHeaderAdvanceWidth : public TVarBaseHeader {
  QUILLANE_CLASS(TTupleVariationHeaderAdvanceWidth, TObjectExClass)
 public:
  using TVarBaseHeader::TVarBaseHeader;
  int32_t DeltaAdvanceWidth() const { return fDeltaAdvanceWidth; }
  double ExactDeltaAdvanceWidth() const { return fExactDeltaAdvanceWidth; }
  void SetDeltaAdvanceWidth(int32_t aValue) { SetDeltaAdvanceWidth(aValue, aValue); }
  void SetDeltaAdvanceWidth(int32_t aValue, double aExact) {
    fDeltaAdvanceWidth = aValue;
    fExactDeltaAdvanceWidth = aExact;
  }
  bool Useless() const override { return fDeltaAdvanceWidth == 0; }
  void Apply(TBaseGlyphLayer& aGlyphOutlineLayer, bool aAllowExtrapolation) const;

 private:
  int32_t fDeltaAdvanceWidth = 0;
  double fExactDeltaAdvanceWidth = 0;
};

class TTupleVariationHeadersAdvanceWidth : public TObjectVarHeaderList<TTupleVariationHeaderAdvanceWidth> {
 public:
  using TObjectVarHeaderList::TObjectVarHeaderList;
  double CombineError(int32_t aIndex, int32_t aOtherIndex, double aFactor) const override;
  // The layer's outline is cleared, its metrics become the default master
  // layer's, and each header adds its share of the advance width.
  void InterpolateFromDeltas(TBaseGlyphLayer& aGlyphOutlineLayer, bool aAllowExtrapolation,
                             TBaseGlyphLayer& aDefaultLayer) const;
};

}  // namespace quillane
