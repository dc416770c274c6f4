/*
 * Turns the state of the program at an error into a text report and stores it as a file.
 * BuildCrashReportLines gathers the lines section by section from the system, the running program
 * and the caller's input; SaveCrashReport has EncodeCrashReport turn such lines into bytes, writes
 * them under a temporary name, gives the file its final name and then has the oldest reports
 * removed. The toolkit's name and the provider of the focused form and control are set beforehand
 * and shared between threads, each behind its own lock.
 */
#include "runtime/diagnostics/crash_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/system_facts.h"
#include "platform/xdg_folders.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/utf.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "runtime/threads/thread_list.h"

namespace quillane {

namespace {

// Used for the dates inside the report; the file name has a format of its own, with milliseconds
// and without colons.
constexpr const char* kDateFormat = "yyyy-mm-dd hh:nn:ss";

// The mutex is allocated once and never deleted, as are the other three objects of this kind. A
// report written while the program's static objects are being destroyed can therefore still use
// them.
std::mutex& UiLock() {
  static std::mutex* const kLock = new std::mutex;
  return *kLock;
}
// Read and written only while UiLock is held. It starts empty, and an empty provider means a
// report without form and control lines.
TActiveUiProvider& UiProvider() {
  static auto* const kProvider = new TActiveUiProvider;
  return *kProvider;
}

std::mutex& ToolkitLock() {
  static std::mutex* const kLock = new std::mutex;
  return *kLock;
}
std::string& Toolkit() {
  static auto* const kToolkit = new std::string;
  return *kToolkit;
}

// Pads with zeros to eight digits, so 255 gives 000000FF and thread ids line up.
std::string Hex8(uint32_t aValue) { return Format("%.8X", {aValue}); }

// A locale as a person reads it: its name, with the language's English name
// when one is known ("de_DE.UTF-8 - German (Germany)", "C").
std::string LocaleText(const std::string& aLocale) {
  const TLocaleLanguage language = LanguageOfLocale(aLocale);
  if (language.Id == 0 || language.Id == kInvariantLanguageId) return aLocale;
  return aLocale + " - " + language.EnglishName;
}

void AddComputerSection(std::vector<std::string>& aLines) {
  aLines.push_back("- Computer and Operating System -");
  aLines.push_back("System       : " + OperatingSystemDescription());
  // The file system of the home folder, where the program writes its data.
  std::error_code ignored;
  // On failure this overload returns an empty path instead of throwing. The home line then stays
  // blank, and the disk figures below are taken from "/".
  const std::string home = std::filesystem::weakly_canonical(HomeFolder(), ignored).string();
  TFileSystemInfo fileSystem;
  if (!home.empty() && FileSystemOfPath(home, fileSystem))
    aLines.push_back("Home Folder  : " + home + " on " + fileSystem.MountPoint + " (" + fileSystem.Type + ")");
  else
    aLines.push_back("Home Folder  : " + home);
  TDiskSpace disk;
  QueryDiskSpace(home.empty() ? std::string("/") : home, disk);
  aLines.push_back("Total Disk   : " + FormatByteSize(static_cast<int64_t>(disk.Total)));
  aLines.push_back("Free Disk    : " + FormatByteSize(static_cast<int64_t>(disk.Available)));
  aLines.push_back("Up Time      : " + std::to_string(SystemUptimeSeconds()) + " seconds");
  const std::string user = UserLocaleName();
  const std::string system = SystemLocaleName();
  // One line is enough when both locales agree or the system's is unknown.
  if (system.empty() || system == user) {
    aLines.push_back("Locale       : " + LocaleText(user));
  } else {
    aLines.push_back("Locale Sys   : " + LocaleText(system));
    aLines.push_back("Locale User  : " + LocaleText(user));
  }
  {
    // The inner block releases the lock before the monitors are queried.
    std::lock_guard<std::mutex> guard(ToolkitLock());
    if (!Toolkit().empty()) aLines.push_back("Toolkit      : " + Toolkit());
  }
  const std::vector<TMonitorInfo> monitors = Monitors();
  aLines.push_back("Monitors     : " + std::to_string(monitors.size()));
  for (const auto& m : monitors) {
    aLines.push_back("Monitor " + std::to_string(m.Number) + (m.Primary ? " [Primary]" : ""));
    aLines.push_back("- PixelsPerInch " + std::to_string(m.PixelsPerInch));
  }
}

// States other than these two, such as the asNone an input starts with, give "-".
const char* StateText(TApplicationState aState) {
  switch (aState) {
    case TApplicationState::asRunning: return "Running";
    case TApplicationState::asTerminating: return "Terminated";
    default: return "-";
  }
}

void AddApplicationSection(const TCrashReportInput& aInput, std::vector<std::string>& aLines) {
  aLines.push_back("- Application -");
  aLines.push_back("Name         : " + TSystemUtils::AppName() + " (" + (sizeof(void*) == 8 ? "64-bit" : "32-bit") +
                   ")");
  aLines.push_back("Version      : " + TSystemUtils::AppVersion());
  aLines.push_back("Path         : " + TSystemUtils::AppFileName());
  aLines.push_back("Module Path  : " + TSystemUtils::ModuleFileName());
  aLines.push_back("Hash         : " + TSystemUtils::ModuleHash());
  const std::vector<std::string> params = CommandLineParameters();
  if (!params.empty()) {
    // The count covers all parameters, but only the first is written out.
    aLines.push_back("ParamCount   : " + std::to_string(params.size()));
    aLines.push_back("Param 1      : " + params[0]);
  }
  aLines.push_back("Build date   : " + FormatDateTime(kDateFormat, aInput.BuildDate));
  aLines.push_back(std::string("State        : ") + StateText(aInput.State));
  aLines.push_back("Start Date   : " + FormatDateTime(kDateFormat, aInput.StartTime));
  // Times are counted in days, hence the 86400 seconds. The small amount added before rounding
  // down makes up for inexact fractions: 89.9999995 seconds gives 90, not 89.
  const double seconds = (Now() - aInput.StartTime) * 86400.0;
  aLines.push_back("Up Time      : " + std::to_string(static_cast<int64_t>(std::floor(seconds + 1e-6))) +
                   " seconds");
  try {
    TActiveUiProvider provider;
    {
      // The lock is only tried, because the error may have struck while it was held and waiting
      // could then hang the report. The provider is copied under the lock and called after its
      // release, so it may itself call SetActiveUiProvider without blocking.
      std::unique_lock<std::mutex> guard(UiLock(), std::try_to_lock);
      if (guard.owns_lock()) provider = UiProvider();
    }
    if (provider) {
      const TActiveUiInfo ui = provider();
      // Collected apart from aLines, so an exception while these lines are being built leaves no
      // half-finished set in the report.
      std::vector<std::string> uiLines;
      if (ui.HasForm) {
        uiLines.push_back("Form         : " + ui.FormClass + " (" + ui.FormName + ")");
        uiLines.push_back("Monitor      : " + std::to_string(ui.FormMonitor));
      }
      if (ui.HasControl) uiLines.push_back("Control      : " + ui.ControlClass + " (" + ui.ControlName + ")");
      aLines.insert(aLines.end(), uiLines.begin(), uiLines.end());
    }
  } catch (...) {
    // The form and control lines are left out.
  }
  if (DebuggerAttached()) aLines.push_back("Debugger     : True");
}

void AddErrorSection(const TCrashReportInput& aInput, std::vector<std::string>& aLines) {
  aLines.push_back("- Error -");
  aLines.push_back("Date         : " + FormatDateTime(kDateFormat, Now()));
  aLines.push_back("Address      : " + Format("%.16X", {aInput.Address}));
  aLines.push_back("Source       : " + std::to_string(aInput.Source));
  // A thread without a thread object gets no line.
  if (const TThreadObject* thread = TThreadList::GetCurrentThreadObject())
    aLines.push_back("Thread       : " + thread->ThreadName + " " + Hex8(thread->ThreadId));
  aLines.push_back("Error Count  : " + std::to_string(aInput.ErrorCount));
}

void AddInfoSection(const TCrashReportInput& aInput, std::vector<std::string>& aLines) {
  aLines.push_back("- Info -");
  // The three lists are optional: a null pointer skips its part. The entries themselves are
  // dereferenced unchecked and must not be null.
  if (aInput.Infos)
    for (const auto& item : *aInput.Infos) {
      std::string line = item->Name() + ": " + item->Value() + " (" + FormatDateTime(kDateFormat, item->Created());
      // An item counted once shows its creation time only. One counted three times reads "name:
      // value (created - [3] - modified)".
      if (item->Counter() > 1)
        line += " - [" + std::to_string(item->Counter()) + "] - " + FormatDateTime(kDateFormat, item->Modified());
      aLines.push_back(line + ")");
    }
  if (aInput.DBLocks && !aInput.DBLocks->empty()) {
    aLines.push_back("");
    aLines.push_back("- DBLock Items -");
    // Walks from the last item to the first, unlike the infos and tracks.
    for (auto it = aInput.DBLocks->rbegin(); it != aInput.DBLocks->rend(); ++it) {
      const TDBLockItem& item = **it;
      aLines.push_back(Hex8(item.ThreadId()) + " : " + item.Name() + " (" + item.CreatedToString() + ")" +
                       (item.FullAccess() ? " W - " : " R - ") +
                       (item.MarkedForDeletion() ? " [Marked For Deletion] since " + item.DeletedToString()
                                                 : std::string(" [Active]")));
    }
  }
  if (aInput.Tracks && !aInput.Tracks->empty()) {
    aLines.push_back("");
    aLines.push_back("- Track Items -");
    for (const auto& track : *aInput.Tracks) {
      std::string state = " [Active]";
      // The failed mark is tested first, so it wins when a track is also marked for deletion.
      if (track->MarkedForFailed())
        state = " [Marked For Failed!!!] since " + track->TouchedToString();
      else if (track->MarkedForDeletion())
        state = " [Marked For Deletion] since " + track->TouchedToString();
      aLines.push_back(Hex8(track->ThreadId()) + " : " + track->Name() + " (" + track->CreatedToString() + ")" + state +
                       (track->IsInLock() ? " [InLock]" : " [OutsideLock]"));
    }
  }
}

// Takes the error number as an argument because clean-up calls such as close and unlink may change
// errno before the exception is built.
[[noreturn]] void RaiseErrno(const std::string& aWhat, int aErrno) {
  throw EInOutError(aWhat + ": " + std::strerror(aErrno));
}

// Removes this program's oldest reports beyond the newest kKeptCrashReports,
// each with its upload marker. The names hold the time, so they sort by age.
void PruneCrashReports(const std::string& aFolder, const std::string& aBase) {
  namespace fs = std::filesystem;
  std::vector<std::string> reports;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(aFolder, ec)) {
    // This is the full path, as aBase too begins with the folder, so the prefix comparison works
    // on like with like. Temporary files fail the ".dat" test and are not counted.
    const std::string name = entry.path().string();
    if (entry.path().extension() == ".dat" && name.compare(0, aBase.size(), aBase) == 0) reports.push_back(name);
  }
  if (reports.size() <= kKeptCrashReports) return;
  std::sort(reports.begin(), reports.end());
  // The sum avoids an unsigned subtraction. With 53 reports and 50 kept, i takes 0, 1 and 2, the
  // three oldest. Failures are ignored, and a report without a marker is no error.
  for (size_t i = 0; i + kKeptCrashReports < reports.size(); ++i) {
    fs::remove(reports[i], ec);
    fs::remove(fs::path(reports[i]).replace_extension(".prd"), ec);
  }
}

}  // namespace

