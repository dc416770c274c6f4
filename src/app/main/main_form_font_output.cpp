// The font step, second half: the commands that take the generated font out
// of the program (Save Font, Save Web Font, Install, Edit with Letterloom),
// the window's fixed export options and the unsaved-font flag with its
// counters.
#include <QApplication>
#include <filesystem>
#include <memory>

#include "app/main/main_form.h"
#include "app/dialogs/progress_form.h"
#include "app/main/operation_warnings.h"
#include "app/update/version_info.h"
#include "font/container/font_container.h"
#include "font/files/export/font_export_thread.h"
#include "font/files/install/font_installation.h"
#include "font/files/install/installed_fonts.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "runtime/services/application_progress.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "runtime/settings/application_settings.h"
#include "templates/font_template.h"
#include "translation/message_dialog.h"

namespace quillane {

namespace {

// The maker's web pages the editor command opens: where the editor is
// obtained and where it is upgraded; the home page names the address when
// neither opens.
constexpr int32_t kEditorDownloadPage = 9;
constexpr int32_t kEditorUpgradePage = 5;
constexpr int32_t kHomePage = 0;

std::string FolderOf(const std::string& aFileName) {
  return std::filesystem::path(aFileName).parent_path().string();
}

// The extension with its dot and in lower case, so "Font.WOFF2" gives ".woff2". A name without an
// extension gives an empty string.
std::string LowerExtensionOf(const std::string& aFileName) {
  return LowerCase(std::filesystem::path(aFileName).extension().string());
}

// True for a regular file only, not for a folder. The error code version is used so that a path
// that cannot be examined counts as absent instead of raising.
bool FileExists(const std::string& aFileName) {
  std::error_code ignored;
  return !aFileName.empty() && std::filesystem::is_regular_file(aFileName, ignored);
}

void OpenMakerPage(int32_t aPage) {
  if (!OpenWebLink(aPage, true))
    TranslatedMessageDlg("Unable to open " + WebLinkAddress(kHomePage, false) +
                             " - try to open this page in your internet browser.",
                         mtInformation, {mbOK}, 0);
}

}  // namespace

// The options shared by all exports of the window: saved font, web font, installed font and
// preview. A change here reaches all four. File name, family name and the handling of existing
// files are left to the callers.
void TMainFormQuillane::SetExportOptions(TAbstractTTFExportOptions& aOptions) const {
  aOptions.IncludeHinting = tsvNever;
  aOptions.IncludeGlyphNames = gnsRelease;
  // The assignment replaces whatever the set held before, so the character ranges are calculated
  // only when the active template asks for it below.
  aOptions.AutoCalcs = TExportAutoCalcs{eacMetrics};
  if (ActiveFontTemplate != nullptr && ActiveFontTemplate->AutoCalcUnicodeRanges)
    aOptions.AutoCalcs.Include(eacCharRanges);
  aOptions.ExportVar = evSingleInstance;
}

// Sets the unsaved flag and keeps both counters. The generated counter rises with every true, the
// stored counter only when the flag really drops. Generating twice, then saving as a font and as a
// web font, counts 2 generated and 1 stored.
void TMainFormQuillane::SetNewGeneratedFont(bool aGenerated) {
  if (aGenerated != FIsNewGeneratedFont) {
    FIsNewGeneratedFont = aGenerated;
    if (!aGenerated) ++AppSettings().NumberOfStoredFonts;
  }
  if (aGenerated) ++AppSettings().NumberOfGeneratedFonts;
}

void TMainFormQuillane::FontChanged() {
  // The flag is set directly, not through SetNewGeneratedFont, because an edited font is unsaved
  // again but must not count as another generated one.
  if (fFontContainer != nullptr) FIsNewGeneratedFont = true;
}

// Says whether the present font may be dropped, and saves it first if the person wants that.
// Without a font, or with one already saved, the answer is true and no question appears. The
// caller must stop its action on false.
bool TMainFormQuillane::MayDiscardFont(TFontDiscard aReason, const std::string& aNewTemplate) {
  if (fFontContainer == nullptr || !FIsNewGeneratedFont) return true;
  // Only closing asks the bare question: the others say what is about to
  // replace or drop the font, so that the answer is not given to a question
  // the person thinks is another.
  std::string question;
  // Each reason has its own question, and aNewTemplate is used by the template question alone.
  switch (aReason) {
    case fdClose: question = Format(kSaveFontQuestion, {TheFullFontName2}); break;
    case fdGenerate: question = Format(kSaveFontBeforeGenerate, {TheFullFontName2}); break;
    case fdNewPage: question = Format(kSaveFontBeforeNewPage, {TheFullFontName2}); break;
    case fdTurnPage: question = Format(kSaveFontBeforeTurnPage, {TheFullFontName2}); break;
    case fdNewTemplate: question = Format(kSaveFontBeforeNewTemplate, {TheFullFontName2, aNewTemplate}); break;
  }
  switch (TranslatedMessageDlg(question, mtConfirmation, {mbYes, mbNo, mbCancel}, 0)) {
    case mrYes:
      // Only a font that was really saved may go.
      return SaveFont();
    case mrNo: return true;
    // Cancel, or closing the box without an answer, keeps the font and stops the caller's action.
    default: return false;
  }
}

// Runs the TrueType export behind the progress dialog. The font container is dereferenced at once,
// so the caller must have checked that there is one.
TActionStatus TMainFormQuillane::ExportFontToFile(const std::string& aFileName, bool aOverwrite) {
  auto thread = CreateThreadEx<TTrueTypeFontExportThread>(*fFontContainer, nullptr);
  thread->Options().FileName = aFileName;
  SetExportOptions(thread->Options());
  if (aOverwrite) thread->Options().ExistingFiles = efaOverwrite;
  const TActionStatus status = ShowProgressDialog(this, Progress(), thread.get(), kExportCaption);
  // Warnings are shown only for a font that was written. After a failure or a cancel the status
  // goes back to the caller as it is.
  if (status.Succeeded()) {
    thread->CheckStatus();
    ShowOperationWarnings(kSaveWarnings, thread->Warnings());
  }
  return status;
}

TActionStatus TMainFormQuillane::SaveFontAs() {
  TActionStatus status;
  sdFont->InitialDir = AppSettings().LastKnownFolderSaveFont;
  if (!sdFont->Execute()) {
    // A closed dialog is returned as an aborted status, so SaveFont sees it as not saved and the
    // unsaved flag stays.
    status.Abort();
    return status;
  }
  // This folder setting is shared with Save Web Font, so each of the two dialogs opens where the
  // other last saved.
  AppSettings().LastKnownFolderSaveFont = FolderOf(sdFont->FileName);
  TheFontFileName = sdFont->FileName;
  status = ExportFontToFile(TheFontFileName);
  UpdateGUI();
  return status;
}

bool TMainFormQuillane::SaveFont() {
  if (fFontContainer == nullptr) return false;
  // Only a font really written counts as saved.
  if (!SaveFontAs().Succeeded()) return false;
  SetNewGeneratedFont(false);
  return true;
}

TActionStatus TMainFormQuillane::SaveWebFontAs() {
  TActionStatus status;
  sdWebFont->InitialDir = AppSettings().LastKnownFolderSaveFont;
  // Brings the proposed name in line with the chosen filter, so that "Font.woff" is offered as
  // "Font.woff2" when that type is selected.
  sdWebFont->FileName = ProposedFileName(*sdWebFont);
  if (!sdWebFont->Execute()) {
    status.Abort();
    return status;
  }
  AppSettings().LastKnownFolderSaveFont = FolderOf(sdWebFont->FileName);
  // The typed extension decides the format. Every extension other than .woff2, or none, gives the
  // older format and a name ending in .woff.
  const bool woff2 = LowerExtensionOf(sdWebFont->FileName) == ".woff2";
  // The writer names the file by the format it holds.
  TheFontFileName = std::filesystem::path(sdWebFont->FileName).replace_extension(woff2 ? ".woff2" : ".woff").string();
  auto thread = CreateThreadEx<TWoffExportThread>(*fFontContainer, nullptr);
  thread->Options().FileName = sdWebFont->FileName;
  SetExportOptions(thread->Options());
  thread->Options().WOFFVersions = woff2 ? 2 : 1;
  status = ShowProgressDialog(this, Progress(), thread.get(), kExportCaption);
  if (status.Succeeded()) ShowOperationWarnings(kSaveWarnings, thread->Warnings());
  UpdateGUI();
  return status;
}

bool TMainFormQuillane::SaveWebFont() {
  if (fFontContainer == nullptr) return false;
  if (!SaveWebFontAs().Succeeded()) return false;
  SetNewGeneratedFont(false);
  return true;
}

// Installs the font for use by other programs. A successful install counts as storing the font, so
// the unsaved flag is cleared just as after a save.
bool TMainFormQuillane::InstallFont() {
  if (fFontContainer == nullptr) return false;
  const std::string name = fFontContainer->GetDefaultVarInstance()->fNameFullFontName.DefaultName();
  std::string installed;
  // A font with the same full name stops the install before anything is exported, and the message
  // tells which file holds the installed copy.
  if (GetInstalledFontFileName(name, installed)) {
    const std::filesystem::path copy(installed);
    TranslatedMessageDlg(Format(kAlreadyInstalled, {name}) + "\r\n\r\n" +
                             Format(kInstalledCopy, {copy.filename().string(), copy.parent_path().string()}),
                         mtError, {mbOK}, 0);
    return false;
  }
  std::string reason;
  TWarningList warnings;
  const bool done = InstallFontViaTempFile(reason, warnings);
  // Shown before the outcome is told, and after a failure too, since the install step can fail
  // after an export that left warnings.
  ShowOperationWarnings(kInstallWarnings, warnings);
  if (!done) {
    // A cancelled export has nothing more to say.
    if (!reason.empty() || !fInstallCancelled)
      TranslatedMessageDlg(Format(kInstallFailed, {name, reason}), mtError, {mbOK}, 0);
    return false;
  }
  TranslatedMessageDlg(Format(kInstalled, {name}), mtInformation, {mbOK}, 0);
  SetNewGeneratedFont(false);
  return true;
}

// Exports the font to a temporary file and installs it from there. On false, aReason holds the
// explanation, or stays empty with fInstallCancelled set when the person cancelled; InstallFont
// uses the two to stay silent after a cancel.
bool TMainFormQuillane::InstallFontViaTempFile(std::string& aReason, TWarningList& aWarnings) {
  aReason.clear();
  fInstallCancelled = false;
  std::string temp;
  if (!TSystemUtils::TryGetTempFileName(temp)) {
    aReason = "No temporary file could be made";
    return false;
  }
  // Deletes the temporary file on every way out, exceptions included. It is declared before the
  // export thread and so destroyed after it, which means the thread object is gone when the file
  // is deleted.
  struct TRemove {
    std::string File;
    ~TRemove() { TSystemUtils::TryDeleteFile(File); }
  } remove{temp};
  const std::string name = fFontContainer->GetDefaultVarInstance()->fNameFullFontName.DefaultName();
  // The temporary file exists already: it is overwritten, never moved aside.
  auto thread = CreateThreadEx<TTrueTypeFontExportThread>(*fFontContainer, nullptr);
  thread->Options().FileName = temp;
  SetExportOptions(thread->Options());
  thread->Options().ExistingFiles = efaOverwrite;
  const TActionStatus status = ShowProgressDialog(this, Progress(), thread.get(), kExportCaption);
  if (!status.Succeeded()) {
    if (status.fResult == TActionResult::arCancelled)
      fInstallCancelled = true;
    else
      aReason = thread->FinishedText();
    return false;
  }
  thread->CheckStatus();
  // Copied before the install step, so the caller gets the export's warnings even when installing
  // fails.
  aWarnings = thread->Warnings();
  return InstallFontFile(temp, std::string(), name, true, aReason);
}

void TMainFormQuillane::btnFontEditWithLetterloomClick() {
  const std::string editor = TSystemUtils::GetLetterloomExeFileName();
  if (!FileExists(editor)) {
    if (TranslatedMessageDlg(kDownloadEditor, mtError, {mbYes, mbNo}, 0) == mrYes) OpenMakerPage(kEditorDownloadPage);
    return;
  }
  // Covers a font that was not saved yet as well as one whose file was moved or deleted since. The
  // result of saving is not looked at here, because the next test asks again whether the file
  // exists and ends the command if not.
  if (!FileExists(TheFontFileName) &&
      TranslatedMessageDlg(kSaveBeforeEdit, mtWarning, {mbYes, mbNo}, 0) == mrYes)
    SaveFont();
  if (!FileExists(TheFontFileName)) return;
  if (LowerExtensionOf(TheFontFileName) == ".woff") {
    TVersionInfo info;
    // The question needs a version that could be read. If it cannot be read, the editor is started
    // without asking.
    if (GetVersionInfo(editor, info) && info.FileVersionEx.Major < 7) {
      if (TranslatedMessageDlg(kUpgradeEditor, mtWarning, {mbYes, mbNo}, 0) != mrYes) return;
      OpenMakerPage(kEditorUpgradePage);
    }
  }
  // The quotes keep a path with spaces together as one argument.
  TSystemUtils::ExecuteApplication(editor, "\"" + TheFontFileName + "\"");
}

}  // namespace quillane
