/*
 * Holds a font's character-to-glyph records in memory and moves them between a stream and a list
 * sorted by platform and encoding. Loading reads the record array, follows each offset to a
 * subtable, turns code-page values into Unicode and cleans up language values; saving encodes the
 * subtables into memory first, so that equal ones can share an offset, and then writes records and
 * bytes. In between, lookups find a record by its pair and ask its subtable, while edits and
 * renumbering work on the subtables directly. New records go in through InsertSorted, which keeps
 * the order that saving relies on. The glyph limit is set before a load and lasts for that one
 * load.
 */
#include "font/files/tables/cmap_table.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "font/container/code_page_conversion.h"
#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/single_byte_encodings.h"
#include "runtime/services/garbage_collector.h"

namespace quillane {

namespace {

constexpr int32_t kMacintosh = 1;
// Symbol records keep an 8-bit code c as 0xF000 + c, so 0x41 is stored as 0xF041; the lookups add
// or take off this base so that callers deal in the plain code.
constexpr int32_t kSymbolBase = 0xF000;

// The code page of a Windows record whose subtable holds code-page values;
// 0 for any other record.
int32_t CodePageOf(uint16_t aPlatformID, uint16_t aEncodingID) {
  if (aPlatformID != 3) return 0;
  switch (aEncodingID) {
    case 3: return 936;
    case 4: return 950;
    case 5: return 949;
    default: return 0;
  }
}

// Used when AddNewPlatform gets a negative format. Pairs that can reach beyond 0xFFFF, (0, 4) and
// (3, 10), get 12; (0, 5) gets 14; the other pairs of platforms 0 and 3 get 4, and the remaining
// platforms, Macintosh among them, get 0.
int32_t DefaultFormat(uint16_t aPlatformID, uint16_t aEncodingID) {
  if (aPlatformID == 0) return aEncodingID == 4 ? 12 : aEncodingID == 5 ? 14 : 4;
  if (aPlatformID == 3) return aEncodingID == 10 ? 12 : 4;
  return 0;
}

// Strict order: equal pairs compare false both ways, which InsertSorted relies on to put a
// repeated pair after the ones already there.
bool PairLess(uint16_t aPlatform1, uint16_t aEncoding1, uint16_t aPlatform2, uint16_t aEncoding2) {
  return aPlatform1 != aPlatform2 ? aPlatform1 < aPlatform2 : aEncoding1 < aEncoding2;
}

// Every code converted one way or the other; a code that does not convert
// loses its mapping.
template <class Convert>
void ConvertCodes(TCmapEncodingSubTable& aSubTable, Convert aConvert) {
  // The predicate does two jobs in one pass: it rewrites the code of a mapping that stays and
  // returns true for one to erase. A negative result from aConvert is the signal for "no
  // counterpart".
  aSubTable.CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList().EraseIf(
      [&](TCharacterToGlyphIndexMapping& m) {
        const int32_t code = aConvert(m.Character);
        if (code < 0) return true;
        m.Character = code;
        return false;
      });
}

// Shared by AddNewPlatform and LoadFromStream, which both keep the entry that came first and give
// up the later one.
void WarnExists(uint16_t aPlatformID, uint16_t aEncodingID) {
  TWarningCollector::AddFmt("CmapEncodingSubTable with PlatFormID %d and PlatformSpecificEncodingID %d already exists",
                            {aPlatformID, aEncodingID});
}

}  // namespace

TTableCmap::TTableCmap(const TTag& aTableTag) : TFontTable(aTableTag) {
  CheckFontTableTag("TTableCmap", "cmap", aTableTag);
}

// Only the entries go. The version number and the glyph limit stay, so LoadFromStream can clear
// first and still apply the limit set for it.
void TTableCmap::Clear() {
  TOwningObjectList<TCmapEncodingTableEntry>& entries = CmapMappingTable.EncodingTableEntries;
  while (entries.Count() > 0) TGarbageCollector::Collect(entries.Extract(entries.Count() - 1));
}

// Searches from the end for the first entry that is not greater than the new one. With (0, 3), (1,
// 0), (3, 1) in the list, a second (1, 0) steps over (3, 1), stops at the equal pair and lands at
// index 2. The index is returned because the caller has given up its pointer by then.
int32_t TTableCmap::InsertSorted(std::unique_ptr<TCmapEncodingTableEntry> aEntry) {
  TOwningObjectList<TCmapEncodingTableEntry>& entries = CmapMappingTable.EncodingTableEntries;
  int32_t index = entries.Count();
  while (index > 0) {
    const TCmapEncodingTableEntry& before = entries.Items(index - 1);
    if (!PairLess(aEntry->PlatFormID, aEntry->PlatformSpecificEncodingID, before.PlatFormID,
                  before.PlatformSpecificEncodingID))
      break;
    --index;
  }
  entries.Insert(index, std::move(aEntry));
  return index;
}

TCmapEncodingTableEntry* TTableCmap::AddNewPlatform(uint16_t aPlatformID, uint16_t aPlatformSpecificEncodingID,
                                                    int32_t aFormat) {
  // Macintosh pairs skip the check and may repeat, as they may tell subtables apart by language.
  if (aPlatformID != kMacintosh && GetCmapEncodingTableEntryFromPP(aPlatformID, aPlatformSpecificEncodingID)) {
    WarnExists(aPlatformID, aPlatformSpecificEncodingID);
    return nullptr;
  }
  auto entry = std::make_unique<TCmapEncodingTableEntry>();
  entry->PlatFormID = aPlatformID;
  entry->PlatformSpecificEncodingID = aPlatformSpecificEncodingID;
  entry->CmapEncodingSubTable->SetSubTableFormat(
      static_cast<uint16_t>(aFormat < 0 ? DefaultFormat(aPlatformID, aPlatformSpecificEncodingID) : aFormat));
  // The list owns the entry; the returned pointer is borrowed and ends with the entry, for
  // instance on DeletePlatform or Clear.
  return &CmapMappingTable.EncodingTableEntries.Items(InsertSorted(std::move(entry)));
}

// The format is passed explicitly because the default for (3, 10) would be 12; format 13 maps a
// whole range of characters to one glyph.
void TTableCmap::AddForLastResort() { AddNewPlatform(3, 10, 13); }

void TTableCmap::AddCharacterEx(uint16_t aGlyphIndex, int32_t aCodepoint, bool aIsUnicodeFont) {
  // The Macintosh code is looked up only for a Macintosh record (a font
  // mapping every plane saves a million characters without one).
  const auto macCodeOf = [&] {
    // Five control codes stand for themselves and bypass the Unicode-to-Mac conversion.
    if (aIsUnicodeFont) {
      const bool kept = aCodepoint == 0 || aCodepoint == 8 || aCodepoint == 9 || aCodepoint == 13 || aCodepoint == 29;
      return kept ? aCodepoint : UnicodeToMacCode(aCodepoint);
    }
    // In a symbol font just the range 0xF000 to 0xF0FF has a Mac code: 0xF041 gives 0x41, while
    // 0xF100 gives -1 and is skipped for Macintosh entries.
    return aCodepoint >= kSymbolBase && aCodepoint <= kSymbolBase + 0xFF ? aCodepoint - kSymbolBase : -1;
  };
  TOwningObjectList<TCmapEncodingTableEntry>& entries = CmapMappingTable.EncodingTableEntries;
  for (int32_t i = 0; i < entries.Count(); ++i) {
    TCmapEncodingTableEntry& entry = entries.Items(i);
    TCmapEncodingSubTable& sub = *entry.CmapEncodingSubTable;
    if (entry.PlatFormID == kMacintosh) {
      const int32_t macCode = macCodeOf();
      if (macCode < 0) continue;
      // Mac code 240 is the Apple logo: it stays on .notdef.
      sub.AddCharacterToGlyphIndexMappings(macCode == 240 ? 0 : aGlyphIndex, macCode);
      continue;
    }
    // These two filters come after the Macintosh branch, so an ignored code point can still be
    // mapped in a Macintosh entry.
    if (IsIgnoredCodepoint(aCodepoint)) continue;
    // A subtable limited to 16-bit codes can't hold such a character, so the entry is passed over
    // and the others still get it.
    if (aCodepoint > 0xFFFF && !sub.SupportsSupplementaryPlanes()) continue;
    sub.AddCharacterToGlyphIndexMappings(aGlyphIndex, aCodepoint);
  }
}

void TTableCmap::Add(uint16_t aPlatformID, uint16_t aPlatformSpecificEncodingID, uint16_t aGlyphIndex,
                     int32_t aCharacter) {
  TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(aPlatformID, aPlatformSpecificEncodingID);
  // The result needs no null check: AddNewPlatform returns null just for a pair that already
  // exists, and the lookup above has found none.
  if (sub == nullptr) sub = AddNewPlatform(aPlatformID, aPlatformSpecificEncodingID, 4)->CmapEncodingSubTable.get();
  // The mask folds higher planes into 16 bits: 0x1F600 is stored as 0xF600. AddCharacterEx takes
  // full code points instead.
  sub->AddCharacterToGlyphIndexMappings(aGlyphIndex, aCharacter & 0xFFFF);
}

void TTableCmap::DeletePlatform(uint16_t aPlatformID, uint16_t aPlatformSpecificEncodingID) {
  TOwningObjectList<TCmapEncodingTableEntry>& entries = CmapMappingTable.EncodingTableEntries;
  // Runs backwards so that a deletion doesn't shift entries still to be visited, and doesn't stop
  // at the first match, since a Macintosh pair may occur several times.
  for (int32_t i = entries.Count() - 1; i >= 0; --i)
    if (entries.Items(i).PlatFormID == aPlatformID &&
        entries.Items(i).PlatformSpecificEncodingID == aPlatformSpecificEncodingID)
      entries.Delete(i);
}

TCmapEncodingTableEntry* TTableCmap::GetCmapEncodingTableEntryFromPP(uint16_t aPlatformID,
                                                                     uint16_t aPlatformSpecificEncodingID) const {
  const TOwningObjectList<TCmapEncodingTableEntry>& entries = CmapMappingTable.EncodingTableEntries;
  // Searching from the end returns the last of several equal Macintosh pairs, which is the one
  // inserted most recently.
  for (int32_t i = entries.Count() - 1; i >= 0; --i)
    if (entries.Items(i).PlatFormID == aPlatformID &&
        entries.Items(i).PlatformSpecificEncodingID == aPlatformSpecificEncodingID)
      return &entries.Items(i);
  return nullptr;
}

TCmapEncodingSubTable* TTableCmap::GetCmapEncodingSubTable(uint16_t aPlatformID,
                                                           uint16_t aPlatformSpecificEncodingID) const {
  TCmapEncodingTableEntry* entry = GetCmapEncodingTableEntryFromPP(aPlatformID, aPlatformSpecificEncodingID);
  return entry ? entry->CmapEncodingSubTable.get() : nullptr;
}

TEncodingEntryRecord TTableCmap::GetEncodingEntry(int32_t aIndex) const {
  const TCmapEncodingTableEntry& entry = GetCmapEncodingTableEntry(aIndex);
  return {entry.PlatFormID, entry.PlatformSpecificEncodingID};
}

// Not a pure query: the deletions change the number of entries, so indexes and entry pointers
// obtained earlier may no longer hold after the call.
bool TTableCmap::IsEmpty() {
  TOwningObjectList<TCmapEncodingTableEntry>& entries = CmapMappingTable.EncodingTableEntries;
  for (int32_t i = entries.Count() - 1; i >= 0; --i)
    if (entries.Items(i).CmapEncodingSubTable->IsEmpty()) entries.Delete(i);
  return entries.Count() == 0;
}

// ---- renumbering

void TTableCmap::DeleteGlyphMappings(int32_t aGlyphIndex) {
  for (int32_t i = 0; i < NumberOfEncodingTables(); ++i)
    GetCmapEncodingTableEntry(i).CmapEncodingSubTable->DeleteGlyphMappings(aGlyphIndex);
}

void TTableCmap::InsertGlyphMappings(int32_t aGlyphIndex) {
  for (int32_t i = 0; i < NumberOfEncodingTables(); ++i)
    GetCmapEncodingTableEntry(i).CmapEncodingSubTable->InsertGlyphMappings(aGlyphIndex);
}

void TTableCmap::Swap(int32_t aIndex1, int32_t aIndex2) {
  for (int32_t i = 0; i < NumberOfEncodingTables(); ++i)
    GetCmapEncodingTableEntry(i).CmapEncodingSubTable->Swap(aIndex1, aIndex2);
}

// The call stands to the left of ||, so it runs for each subtable even after an earlier one has
// reported a removal. With the operands swapped, the first success would leave the later subtables
// untouched.
bool TTableCmap::RemoveInvalidMappings(uint16_t aNumberOfGlyphs) {
  bool removed = false;
  for (int32_t i = 0; i < NumberOfEncodingTables(); ++i)
    removed = GetCmapEncodingTableEntry(i).CmapEncodingSubTable->RemoveInvalidMappings(aNumberOfGlyphs) || removed;
  return removed;
}

// ---- lookups

int32_t TTableCmap::GetGlyphIndexFromMacCharMapping(int32_t aCode) const {
  const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(1, 0);
  return sub ? sub->GetGlyphIndex(aCode) : -1;
}

// The code point alone picks the record: up to 0xFFFF it is (3, 1), above that (3, 10). Neither
// stands in for the other, so a font with just a (3, 10) record gives -1 for U+0041.
int32_t TTableCmap::GetGlyphIndexFromUnicodeCharMapping(int32_t aCodepoint) const {
  const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, aCodepoint > 0xFFFF ? 10 : 1);
  return sub ? sub->GetGlyphIndex(aCodepoint) : -1;
}

