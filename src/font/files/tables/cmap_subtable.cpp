#include "font/files/tables/cmap_subtable.h"

#include <algorithm>
#include <string>

#include "font/glyph/warning_collector.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/single_byte_encodings.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

TCharacterToGlyphIndexMapping MakeMapping(int32_t aCharacter, uint16_t aGlyphIndex) {
  TCharacterToGlyphIndexMapping mapping;
  mapping.Character = aCharacter;
  mapping.GlyphIndex = aGlyphIndex;
  return mapping;
}

[[noreturn]] void RaiseMappingIndexError(int32_t aIndex) {
  throw EListError("List index out of bounds (" + std::to_string(aIndex) + ")");
}

// A written subtable's length field, filled in once its body stands; the
// stream is left at the end.
void PatchLength(TStream& aStream, int64_t aFieldPosition, int64_t aSubTableStart, int aWidth) {
  const int64_t end = aStream.Position();
  aStream.SetPosition(aFieldPosition);
  if (aWidth == 2)
    WriteUInt16BE(aStream, end - aSubTableStart);
  else
    WriteUInt32BE(aStream, end - aSubTableStart);
  aStream.SetPosition(end);
}

// The sorted mappings with one mapping per code (the first one, as the
// lookups see it) and codes within [0, aMaxCode]: a second mapping of a code
// or a code out of range would give overlapping or unsorted segments.
std::vector<TCharacterToGlyphIndexMapping> WritableMappings(const std::vector<TCharacterToGlyphIndexMapping>& aSorted,
                                                            int32_t aMaxCode) {
  std::vector<TCharacterToGlyphIndexMapping> result;
  result.reserve(aSorted.size());
  for (const TCharacterToGlyphIndexMapping& m : aSorted) {
    if (m.Character < 0 || m.Character > aMaxCode) continue;
    if (!result.empty() && result.back().Character == m.Character) continue;
    result.push_back(m);
  }
  return result;
}

// ---- format 4 segments

struct TSegment {
  int32_t First = 0;  // index of the first mapping
  int32_t Last = 0;   // index of the last mapping
  int32_t StartCode = 0xFFFF;
  int32_t EndCode = 0xFFFF;
  bool IsArray = false;
  bool IsEnd = false;
  bool Skip = false;  // would start at 0xFFFF
  int32_t ArrayEntries() const { return IsArray ? EndCode - StartCode + 1 : 0; }
};

class TFormat4Segmenter {
 public:
  explicit TFormat4Segmenter(const std::vector<TCharacterToGlyphIndexMapping>& aMappings) : m(aMappings) {}

  TSegment Next(int32_t s) const {
    TSegment seg;
    const int32_t n = Count();
    if (s >= n) {
      seg.IsEnd = true;
      seg.First = seg.Last = n;
      return seg;
    }
    const int32_t e = DeltaRunEnd(s);
    int32_t last = e;
    if (!(e - s + 1 >= 4 || e == n - 1 || !ContinuesCode(e))) {
      int32_t a = s;
      while (a + 1 < n && ContinuesCode(a)) ++a;
      if (a - s + 1 >= 10) {
        for (int32_t r = s; r <= a;) {
          const int32_t re = DeltaRunEnd(r);
          if (re - r + 1 >= 9 && r > s) {
            a = r - 1;
            break;
          }
          r = re + 1;
        }
      }
      last = a;
      seg.IsArray = true;
    }
    seg.First = s;
    seg.Last = last;
    seg.StartCode = m[s].Character;
    seg.EndCode = m[last].Character;
    if (seg.EndCode == 0xFFFF) {
      if (seg.StartCode == 0xFFFF)
        seg.Skip = true;
      else
        seg.EndCode = 0xFFFE;  // the mapping of 0xFFFF is dropped
    }
    return seg;
  }

  int32_t Count() const { return static_cast<int32_t>(m.size()); }
  const TCharacterToGlyphIndexMapping& Mapping(int32_t i) const { return m[static_cast<size_t>(i)]; }

 private:
  bool ContinuesCode(int32_t i) const { return Mapping(i + 1).Character == Mapping(i).Character + 1; }
  bool ContinuesBoth(int32_t i) const {
    return ContinuesCode(i) && int32_t{Mapping(i + 1).GlyphIndex} == int32_t{Mapping(i).GlyphIndex} + 1;
  }
  // The last mapping of the delta run from s; a run of more than one mapping
  // never takes in code 0xFFFF.
  int32_t DeltaRunEnd(int32_t s) const {
    int32_t e = s;
    while (e + 1 < Count() && ContinuesBoth(e) && Mapping(e + 1).Character != 0xFFFF) ++e;
    return e;
  }

  const std::vector<TCharacterToGlyphIndexMapping>& m;
};

constexpr int64_t kFormat4MaxLength = 65535;
// The code points a format 4 subtable maps: the Basic Multilingual Plane.
constexpr int64_t kFormat4CodePoints = 0x10000;

// The segments that are written: those that fit, the last counted place
// taken by the end segment.
std::vector<TSegment> Format4Segments(const TFormat4Segmenter& aSegmenter, bool& aAllFit) {
  std::vector<TSegment> counted;
  int64_t entries = 0;
  aAllFit = false;
  for (int32_t s = 0;;) {
    const TSegment seg = aSegmenter.Next(s);
    if (seg.Skip) {
      s = seg.Last + 1;
      continue;
    }
    const int64_t length = 16 + 8 * (static_cast<int64_t>(counted.size()) + 1) + 2 * (entries + seg.ArrayEntries());
    if (length > kFormat4MaxLength) break;
    counted.push_back(seg);
    entries += seg.ArrayEntries();
    if (seg.IsEnd) {
      aAllFit = true;
      return counted;
    }
    s = seg.Last + 1;
  }
  if (counted.empty()) counted.push_back(aSegmenter.Next(aSegmenter.Count()));
  counted.back() = aSegmenter.Next(aSegmenter.Count());
  return counted;
}

// What a mapping made by arithmetic (a format 12 or 13 group, a format 4
// delta segment) may hold, in bytes: a mapping of its subtable's list, four
// times what it takes in the fonts of the tests that map every plane from a
// few groups (tests/fixtures/all_planes).
constexpr int64_t kMappingBytes = 4 * static_cast<int64_t>(sizeof(TCharacterToGlyphIndexMapping));
// What an operation makes of a character the cmap maps, in index entries
// (the import: the map's search for its code point, the character and its
// place in its glyph's list; a save: a mapping in each record's subtable,
// sorted and written) and in bytes (the character with its place in its
// glyph's code points, the records' lists and the writers' copies): four
// times what the fonts that map every plane take.
constexpr int64_t kEntriesPerCharacter = 4;
constexpr int64_t kCmapCharacterBytes = 256;

