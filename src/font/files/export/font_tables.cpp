/*
 * Keeps a font's tables in a list sorted by tag and writes them as one sfnt. The list's index
 * doubles as the slot in the table directory, while a second list of pointers decides the order of
 * the data. WriteSfnt rebuilds that second list, writes each table's data and goes back to fill in
 * its directory slot. The checksum in head comes last, because it covers the finished font.
 */
#include "font/files/export/font_tables.h"

#include <cmath>
#include <filesystem>
#include <utility>

#include "font/files/tables/header_tables.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/exception.h"
#include "rtl/format.h"

namespace quillane {

namespace {

// A record is four 4-byte fields: tag, checksum, offset and length. The offset table before the
// records is a 4-byte version and four 16-bit numbers.
constexpr uint32_t kRecordSize = 16;
constexpr uint32_t kOffsetTableSize = 12;
// checkSumAdjustment sits at bytes 8-11 of head.
constexpr int64_t kHeadAdjustmentOffset = 8;

// Short tags carry their trailing blank, as in "cvt ", because the texts are compared with whole
// four-character tags.
const char* const kTrueTypeOrder[] = {"head", "hhea", "maxp", "OS/2", "hmtx", "LTSH", "VDMX",
                                      "hdmx", "cmap", "fpgm", "prep", "cvt ", "loca", "glyf",
                                      "kern", "name", "post", "gasp", "PCLT", "DSIG"};
const char* const kCFFOrder[] = {"head", "hhea", "maxp", "OS/2", "name", "cmap", "post", "CFF ",
                                 "hmtx", "LTSH", "VDMX", "hdmx", "kern", "gasp", "PCLT", "DSIG"};

[[noreturn]] void RaiseIndexError(int32_t aIndex) {
  throw EListError(Format("List index out of bounds (%d)", {aIndex}));
}

// Padded with blanks and cut to four characters (not bytes: a line is text).
std::string FourCharacters(const std::string& aLine) {
  std::string padded = aLine + "    ";
  size_t end = 0;
  for (int characters = 0; characters < 4 && end < padded.size(); ++characters) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are taken along with its
    // first byte and not counted. "cvt" becomes "cvt ", "glyfx" becomes "glyf" and an empty line
    // becomes four blanks.
    ++end;
    while (end < padded.size() && (static_cast<uint8_t>(padded[end]) & 0xC0) == 0x80) ++end;
  }
  padded.resize(end);
  return padded;
}

bool IsHead(const TFontTable& aTable) { return SameTag(aTable.TableTag(), "head"); }

}  // namespace

// ---- TPreferredTableOffsetOrder

const TPreferredTableOffsetOrderItem& TPreferredTableOffsetOrder::Get(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseIndexError(aIndex);
  return PreferredTableOffsetOrderList[static_cast<size_t>(aIndex)];
}

// ---- TFontTables

void TFontTables::Add(std::unique_ptr<TFontTable> aTable) {
  if (!aTable) return;
  if (IndexOf(aTable->TableTag()) >= 0)
    RaiseFontExceptionFmt("Table %s already exists!", {TagToString(aTable->TableTag())});
  // Keys compare as unsigned numbers: "OS/2" goes before "head" because 'O' (0x4F) is less than
  // 'h' (0x68). The directory relies on this order, so tables must enter the list through here.
  const uint32_t key = TagToLongWord(aTable->TableTag());
  auto position = TheFontTables.begin();
  while (position != TheFontTables.end() && TagToLongWord((*position)->TableTag()) <= key) ++position;
  TheFontTables.insert(position, std::move(aTable));
}

TFontTable* TFontTables::Get(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseIndexError(aIndex);
  return TheFontTables[static_cast<size_t>(aIndex)].get();
}

int32_t TFontTables::IndexOf(const TTag& aTableTag) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameTag(TheFontTables[static_cast<size_t>(i)]->TableTag(), aTableTag)) return i;
  return -1;
}

TFontTable* TFontTables::TableByName(const TTag& aTableTag) const {
  const int32_t index = IndexOf(aTableTag);
  return index < 0 ? nullptr : TheFontTables[static_cast<size_t>(index)].get();
}