int32_t TTableCmap::GetGlyphIndexFromSymbolCharMapping(int32_t aCode) const {
  const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, 0);
  return sub ? sub->GetGlyphIndex(aCode + kSymbolBase) : -1;
}

int32_t TTableCmap::GetFirstUnicodeCharMappingFromGlyphIndex(int32_t aGlyphIndex) const {
  const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, 1);
  return sub ? sub->GlyphsFirstMapping(aGlyphIndex) : -1;
}

int32_t TTableCmap::GetFirstSymbolCharMappingFromGlyphIndex(int32_t aGlyphIndex) const {
  const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, 0);
  if (sub == nullptr) return -1;
  const int32_t code = sub->GlyphsFirstMapping(aGlyphIndex);
  // A code below the base is returned as it is, which also lets the -1 for "no mapping" through.
  return code >= kSymbolBase ? code - kSymbolBase : code;
}

// Goes from the Standard Encoding code to Unicode and tries the Windows record first; the
// Macintosh record is asked when that lookup gives a negative result.
int32_t TTableCmap::GetGlyphIndexFromAdobeStandardEncodingVector(int32_t aCode) const {
  const int32_t unicode = StandardEncodingToUnicode(aCode);
  const int32_t glyph = GetGlyphIndexFromUnicodeCharMapping(unicode);
  if (glyph >= 0) return glyph;
  return GetGlyphIndexFromMacCharMapping(UnicodeToMacCode(unicode));
}

