/*
 * Gives font tables copying and comparison built on their own saved form, and implements a table
 * that simply holds bytes. Assign and Equals call the virtual load and save methods, so a table
 * class gets both by overriding that pair, and its load must accept what its save writes.
 */
#include "font/glyph/font_table.h"

#include <cstring>

#include "font/primitives/big_endian_stream.h"

namespace quillane {

namespace {

constexpr int64_t kCopyBlockSize = 1048576;

}  // namespace

void CheckFontTableTag(const char* aClassName, const TTag& aOwnTag, const TTag& aGivenTag) {
  if (!(aGivenTag == aOwnTag)) {
    RaiseFontExceptionFmt("Creating Fonttable %s with tag %s", {aClassName, std::string(aGivenTag.Bytes())});
  }
}

void TFontTable::LoadFromStream(TStream& /*aStream*/) { throw EAbstractError("Abstract Error"); }

void TFontTable::SaveToStream(TStream& /*aStream*/) { throw EAbstractError("Abstract Error"); }

void TFontTable::Assign(TFontTable& aSource) {
  TMemoryStream stream;
  aSource.SaveToStream(stream);
  // Saving leaves the position at the end, where loading would find nothing to read.
  stream.SetPosition(0);
  LoadFromStream(stream);
}

bool TFontTable::Equals(TFontTable* aOther) {
  if (aOther == nullptr) return false;
  TMemoryStream mine;
  TMemoryStream theirs;
  SaveToStream(mine);
  aOther->SaveToStream(theirs);
  if (mine.Size() != theirs.Size()) return false;
  // Two empty forms are equal without calling memcmp, whose pointers must be valid even for a size
  // of 0.
  return mine.Size() == 0 || std::memcmp(mine.Memory(), theirs.Memory(), static_cast<size_t>(mine.Size())) == 0;
}

void TStreamTable::LoadFromStream(TStream& aStream) { fStream.LoadFromStream(aStream); }

void TStreamTable::SaveToStream(TStream& aStream) { fStream.SaveToStream(aStream); }

void TStreamTable::CopyFrom(TStream& aStream, int64_t aCount) {
  Clear();
  fStream.CopyFrom(aStream, aCount, kCopyBlockSize);
}

void TStreamTable::LoadFromStreamEx(TStream& aStream) {
  Clear();
  CheckStreamCount(aStream, 1, 4);
  const int32_t length = ReadInt32(aStream);
  CheckStreamCount(aStream, length, 1);
  // A length of 0 must not reach the stream's CopyFrom, which takes a count of 0 as the whole
  // source from its beginning and would pull in unrelated data.
  if (length > 0) fStream.CopyFrom(aStream, length);
  // Rewound so that a reader of MemoryStream starts at the first byte.
  fStream.SetPosition(0);
}

void TStreamTable::SaveToStreamEx(TStream& aStream) {
  WriteInt32(aStream, static_cast<int32_t>(fStream.Size()));
  SaveToStream(aStream);
}

}  // namespace quillane
