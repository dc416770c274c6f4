#include "font/files/import/open_type_importer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "font/container/color_glyphs.h"
#include "font/container/gasp_ranges.h"
#include "font/container/glyph_container.h"
#include "font/container/raw_tables.h"
#include "font/files/cff/cff2_importer.h"
#include "font/files/import/feature_array.h"
#include "font/files/import/gdef_reader.h"
#include "font/files/import/kern_table.h"
#include "font/files/import/var_importer.h"
#include "font/files/tables/cff_table.h"
#include "font/files/tables/cmap_table.h"
#include "font/files/tables/colr_table.h"
#include "font/files/tables/cpal_table.h"
#include "font/files/tables/gasp_meta_tables.h"
#include "font/files/tables/header_tables.h"
#include "font/files/tables/metrics_tables.h"
#include "font/files/tables/os2_table.h"
#include "font/files/tables/post_table.h"
#include "font/files/tables/raw_tables.h"
#include "font/files/tables/svg_table.h"
#include "font/glyph/component_walk.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/name_table.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/glyph/warning_collector.h"
#include "font/layout/model/feature_set.h"
#include "font/lookups/io/feature_set_reader.h"
#include "font/primitives/big_endian_stream.h"
#include "font/primitives/geometry.h"
#include "font/primitives/single_byte_encodings.h"
#include "font/variation/font_masters.h"
#include "font/variation/style_attributes.h"
#include "font/variation/var_instances.h"
#include "rtl/work_meter.h"
#include "font/variation/variation_axes.h"
#include "rtl/utf.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/streams/sub_stream.h"
#include "translation/language_manager.h"
#include "translation/xml_document.h"

