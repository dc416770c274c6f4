/*
 * Looks for the help file and the printable manual on disk, hands the one asked for to the
 * desktop, and shows a translated note when it is not there.
 */
#include "app/main/help.h"

#include <filesystem>

#include "app/main/application.h"
#include "runtime/services/system_utils.h"
#include "translation/message_dialog.h"

namespace quillane {

namespace {

// The static is built on first use, so a hook can be set at any time.
THelpHook& HelpHook() {
  static THelpHook hook;
  return hook;
}

}  // namespace

const TSnippetRec HelpTextNotInstalled{"HelpText.NotInstalled", "The help of %s is not installed."};

std::string HelpFileName() {
  const std::string& file = ApplicationHelpFile();
  return file.empty() ? TSystemUtils::AppPath() + "Quillane.chm" : file;
}

std::string UserManualFileName() { return TSystemUtils::AppPath() + "QuillaneManual.pdf"; }

bool HelpFileInstalled() {
  // The error_code overload does not throw: a path that cannot be examined counts as not
  // installed.
  std::error_code ignored;
  return std::filesystem::is_regular_file(HelpFileName(), ignored);
}

bool UserManualInstalled() {
  std::error_code ignored;
  return std::filesystem::is_regular_file(UserManualFileName(), ignored);
}

void SetHelpHook(THelpHook aHook) { HelpHook() = std::move(aHook); }

void ShowHelpNotInstalled() {
  RegisterSnippet(HelpTextNotInstalled);
  TranslatedMessageDlg(FormatSnippet(HelpTextNotInstalled, {ApplicationTitleText()}), mtInformation, {mbOK}, 0);
}

bool ShowHelpContext(int32_t aContext) {
  // The hook hears the request even when no help file exists; calling an empty std::function would
  // throw.
  if (HelpHook()) HelpHook()(aContext);
  if (HelpFileInstalled()) return TSystemUtils::LaunchFile(HelpFileName());
  ShowHelpNotInstalled();
  return false;
}

bool ShowUserManual() {
  if (!UserManualInstalled()) {
    ShowHelpNotInstalled();
    return false;
  }
  TSystemUtils::OpenUserManualPDF();
  return true;
}

}  // namespace quillane
