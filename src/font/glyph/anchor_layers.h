// The positions of one anchor set per master: one stored layer per master,
// each a list of anchors indexed by ligature component (index 0 for every
// anchor that is not a ligature's base anchor).
//
// Layers are matched to masters by object identity, except where anchors
// move between fonts (Assign), which goes by the master's position in the
// font's master list.
//
// Anchors anywhere else (an intermediate layer, a location of the design
// space, a master without its own anchors, a disabled master) are computed
// by the anchor layer interpolator from the layers of enabled masters that
// hold a valid anchor, and handed out as an instance that owns the computed
// layer.
#pragma once

#include <cstdint>
#include <memory>

#include "font/primitives/gpos_anchor.h"
#include "font/primitives/value_lists.h"
#include "font/variation/object_lists.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TAnchorLayerInterpolator;
class TBaseLayer;
class TFontContainer;
class TFontMaster;
class TFontMasterReferenceList;
class TFontMasters;
class TLayerInterpolated;
class TOpenTypeFeatureSet;

// The anchors of one layer of the design space.
class TVarAnchorLayerMaster : public TObjectEx {
  QUILLANE_CLASS(TVarAnchorLayerMaster, TObjectExClass)
 public:
  TVarAnchorLayerMaster() = default;
  TVarAnchorLayerMaster(const TVarAnchorLayerMaster&) = delete;
  TVarAnchorLayerMaster& operator=(const TVarAnchorLayerMaster&) = delete;

  TOTGPOSAnchorList& Anchors() const { return *fAnchors; }
  // The layer these anchors belong to.
  virtual TBaseLayer* BaseLayer() const = 0;

 private:
  std::unique_ptr<TOTGPOSAnchorList> fAnchors = std::make_unique<TOTGPOSAnchorList>();
};

// The stored anchors of one master.
class TVarAnchorLayerPrimary : public TVarAnchorLayerMaster {
  QUILLANE_CLASS(TVarAnchorLayerPrimary, TObjectExClass)
 public:
  explicit TVarAnchorLayerPrimary(TFontMaster* aMaster) : fMaster(aMaster) {}

  TFontMaster* Master() const { return fMaster; }
  TBaseLayer* BaseLayer() const override;
  // While set, the layer is no source of interpolation and does not answer
  // for its master.
  bool Ignore() const { return fIgnore; }
  void SetIgnore(bool aValue) { fIgnore = aValue; }

 private:
  TFontMaster* fMaster = nullptr;
  bool fIgnore = false;
};

// Anchors at an arbitrary location, with a layer of their own there.
class TVarAnchorLayerIntermediate : public TVarAnchorLayerMaster {
  QUILLANE_CLASS(TVarAnchorLayerIntermediate, TObjectExClass)
 public:
  explicit TVarAnchorLayerIntermediate(const TVarTuple& aTuple);
  ~TVarAnchorLayerIntermediate() override;

  TBaseLayer* BaseLayer() const override;

 private:
  std::unique_ptr<TLayerInterpolated> fLayer;
};

// Every computed layer.
class TVarAnchorLayerInterpolated : public TVarAnchorLayerIntermediate {
  QUILLANE_CLASS(TVarAnchorLayerInterpolated, TObjectExClass)
 public:
  using TVarAnchorLayerIntermediate::TVarAnchorLayerIntermediate;
};

class TVarAnchorLayers;

// The anchors that hold at one layer: the stored layer of an enabled master
// when it has a valid anchor, else a layer computed for the place and owned
// by the instance. While an instance refers to a stored layer, the anchor
// layers must not change.
class TVarAnchorLayerInstance : public TObjectEx {
  QUILLANE_CLASS(TVarAnchorLayerInstance, TObjectExClass)
 public:
  TVarAnchorLayerInstance(TVarAnchorLayers& aLayers, TBaseLayer& aLayer);
  // An empty computed layer at the layer's place (for a glyph without
  // anchors of the kind asked for).
  explicit TVarAnchorLayerInstance(TBaseLayer& aLayer);
  TVarAnchorLayerInstance(const TVarAnchorLayerInstance&) = delete;
  TVarAnchorLayerInstance& operator=(const TVarAnchorLayerInstance&) = delete;
  ~TVarAnchorLayerInstance() override;

  TVarAnchorLayerMaster& Layer() const { return *fLayer; }
  bool OwnsLayer() const { return fOwnedLayer != nullptr; }

 private:
  TVarAnchorLayerMaster* fLayer = nullptr;
  std::unique_ptr<TVarAnchorLayerInterpolated> fOwnedLayer;
};

class TVarAnchorLayers : public TOwningObjectList<TVarAnchorLayerPrimary> {
 public:
  explicit TVarAnchorLayers(TOpenTypeFeatureSet* aFeatureSet);
  ~TVarAnchorLayers() override;

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  // The font of the layout model; FontException when there is none.
  TFontContainer& FontContainer() const;

  // The layer whose master is that very object; nil when none.
  TVarAnchorLayerPrimary* FindByLayer(const TBaseLayer* aLayer) const;
  TVarAnchorLayerPrimary* FindByItemIndex(int32_t aItemIndex) const;
  // The layer of the master at that position of the font's master list,
  // appended empty when missing; EArgumentOutOfRangeException for a
  // position outside the master list.
  TVarAnchorLayerPrimary& ForceByItemIndex(int32_t aItemIndex);
  // The master's layer, appended when missing: empty, or with aInterpolate
  // and existing layers, holding the anchors computed for the master. The
  // forcing operations need a master: nil raises FontException.
  TVarAnchorLayerPrimary& ForceMaster(TFontMaster* aMaster, bool aInterpolate);
  // The default master's layer, else the first layer; nil without layers.
  TVarAnchorLayerPrimary* DefaultMaster() const;
  // The anchors at the layer, for the caller to free.
  std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededEx(TBaseLayer& aLayer);
  // A master without a layer gets one computed from the existing layers.
  void ForceDefault(TFontMaster* aMaster);
  // Every master of the font without a layer gets one, computed from the
  // layers there were when the call began.
  void ForceIntersections();
  // The master's anchors replaced by those the other layers give it (its
  // own layer ignored meanwhile), or a new layer with them.
  TVarAnchorLayerPrimary& Reinterpolate(TFontMaster* aMaster);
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
  // Project form: the layer count, per layer its master's position and
  // the anchors' generation-14 form. Reading deletes every layer first; a
  // master position outside the font's masters is a range error.
  void SaveToProjectStream(TStream& aStream) const;
  void LoadFromStreamLL14(TStream& aStream);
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
  // An interpolator over the layers as they are, prepared.
  std::unique_ptr<TAnchorLayerInterpolator> PreparedInterpolator();
  // A new layer for the master holding the anchors computed for it.
  std::unique_ptr<TVarAnchorLayerPrimary> ComputedLayer(TFontMaster* aMaster, TAnchorLayerInterpolator& aInterpolator);

  struct TLayerIndex;

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
  // Moved by every edit of the list: the index is up to date while it
  // stays.
  TEditGeneration fEdits;
  // The first layer of each master, made at a lookup in a list too long for
  // a scan (a reading gives a set a layer per master: hundreds). The model
  // is read by one thread at a time, so a lookup that makes it needs no
  // lock.
  mutable std::unique_ptr<TLayerIndex> fIndex;
};

}  // namespace quillane
