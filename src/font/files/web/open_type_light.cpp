/*
 * Inspects OpenType files and collections without building a full font, and can split a collection
 * into single font files. The extraction methods walk a table directory, parse only the tables
 * that tell a font's names and style, and put the result into info items. Two probes answer yes or
 * no for a file and turn any exception into no. Extraction from a collection works on the item
 * list that ExtractFontInfoFromStream filled, whose entries match the collection's members by
 * position. Each member is then loaded whole and written as a font of its own, with new offsets
 * and checksums.
 */
#include "font/files/web/open_type_light.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "font/container/raw_tables.h"
#include "font/files/tables/header_tables.h"
#include "font/files/tables/os2_table.h"
#include "font/glyph/name_table.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/sysutils.h"
#include "runtime/threads/progress_thread.h"

namespace quillane {

namespace {

constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kOTTO = 0x4F54544F;  // "OTTO"
constexpr uint32_t kTOOT = 0x544F4F54;  // the same bytes reversed
constexpr uint32_t kTtcf = 0x74746366;  // "ttcf"
// Both probes refuse a smaller file before reading any header.
constexpr int64_t kMinFontFileSize = 200;

// Splits a 16.16 version into its halves: 0x00010000 becomes Major 1 and Minor 0.
TFixedRec FixedOf(uint32_t aValue) {
  TFixedRec fixed;
  fixed.Major = static_cast<int16_t>(aValue >> 16);
  fixed.Minor = static_cast<uint16_t>(aValue & 0xFFFF);
  return fixed;
}

// Versions 1.0 and 2.0 of the collection header.
bool IsCollectionVersion(uint32_t aVersion) { return aVersion == 0x00010000 || aVersion == 0x00020000; }

struct TTableRecord {
  TTag Tag;
  int64_t Offset = 0;
  int64_t Length = 0;
};

// Record i of the directory that starts at aDirectory; the stream is left
// at the table. A table past the end of the stream raises.
TTableRecord ReadRecord(TStream& aStream, int64_t aDirectory, int32_t aIndex) {
  // The directory has a 12-byte header and 16 bytes per record, so record 2 starts 44 bytes after
  // aDirectory.
  aStream.SetPosition(aDirectory + 12 + 16 * static_cast<int64_t>(aIndex));
  TTableRecord record;
  record.Tag = ReadTag(aStream);
  ReadUInt32BE(aStream);  // checksum
  // Offsets count from the start of the stream and not from the directory. This is what lets the
  // members of a collection share tables.
  record.Offset = ReadUInt32BE(aStream);
  record.Length = ReadUInt32BE(aStream);
  // The sum is formed in 64 bits, so two large 32-bit values cannot wrap around and pass the test.
  if (record.Offset + record.Length > aStream.Size()) throw FontException("This is not a valid font file.");
  aStream.SetPosition(record.Offset);
  return record;
}

// Gives null when the table held under the tag is of another class than T, so callers must test
// the result even if the tag is present.
template <class T>
T* TableOf(const TFontTables& aTables, const char* aTag) {
  return dynamic_cast<T*>(aTables.TableByName(TTag(aTag)));
}

}  // namespace

// ---- TOpenTypeLight

TTableName* TOpenTypeLight::FontTableName() const { return TableOf<TTableName>(fFontTables, "name"); }
TTableOS_2* TOpenTypeLight::FontTableOS_2() const { return TableOf<TTableOS_2>(fFontTables, "OS/2"); }

// Expects the stream at the table directory. One pass over the records gathers the tables and
// flags; the font type and the names are settled afterwards, so the order of the records does not
// matter.
void TOpenTypeLight::ExtractFontInfoFromStream(TStream& aStream) {
  fPrefPlatformID = -1;
  fPrefPlatformSpecificEncodingID = -1;
  fFontTables.Clear();
  fFontDataSize = aStream.Size();
  // Kept because reading a table moves the stream; each record is found again from this position.
  const int64_t directory = aStream.Position();
  const uint32_t version = ReadUInt32BE(aStream);
  fVersion = FixedOf(version);
  if (version != kTrueTypeVersion && (version == kOTTO || version == kTOOT))
    fGeneralFontInfoItem.FVFontType = fdtOpenTypeCFF;
  const uint16_t numTables = ReadUInt16BE(aStream);
  bool trueTypeOutlines = false;
  bool variable = false;
  bool openTypeExtras = false;
  for (int32_t i = 0; i < numTables; ++i) {
    const TTableRecord record = ReadRecord(aStream, directory, i);
    const std::string tag(record.Tag.Bytes());
    if (tag == "cmap") {
      // Skips the version of cmap. Of each encoding record only the platform and encoding are
      // wanted, and the subtable offset is read past.
      ReadUInt16BE(aStream);
      const uint16_t count = ReadUInt16BE(aStream);
      for (uint16_t e = 0; e < count; ++e) {
        const uint16_t platform = ReadUInt16BE(aStream);
        const uint16_t encoding = ReadUInt16BE(aStream);
        ReadUInt32BE(aStream);
        // Only Windows encodings are considered. With the encodings 0, 1 and 10 in this order, 0
        // is taken first, 1 replaces it, and 10 is ignored.
        if (platform != 3) continue;
        // The Unicode BMP encoding wins; else the first Windows one counts.
        if (fPrefPlatformID != 3 || encoding == 1) fPrefPlatformSpecificEncodingID = encoding;
        // Set after the test above, which uses it to tell whether a Windows encoding was already
        // seen.
        fPrefPlatformID = 3;
      }
    } else if (tag == "name") {
      auto name = std::make_unique<TTableName>();
      name->LoadFromStreamLight(aStream, record.Length);
      fFontTables.Add(std::move(name));
    } else if (tag == "OS/2") {
      auto os2 = std::make_unique<TTableOS_2>();
      os2->LoadFromStream(aStream);
      fFontTables.Add(std::move(os2));
    } else if (tag == "glyf") {
      trueTypeOutlines = true;
    } else if (tag == "fvar") {
      variable = true;
    } else if (tag == "GSUB" || tag == "GPOS" || tag == "DSIG") {
      // These tables matter only for a font with glyf and without fvar: they make it fdtOpenTypeTT
      // instead of fdtTrueType.
      openTypeExtras = true;
    }
  }
  // The type follows from the tables found, not from the version. glyf with GSUB gives
  // fdtOpenTypeTT and glyf with fvar gives fdtOpenTypeTTVar, while a font without glyf counts as
  // CFF.
  TFontDataType& kind = fGeneralFontInfoItem.FVFontType;
  if (trueTypeOutlines)
    kind = variable ? fdtOpenTypeTTVar : openTypeExtras ? fdtOpenTypeTT : fdtTrueType;
  else
    kind = variable ? fdtOpenTypeCFFVar : fdtOpenTypeCFF;
  if (const TTableName* name = FontTableName()) {
    // Done after the loop, because the preferred platform and encoding come from cmap, which may
    // follow name in the directory. Both are still -1 when no Windows encoding was found.
    name->AddFontNameInfo(fGeneralFontInfoItem, fPrefPlatformID, fPrefPlatformSpecificEncodingID);
    const bool cff = kind == fdtOpenTypeCFF || kind == fdtOpenTypeCFFVar;
    // Follows the form in which Windows lists fonts in the registry, the name with the kind in
    // brackets. It is built from the item after the name table has been applied to it.
    fGeneralFontInfoItem.SetFontNameForRegistry(fGeneralFontInfoItem.FullFontNameKnownByWindows() +
                                                (cff ? " (OpenType)" : " (TrueType)"));
  }
  if (const TTableOS_2* os2 = FontTableOS_2()) os2->AddGeneralFontInfo(fGeneralFontInfoItem);
}

void TOpenTypeLight::ExtractFontInfoFromFile(const std::string& aFileName) {
  // Other programs may read the file meanwhile but not write to it.
  TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
  ExtractFontInfoFromStream(stream);
}

// A quick test that parses no table: it looks at the header and then demands a head table that
// lies within the file.
bool TOpenTypeLight::IsValidOpenTypeFont(const std::string& aFileName) {
  try {
    TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = stream.Size();
    if (size < kMinFontFileSize) return false;
    const uint32_t version = ReadUInt32BE(stream);
    const uint16_t numTables = ReadUInt16BE(stream);
    const std::string extension = LowerCase(std::filesystem::path(aFileName).extension().string());
    // The extension is compared in lower case. A file called .ttf or .otf is spared the tests of
    // table count and version; under another name it needs 6 to 40 tables and a known version.
    if (extension != ".ttf" && extension != ".otf") {
      if (numTables < 6 || numTables > 40) return false;
      if (version != kTrueTypeVersion && version != kOTTO && version != kTOOT) return false;
    }
    for (int32_t i = 0; i < numTables; ++i) {
      stream.SetPosition(12 + 16 * static_cast<int64_t>(i));
      // Records are passed over until head is met, and the first one found decides the answer.
      if (ReadTag(stream) != TTag("head")) continue;
      // Skips the checksum to get to the offset and length.
      ReadUInt32BE(stream);
      const int64_t offset = ReadUInt32BE(stream);
      return offset + static_cast<int64_t>(ReadUInt32BE(stream)) <= size;
    }
    return false;
  } catch (const std::exception&) {
    // A probe: a file that cannot be read is no font.
    return false;
  }
}

// ---- TTrueTypeCollectionFont

TTableHead* TTrueTypeCollectionFont::FontTableHead() const { return TableOf<TTableHead>(FontTables, "head"); }
TTableName* TTrueTypeCollectionFont::FontTableName() const { return TableOf<TTableName>(FontTables, "name"); }
TTableOS_2* TTrueTypeCollectionFont::FontTableOS_2() const { return TableOf<TTableOS_2>(FontTables, "OS/2"); }

// Adds one item to aList for the member whose directory starts at the stream's position. The
// tables are not cleared first, so each member needs a fresh object.
void TTrueTypeCollectionFont::ExtractFontNameFromStream(TStream& aStream, TGeneralFontInfoList& aList) {
  const int64_t directory = aStream.Position();
  FVersion = FixedOf(ReadUInt32BE(aStream));
  const uint16_t numTables = ReadUInt16BE(aStream);
  for (int32_t i = 0; i < numTables; ++i) {
    const TTableRecord record = ReadRecord(aStream, directory, i);
    const std::string tag(record.Tag.Bytes());
    if (tag == "glyf") {
      fTrueTypeBasedOutlines = true;
    } else if (tag == "name") {
      auto name = std::make_unique<TTableName>();
      TTableName* table = name.get();
      // The list takes ownership before loading, so the raw pointer fetched above is needed: the
      // unique_ptr is empty after the move.
      FontTables.Add(std::move(name));
      table->LoadFromStream(aStream, record.Length);
    } else if (tag == "OS/2") {
      auto os2 = std::make_unique<TTableOS_2>();
      TTableOS_2* table = os2.get();
      FontTables.Add(std::move(os2));
      table->LoadFromStream(aStream);
    }
  }
  // Reached only when every record could be read; a member that raises leaves no item behind.
  TGeneralFontInfoItem& item = aList.Add();
  item.FVFontType = fTrueTypeBasedOutlines ? fdtTrueTypeCollectionTT : fdtTrueTypeCollectionCFF;
  // cmap is not read here, so there is no preferred platform or encoding to pass on.
  if (const TTableName* name = FontTableName()) name->AddFontNameInfo(item, -1, -1);
  if (const TTableOS_2* os2 = FontTableOS_2()) os2->AddGeneralFontInfo(item);
}

// Loads every table of the member so that SaveToStream can write it again. Like the extraction
// above, it expects a fresh object and the stream at the member's directory.
void TTrueTypeCollectionFont::LoadFromStream(TStream& aStream) {
  const int64_t directory = aStream.Position();
  FVersion = FixedOf(ReadUInt32BE(aStream));
  const uint16_t numTables = ReadUInt16BE(aStream);
  for (int32_t i = 0; i < numTables; ++i) {
    const TTableRecord record = ReadRecord(aStream, directory, i);
    const std::string tag(record.Tag.Bytes());
    // head must be held as a parsed table, because SaveToStream clears and then sets its checksum
    // adjustment.
    if (tag == "head") {
      auto head = std::make_unique<TTableHead>();
      TTableHead* table = head.get();
      FontTables.Add(std::move(head));
      table->LoadFromStream(aStream);
    } else if (tag == "name") {
      auto name = std::make_unique<TTableName>();
      TTableName* table = name.get();
      FontTables.Add(std::move(name));
      table->LoadFromStream(aStream, record.Length);
    } else {
      // Other tables are kept as raw bytes, OS/2 among them, so FontTableOS_2() gives null after
      // this kind of load.
      auto raw = std::make_unique<TTableUnknown>(record.Tag);
      TTableUnknown* table = raw.get();
      FontTables.Add(std::move(raw));
      // ReadRecord has left the stream at the first byte of the table, which is where this copy
      // begins.
      table->CopyFrom(aStream, record.Length);
    }
  }
}

// Writes a single font from the stream's position. The directory is reserved, each table is
// written and then entered in its record, and the checksum of the whole font is patched into head
// last.
void TTrueTypeCollectionFont::SaveToStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  const int32_t count = FontTables.Count();
  const uint32_t version = (static_cast<uint32_t>(static_cast<uint16_t>(FVersion.Major)) << 16) | FVersion.Minor;
  // These fields describe a binary search over 16-byte records. For 10 tables the format wants
  // 128, 3 and 32: 8 is the largest power of two that fits, 8 * 16 = 128, and 160 - 128 = 32.
  const TBinarySearchHeader search = CalcBinarySearchHeader(static_cast<uint32_t>(count), 16);
  WriteUInt32BE(aStream, version);
  WriteUInt16BE(aStream, count);
  WriteUInt16BE(aStream, search.SearchRange);
  WriteUInt16BE(aStream, search.EntrySelector);
  WriteUInt16BE(aStream, search.RangeShift);
  if (count == 0) return;
  TTableHead* head = FontTableHead();
  // The checksums of head and of the whole font are defined with this field at zero, so it must be
  // cleared before head is written.
  if (head != nullptr) head->CheckSumAdjustment = 0;
  PreferredTableOffsetOrderStringList = BuiltInTableOffsetOrder(false);
  FontTables.InitialisePreferredTableOffsetOrder(PreferredTableOffsetOrderStringList);
  const int64_t records = start + 12;
  // Zeros for the records until they are known.
  for (int64_t i = 0; i < 16 * static_cast<int64_t>(count); ++i) WriteUInt8(aStream, 0);
  int64_t end = records + 16 * static_cast<int64_t>(count);
  int64_t adjustmentAt = -1;
  uint32_t total = 0;
  // The table data goes out in the preferred order, while the records keep the order of
  // FontTables.
  for (const TPreferredTableOffsetOrderItem& item : FontTables.PreferredTableOffsetOrder.PreferredTableOffsetOrderList) {
    TFontTable* table = item.FontTable;
    const int64_t offset = end;
    // The adjustment field lies 8 bytes into head, after two 4-byte version fields.
    if (table == head) adjustmentAt = offset + 8;
    aStream.SetPosition(offset);
    table->SaveToStream(aStream);
    // Taken before the padding. The record holds the true length, while the checksum covers the
    // padded bytes: in a font starting at a multiple of four, a head of 54 bytes is summed over
    // 56.
    const int64_t length = aStream.Position() - offset;
    WritePadding(aStream, 4);
    end = aStream.Position();
    const uint32_t checksum = CalcTableChecksum(aStream, offset, static_cast<uint32_t>(end - offset));
    // Unsigned 32-bit addition wraps around, as the format's checksums require.
    total += checksum;
    // Looks up the table's place in FontTables, which is also the number of its record.
    int32_t index = 0;
    while (index < count && FontTables.Get(index) != table) ++index;
    aStream.SetPosition(records + 16 * static_cast<int64_t>(index));
    WriteTag(aStream, table->TableTag());
    WriteUInt32BE(aStream, checksum);
    // Counted from the first byte of this font, so a font written at the start of a file can be
    // read by offsets from the stream's start.
    WriteUInt32BE(aStream, offset - start);
    WriteUInt32BE(aStream, length);
  }
  if (head != nullptr && adjustmentAt >= 0) {
    // The directory joins the sum only now, when all its records have their final values.
    total += CalcTableChecksum(aStream, start, static_cast<uint32_t>(12 + 16 * count));
    // The subtraction wraps too. Only the field in the file is patched; the record of head keeps
    // the checksum taken with zero here.
    head->CheckSumAdjustment = kChecksumMagic - total;
    aStream.SetPosition(adjustmentAt);
    WriteUInt32BE(aStream, head->CheckSumAdjustment);
  }
  // The stream is left behind the records and not at the end of the font, so a caller who wants to
  // append must seek first.
  aStream.SetPosition(records + 16 * static_cast<int64_t>(count));
}

