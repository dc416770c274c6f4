// The positions of one anchor set per master: one stored layer per master,
// each a list of anchors indexed by ligature component (index 0 for every
// anchor that is not a ligature's base anchor).
//
// Layers are matched to masters by object identity, except where anchors
// move between fonts (Assign), which goes by the master's position in the
// font's master list. Positions that would have to be computed from the
// other layers (interpolation) are not available yet and raise
// FontException.
#pragma once

#include <cstdint>
#include <memory>

#include "font/primitives/gpos_anchor.h"
#include "font/variation/object_lists.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TBaseLayer;
class TFontMaster;
class TFontMasterReferenceList;
class TFontMasters;
class TOpenTypeFeatureSet;

// The stored anchors of one master.
class TVarAnchorLayerPrimary : public TObjectEx {
  QUILLANE_CLASS(TVarAnchorLayerPrimary, TObjectExClass)
 public:
  explicit TVarAnchorLayerPrimary(TFontMaster* aMaster) : fMaster(aMaster) {}
  TVarAnchorLayerPrimary(const TVarAnchorLayerPrimary&) = delete;
  TVarAnchorLayerPrimary& operator=(const TVarAnchorLayerPrimary&) = delete;

  TOTGPOSAnchorList& Anchors() const { return *fAnchors; }
  TFontMaster* Master() const { return fMaster; }
  TBaseLayer* BaseLayer() const;
  bool Ignore() const { return fIgnore; }
  void SetIgnore(bool aValue) { fIgnore = aValue; }

 private:
  std::unique_ptr<TOTGPOSAnchorList> fAnchors = std::make_unique<TOTGPOSAnchorList>();
  TFontMaster* fMaster = nullptr;
  bool fIgnore = false;
};

class TVarAnchorLayers : public TOwningObjectList<TVarAnchorLayerPrimary> {
 public:
  explicit TVarAnchorLayers(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {}

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }

  // The layer whose master is that very object; nil when none.
  TVarAnchorLayerPrimary* FindByLayer(const TBaseLayer* aLayer) const;
  TVarAnchorLayerPrimary* FindByItemIndex(int32_t aItemIndex) const;
  // The layer of the master at that position of the font's master list,
  // appended empty when missing; EArgumentOutOfRangeException for a
  // position outside the master list.
  TVarAnchorLayerPrimary& ForceByItemIndex(int32_t aItemIndex);
  // The master's layer, appended empty when missing. With aInterpolate a
  // new layer beside existing ones would be computed from them: not
  // available yet.
  TVarAnchorLayerPrimary& ForceMaster(TFontMaster* aMaster, bool aInterpolate);
  // The default master's layer, else the first layer; nil without layers.
  TVarAnchorLayerPrimary* DefaultMaster() const;
  // Nothing when the master has a layer; computing one from the others is
  // not available yet.
  void ForceDefault(TFontMaster* aMaster);
  void DeleteMaster(const TBaseLayer* aMaster);
  // Keeps only the layers of the font's default master.
  void DeleteVarLayers();
  // Trailing NULL anchors go, then layers left without anchors; from the
  // last layer to the first.
  void Compact();
  bool IsNull() const { return Count() == 0; }
  void SetEmpty() { Clear(); }
  // Replaces the layers by copies of the source's, matched by master
  // position; flags, reference counts and Ignore are not copied.
  void Assign(const TVarAnchorLayers& aSource);
  // Same number of layers and matching anchor lists position by position.
  bool SameEx(const TVarAnchorLayers& aOther) const;
  // Adds each layer's master unless the list holds it.
  void CollectMasters(TFontMasterReferenceList& aMasters) const;
  // Some layer has a valid anchor at the index.
  bool ContainsAnchor(int32_t aComponentIndex) const;
  // The longest anchor list, NULL entries counted.
  int32_t MaxComponents() const;

  void LockAnchors(bool aLock);
  void ClearInternalFlags();
  void ClearReferences();
  void RemoveInheritedAnchors();
  void ReferenceAnchor(int32_t aComponentIndex);

 private:
  TFontMasters& Masters() const;

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

}  // namespace quillane
