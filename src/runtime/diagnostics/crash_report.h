// Crash-report files: where they go, what they are called, the lines they
// hold and how they are encoded (UTF-16 little endian with a byte-order mark,
// every line ended by CR LF). TExceptionHandler::WriteCrashReport decides when
// one is written; the uploader reads them from the same folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/datetime.h"
#include "runtime/diagnostics/exception_handler.h"

namespace quillane {

// The one folder of crash reports, ending with "/": the maker's "Errors" folder
// in the user's data folder ($XDG_DATA_HOME, default ~/.local/share); "" when
// the home folder is unknown.
std::string CrashReportFolder();

// The form and control that have the focus, as the user interface tells them.
struct TActiveUiInfo {
  bool HasForm = false;
  std::string FormClass;
  std::string FormName;
  int32_t FormMonitor = 0;
  bool HasControl = false;
  std::string ControlClass;
  std::string ControlName;
};
using TActiveUiProvider = std::function<TActiveUiInfo()>;
void SetActiveUiProvider(TActiveUiProvider aProvider);

// The user-interface toolkit the report names ("Qt 6.4.2 (xcb)"); none
// when empty.
void SetCrashReportToolkit(const std::string& aToolkit);

struct TCrashReportInput {
  int32_t Source = 0;
  std::string Message;
  uint32_t ErrorCount = 0;
  TDateTime StartTime = 0;
  TDateTime BuildDate = 0;
  uint64_t Address = 0;  // of the fault being handled; 0 when none
  std::string StackText;
  TApplicationState State = TApplicationState::asNone;
  const std::vector<std::unique_ptr<TInfoObject>>* Infos = nullptr;
  const std::vector<std::unique_ptr<TDBLockItem>>* DBLocks = nullptr;
  const std::vector<std::unique_ptr<TTrackItem>>* Tracks = nullptr;
};

// The report's lines, in order.
std::vector<std::string> BuildCrashReportLines(const TCrashReportInput& aInput);

// The bytes of the file: BOM, then each line in UTF-16LE followed by CR LF.
std::string EncodeCrashReport(const std::vector<std::string>& aLines);

// How many of the program's reports the folder keeps: the oldest beyond
// these go, with their upload markers, when a new one is written.
constexpr size_t kKeptCrashReports = 50;

// Makes the folder, chooses a free name "<name> yyyymmdd hhnnss zzz.dat"
// (taking the time again while the name is taken) and writes the file
// through a temporary name, then drops the oldest reports beyond
// kKeptCrashReports. Returns the file name; raises on failure.
std::string SaveCrashReport(const std::vector<std::string>& aLines);

}  // namespace quillane