// Admits aCount mappings about to be made without reading each (by
// arithmetic, or copied): elements of the step that makes them, with their
// bytes.
void AdmitMappings(int64_t aCount) {
  TWorkMeter::Admit(wkIndexEntry, aCount, aCount * kMappingBytes, TWorkStep::CmapMappings);
}

}  // namespace

void AdmitCmapCharacters(int64_t aCount) {
  if (aCount <= 0) return;
  TWorkMeter::Admit(wkIndexEntry, aCount * kEntriesPerCharacter, aCount * kCmapCharacterBytes,
                    TWorkStep::CmapMappings);
  TWorkMeter::Charge(wkIndexEntry, aCount * kEntriesPerCharacter, TWorkStep::CmapMappings);
}

// ---- TCharacterToGlyphIndexMappings

TCharacterToGlyphIndexMapping& TCharacterToGlyphIndexMappings::Get(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= Count()) RaiseMappingIndexError(aIndex);
  return fList[static_cast<size_t>(aIndex)];
}

const TCharacterToGlyphIndexMapping& TCharacterToGlyphIndexMappings::Get(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseMappingIndexError(aIndex);
  return fList[static_cast<size_t>(aIndex)];
}

void TCharacterToGlyphIndexMappings::Add(uint16_t aGlyphIndex, int32_t aCharacter) {
  if (fList.size() == fList.capacity()) {
    // The list doubles, as push_back would double it: a damaged table can
    // name millions of mappings, and one past the memory bound is refused
    // before the doubled list is made and filled.
    const size_t grown = fList.size() + std::max<size_t>(fList.size(), 1);
    const auto bytes = static_cast<int64_t>(grown * sizeof(TCharacterToGlyphIndexMapping));
    // The old list stays live while it is copied (and is counted already):
    // the meter refuses only when the two would pass the bound.
    TWorkMeter::RefuseUnlessFits(bytes, TWorkStep::CmapMappings);
    fList.reserve(grown);
  }
  fList.push_back(MakeMapping(aCharacter, aGlyphIndex));
}

void TCharacterToGlyphIndexMappings::Reserve(int64_t aCount) {
  if (aCount <= static_cast<int64_t>(fList.capacity())) return;
  // The new block, as Add's: the old one is live (and counted) until the
  // mappings are copied.
  const auto bytes = static_cast<int64_t>(aCount * static_cast<int64_t>(sizeof(TCharacterToGlyphIndexMapping)));
  TWorkMeter::RefuseUnlessFits(bytes, TWorkStep::CmapMappings);
  fList.reserve(static_cast<size_t>(aCount));
}

void TCharacterToGlyphIndexMappings::Assign(const std::vector<TCharacterToGlyphIndexMapping>& aMappings) {
  // (Made at its size first: the copy then reuses the block.)
  Reserve(static_cast<int64_t>(aMappings.size()));
  fList.Assign(aMappings);
}

void TCharacterToGlyphIndexMappings::Delete(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= Count()) RaiseMappingIndexError(aIndex);
  fList.erase(fList.begin() + aIndex);
}

void TCharacterToGlyphIndexMappings::SortTheMappings() {
  const auto byCode = [](const TCharacterToGlyphIndexMapping& a, const TCharacterToGlyphIndexMapping& b) {
    return a.Character < b.Character;
  };
  // A list made in code order (every save fills one so) stays as it is: the
  // stable sort would only copy it through a buffer of its size.
  if (std::is_sorted(fList.begin(), fList.end(), byCode)) return;
  std::stable_sort(fList.begin(), fList.end(), byCode);
}

// ---- variation sequences

const TVariationSequence& TUnicodeVariationSequences::Get(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= Count()) RaiseMappingIndexError(aIndex);
  return fList[static_cast<size_t>(aIndex)];
}

void TUnicodeVariationSequences::AddSequence(int32_t aBase, int32_t aSelector, int32_t aGlyphIndex) {
  fList.push_back({aBase, aSelector, aGlyphIndex});
}

void TUnicodeVariationSequences::SortForExport() {
  std::stable_sort(fList.begin(), fList.end(), [](const TVariationSequence& a, const TVariationSequence& b) {
    return a.Selector != b.Selector ? a.Selector < b.Selector : a.Base < b.Base;
  });
}

void TDefaultUVS::GetRecord(int32_t& aIndex, int32_t& vStartUnicodeValue, int32_t& vAdditionalCount) const {
  vStartUnicodeValue = fBases.at(static_cast<size_t>(aIndex));
  vAdditionalCount = 0;
  ++aIndex;
  while (aIndex < Count() && vAdditionalCount < 255 &&
         fBases[static_cast<size_t>(aIndex)] == fBases[static_cast<size_t>(aIndex - 1)] + 1) {
    ++vAdditionalCount;
    ++aIndex;
  }
}

void TExportSel::AddSequence(int32_t aBase, int32_t aGlyphIndex) {
  if (aGlyphIndex < 0)
    DefaultUVS.AddSequence(aBase);
  else
    NonDefaultUVS.AddSequence(aBase, aGlyphIndex);
}

TExportSel* TExportUVS::GetExportSel(int32_t aSelector) {
  for (TExportSel& sel : fSelectors)
    if (sel.Selector == aSelector) return &sel;
  return nullptr;
}

void TExportUVS::AddSequence(int32_t aBase, int32_t aSelector, int32_t aGlyphIndex) {
  TExportSel* sel = GetExportSel(aSelector);
  if (sel == nullptr) {
    fSelectors.emplace_back();
    sel = &fSelectors.back();
    sel->Selector = aSelector;
  }
  sel->AddSequence(aBase, aGlyphIndex);
}

// ---- reading

class TCmapEncodingSubTable::TReader {
 public:
  TReader(TCmapEncodingSubTable& aOwner, TStream& aStream, int32_t aInitialNumGlyphs, int64_t aMaxEntries)
      : fOwner(aOwner),
        s(aStream),
        fGlyphLimit(aInitialNumGlyphs),
        fMaxEntries(std::clamp<int64_t>(aMaxEntries, 0, cCmapMaxMappingsPerSubTable)) {}

  int64_t Run() {
    fStart = s.Position();
    fFormat = ReadUInt16BE(s);
    fOwner.FSubTableFormat = fFormat;
    switch (fFormat) {
      case 0: Format0(); break;
      case 2: Format2(); break;
      case 4: Format4(); break;
      case 6: Format6(); break;
      case 12:
      case 13: Format12or13(); break;
      case 14: Format14(); break;
      default:
        TWarningCollector::AddFmt("Unsupported cmap encoding format: Format %d", {fFormat});
        fOwner.FSubTableFormat = 4;
        break;
    }
    TWarningCollector::Flush();
    return fTaken;
  }

 private:
  bool Full() const { return fTaken >= fMaxEntries; }

