#include "app/main/operation_warnings.h"

#include "runtime/diagnostics/log_collector.h"
#include "translation/message_dialog.h"

namespace quillane {

void ShowOperationWarnings(const std::string& aHeading, const TWarningList& aWarnings) {
  if (aWarnings.Empty()) return;
  // The heading, a blank line, then one line per warning.
  std::string text = aHeading + "\r\n";
  for (const std::string& line : aWarnings.Lines()) {
    TLogCollector::LogString(line, cLogTagWarning);
    text += "\r\n" + line;
  }
  TranslatedMessageDlg(text, mtWarning, {mbOK}, 0);
}

}  // namespace quillane
