// One subtable of the 'cmap' table: the code-to-glyph mappings of one
// encoding record, the Unicode variation sequences of a format 14 record, and
// the reading and writing of formats 0, 2, 4, 6, 12, 13 and 14.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "font/primitives/font_records.h"
#include "rtl/streams.h"
#include "rtl/work_meter.h"

namespace quillane {

// What one subtable may hold at most: one mapping or sequence per code point.
// Damaged files can claim far more (32-bit group counts, overlapping
// segments); the readers drop the rest with a warning.
inline constexpr int64_t cCmapMaxMappingsPerSubTable = 0x110000;

// Pays for aCount characters of a font's character map that an operation
// makes (an import, of the mappings of a subtable; a save, of the font's
// characters): charged to the step that makes them, and admitted with
// their bytes. A format 12 or 13 group maps many code points of its twelve
// bytes by design (one group over all planes maps 1,114,112), which the
// file's size does not pay for; every save of the font admits the same.
void AdmitCmapCharacters(int64_t aCount);

// The mappings in arrival order; one code may be mapped twice.
class TCharacterToGlyphIndexMappings {
 public:
  int32_t Count() const { return static_cast<int32_t>(fList.size()); }
  // EListError outside the list.
  TCharacterToGlyphIndexMapping& Get(int32_t aIndex);
  const TCharacterToGlyphIndexMapping& Get(int32_t aIndex) const;
  void Add(uint16_t aGlyphIndex, int32_t aCharacter);
  // Room for aCount mappings in all, made at once.
  void Reserve(int64_t aCount);
  void Delete(int32_t aIndex);
  void Clear() { fList.clear(); }
  // Ascending by code, signed; equal codes keep their order.
  void SortTheMappings();
  // (Whatever is done to the list, its holding follows its storage.)
  THeldVector<TCharacterToGlyphIndexMapping>& CharacterToGlyphIndexMappingsList() { return fList; }
  const std::vector<TCharacterToGlyphIndexMapping>& CharacterToGlyphIndexMappingsList() const { return fList; }
  // The list becomes a copy of aMappings.
  void Assign(const std::vector<TCharacterToGlyphIndexMapping>& aMappings);

 private:
  // The mappings a subtable makes are a domain the operation admits: the
  // list's storage holds that admission while it lives.
  THeldVector<TCharacterToGlyphIndexMapping> fList{TWorkStep::CmapMappings};
};

// A glyph index below 0 marks a default sequence (the base character's own
// glyph); it holds the negated base code point.
struct TVariationSequence {
  int32_t Base = 0;
  int32_t Selector = 0;
  int32_t GlyphIndex = 0;
};

class TUnicodeVariationSequences {
 public:
  int32_t Count() const { return static_cast<int32_t>(fList.size()); }
  const TVariationSequence& Get(int32_t aIndex) const;
  void AddSequence(int32_t aBase, int32_t aSelector, int32_t aGlyphIndex);
  void Clear() { fList.clear(); }
  // By selector, then base, both ascending.
  void SortForExport();

 private:
  std::vector<TVariationSequence> fList;
};

// ---- work objects of the format 14 writer

class TDefaultUVS {
 public:
  int32_t Count() const { return static_cast<int32_t>(fBases.size()); }
  void AddSequence(int32_t aBase) { fBases.push_back(aBase); }
  // The range starting at item aIndex: it grows while the next base is one
  // more than the last, up to an additional count of 255; aIndex is left at
  // the first item after it.
  void GetRecord(int32_t& aIndex, int32_t& vStartUnicodeValue, int32_t& vAdditionalCount) const;

 private:
  std::vector<int32_t> fBases;
};

struct TNonDefaultUVSItem {
  int32_t Base = 0;
  int32_t GlyphIndex = 0;
};

class TNonDefaultUVS {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  const TNonDefaultUVSItem& Get(int32_t aIndex) const { return fItems.at(static_cast<size_t>(aIndex)); }
  void AddSequence(int32_t aBase, int32_t aGlyphIndex) { fItems.push_back({aBase, aGlyphIndex}); }

 private:
  std::vector<TNonDefaultUVSItem> fItems;
};

struct TExportSel {
  int32_t Selector = 0;
  TDefaultUVS DefaultUVS;
  TNonDefaultUVS NonDefaultUVS;
  // A negative glyph is a default sequence.
  void AddSequence(int32_t aBase, int32_t aGlyphIndex);
};

class TExportUVS {
 public:
  int32_t Count() const { return static_cast<int32_t>(fSelectors.size()); }
  TExportSel& Get(int32_t aIndex) { return fSelectors.at(static_cast<size_t>(aIndex)); }
  // Null when the selector has no entry yet.
  TExportSel* GetExportSel(int32_t aSelector);
  void AddSequence(int32_t aBase, int32_t aSelector, int32_t aGlyphIndex);

 private:
  std::vector<TExportSel> fSelectors;
};

// What the format 4 writer's counting pass finds.
struct TFormat4Layout {
  int32_t SegmentCount = 0;   // the end segment included
  int32_t ArrayEntries = 0;   // glyph array entries of the written segments
  bool AllMappingsFit = true; // false when segments had to be left out
};

class TCmapEncodingSubTable {
 public:
  TCmapEncodingSubTable() = default;
  TCmapEncodingSubTable(const TCmapEncodingSubTable&) = delete;
  TCmapEncodingSubTable& operator=(const TCmapEncodingSubTable&) = delete;

