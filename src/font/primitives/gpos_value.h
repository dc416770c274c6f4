// GPOS values: the placement and advance changes of a single or pair
// adjustment (TOTGPOSValue), their per-master layers in a variable font
// (TGPOSValueLayers), and the value at any layer of the design space
// (TGPOSLayerInstance).
//
// A value list belongs to one layout model for its whole life and reaches
// the font through it. Its layers refer to font masters they do not own:
// before a master goes, every list drops its layers (DeleteMaster). The
// layer of the font's default master is normally the first.
//
// Values at places that have no layer of their own come from the GPOS value
// interpolator of the variation model (TGPOSValueInterpolator); a test may
// install a factory of its own (SetGPOSValueInterpolatorFactory).
//
// Project forms (little-endian): a value is four 16-bit integers, XPlacement,
// YPlacement, XAdvance, YAdvance. Generation 13 stores the default master's
// value alone; generation 14 an Int32 layer count, then per layer the Int32
// position of its master in the font's master list and the value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font/primitives/font_records.h"
#include "font/primitives/match_hash.h"
#include "font/primitives/opentype_common.h"
#include "font/variation/base_layer.h"
#include "font/variation/object_lists.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontContainer;
class TFontMaster;
class TGPOSValueLayers;
class TItemVariationStore;
class TOpenTypeFeatureSet;
class TVariationAxes;

class TOTGPOSValue : public TObjectEx {
  QUILLANE_CLASS(TOTGPOSValue, TObjectExClass)
 public:
  // All zero.
  TOTGPOSValue() = default;
  TOTGPOSValue(const TOTGPOSValue&) = delete;
  TOTGPOSValue& operator=(const TOTGPOSValue&) = delete;

  int16_t XPlacement() const { return fXPlacement; }
  void SetXPlacement(int16_t aValue) {
    fXPlacement = aValue;
    Edited();
  }
  int16_t YPlacement() const { return fYPlacement; }
  void SetYPlacement(int16_t aValue) {
    fYPlacement = aValue;
    Edited();
  }
  int16_t XAdvance() const { return fXAdvance; }
  void SetXAdvance(int16_t aValue) {
    fXAdvance = aValue;
    Edited();
  }
  int16_t YAdvance() const { return fYAdvance; }
  void SetYAdvance(int16_t aValue) {
    fYAdvance = aValue;
    Edited();
  }
  // From now on every change of this value moves aGeneration (nullptr:
  // nothing): for the values of a font's rules, which their value list
  // counts in the layout model's generation, not for the scratch values
  // shaping fills. Copies of the value count nowhere.
  void CountEditsIn(TEditGeneration* aGeneration) { fGeneration = aGeneration; }

  // aValue is given and all four fields are equal.
  bool Matches(const TOTGPOSValue* aValue) const;
  // Feeds the hash what Matches compares.
  void AddMatchHash(TMatchHash& aHash) const {
    aHash.Add(fXPlacement).Add(fYPlacement).Add(fXAdvance).Add(fYAdvance);
  }
  // Every field differs by at most aMaxDiff.
  bool HasEqualValues(const TOTGPOSValue& aValue, int32_t aMaxDiff) const;
  bool Empty() const { return fXPlacement == 0 && fYPlacement == 0 && fXAdvance == 0 && fYAdvance == 0; }
  void Clear();
  void Assign(const TOTGPOSValue& aValue);
  // The fields that are not 0 (never a device bit).
  TValueFormats ValueFormats() const;
  // The field named by vfXPlacement .. vfYAdvance; 0 for any other member.
  int32_t ValueByFormat(TValueFormat aValueFormat) const;
  // Stores the low 16 bits in that field; other members are ignored.
  void SetValueByFormat(TValueFormat aValueFormat, int32_t aValue);
  // "no change", or "xy (x, y)" and/or "wh (x, y)": "xy (10, 0) wh (0, 5)".
  std::string ToInfoString() const;

  void LoadFromStreamLL14(TStream& aStream);
  void SaveToStreamLL14(TStream& aStream) const;

 private:
  void Edited() const { CountEditIn(fGeneration); }

  int16_t fXPlacement = 0;
  int16_t fYPlacement = 0;
  int16_t fXAdvance = 0;
  int16_t fYAdvance = 0;
  TEditGeneration* fGeneration = nullptr;
};

