// TOpenTypeExporter: writes a font container as an sfnt font (TrueType
// outlines in glyf/loca or CFF outlines) into a stream, one file or a
// folder (one file per master, named instance or variable-font
// definition). The caller's font is never changed: every single export
// starts from a fresh working copy, which is prepared for the exported
// master, turned into tables and assembled into the sfnt container.
//
// One exporter serves one entry-point call, on the export thread; Abort may
// be called from any thread and is noticed at the next abort check.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/files/export/font_tables.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/primitives/opentype_registries.h"
#include "rtl/streams.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

// Raised without a message by every abort check once the export was
// aborted.
QUILLANE_EXCEPTION(ETTFExportAborted, Exception);

class TOpenTypeExporter;

// Test seam: when set, stands in for the preparation of the working font and
// for the building of its tables (the road's own tests use it for fonts the
// steps cannot write yet, such as variable fonts). It sees the working font,
// the exported master and the table list, may add tables, and may report a
// hinting outcome.
enum class TExportTestStep : uint8_t { Preparation, Tables };
struct TExportTestContext {
  TExportTestStep Step;
  TFontContainer& FontContainer;
  TFontMaster* MasterDst;
  TFontTables& FontTables;
  int32_t& HintExitCode;
  std::string& HintMessage;
};
using TExportTestHook = std::function<void(TExportTestContext& aContext)>;

class TOpenTypeExporter : public TObjectEx {
  QUILLANE_CLASS(TOpenTypeExporter, TObjectExClass)
 public:
  // aLayer is the layer the caller asks for (a master or an interpolated
  // location of aFontContainer); nullptr stands for the default master.
  // The font and the options stay the caller's.
  TOpenTypeExporter(TFontContainer& aFontContainer, TAbstractTTFExportOptions& aOptions, TBaseLayer* aLayer);
  ~TOpenTypeExporter() override;
  TOpenTypeExporter(const TOpenTypeExporter&) = delete;
  TOpenTypeExporter& operator=(const TOpenTypeExporter&) = delete;

  // One font at the stream's position: no hinting pass, no destination
  // handling. Exception "This ExportVar is not supported!" for anything but
  // the variable font and the single instance.
  void ExportToStream(TStream& aStream);
  // One font into that file.
  void ExportToFile(const std::string& aFilename);
  // One or more fonts into that folder, named after the font. FontException
  // for an empty folder name.
  void ExportToFolder(const std::string& aFolder);

  void Abort() { fAborted = true; }
  // Hinting was asked for and the last hinting run failed.
  bool DidHintingFail() const { return fOptions.IncludeHinting == tsvAlways && fHintExitCode != 0; }
  // Kept for callers of the older interface: writes nothing.
  void SaveToStreamQV(TStream& sTrueTypeFont);
  // Saves what SaveToStreamQV gives, that is an empty file.
  void SaveToFileQV(const std::string& aFileName);

  bool Aborted() const { return fAborted; }
  int32_t HintExitCode() const { return fHintExitCode; }
  const std::string& HintErrorMsg() const { return fHintMessage; }
  // The working font of the last single export.
  TFontContainer& FontContainer() const { return *fFontContainer; }
  TFontTables& FontTables() const { return *fFontTables; }
  const TOpenTypeFeatureTagRecList& FeatureTags() const { return *fFeatureTags; }
  const TOnExtendedProgress& OnProgress() const { return fOnProgress; }
  void SetOnProgress(TOnExtendedProgress aValue) { fOnProgress = std::move(aValue); }

  // The folder of the table-order files; the program's folder unless set.
  const std::string& OrderFolder() const { return fOrderFolder; }
  void SetOrderFolder(std::string aValue) { fOrderFolder = std::move(aValue); }
  void SetTestHook(TExportTestHook aHook) { fTestHook = std::move(aHook); }

  // The tables of the font being built, nullptr when absent.
  TFontTable* FontTableAvar() const { return Table("avar"); }
  TFontTable* FontTableCFF() const { return Table("CFF "); }
  TFontTable* FontTableCmap() const { return Table("cmap"); }
  TFontTable* FontTableCOLR() const { return Table("COLR"); }
  TFontTable* FontTableCPAL() const { return Table("CPAL"); }
  TFontTable* FontTableCvt() const { return Table("cvt "); }
  TFontTable* FontTableFpgm() const { return Table("fpgm"); }
  TFontTable* FontTableFvar() const { return Table("fvar"); }
  TFontTable* FontTableGasp() const { return Table("gasp"); }
  TFontTable* FontTableGDEF() const { return Table("GDEF"); }
  TFontTable* FontTableGlyf() const { return Table("glyf"); }
  TFontTable* FontTableGPOS() const { return Table("GPOS"); }
  TFontTable* FontTableGSUB() const { return Table("GSUB"); }
  TFontTable* FontTableGvar() const { return Table("gvar"); }
  TFontTable* FontTableHead() const { return Table("head"); }
  TFontTable* FontTableHhea() const { return Table("hhea"); }
  TFontTable* FontTableHmtx() const { return Table("hmtx"); }
  TFontTable* FontTableHVAR() const { return Table("HVAR"); }
  TFontTable* FontTableKern() const { return Table("kern"); }
  TFontTable* FontTableLoca() const { return Table("loca"); }
  TFontTable* FontTableMaxp() const { return Table("maxp"); }
  TFontTable* FontTableMeta() const { return Table("meta"); }
  TFontTable* FontTableMVAR() const { return Table("MVAR"); }
  TFontTable* FontTableName() const { return Table("name"); }
  TFontTable* FontTableOS_2() const { return Table("OS/2"); }
  TFontTable* FontTablePost() const { return Table("post"); }
  TFontTable* FontTablePrep() const { return Table("prep"); }
  TFontTable* FontTableSTAT() const { return Table("STAT"); }
  TFontTable* FontTableSVG() const { return Table("SVG "); }
  TFontTable* FontTableVhea() const { return Table("vhea"); }
  TFontTable* FontTableVmtx() const { return Table("vmtx"); }

