/*
 * Turns a positioning value's masters into delta headers and sums those headers back into a value
 * at a given place. The base class's DoPrepare collects the masters, then has a header added for
 * each one but the origin. A header holds only what the headers added before it leave over, so
 * their order shapes the deltas.
 */
#include "font/variation/gpos_value_variations.h"

#include <cmath>

#include "font/primitives/geometry.h"
#include "font/variation/font_masters.h"

namespace quillane {

namespace {

// This order fixes the delta indexes that GetSingleValue and InterpolateFromDeltas count on.
constexpr TValueFormat kFields[] = {vfXPlacement, vfYPlacement, vfXAdvance, vfYAdvance};

}  // namespace

// AddMasterHeader passes the interpolated value as the default: where earlier headers already give
// 14 and the master has 20, the delta is 6.
void TGPOSValueHeader::BuildDeltas(const TGPOSValueLayerMaster& aDefaultLayer, const TGPOSValueLayerMaster& aPeakLayer) {
  for (TValueFormat field : kFields)
    Deltas().Add(aPeakLayer.Value().ValueByFormat(field) - aDefaultLayer.Value().ValueByFormat(field));
}

void TGPOSValueHeader::Apply(TSingleList& aValues, const TVarTuple& aTuple, bool aAllowExtrapolation) const {
  const double s = CalcAxisScalar(aTuple, aAllowExtrapolation);
  if (SameValueCoarse(s, 0)) return;
  for (int32_t i = 0; i < 4 && i < Deltas().Count(); ++i)
    aValues.Put(i, static_cast<float>(aValues[i] + s * Deltas()[i]));
}

int32_t TGPOSValueHeader::GetSingleValue(TValueFormat aValueFormat) const {
  int32_t index = -1;
  switch (aValueFormat) {
    case vfXPlaDevice: index = 0; break;
    case vfYPlaDevice: index = 1; break;
    case vfXAdvDevice: index = 2; break;
    case vfYAdvDevice: index = 3; break;
    default: return 0;
  }
  return index < Deltas().Count() ? Deltas()[index] : 0;
}

// Shares are rounded once, after summing: two of 0.4 add 1, where rounding each would add 0.
void TGPOSValueHeaders::InterpolateFromDeltas(TGPOSValueLayerMaster& aLayer, bool aAllowExtrapolation) const {
  TSingleList sums;
  for (int32_t i = 0; i < 4; ++i) sums.Add(0);
  const TVarTuple& tuple = aLayer.BaseLayer()->Tuple();
  ChargeApplication(tuple.Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).Apply(sums, tuple, aAllowExtrapolation);
  // This must precede adding the sums, as it replaces the layer's value.
  if (const auto* def = dynamic_cast<const TGPOSValueLayerMaster*>(Default())) aLayer.Value().Assign(def->Value());
  for (int32_t i = 0; i < 4; ++i) {
    const TValueFormat field = kFields[i];
    aLayer.Value().SetValueByFormat(field, aLayer.Value().ValueByFormat(field) +
                                               static_cast<int32_t>(std::nearbyint(sums[i])));
  }
}

TGPOSValueInterpolator::TGPOSValueInterpolator(TVariationAxes* aVariationAxes, TGPOSValueLayers& aLayers)
    : TGlyphLayerInterpolatorBase(aVariationAxes), fLayers(&aLayers), fGPOSValueHeaders(aLayers.DefaultMaster()) {}

TFontMaster* TGPOSValueInterpolator::GetOriginMaster() {
  TGPOSValueLayerMasterPrimary* layer = fLayers->DefaultMaster();
  return layer != nullptr ? layer->Master() : nullptr;
}

// Masters left out here get no header and cannot bound another's region either.
void TGPOSValueInterpolator::CollectMasters() {
  for (int32_t i = 0; i < fLayers->Count(); ++i) {
    const TGPOSValueLayerMasterPrimary& layer = fLayers->Items(i);
    TFontMaster* master = layer.Master();
    if (!layer.Ignore() && master != nullptr && master->Enabled()) fMasters.Add(master);
  }
}

void TGPOSValueInterpolator::AddMasterHeader(TFontMaster* aMaster) {
  TGPOSValueLayerMasterPrimary* layer = fLayers->FindByLayer(aMaster);
  if (layer == nullptr) return;
  const TVarTuple& tuple = layer->BaseLayer()->Tuple();
  TGPOSValueLayerInterpolated temp(tuple);
  fGPOSValueHeaders.InterpolateFromDeltas(temp, false);
  // The tuple stands in for start and end until PlaceHeader sets them from the region found.
  auto header = std::make_unique<TGPOSValueHeader>(tuple, tuple, tuple, fVariationAxes);
  header->BuildDeltas(temp, *layer);
  // Asking Useless first spares a region search.
  if (!header->Useless() && PlaceHeader(*aMaster, *header)) fGPOSValueHeaders.Add(std::move(header));
}

}  // namespace quillane
