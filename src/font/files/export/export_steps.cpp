#include "font/files/export/export_steps.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/raw_tables.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/name_table.h"
#include "font/files/tables/cmap_table.h"
#include "font/files/tables/cpal_table.h"
#include "font/files/tables/metrics_tables.h"
#include "font/variation/var_instances.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

namespace {

bool IsMarkedForDeletion(const TGlyphContainer& aGlyph) { return aGlyph.States().Contains(gsDeletePending); }

}  // namespace

bool IsGlyphExported(const TGlyphContainer& aGlyph, TGlyphExportOption aExportOption) {
  const TGlyphExportOptions options = aGlyph.ExportOptions();
  if (options.Contains(eoAll)) return true;
  return aExportOption <= 15 && options.Contains(aExportOption);
}

void ForceNotdefGlyph(TFontContainer& aFont, TGlyphExportOption aExportOption) {
  InUpdate(aFont, [&] {
    TGlyphContainer* notdef = nullptr;
    TGlyphContainer* named = nullptr;
    if (aFont.GlyphByName(".notdef", named) && IsGlyphExported(*named, aExportOption)) {
      notdef = named;
      aFont.UpdateIndexes();
      if (notdef->GlyphIndex() != 0) aFont.MoveGlyph(notdef->GlyphIndex(), 0);
    } else if (aFont.GlyphCount() > 0 && aFont.Glyph(0)->MapCount() == 0 &&
               IsGlyphExported(*aFont.Glyph(0), aExportOption)) {
      notdef = aFont.Glyph(0);
    } else {
      notdef = aFont.InsertGlyph(0);
    }
    notdef->SetName(".notdef");
    aFont.ForceNotdefOutline(notdef);
    aFont.UpdateIndexes();
  });
}

void RemoveUnusedGlyphs(TFontContainer& aFont, TGlyphExportOption aExportOption, bool aExcludeUnused) {
  aFont.UpdateUsageFlags(false);
  InUpdate(aFont, [&] {
    for (int32_t i = 0; i < aFont.GlyphCount(); ++i) {
      TGlyphContainer& glyph = *aFont.Glyph(i);
      if (!IsGlyphExported(glyph, aExportOption) || (aExcludeUnused && !glyph.IsUsed())) glyph.MarkForDeletion();
    }
    for (int32_t i = 0; i < aFont.GlyphCount(); ++i) {
      TGlyphContainer& glyph = *aFont.Glyph(i);
      if (!IsMarkedForDeletion(glyph)) glyph.Layers().DecomposedComponentsMarkedForDeletion();
    }
    aFont.RemoveDeletedGlyphsFromColor();
    aFont.PrepareForGlyphDeletion();
    aFont.DataForUndoStored();
  });
}

void CopyGlyphRecords(TMemoryStream& aRecords, const std::vector<int64_t>& aGlyphEnds, TStreamTable& aGlyf,
                      TTableLoca& aLoca) {
  // Every record starts on a 4-byte boundary: short loca offsets need even
  // ones, and a WOFF2 decoder rebuilds glyf with 4-byte records, so the web
  // fonts made from this file decode to exactly its bytes.
  TMemoryStream& glyf = aGlyf.MemoryStream();
  glyf.Clear();
  aLoca.Clear();
  const uint8_t zeros[4] = {0, 0, 0, 0};
  int64_t start = 0;
  for (int64_t end : aGlyphEnds) {
    const int64_t length = end - start;
    aLoca.AddOffset(static_cast<uint32_t>(glyf.Position()));
    if (length > 0) {
      aRecords.SetPosition(start);
      glyf.CopyFrom(aRecords, length);
      if (length % 4 != 0) glyf.WriteBuffer(zeros, 4 - length % 4);
    }
    start = end;
  }
  aLoca.AddOffset(static_cast<uint32_t>(glyf.Position()));
  if (glyf.Size() == 0) glyf.WriteBuffer(zeros, 1);
}