 private:
  TFontTable* Table(const char* aTag) const { return fFontTables->TableByName(TTag(aTag)); }

  // Choosing what to export.
  void PrepareDefinitions();
  void NormaliseOptions();
  void GenerateInstancesFromAxisValues();

  // The single exports.
  void ExportSingleInstance();
  void ExportVariableFont(int32_t aDefinition);
  void ExportMaster(const TFontMaster& aMaster);
  void ExportInstance(const TVarInstance& aInstance);
  void FreshCopy();
  void CutToAxisRanges();
  void CutToDefinition(const TVFVariableFont& aDefinition);
  void Prepare();
  void PrepareWorkingFont();

  // The core build and its steps.
  void CoreBuild(TStream& aStream);
  void BuildTablesFromWorkingFont();
  void BuildGlyphData();
  void BuildMetricTables();
  void BuildNamesLayoutColorAndUnknownTables();
  void BuildLayoutTables();
  void BuildVariationTables();
  void DecideDSIGAndMaxContext();
  template <class T>
  T& AddTable();
  void WriteFontTables();

  // Where a folder export's file goes, and the file's writing.
  std::string GeneratedFileName(const std::string& aFolder) const;
  void Destination(const std::string& aFileName);
  // The files of a folder export, each within a work budget of its own.
  void ExportFilesToFolder(const std::string& aFolder);
  // The existing-file rule: whether aFileName is written; it may change it.
  bool MayWrite(std::string& aFileName);
  struct TStagedFile;
  // An empty file to build into, for aTarget.
  TStagedFile InHand(const std::string& aTarget);
  // aBytes in a file of their own, for aTarget.
  TStagedFile InHand(TMemoryStream& aBytes, const std::string& aTarget);
  // The font built (and hinted where asked) into a file of its own, for
  // aTarget; the existing-file rule is applied only as it takes its place,
  // so that a build that fails leaves an existing file as it was.
  TStagedFile BuildDesktopFile(const std::string& aTarget);
  // Hints aInput into aOutput; true on success.
  bool HintingPass(const std::string& aInput, const std::string& aOutput);
  bool NeedsSymbolHinting() const;
  // The ".woff" and ".woff2" files of aFileName from the sfnt file aSfnt.
  void SaveWebFonts(const std::string& aSfnt, const std::string& aFileName, int32_t aVersions);
  // The files of one export are built into files of their own and put in
  // place only when every one is built (a folder of instances, a web
  // font's pair): an export that fails leaves none of them written.
  // Commit puts them in place, under the existing-file rule.
  void Stage(TStagedFile aFile);
  void CommitStaged();
  void DiscardStaged() noexcept;

  void CheckAbort() const;
  // aActivity empty: the last activity again.
  void Progress(const std::optional<std::string>& aActivity, int32_t aPercentage, bool aForced);

  TFontContainer& fFontContainerOrg;
  std::unique_ptr<TFontContainer> fFontContainer;
  std::unique_ptr<TVFVariableFonts> fVariableFonts;
  TCalculatedProperties fCalculatedProperties;
  TAbstractTTFExportOptions& fOptions;
  std::unique_ptr<TBaseLayerInstance> fLayerInstanceSrc;
  TFontMaster* fMasterDst = nullptr;
  std::atomic<bool> fAborted{false};
  int32_t fHintExitCode = 0;
  std::string fHintMessage;
  uint32_t fVersion = kSfntVersionTrueType;
  std::unique_ptr<TFontTables> fFontTables;
  TOnExtendedProgress fOnProgress;
  std::string fLastActivity;
  std::unique_ptr<TOpenTypeFeatureTagRecList> fFeatureTags;
  TStream* fStream = nullptr;
  int64_t fStreamStartPos = 0;
  int32_t fNumberOfExports = 0;
  int32_t fCurrentExport = 0;
  std::unique_ptr<TVarInstances> fVarInstances;
  std::string fOrderFolder;
  TExportTestHook fTestHook;
  // The working font's glyphs as each fresh copy makes them, in the source
  // font's order: the numbering of the tables kept as bytes. Glyphs are
  // told by these objects, which keep their identity however the export
  // renames them.
  std::vector<const TGlyphContainer*> fSourceGlyphOrder;
  // Built files waiting for their places.
  std::vector<TStagedFile> fStaged;
};

}  // namespace quillane
