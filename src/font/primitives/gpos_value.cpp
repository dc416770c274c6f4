/*
 * Holds the four adjustments of a GPOS value and the list of such values, one per font master,
 * that lets a value vary across a variable font. Reading a ValueRecord makes a default layer,
 * makes masters and layers for the regions its device offsets name, copies the default value into
 * them and then adds each layer's delta from the item variation store. A place without a usable
 * layer gets its value from an interpolator, either the installed one or the built-in one. A memo
 * passed through a whole reading keeps deltas and region masters, so records sharing a device row
 * do not repeat the work. Edits are counted in the feature set's layout generation.
 */
#include "font/primitives/gpos_value.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "font/variation/gpos_value_variations.h"
#include "font/variation/item_variation_store.h"
#include "font/variation/variation_region.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

// Up to this many layers and masters a value's layers are searched in
// order (as a real font's records have); beyond, found by sets.
constexpr size_t kSearchedLayers = 64;

// Made on first use, so a static initialiser elsewhere can already install into it. It starts
// empty, which selects the built-in interpolator.
TGPOSValueInterpolatorFactory& ValueInterpolatorFactory() {
  static TGPOSValueInterpolatorFactory factory;
  return factory;
}

// The field a device bit of a ValueRecord varies.
TValueFormat FieldOfDevice(TValueFormat aDeviceBit) {
  // The default case answers for vfYAdvDevice; callers pass just the bits of kValueDeviceBits.
  switch (aDeviceBit) {
    case vfXPlaDevice:
      return vfXPlacement;
    case vfYPlaDevice:
      return vfYPlacement;
    case vfXAdvDevice:
      return vfXAdvance;
    default:
      return vfYAdvance;
  }
}

// Index f means the same field in this array and in kValueDeviceBits, and the order is that of the
// stream: the readers walk both arrays to consume a ValueRecord, so neither may be reordered
// alone.
constexpr TValueFormat kValueFields[] = {vfXPlacement, vfYPlacement, vfXAdvance, vfYAdvance};
constexpr TValueFormat kValueDeviceBits[] = {vfXPlaDevice, vfYPlaDevice, vfXAdvDevice, vfYAdvDevice};

// While one is open, the edits of a value list and of its layers' values
// count nowhere; when it closes (by an exception too) they count as one
// edit. For a reader that fills a list afresh, whose fields and layers
// would otherwise count one edit each. Nothing made from the layout model
// may be used while one is open: its edits reach it only at the close.
class TValueListEditedOnce {
 public:
  // The generation is remembered before the list is detached from it; fList must stay declared
  // ahead of fGeneration, as members are initialised in that order.
  explicit TValueListEditedOnce(TGPOSValueLayers& aList) : fList(aList), fGeneration(aList.EditGeneration()) {
    fList.CountEditsIn(nullptr);
  }
  // The list is attached again first, so later edits count as usual, and then the one edit stands
  // for everything done in between.
  ~TValueListEditedOnce() {
    fList.CountEditsIn(fGeneration);
    CountEditIn(fGeneration);
  }
  // A copy would close a second time and count a second edit.
  TValueListEditedOnce(const TValueListEditedOnce&) = delete;
  TValueListEditedOnce& operator=(const TValueListEditedOnce&) = delete;

 private:
  TGPOSValueLayers& fList;
  TEditGeneration* fGeneration;
};

}  // namespace

// Takes effect with the next TGPOSLayerInstance that has to interpolate; an empty factory brings
// the built-in interpolator back.
void SetGPOSValueInterpolatorFactory(TGPOSValueInterpolatorFactory aFactory) {
  ValueInterpolatorFactory() = std::move(aFactory);
}

// ---- TOTGPOSValue

bool TOTGPOSValue::Matches(const TOTGPOSValue* aValue) const {
  return aValue != nullptr && aValue->fXPlacement == fXPlacement && aValue->fYPlacement == fYPlacement &&
         aValue->fXAdvance == fXAdvance && aValue->fYAdvance == fYAdvance;
}

// The limit is inclusive: with aMaxDiff 2, advances 500 and 502 are equal and 500 and 503 are not.
// The subtraction is done in 32 bits, so even -32768 against 32767 does not overflow.
bool TOTGPOSValue::HasEqualValues(const TOTGPOSValue& aValue, int32_t aMaxDiff) const {
  for (TValueFormat field : kValueFields)
    if (std::abs(ValueByFormat(field) - aValue.ValueByFormat(field)) > aMaxDiff) return false;
  return true;
}

void TOTGPOSValue::Clear() {
  Edited();
  fXPlacement = 0;
  fYPlacement = 0;
  fXAdvance = 0;
  fYAdvance = 0;
}

