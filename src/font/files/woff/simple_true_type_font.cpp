/*
 * Splits an sfnt font into a list of tables, each a directory entry with its own copy of the data,
 * and joins such a list back into a font. Loading reads the directory first and then each table's
 * bytes; saving runs the other way, data first and directory last, since offsets are known only
 * once the data is placed. Both work on one shared list, so the sort last applied to it decides
 * the order in which tables are saved.
 */
#include "font/files/woff/simple_true_type_font.h"

#include <algorithm>

#include "font/primitives/big_endian_stream.h"
#include "runtime/streams/stream_guard.h"

namespace quillane {

TTag TTrueTypeTableInfo::Tag() const {
  // Shifting from the high byte down gives the tag's text whatever the host's byte order:
  // 0x676C7966 becomes "glyf".
  const char bytes[4] = {static_cast<char>(Entry.Tag >> 24), static_cast<char>(Entry.Tag >> 16),
                         static_cast<char>(Entry.Tag >> 8), static_cast<char>(Entry.Tag)};
  return TTag(std::string_view(bytes, 4));
}

TTrueTypeTableInfo& TTrueTypeTableInfoList::Add() {
  // The list holds pointers, so a reference handed out here stays valid when the vector grows or
  // is sorted.
  fItems.push_back(std::make_unique<TTrueTypeTableInfo>(++fLastId));
  return *fItems.back();
}

TTrueTypeTableInfo* TTrueTypeTableInfoList::GetTableByTag(const TTag& aTag) const {
  for (const auto& item : fItems)
    if (item->Tag() == aTag) return item.get();
  return nullptr;
}

void TTrueTypeTableInfoList::SortByIndex() {
  std::sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) { return a->Id() < b->Id(); });
}

void TTrueTypeTableInfoList::SortByOffset() {
  std::sort(fItems.begin(), fItems.end(),
            [](const auto& a, const auto& b) { return a->Entry.Offset < b->Entry.Offset; });
}

void TTrueTypeTableInfoList::SortByWOFF2Order() {
  // Capitals sort before small letters: "OS/2" (0x4F...) precedes "cmap" (0x63...).
  std::sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) { return a->Entry.Tag < b->Entry.Tag; });
}

bool TSimpleTrueTypeFont::LoadFromStream(TStream& aStream) {
  if (aStream.Size() < 12) throw ESimpleTrueTypeFontException("Not a valid TrueTypeFont");
  TStreamGuard guard(aStream);
  fSize = static_cast<int32_t>(aStream.Size());
  const int32_t fixed = ReadInt32BE(guard);
  fHeader.SFNTVersion.Major = static_cast<int16_t>(fixed >> 16);
  fHeader.SFNTVersion.Minor = static_cast<uint16_t>(fixed & 0xFFFF);
  fHeader.numTables = ReadUInt16BE(guard);
  fHeader.searchRange = ReadUInt16BE(guard);
  fHeader.entrySelector = ReadUInt16BE(guard);
  fHeader.rangeShift = ReadUInt16BE(guard);
  // Tables from an earlier load stay in the list, so the data pass below starts at the first
  // record added now.
  const int32_t first = fTables.Count();
  for (int32_t i = 0; i < fHeader.numTables; ++i) {
    TTrueTypeTableInfo& table = fTables.Add();
    table.Entry.Tag = ReadUInt32BE(guard);
    table.Entry.CheckSum = ReadUInt32BE(guard);
    table.Entry.Offset = ReadUInt32BE(guard);
    table.Entry.Length = ReadUInt32BE(guard);
  }
  for (int32_t i = first; i < fTables.Count(); ++i) {
    TTrueTypeTableInfo& table = fTables.Items(i);
    // An empty table's offset is never sought, so it may point anywhere without raising.
    if (table.Entry.Length == 0) continue;
    guard.Seek(table.Entry.Offset, soBeginning);
    table.Stream().SetSize(table.Entry.Length);
    guard.ReadBuffer(table.Stream().Memory(), table.Entry.Length);
  }
  return true;
}

bool TSimpleTrueTypeFont::LoadFromFile(const std::string& aFileName) {
  TMemoryStream stream;
  stream.LoadFromFile(aFileName);
  stream.Seek(0, soBeginning);
  return LoadFromStream(stream);
}

void TSimpleTrueTypeFont::SaveToStream(TStream& aStream) {
  aStream.Seek(0, soBeginning);
  WriteInt32BE(aStream, fHeader.SFNTVersion.AsFixed());
  WriteUInt16BE(aStream, fHeader.numTables);
  const TBinarySearchHeader search = CalcBinarySearchHeader(static_cast<uint32_t>(fTables.Count()), 16);
  WriteUInt16BE(aStream, search.SearchRange);
  WriteUInt16BE(aStream, search.EntrySelector);
  WriteUInt16BE(aStream, search.RangeShift);
  const int64_t records = aStream.Position();
  // Leaves room for the directory: with 10 tables the data starts at 12 + 160 = 172.
  aStream.Seek(records + 16 * static_cast<int64_t>(fTables.Count()), soBeginning);
  if (aStream.Size() < aStream.Position()) aStream.SetSize(aStream.Position());
  for (int32_t i = 0; i < fTables.Count(); ++i) {
    TTrueTypeTableInfo& table = fTables.Items(i);
    // This replaces the offset that was read, so a later SortByOffset follows the saved layout.
    table.Entry.Offset = static_cast<uint32_t>(aStream.Position());
    table.Entry.Length = static_cast<uint32_t>(table.Stream().Size());
    aStream.WriteBuffer(table.Stream().Memory(), table.Stream().Size());
    // The padding comes after Length is taken and isn't counted in it.
    WritePadding(aStream, 4);
  }
  // The stream ends up positioned just after the directory, not at its end.
  aStream.Seek(records, soBeginning);
  for (int32_t i = 0; i < fTables.Count(); ++i) {
    const TTrueTypeTableEntry& entry = fTables.Items(i).Entry;
    WriteUInt32BE(aStream, entry.Tag);
    WriteUInt32BE(aStream, entry.CheckSum);
    WriteUInt32BE(aStream, entry.Offset);
    WriteUInt32BE(aStream, entry.Length);
  }
}

void TSimpleTrueTypeFont::SaveToFile(const std::string& aFileName) {
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(aFileName);
}

void TSimpleTrueTypeFont::SetHeaderFields(const TFixedRec& aSFNTVersion, uint16_t aNumTables) {
  fHeader.SFNTVersion = aSFNTVersion;
  fHeader.numTables = aNumTables;
}

}  // namespace quillane
