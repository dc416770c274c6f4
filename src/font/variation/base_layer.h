// Places of the design space. TBaseLayer is the base of everything that lies
// at one place: the masters, interpolated layers and the two font-wide
// metric records every master carries, TVariationMetrics (the values the
// 'MVAR' table varies, addressed by their value tags) and TMetricsExtended
// (ascender, descender, line gap, italic angle). The metric records get
// their place from the glyph model's primary and interpolated record
// classes. TBaseLayerInstance holds the layer at which something is looked
// at: a master by reference, an interpolated place by an owned copy.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "font/primitives/font_records.h"
#include "font/primitives/value_lists.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

class TFontMaster;

class TBaseLayer : public TObjectEx {
  QUILLANE_CLASS(TBaseLayer, TObjectExClass)
 public:
  TBaseLayer() = default;
  TBaseLayer(const TBaseLayer&) = delete;
  TBaseLayer& operator=(const TBaseLayer&) = delete;

  // The layer's normalised location.
  virtual TVarTuple& Tuple() const = 0;
  virtual TLayerType LayerType() const = 0;
  virtual std::string Name() const { return {}; }
  // Called by SetEnabled with the new value.
  virtual void EnabledChanged(bool /*aValue*/) {}

  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool aValue) {
    fEnabled = aValue;
    EnabledChanged(aValue);
  }
  bool Locked() const { return fLocked; }
  void SetLocked(bool aValue) { fLocked = aValue; }
  // The position in the owning list.
  int32_t ItemIndex() const { return fItemIndex; }
  void SetItemIndex(int32_t aValue) { fItemIndex = aValue; }

  // Master layers are resized by their list; any other layer inserts a 0
  // into its tuple at aIndex (appends when aIndex < 0), deletes or moves
  // the entry.
  void AddVariationAxis(int32_t aIndex);
  void DeleteVariationAxis(int32_t aIndex);
  void MoveVariationAxis(int32_t aIndexFrom, int32_t aIndexTo);

  // -1, 0 or 1: the tuples first (the count, then the first coordinates
  // that differ by 0.5e-5 or more), then the names ordinally.
  int32_t Compare(const TBaseLayer& aBaseLayer) const;

  // Layer type ltPrimaryMaster or ltIntermediateMaster.
  bool IsMaster() const;
  // The layer itself when it is a master object; otherwise raises
  // Exception "Error TBaseLayer.GetAsMaster but no master!".
  TFontMaster* AsMaster();
  const TFontMaster* AsMaster() const;
  // A master object that is its list's default master.
  bool IsDefault() const;
  // A master object that is visible; false for other layers.
  bool IsVisible() const;

 private:
  bool fEnabled = true;
  bool fLocked = false;
  int32_t fItemIndex = 0;
};

// A place of the design space that is no master: an owned copy of a tuple.
class TLayerInterpolated : public TBaseLayer {
  QUILLANE_CLASS(TLayerInterpolated, TObjectExClass)
 public:
  explicit TLayerInterpolated(const TVarTuple& aTuple);

  TVarTuple& Tuple() const override { return *fTuple; }
  TLayerType LayerType() const override { return ltInterpolated; }

 private:
  std::unique_ptr<TVarTuple> fTuple = std::make_unique<TVarTuple>();
};

class TBaseLayerInstance : public TObjectEx {
  QUILLANE_CLASS(TBaseLayerInstance, TObjectExClass)
 public:
  // No layer, not owning.
  TBaseLayerInstance() = default;
  TBaseLayerInstance(const TBaseLayerInstance&) = delete;
  TBaseLayerInstance& operator=(const TBaseLayerInstance&) = delete;

  TBaseLayer* Layer() const { return fLayer; }
  bool OwnsLayer() const { return fOwnsLayer; }

  // An interpolated layer is copied (SetInstance of its tuple); any other
  // layer is held by reference, the owned one freed.
  void SetLayer(TBaseLayer* aLayer);
  // Holds a new owned interpolated layer at a copy of the tuple.
  void SetInstance(const TVarTuple& aTuple);
  // A copy of an owned layer, the same reference otherwise.
  void Assign(const TBaseLayerInstance& aSource);
  // False when the layer types differ; interpolated layers match at equal
  // tuples, any other only when aLayer is the held layer itself.
  bool Matches(const TBaseLayer* aLayer) const;