void TOTGPOSValue::Assign(const TOTGPOSValue& aValue) {
  Edited();
  fXPlacement = aValue.fXPlacement;
  fYPlacement = aValue.fYPlacement;
  fXAdvance = aValue.fXAdvance;
  fYAdvance = aValue.fYAdvance;
}

// Names just the fields that are not zero and never a device bit, since one value alone cannot
// tell whether it varies; TGPOSValueLayers::GetValueFormats adds those.
TValueFormats TOTGPOSValue::ValueFormats() const {
  TValueFormats formats;
  for (TValueFormat field : kValueFields)
    if (ValueByFormat(field) != 0) formats.Include(field);
  return formats;
}

// A device bit, or any other format that is not one of the four fields, reads as 0.
int32_t TOTGPOSValue::ValueByFormat(TValueFormat aValueFormat) const {
  switch (aValueFormat) {
    case vfXPlacement:
      return fXPlacement;
    case vfYPlacement:
      return fYPlacement;
    case vfXAdvance:
      return fXAdvance;
    case vfYAdvance:
      return fYAdvance;
    default:
      return 0;
  }
}

// The value wraps to 16 bits: 40000 is stored as -25536. A format that is not one of the four
// fields stores nothing but still counts an edit.
void TOTGPOSValue::SetValueByFormat(TValueFormat aValueFormat, int32_t aValue) {
  const auto value = static_cast<int16_t>(aValue);
  switch (aValueFormat) {
    case vfXPlacement:
      fXPlacement = value;
      break;
    case vfYPlacement:
      fYPlacement = value;
      break;
    case vfXAdvance:
      fXAdvance = value;
      break;
    case vfYAdvance:
      fYAdvance = value;
      break;
    default:
      break;
  }
  // Counted after the store: without a generation (a reader filling a
  // list) the call then costs little more than the store.
  Edited();
}

// The advance part starts with a space to separate it from the placement part; Trim drops that
// space when there is no placement, giving for example "wh (50, 0)".
std::string TOTGPOSValue::ToInfoString() const {
  if (Empty()) return "no change";
  std::string text;
  if (fXPlacement != 0 || fYPlacement != 0) text = Format("xy (%d, %d)", {fXPlacement, fYPlacement});
  if (fXAdvance != 0 || fYAdvance != 0) text += Format(" wh (%d, %d)", {fXAdvance, fYAdvance});
  return Trim(text);
}

// Eight bytes in the order SaveToStreamLL14 writes them. The casts bring the sign back: 0xFFF6 is
// read as -10.
void TOTGPOSValue::LoadFromStreamLL14(TStream& aStream) {
  Edited();
  fXPlacement = static_cast<int16_t>(ReadUInt16(aStream));
  fYPlacement = static_cast<int16_t>(ReadUInt16(aStream));
  fXAdvance = static_cast<int16_t>(ReadUInt16(aStream));
  fYAdvance = static_cast<int16_t>(ReadUInt16(aStream));
}

void TOTGPOSValue::SaveToStreamLL14(TStream& aStream) const {
  WriteUInt16(aStream, static_cast<uint16_t>(fXPlacement));
  WriteUInt16(aStream, static_cast<uint16_t>(fYPlacement));
  WriteUInt16(aStream, static_cast<uint16_t>(fXAdvance));
  WriteUInt16(aStream, static_cast<uint16_t>(fYAdvance));
}

// ---- layers

TBaseLayer* TGPOSValueLayerMasterPrimary::BaseLayer() const { return fMaster; }

// The layer then stands for the source's master as well; the pointer is shared, while the value is
// copied and counts as an edit of this layer.
void TGPOSValueLayerMasterPrimary::Assign(const TGPOSValueLayerMasterPrimary& aSource) {
  fMaster = aSource.fMaster;
  Value().Assign(aSource.Value());
}

// Answers with the list's own layer when the place is enabled and has one that is not ignored,
// else with an interpolated layer owned by the instance. In the first case the instance only
// points into the list, so that layer must not be deleted while the instance is in use.
TGPOSLayerInstance::TGPOSLayerInstance(TGPOSValueLayers& aLayers, TBaseLayer& aLayer) {
  // A layer that is being recomputed (Ignore) does not answer for itself.
  if (aLayer.Enabled()) {
    TGPOSValueLayerMasterPrimary* found = aLayers.FindByLayer(&aLayer);
    if (found != nullptr && !found->Ignore()) fLayer = found;
  }
  if (fLayer != nullptr) return;
  fOwnsLayer = true;
  const TGPOSValueInterpolatorFactory& factory = ValueInterpolatorFactory();
  TVariationAxes& axes = aLayers.FontContainer().VariationAxes();
  std::unique_ptr<IGPOSValueInterpolator> interpolator =
      factory ? factory(axes, aLayers) : std::make_unique<TGPOSValueInterpolator>(&axes, aLayers);
  if (interpolator == nullptr) RaiseFontException("The installed GPOS value interpolator factory made no interpolator");
  // Prepare comes before Generate, which fills the new layer at the place given by the tuple it
  // was made with.
  interpolator->Prepare();
  fOwnedLayer = std::make_unique<TGPOSValueLayerInterpolated>(aLayer.Tuple());
  interpolator->Generate(*fOwnedLayer);
  fLayer = fOwnedLayer.get();
}