bool TTableCmap::GetGlyphIndexFromCharMapping(uint16_t aPlatformID, uint16_t aPlatformSpecificEncodingID,
                                              int32_t aCharValue, int32_t& aGlyphIndex) const {
  const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(aPlatformID, aPlatformSpecificEncodingID);
  if (sub == nullptr) return false;
  const int32_t glyph = sub->GetGlyphIndex(aCharValue);
  // aGlyphIndex is input as well as output: passing the same variable through several calls leaves
  // the highest glyph found. If it holds 5 and the pair maps to 3, the call returns false and 5
  // stays.
  if (glyph < 0 || glyph < aGlyphIndex) return false;
  aGlyphIndex = glyph;
  return true;
}

void TTableCmap::GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex, int32_t& aFirstCharIndexIndex,
                                      int32_t& aLastCharIndexIndex) const {
  aFirstIndex = 0;
  aLastIndex = 0;
  aFirstCharIndexIndex = -1;
  aLastCharIndexIndex = -1;
  const TCmapEncodingSubTable* sub = GetCmapEncodingSubTable(3, 0);
  // The symbol record takes precedence and (3, 1) is its substitute, whereas (3, 10) is consulted
  // in addition, with the values found so far already in the references. With none of the three
  // present, the results stay at 0, 0, -1, -1.
  if (sub == nullptr) sub = GetCmapEncodingSubTable(3, 1);
  if (sub != nullptr) sub->GetMinMaxIndexValues(aFirstIndex, aLastIndex, aFirstCharIndexIndex, aLastCharIndexIndex);
  if (const TCmapEncodingSubTable* full = GetCmapEncodingSubTable(3, 10))
    full->GetMinMaxIndexValues(aFirstIndex, aLastIndex, aFirstCharIndexIndex, aLastCharIndexIndex);
}

