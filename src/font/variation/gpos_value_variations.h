// GPOS value variations: the per-master values of one positioning value
// (TGPOSValueLayers) turned into variation headers, one per master region,
// each holding the x placement, y placement, x advance and y advance deltas.
// The headers give the value at any location and, field by field, the rows
// the GPOS writer stores in the font's item variation store.
#pragma once

#include <cstdint>

#include "font/primitives/gpos_value.h"
#include "font/primitives/opentype_common.h"
#include "font/variation/interpolators.h"
#include "font/variation/var_header_lists.h"
#include "font/variation/variation_region.h"

namespace quillane {

class TGPOSValueHeader : public TVarIntegerHeader {
  QUILLANE_CLASS(TGPOSValueHeader, TObjectExClass)
 public:
  using TVarIntegerHeader::TVarIntegerHeader;
  // Appends peak - default of the four fields.
  void BuildDeltas(const TGPOSValueLayerMaster& aDefaultLayer, const TGPOSValueLayerMaster& aPeakLayer);
  // Adds scalar x delta k to accumulator k (nothing where the scalar is 0).
  void Apply(TSingleList& aValues, const TVarTuple& aTuple, bool aAllowExtrapolation) const;
  // The delta a device field of a ValueRecord needs; 0 for a value field.
  int32_t GetSingleValue(TValueFormat aValueFormat) const;
};

// The default is the value layer of the font's default master.
class TGPOSValueHeaders : public TObjectVarIntegerHeaderList<TGPOSValueHeader> {
 public:
  using TObjectVarIntegerHeaderList::TObjectVarIntegerHeaderList;
  // The layer's value becomes the default's plus every header's share at
  // the layer's place, each field's sum rounded (halves to even).
  void InterpolateFromDeltas(TGPOSValueLayerMaster& aLayer, bool aAllowExtrapolation) const;
};

class TGPOSValueInterpolator : public TGlyphLayerInterpolatorBase, public IGPOSValueInterpolator {
  QUILLANE_CLASS(TGPOSValueInterpolator, TObjectExClass)
 public:
  TGPOSValueInterpolator(TVariationAxes* aVariationAxes, TGPOSValueLayers& aLayers);
  TGPOSValueHeaders& GPOSValueHeaders() { return fGPOSValueHeaders; }

  void Prepare() override { DoPrepare(); }
  // The value at the instance's place, extrapolating beyond the masters
  // where the axes allow it.
  void Generate(TGPOSValueLayerMaster& aInstance) override { fGPOSValueHeaders.InterpolateFromDeltas(aInstance, true); }

 protected:
  TFontMaster* GetOriginMaster() override;
  void AddMasterHeader(TFontMaster* aMaster) override;
  void CollectMasters() override;
  void FinishHeaders() override { fGPOSValueHeaders.DoCombineEx(); }

 private:
  TGPOSValueLayers* fLayers = nullptr;
  TGPOSValueHeaders fGPOSValueHeaders;
};

}  // namespace quillane