void FillCmapTable(TTableCmap& aCmap, TFontContainer& aFont, bool aExcludeLegacy) {
  const TCharacterList& characters = aFont.Characters();
  const bool symbol = aFont.IsSymbol();
  int64_t highest = -1;
  for (int32_t i = 0; i < characters.Count(); ++i) highest = std::max(highest, characters.GetItem(i).Codepoint());

  // (What the subtables hold is the mappings': their admission holds it.)
  const TWorkMeter::TStep mappings(TWorkStep::CmapMappings);
  auto fill = [&](bool aFullRepertoire) {
    aCmap.Clear();
    if (characters.Count() == 0) return;
    if (symbol) {
      if (!aExcludeLegacy) aCmap.AddNewPlatform(1, 0);
      aCmap.AddNewPlatform(3, 0);
    } else if (aFont.GlobalMetrics().LastResort()) {
      aCmap.AddForLastResort();
    } else {
      if (!aExcludeLegacy) aCmap.AddNewPlatform(1, 0);
      aCmap.AddNewPlatform(3, 1);
      aCmap.AddNewPlatform(0, 3);
      if (highest > 0xFFFF || aFullRepertoire) {
        aCmap.AddNewPlatform(3, 10);
        aCmap.AddNewPlatform(0, 4);
      }
    }
    // A subtable of every plane takes about every character: made once at
    // its size, its list is not grown and copied through a million
    // mappings.
    for (int32_t i = 0; i < aCmap.NumberOfEncodingTables(); ++i) {
      TCmapEncodingSubTable& sub = *aCmap.GetCmapEncodingTableEntry(i).CmapEncodingSubTable;
      if (sub.SupportsSupplementaryPlanes()) sub.CharacterToGlyphIndexMappings.Reserve(characters.Count());
    }
    for (int32_t i = 0; i < characters.Count(); ++i) {
      const TCharacterContainer& character = characters.GetItem(i);
      aCmap.AddCharacterEx(static_cast<uint16_t>(character.Glyph()->GlyphIndex()),
                           static_cast<int32_t>(character.Codepoint()), !symbol);
    }
    const TUniVarSequences& sequences = aFont.UniVarSequences();
    if (sequences.Count() == 0) return;
    TCmapEncodingTableEntry* entry = aCmap.AddNewPlatform(0, 5);
    if (!entry) entry = aCmap.GetCmapEncodingTableEntryFromPP(0, 5);
    for (int32_t i = 0; i < sequences.Count(); ++i) {
      const TUniVarSequence& sequence = sequences.Items(i);
      const bool isDefault = sequence.Glyph->CodePoints().Contains(sequence.Base);
      entry->CmapEncodingSubTable->UnicodeVariationSequences().AddSequence(
          sequence.Base, sequence.Selector, isDefault ? -sequence.Base : sequence.Glyph->GlyphIndex());
    }
  };

  fill(false);
  // A format 4 subtable cannot hold more than 65,535 bytes; when the BMP
  // mappings need more, format 12 carries the whole repertoire so that no
  // character is lost.
  if (symbol || aFont.GlobalMetrics().LastResort() || highest > 0xFFFF) return;
  TCmapEncodingSubTable* bmp = aCmap.GetCmapEncodingSubTable(3, 1);
  if (bmp && !bmp->CountFormat4().AllMappingsFit) fill(true);
}

bool KeptTableNamesGlyphs(const TTag& aTag) {
  static const char* const kTags[] = {"MATH", "BASE", "JSTF", "MERG", "VORG", "hdmx", "LTSH", "EBDT", "EBLC",
                                      "CBDT", "CBLC", "sbix", "bdat", "bloc", "morx", "mort", "kerx", "kern",
                                      "ankr", "bsln", "lcar", "opbd", "prop", "just", "acnt", "Zapf", "Silf",
                                      "Glat", "Gloc", "TSIV", "TSIP", "TSIS", "TSID"};
  for (const char* tag : kTags)
    if (aTag == TTag(tag)) return true;
  return false;
}

bool HasKeptTablesNamingGlyphs(const TFontContainer& aFont) {
  const TUnknownTables& tables = aFont.UnknownTables();
  for (int32_t i = 0; i < tables.Count(); ++i)
    if (KeptTableNamesGlyphs(tables.Items(i).TableTag())) return true;
  return false;
}

namespace {

// Big-endian fields of a table's bytes; the caller checks the length.
uint16_t KeptUInt16(const uint8_t* aData, int64_t aAt) {
  return static_cast<uint16_t>((aData[aAt] << 8) | aData[aAt + 1]);
}

uint32_t KeptUInt32(const uint8_t* aData, int64_t aAt) {
  return (uint32_t{KeptUInt16(aData, aAt)} << 16) | KeptUInt16(aData, aAt + 2);
}

bool IsPrintableTag(const TTag& aTag) {
  const uint32_t value = TagToLongWord(aTag);
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t character = (value >> shift) & 0xFF;
    if (character < 0x20 || character > 0x7E) return false;
  }
  return true;
}

// An offset from the table's start that must point past the header and
// into the table; 0 (no subtable) only when aOptional.
bool OffsetFits(uint32_t aOffset, int64_t aHeaderSize, int64_t aSize, bool aOptional) {
  if (aOffset == 0) return aOptional;
  return aOffset >= aHeaderSize && aOffset < aSize;
}