// ---- TGPOSValueLayers

TGPOSValueLayers::TGPOSValueLayers(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {
  // Edits count in the feature set's layout generation from the start; TValueListEditedOnce can
  // suspend that for a while.
  CountEditsIn(LayoutGenerationOf(aFeatureSet));
}

// Never returns without a font: a list with no feature set, or whose feature set has no font,
// raises. Methods that need the masters or the axes rely on this.
TFontContainer& TGPOSValueLayers::FontContainer() const {
  if (fFeatureSet == nullptr || fFeatureSet->FontContainer() == nullptr)
    RaiseFontException("The GPOS value list belongs to no font");
  return *fFeatureSet->FontContainer();
}

TFontMaster* TGPOSValueLayers::DefaultFontMaster() const {
  TFontMaster* master = FontContainer().FontMasters().DefaultMaster();
  if (master == nullptr) RaiseFontException("The font has no default master");
  return master;
}

TGPOSValueLayerMasterPrimary& TGPOSValueLayers::AddMaster(TFontMaster* aMaster) {
  return Add(std::make_unique<TGPOSValueLayerMasterPrimary>(aMaster));
}

// The first layer with exactly this master, compared by address and not by place. The search is
// linear, and its work is reported as i + 1, so a miss in a list of 5 counts 6.
TGPOSValueLayerMasterPrimary* TGPOSValueLayers::FindByLayer(const TBaseLayer* aLayer) const {
  int32_t i = 0;
  while (i < Count() && Items(i).Master() != aLayer) ++i;
  TVarTupleIndex::CountSearchWork(i + 1);
  return i < Count() ? &Items(i) : nullptr;
}

// The layer must have a base layer. If it is already in the list it has to be ignored first, as
// Reinterpolate does, or an enabled one would be answered with its own old value. The instance is
// held until the copy is done because it may own the layer it returns.
void TGPOSValueLayers::Interpolate(TGPOSValueLayerMaster& aLayer) {
  const std::unique_ptr<TGPOSLayerInstance> instance = InstanceNeededEx(*aLayer.BaseLayer());
  aLayer.Value().Assign(instance->Layer().Value());
}

// An existing layer is returned unchanged, whatever aInterpolate says. A new one is interpolated
// before it is added, so its initial zeros take no part in its own result; in an empty list there
// is nothing to interpolate from and it stays as made.
TGPOSValueLayerMasterPrimary& TGPOSValueLayers::ForceMaster(TFontMaster* aMaster, bool aInterpolate) {
  if (TGPOSValueLayerMasterPrimary* found = FindByLayer(aMaster)) return *found;
  auto layer = std::make_unique<TGPOSValueLayerMasterPrimary>(aMaster);
  if (aInterpolate && Count() > 0) Interpolate(*layer);
  return Add(std::move(layer));
}

// Falls back to the first layer when none belongs to the default master, so nullptr means exactly
// an empty list.
TGPOSValueLayerMasterPrimary* TGPOSValueLayers::DefaultMaster() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Master() != nullptr && Items(i).Master()->IsDefault()) return &Items(i);
  return Count() > 0 ? &Items(0) : nullptr;
}

void TGPOSValueLayers::ForceDefault(TFontMaster* aMaster) { ForceMaster(aMaster, true); }

// Gives each master of the font a layer. New layers wait in a separate vector until all are
// computed, so each one is interpolated from the layers that were there at the start and the
// result does not depend on the order of the masters.
void TGPOSValueLayers::ForceIntersections() {
  TFontMasters& masters = FontContainer().FontMasters();
  std::vector<std::unique_ptr<TGPOSValueLayerMasterPrimary>> added;
  for (int32_t i = 0; i < masters.Count(); ++i) {
    TFontMaster* master = &masters.Items(i);
    if (FindByLayer(master) != nullptr) continue;
    auto layer = std::make_unique<TGPOSValueLayerMasterPrimary>(master);
    if (Count() > 0) Interpolate(*layer);
    added.push_back(std::move(layer));
  }
  for (auto& layer : added) Add(std::move(layer));
}

