// The checks shared by the readers of the font's project and exchange
// streams. The value readers of the stream helpers take missing bytes as 0;
// these readers must not: a stream that ends early, or an offset, count or
// length that points past its end, raises EReadError "Stream read error"
// before anything is read from it.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/streams.h"

namespace quillane {

// EReadError unless aCount bytes are left from the position.
void NeedBytes(TStream& aStream, int64_t aCount);
int32_t ReadInt32Checked(TStream& aStream);
uint32_t ReadUInt32BEChecked(TStream& aStream);
uint16_t ReadUInt16Checked(TStream& aStream);
uint8_t ReadUInt8Checked(TStream& aStream);
// UInt16 BE byte length, then UTF-16BE.
std::string ReadUTF16BEStringChecked(TStream& aStream);
// Moves to aBase + aOffset, which must lie within the stream (its end
// included): EReadError otherwise.
void SeekChecked(TStream& aStream, int64_t aBase, int64_t aOffset);

}  // namespace quillane
