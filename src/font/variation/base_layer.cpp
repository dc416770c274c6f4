/*
 * Implements what layers at a place of the design space share: resizing their tuple with the axes,
 * ordering, and telling masters, the default and visible ones apart. TBaseLayerInstance keeps
 * either a reference to a layer or an owned interpolated copy, and its axis edits reach only the
 * copy. The metric records keep their numbers in one array laid out like the tag table, so lookup
 * by tag, by index and by stream entry all end at the same slot. Loading parses first and stores
 * afterwards.
 */
#include "font/variation/base_layer.h"

#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "font/variation/font_masters.h"
#include "rtl/sysutils.h"

namespace quillane {

// A position found in this table is used directly as an index into fValues, so the order must stay
// that of TVariationMetricIndex: "xhgt" stands at 14, as vmXhgt does. Streams name the tags and do
// not depend on the order.
const std::array<TTag, cVariationMetricCount> cVariationMetricTags = {
    "hasc", "hdsc", "hlgp", "hcla", "hcld", "vasc", "vdsc", "vlgp", "hcrs", "hcrn",
    "hcof", "vcrs", "vcrn", "vcof", "xhgt", "cpht", "sbxs", "sbys", "sbxo", "sbyo",
    "spxs", "spys", "spxo", "spyo", "strs", "stro", "unds", "undo", "gsp0", "gsp1",
    "gsp2", "gsp3", "gsp4", "gsp5", "gsp6", "gsp7", "gsp8", "gsp9"};

namespace {

int32_t LayerOrderSign(int64_t aValue) { return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0); }

template <class List>
void MoveEntry(List& aList, int32_t aFrom, int32_t aTo) {
  // The value is copied out before Delete removes its slot, and aTo counts in the shortened list:
  // moving 0 to 2 in (a, b, c) gives (b, c, a).
  const auto value = aList.Get(aFrom);
  aList.Delete(aFrom);
  aList.Insert(aTo, value);
}

int32_t MetricIndexOf(const TTag& aTag) {
  for (int32_t i = 0; i < cVariationMetricCount; ++i)
    if (cVariationMetricTags[static_cast<size_t>(i)] == aTag) return i;
  return -1;
}

}  // namespace

// ---- TBaseLayer

void TBaseLayer::AddVariationAxis(int32_t aIndex) {
  // TFontMasters resizes a master's tuple together with its coordinates; doing it here too would
  // insert the axis twice.
  if (IsMaster()) return;
  if (aIndex < 0)
    Tuple().Add(0);
  else
    Tuple().Insert(aIndex, 0);
}

void TBaseLayer::DeleteVariationAxis(int32_t aIndex) {
  if (!IsMaster()) Tuple().Delete(aIndex);
}

void TBaseLayer::MoveVariationAxis(int32_t aIndexFrom, int32_t aIndexTo) {
  if (!IsMaster()) MoveEntry(Tuple(), aIndexFrom, aIndexTo);
}

int32_t TBaseLayer::Compare(const TBaseLayer& aBaseLayer) const {
  const int32_t byTuple = LayerOrderSign(CompareVarTuples(Tuple(), aBaseLayer.Tuple()));
  if (byTuple != 0) return byTuple;
  return LayerOrderSign(CompareStr(Name(), aBaseLayer.Name()));
}

bool TBaseLayer::IsMaster() const {
  const TLayerType type = LayerType();
  return type == ltPrimaryMaster || type == ltIntermediateMaster;
}

TFontMaster* TBaseLayer::AsMaster() {
  return const_cast<TFontMaster*>(static_cast<const TBaseLayer*>(this)->AsMaster());
}

const TFontMaster* TBaseLayer::AsMaster() const {
  // This asks for the object's class, not its LayerType(), unlike IsMaster().
  const auto* master = dynamic_cast<const TFontMaster*>(this);
  if (master == nullptr) throw Exception("Error TBaseLayer.GetAsMaster but no master!");
  return master;
}

bool TBaseLayer::IsDefault() const {
  const auto* master = dynamic_cast<const TFontMaster*>(this);
  // IsDefault() is not virtual in TBaseLayer, so the call has to go through the TFontMaster
  // pointer to reach the master's own answer, which asks the owning list.
  return master != nullptr && IsMaster() && master->IsDefault();
}

bool TBaseLayer::IsVisible() const {
  const auto* master = dynamic_cast<const TFontMaster*>(this);
  return master != nullptr && IsMaster() && master->Visible();
}

// ---- TLayerInterpolated

TLayerInterpolated::TLayerInterpolated(const TVarTuple& aTuple) { fTuple->Assign(aTuple); }

// ---- TBaseLayerInstance

void TBaseLayerInstance::SetLayer(TBaseLayer* aLayer) {
  if (aLayer != nullptr && aLayer->LayerType() == ltInterpolated) {
    SetInstance(aLayer->Tuple());
    return;
  }
  // An owned layer is always interpolated and aLayer is not, so the layer freed here cannot be the
  // one about to be held. A null aLayer leaves the instance empty.
  fOwnedLayer.reset();
  fOwnsLayer = false;
  fLayer = aLayer;
}

void TBaseLayerInstance::SetInstance(const TVarTuple& aTuple) {
  // The tuple may belong to the layer that is about to be freed.
  auto layer = std::make_unique<TLayerInterpolated>(aTuple);
  // The raw pointer is taken before the move empties the local one; the assignment after it frees
  // the former owned layer.
  fLayer = layer.get();
  fOwnedLayer = std::move(layer);
  fOwnsLayer = true;
}

