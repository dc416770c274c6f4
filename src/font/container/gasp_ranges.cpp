#include "font/container/gasp_ranges.h"

#include <memory>

#include "font/container/project_stream.h"
#include "font/primitives/big_endian_stream.h"

namespace quillane {

TGaspRange& TGaspRanges::AddGaspRange(int32_t aRangeMaxPPEM, int32_t aRangeGaspBehavior) {
  auto range = std::make_unique<TGaspRange>();
  range->RangeMaxPPEM = aRangeMaxPPEM;
  range->RangeGaspBehavior = aRangeGaspBehavior;
  return Add(std::move(range));
}

void TGaspRanges::Assign(const TGaspRanges& aSource) {
  Clear();
  for (int32_t i = 0; i < aSource.Count(); ++i)
    AddGaspRange(aSource.Items(i).RangeMaxPPEM, aSource.Items(i).RangeGaspBehavior);
}

void TGaspRanges::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, 1);
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    WriteUInt16BE(aStream, Items(i).RangeMaxPPEM);
    WriteUInt16BE(aStream, Items(i).RangeGaspBehavior);
  }
}

void TGaspRanges::LoadFromStream(TStream& aStream) {
  ReadInt32Checked(aStream);
  const int32_t count = ReadInt32Checked(aStream);
  CheckStreamCount(aStream, count, 4);
  Clear();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t maxPPEM = ReadUInt16BE(aStream);
    AddGaspRange(maxPPEM, ReadUInt16BE(aStream));
  }
}

}  // namespace quillane