void TTrueTypeCollectionFont::SaveToFile(const std::string& aFileName) {
  // fmCreate replaces an existing file of this name.
  TFileStream stream(aFileName, fmCreate | fmShareDenyWrite);
  SaveToStream(stream);
}

// ---- TTrueTypeCollection

uint32_t TTrueTypeCollection::ReadHeader(TStream& aStream) {
  // Returns the number of members, or 0 for anything that is no usable collection. After a nonzero
  // result the stream stands at the first member offset, from which both callers go on reading.
  const int64_t size = aStream.Size();
  if (size - aStream.Position() < 12) return 0;
  if (ReadUInt32BE(aStream) != kTtcf) return 0;
  if (!IsCollectionVersion(ReadUInt32BE(aStream))) return 0;
  const uint32_t count = ReadUInt32BE(aStream);
  // A count whose offsets pass the end would read offset 0 for every
  // missing member.
  if (aStream.Position() + 4 * static_cast<int64_t>(count) > size) return 0;
  // The 64-bit product above cannot wrap. A file of 1000 bytes that claims 300 members would need
  // 12 + 1200 bytes and so gives 0.
  return count;
}

bool TTrueTypeCollection::IsValidTrueTypeCollection(const std::string& aFileName, int32_t& aNumFonts) {
  aNumFonts = 0;
  try {
    std::error_code error;
    // The overload with an error code reports a missing path as false instead of throwing; folders
    // are refused as well.
    if (!std::filesystem::is_regular_file(aFileName, error)) return false;
    TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = stream.Size();
    if (size < kMinFontFileSize) return false;
    if (ReadUInt32BE(stream) != kTtcf || !IsCollectionVersion(ReadUInt32BE(stream))) return false;
    const uint32_t count = ReadUInt32BE(stream);
    if (stream.Position() + 4 * static_cast<int64_t>(count) > size) return false;
    // Set before the offsets are checked, so the count means something only when the result is
    // true.
    aNumFonts = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i)
      if (ReadUInt32BE(stream) > size) return false;
    return true;
  } catch (const std::exception&) {
    // A probe: a file that cannot be read is no collection.
    return false;
  }
}

