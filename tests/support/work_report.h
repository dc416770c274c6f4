// The work real inputs take of their operations' budgets, for calibrating
// the work meter. While a TWorkReport lives, every bounded operation that
// closes is noted under the name of the step the test is at ("import",
// ".woff2", "project load"), and with QUILLANE_WORK_REPORT=<file> appended
// to that file as a line of tab-separated fields: step, input, size, units,
// budget, units per byte, memory, memory budget, then the count of each
// kind of work.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/lookups/io/table_optimizer.h"
#include "rtl/streams.h"
#include "rtl/work_meter.h"
#include "runtime/settings/application_settings.h"

namespace quillane::testing_support {

struct TWorkRecord {
  std::string Step;
  std::string Input;
  int64_t Size = 0;
  int64_t Units = 0;
  int64_t Budget = 0;
  int64_t Memory = 0;  // judged against MemoryBudget: less what steps held within their admissions
  int64_t MemoryBudget = 0;
  std::array<int64_t, wkKindCount> Counts{};
  double Seconds = 0;
  int64_t PeakMemory = 0;  // all the operation held at its peak
};

inline double ThreadSecondsNow() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

class TWorkReport {
 public:
  // The file named by QUILLANE_WORK_REPORT; "" when unset.
  static std::string File() {
    const char* file = std::getenv("QUILLANE_WORK_REPORT");
    return file != nullptr ? file : "";
  }

  explicit TWorkReport(std::string aInput) : fInput(std::move(aInput)) {
    fStarted = ThreadSecondsNow();
    Current() = this;
    TWorkMeter::SetCloseHook(Record);
  }
  ~TWorkReport() {
    TWorkMeter::SetCloseHook(nullptr);
    Current() = nullptr;
    const std::string file = File();
    if (file.empty() || fRecords.empty()) return;
    std::ofstream out(file, std::ios::app);
    for (const TWorkRecord& record : fRecords) {
      out << record.Step << '\t' << record.Input << '\t' << record.Size << '\t' << record.Units << '\t'
          << record.Budget << '\t' << static_cast<double>(record.Units) / static_cast<double>(std::max<int64_t>(1, record.Size))
          << '\t' << record.Memory << '\t' << record.MemoryBudget;
      for (const int64_t count : record.Counts) out << '\t' << count;
      out << '\t' << record.Seconds << '\n';
    }
  }
  TWorkReport(const TWorkReport&) = delete;
  TWorkReport& operator=(const TWorkReport&) = delete;

  // The step the operations closing from now on belong to.
  void Step(std::string aStep) {
    fStep = std::move(aStep);
    fStarted = ThreadSecondsNow();
  }
  const std::vector<TWorkRecord>& Records() const { return fRecords; }

  // Every operation above a quarter of its work or memory budget, a line
  // each.
  std::string OverAQuarter() const {
    std::string problems;
    for (const TWorkRecord& record : fRecords) {
      if (4 * record.Units > record.Budget)
        problems += record.Input + " " + record.Step + ": " + std::to_string(record.Units) +
                    " work units of a budget of " + std::to_string(record.Budget) + "\n";
      if (4 * record.Memory > record.MemoryBudget)
        problems += record.Input + " " + record.Step + ": " + std::to_string(record.Memory) +
                    " bytes of a memory budget of " + std::to_string(record.MemoryBudget) + "\n";
    }
    return problems;
  }

 private:
  static TWorkReport*& Current() {
    thread_local TWorkReport* current = nullptr;
    return current;
  }
  static void Record(const TWorkMeter& aMeter) {
    TWorkReport* report = Current();
    if (report == nullptr) return;
    // (A web save's read-back of the font it wrote is part of the save.)
    TWorkRecord record{report->fStep,
                       report->fInput,
                       aMeter.Size(),
                       aMeter.Units(),
                       aMeter.Budget(), aMeter.JudgedMemory(), aMeter.MemoryBudget(), {}};
    for (int kind = 0; kind < wkKindCount; ++kind) record.Counts[kind] = aMeter.Count(static_cast<TWorkKind>(kind));
    record.Seconds = ThreadSecondsNow() - report->fStarted;
    record.PeakMemory = aMeter.Memory();
    report->fRecords.push_back(std::move(record));
  }