  // False once no more entries may be taken.
  bool Take() {
    if (Full()) {
      WarnFull();
      return false;
    }
    ++fTaken;
    return true;
  }

  void WarnFull() {
    // A limit of 0 is the table's, which says so itself.
    if (!fWarnedFull && fMaxEntries > 0)
      TWarningCollector::AddFmt("[cmap encoding format %d] More than %d mappings; the rest is dropped.",
                                {fFormat, fMaxEntries});
    fWarnedFull = true;
  }

  // The glyphs below this one may be mapped.
  int64_t GlyphLimit() const { return fGlyphLimit != 0 ? std::clamp<int64_t>(fGlyphLimit, 0, 0x10000) : 0x10000; }

  // False when the subtable can take no more mappings.
  // A mapping to an invalid glyph uses up the budget like a valid one, so
  // groups over all of Unicode into glyphs the font lacks end as soon.
  // (Inlined: a damaged subtable's loops call it for every code point.)
  [[gnu::always_inline]] bool AddMapping(int64_t aCharacter, int64_t aGlyph) {
    if (!Take()) return false;
    if (aGlyph >= GlyphLimit() || aGlyph < 0) {
      if (TWarningCollector::Received())
        TWarningCollector::AddFmt("[cmap encoding format %d] A character maps to an invalid glyphindex %d.",
                                  {fFormat, aGlyph});
      return true;
    }
    fOwner.CharacterToGlyphIndexMappings.Add(static_cast<uint16_t>(aGlyph), static_cast<int32_t>(aCharacter));
    return true;
  }

  // A run of aCount code points from aFirst mapped by arithmetic from
  // aFirstGlyph, to consecutive glyphs or all to that one: how many of its
  // glyphs the font has (a prefix of the run: the glyphs only grow along
  // it).
  int64_t ValidGlyphs(int64_t aCount, int64_t aFirstGlyph, bool aConsecutive) const {
    const int64_t limit = GlyphLimit();
    if (aFirstGlyph < 0 || aFirstGlyph >= limit) return 0;
    return aConsecutive ? std::min(aCount, limit - aFirstGlyph) : aCount;
  }

  // The mappings such a run makes (those of glyphs the font has, within
  // what the subtable may still take), and what it uses up of that; false
  // when the subtable can take no more after it.
  struct TRunTaken {
    int64_t Made = 0;
    int64_t Taken = 0;
    bool More = true;
  };
  TRunTaken RunTaken(int64_t aTaken, int64_t aCount, int64_t aFirstGlyph, bool aConsecutive) const {
    const int64_t valid = ValidGlyphs(aCount, aFirstGlyph, aConsecutive);
    TRunTaken run;
    run.Made = std::min(valid, fMaxEntries - aTaken);
    run.Taken = std::min(aCount, fMaxEntries - aTaken);
    run.More = aCount <= fMaxEntries - aTaken;
    return run;
  }

  // Makes the mappings of such a run whose glyphs the font has, and cuts
  // the rest without a step a code point: they use up what the subtable
  // may take as made ones do, and are told in one warning. False when the
  // subtable can take no more.
  bool AddRun(int64_t aFirst, int64_t aCount, int64_t aFirstGlyph, bool aConsecutive) {
    if (aCount <= 0) return true;
    const TRunTaken run = RunTaken(fTaken, aCount, aFirstGlyph, aConsecutive);
    Resolving(run.Made);
    for (int64_t i = 0; i < run.Made; ++i)
      fOwner.CharacterToGlyphIndexMappings.Add(static_cast<uint16_t>(aFirstGlyph + (aConsecutive ? i : 0)),
                                               static_cast<int32_t>(aFirst + i));
    const int64_t cut = run.Taken - run.Made;
    if (cut > 0 && TWarningCollector::Received()) {
      const int64_t firstCut = aFirstGlyph + (aConsecutive ? run.Made : 0);
      if (cut == 1)
        TWarningCollector::AddFmt("[cmap encoding format %d] A character maps to an invalid glyphindex %d.",
                                  {fFormat, firstCut});
      else if (aConsecutive)
        TWarningCollector::AddFmt("[cmap encoding format %d] %d characters map to the invalid glyphindexes %d-%d.",
                                  {fFormat, cut, firstCut, firstCut + cut - 1});
      else
        TWarningCollector::AddFmt("[cmap encoding format %d] %d characters map to the invalid glyphindex %d.",
                                  {fFormat, cut, firstCut});
    }
    fTaken += run.Taken;
    if (!run.More) WarnFull();
    return run.More;
  }

  // Charges the mappings a range (or a list) is about to make, before they
  // are made: ranges may overlap, so a small subtable can name each
  // character many times over, and each naming is a mapping kept.
  void Resolving(int64_t aCount) const {
    TWorkMeter::Charge(wkIndexEntry, std::min(aCount, fMaxEntries - fTaken), TWorkStep::CmapMappings);
  }

  // A subtable maps each code point once: ranges that name more mappings
  // than there are code points overlap past any legal font, and are
  // refused before one mapping is made.
  void HoldToTheDomain(int64_t aNamed, const char* aRanges) const {
    if (aNamed <= cCmapMaxMappingsPerSubTable) return;
    TWorkMeter::RefuseBeyondDomain(Format("The font needs more cmap mappings than there are code points (format %d "
                                          "%s naming %d mappings)",
                                          {fFormat, std::string(aRanges), aNamed}));
  }

  bool AddSequence(int64_t aBase, int64_t aSelector, int64_t aGlyph) {
    if (!Take()) return false;
    fOwner.fUnicodeVariationSequences.AddSequence(static_cast<int32_t>(aBase), static_cast<int32_t>(aSelector),
                                                  static_cast<int32_t>(aGlyph));
    return true;
  }

  // A count of items of aItemSize bytes held to what the stream has left.
  int64_t Limited(int64_t aCount, int64_t aItemSize, const char* aWhat) {
    const int64_t left = std::max<int64_t>(0, s.Size() - s.Position());
    if (aCount * aItemSize <= left) return aCount;
    const int64_t fits = left / aItemSize;
    TWarningCollector::AddFmt("[cmap encoding format %d] The %s count %d is more than the data holds; %d are read.",
                              {fFormat, aWhat, aCount, fits});
    return fits;
  }

  void Format0() {
    const uint16_t length = ReadUInt16BE(s);
    fOwner.FSubTableLanguage = ReadUInt16BE(s);
    if (length <= 6) {
      TWarningCollector::AddFmt("Cmap Format 0 seems to be empty as the length value is %d bytes", {length});
      return;
    }
    int32_t n = length - 6;
    if (n > 256) {
      n = 256;
      TWarningCollector::AddFmt(
          "Length Cmap Format 0 is limited to 256 glyphs, while this table has a length value of %d bytes",
          {length});
    }
    Resolving(n);
    for (int32_t code = 0; code < n; ++code)
      if (!AddMapping(code, ReadUInt8(s))) return;
  }