const char* const kKeptVersionFault = "its major version is not 1";
// MATH has one version: its readers check 1.0 and discard any other.
const char* const kKeptMathVersionFault = "its version is not 1.0";
const char* const kKeptHeaderFault = "its header does not fit the table";
const char* const kKeptOffsetFault = "an offset of its header points outside the table";

const char* const kKeptOverlapFault = "its subtables overlap too often to be checked";

// The subtables of a table kept as bytes, followed from its header: each
// must lie inside the table with its arrays, and each offset of it must
// point past its own header (or be 0 where the subtable is optional), as
// the readers ask. A subtable that many others share is checked once. The
// records walked are counted against a limit of a few per byte, which no
// real table comes near: only subtables laid over each other on purpose
// could make the walk slow.
class TKeptSubtables {
 public:
  TKeptSubtables(const uint8_t* aData, int64_t aSize) : fData(aData), fSize(aSize), fStepsLeft(4 * aSize + 4096) {}

  bool OverLimit() const { return fStepsLeft < 0; }

  bool Fits(int64_t aAt, int64_t aLength) const { return aAt >= 0 && aAt <= fSize && aLength <= fSize - aAt; }
  // Read only after Fits.
  uint16_t U16(int64_t aAt) const { return KeptUInt16(fData, aAt); }
  uint32_t U32(int64_t aAt) const { return KeptUInt32(fData, aAt); }

  // aCount records walked; false once the limit is passed.
  bool Step(int64_t aCount) {
    fStepsLeft -= aCount + 1;
    return fStepsLeft >= 0;
  }
  // Whether the subtable of aKind at aAt is met for the first time.
  bool FirstVisit(int aKind, int64_t aAt) { return fVisited.insert(aAt * 16 + aKind).second; }

  // A device table, or a variation index in its place.
  bool Device(int64_t aAt) const {
    if (!Fits(aAt, 6)) return false;
    const uint16_t start = U16(aAt);
    const uint16_t end = U16(aAt + 2);
    const uint16_t format = U16(aAt + 4);
    if (format == 0x8000) return true;
    if (format < 1 || format > 3 || start > end) return false;
    const int64_t words = (end - start) / (1 << (4 - format)) + 1;
    return Fits(aAt + 6, 2 * words);
  }
  bool Coverage(int64_t aAt) const {
    if (!Fits(aAt, 4)) return false;
    const uint16_t format = U16(aAt);
    if (format != 1 && format != 2) return false;
    return Fits(aAt + 4, int64_t{U16(aAt + 2)} * (format == 1 ? 2 : 6));
  }
  // The subtable at aOffset from aBase, which must not point into the
  // first aHeader bytes of its parent; -1 when it does, or points past the
  // end.
  int64_t Target(int64_t aBase, uint32_t aOffset, int64_t aHeader) const {
    if (aOffset < aHeader || !Fits(aBase + aOffset, 1)) return -1;
    return aBase + aOffset;
  }

 private:
  const uint8_t* fData;
  int64_t fSize;
  int64_t fStepsLeft;
  std::unordered_set<int64_t> fVisited;
};

// The faults of a table's walk: its first subtable (named) that does not
// fit, or the limit.
std::string KeptSubtableFault(const TKeptSubtables& aWalk, const char* aSubtable) {
  if (aWalk.OverLimit()) return kKeptOverlapFault;
  return Format("its %s does not fit the table", {aSubtable});
}

// ---- MATH

// aCount value records from aAt, their device tables at offsets from aBase.
bool KeptMathValueRecords(TKeptSubtables& aWalk, int64_t aBase, int64_t aAt, int64_t aCount) {
  if (!aWalk.Fits(aAt, 4 * aCount) || !aWalk.Step(aCount)) return false;
  for (int64_t i = 0; i < aCount; ++i) {
    const uint16_t device = aWalk.U16(aAt + 4 * i + 2);
    if (device != 0 && !aWalk.Device(aBase + device)) return false;
  }
  return true;
}

bool KeptMathConstants(TKeptSubtables& aWalk, int64_t aAt) {
  // Four 16-bit values, 51 value records, one 16-bit value.
  return aWalk.Fits(aAt, 4 * 2 + 51 * 4 + 2) && KeptMathValueRecords(aWalk, aAt, aAt + 8, 51);
}

