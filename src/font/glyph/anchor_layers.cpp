#include "font/glyph/anchor_layers.h"

#include <algorithm>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/primitives/font_records.h"
#include "font/variation/font_masters.h"
#include "font/variation/master_reference_list.h"

namespace quillane {

namespace {

[[noreturn]] void RaiseInterpolatingAnchors() { RaiseFontException("Interpolating anchors is not available yet"); }

}  // namespace

TBaseLayer* TVarAnchorLayerPrimary::BaseLayer() const { return fMaster; }

TFontMasters& TVarAnchorLayers::Masters() const { return fFeatureSet->FontContainer()->FontMasters(); }

TVarAnchorLayerPrimary* TVarAnchorLayers::FindByLayer(const TBaseLayer* aLayer) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).BaseLayer() == aLayer) return &Items(i);
  return nullptr;
}

TVarAnchorLayerPrimary* TVarAnchorLayers::FindByItemIndex(int32_t aItemIndex) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Master()->ItemIndex() == aItemIndex) return &Items(i);
  return nullptr;
}

TVarAnchorLayerPrimary& TVarAnchorLayers::ForceByItemIndex(int32_t aItemIndex) {
  if (TVarAnchorLayerPrimary* layer = FindByItemIndex(aItemIndex)) return *layer;
  return Add(std::make_unique<TVarAnchorLayerPrimary>(&Masters().Items(aItemIndex)));
}

TVarAnchorLayerPrimary& TVarAnchorLayers::ForceMaster(TFontMaster* aMaster, bool aInterpolate) {
  if (TVarAnchorLayerPrimary* layer = FindByLayer(aMaster)) return *layer;
  if (aInterpolate && Count() > 0) RaiseInterpolatingAnchors();
  return Add(std::make_unique<TVarAnchorLayerPrimary>(aMaster));
}

TVarAnchorLayerPrimary* TVarAnchorLayers::DefaultMaster() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Master() != nullptr && Items(i).Master()->IsDefault()) return &Items(i);
  return Count() > 0 ? &Items(0) : nullptr;
}

void TVarAnchorLayers::ForceDefault(TFontMaster* aMaster) {
  if (FindByLayer(aMaster) != nullptr) return;
  RaiseInterpolatingAnchors();
}

void TVarAnchorLayers::DeleteMaster(const TBaseLayer* aMaster) {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).BaseLayer() == aMaster) Delete(i);
}

void TVarAnchorLayers::DeleteVarLayers() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).Master() == nullptr || !Items(i).Master()->IsDefault()) Delete(i);
}

void TVarAnchorLayers::Compact() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    Items(i).Anchors().Compact();
    if (Items(i).Anchors().Count() == 0) Delete(i);
  }
}

void TVarAnchorLayers::Assign(const TVarAnchorLayers& aSource) {
  if (&aSource == this) return;
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    const TVarAnchorLayerPrimary& source = aSource.Items(i);
    ForceByItemIndex(source.Master()->ItemIndex()).Anchors().Assign(source.Anchors());
  }
}

bool TVarAnchorLayers::SameEx(const TVarAnchorLayers& aOther) const {
  if (Count() != aOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i).Anchors().Matches(aOther.Items(i).Anchors())) return false;
  return true;
}

void TVarAnchorLayers::CollectMasters(TFontMasterReferenceList& aMasters) const {
  for (int32_t i = 0; i < Count(); ++i) aMasters.AddUnique(Items(i).Master());
}

bool TVarAnchorLayers::ContainsAnchor(int32_t aComponentIndex) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Anchors().ValidAnchor(aComponentIndex)) return true;
  return false;
}

int32_t TVarAnchorLayers::MaxComponents() const {
  int32_t result = 0;
  for (int32_t i = 0; i < Count(); ++i) result = std::max(result, Items(i).Anchors().Count());
  return result;
}

void TVarAnchorLayers::LockAnchors(bool aLock) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Anchors().LockAnchors(aLock);
}

void TVarAnchorLayers::ClearInternalFlags() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Anchors().ClearInternalFlags();
}

void TVarAnchorLayers::ClearReferences() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Anchors().ClearReferences();
}

void TVarAnchorLayers::RemoveInheritedAnchors() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Anchors().RemoveInheritedAnchors();
}

void TVarAnchorLayers::ReferenceAnchor(int32_t aComponentIndex) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Anchors().ReferenceAnchor(aComponentIndex);
}

}  // namespace quillane
