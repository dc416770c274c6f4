/*
 * Runs one export on a worker thread and brings its progress, warnings and hinting outcome back to
 * the application. The base constructor builds the options first, from a settings section or as
 * defaults, and then the exporter that works with them. The derived constructors afterwards fix
 * the values that make it a desktop or a web export. DoExecute picks the target and runs the
 * exporter; CheckStatus asks that same exporter how the hinting went, so it belongs after the run.
 */
#include "font/files/export/font_export_thread.h"

#include "rtl/format.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "translation/message_dialog.h"

namespace quillane {

namespace {

// The support forum among the maker's web pages.
constexpr int32_t kForumPage = 7;

std::unique_ptr<TAbstractTTFExportOptions> MakeOptions(const TMemIniFileEx* aExportSettings,
                                                       const std::string& aSection) {
  if (aExportSettings) return std::make_unique<TIniFileTTFExportOptions>(*aExportSettings, aSection);
  return std::make_unique<TCustomTTFExportOptions>();
}

}  // namespace

// fOptions is declared before fExporter, so it exists when the exporter is built from it and is
// destroyed after it; keep that member order.
TAbstractFontExportThread::TAbstractFontExportThread(const std::string& aThreadName, TFontContainer& aFontContainer,
                                                     const TMemIniFileEx* aExportSettings,
                                                     const std::string& aSection)
    : TProgressThreadEx(aThreadName, true, true),
      fOptions(MakeOptions(aExportSettings, aSection)),
      fExporter(std::make_unique<TOpenTypeExporter>(aFontContainer, *fOptions, aFontContainer.LayerInstance().Layer())),
      fStream(std::make_unique<TMemoryStream>()),
      fFontContainer(aFontContainer) {
  fExporter->SetOnProgress([this](TObjectEx*, const std::string& aActivity, int32_t aPercentage, bool aForced) {
    UpdateProgress(aActivity, aPercentage, aForced);
  });
}

TAbstractFontExportThread::~TAbstractFontExportThread() = default;

std::string TAbstractFontExportThread::HinterFailMsg() const {
  // Exit code 3, for example, shows as "(00000003) " followed by the message.
  return Format("(%.8x) %s", {fExporter->HintExitCode(), fExporter->HintErrorMsg()});
}

void TAbstractFontExportThread::Abort() { fExporter->Abort(); }

void TAbstractFontExportThread::DoExecute() {
  const TWarningScope warnings(fWarnings);
  try {
    if (fExportToStream)
      fExporter->ExportToStream(*fStream);
    else if (!fOptions->FileName.empty())
      fExporter->ExportToFile(fOptions->FileName);
    else
      fExporter->ExportToFolder(fOptions->Folder);
  } catch (const ETTFExportAborted&) {
    // Only the exporter's abort exception is translated here; every other exception leaves
    // DoExecute as it was raised.
    RaiseAborted();
  }
}

void TAbstractFontExportThread::CheckStatus() {
  // An aborted run stays silent, even when hinting had failed by then.
  if (Aborted() || !HinterFailed()) return;
  const std::string message = Format(
      "The font file has been exported, but hinting could not be added. Do you want to go to our forum for possible "
      "solutions?\r\n\r\nThe error message was: %s",
      {HinterFailMsg()});
  if (TranslatedMessageDlg(message, mtWarning, {mbYes, mbNo}, 0) == mrYes)
    TSystemUtils::LaunchFile(WebLinkAddress(kForumPage, false));
}

TTrueTypeFontExportThread::TTrueTypeFontExportThread(TFontContainer& aFontContainer,
                                                     const TMemIniFileEx* aExportSettings)
    : TAbstractFontExportThread("TTrueTypeFontExportThread", aFontContainer, aExportSettings, "options.ttf") {
  // Set after the base constructor has read the settings, so these values win over the section's;
  // a caller can still change them through Options().
  Options().ExportOption = eoDesktop;
  Options().FontDestination = fdDesktop;
}

TWoffExportThread::TWoffExportThread(TFontContainer& aFontContainer, const TMemIniFileEx* aExportSettings)
    : TAbstractFontExportThread("TWoffExportThread", aFontContainer, aExportSettings, "options.woff") {
  // As in the desktop thread, these assignments come after the settings are read and override
  // them.
  Options().ExcludeLegacyFontData = true;
  Options().ExcludeMacMappings = true;
  Options().ExcludeDSIG = true;
  Options().ExportOption = eoWeb;
  Options().FontDestination = fdWeb;
}

}  // namespace quillane