// A coverage and a value record per glyph it covers (italics corrections,
// top accent attachments).
bool KeptMathValuesPerGlyph(TKeptSubtables& aWalk, int64_t aAt) {
  if (aAt < 0 || !aWalk.Fits(aAt, 4)) return false;
  if (!aWalk.FirstVisit(0, aAt)) return true;
  const int64_t count = aWalk.U16(aAt + 2);
  const int64_t end = 4 + 4 * count;
  return aWalk.Coverage(aWalk.Target(aAt, aWalk.U16(aAt), end)) && KeptMathValueRecords(aWalk, aAt, aAt + 4, count);
}

bool KeptMathKern(TKeptSubtables& aWalk, int64_t aAt) {
  if (aAt < 0 || !aWalk.Fits(aAt, 2)) return false;
  if (!aWalk.FirstVisit(1, aAt)) return true;
  // Correction heights, and one kern value more than heights.
  return KeptMathValueRecords(aWalk, aAt, aAt + 2, 2 * int64_t{aWalk.U16(aAt)} + 1);
}

bool KeptMathKernInfo(TKeptSubtables& aWalk, int64_t aAt) {
  if (aAt < 0 || !aWalk.Fits(aAt, 4)) return false;
  const int64_t count = aWalk.U16(aAt + 2);
  const int64_t end = 4 + 8 * count;
  if (!aWalk.Fits(aAt, end) || !aWalk.Coverage(aWalk.Target(aAt, aWalk.U16(aAt), end))) return false;
  if (!aWalk.Step(4 * count)) return false;
  for (int64_t at = aAt + 4; at < aAt + end; at += 2) {
    const uint16_t kern = aWalk.U16(at);
    if (kern != 0 && !KeptMathKern(aWalk, aWalk.Target(aAt, kern, end))) return false;
  }
  return true;
}

// Four optional subtables after an 8-byte header.
bool KeptMathGlyphInfo(TKeptSubtables& aWalk, int64_t aAt) {
  constexpr int64_t kHeader = 8;
  if (!aWalk.Fits(aAt, kHeader)) return false;
  const uint16_t italics = aWalk.U16(aAt);
  const uint16_t accents = aWalk.U16(aAt + 2);
  const uint16_t shapes = aWalk.U16(aAt + 4);
  const uint16_t kerns = aWalk.U16(aAt + 6);
  return (italics == 0 || KeptMathValuesPerGlyph(aWalk, aWalk.Target(aAt, italics, kHeader))) &&
         (accents == 0 || KeptMathValuesPerGlyph(aWalk, aWalk.Target(aAt, accents, kHeader))) &&
         (shapes == 0 || aWalk.Coverage(aWalk.Target(aAt, shapes, kHeader))) &&
         (kerns == 0 || KeptMathKernInfo(aWalk, aWalk.Target(aAt, kerns, kHeader)));
}

// A value record (the italics correction), a part count and the parts of
// five 16-bit fields each.
bool KeptGlyphAssembly(TKeptSubtables& aWalk, int64_t aAt) {
  if (aAt < 0 || !KeptMathValueRecords(aWalk, aAt, aAt, 1) || !aWalk.Fits(aAt + 4, 2)) return false;
  return aWalk.Fits(aAt + 6, 10 * int64_t{aWalk.U16(aAt + 4)});
}

bool KeptMathGlyphConstruction(TKeptSubtables& aWalk, int64_t aAt) {
  if (aAt < 0 || !aWalk.Fits(aAt, 4)) return false;
  if (!aWalk.FirstVisit(2, aAt)) return true;
  const uint16_t assembly = aWalk.U16(aAt);
  const int64_t end = 4 + 4 * int64_t{aWalk.U16(aAt + 2)};
  if (!aWalk.Fits(aAt, end)) return false;
  return assembly == 0 || KeptGlyphAssembly(aWalk, aWalk.Target(aAt, assembly, end));
}

// The vertical and then the horizontal constructions, each with its
// coverage (read only when it covers glyphs).
bool KeptMathVariants(TKeptSubtables& aWalk, int64_t aAt) {
  if (!aWalk.Fits(aAt, 10)) return false;
  const int64_t counts[2] = {aWalk.U16(aAt + 6), aWalk.U16(aAt + 8)};
  const int64_t end = 10 + 2 * (counts[0] + counts[1]);
  if (!aWalk.Fits(aAt, end) || !aWalk.Step(counts[0] + counts[1])) return false;
  int64_t at = aAt + 10;
  for (int direction = 0; direction < 2; ++direction) {
    if (counts[direction] == 0) continue;
    if (!aWalk.Coverage(aWalk.Target(aAt, aWalk.U16(aAt + 2 + 2 * direction), end))) return false;
    for (int64_t i = 0; i < counts[direction]; ++i, at += 2)
      if (!KeptMathGlyphConstruction(aWalk, aWalk.Target(aAt, aWalk.U16(at), end))) return false;
  }
  return true;
}