TGPOSValueLayerMasterPrimary& TGPOSValueLayers::Reinterpolate(TFontMaster* aFontMaster) {
  TGPOSValueLayerMasterPrimary* found = FindByLayer(aFontMaster);
  if (found == nullptr) {
    auto layer = std::make_unique<TGPOSValueLayerMasterPrimary>(aFontMaster);
    Interpolate(*layer);
    return Add(std::move(layer));
  }
  // Ignoring the layer makes TGPOSLayerInstance compute the place from the others instead of
  // handing back the value being replaced.
  found->SetIgnore(true);
  try {
    Interpolate(*found);
  } catch (...) {
    // The flag must not outlive a failed interpolation, or later lookups would keep passing over
    // this layer.
    found->SetIgnore(false);
    throw;
  }
  found->SetIgnore(false);
  return *found;
}

std::unique_ptr<TGPOSLayerInstance> TGPOSValueLayers::InstanceNeededEx(TBaseLayer& aLayer) {
  return std::make_unique<TGPOSLayerInstance>(*this, aLayer);
}

// Fields come from the default layer, device bits from any layer that differs from it. With a
// default XAdvance of 50 and 60 elsewhere the result has vfXAdvance and vfXAdvDevice; with 0 and
// 60 it has vfXAdvDevice alone.
TValueFormats TGPOSValueLayers::GetValueFormats() const {
  const TGPOSValueLayerMasterPrimary* defaultLayer = DefaultMaster();
  if (defaultLayer == nullptr) return {};
  TValueFormats formats = defaultLayer->Value().ValueFormats();
  for (int32_t i = 0; i < Count(); ++i)
    for (int32_t f = 0; f < 4; ++f)
      if (Items(i).Value().ValueByFormat(kValueFields[f]) != defaultLayer->Value().ValueByFormat(kValueFields[f]))
        formats.Include(kValueDeviceBits[f]);
  return formats;
}

// Also true for a list without layers.
bool TGPOSValueLayers::AllEmpty() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (!Items(i).Value().Empty()) return false;
  return true;
}

// Zeroes the values but keeps the layers and their masters; Clear on the list removes the layers
// themselves.
void TGPOSValueLayers::ClearValues() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Clear();
}

// Leaves one layer for the default master. The master is fetched before the list is cleared, so a
// font without one raises with the list still intact.
void TGPOSValueLayers::SetEmpty() {
  TFontMaster* master = DefaultFontMaster();
  Clear();
  AddMaster(master);
}

// When no layer belongs to the default master, the first layer's value is the one spread, as
// DefaultMaster falls back to it.
void TGPOSValueLayers::LayersToDefault() {
  const TGPOSValueLayerMasterPrimary* defaultLayer = DefaultMaster();
  if (defaultLayer == nullptr) return;
  for (int32_t i = 0; i < Count(); ++i)
    if (&Items(i) != defaultLayer) Items(i).Value().Assign(defaultLayer->Value());
}

// Runs from the end because Delete moves the later layers down; going forward would skip the one
// after each deletion.
void TGPOSValueLayers::DeleteMaster(const TFontMaster* aFontMaster) {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).Master() == aFontMaster) Delete(i);
}

// Layers without a master go too. If none belongs to the default master, the list ends up empty.
void TGPOSValueLayers::DeleteVarLayers() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TFontMaster* master = Items(i).Master();
    if (master == nullptr || !master->IsDefault()) Delete(i);
  }
}

TDeleteRange TGPOSValueLayers::ContainsMasterMarkedForDeletion() const {
  int32_t marked = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Master() != nullptr && Items(i).Master()->MarkedForDeletion()) ++marked;
  // An empty list gives drAll, since 0 marked equals 0 layers; the order of the two tests decides
  // this.
  if (marked == Count()) return drAll;
  return marked > 0 ? drSome : drNone;
}

// Depends on the order of the layers. Places are compared by tuple and not by master, so lists of
// two fonts can match. A layer without a base layer matches nothing, which means such a list does
// not even match itself.
bool TGPOSValueLayers::Matches(const TGPOSValueLayers& aOther) const {
  if (Count() != aOther.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i) {
    const TGPOSValueLayerMasterPrimary& mine = Items(i);
    const TGPOSValueLayerMasterPrimary& other = aOther.Items(i);
    if (mine.BaseLayer() == nullptr || other.BaseLayer() == nullptr) return false;
    if (!mine.BaseLayer()->Tuple().Equals(other.BaseLayer()->Tuple())) return false;
    if (!mine.Value().Matches(&other.Value())) return false;
  }
  return true;
}

// The layers' tuples are left out, so lists that match hash alike, but lists with equal values at
// different places do too; Matches has to decide.
void TGPOSValueLayers::AddMatchHash(TMatchHash& aHash) const {
  aHash.Add(Count());
  for (int32_t i = 0; i < Count(); ++i) Items(i).Value().AddMatchHash(aHash);
}