std::string CrashReportFolder() {
  const std::string data = XdgDataHome();
  if (data.empty()) return std::string();
  return data + "/Orvanta/Errors/";
}

void SetCrashReportToolkit(const std::string& aToolkit) {
  std::lock_guard<std::mutex> guard(ToolkitLock());
  Toolkit() = aToolkit;
}

// Passing an empty function takes the form and control lines out of later reports.
void SetActiveUiProvider(TActiveUiProvider aProvider) {
  std::lock_guard<std::mutex> guard(UiLock());
  UiProvider() = std::move(aProvider);
}

std::vector<std::string> BuildCrashReportLines(const TCrashReportInput& aInput) {
  std::vector<std::string> lines;
  AddComputerSection(lines);
  lines.push_back("");
  AddApplicationSection(aInput, lines);
  lines.push_back("");
  AddErrorSection(aInput, lines);
  lines.push_back("");
  lines.push_back("- Message -");
  lines.push_back(aInput.Message);
  lines.push_back("");
  // The length is measured in UTF-16 units; a stack text of 64 or fewer is left out together with
  // its heading.
  if (Utf16Length(aInput.StackText) > 64) {
    lines.push_back("Additional Call Stack Information:");
    lines.push_back(aInput.StackText);
  }
  lines.push_back("");
  lines.push_back("- Threads -");
  TThreadList::Output(lines);
  lines.push_back("");
  AddInfoSection(aInput, lines);
  return lines;
}

