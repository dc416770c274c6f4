// Interpolators turn data that exists per master (glyph outlines, advance
// widths, anchors, font metrics) into variation headers: one region per master, with
// deltas solved so that applying every header at a master's place gives that
// master's data back. The same headers give the data anywhere else,
// extrapolating beyond the masters where the axes allow.
//
// The solve: masters by distance from the origin master; each gets the
// region between the two masters that bracket it best on every axis
// (spanning it from both sides where masters allow, never crossing the
// default), and its deltas are its data minus what the headers made so far
// give at its place. Finally the headers are combined where one region can
// stand for two.
#pragma once

#include <memory>

#include "font/glyph/glyph_layers.h"
#include "font/primitives/font_records.h"
#include "font/variation/master_reference_list.h"
#include "font/variation/tuple_variations.h"
#include "font/variation/var_header_lists.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontMaster;
class TFontMasters;
class TGlyphLayers;
class TMetricsExtended;
class TVarAnchorLayerMaster;
class TVarAnchorLayers;
class TVariationAxes;
class TVariationMetrics;

// One X/Y delta per anchor index.
class TAnchorVariationHeaderEx : public TVarBaseHeader {
  QUILLANE_CLASS(TAnchorVariationHeaderEx, TObjectExClass)
 public:
  using TVarBaseHeader::TVarBaseHeader;
  TCoordinatePointList& Deltas() { return fDeltas; }
  const TCoordinatePointList& Deltas() const { return fDeltas; }
  // Every delta is below 0.5 in absolute value on both axes.
  bool Useless() const override;
  // Adds scalar x delta k to accumulator k (nothing where the scalar is 0).
  void Apply(TCoordinatePointList& aCombinedDeltas, const TVarTuple& aTuple, bool aAllowExtrapolation) const;
  // One delta per anchor of aMasterDefault: aMasterPeak's anchor minus it
  // where both are valid, else (0, 0).
  void BuildDeltas(const TVarAnchorLayerMaster& aMasterDefault, const TVarAnchorLayerMaster& aMasterPeak);
  const TCoordinatePoint& GetSingleDelta(int32_t aComponentIndex) const;

 private:
  TCoordinatePointList fDeltas;
};

// The default data is the default master's anchor layer.
class TAnchorVariationHeadersEx : public TObjectVarHeaderList<TAnchorVariationHeaderEx> {
 public:
  using TObjectVarHeaderList::TObjectVarHeaderList;
  double CombineError(int32_t aIndex, int32_t aOtherIndex, double aFactor) const override;
  // aLayer's anchors become copies of the default layer's, each moved by
  // the sum of the headers' shares at aLayer's place (rounded). Nothing
  // without a default layer.
  void InterpolateFromDeltas(TVarAnchorLayerMaster& aLayer, bool aAllowExtrapolation) const;
};

class TGlyphLayerInterpolatorBase : public TObjectEx {
  QUILLANE_CLASS(TGlyphLayerInterpolatorBase, TObjectExClass)
 public:
  explicit TGlyphLayerInterpolatorBase(TVariationAxes* aVariationAxes) : fVariationAxes(aVariationAxes) {}
  TGlyphLayerInterpolatorBase(const TGlyphLayerInterpolatorBase&) = delete;
  TGlyphLayerInterpolatorBase& operator=(const TGlyphLayerInterpolatorBase&) = delete;

  // Collects the masters, solves their headers and finishes them; called
  // once, right after creation.
  void DoPrepare();
  const TFontMasterReferenceList& Masters() const { return fMasters; }

 protected:
  virtual TFontMaster* GetOriginMaster() = 0;
  // Builds the master's header (its region not yet set) and keeps it when it
  // carries deltas and PlaceHeader finds its region.
  virtual void AddMasterHeader(TFontMaster* aMaster) = 0;
  virtual void CollectMasters() = 0;
  virtual void FinishHeaders() {}
  // Gives the header of aMaster the region between the two masters that
  // bracket it best; false (the header is dropped) when no pair does. Asked
  // only for a header that is kept: the search tests every pair of masters,
  // and most masters (every one an import makes before the values vary)
  // carry nothing that the headers before them do not already give.
  bool PlaceHeader(const TFontMaster& aMaster, TVariationRegion& aHeader) const;

  TVariationAxes* fVariationAxes = nullptr;
  TFontMasterReferenceList fMasters;

 private:
  bool FindRegion(const TFontMaster& aMaster, TVarTuple& aStart, TVarTuple& aEnd) const;
  void FindRegionByPairs(const TVarTuple& t, const TFontMaster*& aBestP, const TFontMaster*& aBestQ) const;
  bool FindRegionByKinds(const TVarTuple& t, const TFontMaster*& aBestP, const TFontMaster*& aBestQ) const;
  // Which set of masters the thread's kept regions belong to at the prepare.
  uint64_t fRegionMemoGeneration = 0;
};

// The masters of the glyph's layers that are not ignored and whose master is
// enabled; the origin is the master of the default master layer.
class TGlyphLayerInterpolatorEx : public TGlyphLayerInterpolatorBase {
  QUILLANE_CLASS(TGlyphLayerInterpolatorEx, TObjectExClass)
 public:
  TGlyphLayerInterpolatorEx(TVariationAxes* aVariationAxes, TGlyphLayers& aLayers)
      : TGlyphLayerInterpolatorBase(aVariationAxes), fLayers(&aLayers) {}

