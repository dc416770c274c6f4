/*
 * Stores exceptions through TExceptionHandler, reads the report files back as text lines and
 * matches them against patterns; two tests also call BuildCrashReportLines directly and need no
 * file for that. TCrashReportFolder comes first in a test that writes reports, because it
 * redirects the user's data folder and sets a build date that lets reports be written. The
 * handler, the providers and the toolkit name are process-wide state, so tests that set a provider
 * or the toolkit clear it again at their end. Tests that check the error counter expect it to
 * start from zero.
 */
#include "runtime/diagnostics/crash_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "crash_report_test_support.h"
#include "platform/md5.h"
#include "platform/system_facts.h"
#include "runtime/services/system_utils.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::HasLine;
using testing::HasLineStarting;
using testing::TCrashReportFolder;

using testing::kDatePattern;
using testing::kTimePattern;
using testing::WildMatch;

TEST(CrashReport, FileHoldsEverySectionInOrder) {
  TCrashReportFolder folder;
  TExceptionHandler::StoreInfo("Quillane", "Initialize");
  // Three values under one key end up as a single info line that shows the last value, the count
  // [3] and two dates. A key stored once, like the one above, shows one date and no count.
  TExceptionHandler::StoreInfo("FileOpen.Font", "a.ttf");
  TExceptionHandler::StoreInfo("FileOpen.Font", "b.ttf");
  TExceptionHandler::StoreInfo("FileOpen.Font", "c.ttf");
  // The CR LF inside the message has to come out as a line break in the report, giving two lines
  // under "- Message -".
  TExceptionHandler::StoreException("Something failed\r\nin two lines");

  const auto reports = folder.Reports();
  ASSERT_EQ(reports.size(), 1u);
  // The leading "*" takes up the temporary folder; the digits are eight, six and three in number,
  // matching the names that the pruning test makes by hand.
  EXPECT_TRUE(WildMatch(reports[0], "*/Orvanta/Errors/Quillane ######## ###### ###.dat")) << reports[0];
  const std::string bytes = testing::ReadWholeFile(reports[0]);
  // Two bytes of byte order mark and four for a final CR LF are the least a report can hold;
  // without this check the subtraction below could wrap.
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // Each UTF-16 unit is two bytes, low byte first, so CR LF takes four. The explicit length is
  // needed because the literal contains zero bytes.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4));

  const std::vector<std::string> lines = TCrashReportFolder::Lines(reports[0]);
  // Each pattern matches a later line than the one before it.
  const std::string date = kDatePattern;
  // Host-dependent values are left to wildcards, while the paths and the hash are computed here
  // from the running program. "Locale*" accepts both the single "Locale" line and the separate
  // lines used when user and system locale differ.
  const std::vector<std::string> expected = {
      "- Computer and Operating System -",
      "System       : *",
      "Home Folder  : /* on /* (*)",
      "Total Disk   : #* *",
      "Free Disk    : #* *",
      "Up Time      : #* seconds",
      "Locale*: *",
      "Monitors     : 0",
      "",
      "- Application -",
      "Name         : Quillane (64-bit)",
      "Version      : 9.0.#*.#*",
      "Path         : " + TSystemUtils::AppFileName(),
      "Module Path  : " + TSystemUtils::ModuleFileName(),
      "Hash         : " + Md5OfFile(TSystemUtils::AppFileName()),
      "Build date   : " + date,
      "State        : -",
      "Start Date   : " + date,
      "Up Time      : #* seconds",
      "",
      "- Error -",
      "Date         : " + date,
      "Address      : 0000000000000000",
      "Source       : 1",
      "Thread       : Main %%%%%%%%",
      "Error Count  : 1",
      "",
      "- Message -",
      "Something failed",
      "in two lines",
      "",
      "Additional Call Stack Information:",
      "GetCallStackMadExcept:",
      "?*",
      "",
      "- Threads -",
      "%%%%%%%% : Main - *",
      "",
      "- Info -",
      "Quillane: Initialize (" + date + ")",
      "FileOpen.Font: c.ttf (" + date + " - [3] - " + date + ")",
  };
  // Each pattern matches a later line than the one before it.
  size_t at = 0;
  // The index only moves forward, so lines between two matches are skipped without failing. "?*"
  // is handled here and not by WildMatch: it stands for the next non-empty line, since the call
  // stack text varies.
  for (const auto& pattern : expected) {
    while (at < lines.size() && !(pattern == "?*" ? !lines[at].empty() : WildMatch(lines[at], pattern))) ++at;
    ASSERT_LT(at, lines.size()) << "no line matches \"" << pattern << "\" in order";
    // Steps past the matched line, so that a repeated pattern such as "Up Time" needs a second
    // line of its own.
    ++at;
  }
  EXPECT_EQ(at, lines.size());  // the info lines end the report
  // Lines that appear only under their conditions.
  EXPECT_FALSE(HasLineStarting(lines, "Form         : "));
  EXPECT_FALSE(HasLineStarting(lines, "Debugger     : "));
  EXPECT_FALSE(HasLine(lines, "- DBLock Items -"));
  EXPECT_FALSE(HasLine(lines, "- Track Items -"));
  // This system's facts, not another's words.
  for (const std::string& line : lines)
    for (const char* foreign : {"Disk C", "Invariant Language", "MainVCL"})
      EXPECT_EQ(line.find(foreign), std::string::npos) << line;
}