// MATH 1.0: three offsets, all required.
std::string MathFault(const uint8_t* aData, int64_t aSize) {
  constexpr int64_t kHeaderSize = 10;
  if (aSize < kHeaderSize) return kKeptHeaderFault;
  if (KeptUInt32(aData, 0) != 0x00010000) return kKeptMathVersionFault;
  for (int64_t at = 4; at < kHeaderSize; at += 2)
    if (!OffsetFits(KeptUInt16(aData, at), kHeaderSize, aSize, false)) return kKeptOffsetFault;
  TKeptSubtables walk(aData, aSize);
  if (!KeptMathConstants(walk, KeptUInt16(aData, 4))) return KeptSubtableFault(walk, "MathConstants subtable");
  if (!KeptMathGlyphInfo(walk, KeptUInt16(aData, 6))) return KeptSubtableFault(walk, "MathGlyphInfo subtable");
  if (!KeptMathVariants(walk, KeptUInt16(aData, 8))) return KeptSubtableFault(walk, "MathVariants subtable");
  return {};
}

// ---- BASE

// Formats 1 to 3; a format no reader knows is read as nothing.
bool KeptBaseCoord(TKeptSubtables& aWalk, int64_t aAt) {
  if (aAt < 0 || !aWalk.Fits(aAt, 4)) return false;
  switch (aWalk.U16(aAt)) {
    case 2: return aWalk.Fits(aAt, 8);
    case 3: {
      if (!aWalk.Fits(aAt, 6)) return false;
      const uint16_t device = aWalk.U16(aAt + 4);
      return device == 0 || aWalk.Device(aWalk.Target(aAt, device, 6));
    }
    default: return true;
  }
}

// Optional coordinates: aCount offsets from aAt, each aStride bytes apart.
bool KeptBaseCoords(TKeptSubtables& aWalk, int64_t aBase, int64_t aAt, int64_t aCount, int64_t aStride,
                int64_t aHeader) {
  if (!aWalk.Step(aCount)) return false;
  for (int64_t i = 0; i < aCount; ++i) {
    const uint16_t coord = aWalk.U16(aAt + i * aStride);
    if (coord != 0 && !KeptBaseCoord(aWalk, aWalk.Target(aBase, coord, aHeader))) return false;
  }
  return true;
}

bool KeptBaseValues(TKeptSubtables& aWalk, int64_t aAt) {
  if (aAt < 0 || !aWalk.Fits(aAt, 4)) return false;
  const int64_t count = aWalk.U16(aAt + 2);
  const int64_t end = 4 + 2 * count;
  return aWalk.Fits(aAt, end) && KeptBaseCoords(aWalk, aAt, aAt + 4, count, 2, end);
}

// The minimum and maximum, then per feature a tag and its own two.
bool KeptMinMax(TKeptSubtables& aWalk, int64_t aAt) {
  if (aAt < 0 || !aWalk.Fits(aAt, 6)) return false;
  if (!aWalk.FirstVisit(3, aAt)) return true;
  const int64_t count = aWalk.U16(aAt + 4);
  const int64_t end = 6 + 8 * count;
  return aWalk.Fits(aAt, end) && KeptBaseCoords(aWalk, aAt, aAt, 2, 2, end) &&
         KeptBaseCoords(aWalk, aAt, aAt + 10, count, 8, end) && KeptBaseCoords(aWalk, aAt, aAt + 12, count, 8, end);
}

// Its values, its default extents and its language systems' extents, each
// optional.
bool KeptBaseScript(TKeptSubtables& aWalk, int64_t aAt) {
  if (aAt < 0 || !aWalk.Fits(aAt, 6)) return false;
  if (!aWalk.FirstVisit(4, aAt)) return true;
  const uint16_t values = aWalk.U16(aAt);
  const uint16_t extents = aWalk.U16(aAt + 2);
  const int64_t count = aWalk.U16(aAt + 4);
  const int64_t end = 6 + 6 * count;
  if (!aWalk.Fits(aAt, end) || !aWalk.Step(count)) return false;
  if (values != 0 && !KeptBaseValues(aWalk, aWalk.Target(aAt, values, end))) return false;
  if (extents != 0 && !KeptMinMax(aWalk, aWalk.Target(aAt, extents, end))) return false;
  for (int64_t at = aAt + 10; at < aAt + end; at += 6) {
    const uint16_t languageExtents = aWalk.U16(at);
    if (languageExtents != 0 && !KeptMinMax(aWalk, aWalk.Target(aAt, languageExtents, end))) return false;
  }
  return true;
}

