// The 'cmap' table: encoding records, each a (platform, encoding) pair with
// a subtable of its own, kept sorted by pair. Subtables of (3, 3), (3, 4) and
// (3, 5) hold Unicode values in memory; only the file holds their code-page
// values (936, 950, 949). Identical subtables share one place in the file.
#pragma once

#include <cstdint>
#include <memory>

#include "font/files/tables/cmap_subtable.h"
#include "font/glyph/font_table.h"
#include "font/variation/object_lists.h"

namespace quillane {

// What one table may hold in all: its records may point at one subtable, and
// Macintosh pairs may repeat.
inline constexpr int64_t cCmapMaxMappingsPerTable = 4 * cCmapMaxMappingsPerSubTable;

class TCmapEncodingTableEntry {
 public:
  uint16_t PlatFormID = 0;
  uint16_t PlatformSpecificEncodingID = 0;
  // A new subtable has format 0, language 0 and no mappings.
  std::unique_ptr<TCmapEncodingSubTable> CmapEncodingSubTable = std::make_unique<TCmapEncodingSubTable>();
};

class TCmapMappingTable {
 public:
  TOwningObjectList<TCmapEncodingTableEntry> EncodingTableEntries;
};

// A writer's work item: the encoded bytes of one subtable and where they go.
struct TCompareCmapEncodingSubTables {
  TMemoryStream TheMemoryStream;
  uint32_t Offset = 0;
};

class TTableCmap : public TFontTable {
 public:
  explicit TTableCmap(const TTag& aTableTag = TTag("cmap"));

  TCmapMappingTable CmapMappingTable;
  uint16_t TableVersionNumber() const { return FTableVersionNumber; }

  // The entries go to the deferred-free collector.
  void Clear();
  // An empty entry with the pair's default format; a pair that exists
  // (platform 1 excepted) warns and changes nothing. aFormat -1: default.
  TCmapEncodingTableEntry* AddNewPlatform(uint16_t aPlatformID, uint16_t aPlatformSpecificEncodingID,
                                          int32_t aFormat = -1);
  void AddForLastResort();
  // Maps one code point in every entry, by the rules of each platform.
  void AddCharacterEx(uint16_t aGlyphIndex, int32_t aCodepoint, bool aIsUnicodeFont);
  // The character is taken as 16-bit; an absent pair gets a new format 4
  // entry, sorted in.
  void Add(uint16_t aPlatformID, uint16_t aPlatformSpecificEncodingID, uint16_t aGlyphIndex, int32_t aCharacter);
  void DeletePlatform(uint16_t aPlatformID, uint16_t aPlatformSpecificEncodingID);
  // The glyph limit of the next load (0: none).
  void InitializeNumGlyphs(int32_t aValue) { FInitialNumGlyphs = aValue & 0xFFFF; }

  TCmapEncodingSubTable* GetCmapEncodingSubTable(uint16_t aPlatformID, uint16_t aPlatformSpecificEncodingID) const;
  TCmapEncodingTableEntry* GetCmapEncodingTableEntryFromPP(uint16_t aPlatformID,
                                                           uint16_t aPlatformSpecificEncodingID) const;
  int32_t NumberOfEncodingTables() const { return CmapMappingTable.EncodingTableEntries.Count(); }
  TCmapEncodingTableEntry& GetCmapEncodingTableEntry(int32_t aIndex) const {
    return CmapMappingTable.EncodingTableEntries.Items(aIndex);
  }
  TEncodingEntryRecord GetEncodingEntry(int32_t aIndex) const;

  // Removes every entry without mappings and sequences first.
  bool IsEmpty() override;

  // Renumbering, in every subtable.
  void DeleteGlyphMappings(int32_t aGlyphIndex);
  void InsertGlyphMappings(int32_t aGlyphIndex);
  void Swap(int32_t aIndex1, int32_t aIndex2);
  bool RemoveInvalidMappings(uint16_t aNumberOfGlyphs);

  // Lookups: -1 when the entry or the mapping is absent.
  int32_t GetGlyphIndexFromMacCharMapping(int32_t aCode) const;
  int32_t GetGlyphIndexFromUnicodeCharMapping(int32_t aCodepoint) const;
  int32_t GetGlyphIndexFromSymbolCharMapping(int32_t aCode) const;
  int32_t GetFirstUnicodeCharMappingFromGlyphIndex(int32_t aGlyphIndex) const;
  int32_t GetFirstSymbolCharMappingFromGlyphIndex(int32_t aGlyphIndex) const;
  int32_t GetGlyphIndexFromAdobeStandardEncodingVector(int32_t aCode) const;
  // True, with aGlyphIndex replaced, only when the pair maps the code to a
  // glyph not below the value passed in.
  bool GetGlyphIndexFromCharMapping(uint16_t aPlatformID, uint16_t aPlatformSpecificEncodingID, int32_t aCharValue,
                                    int32_t& aGlyphIndex) const;
  void GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex, int32_t& aFirstCharIndexIndex,
                            int32_t& aLastCharIndexIndex) const;

  void ChangePlatform(uint16_t aPlatformID, uint16_t aSourcePlatformSpecificEncodingID,
                      uint16_t aDestPlatformSpecificEncodingID);
  void CopyFromMacintoshRomanToSymbol();

  // One glyph's mappings, to and from streams.
  void SaveGlyphMappingsToStream(TStream& aStream, int32_t aGlyphIndex) const;
  void LoadGlyphMappingsFromStream(TStream& aStream, int32_t aGlyphIndex);
  void SaveToOtherFontGlyphMappingsToStream(TStream& aStream, int32_t aGlyphIndex) const;
  void LoadNewAndSaveOldGlyphMappingsFromStreamToStream(TStream& aSource, TStream& aDest, int32_t aGlyphIndex);

  void LoadFromStream(TStream& aStream) override;
  void SaveToStream(TStream& aStream) override;

 private:
  int32_t InsertSorted(std::unique_ptr<TCmapEncodingTableEntry> aEntry);

  uint16_t FTableVersionNumber = 0;
  int32_t FInitialNumGlyphs = 0;
};

}  // namespace quillane
