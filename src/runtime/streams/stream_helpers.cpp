/*
 * Brackets a positioned write with a save and restore of the stream position, and sets up a string
 * list's options or encoding before the list's own file routines run.
 */
#include "runtime/streams/stream_helpers.h"

namespace quillane {

void WriteStreamAt(TStream& aStream, const void* aBuffer, uint32_t aCount, int64_t aOffset) {
  // Must be taken before SetPosition overwrites it.
  const int64_t position = aStream.Position();
  aStream.SetPosition(aOffset);
  aStream.Write(aBuffer, aCount);
  aStream.SetPosition(position);
}

void SaveStringListUTF8(TStringList& aList, const std::string& aFileName) {
  aList.SetOptions(TStringsOptions{});
  aList.SaveToFile(aFileName, TTextEncoding::Utf8);
}

void LoadStringListUTF8(TStringList& aList, const std::string& aFileName) {
  aList.SetDefaultEncoding(TTextEncoding::Utf8);
  aList.LoadFromFile(aFileName);
}

}  // namespace quillane