// ---- platform changes

void TTableCmap::ChangePlatform(uint16_t aPlatformID, uint16_t aSourcePlatformSpecificEncodingID,
                                uint16_t aDestPlatformSpecificEncodingID) {
  // Deleting first lets source and destination be the same pair, which then restarts empty. If a
  // different destination already exists, AddNewPlatform warns and the loop below adds to that
  // existing entry.
  DeletePlatform(aPlatformID, aSourcePlatformSpecificEncodingID);
  AddNewPlatform(aPlatformID, aDestPlatformSpecificEncodingID, 4);
  TCmapEncodingSubTable* dest = GetCmapEncodingSubTable(aPlatformID, aDestPlatformSpecificEncodingID);
  const TCmapEncodingSubTable* mac = GetCmapEncodingSubTable(1, 0);
  // Refilling is limited to Windows symbol and Unicode destinations and needs a (1, 0) record as
  // its source; in other cases the platform change ends here.
  if (dest == nullptr || mac == nullptr || aPlatformID != 3) return;
  if (aDestPlatformSpecificEncodingID != 0 && aDestPlatformSpecificEncodingID != 1) return;
  for (int32_t i = mac->Count() - 1; i >= 0; --i) {
    const TCharacterToGlyphIndexMapping& m = mac->Get(i);
    const int32_t unicode = MacCodeToUnicode(m.Character);
    // Codes on .notdef or without a Unicode value are not carried over. For the rest, Mac code
    // 0x8E becomes U+00E9 in (3, 1) and 0xF08E in (3, 0).
    if (m.GlyphIndex == 0 || unicode <= 0) continue;
    dest->AddCharacterToGlyphIndexMappings(m.GlyphIndex,
                                           aDestPlatformSpecificEncodingID == 0 ? m.Character + kSymbolBase : unicode);
  }
}