namespace quillane {

namespace {

// The directory starts with a 12-byte offset table; a table cannot start
// inside the smallest possible directory.
const TSnippetRec kImportWebFont{"FontImport.WebFont",
                                 "The file is a %s web font, which cannot be opened here; open the font it was made from."};
const TSnippetRec kImportMissingTables{"FontImport.MissingTables",
                                      "The font is not valid, as these tables are missing or outside the file: %s."};
const TSnippetRec kImportColourBitmapFont{
    "FontImport.ColourBitmapFont",
    "The file is a colour bitmap font, whose glyphs are pictures in its %s without outlines; it cannot be "
    "opened here, as Quillane reads fonts with outlines."};

// Names the required tables the font lacks; the tags without their padding.
[[noreturn]] void RaiseMissingFontTables(std::vector<std::string> aTags) {
  if (aTags.empty()) aTags.emplace_back("?");
  std::string list;
  for (const std::string& tag : aTags) {
    if (!list.empty()) list += ", ";
    list += tag.substr(0, tag.find_last_not_of(' ') + 1);
  }
  RaiseFontException(FormatSnippet(kImportMissingTables, {list}));
}

// What a glyph the outline data holds may legally cost beyond its bytes: a
// loca entry of 2 bytes (a CharStrings offset may take 1) makes a glyph
// container with its layer, whose memory and time at import do not depend
// on what the glyph draws (a font of many empty glyphs spends nearly all of
// its import's work on them: layers are not cheaper empty; bench/README.md
// has the figures). Each glyph counted before
// the glyphs are made pays for one glyph layer (the layer's weight is what
// the glyph costs), and the memory bound grows by about four times its
// bytes, so that a font of as many glyphs as a font may have keeps four
// times its import's memory. Only the layers are paid for: the work a
// glyph's outline asks for (points, operators, components) spends the
// file's own budget, so a file of thousands of glyphs in few bytes is
// refused as soon as its size alone allows.
constexpr int64_t kGlyphDomainBytes = 10 * 1024;

constexpr int64_t kMinTableOffset = 96;
constexpr int64_t kSfntOffsetTableSize = 12;
constexpr int64_t kTableRecordSize = 16;

bool IsFirstPassTag(const TTag& aTag) {
  return aTag == TTag("head") || aTag == TTag("hhea") || aTag == TTag("maxp") || aTag == TTag("vhea");
}

// Tables the engine neither models nor carries into a written font.
bool IsDroppedTag(const TTag& aTag) {
  static constexpr std::array<std::string_view, 31> kDropped = {
      "JSTF", "DSIG", "hdmx", "LTSH", "PCLT", "VDMX", "VORG", "cvar", "PfEd", "TeX ", "BDF ",
      "FFTM", "TSI0", "TSI1", "TSI2", "TSI3", "TSI4", "TSI5", "TSIB", "TSID", "TSIJ", "TSIP",
      "TSIS", "TSI\xA9", "Silf", "Sile", "Sill", "Silt", "Gloc", "Glat", "Feat"};
  for (const std::string_view tag : kDropped)
    if (aTag.Bytes() == tag) return true;
  return false;
}

// The bytes of a table that the stream holds (a window is at most 2 GiB).
int64_t Available(int64_t aOffset, int64_t aLength, int64_t aSize) {
  return std::min({aLength, aSize - aOffset, int64_t{INT32_MAX} - aOffset});
}

// Takes the table of class T out of the list, keeping its class.
template <class T>
std::unique_ptr<T> ExtractAs(TFontTables& aTables, int32_t aIndex) {
  return std::unique_ptr<T>(static_cast<T*>(aTables.Extract(aIndex).release()));
}

// A glyph whose outline data cannot be read is imported empty: the rest of
// the font still serves.
// The bytes the font at the stream's position reads: its tables, each
// distinct one once and none past the stream, so that the members of a
// collection each have the work of their own tables and a directory that
// lists one table many times buys nothing.
int64_t FontTablesSize(TStream& aStream) {
  const int64_t p0 = aStream.Position();
  const int64_t size = aStream.Size();
  if (size - p0 < kSfntOffsetTableSize) return std::max<int64_t>(0, size - p0);
  aStream.SetPosition(p0 + 4);
  const int64_t numTables = ReadUInt16BE(aStream);
  const int64_t records = std::min<int64_t>(numTables, (size - p0 - kSfntOffsetTableSize) / kTableRecordSize);
  std::vector<std::pair<int64_t, int64_t>> spans;
  spans.reserve(static_cast<size_t>(std::max<int64_t>(records, 0)));
  for (int64_t i = 0; i < records; ++i) {
    aStream.SetPosition(p0 + kSfntOffsetTableSize + kTableRecordSize * i + 8);
    const int64_t offset = ReadUInt32BE(aStream);
    const int64_t length = ReadUInt32BE(aStream);
    if (offset <= size) spans.emplace_back(offset, Available(offset, length, size));
  }
  std::sort(spans.begin(), spans.end());
  spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
  int64_t total = kSfntOffsetTableSize + kTableRecordSize * records;
  for (const auto& span : spans) total += span.second;
  aStream.SetPosition(p0);
  return std::min(total, size);
}

void UnreadableOutline(TOutlineBase& aOutline, int32_t aGlyph, const std::exception& aError) {
  TWarningCollector::AddFmt("The outline of glyph %d cannot be read (%s): the glyph is left empty",
                            {aGlyph, std::string(aError.what())});
  aOutline.Clear();
}

}  // namespace

TOpenTypeImporter::TOpenTypeImporter(TFontContainer& aFontContainer) : fFontContainer(aFontContainer) {}

TOpenTypeImporter::~TOpenTypeImporter() = default;

template <class T>
T* TOpenTypeImporter::Table(const char* aTag) const {
  return dynamic_cast<T*>(fFontTables.TableByName(TTag(aTag)));
}

bool TOpenTypeImporter::HasPostscriptNames() const {
  const TTablePost* post = Table<TTablePost>("post");
  return post != nullptr && post->NumberOfEntries() != 0;
}

TTableHead* TOpenTypeImporter::FontTableHead() const { return Table<TTableHead>("head"); }
TTableLoca* TOpenTypeImporter::FontTableLoca() const { return Table<TTableLoca>("loca"); }
TTableCOLR* TOpenTypeImporter::FontTableCOLR() const { return Table<TTableCOLR>("COLR"); }
TTableCPAL* TOpenTypeImporter::FontTableCPAL() const { return Table<TTableCPAL>("CPAL"); }
TTableSVG* TOpenTypeImporter::FontTableSVG() const { return Table<TTableSVG>("SVG "); }

// ---- entry points

void TOpenTypeImporter::ImportFromFile(const std::string& aFileName) {
  TExceptionHandler::StoreInfo("FileOpen.Font", aFileName);
  TMemoryStream stream;
  stream.LoadFromFile(aFileName);
  stream.SetPosition(0);
  ImportFromStream(stream, TImportContext::Normal);
}

void TOpenTypeImporter::ImportFromStream(TStream& aStream, TImportContext aContext) {
  try {
    if (aStream.Position() == aStream.Size()) RaiseFontException("Stream is empty!");
    // A web font wraps its tables in a container of its own: say so rather
    // than report the tables it seems to lack.
    if (aStream.Size() - aStream.Position() >= 4) {
      const int64_t start = aStream.Position();
      const uint32_t signature = ReadUInt32BE(aStream);
      aStream.SetPosition(start);
      if (signature == 0x774F4646) RaiseFontException(FormatSnippet(kImportWebFont, {std::string("WOFF")}));
      if (signature == 0x774F4632) RaiseFontException(FormatSnippet(kImportWebFont, {std::string("WOFF2")}));
    }
    RunSteps(aStream, aContext);
    TWarningCollector::Flush();
  } catch (const std::exception& e) {
    TWarningCollector::Flush();
    TExceptionHandler::HandleException(e);
    throw;
  }
}

bool TOpenTypeImporter::CheckAbort() {
  bool abort = false;
  if (fOnCheckAbort) fOnCheckAbort(this, abort);
  return abort;
}

void TOpenTypeImporter::Progress(int32_t aPercentage) {
  if (fOnProgress) fOnProgress(this, fProgressActivity, aPercentage, false);
}

bool TOpenTypeImporter::RunSteps(TStream& aStream, TImportContext aContext) {
  fProgressActivity = "Loading Font...";
  Progress(1);
  const bool fixNamesAlways = fFixGlyphNames == fgnAlways;
  TFontContainer& font = fFontContainer;
  const TWorkMeter work(aContext == TImportContext::ForWoffExport ? "saved font" : "font", FontTablesSize(aStream));
  font.BeginUpdate();
  // The update is closed on every way out; the import's own exception wins
  // over one raised while closing (a destructor could not raise it).
  auto steps = [&]() -> bool {
    TWarningCollector::Clear();
    font.ClearAll();
    ReadTableDirectory(aStream);
    const TTableMaxp* maxp = Table<TTableMaxp>("maxp");
    if (Table<TTableHead>("head") == nullptr)
      RaiseFontException("The font is not valid, as the head table is missing.");
    if (maxp == nullptr) RaiseFontException("The font is not valid, as the maxp table is missing.");
    if (const TTablePost* post = Table<TTablePost>("post");
        post != nullptr && post->NumberOfEntries() != 0 && post->NumberOfEntries() != maxp->NumGlyphs)
      TWarningCollector::AddFmt("Post numberOfGlyphs (%d) does not equal Maxp numGlyphs (%d).",
                                {post->NumberOfEntries(), static_cast<int32_t>(maxp->NumGlyphs)});
    if (CheckAbort()) return false;
    const int32_t glyphs = BoundedGlyphCount(maxp->NumGlyphs);
    TWorkMeter::Admit(wkGlyphLayer, glyphs, glyphs * kGlyphDomainBytes, TWorkStep::GlyphLayers);
    {
      const TWorkMeter::TStep layers(TWorkStep::GlyphLayers);
      font.SetGlyphCount(glyphs);
    }
    // The web formats take the tables and the glyphs' outlines; a
    // character map of every plane would be a million entries made for
    // nothing.
    if (aContext != TImportContext::ForWoffExport) ImportCharacterMap();
    ImportGlobalMetrics();
    if (aContext == TImportContext::FromProject)
      for (const char* tag : {"avar", "cvar", "fvar", "gvar", "HVAR", "MVAR", "STAT", "VVAR"})
        fFontTables.DeleteTableByName(TTag(tag));
    ImportRawTables();
    if (const TTableGasp* gasp = Table<TTableGasp>("gasp"))
      for (int32_t i = 0; i < gasp->Count(); ++i)
        font.GaspRanges().AddGaspRange(gasp->Get(i).RangeMaxPPEM, gasp->Get(i).RangeGaspBehavior);
    // A variable font's axes and named instances come first; its tuple
    // variations, maps, STAT and metric variations after the outlines.
    TVarImporter variations(&font);
    if (TTableFvar* fvar = Table<TTableFvar>("fvar")) variations.LoadFromStreamFvar(TableData(*fvar));
    font.ForceDefaultInstance();
    ImportInstanceValues();
    ImportMasterMetrics();
    {
      // (The layers hold what the glyphs were admitted; their points are
      // the file's.)
      const TWorkMeter::TStep points(TWorkStep::GlyphPoints);
      ImportOutlines();
    }
    if (CheckAbort()) return false;
    if (!fAllowNonZeroOffset) ImportGlyphMetrics();
    if (!ImportVariationTables(variations)) return false;
    if (CheckAbort()) return false;
    ImportItalicAngle();
    if (CheckAbort()) return false;
    if (aContext == TImportContext::ForWoffExport) return true;
    ImportColorTables();
    font.UpdateIndexes();
    {
      const TWorkMeter::TStep objects(TWorkStep::LayoutObjects);
      ImportLayoutTables();
    }
    if (CheckAbort()) return false;
    if (fixNamesAlways ||
        (fFixGlyphNames == fgnAuto && aContext == TImportContext::Normal && !fFontWasCFF && !HasPostscriptNames()))
      font.AutoNameGlyphs();
    if (CheckAbort()) return false;
    font.SetUseMetricsExpressions();
    if (CheckAbort()) return false;
    if (aContext == TImportContext::Normal) ImportNames();
    if (CheckAbort()) return false;
    if (aContext == TImportContext::Normal) ImportLegacyKern();
    if (fAllowNonZeroOffset) ImportGlyphMetricsLegacy();
    if (CheckAbort()) return false;
    font.ProcessFontMasters();
    // The memory the font took is judged before it is handed over.
    TWorkMeter::Check(TWorkStep::FontRead);
    return true;
  };
  bool completed = false;
  try {
    completed = steps();
  } catch (const EWorkBudgetSpent&) {
    // A font that needs more work than its size allows is hostile: none of
    // it is kept, not a half-read font.
    const TWorkMeter::TSuspend cleanUp;
    try {
      font.ClearAll();
      font.EndUpdate(true);
    } catch (...) {
      // The refusal is the one to report.
    }
    throw;
  } catch (...) {
    const TWorkMeter::TSuspend cleanUp;
    try {
      font.EndUpdate(true);
    } catch (...) {
      // The failure of the import is the one to report, not a second one
      // of closing the update.
    }
    throw;
  }
  font.EndUpdate(true);
  return completed;
}

// ---- variation tables

// The data of a raw table, read from its first byte.
TStream& TOpenTypeImporter::TableData(TStreamTable& aTable) {
  aTable.MemoryStream().SetPosition(0);
  return aTable.MemoryStream();
}

// gvar, avar, STAT and MVAR, then the masters they describe; a CFF2 font
// takes its advance variations from HVAR and VVAR. False when aborted.
bool TOpenTypeImporter::ImportVariationTables(TVarImporter& aVariations) {
  auto step = [&](const char* aTag, void (TVarImporter::*aRead)(TStream&)) {
    if (CheckAbort()) return false;
    if (auto* table = dynamic_cast<TStreamTable*>(fFontTables.TableByName(TTag(aTag))))
      (aVariations.*aRead)(TableData(*table));
    return true;
  };
  if (!step("gvar", &TVarImporter::LoadFromStreamGvar) || !step("avar", &TVarImporter::LoadFromStreamAvar) ||
      !step("STAT", &TVarImporter::LoadFromStreamSTAT) || !step("MVAR", &TVarImporter::LoadFromStreamMVAR))
    return false;
  if (CheckAbort()) return false;
  if (fFontContainer.VariationAxes().Count() > 0) aVariations.InstantiateMasters();
  if (fFontTables.TableByName(TTag("CFF2")) != nullptr) {
    if (!step("HVAR", &TVarImporter::LoadFromStreamHVAR) || !step("VVAR", &TVarImporter::LoadFromStreamVVAR))
      return false;
  }
  return true;
}

// ---- table directory

std::unique_ptr<TFontTable> TOpenTypeImporter::CreateTable(const TTag& aTag, int64_t aLength) {
  const TTableHead* head = Table<TTableHead>("head");
  const TTableMaxp* maxp = Table<TTableMaxp>("maxp");
  auto is = [&aTag](const char* aOther) { return aTag == TTag(aOther); };
  if (is("cmap")) {
    auto cmap = std::make_unique<TTableCmap>();
    if (maxp != nullptr) cmap->InitializeNumGlyphs(maxp->NumGlyphs);
    return cmap;
  }
  if (is("head")) return std::make_unique<TTableHead>();
  if (is("hhea")) return std::make_unique<TTableHhea>();
  if (is("maxp")) return std::make_unique<TTableMaxp>();
  if (is("vhea")) return std::make_unique<TTableVhea>();
  if (is("OS/2")) return std::make_unique<TTableOS_2>();
  if (is("hmtx")) {
    auto hmtx = std::make_unique<TTableHmtx>();
    if (const TTableHhea* hhea = Table<TTableHhea>("hhea")) hmtx->SetnumberOfHMetrics(hhea->NumberOfHMetrics);
    if (maxp != nullptr) hmtx->InitializeNumGlyphs(maxp->NumGlyphs);
    return hmtx;
  }
  if (is("vmtx")) {
    auto vmtx = std::make_unique<TTableVmtx>();
    if (const TTableVhea* vhea = Table<TTableVhea>("vhea")) vmtx->fNumOfLongVerMetrics = vhea->NumOfLongVerMetrics;
    if (maxp != nullptr) vmtx->InitializeNumGlyphs(maxp->NumGlyphs);
    return vmtx;
  }
  if (is("loca")) {
    auto loca = std::make_unique<TTableLoca>();
    if (head != nullptr) loca->indexToLocFormat = head->IndexToLocFormat;
    const int64_t count = std::max<int64_t>(0, aLength / (loca->indexToLocFormat == 0 ? 2 : 4) - 1);
    loca->NumGlyphs = static_cast<uint16_t>(std::min<int64_t>(count, 0xFFFF));
    if (maxp != nullptr && count != maxp->NumGlyphs)
      TWarningCollector::AddFmt("numglyphs loca (%d) and maxp (%d) are different.",
                                {count, static_cast<int32_t>(maxp->NumGlyphs)});
    return loca;
  }
  if (is("gasp")) return std::make_unique<TTableGasp>();
  if (is("meta")) return std::make_unique<TTableMeta>();
  if (is("glyf")) return std::make_unique<TTableGlyf>();
  if (is("GDEF")) return std::make_unique<TTableGDEF>();
  if (is("kern")) return std::make_unique<TTableKern>();
  if (is("GPOS")) return std::make_unique<TTableGPOS>();
  if (is("GSUB")) return std::make_unique<TTableGSUB>();
  if (is("fvar")) return std::make_unique<TTableFvar>();
  if (is("avar")) return std::make_unique<TTableAvar>();
  if (is("gvar")) return std::make_unique<TTableGvar>();
  if (is("HVAR")) return std::make_unique<TTableHVAR>();
  if (is("MVAR")) return std::make_unique<TTableMVAR>();
  if (is("STAT")) return std::make_unique<TTableSTAT>();
  if (is("VVAR")) return std::make_unique<TTableVVAR>();
  if (is("TSIV")) return std::make_unique<TTableTSIV>();
  if (is("name")) return std::make_unique<TTableName>();
  if (is("post")) return std::make_unique<TTablePost>();
  if (is("CFF ")) {
    auto cff = std::make_unique<TTableCFF>();
    if (head != nullptr) cff->SetUnitsPerEm(head->UnitsPerEm);
    return cff;
  }
  if (is("CFF2")) return std::make_unique<TTableCFF2>();
  if (is("COLR")) return std::make_unique<TTableCOLR>();
  if (is("CPAL")) return std::make_unique<TTableCPAL>();
  if (is("SVG ")) return std::make_unique<TTableSVG>();
  if (is("cvt ") || is("fpgm") || is("prep")) return std::make_unique<TTableHinting>(aTag);
  if (IsDroppedTag(aTag) || !fOptionAllowUnknownTables) return nullptr;
  return std::make_unique<TTableUnknown>(aTag);
}

void TOpenTypeImporter::ReadTableDirectory(TStream& aStream) {
  const int64_t p0 = aStream.Position();
  const int64_t size = aStream.Size();
  const uint32_t version = ReadUInt32BE(aStream);
  fVersion.Major = static_cast<int16_t>(version >> 16);
  fVersion.Minor = static_cast<uint16_t>(version & 0xFFFF);
  const int32_t numTables = ReadUInt16BE(aStream);
  fListedTags.clear();
  // Records past the end of the stream would all read as offset 0: the
  // directory is cut where the stream ends, with one warning.
  const int64_t recordsInStream = std::max<int64_t>(0, (size - p0 - kSfntOffsetTableSize) / kTableRecordSize);
  const int32_t records = static_cast<int32_t>(std::min<int64_t>(numTables, recordsInStream));
  if (records < numTables)
    TWarningCollector::AddFmt("The table directory lists %d tables, but the font holds only %d records.",
                              {numTables, records});
  // Each record is handled once, in the pass of its tag.
  int32_t handled = 0;
  const int32_t total = std::max(1, records);
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < records; ++i) {
      aStream.SetPosition(p0 + kSfntOffsetTableSize + kTableRecordSize * i);
      const TTag tag = ReadTag(aStream);
      ReadUInt32BE(aStream);  // checksum
      const int64_t offset = ReadUInt32BE(aStream);
      const int64_t length = ReadUInt32BE(aStream);
      if (IsFirstPassTag(tag) != (pass == 0)) continue;
      fListedTags.push_back(tag);
      if (offset < kMinTableOffset || offset > size || offset > INT32_MAX) {
        TWarningCollector::AddFmt("Invalid table offset: %d", {offset});
      } else if (fFontTables.TableByName(tag) != nullptr) {
        TWarningCollector::AddFmt("Duplicate font table: %s", {TagToString(tag)});
      } else if (std::unique_ptr<TFontTable> table = CreateTable(tag, Available(offset, length, size))) {
        // Added before it reads: a table whose reading raises is still
        // the font's (and the exception ends the import).
        TFontTable* added = table.get();
        fFontTables.Add(std::move(table));
        TSubStream window(aStream, static_cast<int32_t>(offset), static_cast<int32_t>(Available(offset, length, size)));
        const bool kept =
            dynamic_cast<TTableUnknown*>(added) != nullptr || dynamic_cast<TTableHinting*>(added) != nullptr;
        std::optional<TWorkMeter::TStep> read;
        if (kept) read.emplace(TWorkStep::KeptTables);
        added->LoadFromStream(window);
      }
      ++handled;
      Progress(RoundToInt(handled * 20.0 / total));
    }
  }
  fFontTables.RemoveEmptyTables();
}

