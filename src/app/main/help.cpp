#include "app/main/help.h"

#include <filesystem>

#include "app/main/application.h"
#include "rtl/format.h"
#include "runtime/services/system_utils.h"
#include "translation/message_dialog.h"

namespace quillane {

namespace {

THelpHook& Hook() {
  static THelpHook hook;
  return hook;
}

}  // namespace

std::string HelpFileName() {
  const std::string& file = ApplicationHelpFile();
  return file.empty() ? TSystemUtils::AppPath() + "Quillane.chm" : file;
}

void SetHelpHook(THelpHook aHook) { Hook() = std::move(aHook); }

bool ShowHelpContext(int32_t aContext) {
  const std::string file = HelpFileName();
  if (Hook()) Hook()(aContext);
  std::error_code ignored;
  if (std::filesystem::is_regular_file(file, ignored)) return TSystemUtils::LaunchFile(file);
  TranslatedMessageDlg(Format("%s could not open the help file %s.", {ApplicationTitleText(), file}), mtInformation,
                       {mbOK}, 0);
  return false;
}

}  // namespace quillane
