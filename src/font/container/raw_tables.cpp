/*
 * Reads and writes the project section of the raw table lists, and looks up or frees unknown
 * tables by tag. The template bodies live here, so a list of another table class needs its own
 * explicit instantiation below.
 */
#include "font/container/raw_tables.h"

#include "font/primitives/big_endian_stream.h"

namespace quillane {

namespace {

constexpr int32_t kRawTablesVersion = 2;
// A tag and a length.
constexpr int64_t kEntryHeaderSize = 8;

}  // namespace

template <class T>
void TRawTableList<T>::LoadFromStream(TStream& aStream) {
  CheckStreamCount(aStream, 1, 4);
  const int32_t version = ReadInt32(aStream);
  if (version == 1) return;
  CheckStreamCount(aStream, 1, 4);
  const int32_t count = ReadInt32(aStream);
  // Every entry takes at least its eight header bytes, so a count of 3 needs 24 bytes left; this
  // is checked before the first table is made.
  CheckStreamCount(aStream, count, kEntryHeaderSize);
  for (int32_t i = 0; i < count; ++i) {
    CheckStreamCount(aStream, 1, 4);
    const TTag tag = ReadTag(aStream);
    auto table = std::make_unique<T>(tag);
    table->LoadFromStreamEx(aStream);
    this->Add(std::move(table));
  }
}

template <class T>
void TRawTableList<T>::SaveToStream(TStream& aStream) const {
  WriteInt32(aStream, kRawTablesVersion);
  WriteInt32(aStream, this->Count());
  for (int32_t i = 0; i < this->Count(); ++i) {
    T& table = this->Items(i);
    WriteTag(aStream, table.TableTag());
    table.SaveToStreamEx(aStream);
  }
}

template class TRawTableList<TTableUnknown>;
template class TRawTableList<TTableHinting>;

TTableUnknown* TUnknownTables::TableByTag(const TTag& aTag) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i).TableTag() == aTag) return &Items(i);
  return nullptr;
}

void TUnknownTables::RemoveTable(const TTag& aTag) {
  // Runs backwards because a deletion moves the later entries down, and a forward loop would step
  // over a neighbour with the same tag.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i).TableTag() == aTag) Delete(i);
}

}  // namespace quillane