// Unlike ChangePlatform, this never creates the symbol record. An existing one is emptied before
// the Macintosh record is looked up, so without a (1, 0) record it ends up as an empty format 4
// subtable.
void TTableCmap::CopyFromMacintoshRomanToSymbol() {
  TCmapEncodingSubTable* symbol = GetCmapEncodingSubTable(3, 0);
  if (symbol == nullptr) return;
  symbol->Clear();
  symbol->SetSubTableFormat(4);
  const TCmapEncodingSubTable* mac = GetCmapEncodingSubTable(1, 0);
  if (mac == nullptr) return;
  for (int32_t i = 0; i < mac->Count(); ++i) {
    const TCharacterToGlyphIndexMapping& m = mac->Get(i);
    if (m.GlyphIndex != 0 && MacCodeToUnicode(m.Character) > 0)
      symbol->AddCharacterToGlyphIndexMappings(m.GlyphIndex, m.Character + kSymbolBase);
  }
}

// ---- one glyph's mappings

void TTableCmap::SaveGlyphMappingsToStream(TStream& aStream, int32_t aGlyphIndex) const {
  for (int32_t i = NumberOfEncodingTables() - 1; i >= 0; --i) {
    const TCmapEncodingSubTable& sub = *GetCmapEncodingTableEntry(i).CmapEncodingSubTable;
    // The codes are gathered first because their count precedes them in the stream. An entry that
    // doesn't map the glyph still writes a count of 0, which keeps the reader in step.
    std::vector<int32_t> codes;
    for (int32_t k = 0; k < sub.Count(); ++k)
      if (sub.Get(k).GlyphIndex == aGlyphIndex) codes.push_back(sub.Get(k).Character);
    WriteUInt16BE(aStream, static_cast<int64_t>(codes.size()));
    for (int32_t code : codes) WriteInt32BE(aStream, code);
  }
}