  void Format2() {
    const uint16_t length = ReadUInt16BE(s);
    fOwner.FSubTableLanguage = ReadUInt16BE(s);
    if (length < 512) return;
    std::array<uint16_t, 256> keys{};
    for (uint16_t& key : keys) key = ReadUInt16BE(s);
    const int64_t keysEnd = s.Position();
    bool zeroKeySeen = false;
    int64_t named = 0;
    for (int32_t h = 0; h < 256; ++h) {
      const uint16_t key = keys[static_cast<size_t>(h)];
      if (key == 0) {
        if (zeroKeySeen) continue;
        zeroKeySeen = true;
      }
      s.SetPosition(keysEnd + key + 2);
      named += ReadUInt16BE(s);
    }
    HoldToTheDomain(named, "subheaders");
    zeroKeySeen = false;
    for (int32_t h = 0; h < 256; ++h) {
      const uint16_t key = keys[static_cast<size_t>(h)];
      if (key == 0) {
        if (zeroKeySeen) continue;
        zeroKeySeen = true;
      }
      s.SetPosition(keysEnd + key);
      const uint16_t first = ReadUInt16BE(s);
      const uint16_t count = ReadUInt16BE(s);
      const uint16_t delta = ReadUInt16BE(s);
      const int64_t rangeOffsetPosition = s.Position();
      const uint16_t rangeOffset = ReadUInt16BE(s);
      Resolving(count);
      for (int32_t j = 0; j < count; ++j) {
        const int64_t code = int64_t{h} * 256 + first + j;
        if (first + j > 255) {
          if (!AddMapping(code, 0)) return;
          continue;
        }
        s.SetPosition(rangeOffsetPosition + rangeOffset + 2 * int64_t{j});
        const uint16_t value = ReadUInt16BE(s);
        if (value == 0) continue;
        if (!AddMapping(code, (value + delta) & 0xFFFF)) return;
      }
    }
  }

  void Format4() {
    ReadUInt16BE(s);  // length
    fOwner.FSubTableLanguage = ReadUInt16BE(s);
    const uint16_t segCountX2 = ReadUInt16BE(s);
    int64_t segCount = segCountX2 / 2;
    const TBinarySearchHeader expected = CalcBinarySearchHeader(static_cast<uint32_t>(segCount), 2);
    const uint16_t searchRange = ReadUInt16BE(s);
    const uint16_t entrySelector = ReadUInt16BE(s);
    const uint16_t rangeShift = ReadUInt16BE(s);
    if (searchRange != expected.SearchRange)
      TWarningCollector::AddFmt("Integrity: Cmap SubtableFormat4 SearchRange not correct (%d should be %d).",
                                {searchRange, expected.SearchRange});
    if (entrySelector != expected.EntrySelector)
      TWarningCollector::AddFmt("Integrity: Cmap SubtableFormat4 EntrySelector not correct (%d should be %d).",
                                {entrySelector, expected.EntrySelector});
    if (rangeShift != expected.RangeShift)
      TWarningCollector::AddFmt("Integrity: Cmap SubtableFormat4 RangeShift not correct (%d should be %d).",
                                {rangeShift, expected.RangeShift});
    if (segCount == 0) RaiseFontException("Cmap Format 4 NumberOfSegments=0 !");
    // Four arrays of segCount values and the reserved pad.
    const int64_t left = std::max<int64_t>(0, s.Size() - s.Position());
    if (8 * segCount + 2 > left) {
      const int64_t fits = std::max<int64_t>(0, (left - 2) / 8);
      TWarningCollector::AddFmt(
          "[cmap encoding format %d] The %s count %d is more than the data holds; %d are read.",
          {fFormat, "segment", segCount, fits});
      segCount = fits;
    }
    if (segCount <= 1) return;
    const int64_t endCodes = s.Position();
    s.SetPosition(endCodes + 2 * segCount);
    const uint16_t pad = ReadUInt16BE(s);
    if (pad != 0) TWarningCollector::AddFmt("[cmap encoding format 4] ReservedPad in cmap should be 0 but is %d", {pad});
    const int64_t startCodes = endCodes + 2 * segCount + 2;
    const int64_t deltas = startCodes + 2 * segCount;
    const int64_t rangeOffsets = deltas + 2 * segCount;
    auto valueAt = [this](int64_t aPosition) {
      s.SetPosition(aPosition);
      return ReadUInt16BE(s);
    };
    int64_t named = 0;
    for (int64_t i = 0; i + 1 < segCount; ++i)
      named += std::max(0, int32_t{valueAt(endCodes + 2 * i)} - int32_t{valueAt(startCodes + 2 * i)} + 1);
    HoldToTheDomain(named, "segments");
    for (int64_t i = 0; i + 1 < segCount; ++i) {
      const int32_t endCode = valueAt(endCodes + 2 * i);
      const int32_t startCode = valueAt(startCodes + 2 * i);
      const int32_t delta = valueAt(deltas + 2 * i);
      const int64_t rangeOffsetPosition = rangeOffsets + 2 * i;
      const int32_t rangeOffset = valueAt(rangeOffsetPosition);
      if (rangeOffset == 0) {
        if (!DeltaSegment(startCode, endCode, delta)) return;
        continue;
      }
      Resolving(endCode - startCode + 1);
      for (int32_t c = startCode; c <= endCode; ++c) {
        int32_t glyph = valueAt(rangeOffsetPosition + rangeOffset + 2 * int64_t{c - startCode});
        if (glyph != 0 && delta != 0) glyph = (glyph + delta) & 0xFFFF;
        if (!AddMapping(c, glyph)) return;
      }
    }
  }

  // A segment of codes [aStart, aEnd] mapped to (code + aDelta) modulo
  // 65536: one run of consecutive glyphs up to glyph 0xFFFF, and one from
  // glyph 0 past it. A segment's eight bytes name up to 65,535 mappings:
  // those the two runs make are admitted at once, up to one a code point
  // of the plane for all of the subtable's delta segments (what legal,
  // disjoint segments make at most). What overlapping segments make past
  // that is paid from the file's budget, as mappings read one by one are.
  bool DeltaSegment(int32_t aStart, int32_t aEnd, int32_t aDelta) {
    if (aEnd < aStart) return true;
    const int64_t count = int64_t{aEnd} - aStart + 1;
    const int64_t firstGlyph = (aStart + aDelta) & 0xFFFF;
    const int64_t beforeWrap = std::min(count, 0x10000 - firstGlyph);
    const TRunTaken first = RunTaken(fTaken, beforeWrap, firstGlyph, true);
    const int64_t made = first.Made + (first.More ? RunTaken(fTaken + first.Taken, count - beforeWrap, 0, true).Made : 0);
    const int64_t admitted = std::min(made, kFormat4CodePoints - fDeltasAdmitted);
    fDeltasAdmitted += admitted;
    AdmitMappings(admitted);
    return AddRun(aStart, beforeWrap, firstGlyph, true) && AddRun(aStart + beforeWrap, count - beforeWrap, 0, true);
  }