// The tag list (optional) and the script list of one axis.
bool KeptBaseAxis(TKeptSubtables& aWalk, int64_t aAt) {
  if (!aWalk.Fits(aAt, 4)) return false;
  const uint16_t tags = aWalk.U16(aAt);
  const uint16_t scripts = aWalk.U16(aAt + 2);
  if (tags != 0) {
    const int64_t at = aWalk.Target(aAt, tags, 4);
    if (at < 0 || !aWalk.Fits(at, 2) || !aWalk.Fits(at + 2, 4 * int64_t{aWalk.U16(at)})) return false;
  }
  if (scripts == 0) return true;
  const int64_t at = aWalk.Target(aAt, scripts, 4);
  if (at < 0 || !aWalk.Fits(at, 2)) return false;
  const int64_t count = aWalk.U16(at);
  const int64_t end = 2 + 6 * count;
  if (!aWalk.Fits(at, end) || !aWalk.Step(count)) return false;
  for (int64_t record = at + 2; record < at + end; record += 6) {
    const uint16_t script = aWalk.U16(record + 4);
    if (script != 0 && !KeptBaseScript(aWalk, aWalk.Target(at, script, end))) return false;
  }
  return true;
}

// Format 1 with its region list and data subtables (32-bit offsets).
bool KeptBaseVariationStore(TKeptSubtables& aWalk, int64_t aAt) {
  if (!aWalk.Fits(aAt, 8) || aWalk.U16(aAt) != 1) return false;
  const int64_t count = aWalk.U16(aAt + 6);
  const int64_t end = 8 + 4 * count;
  const int64_t regions = aWalk.Target(aAt, aWalk.U32(aAt + 2), end);
  if (!aWalk.Fits(aAt, end) || regions < 0 || !aWalk.Fits(regions, 4) ||
      !aWalk.Fits(regions + 4, 6 * int64_t{aWalk.U16(regions)} * aWalk.U16(regions + 2)) || !aWalk.Step(count))
    return false;
  for (int64_t i = 0; i < count; ++i) {
    // A null offset stands for an empty subtable.
    const uint32_t offset = aWalk.U32(aAt + 8 + 4 * i);
    if (offset == 0) continue;
    const int64_t data = aWalk.Target(aAt, offset, end);
    if (data < 0 || !aWalk.Fits(data, 6)) return false;
    const int64_t items = aWalk.U16(data);
    const uint16_t wordField = aWalk.U16(data + 2);
    const int64_t columns = aWalk.U16(data + 4);
    const int64_t words = std::min<int64_t>(wordField & 0x7FFF, columns);
    const int64_t row = (wordField & 0x8000) != 0 ? 4 * words + 2 * (columns - words) : 2 * words + (columns - words);
    if (!aWalk.Fits(data + 6, 2 * columns) || !aWalk.Fits(data + 6 + 2 * columns, items * row)) return false;
  }
  return true;
}

// BASE 1.0 and 1.1 (with an item variation store): the axis tables and the
// store are optional.
std::string BaseFault(const uint8_t* aData, int64_t aSize) {
  if (aSize < 8) return kKeptHeaderFault;
  if (KeptUInt16(aData, 0) != 1) return kKeptVersionFault;
  const int64_t headerSize = KeptUInt16(aData, 2) >= 1 ? 12 : 8;
  if (aSize < headerSize) return kKeptHeaderFault;
  if (!OffsetFits(KeptUInt16(aData, 4), headerSize, aSize, true) ||
      !OffsetFits(KeptUInt16(aData, 6), headerSize, aSize, true))
    return kKeptOffsetFault;
  if (headerSize == 12 && !OffsetFits(KeptUInt32(aData, 8), headerSize, aSize, true)) return kKeptOffsetFault;
  TKeptSubtables walk(aData, aSize);
  const uint16_t horizontal = KeptUInt16(aData, 4);
  const uint16_t vertical = KeptUInt16(aData, 6);
  if (horizontal != 0 && !KeptBaseAxis(walk, horizontal)) return KeptSubtableFault(walk, "horizontal axis");
  if (vertical != 0 && !KeptBaseAxis(walk, vertical)) return KeptSubtableFault(walk, "vertical axis");
  if (headerSize == 12 && KeptUInt32(aData, 8) != 0 && !KeptBaseVariationStore(walk, KeptUInt32(aData, 8)))
    return KeptSubtableFault(walk, "item variation store");
  return {};
}

