/*
 * Keeps one set's anchor positions per font master and computes those that are not stored.
 * FindByLayer matches masters by object identity and, in a long list, uses an index checked
 * against the list's edit counter. An instance refers to the stored layer when that one qualifies;
 * otherwise it runs a prepared interpolator over the stored layers and owns the result. The
 * forcing methods and Reinterpolate put computed anchors into the list. Assign, saving and loading
 * identify a master by its position instead, so the font's masters must be in place first.
 */
#include "font/glyph/anchor_layers.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>

#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/primitives/font_records.h"
#include "font/variation/base_layer.h"
#include "font/variation/font_masters.h"
#include "font/variation/interpolators.h"
#include "font/variation/master_reference_list.h"
#include "font/variation/project_streams.h"
#include "rtl/work_meter.h"

namespace quillane {

// Defined here because the conversion to TBaseLayer* needs the full TFontMaster type, which the
// header only declares.
TBaseLayer* TVarAnchorLayerPrimary::BaseLayer() const { return fMaster; }

TVarAnchorLayerIntermediate::TVarAnchorLayerIntermediate(const TVarTuple& aTuple)
    : fLayer(std::make_unique<TLayerInterpolated>(aTuple)) {}

// The unique_ptr member can only be destroyed where TLayerInterpolated is a complete type, hence
// not in the header.
TVarAnchorLayerIntermediate::~TVarAnchorLayerIntermediate() = default;

TBaseLayer* TVarAnchorLayerIntermediate::BaseLayer() const { return fLayer.get(); }

TVarAnchorLayerInstance::TVarAnchorLayerInstance(TVarAnchorLayers& aLayers, TBaseLayer& aLayer) {
  // A layer that is being recomputed (Ignore) does not answer for itself;
  // neither does one without a valid anchor.
  if (aLayer.Enabled()) {
    TVarAnchorLayerPrimary* found = aLayers.FindByLayer(&aLayer);
    // Failing any of these tests falls through to interpolation, so a stored layer holding nothing
    // but NULL entries is treated like a missing one.
    if (found != nullptr && !found->Ignore() && found->Anchors().ContainsExistingAnchors()) {
      fLayer = found;
      return;
    }
  }
  fOwnedLayer = std::make_unique<TVarAnchorLayerInterpolated>(aLayer.Tuple());
  TAnchorLayerInterpolator interpolator(&aLayers.FontContainer().VariationAxes(), aLayers);
  // DoPrepare has to come before Generate. This interpolator serves a single instance; to fill
  // several masters, ForceIntersections shares one instead.
  interpolator.DoPrepare();
  interpolator.Generate(*fOwnedLayer);
  fLayer = fOwnedLayer.get();
}

TVarAnchorLayerInstance::TVarAnchorLayerInstance(TBaseLayer& aLayer)
    : fOwnedLayer(std::make_unique<TVarAnchorLayerInterpolated>(aLayer.Tuple())) {
  // No interpolator runs here, so the anchor list stays as constructed, while BaseLayer still
  // gives the right location.
  fLayer = fOwnedLayer.get();
}

TVarAnchorLayerInstance::~TVarAnchorLayerInstance() = default;

namespace {

// Lists up to this long are scanned: most anchors have a layer or two.
constexpr int32_t kScannedLayers = 8;

}  // namespace

// Holds plain pointers to layers the list owns, so an entry may be followed only while At equals
// the list's edit generation; after a deletion it could dangle.
struct TVarAnchorLayers::TLayerIndex {
  bool Valid = false;
  // The generation of the list's edits the index was made at.
  uint64_t At = 0;
  std::unordered_map<const TBaseLayer*, TVarAnchorLayerPrimary*> First;
};

TVarAnchorLayers::TVarAnchorLayers(TOpenTypeFeatureSet* aFeatureSet) : fFeatureSet(aFeatureSet) {
  // Has the base list count its edits in fEdits. Without this FindByLayer could not tell that its
  // index is stale.
  CountEditsIn(&fEdits);
}

TVarAnchorLayers::~TVarAnchorLayers() = default;

TFontContainer& TVarAnchorLayers::FontContainer() const {
  if (fFeatureSet == nullptr || fFeatureSet->FontContainer() == nullptr)
    RaiseFontException("The anchor layers belong to no font");
  return *fFeatureSet->FontContainer();
}

TFontMasters& TVarAnchorLayers::Masters() const { return FontContainer().FontMasters(); }

namespace {

TFontMaster& RequireMaster(TFontMaster* aMaster) {
  if (aMaster == nullptr) RaiseFontException("An anchor layer needs a master");
  return *aMaster;
}

}  // namespace

// The interpolator refers to this object and must not outlive it.
std::unique_ptr<TAnchorLayerInterpolator> TVarAnchorLayers::PreparedInterpolator() {
  auto interpolator = std::make_unique<TAnchorLayerInterpolator>(&FontContainer().VariationAxes(), *this);
  interpolator->DoPrepare();
  return interpolator;
}

std::unique_ptr<TVarAnchorLayerPrimary> TVarAnchorLayers::ComputedLayer(TFontMaster* aMaster,
                                                                      TAnchorLayerInterpolator& aInterpolator) {
  auto layer = std::make_unique<TVarAnchorLayerPrimary>(aMaster);
  aInterpolator.Generate(*layer);
  return layer;
}

TVarAnchorLayerPrimary* TVarAnchorLayers::FindByLayer(const TBaseLayer* aLayer) const {
  // With 8 layers the list is still scanned; the ninth makes the next lookup build the index.
  if (Count() > kScannedLayers) {
    if (fIndex == nullptr) fIndex = std::make_unique<TLayerIndex>();
    if (!fIndex->Valid || fIndex->At != fEdits.Value()) {
      assert(!fEdits.UsedByAnotherThread());
      fIndex->First.clear();
      // emplace keeps the first layer of a master.
      for (int32_t i = 0; i < Count(); ++i) fIndex->First.emplace(Items(i).BaseLayer(), &Items(i));
      TWorkMeter::Charge(wkIndexEntry, Count(), TWorkStep::AnchorLayers);
      // Set after the filling: should an insertion throw, the index still counts as out of date
      // and the next lookup builds it again.
      fIndex->At = fEdits.Value();
      fIndex->Valid = true;
    }
    TWorkMeter::Charge(wkVisit, 1, TWorkStep::AnchorLayers);
    const auto found = fIndex->First.find(aLayer);
    return found == fIndex->First.end() ? nullptr : found->second;
  }
  int32_t i = 0;
  while (i < Count() && Items(i).BaseLayer() != aLayer) ++i;
  // Counts the layers looked at: a hit at position 2 charges 3, a miss in a list of 5 charges 5.
  TWorkMeter::Charge(wkVisit, i < Count() ? i + 1 : i, TWorkStep::AnchorLayers);
  return i < Count() ? &Items(i) : nullptr;
}

// Scans by position in the master list, not by identity. Each layer reached must have a master, as
// it is dereferenced unchecked.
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
  RequireMaster(aMaster);
  if (TVarAnchorLayerPrimary* layer = FindByLayer(aMaster)) return *layer;
  TWorkMeter::Charge(wkObject, 1, TWorkStep::AnchorLayers);
  auto layer = std::make_unique<TVarAnchorLayerPrimary>(aMaster);
  // Computed before the new layer joins the list, so it cannot be a source for itself. The
  // temporary instance lives until Assign has copied its anchors.
  if (aInterpolate && Count() > 0) layer->Anchors().Assign(InstanceNeededEx(*aMaster)->Layer().Anchors());
  // Taken right before Add, so that a difference of exactly 1 proves the append was the sole edit.
  // With the index made at 40 and the list now at 41, adding one entry is enough; otherwise the
  // next indexed lookup rebuilds it. Loading hundreds of layers thus avoids a full rebuild per
  // layer.
  const uint64_t before = fEdits.Value();
  TVarAnchorLayerPrimary& added = Add(std::move(layer));
  // The master had no layer, so the one appended is its first: an index up
  // to date before the append takes it in, instead of being made again.
  if (fIndex != nullptr && fIndex->Valid && fIndex->At == before && fEdits.Value() == before + 1) {
    fIndex->First.emplace(aMaster, &added);
    fIndex->At = fEdits.Value();
  }
  return added;
}