// ---- characters, font-wide metrics, names

void TOpenTypeImporter::ImportCharacterMap() {
  // The characters a subtable admits are held by the mappings' step.
  const TWorkMeter::TStep mappings(TWorkStep::CmapMappings);
  TTableCmap* cmap = Table<TTableCmap>("cmap");
  if (cmap == nullptr) return;
  TFontContainer& font = fFontContainer;
  font.Characters().Clear();
  // No glyph has a name yet: with glyphs, mappings to glyph 0 never enter.
  bool skipGlyph0 = false;
  if (font.GlyphCount() > 0) {
    const std::string& name = font.Glyph(0)->Name();
    skipGlyph0 = name.empty() || name == ".notdef";
  }
  // A cmap read without a glyph limit (maxp missing or without glyphs) may
  // name glyphs the font does not have: they never enter.
  auto add = [&](int32_t aCodepoint, int32_t aGlyph) {
    if ((skipGlyph0 && aGlyph == 0) || !font.ValidGlyphId(aGlyph)) return;
    if (font.CharacterByCodepoint(aCodepoint) != nullptr) return;
    font.AddCharacter(aCodepoint, aGlyph);
  };
  // The characters a subtable makes grow the import's bounds (a group of
  // twelve bytes maps every plane by design), each code point once.
  int64_t admitted = 0;
  auto addAll = [&](const TCmapEncodingSubTable* aSub) {
    if (aSub == nullptr) return;
    const int64_t characters = std::min<int64_t>(aSub->Count(), cCmapMaxMappingsPerSubTable - admitted);
    admitted += characters;
    AdmitCmapCharacters(characters);
    // The first subtable read makes the map; a later one mostly repeats it.
    if (font.Characters().Count() == 0) font.Characters().Reserve(static_cast<int32_t>(characters));
    for (int32_t i = 0; i < aSub->Count(); ++i) add(aSub->Get(i).Character, aSub->Get(i).GlyphIndex);
  };
  const auto& entries = cmap->CmapMappingTable.EncodingTableEntries;
  addAll(cmap->GetCmapEncodingSubTable(3, 1));
  if (const TCmapEncodingSubTable* sub = cmap->GetCmapEncodingSubTable(3, 10)) {
    fLastResort = sub->SubTableFormat() == 13;
    addAll(sub);
  }
  if (font.Characters().Count() == 0)
    if (const TCmapEncodingSubTable* symbol = cmap->GetCmapEncodingSubTable(3, 0)) {
      font.SetIsSymbol(true);
      addAll(symbol);
    }
  if (!font.IsSymbol()) {
    if (font.Characters().Count() == 0)
      for (int32_t i = 0; i < entries.Count(); ++i) {
        const TCmapEncodingTableEntry& entry = entries.Items(i);
        if (entry.PlatFormID == 3 && entry.PlatformSpecificEncodingID != 0 && entry.PlatformSpecificEncodingID != 1 &&
            entry.PlatformSpecificEncodingID != 10)
          addAll(entry.CmapEncodingSubTable.get());
      }
    // The Mac Roman subtable is read only when no Unicode subtable maps
    // anything. Its control codes 0, 8, 9, 13 and 29 keep their codes; a
    // font that maps them only there would otherwise gain U+0000, U+0009 ...
    // in its Unicode cmap, which readers take for the font's own (fontconfig
    // then finds a monospaced font's zero-width .null and calls it
    // proportional).
    if (font.Characters().Count() == 0)
      if (const TCmapEncodingSubTable* mac = cmap->GetCmapEncodingSubTable(1, 0))
        for (int32_t i = 0; i < mac->Count(); ++i) {
          const int32_t code = mac->Get(i).Character;
          const int32_t glyph = mac->Get(i).GlyphIndex;
          if (code == 0 || code == 8 || code == 9 || code == 13 || code == 29) {
            add(code, glyph);
          } else {
            const int32_t unicode = MacCodeToUnicode(code);
            if (unicode != -1) add(unicode, glyph);
          }
        }
    if (font.Characters().Count() == 0)
      for (int32_t i = 0; i < entries.Count(); ++i)
        if (entries.Items(i).PlatFormID == 0) addAll(entries.Items(i).CmapEncodingSubTable.get());
  }
  if (const TCmapEncodingSubTable* uvs = cmap->GetCmapEncodingSubTable(0, 5)) {
    const TUnicodeVariationSequences& sequences = uvs->UnicodeVariationSequences();
    for (int32_t i = 0; i < sequences.Count(); ++i) {
      const TVariationSequence& sequence = sequences.Get(i);
      if (sequence.GlyphIndex < 0) {
        TGlyphContainer* glyph = nullptr;
        if (font.GlyphByCodepoint(sequence.Base, glyph))
          font.UniVarSequences().AddSequence(sequence.Base, sequence.Selector, glyph);
      } else if (font.ValidGlyphId(sequence.GlyphIndex)) {
        font.UniVarSequences().AddSequence(sequence.Base, sequence.Selector, font.Glyph(sequence.GlyphIndex));
      }
    }
  }
}