std::string EncodeCrashReport(const std::vector<std::string>& aLines) {
  std::string bytes = "\xFF\xFE";
  // The low byte goes first: "A" (0041) becomes 41 00 and the euro sign (20AC) becomes AC 20.
  // Characters beyond 16 bits arrive as two units, each written the same way.
  auto put = [&bytes](std::u16string_view aText) {
    for (char16_t c : aText) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
  };
  for (const auto& line : aLines) {
    put(Utf8ToUtf16(line));
    put(u"\r\n");
  }
  return bytes;
}

std::string SaveCrashReport(const std::vector<std::string>& aLines) {
  const std::string folder = CrashReportFolder();
  if (folder.empty()) throw EInOutError("The folder of crash reports is unknown");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw EInOutError("Cannot create \"" + folder + "\": " + ec.message());
  const std::string base = folder + TSystemUtils::GetValidFileName(TSystemUtils::AppName()) + " ";

  // The whole text goes to a temporary file first; it then gets its name by a
  // link that fails when the name is taken, so no report replaces another and
  // the uploader never sees half a report.
  std::string temp = folder + ".report-XXXXXX";
  // mkstemp replaces the X's in temp itself, so temp names the real file from here on. The file
  // lies in the folder of the reports because link and rename can't cross file systems. It is
  // created readable by its owner only, which the fchmod after writing widens.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) RaiseErrno("Cannot create a crash report in \"" + folder + "\"", errno);
  const std::string bytes = EncodeCrashReport(aLines);
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so done moves on by what was accepted and the loop
    // sends the rest. An interrupted call is repeated; a result of 0 counts as failure, as the
    // loop might otherwise never end.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      RaiseErrno("Cannot write a crash report", err);
    }
    done += static_cast<size_t>(n);
  }
  ::fchmod(fd, 0644);
  // Some file systems report a failed write only on closing, so the file gets its final name only
  // after this succeeds.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    RaiseErrno("Cannot write a crash report", err);
  }
  // The name holds milliseconds, so a second report within the same millisecond goes round until
  // the clock moves on.
  for (;;) {
    const std::string name = base + FormatDateTime("yyyymmdd hhnnss zzz", Now()) + ".dat";
    // The link below refuses a taken name by itself, but the rename it falls back on would replace
    // the existing file without a word.
    if (::access(name.c_str(), F_OK) == 0) continue;  // taken: the time is taken again
    if (::link(temp.c_str(), name.c_str()) == 0) {
      ::unlink(temp.c_str());
      PruneCrashReports(folder, base);
      return name;
    }
    const int err = errno;
    // Another process took the name between the check and the link.
    if (err == EEXIST) continue;
    // File systems without hard links: a plain rename, the name having been free.
    if (::rename(temp.c_str(), name.c_str()) == 0) {
      PruneCrashReports(folder, base);
      return name;
    }
    const int renameErr = errno;
    ::unlink(temp.c_str());
    RaiseErrno("Cannot write the crash report \"" + name + "\"", renameErr);
  }
}

}  // namespace quillane