  // Passed to the held layer only when the instance owns it.
  void AddVariationAxis(int32_t aIndex);
  void DeleteVariationAxis(int32_t aIndex);
  void MoveVariationAxis(int32_t aIndexFrom, int32_t aIndexTo);

 private:
  bool fOwnsLayer = false;
  TBaseLayer* fLayer = nullptr;
  std::unique_ptr<TBaseLayer> fOwnedLayer;
};

// An outer/inner index pair into an item variation store.
class TVarValueRecord : public TObjectEx {
  QUILLANE_CLASS(TVarValueRecord, TObjectExClass)
 public:
  uint16_t deltaSetOuterIndex = 0;
  uint16_t deltaSetInnerIndex = 0;

  void Assign(const TVarValueRecord& aSource) {
    deltaSetOuterIndex = aSource.deltaSetOuterIndex;
    deltaSetInnerIndex = aSource.deltaSetInnerIndex;
  }
  bool EqualIndexes(const TVarValueRecord& aOther) const {
    return deltaSetOuterIndex == aOther.deltaSetOuterIndex && deltaSetInnerIndex == aOther.deltaSetInnerIndex;
  }
};

// The positions of the 38 metric values in the MVAR tag table.
enum TVariationMetricIndex : uint8_t {
  vmHasc, vmHdsc, vmHlgp, vmHcla, vmHcld, vmVasc, vmVdsc, vmVlgp,
  vmHcrs, vmHcrn, vmHcof, vmVcrs, vmVcrn, vmVcof, vmXhgt, vmCpht,
  vmSbxs, vmSbys, vmSbxo, vmSbyo, vmSpxs, vmSpys, vmSpxo, vmSpyo,
  vmStrs, vmStro, vmUnds, vmUndo,
  vmGsp0, vmGsp1, vmGsp2, vmGsp3, vmGsp4, vmGsp5, vmGsp6, vmGsp7, vmGsp8, vmGsp9
};
constexpr int32_t cVariationMetricCount = 38;

// The MVAR value tags in the order of the metric values.
extern const std::array<TTag, cVariationMetricCount> cVariationMetricTags;

class TVariationMetrics : public TBaseLayer {
  QUILLANE_CLASS(TVariationMetrics, TObjectExClass)
 public:
  // An upright caret: both caret slope rises 1, every other value 0.
  TVariationMetrics();

  // All 38 values 0, the rises included.
  void Clear() { fValues.fill(0); }
  void Assign(const TVariationMetrics& aFontMetrics) { fValues = aFontMetrics.fValues; }

  // The value of the field with that tag (tags compare exactly: same
  // length, same characters, case-sensitive); 0 for any other tag.
  int32_t Value(const TTag& aTag) const;
  // Adds aDelta to the field with that tag (wrapping like the 32-bit value
  // it is); any other tag is ignored.
  void ProcessDelta(const TTag& aTag, int32_t aDelta);
  // The same for the field of that index: an interpolation adds a delta to
  // every field at every master, without looking each tag up.
  void ProcessDeltaAt(TVariationMetricIndex aIndex, int32_t aDelta) {
    int32_t& value = fValues[aIndex];
    value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(aDelta));
  }
  // gsp0 .. gsp9 by number; 0 (get) or nothing (set) for other numbers.
  int32_t GetGasp(int32_t aIndex) const;
  void SetGasp(int32_t aIndex, int32_t aValue);

  int32_t ValueAt(TVariationMetricIndex aIndex) const { return fValues[aIndex]; }
  void SetValueAt(TVariationMetricIndex aIndex, int32_t aValue) { fValues[aIndex] = aValue; }