void TOpenTypeImporter::ImportGlobalMetrics() {
  TGlobalMetrics& gm = fFontContainer.GlobalMetrics();
  if (const TTableHead* head = Table<TTableHead>("head")) head->GlobalMetricsImport(gm);
  if (const TTableOS_2* os2 = Table<TTableOS_2>("OS/2")) os2->GlobalMetricsImport(gm);
  if (const TTableMaxp* maxp = Table<TTableMaxp>("maxp")) maxp->GlobalMetricsImport(gm);
  if (const TTableMeta* meta = Table<TTableMeta>("meta")) meta->GlobalMetricsImport(gm);
  if (fLastResort) gm.SetLastResort(true);
  // The fixed pitch FreeType and others report is the flag the font
  // carries, whatever its PANOSE: the save writes it back as read.
  gm.ReadPostFixedPitch.reset();
  gm.ReadCFFFixedPitch.reset();
  gm.DerivedMetrics.clear();
  if (const TTablePost* post = Table<TTablePost>("post")) gm.ReadPostFixedPitch = post->IsFixedPitch();
  if (const TTableCFF* cff = Table<TTableCFF>("CFF "); cff != nullptr && cff->FirstFont() != nullptr)
    gm.ReadCFFFixedPitch = cff->FirstFont()->IsFixedPitch;
}

void TOpenTypeImporter::ImportRawTables() {
  // The list is sorted by tag and walked from its end: each container list
  // receives its tables in descending tag order.
  for (int32_t i = fFontTables.Count() - 1; i >= 0; --i)
    if (dynamic_cast<TTableUnknown*>(fFontTables.Get(i)) != nullptr)
      fFontContainer.UnknownTables().Add(ExtractAs<TTableUnknown>(fFontTables, i));
  for (int32_t i = fFontTables.Count() - 1; i >= 0; --i)
    if (dynamic_cast<TTableHinting*>(fFontTables.Get(i)) != nullptr)
      fFontContainer.HintingTables().Add(ExtractAs<TTableHinting>(fFontTables, i));
}

void TOpenTypeImporter::ImportInstanceValues() {
  TFontContainer& font = fFontContainer;
  TVarInstance* def = font.GetDefaultVarInstance();
  if (def != nullptr) {
    if (const TTableOS_2* os2 = Table<TTableOS_2>("OS/2")) os2->VarInstanceImport(*def);
  }
  TVarInstances& instances = font.VarInstances();
  for (int32_t i = 0; i < instances.Count(); ++i) {
    TVarInstance& instance = instances.Items(i);
    if (&instance == def) continue;
    if (def != nullptr) {
      instance.fWeightClass = def->fWeightClass;
      instance.fWidthClass = def->fWidthClass;
      instance.fFamilyClass = def->fFamilyClass;
      instance.fPanose = def->fPanose;
    }
    font.UpdateAxisValues(instance);
  }
}