 protected:
  TFontMaster* GetOriginMaster() override;
  void CollectMasters() override;
  TGlyphLayers* fLayers = nullptr;
};

class TGlyphLayerInterpolator : public TGlyphLayerInterpolatorEx, public IGlyphLayerInterpolator {
  QUILLANE_CLASS(TGlyphLayerInterpolator, TObjectExClass)
 public:
  TGlyphLayerInterpolator(TVariationAxes* aVariationAxes, TGlyphLayers& aLayers);
  TTupleVariationHeaders& TupleVariationHeaders() { return fTupleVariationHeaders; }

  void Prepare() override { DoPrepare(); }
  // The layer set brackets the state lsInterpolating around this.
  void Generate(TGlyphLayerNew& aInstance) override { InterpolateLayer(aInstance); }
  bool InterpolateLayer(TBaseGlyphLayer& aGlyphOutlineLayer);

 protected:
  void AddMasterHeader(TFontMaster* aMaster) override;
  void FinishHeaders() override { fTupleVariationHeaders.DoCombineEx(); }

 private:
  TTupleVariationHeaders fTupleVariationHeaders;
};

class TGlyphLayerInterpolatorAdvanceWidth : public TGlyphLayerInterpolatorEx {
  QUILLANE_CLASS(TGlyphLayerInterpolatorAdvanceWidth, TObjectExClass)
 public:
  TGlyphLayerInterpolatorAdvanceWidth(TVariationAxes* aVariationAxes, TGlyphLayers& aLayers);
  TTupleVariationHeadersAdvanceWidth& TupleVariationHeaders() { return fTupleVariationHeaders; }

 protected:
  void AddMasterHeader(TFontMaster* aMaster) override;
  void FinishHeaders() override { fTupleVariationHeaders.DoCombineEx(); }

 private:
  TTupleVariationHeadersAdvanceWidth fTupleVariationHeaders;
};

// The masters of the anchor layers that are not ignored, whose master is
// enabled and that hold a valid anchor; the origin is the master of the
// default master's layer.
class TAnchorLayerInterpolator : public TGlyphLayerInterpolatorBase {
  QUILLANE_CLASS(TAnchorLayerInterpolator, TObjectExClass)
 public:
  TAnchorLayerInterpolator(TVariationAxes* aVariationAxes, TVarAnchorLayers& aLayers);
  TAnchorVariationHeadersEx& AnchorVariationHeaders() { return fAnchorVariationHeaders; }
  // Replaces the instance's anchors by those at the place of its layer,
  // extrapolating beyond the masters.
  void Generate(TVarAnchorLayerMaster& aInstance) const { fAnchorVariationHeaders.InterpolateFromDeltas(aInstance, true); }

 protected:
  TFontMaster* GetOriginMaster() override;
  void CollectMasters() override;
  void AddMasterHeader(TFontMaster* aMaster) override;
  void FinishHeaders() override { fAnchorVariationHeaders.DoCombineEx(); }

 private:
  TVarAnchorLayers* fLayers = nullptr;
  TAnchorVariationHeadersEx fAnchorVariationHeaders;
};

// The enabled primary masters of the font.
class TFontMetricsInterpolator : public TGlyphLayerInterpolatorBase {
  QUILLANE_CLASS(TFontMetricsInterpolator, TObjectExClass)
 public:
  TFontMetricsInterpolator(TVariationAxes* aVariationAxes, TFontMasters& aMasters);
  TFontMetricsHeaders& FontMetricsHeaders() { return fFontMetricsHeaders; }
  void Generate(TVariationMetrics& aInstance) const { fFontMetricsHeaders.InterpolateFromDeltas(aInstance, true); }
  bool HasVariableMetrics() const { return !fFontMetricsHeaders.Useless(); }

 protected:
  TFontMaster* GetOriginMaster() override;
  void CollectMasters() override;
  void AddMasterHeader(TFontMaster* aMaster) override;
  void FinishHeaders() override { fFontMetricsHeaders.DoCombineEx(); }

 private:
  TFontMasters* fFontMasters = nullptr;
  TFontMetricsHeaders fFontMetricsHeaders;
};

class TFontMetricsExInterpolator : public TGlyphLayerInterpolatorBase {
  QUILLANE_CLASS(TFontMetricsExInterpolator, TObjectExClass)
 public:
  TFontMetricsExInterpolator(TVariationAxes* aVariationAxes, TFontMasters& aMasters);
  TFontMetricsExHeaders& FontMetricsExHeaders() { return fFontMetricsExHeaders; }
  void Generate(TMetricsExtended& aInstance) const { fFontMetricsExHeaders.InterpolateFromDeltas(aInstance, true); }
  bool HasVariableMetrics() const { return !fFontMetricsExHeaders.Useless(); }

 protected:
  TFontMaster* GetOriginMaster() override;
  void CollectMasters() override;
  void AddMasterHeader(TFontMaster* aMaster) override;
  void FinishHeaders() override { fFontMetricsExHeaders.DoCombineEx(); }

 private:
  TFontMasters* fFontMasters = nullptr;
  TFontMetricsExHeaders fFontMetricsExHeaders;
};

}  // namespace quillane
