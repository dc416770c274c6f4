// What the lookup kinds' stored forms share. Undo records: an Int32 count
// written as a placeholder and patched once the entries are out, then per
// entry the rule's Int32 position (and whatever the kind adds). Readers check
// the count against the bytes left before they make anything, and every
// position against the list it goes back into.
#pragma once

#include <cstdint>
#include <string_view>

#include "font/layout/model/feature_set_object.h"
#include "font/primitives/big_endian_stream.h"
#include "font/variation/project_streams.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "runtime/streams/stream_helpers.h"

namespace quillane {

class TGlyphClass;
class TGPOSValueLayers;

// The class of a stored Int32 class id (-1 class0) of the set's class list;
// an id outside the list raises EArgumentOutOfRangeException.
TGlyphClass* ReadStoredClass(TStream& aStream, const TOpenTypeFeatureSet& aFeatureSet);
void WriteStoredClass(TStream& aStream, const TGlyphClass* aClass);
// Value layers: forms up to version 10 hold the default master's value only.
void LoadStoredValueLayers(TStream& aStream, TGPOSValueLayers& aLayers, int32_t aVersion);

// Undo data is read back as if it had been stored at this version.
inline constexpr int32_t kUndoStreamVersion = 12;

// Calls aWriteEntry(i) for i = 0 .. aCount - 1 behind a count placeholder;
// aWriteEntry answers whether it wrote an entry. The count is patched in
// place and the stream left at its end.
template <class WriteEntry>
void SaveUndoEntries(TStream& aStream, int32_t aCount, WriteEntry aWriteEntry) {
  const int64_t countPosition = aStream.Position();
  WriteInt32(aStream, 0);
  int32_t written = 0;
  for (int32_t i = 0; i < aCount; ++i)
    if (aWriteEntry(i)) ++written;
  const uint32_t bits = static_cast<uint32_t>(written);
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  WriteStreamAt(aStream, bytes, 4, countPosition);
  aStream.SetPosition(aStream.Size());
}

// The number of entries of an undo record whose entries take at least
// aMinEntrySize bytes each; EReadError when the stream cannot hold them.
inline int32_t ReadUndoEntryCount(TStream& aStream, int64_t aMinEntrySize) {
  return ReadStreamCount(aStream, aMinEntrySize);
}

// Reads an entry's position; one below 0 or above aLimit raises Exception
// with aFormat (one %d, the position).
inline int32_t ReadUndoPosition(TStream& aStream, int32_t aLimit, std::string_view aFormat) {
  NeedStreamBytes(aStream, 4);
  const int32_t position = ReadInt32(aStream);
  if (position < 0 || position > aLimit) throw Exception(Format(aFormat, {position}));
  return position;
}

}  // namespace quillane
