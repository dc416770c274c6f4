/*
 * Writes the words of GPOS ValueRecords. WriteValueRecord lets WriteValueFields put out the
 * default master's plain fields, then, if the format has device bits, prepares one interpolator
 * over all layers and has StoreVariationIndex turn each field's deltas into a row of the item
 * variation store. The order is fixed, because a ValueRecord holds one 16-bit word per set bit,
 * lowest bit first.
 */
#include "font/lookups/gpos/gpos_lookup.h"

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/font_records.h"
#include "font/container/font_container.h"
#include "font/lookups/io/table_optimizer.h"
#include "font/primitives/gpos_value.h"
#include "font/variation/gpos_value_variations.h"
#include "font/variation/item_variation_store.h"

namespace quillane {

namespace {

constexpr uint16_t kDeviceBits = 0x00F0;

// The word of one device field (bit number 4..7): 0 when the field does not
// vary, else the placeholder of a VariationIndex table whose row holds the
// field's delta in each region where it moves.
uint16_t StoreVariationIndex(TStream& aStream, int32_t aBitNumber, TGPOSValueInterpolator& aInterpolator,
                             TItemVariationStore& aStore, TTableOptimizer& aOptimizer) {
  const TValueFormat device = static_cast<TValueFormat>(vfXPlaDevice + (aBitNumber - 4));
  TItemVariationDataSubtable temp;
  TDeltaSet& row = temp.AddDeltaSet();
  TGPOSValueHeaders& headers = aInterpolator.GPOSValueHeaders();
  for (int32_t i = 0; i < headers.Count(); ++i) {
    TGPOSValueHeader& header = headers.Items(i);
    const int32_t delta = header.GetSingleValue(device);
    // Only regions with a delta enter the row, so the region list and the row grow in step: deltas
    // 0, 15, 0 and -8 leave two regions and the row 15, -8.
    if (delta == 0) continue;
    temp.RegionIndexes.Add(aStore.ForceRegion(header));
    row.Add(delta);
  }
  if (temp.RegionIndexes.Count() == 0) return 0;
  TVarValueRecord record;
  aStore.MergeVariation(temp, record);
  return static_cast<uint16_t>(aOptimizer.OptStoreVariationIndex(aStream, aStream.Position(), ofuint16,
                                                                 record.deltaSetOuterIndex,
                                                                 record.deltaSetInnerIndex));
}

}  // namespace

void TAbstractGPOSLookupSub::WriteValueRecord(TStream& aStream, uint16_t aValueFormat, const TGPOSValueLayers& aLayers,
                                              TTableOptimizer& aOptimizer) const {
  const TGPOSValueLayerMasterPrimary* layer = aLayers.DefaultMaster();
  const TOTGPOSValue none;
  WriteValueFields(aStream, aValueFormat, layer == nullptr ? none : layer->Value());
  if ((aValueFormat & kDeviceBits) == 0) return;
  TGPOSValueLayers& layers = const_cast<TGPOSValueLayers&>(aLayers);
  TFontContainer& font = layers.FontContainer();
  TGPOSValueInterpolator interpolator(&font.VariationAxes(), layers);
  interpolator.Prepare();
  // Format 0x0015 sets bits 0, 2 and 4: two value words have been written by now, and this loop
  // adds one device word.
  for (int32_t bit = 4; bit <= 7; ++bit)
    if ((aValueFormat & (1u << bit)) != 0)
      WriteUInt16BE(aStream, StoreVariationIndex(aStream, bit, interpolator, font.ItemVariationStore(), aOptimizer));
}

void TAbstractGPOSLookupSub::WriteValueFields(TStream& aStream, uint16_t aValueFormat, const TOTGPOSValue& aValue) {
  if ((aValueFormat & 0x0001) != 0) WriteInt16BE(aStream, aValue.XPlacement());
  if ((aValueFormat & 0x0002) != 0) WriteInt16BE(aStream, aValue.YPlacement());
  if ((aValueFormat & 0x0004) != 0) WriteInt16BE(aStream, aValue.XAdvance());
  if ((aValueFormat & 0x0008) != 0) WriteInt16BE(aStream, aValue.YAdvance());
}

void TAbstractGPOSLookupSub::WriteZeroValueRecord(TStream& aStream, uint16_t aValueFormat) {
  // Keeps the record as long as WriteValueRecord would make it: format 0x0015 gives three zero
  // words, six bytes.
  for (int32_t bit = 0; bit < 8; ++bit)
    if ((aValueFormat & (1u << bit)) != 0) WriteUInt16BE(aStream, 0);
}

}  // namespace quillane