void TTrueTypeCollection::ExtractFontInfoFromStream(TStream& aStream) {
  FFontDataSize = aStream.Size();
  // Cleared before the header is read, so a stream that is no collection leaves an empty list.
  TheGeneralFontInfoList.Clear();
  const uint32_t count = ReadHeader(aStream);
  for (uint32_t i = 0; i < count; ++i) {
    const int64_t offset = ReadUInt32BE(aStream);
    // Reading a member moves the stream, so the place in the offset list is kept and restored.
    const int64_t back = aStream.Position();
    aStream.SetPosition(offset);
    TTrueTypeCollectionFont member;
    member.ExtractFontNameFromStream(aStream, TheGeneralFontInfoList);
    aStream.SetPosition(back);
  }
  // Windows registers a collection under the names of all its members together. Members A and B
  // both get the registry name A & B (TrueType), so the text must be complete before the second
  // loop hands it out.
  std::string joined;
  for (int32_t i = 0; i < TheGeneralFontInfoList.Count(); ++i) {
    if (i > 0) joined += " & ";
    joined += TheGeneralFontInfoList.GetGeneralFontInfo(i).FullFontNameKnownByWindows();
  }
  if (joined.empty()) return;
  for (int32_t i = 0; i < TheGeneralFontInfoList.Count(); ++i)
    TheGeneralFontInfoList.GetGeneralFontInfo(i).SetFontNameForRegistry(joined + " (TrueType)");
}

