// The tables of one sfnt font and the container they are written into: an
// offset table, a directory of table records in ascending tag order and the
// tables' data, laid out in a preferred order that need not be the
// directory's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font/glyph/font_table.h"
#include "font/primitives/font_records.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace quillane {

struct TPreferredTableOffsetOrderItem {
  // Owned by the table list, not by the item.
  TFontTable* FontTable = nullptr;
  // The index of the table's record in the directory.
  uint16_t OffsetTableIndex = 0;
};

class TPreferredTableOffsetOrder {
 public:
  void Add(const TPreferredTableOffsetOrderItem& aItem) { PreferredTableOffsetOrderList.push_back(aItem); }
  void Clear() { PreferredTableOffsetOrderList.clear(); }
  // Checked access: EListError.
  const TPreferredTableOffsetOrderItem& Get(int32_t aIndex) const;
  int32_t Count() const { return static_cast<int32_t>(PreferredTableOffsetOrderList.size()); }

  std::vector<TPreferredTableOffsetOrderItem> PreferredTableOffsetOrderList;
};

// The tables, owned and kept sorted by tag as unsigned bytes of the
// blank-padded tag (upper-case tags come first); no two share a tag.
class TFontTables {
 public:
  TFontTables() = default;
  TFontTables(const TFontTables&) = delete;
  TFontTables& operator=(const TFontTables&) = delete;

  // Inserted before the first table with a greater tag. A tag already in the
  // list raises FontException "Table %s already exists!" and leaves the list
  // as it was (the table is freed).
  void Add(std::unique_ptr<TFontTable> aTable);
  // Checked access: EListError.
  TFontTable* Get(int32_t aIndex) const;
  int32_t Count() const { return static_cast<int32_t>(TheFontTables.size()); }
  // The table whose tag is the same after blank padding, or nullptr.
  TFontTable* TableByName(const TTag& aTableTag) const;

  // Removing a table also takes it out of the preferred order, which never
  // points at a table the list no longer holds.
  void Delete(int32_t aIndex);
  std::unique_ptr<TFontTable> Extract(int32_t aIndex);
  void DeleteTableByName(const TTag& aTableTag);
  std::unique_ptr<TFontTable> ExtractTableByName(const TTag& aTableTag);
  // Frees every table whose IsEmpty answers true; the rest keep their order.
  void RemoveEmptyTables();
  void Clear();

  // The data order: for each text, in order, the table whose four-character
  // tag equals it exactly (case-sensitive); then every other table in list
  // order. Texts that match nothing are ignored, a repeated one places its
  // table once.
  void InitialisePreferredTableOffsetOrder(const TStringList& aOrder);

  std::vector<std::unique_ptr<TFontTable>> TheFontTables;
  TPreferredTableOffsetOrder PreferredTableOffsetOrder;

 private:
  int32_t IndexOf(const TTag& aTableTag) const;
  void ForgetInOrder(const TFontTable* aTable);
};

// The built-in data orders: 20 tags for TrueType outlines, 16 for CFF.
TStringList BuiltInTableOffsetOrder(bool aCFF);

// The data order of a written font: the lines of "TableOffsetOrderCFF.txt"
// (CFF outlines) or "TableOffsetOrder.txt" in aFolder, lines starting with
// ";" dropped, the others padded with blanks and cut to four characters;
// the built-in order when the file does not exist. A read that fails keeps
// what was read before it.
TStringList ReadPreferredTableOffsetOrder(const std::string& aFolder, bool aCFF);

// What the writing of a font asks of its caller: the abort check and the
// progress reports (no activity text: the last one again).
struct TSfntWriteEvents {
  std::function<void()> CheckAbort;
  std::function<void(int32_t aPercentage, const std::optional<std::string>& aActivity)> Progress;
};

constexpr uint32_t kSfntVersionTrueType = 0x00010000;
constexpr uint32_t kSfntVersionCFF = 0x4F54544F;  // "OTTO"
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

// Writes the tables as an sfnt at the stream's position: offset table,
// records by directory index, data in aOrder's preferred order each padded
// to four bytes, then head's checkSumAdjustment (also stored in a TTableHead
// object). The stream must be readable and seekable; it is left at the end
// of the font.
void WriteSfnt(TStream& aStream, TFontTables& aTables, uint32_t aSfntVersion, const TStringList& aOrder,
               const TSfntWriteEvents& aEvents = {});

}  // namespace quillane
