/*
 * Builds, searches and streams a named list of axis values. Loading reads and checks all entries
 * before it touches the location, then appends them through AddAxisValue.
 */
#include "font/variation/ds_location.h"

#include <vector>

#include "font/primitives/big_endian_stream.h"

namespace quillane {

TAxisValue& TDSLocation::AddAxisValue(const TTag& aTag, double aValue, TLocationUnit aUnitType,
                                      TPositionSpecifier aPositionSpecifier) {
  auto entry = std::make_unique<TAxisValue>();
  entry->Tag = aTag;
  entry->Value = aValue;
  entry->UnitType = aUnitType;
  entry->PositionSpecifier = aPositionSpecifier;
  return Add(std::move(entry));
}

TAxisValue* TDSLocation::FindAxis(const TTag& aTag) const {
  // Searches from the front, so the earliest of several entries with one tag wins.
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).Tag == aTag) return &Items(i);
  return nullptr;
}

void TDSLocation::LoadFromStream(TStream& aStream) {
  // The stored size of an entry: tag, Double and unit byte. It bounds the count before memory is
  // reserved for it.
  constexpr int64_t kEntrySize = 4 + 8 + 1;
  std::string name = ReadUnicodeString(aStream);
  if (aStream.Size() - aStream.Position() < 4) throw EReadError("Stream read error");
  const int32_t count = ReadInt32(aStream);
  if (count < 0 || int64_t{count} * kEntrySize > aStream.Size() - aStream.Position())
    throw EReadError("Invalid number of location entries");
  struct TEntry {
    TTag Tag;
    double Value;
    uint8_t Unit;
  };
  // Held apart from the list until the last entry has passed, since any read or unit check may
  // still raise.
  std::vector<TEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TEntry e;
    e.Tag = ReadTag(aStream);
    e.Value = ReadDouble(aStream);
    e.Unit = ReadUInt8(aStream);
    // The byte is cast to TLocationUnit below; luNormalized is the highest ordinal.
    if (e.Unit > luNormalized) throw EReadError("Invalid location unit");
    entries.push_back(e);
  }
  // Nothing is left to read from here on, so the name and the entries change together.
  fName = std::move(name);
  for (const TEntry& e : entries) AddAxisValue(e.Tag, e.Value, static_cast<TLocationUnit>(e.Unit), psNone);
}

void TDSLocation::SaveToStream(TStream& aStream) const {
  WriteUnicodeString(aStream, fName);
  WriteInt32(aStream, Count());
  for (int32_t i = 0; i < Count(); ++i) {
    const TAxisValue& entry = Items(i);
    // The order of tag, value and unit must match LoadFromStream.
    WriteTag(aStream, entry.Tag);
    WriteDouble(aStream, entry.Value);
    WriteUInt8(aStream, entry.UnitType);
  }
}

}  // namespace quillane