void TOpenTypeImporter::ImportMasterMetrics() {
  TFontContainer& font = fFontContainer;
  TFontMaster* master = font.FontMasters().DefaultMaster();
  if (master == nullptr) return;
  TVariationMetrics& metric = master->Metrics();
  TMetricsExtended& ex = master->MetricsEx();
  const int32_t unitsPerEm = font.GlobalMetrics().UnitsPerEm;
  const TTablePost* post = Table<TTablePost>("post");
  if (const TTableHhea* hhea = Table<TTableHhea>("hhea")) hhea->VariationMetricsImport(metric, ex);
  if (post != nullptr) post->GlobalMetricsImport(ex);
  if (const TTableVhea* vhea = Table<TTableVhea>("vhea")) {
    font.SetIncludesVertical(true);
    vhea->VariationMetricsImport(metric);
  } else {
    if (metric.VertTypoAscender() == 0) metric.SetVertTypoAscender(RoundToInt(unitsPerEm * 0.5));
    if (metric.VertTypoDescender() == 0) metric.SetVertTypoDescender(-RoundToInt(unitsPerEm * 0.5));
  }
  // Without Windows metrics of its own the font takes hhea's. No field of
  // the source holds them, so they are noted as derived: a save that cannot
  // hold one (hhea's ascender below or descender above the baseline) holds
  // it at the nearest value instead of refusing a value nobody set.
  bool deriveWindowsMetrics = false;
  if (const TTableOS_2* os2 = Table<TTableOS_2>("OS/2")) {
    os2->VariationMetricsImport(metric);
    deriveWindowsMetrics = metric.WinAscent() == 0 && metric.WinDescent() == 0;
  } else {
    metric.SetTypoAscender(ex.Ascender());
    metric.SetTypoDescender(ex.Descender());
    metric.SetTypoLineGap(ex.LineGap());
    deriveWindowsMetrics = true;
  }
  if (deriveWindowsMetrics) {
    metric.SetWinAscent(ex.Ascender());
    metric.SetWinDescent(ex.Descender());
    std::vector<std::pair<TTag, int32_t>>& derived = font.GlobalMetrics().DerivedMetrics;
    derived.emplace_back(cVariationMetricTags[vmHcla], ex.Ascender());
    derived.emplace_back(cVariationMetricTags[vmHcld], ex.Descender());
  }
  if (metric.xHeight() == 0) metric.SetxHeight(RoundToInt(unitsPerEm * 0.5));
  if (metric.CapHeight() == 0) metric.SetCapHeight(RoundToInt(unitsPerEm * 0.7));
  if (post != nullptr) post->VariationMetricsImport(metric);
  if (const TTableGasp* gasp = Table<TTableGasp>("gasp")) gasp->VariationMetricsImport(metric);
}

void TOpenTypeImporter::ImportItalicAngle() {
  TFontContainer& font = fFontContainer;
  TFontMasters& masters = font.FontMasters();
  TVariationAxes& axes = font.VariationAxes();
  for (int32_t m = 0; m < masters.Count(); ++m) {
    TFontMaster& master = masters.Items(m);
    if (!master.IsPrimary()) continue;
    for (int32_t a = 0; a < axes.Count(); ++a) {
      const TVariationAxis& axis = axes.Items(a);
      if (!axis.axisUsed || !(axis.AxisTag == TTag("slnt"))) continue;
      const int32_t location = axis.LocationIndex();
      if (master.Coordinates().ValidIndex(location)) master.MetricsEx().SetItalicAngle(master.Coordinates()[location]);
    }
  }
  font.CalcCaretOffsets();
}

void TOpenTypeImporter::ImportNames() {
  const TTableName* name = Table<TTableName>("name");
  if (name == nullptr) return;
  TFontContainer& font = fFontContainer;
  const bool symbol = font.IsSymbol();
  TGlobalMetrics& gm = font.GlobalMetrics();
  TVarInstance* inst = font.GetDefaultVarInstance();
  const std::pair<int32_t, TSingleNameList*> global[] = {
      {0, &gm.NameCopyright},  {7, &gm.NameTrademark},   {8, &gm.NameVendor},
      {9, &gm.NameDesigner},   {10, &gm.NameDescription}, {11, &gm.NameVendorURL},
      {12, &gm.NameDesignerURL}, {13, &gm.NameLicense},  {14, &gm.NameLicenseURL},
      {16, &gm.FontName},      {19, &gm.NameSample},     {23, &gm.NamePaletteBackgroundLight},
      {24, &gm.NamePaletteBackgroundDark}, {25, &gm.NameVarPostScriptPrefix}};
  for (const auto& [id, list] : global) name->FillSingleNameList(*list, id, symbol);
  if (inst != nullptr) {
    const std::pair<int32_t, TSingleNameList*> own[] = {
        {1, &inst->fNameFontFamily},   {2, &inst->fNameFontSubfamily},     {3, &inst->fNameUniqueFontID},
        {4, &inst->fNameFullFontName}, {5, &inst->fNameVersion},           {6, &inst->fNamePostScript},
        {17, &inst->fStyleName},       {18, &inst->fNameCompatibleFull},   {20, &inst->fNamePostScriptCIDFindfontName},
        {21, &inst->fNameWWSFamily},   {22, &inst->fNameWWSSubfamily}};
    for (const auto& [id, list] : own) name->FillSingleNameList(*list, id, symbol);
  }
  // Names that items of the layout and variation models refer to by id;
  // several items may share an id, so every one is offered the text.
  if (const TNamePlatformList* platform = name->GetPlatform(3, symbol ? 0 : 1)) {
    for (int32_t l = 0; l < platform->Count(); ++l) {
      const TNameLanguageList& language = platform->Get(l);
      for (int32_t f = 0; f < language.Count(); ++f) {
        const TNameField& field = language.Get(f);
        const std::string text = Utf16ToUtf8(field.NameString());
        const int32_t languageId = language.LanguageID;
        const int32_t nameId = field.NameID;
        font.GetFeatureSet().FeatureParams().ProcessNaming(languageId, nameId, text);
        font.VariationAxes().ProcessNaming(languageId, nameId, text);
        font.VarInstances().ProcessNaming(languageId, nameId, text);
        font.StyleAttributes().ProcessNaming(languageId, nameId, text);
      }
    }
  }
  font.FixFontNames();
}

// ---- outlines and glyph metrics

// maxp's count, held to the glyphs the outline data has room for (the loca
// entries, the CharStrings INDEX of CFF or CFF2): a font of a few glyphs
// whose maxp claims 65535 is not built up as 65535 glyphs.
int32_t TOpenTypeImporter::BoundedGlyphCount(int32_t aMaxpCount) {
  int64_t outlines = -1;
  const TTableLoca* loca = Table<TTableLoca>("loca");
  if (loca != nullptr && Table<TTableGlyf>("glyf") != nullptr) {
    outlines = loca->NumGlyphs;
  } else if (TTableCFF* cff = Table<TTableCFF>("CFF ")) {
    outlines = cff->GlyphCount();
  } else if (TTableCFF2* cff2 = Table<TTableCFF2>("CFF2")) {
    outlines = TCFF2Importer::CharStringCount(cff2->Data().Memory(), cff2->Data().Size());
  }
  // Without glyf and loca, CFF or CFF2 there are no outlines (the import
  // ends when it reaches them): no glyph is made for maxp's claim.
  if (outlines < 0) outlines = 0;
  if (outlines < 0 || outlines >= aMaxpCount) return aMaxpCount;
  TWarningCollector::AddFmt("maxp claims %d glyphs, but the outlines hold only %d; %d are read.",
                            {aMaxpCount, outlines, outlines});
  return static_cast<int32_t>(outlines);
}