// The value of one place of the design space.
class TGPOSValueLayerMaster : public TObjectEx {
  QUILLANE_CLASS(TGPOSValueLayerMaster, TObjectExClass)
 public:
  TGPOSValueLayerMaster() = default;
  TGPOSValueLayerMaster(const TGPOSValueLayerMaster&) = delete;
  TGPOSValueLayerMaster& operator=(const TGPOSValueLayerMaster&) = delete;

  TOTGPOSValue& Value() { return fValue; }
  const TOTGPOSValue& Value() const { return fValue; }
  virtual TBaseLayer* BaseLayer() const = 0;
  void Clear() { fValue.Clear(); }

 private:
  TOTGPOSValue fValue;
};

// The layer of a font master.
class TGPOSValueLayerMasterPrimary : public TGPOSValueLayerMaster {
  QUILLANE_CLASS(TGPOSValueLayerMasterPrimary, TObjectExClass)
 public:
  explicit TGPOSValueLayerMasterPrimary(TFontMaster* aMaster) : fMaster(aMaster) {}
  // The value's edits count where the value list's do (the list hands its
  // generation to the layers it holds).
  void AdoptEditGeneration(TEditGeneration* aGeneration) { Value().CountEditsIn(aGeneration); }

  TFontMaster* Master() const { return fMaster; }
  TBaseLayer* BaseLayer() const override;
  // While set, the interpolator does not use this layer as a source.
  bool Ignore() const { return fIgnore; }
  void SetIgnore(bool aValue) { fIgnore = aValue; }
  // Copies the master and the value.
  void Assign(const TGPOSValueLayerMasterPrimary& aSource);

 private:
  TFontMaster* fMaster = nullptr;
  bool fIgnore = false;
};

// A value at a place that is no master; the layer owns its place.
class TGPOSValueLayerIntermediate : public TGPOSValueLayerMaster {
  QUILLANE_CLASS(TGPOSValueLayerIntermediate, TObjectExClass)
 public:
  explicit TGPOSValueLayerIntermediate(const TVarTuple& aTuple)
      : fLayer(std::make_unique<TLayerInterpolated>(aTuple)) {}

  TBaseLayer* BaseLayer() const override { return fLayer.get(); }

 private:
  std::unique_ptr<TBaseLayer> fLayer;
};

// Every interpolated layer.
class TGPOSValueLayerInterpolated : public TGPOSValueLayerIntermediate {
  QUILLANE_CLASS(TGPOSValueLayerInterpolated, TObjectExClass)
 public:
  using TGPOSValueLayerIntermediate::TGPOSValueLayerIntermediate;
};

// What a value list needs of the variation model's GPOS value interpolator.
class IGPOSValueInterpolator {
 public:
  virtual ~IGPOSValueInterpolator() = default;
  // Called once, right after creation: builds the deltas between the layers
  // that are not ignored and whose master is enabled.
  virtual void Prepare() = 0;
  // Fills the layer's value for the place of its BaseLayer.
  virtual void Generate(TGPOSValueLayerMaster& aInstance) = 0;
};

using TGPOSValueInterpolatorFactory =
    std::function<std::unique_ptr<IGPOSValueInterpolator>(TVariationAxes& aVariationAxes, TGPOSValueLayers& aLayers)>;
// Installs the maker of GPOS value interpolators (an empty function removes
// it).
void SetGPOSValueInterpolatorFactory(TGPOSValueInterpolatorFactory aFactory);

// The value of a list at one layer: the layer of an enabled master that has
// one, else a layer interpolated for the place, owned by the instance.
class TGPOSLayerInstance : public TObjectEx {
  QUILLANE_CLASS(TGPOSLayerInstance, TObjectExClass)
 public:
  TGPOSLayerInstance(TGPOSValueLayers& aLayers, TBaseLayer& aLayer);
  TGPOSLayerInstance(const TGPOSLayerInstance&) = delete;
  TGPOSLayerInstance& operator=(const TGPOSLayerInstance&) = delete;

  TGPOSValueLayerMaster& Layer() const { return *fLayer; }
  bool OwnsLayer() const { return fOwnsLayer; }

 private:
  bool fOwnsLayer = false;
  TGPOSValueLayerMaster* fLayer = nullptr;
  std::unique_ptr<TGPOSValueLayerMaster> fOwnedLayer;
};