// Within one feature set layers are paired by master identity, between feature sets by master
// name. Layers whose master is not found here are dropped, so the copy can have fewer layers than
// the source.
void TGPOSValueLayers::Assign(const TGPOSValueLayers& aSource) {
  if (&aSource == this) return;
  Clear();
  TFontMasters& masters = FontContainer().FontMasters();
  TFontMaster* master = nullptr;
  if (aSource.fFeatureSet == fFeatureSet) {
    if (static_cast<size_t>(aSource.Count()) <= kSearchedLayers) {
      for (int32_t i = 0; i < aSource.Count(); ++i)
        if (masters.FindByLayer(aSource.Items(i).Master(), master))
          ForceMaster(master, false).Value().Assign(aSource.Items(i).Value());
      return;
    }
    // A value of many layers (a device of many regions): the font's
    // masters and the layers made are found by maps, not by a search of
    // each list for every layer, which made a copy quadratic in its layers.
    std::unordered_map<const TBaseLayer*, TFontMaster*> fontMasters;
    fontMasters.reserve(static_cast<size_t>(masters.Count()));
    for (int32_t i = 0; i < masters.Count(); ++i) fontMasters.emplace(&masters.Items(i), &masters.Items(i));
    std::unordered_map<const TFontMaster*, TGPOSValueLayerMasterPrimary*> made;
    made.reserve(static_cast<size_t>(aSource.Count()));
    TVarTupleIndex::CountSearchWork(int64_t{masters.Count()} + aSource.Count());
    for (int32_t i = 0; i < aSource.Count(); ++i) {
      const auto known = fontMasters.find(aSource.Items(i).Master());
      if (known == fontMasters.end()) continue;
      // A reference into the map, so setting it records the new layer. If two source layers name
      // the same master they share one layer and the later value wins, just as ForceMaster gives
      // in the short path.
      TGPOSValueLayerMasterPrimary*& layer = made[known->second];
      if (layer == nullptr) layer = &Add(std::make_unique<TGPOSValueLayerMasterPrimary>(known->second));
      layer->Value().Assign(aSource.Items(i).Value());
    }
    return;
  }
  // Two fonts with a single master each need no matching names: the one value goes to the default
  // master.
  if (masters.Count() == 1 && aSource.FontContainer().FontMasters().Count() == 1 && aSource.Count() == 1) {
    ForceMaster(DefaultFontMaster(), false).Value().Assign(aSource.Items(0).Value());
    return;
  }
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    const TFontMaster* sourceMaster = aSource.Items(i).Master();
    if (sourceMaster != nullptr && masters.FindByName(sourceMaster->Name(), master))
      ForceMaster(master, false).Value().Assign(aSource.Items(i).Value());
  }
}

// Reads the values and then the device offsets, two bytes for each bit set in aFields; absent ones
// take no bytes and count as 0. With vfXAdvance and vfXAdvDevice the record is four bytes. The
// stream ends just after the record in either kind of font.
void TGPOSValueLayers::ReadValueRecord(TStream& aStream, int64_t aParentTableStartPos, TValueFormats aFields,
                                       TGPOSValueDeltaMemo* aDeltas) {
  // Fetched before anything is cleared, so a font without a default master raises with the list
  // unchanged.
  TFontMaster* defaultMaster = DefaultFontMaster();
  // A layout table holds many records: one edit each.
  const TValueListEditedOnce filling(*this);
  Clear();
  int16_t values[4] = {};
  for (int32_t f = 0; f < 4; ++f)
    if (aFields.Contains(kValueFields[f])) values[f] = ReadInt16BE(aStream);
  TOTGPOSValue& value = AddMaster(defaultMaster).Value();
  for (int32_t f = 0; f < 4; ++f) value.SetValueByFormat(kValueFields[f], values[f]);

  uint16_t offsets[4] = {};
  for (int32_t f = 0; f < 4; ++f)
    if (aFields.Contains(kValueDeviceBits[f])) offsets[f] = ReadUInt16BE(aStream);
  TFontContainer& font = FontContainer();
  if (!font.IsVariable()) return;

  // The device tables lie elsewhere in the stream; the position is kept here and set again at the
  // end, so the caller can read the next record.
  const int64_t recordEnd = aStream.Position();
  TVarValValueRecordList records;
  for (int32_t f = 0; f < 4; ++f) ProcessVarValValue(aStream, aParentTableStartPos, offsets[f], kValueDeviceBits[f], records, aDeltas);
  // The layers added for regions hold no value yet, and deltas are relative to the default, so the
  // default value must be in place before any delta is added. This also has to follow all four
  // device tables, as each may add layers.
  LayersToDefault();
  TItemVariationStore& store = font.ItemVariationStore();
  for (int32_t r = 0; r < records.Count(); ++r) {
    const TVarValValueRecord& record = records.Items(r);
    const TValueFormat field = FieldOfDevice(record.ValueFormat);
    for (int32_t i = 0; i < Count(); ++i) {
      TOTGPOSValue& layerValue = Items(i).Value();
      // One delta per layer and varying field: with a default XAdvance of 500 and a delta of -20
      // at a layer's tuple, that layer gets 480. Each device bit makes at most one record, so no
      // field is adjusted twice.
      const int32_t delta = TGPOSValueDeltaMemo::DeltaOf(aDeltas, store, Items(i).BaseLayer()->Tuple(),
                                                         record.deltaSetOuterIndex, record.deltaSetInnerIndex);
      if (delta != 0) layerValue.SetValueByFormat(field, layerValue.ValueByFormat(field) + delta);
    }
  }
  aStream.SetPosition(recordEnd);
}

