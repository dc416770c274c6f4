// TOpenTypeImporter: reads one sfnt font (TrueType outlines in glyf/loca)
// into a font container, inside one update of the container: the table
// directory, the character map, the font-wide metrics and names, the
// outlines, glyph names and glyph metrics, the palettes, colour layers and
// SVG documents, and the tables the engine keeps as raw bytes.
//
// Problems of the input are warnings in the process-wide warning collector,
// which every import empties first (so two imports must not run at the same
// time); only a font that cannot be read raises FontException. An abort
// answered by the abort query ends the import quietly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/files/export/font_tables.h"
#include "font/primitives/font_records.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"
#include "runtime/threads/progress_thread.h"

namespace quillane {

class TTableHead;
class TTableLoca;
class TTableCOLR;
class TTableCPAL;
class TTableSVG;
class TTableGPOS;
class TOpenTypeFeatureSet;

// Normal: the complete import. FromProject: the variation tables are
// ignored, and names and the legacy kern table are not imported.
// ForWoffExport: tables, glyphs, outlines, metrics and variations only (no
// colour, layout, glyph-name repair, names or master post-processing).
enum class TImportContext : uint8_t { Normal, FromProject, ForWoffExport };

enum TFixGlyphNames : uint8_t { fgnNever, fgnAlways, fgnAuto };

class TStreamTable;
class TVarImporter;

class TOpenTypeImporter : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeImporter, TObjectExClass)
 public:
  // The container is filled, not owned.
  explicit TOpenTypeImporter(TFontContainer& aFontContainer);
  ~TOpenTypeImporter() override;
  TOpenTypeImporter(const TOpenTypeImporter&) = delete;
  TOpenTypeImporter& operator=(const TOpenTypeImporter&) = delete;

  // The whole file read into memory, then ImportFromStream (Normal). Errors
  // of opening or reading the file reach the caller unchanged.
  void ImportFromFile(const std::string& aFileName);
  // The font whose offset table starts at the stream's position; table
  // offsets count from the stream's start. A stream at its end raises
  // FontException "Stream is empty!" and leaves the container untouched.
  // Every exception is handed to the crash-report mechanism as handled and
  // reaches the caller unchanged; the container's update is closed first.
  void ImportFromStream(TStream& aStream, TImportContext aContext);
  // A quick test of a font file: table records inside the file, a head
  // table with its magic number. Any error gives false.
  static bool IsValidTrueType(const std::string& aFileName);

  TFixGlyphNames FixGlyphNames() const { return fFixGlyphNames; }
  void SetFixGlyphNames(TFixGlyphNames aValue) { fFixGlyphNames = aValue; }
  bool AllowNonZeroOffset() const { return fAllowNonZeroOffset; }
  void SetAllowNonZeroOffset(bool aValue) { fAllowNonZeroOffset = aValue; }
  bool IsReadOnly() const { return fIsReadOnly; }
  void SetIsReadOnly(bool aValue) { fIsReadOnly = aValue; }
  bool OptionAllowUnknownTables() const { return fOptionAllowUnknownTables; }
  void SetOptionAllowUnknownTables(bool aValue) { fOptionAllowUnknownTables = aValue; }
  const TOnCheckAbortEx& OnCheckAbortEx() const { return fOnCheckAbort; }
  void SetOnCheckAbortEx(TOnCheckAbortEx aValue) { fOnCheckAbort = std::move(aValue); }
  const TOnExtendedProgress& OnProgress() const { return fOnProgress; }
  void SetOnProgress(TOnExtendedProgress aValue) { fOnProgress = std::move(aValue); }

  bool FontWasCFF() const { return fFontWasCFF; }
  bool LegacyKern() const { return fLegacyKern; }
  const TFixedRec& Version() const { return fVersion; }
  // A post table was read and names glyphs.
  bool HasPostscriptNames() const;

  // The table object of that tag in the table list, or nullptr.
  TTableHead* FontTableHead() const;
  TTableLoca* FontTableLoca() const;
  TTableCOLR* FontTableCOLR() const;
  TTableCPAL* FontTableCPAL() const;
  TTableSVG* FontTableSVG() const;
  const TFontTables& FontTables() const { return fFontTables; }

 private:
  template <class T>
  T* Table(const char* aTag) const;

  // False when the import was aborted.
  bool RunSteps(TStream& aStream, TImportContext aContext);
  bool CheckAbort();
  void Progress(int32_t aPercentage);

  void ReadTableDirectory(TStream& aStream);
  std::unique_ptr<TFontTable> CreateTable(const TTag& aTag, int64_t aLength);

  void ImportCharacterMap();
  void ImportGlobalMetrics();
  void ImportRawTables();
  void ImportInstanceValues();
  void ImportMasterMetrics();
  void ImportOutlines();
  // Refuses, saying what it is, a font whose directory lists colour
  // bitmaps (CBDT and CBLC, or sbix) and no outline table.
  void RefuseBitmapOnlyFont() const;
  int32_t BoundedGlyphCount(int32_t aMaxpCount);
  void ImportCFFOutlines();
  void ImportCFF2Outlines();
  void ImportGlyfOutlines();
  void RefuseOverfullComposites();
  void ImportGlyphMetrics();
  void ImportGlyphMetricsLegacy();
  void ImportItalicAngle();
  static TStream& TableData(TStreamTable& aTable);
  bool ImportVariationTables(TVarImporter& aVariations);
  void ImportColorTables();
  void ImportLayoutTables();
  // GPOS read into aFeatures; per glyph the component count of its
  // mark-to-ligature attachments (the largest, 0 without one).
  std::vector<int32_t> ReadGPOSKeepingAttachedCounts(TOpenTypeFeatureSet& aFeatures, TTableGPOS& aGPOS);
  void ImportNames();
  // A legacy 'kern' table as a GPOS pair lookup of a 'kern' feature.
  void ImportLegacyKern();

  TFontContainer& fFontContainer;
  TFontTables fFontTables;
  TFixedRec fVersion;
  std::string fProgressActivity;
  TOnExtendedProgress fOnProgress;
  TOnCheckAbortEx fOnCheckAbort;
  bool fOptionAllowUnknownTables = true;
  bool fFontWasCFF = false;
  bool fLegacyKern = false;
  TFixGlyphNames fFixGlyphNames = fgnAlways;
  bool fLastResort = false;
  bool fIsReadOnly = false;
  bool fAllowNonZeroOffset = false;
  // The tags of the table directory's records, those the import cannot use
  // too (a record outside the file, say).
  std::vector<TTag> fListedTags;
};

}  // namespace quillane
