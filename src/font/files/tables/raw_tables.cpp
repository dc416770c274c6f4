/*
 * Moves table bytes between streams and memory without interpreting their layout. For the
 * appending tables CopyFrom narrows a larger stream to a window and passes it to LoadFromStream,
 * which takes in all of what it is given. The constructors tie each class to its tag. The one
 * table kept as text is repaired to valid UTF-8 before it is split into lines.
 */
#include "font/files/tables/raw_tables.h"

#include <limits>
#include <string>

#include "rtl/utf.h"
#include "runtime/streams/sub_stream.h"

namespace quillane {

void TTableOTBase::LoadFromStream(TStream& aStream) {
  // Without this seek a second piece would overwrite the bytes already held whenever the position
  // is not at the end.
  fData.Seek(0, soEnd);
  // A count of 0 asks for the whole source, so an empty source is left out by the size test.
  if (aStream.Size() > 0) fData.CopyFrom(aStream, 0);
}

void TTableOTBase::SaveToStream(TStream& aStream) { fData.SaveToStream(aStream); }

// The window starts at the current position of aStream, so the caller must seek to the table
// first.
void TTableOTBase::CopyFrom(TStream& aStream, int64_t aLength) {
  const int64_t position = aStream.Position();
  // The window's own check covers the stream; its 32-bit offsets cannot.
  if (aLength < 0 || position > std::numeric_limits<int32_t>::max() ||
      aLength > std::numeric_limits<int32_t>::max()) {
    throw Exception("Substream offset is out of range");
  }
  TSubStream window(aStream, static_cast<int32_t>(position), static_cast<int32_t>(aLength));
  // LoadFromStream reads its argument from start to end; the window is what limits that to aLength
  // bytes.
  LoadFromStream(window);
}

TTableCFF2::TTableCFF2(const TTag& aTableTag) : TTableOTBase(aTableTag) {
  CheckFontTableTag("TTableCFF2", "CFF2", aTableTag);
}
TTableGDEF::TTableGDEF(const TTag& aTableTag) : TTableOTBase(aTableTag) {
  CheckFontTableTag("TTableGDEF", "GDEF", aTableTag);
}
TTableGSUB::TTableGSUB(const TTag& aTableTag) : TTableOTBase(aTableTag) {
  CheckFontTableTag("TTableGSUB", "GSUB", aTableTag);
}
TTableGPOS::TTableGPOS(const TTag& aTableTag) : TTableOTBase(aTableTag) {
  CheckFontTableTag("TTableGPOS", "GPOS", aTableTag);
}
TTableGlyf::TTableGlyf(const TTag& aTableTag) : TStreamTable(aTableTag) {
  CheckFontTableTag("TTableGlyf", "glyf", aTableTag);
}
TTableSTAT::TTableSTAT(const TTag& aTableTag) : TStreamTable(aTableTag) {
  CheckFontTableTag("TTableSTAT", "STAT", aTableTag);
}
TTableAvar::TTableAvar(const TTag& aTableTag) : TStreamTable(aTableTag) {
  CheckFontTableTag("TTableAvar", "avar", aTableTag);
}
TTableFvar::TTableFvar(const TTag& aTableTag) : TStreamTable(aTableTag) {
  CheckFontTableTag("TTableFvar", "fvar", aTableTag);
}
TTableGvar::TTableGvar(const TTag& aTableTag) : TStreamTable(aTableTag) {
  CheckFontTableTag("TTableGvar", "gvar", aTableTag);
}
TTableMVAR::TTableMVAR(const TTag& aTableTag) : TStreamTable(aTableTag) {
  CheckFontTableTag("TTableMVAR", "MVAR", aTableTag);
}
TTableHVAR::TTableHVAR(const TTag& aTableTag) : TStreamTable(aTableTag) {
  CheckFontTableTag("TTableHVAR", "HVAR", aTableTag);
}
TTableVVAR::TTableVVAR(const TTag& aTableTag) : TStreamTable(aTableTag) {
  CheckFontTableTag("TTableVVAR", "VVAR", aTableTag);
}

void TTableTSIV::LoadFromStream(TStream& aStream) {
  std::string bytes(static_cast<size_t>(aStream.Size()), '\0');
  // The read starts at the beginning, wherever the caller left the stream.
  aStream.SetPosition(0);
  // Shrinks the buffer to the bytes delivered, so that a short read leaves no trailing zero
  // characters in the text.
  bytes.resize(static_cast<size_t>(aStream.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
  fData.SetText(Utf8Repaired(bytes));
}

}  // namespace quillane