// Notes which delta row a device offset names and adds layers for the masters of its regions; the
// deltas themselves are applied later by ReadValueRecord. It moves the stream, which the caller
// puts back.
void TGPOSValueLayers::ProcessVarValValue(TStream& aStream, int64_t aParentTableStartPos, uint16_t aOffset,
                                          TValueFormat aDeviceBit, TVarValValueRecordList& aRecords,
                                          TGPOSValueDeltaMemo* aDeltas) {
  // Offset 0 means there is no device table, including for device bits absent from the record.
  if (aOffset == 0) return;
  aStream.SetPosition(aParentTableStartPos + aOffset);
  const uint16_t outer = ReadUInt16BE(aStream);
  const uint16_t inner = ReadUInt16BE(aStream);
  const uint16_t deltaFormat = ReadUInt16BE(aStream);
  // Formats 1 to 3 are hinting deltas, which a variable value ignores.
  if (deltaFormat != 0x8000) return;
  // Added before the regions are looked up, so the row's deltas are still asked for when it has no
  // regions and no layer is added.
  TVarValValueRecord& record = aRecords.Add(std::make_unique<TVarValValueRecord>());
  record.deltaSetOuterIndex = outer;
  record.deltaSetInnerIndex = inner;
  record.ValueFormat = aDeviceBit;

  std::vector<TFontMaster*> found;
  ForceRegionMasters(FontContainer(), outer, found, aDeltas);
  if (found.empty()) return;
  if (static_cast<size_t>(Count()) + found.size() <= kSearchedLayers) {
    // A few layers (as a real font's records have) are searched.
    for (TFontMaster* master : found) {
      int32_t i = 0;
      while (i < Count() && Items(i).Master() != master) ++i;
      TVarTupleIndex::CountSearchWork(i + 1);
      if (i == Count()) AddMaster(master);
    }
    return;
  }
  std::unordered_set<const TFontMaster*> layered;
  for (int32_t i = 0; i < Count(); ++i) layered.insert(Items(i).Master());
  // The insert succeeds just once per master, so neither a layer already present nor a master
  // repeated in found is added twice.
  for (TFontMaster* master : found)
    if (layered.insert(master).second) AddMaster(master);
}

// Replaces aFound with one master per region of the row, in the order of the regions, making those
// the font lacks. Two regions may give the same master, so callers check for duplicates.
void TGPOSValueLayers::ForceRegionMasters(TFontContainer& aFont, int32_t aOuter, std::vector<TFontMaster*>& aFound,
                                          TGPOSValueDeltaMemo* aDeltas) {
  // Many records may name one device row: its regions' masters are found
  // once for the reading (a row's regions gathered, and each master
  // looked up, again for every record grew with records x regions), and
  // each later record walks the masters kept.
  if (aDeltas != nullptr)
    if (const std::vector<TFontMaster*>* kept = aDeltas->ForcedMasters(aFont.ItemVariationStore(), aOuter)) {
      aFound = *kept;
      TWorkMeter::Charge(wkVisit, static_cast<int64_t>(aFound.size()), TWorkStep::DeviceRegions);
      return;
    }
  TVarTupleRefs tuples;
  aFont.ItemVariationStore().ApplicableTuples(aOuter, tuples);
  aFound.assign(static_cast<size_t>(tuples.Count()), nullptr);
  if (tuples.Count() == 0) return;
  TWorkMeter::Charge(wkVisit, tuples.Count(), TWorkStep::DeviceRegions);
  // Many records may name one device table of many regions: the masters
  // and a list's layers are found by sets made for the call (what a
  // search would find), not by a search per region. Forcing a master
  // neutralises the tuple it is given: copies, not the store's regions.
  TFontMasters& fontMasters = aFont.FontMasters();
  std::vector<TVarTuple> places(aFound.size());
  bool missing = false;
  {
    // A finder made here ends with this block, before the batch below adds masters; the second
    // lookup takes its finder anew.
    std::optional<TFontMasterFinder> local;
    const TFontMasterFinder& masters = TFontMasterFinder::Use(fontMasters, local);
    for (size_t i = 0; i < places.size(); ++i) {
      places[i].Assign(*tuples.Items(static_cast<int32_t>(i)));
      fontMasters.VariationAxes().NeutralizeTuple(places[i]);
      aFound[i] = masters.Find(places[i]);
      missing = missing || aFound[i] == nullptr;
    }
  }
  if (missing) {
    // The masters missing (at the first record of the regions) are made in
    // one batch, which solves the metric interpolation once for them all.
    fontMasters.ForceMasters(tuples, true);
    std::optional<TFontMasterFinder> local;
    TFontMasterFinder& masters = TFontMasterFinder::Use(fontMasters, local);
    // All places are looked up again, not just the missing ones, so aFound is filled completely
    // from the state after the batch.
    for (size_t i = 0; i < places.size(); ++i) aFound[i] = &masters.ForceMaster(places[i], false);
  }
  if (aDeltas != nullptr) aDeltas->KeepForcedMasters(aFont.ItemVariationStore(), aOuter, aFound);
}