  uint16_t SubTableFormat() const { return FSubTableFormat; }
  void SetSubTableFormat(uint16_t aValue) { FSubTableFormat = aValue; }
  uint32_t SubTableLanguage() const { return FSubTableLanguage; }
  void SetSubTableLanguage(uint32_t aValue) { FSubTableLanguage = aValue; }

  TCharacterToGlyphIndexMappings CharacterToGlyphIndexMappings;
  TUnicodeVariationSequences& UnicodeVariationSequences() { return fUnicodeVariationSequences; }
  const TUnicodeVariationSequences& UnicodeVariationSequences() const { return fUnicodeVariationSequences; }

  // Removes the mappings; the variation sequences stay.
  void Clear() { CharacterToGlyphIndexMappings.Clear(); }
  int32_t Count() const { return CharacterToGlyphIndexMappings.Count(); }
  const TCharacterToGlyphIndexMapping& Get(int32_t aIndex) const { return CharacterToGlyphIndexMappings.Get(aIndex); }

  // Reads the format, then its body, from the stream's position. A glyph at
  // or above aInitialNumGlyphs (0: no limit) is skipped with a warning. At
  // most aMaxEntries mappings (or, in format 14, sequences) are taken, and
  // never more than cCmapMaxMappingsPerSubTable; the rest is dropped with a
  // warning (none for a limit of 0, which the caller reports). Answers how
  // many mappings or sequences were taken.
  int64_t LoadFromStream(TStream& aStream, int32_t aInitialNumGlyphs,
                         int64_t aMaxEntries = cCmapMaxMappingsPerSubTable);
  // What LoadFromStream made of the same bytes for aRead (the format, the
  // language, the mappings and the sequences), copied: another record names
  // the subtable aRead was read from, which is not read again.
  void CopyRead(const TCmapEncodingSubTable& aRead);
  // Sorts the mappings, writes the format number, then the body.
  // FontException for a format without a writer; EListError for format 12
  // or 13 without any mapping.
  void SaveToStream(TStream& aStream);

  void AddCharacterToGlyphIndexMappings(uint16_t aGlyphIndex, int32_t aCharacter) {
    CharacterToGlyphIndexMappings.Add(aGlyphIndex, aCharacter);
  }
  bool SupportsSupplementaryPlanes() const { return FSubTableFormat == 12 || FSubTableFormat == 13; }
  // -1 when none.
  int32_t GetGlyphIndex(int32_t aCharacter) const;
  int32_t GlyphsFirstMapping(int32_t aGlyphIndex) const;
  bool GlyphHasMappings(int32_t aGlyphIndex) const;
  void DeleteCharacterValue(int32_t aGlyphIndex, int32_t aCharacter);
  // Removes the glyph's mappings and lowers every higher glyph index by one.
  void DeleteGlyphMappings(int32_t aGlyphIndex);
  void ClearGlyphMappings(int32_t aGlyphIndex);
  // Raises every glyph index at or above it by one.
  void InsertGlyphMappings(int32_t aGlyphIndex);
  void Swap(int32_t aIndex1, int32_t aIndex2);
  // Removes (with a warning each) every mapping to a glyph above
  // aNumberOfGlyphs; true when any was removed.
  bool RemoveInvalidMappings(uint16_t aNumberOfGlyphs);
  void RemoveAbove64K();
  bool HasCharacterInUnicodeRange(int32_t aRangeStart, int32_t aRangeEnd) const;
  void GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex, int32_t& aFirstCharIndexIndex,
                            int32_t& aLastCharIndexIndex) const;
  // Mac Roman codes become their Unicode values; mappings without one, or to
  // glyph 0, go.
  void ConvertFromMacToMicrosoftUnicodeBMPOnly();
  // This subtable becomes what the source's writer produces, read back.
  void Assign(TCmapEncodingSubTable& aSource);
  bool CorrectSubTableFormat0() { return true; }
  bool CorrectSubTableFormat6() { return true; }
  bool IsEmpty() const { return Count() == 0 && fUnicodeVariationSequences.Count() == 0; }

  // The counting pass of the format 4 writer over the current mappings:
  // whether every segment fits the 65,535 bytes of a format 4 subtable.
  TFormat4Layout CountFormat4() const;

 private:
  class TReader;

  void SaveFormat0(TStream& aStream);
  void SaveFormat2(TStream& aStream);
  void SaveFormat4(TStream& aStream);
  void SaveFormat6(TStream& aStream);
  void SaveFormat12or13(TStream& aStream);
  void SaveFormat14(TStream& aStream);

  uint32_t FSubTableLanguage = 0;
  uint16_t FSubTableFormat = 0;
  TUnicodeVariationSequences fUnicodeVariationSequences;
};

// The format 2 writer's groups, one per high byte of the code.
class TFormat2MappingGroups {
 public:
  struct TGroup {
    uint16_t FirstCode = 0;
    uint16_t LastCode = 0;
    uint16_t EntryCount = 0;
    int16_t Delta = 0;
    bool Shared = false;
    bool Used = false;       // holds a mapping
    bool IsTarget = false;   // another group reads its array
    uint8_t SharedWith = 0;
    uint8_t StartPosition = 0;
    uint16_t RangeOffset = 0;
    std::array<uint16_t, 256> Glyphs{};
  };

  uint32_t TheSubTableLanguage = 0;
  std::array<TGroup, 256> Groups;

  // Files the (sorted) mappings, shares arrays and writes the body.
  void SaveFormat(TStream& aStream, const std::vector<TCharacterToGlyphIndexMapping>& aMappings);

 private:
  void ShareGroups();
  bool TryShare(int32_t aGroup, int32_t aTarget, int32_t aPosition, int16_t& aDelta) const;
};

}  // namespace quillane
