// TSimpleTrueTypeFont: an sfnt font as its table directory plus the raw bytes
// of each table, none of them interpreted. The web-font writer takes every
// table's bytes, tag, checksum, length and place from it; it can also write
// the tables back out as an sfnt font.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/primitives/font_records.h"
#include "rtl/exception.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

QUILLANE_EXCEPTION(ESimpleTrueTypeFontException, Exception);

struct TTrueTypeFontHeader {
  TFixedRec SFNTVersion;
  uint16_t numTables = 0;
  uint16_t searchRange = 0;
  uint16_t entrySelector = 0;
  uint16_t rangeShift = 0;
};

// A table record; the tag is the four tag bytes as one big-endian number.
struct TTrueTypeTableEntry {
  uint32_t Tag = 0;
  uint32_t CheckSum = 0;
  uint32_t Offset = 0;
  uint32_t Length = 0;
};

class TTrueTypeTableInfoList;

class TTrueTypeTableInfo : public TObjectEx {
  QUILLANE_CLASS(TTrueTypeTableInfo, TObjectExClass)
 public:
  // Takes the list's next sequence number; the list appends it.
  explicit TTrueTypeTableInfo(int32_t aId) : fId(aId) {}
  int32_t Id() const { return fId; }
  TMemoryStream& Stream() { return fStream; }
  TTag Tag() const;
  TTrueTypeTableEntry Entry;

 private:
  int32_t fId;
  TMemoryStream fStream;
};

class TTrueTypeTableInfoList {
 public:
  // A new table with the next sequence number (1 for the first), appended.
  TTrueTypeTableInfo& Add();
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TTrueTypeTableInfo& Items(int32_t aIndex) const { return *fItems[static_cast<size_t>(aIndex)]; }
  // The first table in list order with exactly that tag; nullptr when none.
  TTrueTypeTableInfo* GetTableByTag(const TTag& aTag) const;
  // By sequence number: the order of the records as read.
  void SortByIndex();
  // By the table data's offset in the file that was read.
  void SortByOffset();
  // By tag as an unsigned number: ascending byte order of the tags.
  void SortByWOFF2Order();

 private:
  std::vector<std::unique_ptr<TTrueTypeTableInfo>> fItems;
  int32_t fLastId = 0;
};

class TSimpleTrueTypeFont : public TObjectEx {
  QUILLANE_CLASS(TSimpleTrueTypeFont, TObjectExClass)
 public:
  // Reads the font whose offset table is at the stream's position; table
  // offsets are positions in the stream. ESimpleTrueTypeFontException "Not a
  // valid TrueTypeFont" for fewer than 12 bytes; "Stream index out of bounds"
  // for a directory or a table past the end (the tables read stay).
  bool LoadFromStream(TStream& aStream);
  bool LoadFromFile(const std::string& aFileName);
  // Writes the tables in list order from position 0 with fresh offsets and
  // lengths, each padded to 4 bytes; checksums are written as held.
  void SaveToStream(TStream& aStream);
  void SaveToFile(const std::string& aFileName);
  void SetHeaderFields(const TFixedRec& aSFNTVersion, uint16_t aNumTables);

  TTrueTypeTableInfoList& Tables() { return fTables; }
  const TTrueTypeFontHeader& Header() const { return fHeader; }
  int32_t Size() const { return fSize; }

 private:
  TTrueTypeTableInfoList fTables;
  int32_t fSize = 0;
  TTrueTypeFontHeader fHeader;
};

}  // namespace quillane
