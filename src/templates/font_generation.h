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
#include <vector>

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

// A cell of the run that had a character and ink in it, kept so that one
// which held writing but gave no glyph can be named to the person.
struct TGeneratedCell {
  int32_t Codepoint = -1;
  bool Signature = false;
  // Its pixels darker than the page's threshold (CountCellDarkPixels).
  int64_t DarkPixels = 0;
  // The glyph units one pixel of the cell became.
  double UnitsPerPixel = 0;
  // The glyph its trace made, or -1 when it gave none (the trace was
  // refused, or the cell was emptied before or while it was traced).
  int32_t GlyphIndex = -1;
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

  // The cells traced so far with a character and any ink, in cell order.
  std::vector<TGeneratedCell> Cells;

  // Today's date and the random digit of the font's serial for its names.
  // Empty: the clock and a random digit.
  std::function<TDateTime()> Today;
  std::function<int32_t()> RandomDigit;

  bool Stopped() const { return StopTest && StopTest(); }
  void Progress(const std::string& aText, int32_t aPercentage) const {
    if (ProgressReport) ProgressReport(aText, aPercentage);
  }
};

// The page pixels of the cell's inner quadrilateral (the caption band and
// the band along the grid lines left out) whose luminance is below
// aThreshold: its ink as the page's threshold sees it, before any filter.
int64_t CountCellDarkPixels(const TBitmap32& aPage, const TCellGeometry& aGeometry, int32_t aThreshold);

// One warning naming every cell of aContext.Cells that held writing but gave
// no glyph, and what the font shows for each of its characters instead:
// "The cells of g and the signature held writing but gave no glyph; g uses
// the glyph of G". A cell holds writing when its dark pixels are more than
// the largest spot spot removal deletes from every glyph: a square as wide
// as the writer's stroke (measured as spot removal measures it, on f, C, m
// and Z, else on the first glyphs written), so a blank cell with scanner
// specks stays silent. Call it once the case mappings and marks are added,
// before the glyphs are sorted.
void WarnOfWrittenCellsWithoutGlyph(TFontGenerationContext& aContext);

}  // namespace quillane
