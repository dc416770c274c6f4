#include "font/lookups/gpos/gpos_lookup.h"

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/font_records.h"
#include "font/primitives/gpos_value.h"

namespace quillane {

namespace {

constexpr uint16_t kDeviceBits = 0x00F0;

}  // namespace

void TAbstractGPOSLookupSub::WriteValueRecord(TStream& aStream, uint16_t aValueFormat, const TGPOSValueLayers& aLayers,
                                              TTableOptimizer& /*aOptimizer*/) const {
  // The device fields carry the deltas between the masters, which only the
  // variation model's interpolator computes.
  if ((aValueFormat & kDeviceBits) != 0) throw FontException("The GPOS value interpolator is not available yet");
  const TGPOSValueLayerMasterPrimary* layer = aLayers.DefaultMaster();
  if (layer == nullptr) {
    WriteValueFields(aStream, aValueFormat, TOTGPOSValue());
    return;
  }
  WriteValueFields(aStream, aValueFormat, layer->Value());
}

void TAbstractGPOSLookupSub::WriteValueFields(TStream& aStream, uint16_t aValueFormat, const TOTGPOSValue& aValue) {
  if ((aValueFormat & 0x0001) != 0) WriteInt16BE(aStream, aValue.XPlacement());
  if ((aValueFormat & 0x0002) != 0) WriteInt16BE(aStream, aValue.YPlacement());
  if ((aValueFormat & 0x0004) != 0) WriteInt16BE(aStream, aValue.XAdvance());
  if ((aValueFormat & 0x0008) != 0) WriteInt16BE(aStream, aValue.YAdvance());
}

void TAbstractGPOSLookupSub::WriteZeroValueRecord(TStream& aStream, uint16_t aValueFormat) {
  for (int32_t bit = 0; bit < 8; ++bit)
    if ((aValueFormat & (1u << bit)) != 0) WriteUInt16BE(aStream, 0);
}

}  // namespace quillane