// Walks a record as ReadValueRecord does and leaves the stream at the same place, but just makes
// the font's masters and touches no value list. The plain values are read merely to step over
// them.
void TGPOSValueLayers::ForceValueRecordMasters(TFontContainer& aFont, TStream& aStream, int64_t aParentTableStartPos,
                                               TValueFormats aFields, TGPOSValueDeltaMemo* aDeltas) {
  for (int32_t f = 0; f < 4; ++f)
    if (aFields.Contains(kValueFields[f])) ReadInt16BE(aStream);
  uint16_t offsets[4] = {};
  for (int32_t f = 0; f < 4; ++f)
    if (aFields.Contains(kValueDeviceBits[f])) offsets[f] = ReadUInt16BE(aStream);
  if (!aFont.IsVariable()) return;
  const int64_t recordEnd = aStream.Position();
  std::vector<TFontMaster*> found;
  for (const uint16_t offset : offsets) {
    if (offset == 0) continue;
    aStream.SetPosition(aParentTableStartPos + offset);
    const uint16_t outer = ReadUInt16BE(aStream);
    ReadUInt16BE(aStream);
    if (ReadUInt16BE(aStream) != 0x8000) continue;
    // With a memo, a row already kept is not walked again; without one, each offset is processed.
    if (aDeltas == nullptr || aDeltas->ForcedMasters(aFont.ItemVariationStore(), outer) == nullptr)
      ForceRegionMasters(aFont, outer, found, aDeltas);
  }
  aStream.SetPosition(recordEnd);
}

// ---- TGPOSValueDeltaMemo

namespace {

// The store takes part by its address, so a hash has meaning only while that store lives. Doubles
// are mixed by their bits, as FindKept compares them: 0.0 and -0.0 are different keys.
uint64_t DeltaMemoHash(const TItemVariationStore& aStore, const TVarTuple& aTuple, int32_t aOuter, int32_t aInner) {
  uint64_t hash = reinterpret_cast<uintptr_t>(&aStore);
  const auto mix = [&hash](uint64_t aValue) {
    hash = (hash ^ aValue) * 0x9E3779B97F4A7C15ULL;
    // Slots are chosen by the low bits, so the high half is folded into them after each
    // multiplication.
    hash ^= hash >> 32;
  };
  mix(static_cast<uint32_t>(aOuter));
  mix(static_cast<uint32_t>(aInner));
  mix(static_cast<uint64_t>(aTuple.Count()));
  for (const double v : aTuple) mix(std::bit_cast<uint64_t>(v));
  return hash;
}

}  // namespace

// A kept delta is never refreshed, so the store's deltas must stay the same while the memo is in
// use.
int32_t TGPOSValueDeltaMemo::Delta(TItemVariationStore& aStore, const TVarTuple& aTuple, int32_t aOuter,
                                   int32_t aInner) {
  const uint64_t hash = DeltaMemoHash(aStore, aTuple, aOuter, aInner);
  if (const TKeptDelta* kept = FindKept(hash, aStore, aTuple, aOuter, aInner)) return kept->Delta;
  const int32_t delta = aStore.GetDelta(aTuple, aOuter, aInner);
  Keep(hash, aStore, aTuple, aOuter, aInner, delta);
  return delta;
}

// Lets callers pass on a memo that may be nullptr; the result is the same and only the repeated
// work differs.
int32_t TGPOSValueDeltaMemo::DeltaOf(TGPOSValueDeltaMemo* aMemo, TItemVariationStore& aStore, const TVarTuple& aTuple,
                                     int32_t aOuter, int32_t aInner) {
  return aMemo != nullptr ? aMemo->Delta(aStore, aTuple, aOuter, aInner) : aStore.GetDelta(aTuple, aOuter, aInner);
}

// nullptr means the row was not kept, which is different from a kept empty vector. The masters are
// plain pointers and must outlive the memo's use.
const std::vector<TFontMaster*>* TGPOSValueDeltaMemo::ForcedMasters(const TItemVariationStore& aStore,
                                                                    int32_t aOuter) const {
  const auto kept = fForcedMasters.find({&aStore, aOuter});
  return kept == fForcedMasters.end() ? nullptr : &kept->second;
}