#define QUILLANE_METRIC(Name, Index)                         \
  int32_t Name() const { return fValues[Index]; }          \
  void Set##Name(int32_t aValue) { fValues[Index] = aValue; }
  QUILLANE_METRIC(TypoAscender, vmHasc)
  QUILLANE_METRIC(TypoDescender, vmHdsc)
  QUILLANE_METRIC(TypoLineGap, vmHlgp)
  QUILLANE_METRIC(WinAscent, vmHcla)
  QUILLANE_METRIC(WinDescent, vmHcld)
  QUILLANE_METRIC(VertTypoAscender, vmVasc)
  QUILLANE_METRIC(VertTypoDescender, vmVdsc)
  QUILLANE_METRIC(VertTypoLineGap, vmVlgp)
  QUILLANE_METRIC(CaretSlopeRise, vmHcrs)
  QUILLANE_METRIC(CaretSlopeRun, vmHcrn)
  QUILLANE_METRIC(CaretOffset, vmHcof)
  QUILLANE_METRIC(VertCaretSlopeRise, vmVcrs)
  QUILLANE_METRIC(VertCaretSlopeRun, vmVcrn)
  QUILLANE_METRIC(VertCaretOffset, vmVcof)
  QUILLANE_METRIC(xHeight, vmXhgt)
  QUILLANE_METRIC(CapHeight, vmCpht)
  QUILLANE_METRIC(SubscriptXSize, vmSbxs)
  QUILLANE_METRIC(SubscriptYSize, vmSbys)
  QUILLANE_METRIC(SubscriptXOffset, vmSbxo)
  QUILLANE_METRIC(SubscriptYOffset, vmSbyo)
  QUILLANE_METRIC(SuperscriptXSize, vmSpxs)
  QUILLANE_METRIC(SuperscriptYSize, vmSpys)
  QUILLANE_METRIC(SuperscriptXOffset, vmSpxo)
  QUILLANE_METRIC(SuperscriptYOffset, vmSpyo)
  QUILLANE_METRIC(StrikeoutSize, vmStrs)
  QUILLANE_METRIC(StrikeoutPosition, vmStro)
  QUILLANE_METRIC(UnderlineThickness, vmUnds)
  QUILLANE_METRIC(UnderlinePosition, vmUndo)
  QUILLANE_METRIC(gsp0, vmGsp0)
  QUILLANE_METRIC(gsp1, vmGsp1)
  QUILLANE_METRIC(gsp2, vmGsp2)
  QUILLANE_METRIC(gsp3, vmGsp3)
  QUILLANE_METRIC(gsp4, vmGsp4)
  QUILLANE_METRIC(gsp5, vmGsp5)
  QUILLANE_METRIC(gsp6, vmGsp6)
  QUILLANE_METRIC(gsp7, vmGsp7)
  QUILLANE_METRIC(gsp8, vmGsp8)
  QUILLANE_METRIC(gsp9, vmGsp9)
#undef QUILLANE_METRIC

  // Little-endian: Int32 38, then per tag of the table the tag (4 bytes)
  // and the value (Int32). Reading clears first and passes every entry to
  // ProcessDelta, so unknown tags are skipped and fields not named stay 0. A
  // count the stream cannot hold raises EReadError and changes nothing.
  void LoadFromProjectStream(TStream& aStream);
  void SaveToProjectStream(TStream& aStream) const;

 private:
  std::array<int32_t, cVariationMetricCount> fValues{};
};

class TMetricsExtended : public TBaseLayer {
  QUILLANE_CLASS(TMetricsExtended, TObjectExClass)
 public:
  int32_t Ascender() const { return fAscender; }
  void SetAscender(int32_t aValue) { fAscender = aValue; }
  int32_t Descender() const { return fDescender; }
  void SetDescender(int32_t aValue) { fDescender = aValue; }
  int32_t LineGap() const { return fLineGap; }
  void SetLineGap(int32_t aValue) { fLineGap = aValue; }
  double ItalicAngle() const { return fItalicAngle; }
  void SetItalicAngle(double aValue) { fItalicAngle = aValue; }

  void Assign(const TMetricsExtended& aMetricsEx);

  // Little-endian: ascender, descender and line gap as Int32, the italic
  // angle as Double. A short stream raises EReadError and changes nothing.
  void LoadFromProjectStream(TStream& aStream);
  void SaveToProjectStream(TStream& aStream) const;

 private:
  int32_t fAscender = 0;
  int32_t fDescender = 0;
  int32_t fLineGap = 0;
  double fItalicAngle = 0;
};

}  // namespace quillane