void TTrueTypeCollection::ExtractFontInfoFromFile(const std::string& aFileName) {
  TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
  ExtractFontInfoFromStream(stream);
}

// Without a calling thread the work cannot be cancelled.
bool TTrueTypeCollection::Terminated() const { return CallingThread != nullptr && CallingThread->IsTerminated(); }

void TTrueTypeCollection::Progress(const std::string& aText, int32_t aPercentage) {
  if (FOnProgress) FOnProgress(this, aText, aPercentage);
}

void TTrueTypeCollection::SaveExtractedTrueTypeFontsToFileFromStream(TStream& aStream, const std::string& aFolder,
                                                                     const std::string& aPrefix) {
  // An empty folder stays empty, so the files go to the current directory and not to the root.
  const std::string folder = aFolder.empty() || aFolder.back() == '/' ? aFolder : aFolder + "/";
  const uint32_t count = ReadHeader(aStream);
  if (count == 0) return;
  // Members beyond the item list are never selected.
  const int32_t listed = std::min<int32_t>(static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX)),
                                           TheGeneralFontInfoList.Count());
  int32_t selected = 0;
  // Counted beforehand, as the share of each font in the progress depends on it.
  for (int32_t j = 0; j < listed; ++j) selected += TheGeneralFontInfoList.GetGeneralFontInfo(j).Selected ? 1 : 0;
  int32_t done = 0;
  for (int32_t j = 0; j < listed; ++j) {
    // Read for unselected members too; otherwise the offsets and the items would fall out of step.
    const int64_t offset = ReadUInt32BE(aStream);
    const int64_t back = aStream.Position();
    TGeneralFontInfoItem& item = TheGeneralFontInfoList.GetGeneralFontInfo(j);
    if (!item.Selected) continue;
    // The number is the member's place in the collection: with members 0 and 2 selected, the files
    // are numbered 0 and 2.
    const std::string name = aPrefix + std::to_string(j) + ".ttf";
    // selected is at least 1 here, because this item was counted. With 3 selected the step is 33,
    // so the second font starts at 33 and reports 33 + 11 = 44 on loading and 33 + 22 = 55 on
    // saving.
    const int32_t step = 100 / selected;
    const int32_t base = done * 100 / selected;
    Progress("Extract font " + item.FullFontName(), base + step / 3);
    TTrueTypeCollectionFont member;
    // Asked again before saving, so a stop during loading writes no file. The loop itself runs on
    // and still reports progress for the remaining items.
    if (!Terminated()) {
      aStream.SetPosition(offset);
      member.LoadFromStream(aStream);
    }
    Progress("Saving font file " + name, base + (2 * step) / 3);
    if (!Terminated()) member.SaveToFile(folder + name);
    // Loading left the stream inside the tables; the next offset is read from here.
    aStream.SetPosition(back);
    ++done;
  }
}

void TTrueTypeCollection::SaveExtractedTrueTypeFontsToFileFromFile(const std::string& aFileName,
                                                                   const std::string& aFolder,
                                                                   const std::string& aPrefix) {
  // The item list must already describe this same file, since members are matched to items by
  // position alone.
  TFileStream stream(aFileName, fmOpenRead | fmShareDenyWrite);
  SaveExtractedTrueTypeFontsToFileFromStream(stream, aFolder, aPrefix);
}

}  // namespace quillane