  void Format6() {
    const uint16_t length = ReadUInt16BE(s);
    fOwner.FSubTableLanguage = ReadUInt16BE(s);
    if (length == 0) return;
    const uint16_t firstCode = ReadUInt16BE(s);
    const int64_t count = Limited(ReadUInt16BE(s), 2, "entry");
    Resolving(count);
    for (int64_t i = 0; i < count; ++i)
      if (!AddMapping(firstCode + i, ReadUInt16BE(s))) return;
  }

  void Format12or13() {
    ReadUInt16BE(s);  // reserved
    ReadUInt32BE(s);  // length
    fOwner.FSubTableLanguage = ReadUInt32BE(s);
    const int64_t groups = Limited(ReadUInt32BE(s), 12, "group");
    const int64_t groupsStart = s.Position();
    // A group makes many mappings of its twelve bytes by design (a format
    // 13 group over all planes maps 1,114,112 code points to one glyph):
    // the mappings it makes of glyphs the font has are paid for as they
    // are made, which the domain holds to one a code point, and the list
    // is made once. A group's mappings of glyphs the font lacks are cut.
    const bool consecutive = fFormat == 12;
    int64_t named = 0;
    int64_t made = 0;
    int64_t taken = fTaken;
    bool more = true;
    for (int64_t i = 0; i < groups; ++i) {
      const int64_t start = ReadUInt32BE(s);
      const int64_t end = ReadUInt32BE(s);
      const int64_t startGlyph = ReadUInt32BE(s);
      if (start > 0x10FFFF || end > 0x10FFFF || end < start) continue;
      named += end - start + 1;
      if (!more) continue;
      const TRunTaken run = RunTaken(taken, end - start + 1, startGlyph, consecutive);
      made += run.Made;
      taken += run.Taken;
      more = run.More;
    }
    HoldToTheDomain(named, "groups");
    AdmitMappings(made);
    fOwner.CharacterToGlyphIndexMappings.Reserve(made);
    s.SetPosition(groupsStart);
    for (int64_t i = 0; i < groups; ++i) {
      const int64_t start = ReadUInt32BE(s);
      const int64_t end = ReadUInt32BE(s);
      const int64_t startGlyph = ReadUInt32BE(s);
      if (start > 0x10FFFF || end > 0x10FFFF || end < start) {
        TWarningCollector::AddFmt("[cmap encoding format %d] invalid character range %d-%d.", {fFormat, start, end});
        continue;
      }
      if (!AddRun(start, end - start + 1, startGlyph, consecutive)) return;
    }
  }

  void Format14() {
    ReadUInt32BE(s);  // length
    const int64_t records = Limited(ReadUInt32BE(s), 11, "variation selector record");
    for (int64_t i = 0; i < records; ++i) {
      s.SetPosition(fStart + 10 + 11 * i);
      const int64_t selector = ReadUInt24BE(s);
      const int64_t defaultOffset = ReadUInt32BE(s);
      const int64_t nonDefaultOffset = ReadUInt32BE(s);
      if (defaultOffset != 0) {
        s.SetPosition(fStart + defaultOffset);
        const int64_t ranges = Limited(ReadUInt32BE(s), 4, "default range");
        for (int64_t r = 0; r < ranges; ++r) {
          const int64_t start = ReadUInt24BE(s);
          const int64_t additional = ReadUInt8(s);
          Resolving(additional + 1);
          for (int64_t base = start; base <= start + additional; ++base)
            if (!AddSequence(base, selector, -base)) return;
        }
      }
      if (nonDefaultOffset != 0) {
        s.SetPosition(fStart + nonDefaultOffset);
        const int64_t pairs = Limited(ReadUInt32BE(s), 5, "non-default mapping");
        Resolving(pairs);
        for (int64_t p = 0; p < pairs; ++p) {
          const int64_t base = ReadUInt24BE(s);
          const int64_t glyph = ReadUInt16BE(s);
          if (!AddSequence(base, selector, glyph)) return;
        }
      }
    }
  }

  TCmapEncodingSubTable& fOwner;
  TStream& s;
  int32_t fGlyphLimit;
  int64_t fMaxEntries;
  // The mappings of format 4 delta segments admitted so far.
  int64_t fDeltasAdmitted = 0;
  int64_t fTaken = 0;
  int64_t fStart = 0;
  uint16_t fFormat = 0;
  bool fWarnedFull = false;
};

int64_t TCmapEncodingSubTable::LoadFromStream(TStream& aStream, int32_t aInitialNumGlyphs, int64_t aMaxEntries) {
  CharacterToGlyphIndexMappings.Clear();
  fUnicodeVariationSequences.Clear();
  const TWorkMeter::TStep mappings(TWorkStep::CmapMappings);
  TReader reader(*this, aStream, aInitialNumGlyphs, aMaxEntries);
  return reader.Run();
}

void TCmapEncodingSubTable::CopyRead(const TCmapEncodingSubTable& aRead) {
  const std::vector<TCharacterToGlyphIndexMapping>& mappings =
      aRead.CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList();
  // The copy is made as its mappings were, without reading them.
  const TWorkMeter::TStep step(TWorkStep::CmapMappings);
  const int64_t count = static_cast<int64_t>(mappings.size()) + aRead.fUnicodeVariationSequences.Count();
  AdmitMappings(count);
  TWorkMeter::Charge(wkIndexEntry, count, TWorkStep::CmapMappings);
  FSubTableFormat = aRead.FSubTableFormat;
  FSubTableLanguage = aRead.FSubTableLanguage;
  CharacterToGlyphIndexMappings.Assign(mappings);
  fUnicodeVariationSequences = aRead.fUnicodeVariationSequences;
}

// ---- writing

void TCmapEncodingSubTable::SaveToStream(TStream& aStream) {
  CharacterToGlyphIndexMappings.SortTheMappings();
  switch (FSubTableFormat) {
    case 0:
    case 2:
    case 4:
    case 6:
    case 12:
    case 13:
    case 14: break;
    default:
      RaiseFontExceptionFmt("Unsupported cmap encoding format: Format %d Version %d",
                            {FSubTableFormat, FSubTableLanguage});
  }
  WriteUInt16BE(aStream, FSubTableFormat);
  switch (FSubTableFormat) {
    case 0: SaveFormat0(aStream); break;
    case 2: SaveFormat2(aStream); break;
    case 4: SaveFormat4(aStream); break;
    case 6: SaveFormat6(aStream); break;
    case 12:
    case 13: SaveFormat12or13(aStream); break;
    default: SaveFormat14(aStream); break;
  }
}