// The items that stay keep their OffsetTableIndex, which counts positions in the list before the
// removal. After adding or removing tables, rebuild the order before using those indexes, as
// WriteSfnt does.
void TFontTables::ForgetInOrder(const TFontTable* aTable) {
  std::erase_if(PreferredTableOffsetOrder.PreferredTableOffsetOrderList,
                [aTable](const TPreferredTableOffsetOrderItem& aItem) { return aItem.FontTable == aTable; });
}

void TFontTables::Delete(int32_t aIndex) { Extract(aIndex).reset(); }

std::unique_ptr<TFontTable> TFontTables::Extract(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= Count()) RaiseIndexError(aIndex);
  auto position = TheFontTables.begin() + aIndex;
  std::unique_ptr<TFontTable> table = std::move(*position);
  TheFontTables.erase(position);
  // The local pointer still owns the table here, so its address is valid for the comparison.
  ForgetInOrder(table.get());
  return table;
}

// A tag that is not in the list is no error: the extracted pointer is null and nothing is freed.
void TFontTables::DeleteTableByName(const TTag& aTableTag) { ExtractTableByName(aTableTag).reset(); }

std::unique_ptr<TFontTable> TFontTables::ExtractTableByName(const TTag& aTableTag) {
  const int32_t index = IndexOf(aTableTag);
  return index < 0 ? nullptr : Extract(index);
}

void TFontTables::RemoveEmptyTables() {
  // Runs backwards because Delete moves all later tables down by one index.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (TheFontTables[static_cast<size_t>(i)]->IsEmpty()) Delete(i);
}

void TFontTables::Clear() {
  // The order goes first, so that it holds no pointers to freed tables.
  PreferredTableOffsetOrder.Clear();
  TheFontTables.clear();
}

void TFontTables::InitialisePreferredTableOffsetOrder(const TStringList& aOrder) {
  PreferredTableOffsetOrder.Clear();
  // One flag per table ensures that each is placed exactly once. With the list CFF, OS/2, cmap,
  // head and the order "head", "OS/2", the data order becomes head, OS/2, CFF, cmap, with
  // directory indexes 3, 1, 0, 2.
  std::vector<bool> placed(TheFontTables.size(), false);
  auto place = [&](size_t aIndex) {
    placed[aIndex] = true;
    PreferredTableOffsetOrder.Add({TheFontTables[aIndex].get(), static_cast<uint16_t>(aIndex)});
  };
  for (const std::string& text : aOrder)
    for (size_t j = 0; j < TheFontTables.size(); ++j)
      if (!placed[j] && TagToString(TheFontTables[j]->TableTag()) == text) place(j);
  for (size_t j = 0; j < TheFontTables.size(); ++j)
    if (!placed[j]) place(j);
}

// ---- the order files

TStringList BuiltInTableOffsetOrder(bool aCFF) {
  TStringList order;
  if (aCFF)
    for (const char* tag : kCFFOrder) order.Add(tag);
  else
    for (const char* tag : kTrueTypeOrder) order.Add(tag);
  return order;
}

TStringList ReadPreferredTableOffsetOrder(const std::string& aFolder, bool aCFF) {
  const std::filesystem::path file =
      std::filesystem::path(aFolder) / (aCFF ? "TableOffsetOrderCFF.txt" : "TableOffsetOrder.txt");
  std::error_code error;
  // A failing existence check counts as a missing file. A file that exists but yields no lines
  // gives an empty order instead, and the data then follows the tag order.
  if (!std::filesystem::exists(file, error)) return BuiltInTableOffsetOrder(aCFF);
  TStringList lines;
  try {
    lines.LoadFromFile(file.string());
  } catch (...) {
    // An unreadable order file only loses its order.
  }
  TStringList order;
  for (const std::string& line : lines)
    if (line.empty() || line[0] != ';') order.Add(FourCharacters(line));
  return order;
}

// ---- writing

