// What the steps that finish a generated font (spot removal and smoothing,
// case mappings and diacritics, naming, style and metrics) work with: the
// font and its template, the names the user chose, the cell filter, the
// settings as they were when the generation began, and the worker's stop
// test and progress report. The template-to-font worker makes one for its
// run; a test makes one without a worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "font/primitives/font_records.h"
#include "rtl/datetime.h"
#include "templates/cell_extraction.h"

namespace quillane {

class TAppSettings;
class TFontContainer;
class TFontTemplate;

// Where a run's progress reports stand: the first page is read and its frame
// found below kGenerationCellsPercent, the cells of all pages go from there
// to kGenerationCellsEndPercent, the finishing steps follow and the optical
// metrics go from kGenerationMetricsPercent to 100.
inline constexpr int32_t kGenerationCellsPercent = 10;
inline constexpr int32_t kGenerationCellsEndPercent = 45;
inline constexpr int32_t kGenerationMetricsPercent = 50;

// The settings the generation reads, copied on the main thread when the
// worker is created, so that the worker never reads the settings object.
struct TFontGenerationSettings {
  // Percent.
  double FontGenerationScale = 100.0;
  bool IncludePredefinedDiacriticalMarks = true;
  std::string FontTrademark;
  std::string FontDesigner;
  std::string FontDesignerLink;
  std::string FontLicenseAgreement;
  std::string FontLicenseAgreementLink;
  int32_t NumberOfStoredFonts = 0;

  static TFontGenerationSettings From(const TAppSettings& aSettings);
};

struct TFontGenerationContext {
  TFontContainer* FontContainer = nullptr;
  const TFontTemplate* FontTemplate = nullptr;
  std::string FontName;
  TFontSubfamilyStyle FontStyle = fsfsRegular;
  std::string Copyright;
  TSmoothType Filter = stNone;
  TFontGenerationSettings Settings;
  // True once the run is to stop: the worker was terminated or reported an
  // error. Empty: never.
  std::function<bool()> StopTest;
  // (text, percentage) to the user, throttled by the worker. Empty: nowhere.
  std::function<void(const std::string&, int32_t)> ProgressReport;

  // Today's date and the random digit of the font's serial for its names.
  // Empty: the clock and a random digit.
  std::function<TDateTime()> Today;
  std::function<int32_t()> RandomDigit;

  bool Stopped() const { return StopTest && StopTest(); }
  void Progress(const std::string& aText, int32_t aPercentage) const {
    if (ProgressReport) ProgressReport(aText, aPercentage);
  }
};

}  // namespace quillane