void TCmapEncodingSubTable::SaveFormat0(TStream& aStream) {
  std::array<uint8_t, 256> glyphs{};
  for (const TCharacterToGlyphIndexMapping& m : CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList())
    if (m.Character >= 0 && m.Character <= 255 && m.GlyphIndex <= 255)
      glyphs[static_cast<size_t>(m.Character)] = static_cast<uint8_t>(m.GlyphIndex);
  WriteUInt16BE(aStream, 262);
  WriteUInt16BE(aStream, FSubTableLanguage);
  aStream.WriteBuffer(glyphs.data(), 256);
}

void TCmapEncodingSubTable::SaveFormat2(TStream& aStream) {
  TFormat2MappingGroups groups;
  groups.TheSubTableLanguage = FSubTableLanguage;
  groups.SaveFormat(aStream, CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList());
}

TFormat4Layout TCmapEncodingSubTable::CountFormat4() const {
  std::vector<TCharacterToGlyphIndexMapping> sorted = CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TCharacterToGlyphIndexMapping& a, const TCharacterToGlyphIndexMapping& b) {
                     return a.Character < b.Character;
                   });
  const std::vector<TCharacterToGlyphIndexMapping> mappings = WritableMappings(sorted, 0xFFFF);
  const TFormat4Segmenter segmenter(mappings);
  TFormat4Layout layout;
  const std::vector<TSegment> segments = Format4Segments(segmenter, layout.AllMappingsFit);
  layout.SegmentCount = static_cast<int32_t>(segments.size());
  for (const TSegment& seg : segments) layout.ArrayEntries += seg.ArrayEntries();
  return layout;
}

void TCmapEncodingSubTable::SaveFormat4(TStream& aStream) {
  const int64_t start = aStream.Position() - 2;
  const std::vector<TCharacterToGlyphIndexMapping> mappings =
      WritableMappings(CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList(), 0xFFFF);
  const TFormat4Segmenter segmenter(mappings);
  bool allFit = true;
  const std::vector<TSegment> segments = Format4Segments(segmenter, allFit);
  const uint32_t segCount = static_cast<uint32_t>(segments.size());

  const int64_t lengthPosition = aStream.Position();
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, FSubTableLanguage);
  WriteUInt16BE(aStream, 2 * segCount);
  const TBinarySearchHeader header = CalcBinarySearchHeader(segCount, 2);
  WriteUInt16BE(aStream, header.SearchRange);
  WriteUInt16BE(aStream, header.EntrySelector);
  WriteUInt16BE(aStream, header.RangeShift);
  for (const TSegment& seg : segments) WriteUInt16BE(aStream, seg.EndCode);
  WriteUInt16BE(aStream, 0);
  for (const TSegment& seg : segments) WriteUInt16BE(aStream, seg.StartCode);
  for (const TSegment& seg : segments) {
    if (seg.IsEnd)
      WriteUInt16BE(aStream, 1);
    else if (seg.IsArray)
      WriteUInt16BE(aStream, 0);
    else
      WriteUInt16BE(aStream, (segmenter.Mapping(seg.First).GlyphIndex - seg.StartCode) & 0xFFFF);
  }
  int64_t entriesBefore = 0;
  for (uint32_t i = 0; i < segCount; ++i) {
    const TSegment& seg = segments[i];
    if (!seg.IsArray) {
      WriteUInt16BE(aStream, 0);
      continue;
    }
    WriteUInt16BE(aStream, 2 * (segCount - i + entriesBefore));
    entriesBefore += seg.ArrayEntries();
  }
  for (const TSegment& seg : segments)
    for (int32_t k = 0; k < seg.ArrayEntries(); ++k) WriteUInt16BE(aStream, segmenter.Mapping(seg.First + k).GlyphIndex);
  PatchLength(aStream, lengthPosition, start, 2);
}

void TCmapEncodingSubTable::SaveFormat6(TStream& aStream) {
  std::array<int32_t, 256> glyphs;
  glyphs.fill(-1);
  for (const TCharacterToGlyphIndexMapping& m : CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList())
    if (m.Character >= 0 && m.Character <= 255 && glyphs[static_cast<size_t>(m.Character)] < 0)
      glyphs[static_cast<size_t>(m.Character)] = m.GlyphIndex;
  int32_t first = -1;
  int32_t last = -1;
  for (int32_t c = 0; c < 256; ++c)
    if (glyphs[static_cast<size_t>(c)] >= 0) {
      if (first < 0) first = c;
      last = c;
    }
  if (first < 0) first = last = 0;
  const int32_t count = last - first + 1;
  WriteUInt16BE(aStream, 10 + 2 * count);
  WriteUInt16BE(aStream, FSubTableLanguage);
  WriteUInt16BE(aStream, first);
  WriteUInt16BE(aStream, count);
  for (int32_t c = first; c <= last; ++c) WriteUInt16BE(aStream, std::max(0, glyphs[static_cast<size_t>(c)]));
}

void TCmapEncodingSubTable::SaveFormat12or13(TStream& aStream) {
  // The sorted mappings are walked in place, as WritableMappings would
  // keep them: codes within Unicode, the first mapping of each code. (A
  // group over all planes holds a million mappings; a copy would double
  // them.)
  const std::vector<TCharacterToGlyphIndexMapping>& sorted =
      CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList();
  const size_t count = sorted.size();
  const auto writable = [&sorted, count](size_t k) {
    while (k < count && (sorted[k].Character < 0 || sorted[k].Character > 0x10FFFF ||
                         (k > 0 && sorted[k].Character == sorted[k - 1].Character)))
      ++k;
    return k;
  };
  // Without a mapping the subtable is written with no group, as is valid.
  const int64_t start = aStream.Position() - 2;
  WriteUInt16BE(aStream, 0);
  const int64_t lengthPosition = aStream.Position();
  WriteUInt32BE(aStream, 0);
  WriteUInt32BE(aStream, FSubTableLanguage);
  const int64_t countPosition = aStream.Position();
  WriteUInt32BE(aStream, 0);
  const bool consecutiveGlyphs = FSubTableFormat == 12;
  uint32_t groups = 0;
  for (size_t i = writable(0); i < count;) {
    size_t last = i;
    for (size_t k = writable(last + 1); k < count && sorted[k].Character == sorted[last].Character + 1 &&
                                        int32_t{sorted[k].GlyphIndex} ==
                                            int32_t{sorted[last].GlyphIndex} + (consecutiveGlyphs ? 1 : 0);
         k = writable(k + 1))
      last = k;
    WriteUInt32BE(aStream, sorted[i].Character);
    WriteUInt32BE(aStream, sorted[last].Character);
    WriteUInt32BE(aStream, sorted[i].GlyphIndex);
    ++groups;
    i = writable(last + 1);
  }
  const int64_t end = aStream.Position();
  aStream.SetPosition(countPosition);
  WriteUInt32BE(aStream, groups);
  aStream.SetPosition(end);
  PatchLength(aStream, lengthPosition, start, 4);
}