void WriteSfnt(TStream& aStream, TFontTables& aTables, uint32_t aSfntVersion, const TStringList& aOrder,
               const TSfntWriteEvents& aEvents) {
  // The callback returns nothing, so it can stop the writing only by raising, which leaves a
  // partly written font in the stream.
  auto checkAbort = [&] {
    if (aEvents.CheckAbort) aEvents.CheckAbort();
  };
  auto progress = [&](int32_t aPercentage, const std::optional<std::string>& aActivity = std::nullopt) {
    if (aEvents.Progress) aEvents.Progress(aPercentage, aActivity);
  };

  // Table offsets are counted from here, so the font may begin anywhere in the stream.
  const int64_t start = aStream.Position();
  const uint32_t count = static_cast<uint32_t>(aTables.Count());

  // Offset table; the records are written in place once each table's data
  // stands.
  checkAbort();
  progress(67);
  const TBinarySearchHeader header = CalcBinarySearchHeader(count, kRecordSize);
  WriteInt32BE(aStream, static_cast<int32_t>(aSfntVersion));
  WriteUInt16BE(aStream, static_cast<uint16_t>(count));
  WriteUInt16BE(aStream, header.SearchRange);
  WriteUInt16BE(aStream, header.EntrySelector);
  WriteUInt16BE(aStream, header.RangeShift);
  progress(68);

  checkAbort();
  progress(69);
  aTables.InitialisePreferredTableOffsetOrder(aOrder);
  progress(70);

  checkAbort();
  progress(71, std::string("Export font data"));
  // The data begins behind the space reserved for the directory: with 10 tables, 12 + 160 = 172
  // bytes after the start.
  int64_t next = start + kOffsetTableSize + int64_t{kRecordSize} * count;
  int64_t headAdjustment = -1;
  TTableHead* headObject = nullptr;
  const int32_t orderCount = aTables.PreferredTableOffsetOrder.Count();
  for (int32_t i = 0; i < orderCount; ++i) {
    checkAbort();
    const TPreferredTableOffsetOrderItem item = aTables.PreferredTableOffsetOrder.Get(i);
    TFontTable& table = *item.FontTable;
    const int64_t tableStart = next;
    // Needed on each pass, since the previous one left the stream inside the directory.
    aStream.SetPosition(tableStart);
    table.SaveToStream(aStream);
    const int64_t tableEnd = aStream.Position();
    // A head read from a file keeps its old adjustment: the new one is
    // computed over a zero there. A head too short to hold the field gets
    // neither (offset 8 would lie in the next table).
    if (IsHead(table) && tableEnd - tableStart >= kHeadAdjustmentOffset + 4) {
      headAdjustment = tableStart + kHeadAdjustmentOffset;
      // Null when head is held by another table class; the bytes in the stream are still patched,
      // only no object is updated.
      headObject = dynamic_cast<TTableHead*>(&table);
      aStream.SetPosition(headAdjustment);
      WriteUInt32BE(aStream, 0);
      aStream.SetPosition(tableEnd);
    }
    WritePadding(aStream, 4);
    next = aStream.Position();
    // The checksum includes the padding but the recorded length does not: a table of 54 bytes
    // padded to 56 is summed over 56 and recorded as 54.
    const uint32_t checksum = CalcTableChecksum(aStream, tableStart, static_cast<uint32_t>(next - tableStart));
    // The slot comes from the table's place in the sorted list, not from i, which keeps the
    // directory in tag order whatever the data order is.
    aStream.SetPosition(start + kOffsetTableSize + int64_t{kRecordSize} * item.OffsetTableIndex);
    WriteTag(aStream, table.TableTag());
    WriteUInt32BE(aStream, checksum);
    WriteUInt32BE(aStream, static_cast<uint32_t>(tableStart - start));
    WriteUInt32BE(aStream, static_cast<uint32_t>(tableEnd - tableStart));
    // Maps the loop onto 71 to 80 percent. For i = 5 of 10 the fraction is 50, and 4.5 rounds to
    // the even 4 in the default rounding mode, giving 75.
    const double fraction = std::nearbyint(static_cast<double>(i) * 100.0 / orderCount);
    progress(71 + static_cast<int32_t>(std::nearbyint((80 - 71) * fraction / 100.0)));
  }
  progress(80);

  checkAbort();
  progress(81);
  if (headAdjustment >= 0) {
    // All records must be written and the field must still be zero at this point. Adding the
    // adjustment then brings the sum of the whole font to kChecksumMagic, modulo 2^32. The
    // checksum in head's own record stays the one taken over the zero.
    const uint32_t adjustment = kChecksumMagic - CalcTableChecksum(aStream, start, static_cast<uint32_t>(next - start));
    if (headObject) headObject->CheckSumAdjustment = adjustment;
    aStream.SetPosition(headAdjustment);
    WriteUInt32BE(aStream, adjustment);
  }
  // Patching head moved the stream back, so it is returned to the end of the font for the caller.
  aStream.SetPosition(next);
  progress(90);
}

}  // namespace quillane