// One VariationIndex reference met while reading a ValueRecord, with the
// device bit that referred to it.
class TVarValValueRecord : public TVarValueRecord {
  QUILLANE_CLASS(TVarValValueRecord, TObjectExClass)
 public:
  TValueFormat ValueFormat = vfXPlaDevice;
};

class TVarValValueRecordList : public TOwningObjectList<TVarValValueRecord> {};

// The delta of a variable value record's row at each master's place,
// worked out once and kept: many records may name one device row (a few
// bytes each), and each delta sums over every region of the row. Also the
// masters made (or found) for each VarData's regions. Keep one only while
// the font's item variation store does not change and none of its masters
// is removed, as during the reading of one layout table (whose reading
// limit holds one for its readers).
class TGPOSValueDeltaMemo {
 public:
  TGPOSValueDeltaMemo() = default;
  TGPOSValueDeltaMemo(const TGPOSValueDeltaMemo&) = delete;
  TGPOSValueDeltaMemo& operator=(const TGPOSValueDeltaMemo&) = delete;

  // The store's delta for the row at the tuple, kept from when the same
  // row at the same place was asked for (the tuple compared bit for bit).
  int32_t Delta(TItemVariationStore& aStore, const TVarTuple& aTuple, int32_t aOuter, int32_t aInner);
  // The same from aMemo; without one, the store's answer.
  static int32_t DeltaOf(TGPOSValueDeltaMemo* aMemo, TItemVariationStore& aStore, const TVarTuple& aTuple,
                         int32_t aOuter, int32_t aInner);
  // The masters of the places of the regions of the store's VarData
  // aOuter, made (or found) while the memo was kept; nullptr before.
  const std::vector<TFontMaster*>* ForcedMasters(const TItemVariationStore& aStore, int32_t aOuter) const;
  // Keeps them.
  void KeepForcedMasters(const TItemVariationStore& aStore, int32_t aOuter, const std::vector<TFontMaster*>& aMasters);

 private:
  struct TKeptDelta {
    const TItemVariationStore* Store = nullptr;
    int32_t Outer = 0;
    int32_t Inner = 0;
    // The tuple's coordinates: fBits from First, Count of them.
    size_t First = 0;
    int32_t Count = 0;
    int32_t Delta = 0;
    uint64_t Hash = 0;
  };
  // The kept delta of the row at the tuple; nullptr when none. aHash: that
  // of the store, row and tuple's bits (hashed where they stand: nothing is
  // made for a look-up).
  const TKeptDelta* FindKept(uint64_t aHash, const TItemVariationStore& aStore, const TVarTuple& aTuple,
                             int32_t aOuter, int32_t aInner) const;
  void Keep(uint64_t aHash, const TItemVariationStore& aStore, const TVarTuple& aTuple, int32_t aOuter,
            int32_t aInner, int32_t aDelta);

  std::vector<TKeptDelta> fKept;
  std::vector<uint64_t> fBits;
  // Open addressing by the hash, a power of two of slots at most half full:
  // per slot the number + 1 of a kept delta, 0 for none.
  std::vector<int32_t> fSlots;
  std::map<std::pair<const TItemVariationStore*, int32_t>, std::vector<TFontMaster*>> fForcedMasters;
};

class TGPOSValueLayers : public TOwningObjectList<TGPOSValueLayerMasterPrimary> {
 public:
  // The list and its layers' values count their edits in the layout
  // model's generation.
  explicit TGPOSValueLayers(TOpenTypeFeatureSet* aFeatureSet);

  TOpenTypeFeatureSet* FeatureSet() const { return fFeatureSet; }
  // The font of the layout model; FontException when there is none.
  TFontContainer& FontContainer() const;