// Counterpart of SaveGlyphMappingsToStream, walking the entries from last to first as it does. The
// stream names no pairs, so the table must have the same entries in the same order as when it was
// saved.
void TTableCmap::LoadGlyphMappingsFromStream(TStream& aStream, int32_t aGlyphIndex) {
  for (int32_t i = NumberOfEncodingTables() - 1; i >= 0; --i) {
    TCmapEncodingSubTable& sub = *GetCmapEncodingTableEntry(i).CmapEncodingSubTable;
    const uint16_t count = ReadUInt16BE(aStream);
    for (int32_t k = 0; k < count; ++k)
      sub.AddCharacterToGlyphIndexMappings(static_cast<uint16_t>(aGlyphIndex), ReadInt32BE(aStream));
  }
}

// Each mapping carries its own pair, 8 bytes in all (2 + 2 + 4), so a reader doesn't need a table
// with the same entries.
void TTableCmap::SaveToOtherFontGlyphMappingsToStream(TStream& aStream, int32_t aGlyphIndex) const {
  const int64_t countPosition = aStream.Position();
  // Placeholder for the total, known only after the scan; it also stays as the right answer when
  // there are no entries.
  WriteUInt16BE(aStream, 0);
  int64_t total = 0;
  for (int32_t i = NumberOfEncodingTables() - 1; i >= 0; --i) {
    const TCmapEncodingTableEntry& entry = GetCmapEncodingTableEntry(i);
    const TCmapEncodingSubTable& sub = *entry.CmapEncodingSubTable;
    for (int32_t k = 0; k < sub.Count(); ++k) {
      if (sub.Get(k).GlyphIndex != aGlyphIndex) continue;
      WriteUInt16BE(aStream, entry.PlatFormID);
      WriteUInt16BE(aStream, entry.PlatformSpecificEncodingID);
      WriteInt32BE(aStream, sub.Get(k).Character);
      ++total;
    }
    // Goes back to update the total, then returns to the end so that the next entry's mappings
    // follow on. The stream must therefore be seekable.
    const int64_t end = aStream.Position();
    aStream.SetPosition(countPosition);
    WriteUInt16BE(aStream, total);
    aStream.SetPosition(end);
  }
}

void TTableCmap::LoadNewAndSaveOldGlyphMappingsFromStreamToStream(TStream& aSource, TStream&, int32_t aGlyphIndex) {
  for (int32_t i = NumberOfEncodingTables() - 1; i >= 0; --i) {
    TCmapEncodingSubTable& sub = *GetCmapEncodingTableEntry(i).CmapEncodingSubTable;
    // The glyph's old codes go first, so that the test below sees them as free and they can be
    // assigned again.
    sub.DeleteGlyphMappings(aGlyphIndex);
    const uint16_t count = ReadUInt16BE(aSource);
    for (int32_t k = 0; k < count; ++k) {
      const int32_t code = ReadUInt16BE(aSource);
      // A code that another glyph already holds stays with that glyph.
      if (sub.GetGlyphIndex(code) == -1) sub.AddCharacterToGlyphIndexMappings(static_cast<uint16_t>(aGlyphIndex), code);
    }
  }
}

// ---- reading and writing