TEST(CrashReport, LocalesAndTheToolkitAsThisSystemNamesThem) {
  const char* saved = std::getenv("LC_ALL");
  // Copied at once, because a later setenv may invalidate the pointer getenv returned. After this
  // the pointer serves only to tell an unset variable from an empty one.
  const std::string savedValue = saved != nullptr ? saved : "";
  const std::string system = SystemLocaleName();
  SetCrashReportToolkit("Qt 6.4.2 (offscreen)");
  for (const auto& [locale, shown] : {std::pair<std::string, std::string>{"C", "C"},
                                      {"de_DE.UTF-8", "de_DE.UTF-8 - German (Germany)"},
                                      {"xx_YY.UTF-8", "xx_YY.UTF-8"}}) {
    ::setenv("LC_ALL", locale.c_str(), 1);
    const std::vector<std::string> lines = BuildCrashReportLines({});
    // The report has one "Locale" line when the system locale is unknown or equals the user's, and
    // a "Locale User" line otherwise, so the expected label depends on the machine. A locale
    // without a known language name, such as xx_YY, is shown by its code alone.
    if (system.empty() || system == locale)
      EXPECT_TRUE(HasLine(lines, "Locale       : " + shown)) << locale;
    else
      EXPECT_TRUE(HasLine(lines, "Locale User  : " + shown)) << locale;
    EXPECT_TRUE(HasLine(lines, "Toolkit      : Qt 6.4.2 (offscreen)"));
  }
  // An empty name removes the line and also undoes the setting for later tests.
  SetCrashReportToolkit("");
  EXPECT_FALSE(HasLineStarting(BuildCrashReportLines({}), "Toolkit "));
  if (saved != nullptr)
    ::setenv("LC_ALL", savedValue.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

TEST(CrashReport, TheFolderKeepsTheNewestReportsOfTheProgram) {
  TCrashReportFolder folder;
  std::filesystem::create_directories(folder.Folder());
  // Older reports than any new one, some with their upload markers, and a
  // report of another program, which stays.
  auto old = [&folder](size_t aIndex) {
    // Pads the index to three digits, so 7 becomes "007" and name order equals age order. The
    // index must stay below 1000, or the unsigned subtraction would wrap.
    return folder.Folder() + "Quillane 20200101 000000 " + std::string(3 - std::to_string(aIndex).size(), '0') +
           std::to_string(aIndex) + ".dat";
  };
  // Five files above the limit plus the new report make six too many, hence the bound of 6 in the
  // checks below.
  const size_t written = kKeptCrashReports + 5;
  for (size_t i = 0; i < written; ++i) {
    std::ofstream(old(i)) << "old";
    // Only even indices get a marker, so pruning is tried on reports with and without one.
    if (i % 2 == 0) std::ofstream(std::filesystem::path(old(i)).replace_extension(".prd").string()) << "1";
  }
  const std::string other = folder.Folder() + "Other 20190101 000000 000.dat";
  // Its 2019 date sorts before the others by time, so it would be the first to go if pruning
  // ignored the program name.
  std::ofstream(other) << "other";

  const std::string name = SaveCrashReport({"new"});
  const std::vector<std::string> reports = folder.Reports();
  // The limit includes the new report: kKeptCrashReports - 1 old ones, the new one and the other
  // program's file.
  ASSERT_EQ(reports.size(), kKeptCrashReports + 1);  // the other program's too
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_TRUE(std::filesystem::exists(other));
  // The six oldest went, with their markers.
  for (size_t i = 0; i < written; ++i) {
    EXPECT_EQ(std::filesystem::exists(old(i)), i >= 6) << i;
    if (i % 2 == 0) {
      EXPECT_EQ(std::filesystem::exists(std::filesystem::path(old(i)).replace_extension(".prd")), i >= 6) << i;
    }
  }
}

TEST(CrashReport, LinesOfTheUserInterfaceAndItsState) {
  TCrashReportFolder folder;
  SetMonitorProvider([] { return std::vector<TMonitorInfo>{{0, true, 96}, {1, false, 144}}; });
  SetActiveUiProvider([] {
    TActiveUiInfo ui;
    ui.HasForm = true;
    ui.FormClass = "TMainForm";
    ui.FormName = "MainForm";
    ui.FormMonitor = 1;
    ui.HasControl = true;
    ui.ControlClass = "TButton";
    ui.ControlName = "btnGenerate";
    return ui;
  });
  TExceptionHandler::SetApplicationState(TApplicationState::asRunning);
  // Goes through the frozen path, which the report shows as source 6, where StoreException gives 1
  // in the section test.
  TExceptionHandler::StoreFrozenException("frozen");
  // Replaces the working provider between the two reports, so that only the second one meets the
  // failure.
  SetActiveUiProvider([]() -> TActiveUiInfo { throw std::runtime_error("the form is gone"); });
  TExceptionHandler::SetApplicationState(TApplicationState::asTerminating);
  TExceptionHandler::StoreException("second");

  const auto reports = folder.Reports();
  ASSERT_EQ(reports.size(), 2u);
  std::vector<std::string> first = TCrashReportFolder::Lines(reports[0]);
  std::vector<std::string> second = TCrashReportFolder::Lines(reports[1]);
  // Tells the reports apart by their message, so the checks do not depend on how the two file
  // names sort.
  if (HasLine(first, "second")) std::swap(first, second);
  const std::vector<std::string> monitors = {"Monitors     : 2", "Monitor 0 [Primary]", "- PixelsPerInch 96",
                                             "Monitor 1", "- PixelsPerInch 144"};
  // std::search finds only an unbroken run, so the lines must be adjacent and in this order,
  // unlike the pattern walk in the section test.
  auto it = std::search(first.begin(), first.end(), monitors.begin(), monitors.end());
  EXPECT_NE(it, first.end());
  const std::vector<std::string> ui = {"Form         : TMainForm (MainForm)", "Monitor      : 1",
                                       "Control      : TButton (btnGenerate)"};
  EXPECT_NE(std::search(first.begin(), first.end(), ui.begin(), ui.end()), first.end());
  EXPECT_TRUE(HasLine(first, "State        : Running"));
  EXPECT_TRUE(HasLine(first, "Source       : 6"));
  // A form that cannot be read leaves its lines out and nothing else.
  EXPECT_FALSE(HasLineStarting(second, "Form "));
  EXPECT_FALSE(HasLineStarting(second, "Control "));
  EXPECT_TRUE(HasLine(second, "State        : Terminated"));
  EXPECT_TRUE(HasLine(second, "Error Count  : 2"));
  SetMonitorProvider(nullptr);
  SetActiveUiProvider(nullptr);
}

TEST(CrashReport, CallStackBlockOnlyAboveSixtyFourCharacters) {
  TCrashReportInput input;
  struct Case {
    std::string Stack;
    bool Block;
  };
  const std::string prefix = "GetCallStackMadExcept:\r\n";  // 24 characters
  const Case cases[] = {
      {prefix + std::string(40, 'x'), false},  // 64
      {prefix + std::string(41, 'x'), true},   // 65
      {prefix + "*Failed*", false},
      // Counted in UTF-16 units: 20 characters of two bytes each are 20 units.
      {prefix + std::string(20, 'x') + [] {
         // The sum is 24 + 20 + 20 = 64 units, just at the limit, while the UTF-8 text has 84
         // bytes. Counting bytes would wrongly produce the block.
         std::string s;
         for (int i = 0; i < 20; ++i) s += "\xC3\xA9";
         return s;
       }(),
       false},
  };
  for (const auto& c : cases) {
    input.StackText = c.Stack;
    const auto lines = BuildCrashReportLines(input);
    EXPECT_EQ(HasLine(lines, "Additional Call Stack Information:"), c.Block) << c.Stack;
    // BuildCrashReportLines keeps the stack text as one element with its CR LF inside; it splits
    // into separate lines only when a written file is read back.
    EXPECT_EQ(HasLine(lines, c.Stack), c.Block);
  }

  // A failing stack source gives "*Failed*", which is too short for the block.
  TCrashReportFolder folder;
  TExceptionHandler::SetCallStackProvider([]() -> std::string { throw std::runtime_error("no stack"); });
  TExceptionHandler::StoreException("no stack here");
  const auto lines = folder.OnlyReportLines();
  EXPECT_FALSE(HasLine(lines, "Additional Call Stack Information:"));
  EXPECT_TRUE(HasLine(lines, "no stack here"));
  TExceptionHandler::SetCallStackProvider(nullptr);
}

TEST(CrashReport, AtMostTenReportsEachWithItsOwnName) {
  TCrashReportFolder folder;
  // One more than the limit: the eleventh call still raises the counter but writes no file.
  for (int i = 0; i < 11; ++i) TExceptionHandler::StoreException("report " + std::to_string(i + 1));
  const auto reports = folder.Reports();
  ASSERT_EQ(reports.size(), 10u);  // written within a few milliseconds, none replaced another
  EXPECT_EQ(TExceptionHandler::ReportCounter(), 11u);
  bool sawTenth = false;
  for (const auto& r : reports) sawTenth |= HasLine(TCrashReportFolder::Lines(r), "Error Count  : 10");
  EXPECT_TRUE(sawTenth);
  // Nothing temporary is left beside them.
  size_t entries = 0;
  // Counts every directory entry, whereas Reports() sees only the .dat files and would miss a
  // leftover temporary one.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.Folder())) ++entries;
  EXPECT_EQ(entries, 10u);
}

TEST(CrashReport, OutdatedBuildsWriteNothingAndCountNothing) {
  TCrashReportFolder folder;
  // Overrides the date set by the folder helper, so it has to come after it. The offsets 101 and
  // 99 lie on either side of the age limit.
  TExceptionHandler::SetBuildDate(TExceptionHandler::StartTime() - 101);
  TExceptionHandler::StoreException("too old");
  // Reports() returns an empty list even if the folder was never created, because it passes an
  // error code to the directory iterator.
  EXPECT_TRUE(folder.Reports().empty());
  EXPECT_EQ(TExceptionHandler::ReportCounter(), 0u);
  TExceptionHandler::SetBuildDate(TExceptionHandler::StartTime() - 99);
  TExceptionHandler::StoreException("young enough");
  EXPECT_EQ(folder.Reports().size(), 1u);
  EXPECT_EQ(TExceptionHandler::ReportCounter(), 1u);
}

TEST(CrashReport, DatabaseLocksAndUnregisteredThreads) {
  TCrashReportFolder folder;
  // The flag appears in the report as W for true and R for false.
  TExceptionHandler::BeginDBLock("fonts", true);
  TExceptionHandler::BeginDBLock("names", false);
  // Ending a lock leaves its item in the report, marked for deletion, so both are listed below,
  // the later one first.
  EXPECT_TRUE(TExceptionHandler::EndDBLock("names"));
  // Joining at once makes sure the report is complete before it is read.
  std::thread([] { TExceptionHandler::StoreException("from a worker"); }).join();
  const auto lines = folder.OnlyReportLines();
  auto header = std::find(lines.begin(), lines.end(), "- DBLock Items -");
  ASSERT_NE(header, lines.end());
  // Guarantees that the two item lines after the header exist before they are dereferenced.
  ASSERT_GE(lines.end() - header, 3);
  EXPECT_EQ(*(header - 1), "");
  const std::string item = "%%%%%%%% : ";
  const std::string time = kTimePattern;
  EXPECT_TRUE(WildMatch(*(header + 1), item + "names (" + time + ") R -  [Marked For Deletion] since " + time))
      << *(header + 1);
  EXPECT_TRUE(WildMatch(*(header + 2), item + "fonts (" + time + ") W -  [Active]")) << *(header + 2);
  // The worker is not in the thread registry: no thread line.
  EXPECT_FALSE(HasLineStarting(lines, "Thread       :"));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