// JSTF 1.0: a script record (tag, offset) per script, each offset required.
std::string JstfFault(const uint8_t* aData, int64_t aSize) {
  if (aSize < 6) return kKeptHeaderFault;
  if (KeptUInt16(aData, 0) != 1) return kKeptVersionFault;
  const int64_t headerSize = 6 + 6 * int64_t{KeptUInt16(aData, 4)};
  if (aSize < headerSize) return kKeptHeaderFault;
  for (int64_t at = 10; at < headerSize; at += 6)
    if (!OffsetFits(KeptUInt16(aData, at), headerSize, aSize, false)) return kKeptOffsetFault;
  return {};
}

}  // namespace

std::string TableTagText(const TTag& aTag) {
  return IsPrintableTag(aTag) ? TagToString(aTag) : "0x" + IntToHex(TagToLongWord(aTag), 8);
}

std::string KeptTableFault(const TTag& aTag, TMemoryStream& aBytes) {
  const int64_t size = aBytes.Size();
  const uint8_t* data = aBytes.Memory();
  if (!IsPrintableTag(aTag)) return "its tag is not four printable characters";
  if (size == 0) return "it is empty";
  if (SameTag(aTag, "MATH")) return MathFault(data, size);
  if (SameTag(aTag, "BASE")) return BaseFault(data, size);
  if (SameTag(aTag, "JSTF")) return JstfFault(data, size);
  // Control values are 16-bit each.
  if (SameTag(aTag, "cvt ") && size % 2 != 0) return "its length is odd";
  return {};
}

bool HasGlyphOrder(const TFontContainer& aFont, const std::vector<const TGlyphContainer*>& aGlyphs) {
  if (aFont.GlyphCount() != static_cast<int32_t>(aGlyphs.size())) return false;
  for (int32_t i = 0; i < aFont.GlyphCount(); ++i)
    if (aFont.Glyph(i) != aGlyphs[static_cast<size_t>(i)]) return false;
  return true;
}

void UpdateStyleFlags(TFontContainer& aFont) {
  constexpr int32_t kItalicBit = 1 << 0;
  constexpr int32_t kBoldBit = 1 << 5;
  constexpr int32_t kRegularBit = 1 << 6;
  constexpr int32_t kObliqueBit = 1 << 9;
  TVarInstance& instance = *aFont.GetDefaultVarInstance();
  const std::string style = " " + instance.fStyleName.DefaultName() + " ";
  const int32_t held = instance.fSelection;
  const bool italicWord = style.find(" Italic ") != std::string::npos;
  // "Slanted" is a font's name for its oblique (Amiri's "Bold Slanted").
  const bool obliqueWord =
      style.find(" Oblique ") != std::string::npos || style.find(" Slanted ") != std::string::npos;
  const bool boldWord = style.find(" Bold ") != std::string::npos;
  // A weight of one word with "bold" in it ("Semibold", "ExtraBold") says
  // neither that the bold bit applies nor that it does not: the font keeps
  // its own bit, as it does for a style of that word alone.
  std::string lower = style;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool boldInWord = !boldWord && lower.find("bold ") != std::string::npos;
  int32_t selection = 0;
  if (style == " Regular ") {
    const std::string typographic = instance.fNameTypographicFamily.DefaultName();
    // An imported Regular that had the bit keeps it.
    if (typographic.empty() || typographic == instance.fNameFontFamily.DefaultName() ||
        (held & kRegularBit) != 0)
      selection |= kRegularBit;
  } else if (italicWord || obliqueWord || boldWord) {
    // An oblique (or slanted) style is an italic one to every reader that
    // knows only the italic bit; the oblique bit the font had stays.
    if (italicWord || obliqueWord) selection |= kItalicBit;
    if (boldWord) selection |= kBoldBit;
    if (boldInWord) selection |= held & kBoldBit;
    if ((selection & kItalicBit) != 0) selection |= held & kObliqueBit;
  } else {
    // A style name without those words ("Book", "Condensed", or none, as a
    // generated font's) cannot say which bits apply: the font keeps its own.
    selection = held & (kItalicBit | kBoldBit | kRegularBit | kObliqueBit);
  }
  if (!aFont.IsSymbol() && instance.fNameWWSFamily.DefaultName().empty() &&
      instance.fNameWWSSubfamily.DefaultName().empty() && !aFont.IsVariable())
    selection |= 1 << 8;
  instance.fSelection = selection;
  aFont.GlobalMetrics().Flags |= 0x3;
}