// The fallback to the first layer means the result need not belong to the default master; callers
// that depend on that must check.
TVarAnchorLayerPrimary* TVarAnchorLayers::DefaultMaster() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Master() != nullptr && Items(i).Master()->IsDefault()) return &Items(i);
  return Count() > 0 ? &Items(0) : nullptr;
}

std::unique_ptr<TVarAnchorLayerInstance> TVarAnchorLayers::InstanceNeededEx(TBaseLayer& aLayer) {
  return std::make_unique<TVarAnchorLayerInstance>(*this, aLayer);
}

// Unlike ForceMaster, this interpolates even when there are no layers yet. An existing layer is
// left as it is, even if empty.
void TVarAnchorLayers::ForceDefault(TFontMaster* aMaster) {
  RequireMaster(aMaster);
  if (FindByLayer(aMaster) != nullptr) return;
  Add(ComputedLayer(aMaster, *PreparedInterpolator()));
}

void TVarAnchorLayers::ForceIntersections() {
  // The interpolator holds the sources of the start; added layers are none.
  const std::unique_ptr<TAnchorLayerInterpolator> interpolator = PreparedInterpolator();
  TFontMasters& masters = Masters();
  for (int32_t i = 0; i < masters.Count(); ++i) {
    TFontMaster* master = &masters.Items(i);
    if (FindByLayer(master) == nullptr) Add(ComputedLayer(master, *interpolator));
  }
}