void TCmapEncodingSubTable::SaveFormat14(TStream& aStream) {
  const int64_t start = aStream.Position() - 2;
  fUnicodeVariationSequences.SortForExport();
  TExportUVS uvs;
  for (int32_t i = 0; i < fUnicodeVariationSequences.Count(); ++i) {
    const TVariationSequence& seq = fUnicodeVariationSequences.Get(i);
    uvs.AddSequence(seq.Base, seq.Selector, seq.GlyphIndex);
  }
  const int64_t lengthPosition = aStream.Position();
  WriteUInt32BE(aStream, 0);
  WriteUInt32BE(aStream, uvs.Count());
  const int64_t recordsPosition = aStream.Position();
  for (int32_t i = 0; i < uvs.Count(); ++i) {  // placeholders
    WriteUInt24BE(aStream, 0);
    WriteUInt32BE(aStream, 0);
    WriteUInt32BE(aStream, 0);
  }
  for (int32_t i = 0; i < uvs.Count(); ++i) {
    TExportSel& sel = uvs.Get(i);
    int64_t defaultOffset = 0;
    int64_t nonDefaultOffset = 0;
    if (sel.DefaultUVS.Count() > 0) {
      defaultOffset = aStream.Position() - start;
      const int64_t countPosition = aStream.Position();
      WriteUInt32BE(aStream, 0);
      uint32_t ranges = 0;
      for (int32_t index = 0; index < sel.DefaultUVS.Count();) {
        int32_t first = 0;
        int32_t additional = 0;
        sel.DefaultUVS.GetRecord(index, first, additional);
        WriteUInt24BE(aStream, first);
        WriteUInt8(aStream, additional);
        ++ranges;
      }
      const int64_t end = aStream.Position();
      aStream.SetPosition(countPosition);
      WriteUInt32BE(aStream, ranges);
      aStream.SetPosition(end);
    }
    if (sel.NonDefaultUVS.Count() > 0) {
      nonDefaultOffset = aStream.Position() - start;
      WriteUInt32BE(aStream, sel.NonDefaultUVS.Count());
      for (int32_t k = 0; k < sel.NonDefaultUVS.Count(); ++k) {
        WriteUInt24BE(aStream, sel.NonDefaultUVS.Get(k).Base);
        WriteUInt16BE(aStream, sel.NonDefaultUVS.Get(k).GlyphIndex);
      }
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(recordsPosition + 11 * int64_t{i});
    WriteUInt24BE(aStream, sel.Selector);
    WriteUInt32BE(aStream, defaultOffset);
    WriteUInt32BE(aStream, nonDefaultOffset);
    aStream.SetPosition(end);
  }
  PatchLength(aStream, lengthPosition, start, 4);
}

// ---- queries and clean-ups

int32_t TCmapEncodingSubTable::GetGlyphIndex(int32_t aCharacter) const {
  for (const TCharacterToGlyphIndexMapping& m : CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList())
    if (m.Character == aCharacter) return m.GlyphIndex;
  return -1;
}

int32_t TCmapEncodingSubTable::GlyphsFirstMapping(int32_t aGlyphIndex) const {
  for (const TCharacterToGlyphIndexMapping& m : CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList())
    if (m.GlyphIndex == aGlyphIndex) return m.Character;
  return -1;
}

bool TCmapEncodingSubTable::GlyphHasMappings(int32_t aGlyphIndex) const {
  for (const TCharacterToGlyphIndexMapping& m : CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList())
    if (m.GlyphIndex == aGlyphIndex) return true;
  return false;
}

void TCmapEncodingSubTable::DeleteCharacterValue(int32_t aGlyphIndex, int32_t aCharacter) {
  CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList().EraseIf(
      [&](const TCharacterToGlyphIndexMapping& m) { return m.Character == aCharacter && m.GlyphIndex == aGlyphIndex; });
}

void TCmapEncodingSubTable::ClearGlyphMappings(int32_t aGlyphIndex) {
  CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList().EraseIf(
      [&](const TCharacterToGlyphIndexMapping& m) { return m.GlyphIndex == aGlyphIndex; });
}

void TCmapEncodingSubTable::DeleteGlyphMappings(int32_t aGlyphIndex) {
  ClearGlyphMappings(aGlyphIndex);
  for (TCharacterToGlyphIndexMapping& m : CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList())
    if (m.GlyphIndex > aGlyphIndex) --m.GlyphIndex;
}

void TCmapEncodingSubTable::InsertGlyphMappings(int32_t aGlyphIndex) {
  for (TCharacterToGlyphIndexMapping& m : CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList())
    if (m.GlyphIndex >= aGlyphIndex) ++m.GlyphIndex;
}

void TCmapEncodingSubTable::Swap(int32_t aIndex1, int32_t aIndex2) {
  for (TCharacterToGlyphIndexMapping& m : CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList()) {
    if (m.GlyphIndex == aIndex1)
      m.GlyphIndex = static_cast<uint16_t>(aIndex2);
    else if (m.GlyphIndex == aIndex2)
      m.GlyphIndex = static_cast<uint16_t>(aIndex1);
  }
}

bool TCmapEncodingSubTable::RemoveInvalidMappings(uint16_t aNumberOfGlyphs) {
  bool removed = false;
  CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList().EraseIf(
      [&](const TCharacterToGlyphIndexMapping& m) {
        if (m.GlyphIndex <= aNumberOfGlyphs) return false;
        TWarningCollector::AddFmt(
            "[fixed] TCmapEncodingSubTable with FSubTableFormat %d has illegal mapping from glyph index %d "
            "to character %d.",
            {FSubTableFormat, m.GlyphIndex, m.Character});
        removed = true;
        return true;
      });
  if (removed && CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList().empty())
    TWarningCollector::AddFmt("[fixed] TCmapEncodingSubTable with FSubTableFormat %d maps no character any more.",
                              {FSubTableFormat});
  return removed;
}

void TCmapEncodingSubTable::RemoveAbove64K() {
  CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList().EraseIf(
      [](const TCharacterToGlyphIndexMapping& m) { return m.Character > 0xFFFF; });
}

bool TCmapEncodingSubTable::HasCharacterInUnicodeRange(int32_t aRangeStart, int32_t aRangeEnd) const {
  for (const TCharacterToGlyphIndexMapping& m : CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList())
    if (m.GlyphIndex != 0 && m.Character >= aRangeStart && m.Character <= aRangeEnd) return true;
  return false;
}

void TCmapEncodingSubTable::GetMinMaxIndexValues(int32_t& aFirstIndex, int32_t& aLastIndex,
                                                 int32_t& aFirstCharIndexIndex, int32_t& aLastCharIndexIndex) const {
  for (const TCharacterToGlyphIndexMapping& m : CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList()) {
    if (m.GlyphIndex == 0) continue;
    if (aFirstIndex <= 0 || m.Character < aFirstIndex) {
      aFirstIndex = m.Character;
      aFirstCharIndexIndex = m.GlyphIndex;
    }
    if (aLastIndex <= 0 || m.Character > aLastIndex) {
      aLastIndex = m.Character;
      aLastCharIndexIndex = m.GlyphIndex;
    }
  }
}

void TCmapEncodingSubTable::ConvertFromMacToMicrosoftUnicodeBMPOnly() {
  CharacterToGlyphIndexMappings.CharacterToGlyphIndexMappingsList().EraseIf([](TCharacterToGlyphIndexMapping& m) {
    const int32_t unicode = MacCodeToUnicode(m.Character);
    if (unicode <= 0 || m.GlyphIndex == 0) return true;
    m.Character = unicode;
    return false;
  });
}

void TCmapEncodingSubTable::Assign(TCmapEncodingSubTable& aSource) {
  TMemoryStream stream;
  aSource.SaveToStream(stream);
  stream.SetPosition(0);
  LoadFromStream(stream, 0);
}

// ---- format 2

void TFormat2MappingGroups::SaveFormat(TStream& aStream, const std::vector<TCharacterToGlyphIndexMapping>& aMappings) {
  const int64_t start = aStream.Position() - 2;
  for (const TCharacterToGlyphIndexMapping& m : aMappings) {
    if (m.Character < 0 || m.Character > 0xFFFF) continue;  // no place among the 256 groups
    TGroup& group = Groups[static_cast<size_t>(m.Character >> 8)];
    const uint16_t low = static_cast<uint16_t>(m.Character & 0xFF);
    if (!group.Used) {
      group.Used = true;
      group.FirstCode = low;
    }
    group.LastCode = low;
    group.Glyphs[low] = m.GlyphIndex;
  }
  for (TGroup& group : Groups)
    if (group.Used) group.EntryCount = static_cast<uint16_t>(group.LastCode - group.FirstCode + 1);
  ShareGroups();

  // Subheader 0 is high byte 0's, then every other group holding mappings.
  std::vector<int32_t> subHeaders{0};
  for (int32_t h = 1; h < 256; ++h)
    if (Groups[static_cast<size_t>(h)].Used) subHeaders.push_back(h);
  std::array<int32_t, 256> number{};
  number.fill(-1);
  for (size_t i = 0; i < subHeaders.size(); ++i) number[static_cast<size_t>(subHeaders[i])] = static_cast<int32_t>(i);

  std::array<int64_t, 256> arrayOffset{};
  int64_t arraySize = 0;
  for (int32_t h : subHeaders) {
    const TGroup& group = Groups[static_cast<size_t>(h)];
    if (group.Shared) continue;
    arrayOffset[static_cast<size_t>(h)] = arraySize;
    arraySize += 2 * int64_t{group.EntryCount};
  }
  for (int32_t h : subHeaders) {
    const TGroup& group = Groups[static_cast<size_t>(h)];
    if (!group.Shared) continue;
    const TGroup& target = Groups[group.SharedWith];
    arrayOffset[static_cast<size_t>(h)] = arrayOffset[group.SharedWith] + 2 * (group.StartPosition - target.FirstCode);
  }
  const int64_t subHeaderCount = static_cast<int64_t>(subHeaders.size());
  for (int32_t h : subHeaders) {
    TGroup& group = Groups[static_cast<size_t>(h)];
    group.RangeOffset = static_cast<uint16_t>(arrayOffset[static_cast<size_t>(h)] + 8 * subHeaderCount -
                                              8 * int64_t{number[static_cast<size_t>(h)]} - 6);
  }

  const int64_t lengthPosition = aStream.Position();
  WriteUInt16BE(aStream, 0);
  WriteUInt16BE(aStream, TheSubTableLanguage);
  for (int32_t h = 0; h < 256; ++h) WriteUInt16BE(aStream, 8 * std::max(0, number[static_cast<size_t>(h)]));
  for (int32_t h : subHeaders) {
    const TGroup& group = Groups[static_cast<size_t>(h)];
    WriteUInt16BE(aStream, group.FirstCode);
    WriteUInt16BE(aStream, group.EntryCount);
    WriteInt16BE(aStream, group.Delta);
    WriteUInt16BE(aStream, group.RangeOffset);
  }
  for (int32_t h : subHeaders) {
    const TGroup& group = Groups[static_cast<size_t>(h)];
    if (group.Shared) continue;
    for (int32_t i = 0; i < group.EntryCount; ++i) WriteUInt16BE(aStream, group.Glyphs[static_cast<size_t>(group.FirstCode + i)]);
  }
  PatchLength(aStream, lengthPosition, start, 2);
}

bool TFormat2MappingGroups::TryShare(int32_t aGroup, int32_t aTarget, int32_t aPosition, int16_t& aDelta) const {
  const TGroup& j = Groups[static_cast<size_t>(aGroup)];
  const TGroup& k = Groups[static_cast<size_t>(aTarget)];
  const int16_t delta = static_cast<int16_t>(j.Glyphs[j.FirstCode] - k.Glyphs[static_cast<size_t>(aPosition)]);
  for (int32_t i = 0; i < j.EntryCount; ++i) {
    const uint16_t own = j.Glyphs[static_cast<size_t>(j.FirstCode + i)];
    const uint16_t other = k.Glyphs[static_cast<size_t>(aPosition + i)];
    if ((own == 0) != (other == 0)) return false;
    if (other != 0 && own != static_cast<uint16_t>(other + delta)) return false;
  }
  aDelta = delta;
  return true;
}

void TFormat2MappingGroups::ShareGroups() {
  for (int32_t n = 1; n <= 255; ++n)
    for (int32_t j = 255; j >= 0; --j) {
      TGroup& group = Groups[static_cast<size_t>(j)];
      // A group another one reads from keeps its own array: sharing it too
      // would apply its delta to the reader's values as well.
      if (!group.Used || group.EntryCount != n || group.IsTarget) continue;
      bool shared = false;
      for (int32_t k = 0; k < j && !shared; ++k) {
        TGroup& target = Groups[static_cast<size_t>(k)];
        if (!target.Used || target.Shared || target.EntryCount < n) continue;
        for (int32_t t = 0; t == 0 || t < target.EntryCount - n - 1; ++t) {
          const int32_t p = target.FirstCode + t;
          int16_t delta = 0;
          if (!TryShare(j, k, p, delta)) continue;
          group.Shared = true;
          group.SharedWith = static_cast<uint8_t>(k);
          group.StartPosition = static_cast<uint8_t>(p);
          group.Delta = delta;
          target.IsTarget = true;
          shared = true;
          break;
        }
      }
    }
}

}  // namespace quillane