  std::string fInput;
  std::string fStep = "?";
  double fStarted = 0;
  std::vector<TWorkRecord> fRecords;
};

// aOperation, which opens one bounded operation, run under a counting meter:
// the error its budget raised ("" when it ran to its end), its record, and
// the counting meter's figures (all it counted, up to the charge that spent
// the budget).
struct TBoundedRun {
  std::string Error;
  TWorkRecord Operation;
  int64_t Units = 0;
  int64_t Memory = 0;
  std::array<int64_t, wkKindCount> Counts{};
};

inline TBoundedRun RunBounded(const std::function<void()>& aOperation) {
  TBoundedRun run;
  TWorkMeter counting(TWorkMeter::Unbounded());
  {
    TWorkReport report("run");
    try {
      aOperation();
    } catch (const EWorkBudgetSpent& e) {
      run.Error = e.what();
    }
    if (!report.Records().empty()) run.Operation = report.Records().back();
  }
  run.Units = counting.Units();
  run.Memory = counting.JudgedMemory();
  for (int kind = 0; kind < wkKindCount; ++kind) run.Counts[kind] = counting.Count(static_cast<TWorkKind>(kind));
  return run;
}

// What a bounded run that read a hostile file must show: refused by its
// budget ("The font needs more work|memory than its size allows", with the
// step that spent it)
// after no more than it allows (one charge past it at most), or, when
// aRefused is false, read whole within a quarter of its budgets.
inline void ExpectBoundedRun(const TBoundedRun& aRun, bool aRefused) {
  const TWorkRecord& operation = aRun.Operation;
  EXPECT_GT(operation.Budget, 0) << "no bounded operation closed";
  EXPECT_LE(aRun.Units, operation.Budget + operation.Budget / 100);
  EXPECT_LE(aRun.Memory, operation.MemoryBudget + operation.MemoryBudget / 100);
  if (aRefused) {
    EXPECT_EQ(aRun.Error.rfind("The font needs more ", 0), 0u) << aRun.Error;
    EXPECT_NE(aRun.Error.find(" than its size allows"), std::string::npos) << aRun.Error;
  } else {
    EXPECT_EQ(aRun.Error, "");
    EXPECT_LE(4 * aRun.Units, operation.Budget);
    EXPECT_LE(4 * aRun.Memory, operation.MemoryBudget);
  }
}

// aFont saved as the program saves it, each save a step of aReport: as
// .ttf and (unless it has axes) .otf, and as .woff and .woff2, files in
// aFolder named aStem; then its project, saved and loaded again (the load
// is the step). Layout too large for its offsets unpacked is packed, as the
// save's message asks. The errors, a line each.
inline std::string SaveInEveryFormat(TFontContainer& aFont, TWorkReport& aReport, const std::string& aFolder,
                                     const std::string& aStem) {
  std::string errors;
  const auto save = [&](const char* aExtension, bool aCFF, TFontDestination aDestination, int32_t aWOFF) {
    aReport.Step(aExtension);
    TCustomTTFExportOptions options;
    options.ExportAsCFF = aCFF;
    options.FontDestination = aDestination;
    options.WOFFVersions = aWOFF;
    options.ExistingFiles = efaOverwrite;
    const std::string file = aFolder + "/" + aStem + (aCFF ? ".otf" : ".ttf");
    TAppSettings& settings = AppSettings();
    const bool packing = settings.FontExportCompressOTLF;
    try {
      try {
        TOpenTypeExporter(aFont, options, nullptr).ExportToFile(file);
      } catch (const TableOptimizerOffsetException&) {
        if (packing) throw;
        settings.FontExportCompressOTLF = true;
        TOpenTypeExporter(aFont, options, nullptr).ExportToFile(file);
      }
    } catch (const std::exception& e) {
      errors += std::string(aExtension) + ": " + e.what() + "\n";
    }
    settings.FontExportCompressOTLF = packing;
  };
  save(".ttf", false, fdDesktop, 0);
  if (!aFont.IsVariable()) save(".otf", true, fdDesktop, 0);
  save(".woff", false, fdWeb, 1);
  save(".woff2", false, fdWeb, 2);
  try {
    TMemoryStream project;
    aReport.Step("project save");
    aFont.SaveToProjectStreamEx(project);
    project.SetPosition(0);
    aReport.Step("project load");
    TFontContainer loaded;
    loaded.LoadFromProjectStreamEx(project);
  } catch (const std::exception& e) {
    errors += std::string("project: ") + e.what() + "\n";
  }
  return errors;
}

}  // namespace quillane::testing_support