void FillCPALTable(TTableCPAL& aCPAL, const TPalettesList& aPalettes) {
  aCPAL.Clear();
  if (aPalettes.Count() == 0) return;
  aCPAL.NumPaletteEntries = static_cast<uint16_t>(aPalettes.Items(0).Count());
  for (int32_t p = 0; p < aPalettes.Count(); ++p) {
    const TFontPalette& palette = aPalettes.Items(p);
    auto record = std::make_unique<TCPALPalette>();
    record->FirstColorIndex = aCPAL.Colors.Count();
    aCPAL.Palettes.Add(std::move(record));
    for (int32_t c = 0; c < palette.Count(); ++c) {
      auto color = std::make_unique<TCPALColor>();
      color->Color = palette.Items(c).Color();
      aCPAL.Colors.Add(std::move(color));
    }
  }
}

void FillNameTable(TTableName& aName, TFontContainer& aFont, bool aExcludeLegacy) {
  aName.Clear();
  if (!aExcludeLegacy) aName.AddPlatform(1, 0);
  aName.AddPlatform(3, aFont.IsSymbol() ? 0 : 1);
  const TGlobalMetrics& font = aFont.GlobalMetrics();
  const TVarInstance& instance = *aFont.GetDefaultVarInstance();

  // Empty entries are dropped on a copy: the working font keeps its lists.
  auto store = [&](const TSingleNameList& aList, int32_t aNameId) {
    TSingleNameList names;
    names.Assign(aList);
    names.ClearEmpty();
    if (names.Count() > 0) aName.FromSingleNameList(names, aNameId);
  };
  // ID 1 and 2 fall back to the typographic names; the typographic ID then
  // has nothing of its own to say.
  auto storePair = [&](const TSingleNameList& aLegacy, const TSingleNameList& aTypographic, int32_t aLegacyId,
                       int32_t aTypographicId) {
    if (aLegacy.DefaultName().empty()) {
      store(aTypographic, aLegacyId);
      return;
    }
    store(aLegacy, aLegacyId);
    TSingleNameList legacy;
    legacy.Assign(aLegacy);
    TSingleNameList typographic;
    typographic.Assign(aTypographic);
    if (!legacy.Same(typographic)) store(aTypographic, aTypographicId);
  };

  store(font.NameCopyright, 0);
  storePair(instance.fNameFontFamily, instance.fNameTypographicFamily, 1, 16);
  storePair(instance.fNameFontSubfamily, instance.fNameTypographicSubfamily, 2, 17);
  store(instance.fNameUniqueFontID, 3);
  store(instance.fNameFullFontName, 4);
  store(instance.fNameVersion, 5);
  store(instance.fNamePostScript, 6);
  store(font.NameTrademark, 7);
  store(font.NameVendor, 8);
  store(font.NameDesigner, 9);
  store(font.NameDescription, 10);
  store(font.NameVendorURL, 11);
  store(font.NameDesignerURL, 12);
  store(font.NameLicense, 13);
  store(font.NameLicenseURL, 14);
  store(instance.fNameCompatibleFull, 18);
  store(font.NameSample, 19);
  store(instance.fNamePostScriptCIDFindfontName, 20);
  store(instance.fNameWWSFamily, 21);
  store(instance.fNameWWSSubfamily, 22);
  store(font.NamePaletteBackgroundLight, 23);
  store(font.NamePaletteBackgroundDark, 24);
  if (aFont.IsVariable()) store(font.NameVarPostScriptPrefix, 25);
}

void FilterColorTables(TFontTables& aTables, TColorFormat aColorFormat) {
  TFontTable* colr = aTables.TableByName(TTag("COLR"));
  TFontTable* svg = aTables.TableByName(TTag("SVG "));
  const bool empty = (!colr || colr->IsEmpty()) && (!svg || svg->IsEmpty());
  bool dropColr = false;
  bool dropCpal = false;
  bool dropSvg = false;
  if (empty || aColorFormat == cfNone) {
    dropColr = dropCpal = dropSvg = true;
  } else if (aColorFormat == cfCOLR) {
    dropSvg = true;
  } else if (aColorFormat == cfSVGCPAL) {
    dropColr = true;
  } else if (aColorFormat == cfSVG) {
    dropColr = dropCpal = true;
  }
  if (dropColr) aTables.DeleteTableByName(TTag("COLR"));
  if (dropCpal) aTables.DeleteTableByName(TTag("CPAL"));
  if (dropSvg) aTables.DeleteTableByName(TTag("SVG "));
}

}  // namespace quillane
