// The base of every font table class: a table is known by its four-character
// tag, loads itself from a stream, saves itself to one and says whether it is
// empty. TStreamTable keeps a table's bytes as they are, for tables that are
// carried through without being interpreted.
#pragma once

#include <cstdint>

#include "font/primitives/font_records.h"
#include "rtl/streams.h"

namespace quillane {

class TFontTable {
 public:
  // Keeps at most the first four characters of the tag.
  explicit TFontTable(const TTag& aTableTag) : fTableTag(aTableTag) {}
  virtual ~TFontTable() = default;
  TFontTable(const TFontTable&) = delete;
  TFontTable& operator=(const TFontTable&) = delete;

  const TTag& TableTag() const { return fTableTag; }

  // Every table class implements both; the base raises EAbstractError.
  virtual void LoadFromStream(TStream& aStream);
  virtual void SaveToStream(TStream& aStream);
  virtual bool IsEmpty() { return false; }

  // The source saves itself into a memory stream, which is rewound and
  // loaded into this table.
  void Assign(TFontTable& aSource);
  // Both tables saved: equal when the two saved forms have the same bytes.
  // Any other object (and nil) is equal only to itself.
  bool Equals(TFontTable* aOther);

 protected:
  TTag fTableTag;
};

// Table classes that hold one tag only call this from their constructor:
// FontException "Creating Fonttable <class name> with tag <given tag>" when
// the given tag is not exactly their own ("CFF" is not "CFF ").
void CheckFontTableTag(const char* aClassName, const TTag& aOwnTag, const TTag& aGivenTag);

class TStreamTable : public TFontTable {
 public:
  explicit TStreamTable(const TTag& aTableTag) : TFontTable(aTableTag) {}

  TMemoryStream& MemoryStream() { return fStream; }

  void Clear() { fStream.Clear(); }
  // Replaces the bytes with the whole of aStream, from its beginning.
  void LoadFromStream(TStream& aStream) override;
  // Writes every byte at aStream's position.
  void SaveToStream(TStream& aStream) override;
  // Clear, then aCount bytes from aStream's position in blocks of 1 MiB; a
  // count of 0 copies the whole of aStream from its beginning.
  void CopyFrom(TStream& aStream, int64_t aCount);
  // The sized form of a project: an Int32 length (little-endian), then the
  // bytes. Reading empties the content first; a negative length or one
  // past the stream's end raises EReadError and leaves the content empty.
  void LoadFromStreamEx(TStream& aStream);
  void SaveToStreamEx(TStream& aStream);

 private:
  TMemoryStream fStream;
};

}  // namespace quillane