void TOpenTypeImporter::ImportOutlines() {
  TFontContainer& font = fFontContainer;
  TFontMaster* master = font.FontMasters().DefaultMaster();
  bool composites = false;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    TGlyphLayers& layers = font.Glyph(i)->Layers();
    if (layers.FindByMaster(master) == nullptr) layers.AddMaster(master);
  }
  if (Table<TTableLoca>("loca") != nullptr && Table<TTableGlyf>("glyf") != nullptr) {
    if (!fVersion.Equals(static_cast<int32_t>(kSfntVersionTrueType))) {
      TWarningCollector::AddFmt("Unknown font format (version number %d.%d).",
                                {static_cast<int32_t>(fVersion.Major), static_cast<int32_t>(fVersion.Minor)});
      fVersion.Major = 1;
    }
    ImportGlyfOutlines();
    composites = true;
  } else {
    const bool otto = fVersion.Equals(static_cast<int32_t>(kSfntVersionCFF)) ||
                      fVersion.Equals(static_cast<int32_t>(0x544F4F54));  // "TOOT"
    RefuseBitmapOnlyFont();
    // A TrueType font without its glyph data (a record past the end of the
    // file, say) lacks those tables; its version is not what is wrong.
    if (fVersion.Equals(static_cast<int32_t>(kSfntVersionTrueType))) {
      std::vector<std::string> missing;
      for (const char* tag : {"glyf", "loca"})
        if (fFontTables.TableByName(TTag(tag)) == nullptr) missing.emplace_back(tag);
      RaiseMissingFontTables(missing);
    }
    if (!otto)
      RaiseFontExceptionFmt("The font contains an unknown sfnt version (version number %d.%d).",
                            {static_cast<int32_t>(fVersion.Major), static_cast<int32_t>(fVersion.Minor)});
    fVersion.Major = static_cast<int16_t>(kSfntVersionCFF >> 16);
    fVersion.Minor = static_cast<uint16_t>(kSfntVersionCFF & 0xFFFF);
    TExceptionHandler::StoreInfo("RetrieveOutlines", "CFF");
    const bool cffReady = Table<TTableCmap>("cmap") != nullptr && Table<TTableCFF>("CFF ") != nullptr &&
                          Table<TTablePost>("post") != nullptr && Table<TTableHmtx>("hmtx") != nullptr;
    if (cffReady) {
      ImportCFFOutlines();
    } else if (Table<TTableCFF2>("CFF2") != nullptr && Table<TTableHmtx>("hmtx") != nullptr) {
      ImportCFF2Outlines();
    } else {
      // CFF2 needs only hmtx beside it; otherwise the CFF outlines need all
      // four tables.
      std::vector<std::string> missing;
      const bool cff2 = Table<TTableCFF2>("CFF2") != nullptr;
      for (const char* tag : {"cmap", "CFF ", "post", "hmtx"})
        if ((!cff2 || std::string_view(tag) == "hmtx") && fFontTables.TableByName(TTag(tag)) == nullptr)
          missing.emplace_back(tag);
      RaiseMissingFontTables(missing);
    }
    fFontWasCFF = true;
  }
  font.InitCompositeConnections();
  // Only glyf's composites place other glyphs.
  if (composites) RefuseOverfullComposites();
  for (int32_t i = 0; i < font.GlyphCount(); ++i)
    if (TGlyphLayerMaster* layer = font.Glyph(i)->Layers().DefaultMaster()) layer->Outline().FixAllNotAreXYValues();
}

void TOpenTypeImporter::RefuseBitmapOnlyFont() const {
  const auto listed = [this](const char* aTag) {
    return std::find(fListedTags.begin(), fListedTags.end(), TTag(aTag)) != fListedTags.end();
  };
  for (const char* tag : {"glyf", "loca", "CFF ", "CFF2"})
    if (listed(tag)) return;
  std::string tables;
  if (listed("CBDT") && listed("CBLC"))
    tables = "CBDT and CBLC tables";
  else if (listed("sbix"))
    tables = "sbix table";
  else
    return;
  RaiseFontException(FormatSnippet(kImportColourBitmapFont, {tables}));
}

void TOpenTypeImporter::ImportCFFOutlines() {
  TTableCFF& cff = *Table<TTableCFF>("CFF ");
  const TTableCmap* cmap = Table<TTableCmap>("cmap");
  const TTablePost* post = Table<TTablePost>("post");
  TFontContainer& font = fFontContainer;
  const int32_t count = std::min(font.GlyphCount(), cff.GlyphCount());
  font.BeginUpdate();
  try {
    for (int32_t i = 0; i < count; ++i) {
      TGlyphContainer& glyph = *font.Glyph(i);
      TGlyphLayerMaster& layer = *glyph.Layers().DefaultMaster();
      try {
        cff.GetGlyphOutlines(i, cmap, layer);
      } catch (const EWorkBudgetSpent&) {
        throw;
      } catch (const std::exception& e) {
        UnreadableOutline(layer.Outline(), i, e);
      }
      std::string name = post->GetPostScriptName(i);
      if (name.empty()) name = cff.GetGlyphName(i);
      glyph.SetName(name);
      Progress(20 + RoundToInt(static_cast<double>(i) / count * 80));
    }
  } catch (...) {
    font.EndUpdate(true);
    throw;
  }
  font.EndUpdate(true);
}

// ---- CFF2 outlines (every master's layers come from the CFF2 importer)

void TOpenTypeImporter::ImportCFF2Outlines() {
  TTableCFF2& table = *Table<TTableCFF2>("CFF2");
  TFontContainer& font = fFontContainer;
  // The glyph and CFF routes name glyphs from post; without it the names
  // of a CFF2 font would stay empty (the name repair skips CFF fonts). They
  // are named first, so that an outline refused names its glyph.
  if (const TTablePost* post = Table<TTablePost>("post"))
    for (int32_t i = 0; i < font.GlyphCount(); ++i) font.Glyph(i)->SetName(post->GetPostScriptName(i));
  font.BeginUpdate();
  try {
    TCFF2Importer importer(font);
    importer.LoadFromCFF2Table(table.Data().Memory(), table.Data().Size());
  } catch (...) {
    font.EndUpdate(true);
    throw;
  }
  font.EndUpdate(true);
}

void TOpenTypeImporter::ImportGlyfOutlines() {
  TExceptionHandler::StoreInfo("RetrieveOutlines", "GLYF");
  TTableLoca* loca = Table<TTableLoca>("loca");
  TTableGlyf* glyf = Table<TTableGlyf>("glyf");
  if (loca == nullptr || glyf == nullptr || Table<TTableMaxp>("maxp") == nullptr || Table<TTableHmtx>("hmtx") == nullptr)
    RaiseFontException("The font is not valid, as maxp, glyf, loca, post and/ or hmtx table(s) are missing!");
  const TTablePost* post = Table<TTablePost>("post");
  TMemoryStream& data = glyf->MemoryStream();
  TFontContainer& font = fFontContainer;
  const int32_t count = font.GlyphCount();
  for (int32_t i = 0; i < count; ++i) {
    TGlyphContainer& glyph = *font.Glyph(i);
    int64_t start = 0;
    int64_t end = 0;
    if (i < loca->NumGlyphs && i + 1 < loca->Count()) {
      start = loca->Get(i).Offset;
      end = loca->Get(i + 1).Offset;
    }
    if (start != end) {
      TOutlineBase& outline = glyph.Layers().DefaultMaster()->Outline();
      if (end >= start && end <= data.Size()) {
        try {
          outline.LoadFromGlyfStream(data, i, start, end);
        } catch (const EWorkBudgetSpent&) {
          throw;
        } catch (const std::exception& e) {
          UnreadableOutline(outline, i, e);
        }
      } else {
        TWarningCollector::AddFmt("[fixed] Glyph index %d offsets not correct: GlyphOffsetBegin %d GlyphOffsetEnd %d",
                                  {i, start, end});
      }
    }
    if (post != nullptr) glyph.SetName(post->GetPostScriptName(i));
    Progress(20 + RoundToInt(static_cast<double>(i) / count * 80));
  }
}

