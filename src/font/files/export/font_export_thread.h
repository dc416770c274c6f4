// The export threads: every export of the application runs on one of them
// under the progress dialog. A thread owns the export options and one
// exporter, runs exactly one export on its worker and reports progress,
// abort and the hinting outcome.
#pragma once

#include <memory>
#include <string>

#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/glyph/warning_collector.h"
#include "rtl/streams.h"
#include "runtime/services/mem_ini_file_ex.h"
#include "runtime/threads/progress_thread.h"

namespace quillane {

class TAbstractFontExportThread : public TProgressThreadEx {
  QUILLANE_CLASS(TAbstractFontExportThread, TThreadExClass)
 public:
  ~TAbstractFontExportThread() override;

  TOpenTypeExporter& Exporter() const { return *fExporter; }
  // The caller may change them before the thread starts.
  TAbstractTTFExportOptions& Options() const { return *fOptions; }
  // False: export to the options' FileName, or into their Folder when the
  // file name is empty; true: export into Stream.
  bool ExportToStream() const { return fExportToStream; }
  void SetExportToStream(bool aValue) { fExportToStream = aValue; }
  TMemoryStream& Stream() const { return *fStream; }

  bool Aborted() const { return fExporter->Aborted(); }
  bool HinterFailed() const { return fExporter->DidHintingFail(); }
  // The hinter's exit code as 8 hexadecimal digits in brackets, a blank
  // and its message.
  std::string HinterFailMsg() const;

  // Only the exporter learns of it; it stops at its next abort check.
  void Abort() override;
  // On the main thread after a successful run: a failed hinting run offers
  // the support forum.
  void CheckStatus();
  // The warnings the export gave (tables left out, entries not applied),
  // gathered on the worker; read after the run.
  const TWarningList& Warnings() const { return fWarnings; }

 protected:
  // Created suspended; the options come from aSection of aExportSettings,
  // or are the defaults without settings. The exporter works on
  // aFontContainer's current layer.
  TAbstractFontExportThread(const std::string& aThreadName, TFontContainer& aFontContainer,
                            const TMemIniFileEx* aExportSettings, const std::string& aSection);
  void DoExecute() override;

 private:
  std::unique_ptr<TAbstractTTFExportOptions> fOptions;
  std::unique_ptr<TOpenTypeExporter> fExporter;
  bool fExportToStream = false;
  std::unique_ptr<TMemoryStream> fStream;
  TFontContainer& fFontContainer;
  TWarningList fWarnings;
};

// Desktop fonts, section "options.ttf".
class TTrueTypeFontExportThread : public TAbstractFontExportThread {
  QUILLANE_CLASS(TTrueTypeFontExportThread, TThreadExClass)
 public:
  TTrueTypeFontExportThread(TFontContainer& aFontContainer, const TMemIniFileEx* aExportSettings);
};

// Web fonts, section "options.woff": never legacy data, Macintosh mappings
// or a DSIG table.
class TWoffExportThread : public TAbstractFontExportThread {
  QUILLANE_CLASS(TWoffExportThread, TThreadExClass)
 public:
  TWoffExportThread(TFontContainer& aFontContainer, const TMemIniFileEx* aExportSettings);
};

}  // namespace quillane
