// Bounds checks shared by the readers of the variation model's project and
// undo streams: a reader that finds fewer bytes than a value or a count
// promises raises EReadError before it changes anything.
#pragma once

#include <cstdint>

#include "font/primitives/big_endian_stream.h"
#include "rtl/streams.h"

namespace quillane {

// Raises EReadError unless aCount more bytes are there.
inline void NeedStreamBytes(TStream& aStream, int64_t aCount) {
  if (aStream.Size() - aStream.Position() < aCount) throw EReadError("Stream read error");
}

// Reads an Int32 count of records that take at least aMinRecordSize bytes
// each; a negative count, or one the rest of the stream cannot hold, raises
// EReadError.
inline int32_t ReadStreamCount(TStream& aStream, int64_t aMinRecordSize) {
  NeedStreamBytes(aStream, 4);
  const int32_t count = ReadInt32(aStream);
  CheckStreamCount(aStream, count, aMinRecordSize);
  return count;
}

}  // namespace quillane