// A composite places the points and contours of every glyph below it: ten
// components of a glyph of 65,535 points (a few hundred bytes of repeated
// flags) place 655,350, which every save copies. What a glyph can hold
// (maxp's counts, the glyf format's end points) bounds them: a composite
// that places more is refused with the font, before anything is drawn from
// it. The component walk finds each glyph's counts once for the whole font;
// the glyph named is the first one that places too many whose own
// components each place few enough.
void TOpenTypeImporter::RefuseOverfullComposites() {
  constexpr int64_t kMostPerGlyph = 65535;
  TFontContainer& font = fFontContainer;
  const TComponentWalkPass points(cwPoints);
  const TComponentWalkPass contours(cwContours);
  const auto overfull = [](const TOutlineBase& aOutline) {
    return int64_t{aOutline.NumberOfPoints()} + aOutline.NumberOfCompositePoints() > kMostPerGlyph ||
           int64_t{aOutline.NumberOfContours()} + aOutline.NumberOfCompositeContours() > kMostPerGlyph;
  };
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    const TOutlineBase* outline = font.Glyph(i)->MainOutline();
    if (outline == nullptr || !overfull(*outline)) continue;
    // Down to the glyph that passes the limit itself (a cycle, which the
    // counts follow once, is not followed round again).
    const TGlyphContainer* glyph = font.Glyph(i);
    for (size_t level = 0; level < kMaxComponentNesting; ++level) {
      const TGlyphContainer* below = nullptr;
      for (const TCompositeMember* member : glyph->MainOutline()->Elements().OutlineComponents()) {
        const TGlyphContainer* placed = member->GetGlyph();
        if (placed != nullptr && placed != glyph && placed->MainOutline() != nullptr && overfull(*placed->MainOutline())) {
          below = placed;
          break;
        }
      }
      if (below == nullptr) break;
      glyph = below;
    }
    const TOutlineBase& found = *glyph->MainOutline();
    const std::string& name = glyph->Name();
    RaiseFontExceptionFmt(
        "Glyph %d%s places %d points in %d contours through its components, more than a glyph can hold "
        "(65,535 of each): the font cannot be read",
        {glyph->GlyphIndex(), name.empty() ? std::string() : " (" + name + ")",
         int64_t{found.NumberOfPoints()} + found.NumberOfCompositePoints(),
         int64_t{found.NumberOfContours()} + found.NumberOfCompositeContours()});
  }
}

void TOpenTypeImporter::ImportGlyphMetrics() {
  TFontContainer& font = fFontContainer;
  const TTableHmtx* hmtx = Table<TTableHmtx>("hmtx");
  const TTableVmtx* vmtx = Table<TTableVmtx>("vmtx");
  const bool advanceOnly = fFontWasCFF || (font.GlobalMetrics().Flags & 2) != 0;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    TGlyphLayerMaster* layer = font.Glyph(i)->Layers().DefaultMaster();
    if (layer == nullptr) continue;
    TOutlineMetrics& metrics = layer->Metrics();
    if (hmtx != nullptr && i < hmtx->HmtxMetricsList.Count()) {
      if (advanceOnly)
        metrics.InitAW(hmtx->GetHorizontalMetricsWidth(i));
      else
        metrics.InitHmtxMetrics(hmtx->GetHorizontalMetricsLeftSide(i), hmtx->GetHorizontalMetricsWidth(i));
    }
    if (vmtx != nullptr && i < vmtx->VmtxMetricsList.Count())
      metrics.InitVerticalMetrics(vmtx->GetVerticalMetricsTopSide(i), vmtx->GetVerticalMetricsHeight(i));
  }
  for (int32_t i = 0; i < font.GlyphCount(); ++i)
    if (TGlyphLayerMaster* layer = font.Glyph(i)->Layers().DefaultMaster()) layer->ProcessHorDiff();
}

void TOpenTypeImporter::ImportGlyphMetricsLegacy() {
  TFontContainer& font = fFontContainer;
  const TTableHmtx* hmtx = Table<TTableHmtx>("hmtx");
  const TTableVmtx* vmtx = Table<TTableVmtx>("vmtx");
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    TGlyphLayerMaster* layer = font.Glyph(i)->Layers().DefaultMaster();
    if (layer == nullptr) continue;
    if (hmtx != nullptr && i < hmtx->HmtxMetricsList.Count())
      layer->Metrics().InitMetricsLL13(hmtx->GetHorizontalMetricsLeftSide(i), hmtx->GetHorizontalMetricsWidth(i));
    if (vmtx != nullptr && i < vmtx->VmtxMetricsList.Count())
      layer->Metrics().InitVerticalMetrics(vmtx->GetVerticalMetricsTopSide(i), vmtx->GetVerticalMetricsHeight(i));
  }
}

// ---- colour and layout

void TOpenTypeImporter::ImportColorTables() {
  TFontContainer& font = fFontContainer;
  if (const TTableCPAL* cpal = Table<TTableCPAL>("CPAL")) {
    // A palette's entries are colour records, so a table cannot have more
    // entries per palette than colour records; a damaged one that claims
    // more would make palettes x entries colours (a few bytes claiming
    // 13,568 palettes of 8,192). Its palettes get only as many entries as
    // there are records; with none, the font keeps the default palette.
    const int64_t entries = std::min<int64_t>(cpal->NumPaletteEntries, cpal->Colors.Count());
    if (entries < cpal->NumPaletteEntries && cpal->Palettes.Count() > 0) {
      const int32_t claimed = cpal->NumPaletteEntries;
      if (entries == 0)
        TWarningCollector::AddFmt("[CPAL] The table claims %d colours per palette, but holds no colour record; "
                                  "no palette is read.",
                                  {claimed});
      else
        TWarningCollector::AddFmt("[CPAL] The table claims %d colours per palette, but holds only %d colour "
                                  "records; each palette gets %d.",
                                  {claimed, entries, entries});
    }
    for (int32_t p = 0; p < cpal->Palettes.Count() && entries > 0; ++p) {
      // Palettes may share their colour records: each gets its own copy
      // of every entry.
      TWorkMeter::Charge(wkObject, entries, TWorkStep::PaletteColours);
      TFontPalette& palette = font.Palettes().AddPalette();
      const int64_t first = cpal->Palettes.Items(p).FirstColorIndex;
      // A palette whose entries run past the colour records is completed
      // with opaque black.
      for (int64_t c = 0; c < entries; ++c) {
        const int64_t index = first + c;
        palette.AddColor(index >= 0 && index < cpal->Colors.Count()
                             ? cpal->Colors.Items(static_cast<int32_t>(index)).Color
                             : TAlphaColor{0xFF000000});
      }
    }
  }
  font.InitPalette();
  if (const TTableCOLR* colr = Table<TTableCOLR>("COLR")) {
    for (int32_t b = 0; b < colr->BaseGlyphs.Count(); ++b) {
      const TColrBaseGlyph& base = colr->BaseGlyphs.Items(b);
      if (!font.ValidGlyphId(base.GlyphIndex) || base.NumLayers <= 0) continue;
      const int64_t last = std::min<int64_t>(int64_t{base.FirstLayerIndex} + base.NumLayers, colr->GlyphLayers.Count());
      // Runs of base glyphs may overlap: each base glyph gets its own copy
      // of every layer of its run.
      TWorkMeter::Charge(wkObject, last - std::max(0, base.FirstLayerIndex), TWorkStep::ColourLayers);
      for (int64_t l = std::max(0, base.FirstLayerIndex); l < last; ++l) {
        const TColrGlyphLayer& layer = colr->GlyphLayers.Items(static_cast<int32_t>(l));
        if (font.ValidGlyphId(layer.GlyphIndex) && font.ValidPaletteId(layer.PaletteIndex))
          font.AddColorLayer(base.GlyphIndex, layer.GlyphIndex, layer.PaletteIndex);
      }
    }
  }
  if (TTableSVG* svg = Table<TTableSVG>("SVG ")) {
    for (int32_t d = 0; d < svg->SVGDocuments.Count(); ++d) {
      TSVGDocument& document = svg->SVGDocuments.Items(d);
      std::unique_ptr<IXmlDocument> xml = CreateXmlDocument();
      xml->SetRawMode(true);
      bool parsed = true;
      try {
        document.Document.SetPosition(0);
        xml->LoadFromStream(document.Document);
      } catch (const EWorkBudgetSpent&) {
        throw;
      } catch (const std::exception&) {
        // Not XML: the document is kept as it came, nothing is lost.
        parsed = false;
      }
      if (document.StartGlyphID > document.EndGlyphID) continue;
      if (CheckAbort()) return;
      if (!font.ValidGlyphId(document.StartGlyphID)) continue;
      TMemoryStream& target = font.Glyph(document.StartGlyphID)->ColorSVGDocument();
      target.Clear();
      if (!parsed) {
        document.Document.SetPosition(0);
        target.CopyFrom(document.Document, 0);
        continue;
      }
      TXmlNode root = xml->DocumentElement();
      if (root && root.Attribute("id") == "glyph" + std::to_string(document.StartGlyphID)) root.RemoveAttribute("id");
      xml->SaveToStream(target);
      target.SetPosition(0);
    }
  }
}