// Both branches go through an instance. For an existing layer the Ignore flag makes that instance
// compute an owned copy, so Assign does not read from the list it is writing. The flag is cleared
// on failure too, or the layer would stay out of later interpolation.
TVarAnchorLayerPrimary& TVarAnchorLayers::Reinterpolate(TFontMaster* aMaster) {
  TFontMaster& master = RequireMaster(aMaster);
  TVarAnchorLayerPrimary* found = FindByLayer(aMaster);
  if (found == nullptr) {
    auto layer = std::make_unique<TVarAnchorLayerPrimary>(aMaster);
    layer->Anchors().Assign(InstanceNeededEx(master)->Layer().Anchors());
    return Add(std::move(layer));
  }
  found->SetIgnore(true);
  try {
    // Ignored, the layer is computed from the others, never read back.
    found->Anchors().Assign(InstanceNeededEx(master)->Layer().Anchors());
  } catch (...) {
    found->SetIgnore(false);
    throw;
  }
  found->SetIgnore(false);
  return *found;
}

// Runs backwards so that a deletion does not shift the layers still to be visited, and goes
// through the whole list, so several layers of one master all go.
void TVarAnchorLayers::DeleteMaster(const TBaseLayer* aMaster) {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).BaseLayer() == aMaster) Delete(i);
}

// A layer without a master counts as not default and goes too. If the default master has no layer,
// the list ends up empty.
void TVarAnchorLayers::DeleteVarLayers() {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).Master() == nullptr || !Items(i).Master()->IsDefault()) Delete(i);
}

void TVarAnchorLayers::Compact() {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    // Must precede the count test: a list of NULL entries alone has a count above 0 until it is
    // compacted.
    Items(i).Anchors().Compact();
    if (Items(i).Anchors().Count() == 0) Delete(i);
  }
}

void TVarAnchorLayers::Assign(const TVarAnchorLayers& aSource) {
  // Clear would otherwise destroy the source before it is copied.
  if (&aSource == this) return;
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i) {
    const TVarAnchorLayerPrimary& source = aSource.Items(i);
    // A source layer at master position 2 lands on this font's master 2, whatever that master is.
    // A position this font lacks raises, with the old layers already gone and the earlier ones
    // copied.
    ForceByItemIndex(source.Master()->ItemIndex()).Anchors().Assign(source.Anchors());
  }
}

// Masters are not compared, and order counts: the same layers in another order do not match unless
// their anchors happen to agree.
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

// Deletes no layer, even one left without anchors; Compact does that.
void TVarAnchorLayers::RemoveInheritedAnchors() {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Anchors().RemoveInheritedAnchors();
}

void TVarAnchorLayers::ReferenceAnchor(int32_t aComponentIndex) {
  for (int32_t i = 0; i < Count(); ++i) Items(i).Anchors().ReferenceAnchor(aComponentIndex);
}


void TVarAnchorLayers::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    // The position is written as it is now, so reading needs a master list in the same order.
    WriteInt32(aStream, Items(i).Master()->ItemIndex());
    Items(i).Anchors().SaveToStreamLL14(aStream);
  }
}

void TVarAnchorLayers::LoadFromStreamLL14(TStream& aStream) {
  Clear();
  // A master position and an anchor count per layer.
  const int32_t count = ReadStreamCount(aStream, 8);
  for (int32_t i = 0; i < count; ++i) {
    NeedStreamBytes(aStream, 4);
    TFontMaster& master = Masters().Items(ReadInt32(aStream));
    // Made without interpolation, as the anchors come from the stream. A master position that
    // occurs twice reads into the same layer, since ForceMaster finds the first one.
    ForceMaster(&master, false).Anchors().LoadFromStreamLL14(aStream);
  }
}

}  // namespace quillane