void TBaseLayerInstance::Assign(const TBaseLayerInstance& aSource) {
  if (&aSource == this) return;
  // An owned layer is copied so that each instance frees its own; sharing the pointer would leave
  // one of them dangling.
  if (aSource.fOwnsLayer)
    SetInstance(aSource.fLayer->Tuple());
  else
    SetLayer(aSource.fLayer);
}

bool TBaseLayerInstance::Matches(const TBaseLayer* aLayer) const {
  // Two missing layers match each other; a missing one matches no layer.
  if (fLayer == nullptr || aLayer == nullptr) return fLayer == aLayer;
  if (fLayer->LayerType() != aLayer->LayerType()) return false;
  if (aLayer->LayerType() == ltInterpolated) return fLayer->Tuple().Equals(aLayer->Tuple());
  return fLayer == aLayer;
}

void TBaseLayerInstance::AddVariationAxis(int32_t aIndex) {
  // A layer held by reference is resized by whoever owns it, but nobody else knows of the owned
  // copy.
  if (fOwnsLayer) fLayer->AddVariationAxis(aIndex);
}

void TBaseLayerInstance::DeleteVariationAxis(int32_t aIndex) {
  if (fOwnsLayer) fLayer->DeleteVariationAxis(aIndex);
}

void TBaseLayerInstance::MoveVariationAxis(int32_t aIndexFrom, int32_t aIndexTo) {
  if (fOwnsLayer) fLayer->MoveVariationAxis(aIndexFrom, aIndexTo);
}

// ---- TVariationMetrics

TVariationMetrics::TVariationMetrics() {
  // A new record therefore differs from a cleared one, whose rises are 0.
  fValues[vmHcrs] = 1;
  fValues[vmVcrs] = 1;
}

int32_t TVariationMetrics::Value(const TTag& aTag) const {
  const int32_t index = MetricIndexOf(aTag);
  // An unknown tag and a stored 0 give the same answer.
  return index < 0 ? 0 : fValues[static_cast<size_t>(index)];
}

void TVariationMetrics::ProcessDelta(const TTag& aTag, int32_t aDelta) {
  const int32_t index = MetricIndexOf(aTag);
  if (index >= 0) ProcessDeltaAt(static_cast<TVariationMetricIndex>(index), aDelta);
}

int32_t TVariationMetrics::GetGasp(int32_t aIndex) const {
  // The ten gasp values lie side by side from vmGsp0 (28) to vmGsp9 (37), so a number beyond 9
  // would run off the array.
  if (aIndex < 0 || aIndex > 9) return 0;
  return fValues[static_cast<size_t>(vmGsp0 + aIndex)];
}

void TVariationMetrics::SetGasp(int32_t aIndex, int32_t aValue) {
  if (aIndex < 0 || aIndex > 9) return;
  fValues[static_cast<size_t>(vmGsp0 + aIndex)] = aValue;
}

void TVariationMetrics::LoadFromProjectStream(TStream& aStream) {
  if (aStream.Size() - aStream.Position() < 4) throw EReadError("Stream read error");
  const int32_t count = ReadInt32(aStream);
  // An entry takes 8 bytes. The product is formed in 64 bits so that a huge count cannot wrap past
  // the check and reach reserve.
  if (count < 0 || int64_t{count} * 8 > aStream.Size() - aStream.Position())
    throw EReadError("Invalid number of font metric values");
  // Entries are collected first, so a read that fails halfway leaves the present values alone.
  std::vector<std::pair<TTag, int32_t>> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const TTag tag = ReadTag(aStream);
    entries.emplace_back(tag, ReadInt32(aStream));
  }
  // Adding to zeroed fields amounts to setting them. A tag that occurs twice is summed: 500 and
  // then 20 give 520.
  Clear();
  for (const auto& [tag, value] : entries) ProcessDelta(tag, value);
}

void TVariationMetrics::SaveToProjectStream(TStream& aStream) const {
  // The table is written whole, zeros included: 4 + 38 * 8 = 308 bytes.
  WriteInt32(aStream, cVariationMetricCount);
  for (int32_t i = 0; i < cVariationMetricCount; ++i) {
    WriteTag(aStream, cVariationMetricTags[static_cast<size_t>(i)]);
    WriteInt32(aStream, fValues[static_cast<size_t>(i)]);
  }
}

// ---- TMetricsExtended

void TMetricsExtended::Assign(const TMetricsExtended& aMetricsEx) {
  // Only the metric values are copied; the enabled and locked flags and the item index stay.
  fAscender = aMetricsEx.fAscender;
  fDescender = aMetricsEx.fDescender;
  fLineGap = aMetricsEx.fLineGap;
  fItalicAngle = aMetricsEx.fItalicAngle;
}

void TMetricsExtended::LoadFromProjectStream(TStream& aStream) {
  // All 20 bytes are asked for up front, so no field is overwritten when the stream is short.
  if (aStream.Size() - aStream.Position() < 3 * 4 + 8) throw EReadError("Stream read error");
  fAscender = ReadInt32(aStream);
  fDescender = ReadInt32(aStream);
  fLineGap = ReadInt32(aStream);
  fItalicAngle = ReadDouble(aStream);
}

void TMetricsExtended::SaveToProjectStream(TStream& aStream) const {
  WriteInt32(aStream, fAscender);
  WriteInt32(aStream, fDescender);
  WriteInt32(aStream, fLineGap);
  WriteDouble(aStream, fItalicAngle);
}

}  // namespace quillane