void TGPOSValueDeltaMemo::KeepForcedMasters(const TItemVariationStore& aStore, int32_t aOuter,
                                            const std::vector<TFontMaster*>& aMasters) {
  fForcedMasters.insert_or_assign({&aStore, aOuter}, aMasters);
}

// Open addressing with linear probing: a slot holds the index in fKept plus 1, and 0 marks a free
// slot and ends the search. Keep leaves at least half the slots free, so the loop comes to an end.
const TGPOSValueDeltaMemo::TKeptDelta* TGPOSValueDeltaMemo::FindKept(uint64_t aHash, const TItemVariationStore& aStore,
                                                                     const TVarTuple& aTuple, int32_t aOuter,
                                                                     int32_t aInner) const {
  if (fSlots.empty()) return nullptr;
  const size_t mask = fSlots.size() - 1;
  for (size_t slot = aHash & mask; fSlots[slot] != 0; slot = (slot + 1) & mask) {
    const TKeptDelta& kept = fKept[static_cast<size_t>(fSlots[slot] - 1)];
    if (kept.Store != &aStore || kept.Outer != aOuter || kept.Inner != aInner || kept.Count != aTuple.Count())
      continue;
    // First is an index and not a pointer, because fBits moves when it grows. The tuple lengths
    // were found equal above, so the comparison stays within this key's bits.
    const uint64_t* bits = fBits.data() + kept.First;
    bool same = true;
    for (const double v : aTuple) same = same && std::bit_cast<uint64_t>(v) == *bits++;
    if (same) return &kept;
  }
  return nullptr;
}

// Expects a key that FindKept did not find; it does not check for duplicates itself.
void TGPOSValueDeltaMemo::Keep(uint64_t aHash, const TItemVariationStore& aStore, const TVarTuple& aTuple,
                               int32_t aOuter, int32_t aInner, int32_t aDelta) {
  // fBits.size() has to be taken before the tuple's bits are appended, as it is where they begin.
  fKept.push_back({&aStore, aOuter, aInner, fBits.size(), aTuple.Count(), aDelta, aHash});
  for (const double v : aTuple) fBits.push_back(std::bit_cast<uint64_t>(v));
  // Keeps the table at most half full: 32 deltas fit in 64 slots, and the 33rd makes 66 > 64 and
  // doubles them to 128. The size stays a power of two, which the mask needs.
  if (2 * fKept.size() > fSlots.size()) {
    // Twice the slots (64 at first), every kept delta entered again.
    fSlots.assign(std::max<size_t>(64, 2 * fSlots.size()), 0);
    const size_t mask = fSlots.size() - 1;
    for (size_t k = 0; k < fKept.size(); ++k) {
      // The hash kept with each delta places it again without going back to its tuple.
      size_t slot = fKept[k].Hash & mask;
      while (fSlots[slot] != 0) slot = (slot + 1) & mask;
      fSlots[slot] = static_cast<int32_t>(k + 1);
    }
    return;
  }
  const size_t mask = fSlots.size() - 1;
  size_t slot = aHash & mask;
  while (fSlots[slot] != 0) slot = (slot + 1) & mask;
  // The new delta is the last in fKept, so the size is already its index plus 1.
  fSlots[slot] = static_cast<int32_t>(fKept.size());
}

// This form has a single value with neither count nor master index. The layer is appended; the
// list is not cleared here.
void TGPOSValueLayers::LoadFromStreamLL13(TStream& aStream) {
  AddMaster(DefaultFontMaster()).Value().LoadFromStreamLL14(aStream);
}

void TGPOSValueLayers::LoadFromStreamLL14(TStream& aStream) {
  const int32_t count = ReadInt32(aStream);
  // Each layer takes at least 12 bytes, 4 for the master index and 8 for the value. The check
  // comes before Clear, so a count that is refused leaves the list as it was.
  CheckStreamCount(aStream, count, 12);
  TFontMasters& masters = FontContainer().FontMasters();
  Clear();
  for (int32_t i = 0; i < count; ++i) {
    TFontMaster& master = masters.Items(ReadInt32(aStream));
    // A master index that occurs twice gives one layer with the later value.
    ForceMaster(&master, false).Value().LoadFromStreamLL14(aStream);
  }
}

void TGPOSValueLayers::SaveToStreamLL14(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    const TFontMaster* master = Items(i).Master();
    // Masters are stored by position, so the font must have them in the same order when the list
    // is read back; -1 stands for a layer without a master.
    WriteInt32(aStream, master != nullptr ? master->ItemIndex() : -1);
    Items(i).Value().SaveToStreamLL14(aStream);
  }
}

}  // namespace quillane