void TTableCmap::LoadFromStream(TStream& aStream) {
  // The destructor resets the limit on each way out, exceptions included, so that a glyph count
  // meant for one font can't restrict the next load.
  struct TResetLimit {
    int32_t& limit;
    ~TResetLimit() { limit = 0; }
  } resetLimit{FInitialNumGlyphs};

  Clear();
  const int64_t start = aStream.Position();
  FTableVersionNumber = ReadUInt16BE(aStream);
  int64_t records = ReadUInt16BE(aStream);
  const int64_t left = std::max<int64_t>(0, aStream.Size() - aStream.Position());
  // A record takes 8 bytes, so a count of 10 with 40 bytes left is cut to 5. This also bounds the
  // loop by the real size of the data.
  if (records * 8 > left) {
    TWarningCollector::AddFmt("cmap. The record count %d is more than the data holds; %d are read.",
                              {records, left / 8});
    records = left / 8;
  }
  int64_t budget = cCmapMaxMappingsPerTable;
  // A subtable that several records name (of one code page) is read for
  // the first of them; the others copy what that reading made.
  struct TRead {
    const TCmapEncodingSubTable* Sub;
    int64_t Taken;
    uint32_t Language;  // as read, before the rules of its record
  };
  std::unordered_map<uint64_t, TRead> read;
  for (int64_t i = 0; i < records; ++i) {
    // Reading a subtable leaves the stream somewhere else, so the position of each record is
    // computed afresh from the table's start.
    aStream.SetPosition(start + 4 + 8 * i);
    const uint16_t platform = ReadUInt16BE(aStream);
    const uint16_t encoding = ReadUInt16BE(aStream);
    const uint32_t offset = ReadUInt32BE(aStream);
    if (platform != kMacintosh && GetCmapEncodingTableEntryFromPP(platform, encoding)) {
      WarnExists(platform, encoding);
      continue;
    }
    auto owned = std::make_unique<TCmapEncodingTableEntry>();
    owned->PlatFormID = platform;
    owned->PlatformSpecificEncodingID = encoding;
    // The reference is taken before the entry is moved into the list. It stays good because the
    // subtable is a heap object whose address doesn't change when its owner is handed over; the
    // pointers kept in the map rely on the same.
    TCmapEncodingSubTable& sub = *owned->CmapEncodingSubTable;
    InsertSorted(std::move(owned));
    aStream.SetPosition(start + offset);
    if (budget == 0)
      TWarningCollector::AddFmt("cmap. The subtables hold more than %d mappings in all; the rest is dropped.",
                                {cCmapMaxMappingsPerTable});
    const int32_t codePage = CodePageOf(platform, encoding);
    // The code page is part of the key because the same bytes give different mappings once
    // converted: (0, 3) and (3, 1) at one offset can share a reading, (3, 1) and (3, 3) can't.
    const uint64_t key = (uint64_t{offset} << 32) | static_cast<uint32_t>(codePage);
    // (A copy takes all its first reading took: one the budget would cut
    // short is read again.)
    if (const auto first = read.find(key); first != read.end() && first->second.Taken <= budget) {
      sub.CopyRead(*first->second.Sub);
      // The source may have had its language zeroed by the rules below. If (0, 3) and (1, 1) share
      // a subtable with language 5, the first is reset to 0 but the second must still see 5.
      sub.SetSubTableLanguage(first->second.Language);
      budget -= first->second.Taken;
    } else {
      const int64_t taken =
          sub.LoadFromStream(aStream, FInitialNumGlyphs, std::min(budget, cCmapMaxMappingsPerSubTable));
      budget -= taken;
      // Conversion follows the budget deduction, so codes it drops still count as taken. Copies
      // are made from the converted subtable and need no conversion of their own.
      if (codePage != 0) {
        TCodePageCodes codes(codePage);
        ConvertCodes(sub, [&codes](int32_t aCode) { return codes.ToUnicode(aCode); });
      }
      // Noted before the language rules run, so that the value is the one from the file. When a
      // reading is repeated for lack of budget, try_emplace leaves the first reading in the map.
      read.try_emplace(key, TRead{&sub, taken, sub.SubTableLanguage()});
    }

    // Only Macintosh records other than (1, 0) keep a non-zero language; for the rest it is
    // reported and reset.
    if (sub.SubTableLanguage() != 0) {
      if (platform == kMacintosh && encoding == 0) {
        TWarningCollector::AddFmt(
            "cmap. The Macintosh Roman subtable has a non-zero language value. PID %d PSEID %d LV %d",
            {platform, encoding, sub.SubTableLanguage()});
        sub.SetSubTableLanguage(0);
      } else if (platform != kMacintosh) {
        TWarningCollector::AddFmt("cmap. A non-mac subtable has a non-zero language value. PID %d PSEID %d LV %d",
                                  {platform, encoding, sub.SubTableLanguage()});
        sub.SetSubTableLanguage(0);
      }
    }
  }
}