  // Appends a zero-valued layer for the master, without looking for one.
  TGPOSValueLayerMasterPrimary& AddMaster(TFontMaster* aMaster);
  // The first layer of that very master; nil when none.
  TGPOSValueLayerMasterPrimary* FindByLayer(const TBaseLayer* aLayer) const;
  // The master's layer, or a new one appended: interpolated from the
  // existing layers when aInterpolate is set and there are any, else zero.
  TGPOSValueLayerMasterPrimary& ForceMaster(TFontMaster* aMaster, bool aInterpolate);
  // The first layer of the font's default master; else the first layer; nil
  // for an empty list.
  TGPOSValueLayerMasterPrimary* DefaultMaster() const;
  // A master without a layer gets one interpolated from the existing layers.
  void ForceDefault(TFontMaster* aMaster);
  // Every font master without a layer gets one, interpolated from the
  // layers there were when the call began.
  void ForceIntersections();
  // The master's value replaced by the one the other layers give it (its
  // own layer ignored meanwhile), or a new layer with that value.
  TGPOSValueLayerMasterPrimary& Reinterpolate(TFontMaster* aFontMaster);
  // The value at the layer, for the caller to free.
  std::unique_ptr<TGPOSLayerInstance> InstanceNeededEx(TBaseLayer& aLayer);

  // The default layer's fields, plus the device bit of every field in which
  // some layer differs from it: the ValueFormat an adjustment needs. Empty
  // for a list without layers.
  TValueFormats GetValueFormats() const;
  // Every value is empty (true for no layers).
  bool AllEmpty() const;
  void ClearValues();
  // One zero-valued layer for the font's default master.
  void SetEmpty();
  // The default layer's value into every layer; nothing without layers.
  void LayersToDefault();
  // Frees every layer of the master.
  void DeleteMaster(const TFontMaster* aFontMaster);
  // Frees every layer whose master is not the default master.
  void DeleteVarLayers();
  // drAll when every layer's master is marked for deletion (so also for no
  // layers), drSome when some is, else drNone.
  TDeleteRange ContainsMasterMarkedForDeletion() const;
  // The same number of layers, pairwise at equal places with equal values.
  bool Matches(const TGPOSValueLayers& aOther) const;
  // Feeds the hash what Matches compares, but for the places.
  void AddMatchHash(TMatchHash& aHash) const;
  // Replaces the layers by the source's values: by master in the same layout
  // model; between two fonts of one master each the single value; otherwise
  // by master name, dropping layers without a namesake.
  void Assign(const TGPOSValueLayers& aSource);

  // Reads an OpenType ValueRecord with the fields of aFields at the stream
  // position; device offsets count from aParentTableStartPos. In a variable
  // font the VariationIndex tables give every place that can carry a delta
  // a font master and a layer with the default value plus its delta (from
  // aDeltas when given). The stream ends right after the record.
  void ReadValueRecord(TStream& aStream, int64_t aParentTableStartPos, TValueFormats aFields,
                       TGPOSValueDeltaMemo* aDeltas = nullptr);
  // Passes over a value record whose value nothing keeps, making the masters
  // its VariationIndex tables would give a list (the stream, the masters
  // and the errors raised are those of ReadValueRecord). A table whose
  // masters aDeltas notes as made is not walked again.
  static void ForceValueRecordMasters(TFontContainer& aFont, TStream& aStream, int64_t aParentTableStartPos,
                                      TValueFormats aFields, TGPOSValueDeltaMemo* aDeltas = nullptr);

  // Appends the default master's layer read in the project form.
  void LoadFromStreamLL13(TStream& aStream);
  // Replaces the layers. A master position outside the font's master list
  // raises EArgumentOutOfRangeException; the layers read before stay. A
  // count the stream cannot hold raises EReadError and changes nothing.
  void LoadFromStreamLL14(TStream& aStream);
  void SaveToStreamLL14(TStream& aStream) const;

 private:
  // The font's default master; FontException when the font has none.
  TFontMaster* DefaultFontMaster() const;
  // Fills the layer with the value InstanceNeededEx gives for its place.
  void Interpolate(TGPOSValueLayerMaster& aLayer);
  void ProcessVarValValue(TStream& aStream, int64_t aParentTableStartPos, uint16_t aOffset,
                          TValueFormat aDeviceBit, TVarValValueRecordList& aRecords, TGPOSValueDeltaMemo* aDeltas);
  // The masters of the regions of the store's VarData aOuter, made where
  // missing, into aFound (a master a place of the regions; none without
  // regions); aDeltas (if any) keeps them, and gives them to the next
  // record that names the VarData.
  static void ForceRegionMasters(TFontContainer& aFont, int32_t aOuter, std::vector<TFontMaster*>& aFound,
                                 TGPOSValueDeltaMemo* aDeltas);

  TOpenTypeFeatureSet* fFeatureSet = nullptr;
};

}  // namespace quillane
