#include "font/files/export/export_steps.h"

#include <algorithm>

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
const char* const kKeptHeaderFault = "its header does not fit the table";
const char* const kKeptOffsetFault = "an offset of its header points outside the table";

// MATH 1.0: three offsets, all required.
std::string MathFault(const uint8_t* aData, int64_t aSize) {
  constexpr int64_t kHeaderSize = 10;
  if (aSize < kHeaderSize) return kKeptHeaderFault;
  if (KeptUInt16(aData, 0) != 1) return kKeptVersionFault;
  for (int64_t at = 4; at < kHeaderSize; at += 2)
    if (!OffsetFits(KeptUInt16(aData, at), kHeaderSize, aSize, false)) return kKeptOffsetFault;
  return {};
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