void TTableCmap::SaveToStream(TStream& aStream) {
  const int64_t start = aStream.Position();
  const int32_t count = NumberOfEncodingTables();
  WriteUInt16BE(aStream, FTableVersionNumber);
  WriteUInt16BE(aStream, count);
  if (count == 0) return;

  std::vector<std::unique_ptr<TCompareCmapEncodingSubTables>> items;
  std::vector<bool> kept;
  // Offsets count from the table's start, and the first subtable follows the 4-byte header and the
  // records: with three records it begins at 28.
  int64_t running = 4 + 8 * int64_t{count};
  for (int32_t i = 0; i < count; ++i) {
    const TCmapEncodingTableEntry& entry = GetCmapEncodingTableEntry(i);
    TCmapEncodingSubTable& sub = *entry.CmapEncodingSubTable;
    auto item = std::make_unique<TCompareCmapEncodingSubTables>();
    const int32_t codePage = CodePageOf(entry.PlatFormID, entry.PlatformSpecificEncodingID);
    if (codePage == 0 && sub.SupportsSupplementaryPlanes()) {
      // A format 12 or 13 subtable read back holds the mappings its writer
      // wrote, which it writes again as they were: written once, a group
      // over all planes makes no copy of its million mappings.
      sub.SaveToStream(item->TheMemoryStream);
    } else {
      // Converting a copy keeps the Unicode values in memory intact, so saving doesn't disturb
      // later lookups or a second save.
      TCmapEncodingSubTable copy;
      copy.Assign(sub);
      if (codePage != 0) {
        TCodePageCodes codes(codePage);
        ConvertCodes(copy, [&codes](int32_t aCode) { return codes.FromUnicode(aCode); });
      }
      copy.SaveToStream(item->TheMemoryStream);
    }
    bool shared = false;
    for (size_t k = 0; k < items.size() && !shared; ++k) {
      // Comparing with kept items is enough, since an item that isn't kept equals one that is.
      // With encoded sizes 100, 100 (same bytes) and 50 in three records, the offsets are 28, 28
      // and 128, and the table ends at 178.
      if (!kept[k] || !SameStreamContent(items[k]->TheMemoryStream, item->TheMemoryStream)) continue;
      item->Offset = items[k]->Offset;
      shared = true;
    }
    if (!shared) {
      item->Offset = static_cast<uint32_t>(running);
      running += item->TheMemoryStream.Size();
    }
    kept.push_back(!shared);
    items.push_back(std::move(item));
  }
  for (int32_t i = 0; i < count; ++i) {
    const TCmapEncodingTableEntry& entry = GetCmapEncodingTableEntry(i);
    aStream.SetPosition(start + 4 + 8 * int64_t{i});
    WriteUInt16BE(aStream, entry.PlatFormID);
    WriteUInt16BE(aStream, entry.PlatformSpecificEncodingID);
    WriteUInt32BE(aStream, items[static_cast<size_t>(i)]->Offset);
    // A shared subtable needs just its record; its bytes are written with the item that was kept.
    if (!kept[static_cast<size_t>(i)]) continue;
    TMemoryStream& bytes = items[static_cast<size_t>(i)]->TheMemoryStream;
    aStream.SetPosition(start + items[static_cast<size_t>(i)]->Offset);
    aStream.WriteBuffer(bytes.Memory(), bytes.Size());
  }
  // The last write may have been a record near the front, when the last subtable is shared, so the
  // stream is set to the table's end for whatever the caller writes next.
  aStream.SetPosition(start + running);
}

}  // namespace quillane