void TOpenTypeImporter::ImportLayoutTables() {
  TOpenTypeFeatureSet& features = fFontContainer.GetFeatureSet();
  features.Clear(true);
  features.SetIsReadOnly(fIsReadOnly);
  TTableGDEF* gdef = Table<TTableGDEF>("GDEF");
  TTableGSUB* gsub = Table<TTableGSUB>("GSUB");
  TTableGPOS* gpos = Table<TTableGPOS>("GPOS");
  if (gdef == nullptr && gsub == nullptr && gpos == nullptr) return;
  // GDEF first: the lookups refer to its classes.
  if (gdef != nullptr && !gdef->IsEmpty()) {
    TMemoryStream& data = gdef->Data();
    // A font with glyph classes gives every glyph its class: one it leaves
    // out has none (class 0) and must not take the type this program would
    // compute (a glyph computed as a mark would lose its advance in every
    // shaper).
    if (data.Size() >= 6) {
      data.SetPosition(0);
      const bool versionOne = ReadUInt16BE(data) == 1;
      ReadUInt16BE(data);
      if (versionOne && ReadUInt16BE(data) != 0)
        for (int32_t i = 0; i < fFontContainer.GlyphCount(); ++i) fFontContainer.Glyph(i)->SetOTType(gotUnassigned);
    }
    data.SetPosition(0);
    TGDEFOpenTypeFeatureSetReader(&features).LoadFromStream(data);
  }
  if (gsub != nullptr && !gsub->IsEmpty()) {
    gsub->Data().SetPosition(0);
    TGSUBOpenTypeFeatureSetReader(&features).LoadFromStream(gsub->Data());
  }
  // Per glyph the component count of its mark-to-ligature attachments (the
  // largest, 0 without one): shapers take a mark's component from it, not
  // from the ligature's substitution.
  std::vector<int32_t> attached;
  if (gpos != nullptr && !gpos->IsEmpty()) attached = ReadGPOSKeepingAttachedCounts(features, *gpos);
  if (fIsReadOnly) return;
  features.PrepareAfterLoad();
  features.AnchorClasses().RebuildIds();
  features.BeginUpdate();
  try {
    features.CreatePrettyNamesEx(true, true);
  } catch (...) {
    features.EndUpdate();
    throw;
  }
  features.EndUpdate();
  features.MarkGlyphFlags(true);
  for (int32_t i = 0; i < fFontContainer.GlyphCount(); ++i) {
    TGlyphContainer* glyph = fFontContainer.Glyph(i);
    if (glyph->OTType() != gotLigature) continue;
    const int32_t fromAttachment = static_cast<size_t>(i) < attached.size() ? attached[static_cast<size_t>(i)] : 0;
    glyph->SetLigaCompCount(fromAttachment > 0 ? fromAttachment : glyph->LigaCompCountCalc());
  }
}

std::vector<int32_t> TOpenTypeImporter::ReadGPOSKeepingAttachedCounts(TOpenTypeFeatureSet& aFeatures,
                                                                      TTableGPOS& aGPOS) {
  // The mark-to-ligature reader raises a glyph's component count to that of
  // its LigatureAttach: read from 0, a count above 0 afterwards is an
  // attachment's. The glyphs then get back what they had, raised as before.
  const int32_t glyphCount = fFontContainer.GlyphCount();
  std::vector<int32_t> before(static_cast<size_t>(glyphCount));
  for (int32_t i = 0; i < glyphCount; ++i) {
    TGlyphContainer* glyph = fFontContainer.Glyph(i);
    before[static_cast<size_t>(i)] = glyph->LigaCompCount();
    glyph->SetLigaCompCount(0);
  }
  std::vector<int32_t> attached(static_cast<size_t>(glyphCount));
  const auto restore = [&] {
    for (int32_t i = 0; i < glyphCount; ++i) {
      TGlyphContainer* glyph = fFontContainer.Glyph(i);
      attached[static_cast<size_t>(i)] = glyph->LigaCompCount();
      glyph->SetLigaCompCount(std::max(before[static_cast<size_t>(i)], glyph->LigaCompCount()));
    }
  };
  try {
    aGPOS.Data().SetPosition(0);
    TGPOSOpenTypeFeatureSetReader(&aFeatures).LoadFromStream(aGPOS.Data());
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return attached;
}

// ---- legacy kerning

void TOpenTypeImporter::ImportLegacyKern() {
  TTableKern* kern = Table<TTableKern>("kern");
  if (kern == nullptr) return;
  fLegacyKern = true;
  TOpenTypeFeatureSet& features = fFontContainer.GetFeatureSet();
  TKerningConverter::KernToGPOS(features, *kern);
  constexpr int32_t kPairAdjustment = 2;
  TOpenTypeFeatureArray rows(&features);
  rows.RemoveGSUB();
  rows.RemoveAllFeaturesExcept(FeatureTag("kern"));
  rows.RemoveAllGPOSLookupsExcept(kPairAdjustment);
  TAbstractFeatureSetLookup* lookup = features.Lookups().FindByName("KerningFromKernTable");
  if (lookup == nullptr) return;
  if (rows.Entries().empty()) {
    TOpenTypeFeatureLanguage* language =
        features.Scripts().ForceByEnum(ScriptTag("latn"))->ForceLanguage(kDefaultLanguageTag);
    TOpenTypeFeature* feature = features.AddFeature(FeatureTag("kern"));
    feature->SetName("KerningFromKernTable");
    language->Features().Add(feature);
    feature->Lookups().Add(lookup);
  } else {
    // The font's GPOS kerns already.
    features.DeleteLookup(lookup);
  }
}

// ---- quick test

bool TOpenTypeImporter::IsValidTrueType(const std::string& aFileName) {
  try {
    TFileStream file(aFileName, fmOpenRead);
    const int64_t size = file.Size();
    ReadUInt32BE(file);
    const int32_t numTables = ReadUInt16BE(file);
    file.Seek(6, soCurrent);
    if (numTables == 0) return false;
    for (int32_t i = 0; i < numTables; ++i) {
      if (file.Position() + kTableRecordSize > size) return false;
      const TTag tag = ReadTag(file);
      ReadUInt32BE(file);
      const int64_t offset = ReadUInt32BE(file);
      const int64_t length = ReadUInt32BE(file);
      if (offset + length > size) return false;
      if (tag == TTag("head")) {
        if (offset + 16 > size) return false;
        file.SetPosition(offset + 12);
        return ReadUInt32BE(file) == TTableHead::kMagicNumber;
      }
    }
    return false;
  } catch (const std::exception&) {
    // A probe: a file that cannot be read is no font.
    return false;
  }
}

}  // namespace quillane
