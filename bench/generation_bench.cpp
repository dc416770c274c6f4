// Template to font: the whole worker on one completed "Basic Character Set"
// page at 300 dpi, every character cell written with its letter (DejaVu Sans
// drawn by FreeType) and a hook across the signature span, scanned with a
// fixed distortion and read from a PNG file, as the generation dialog runs
// it (automatic threshold, no filter) but without the pause after each cell.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "font/container/font_container.h"
#include "platform/image_codecs.h"
#include "templates/built_in_templates.h"
#include "templates/support/generation_run.h"
#include "templates/tracing_support.h"

namespace quillane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kScanSeed = 7;

// The scanned page, written once to a temporary PNG file.
class TPageFile {
 public:
  TPageFile() {
    fTemplate = CreateBuiltInTemplate(0);
    test_support::TTemplatePageGenerator generator(*fTemplate, 1, 300);
    const int32_t signatureRow = fTemplate->TableRows - 1;
    for (int32_t row = 0; row < fTemplate->TableRows; ++row)
      for (int32_t column = 0; column < fTemplate->TableColumns; ++column) {
        const int32_t part = fTemplate->PartOfSignature(1, column, row);
        if (part == 0) generator.AddShape(column, signatureRow, test_support::TShapeKind::Hook);
        if (part >= 0) continue;
        const int32_t codepoint = TemplateCellCodepoint(*fTemplate, 1, column, row);
        if (codepoint >= 0) generator.AddLetter(column, row, codepoint);
      }
    const TBitmap32 scan = test_support::TTemplatePageGenerator::Distort(
        generator.Render(), test_support::TScanDistortion::FromSeed(kScanSeed));
    fFileName = (std::filesystem::temp_directory_path() / ("quillane-generation-bench-" +
                                                           std::to_string(::getpid()) + ".png"))
                    .string();
    WriteFileBytes(fFileName, EncodePng(scan));
  }
  ~TPageFile() {
    std::error_code ignored;
    std::filesystem::remove(fFileName, ignored);
  }
  TPageFile(const TPageFile&) = delete;
  TPageFile& operator=(const TPageFile&) = delete;

  const TFontTemplate& Template() const { return *fTemplate; }
  const std::string& FileName() const { return fFileName; }

 private:
  std::unique_ptr<TFontTemplate> fTemplate;
  std::string fFileName;
};

const TPageFile& PageFile() {
  static const TPageFile file;
  return file;
}

double Seconds(Clock::duration aDuration) { return std::chrono::duration<double>(aDuration).count(); }

void BM_TemplateToFont(benchmark::State& aState) {
  if (!std::filesystem::exists(tracing_test::DejaVuSansPath())) {
    aState.SkipWithError("DejaVu Sans (fonts-dejavu-core) is not installed");
    return;
  }
  const TPageFile& page = PageFile();
  // Every report goes through, as the dialog would see them were the
  // worker slow.
  test_support::TSteppingClock clock(1000);
  double page_seconds = 0;
  double cell_seconds = 0;
  double finish_seconds = 0;
  int64_t cells = 0;
  int32_t glyphs = 0;
  bool failed = false;
  for (auto _ : aState) {
    TFontContainer font;
    font.Init(false, 0);
    Clock::time_point firstCell{}, spots{}, finished{};
    int32_t traced = 0;
    test_support::TGenerationOptions options;
    options.AfterEvent = [&](TTemplateToFontThread&, const test_support::TGenerationEvents& aEvents) {
      const auto now = Clock::now();
      if (aEvents.Finished > 0 && finished == Clock::time_point{}) finished = now;
      if (aEvents.Progress.empty()) return;
      const std::string& text = aEvents.Progress.back().Text;
      if (text == "Processing individual characters" || text == "Processing signature") {
        if (firstCell == Clock::time_point{}) firstCell = now;
      } else if (text == "Removing unwanted spots" && spots == Clock::time_point{}) {
        spots = now;
        traced = aEvents.Cells;
      }
    };
    const auto start = Clock::now();
    const test_support::TGenerationEvents events =
        test_support::RunGeneration(font, page.Template(), nullptr, {page.FileName()}, options);
    const auto end = Clock::now();
    if (events.Finished != 1 || !events.Errors.empty()) {
      failed = true;
      break;
    }
    page_seconds += Seconds(end - start);
    cell_seconds += Seconds(spots - firstCell);
    finish_seconds += Seconds(finished - spots);
    cells += traced;
    glyphs = font.GlyphCount();
  }
  if (failed) {
    aState.SkipWithError("the worker did not finish the page");
    return;
  }
  const double runs = static_cast<double>(aState.iterations());
  // Milliseconds.
  aState.counters["time_per_page"] = 1000 * page_seconds / runs;
  aState.counters["time_per_cell"] = cells == 0 ? 0 : 1000 * cell_seconds / static_cast<double>(cells);
  aState.counters["finish_time"] = 1000 * finish_seconds / runs;
  aState.counters["glyphs"] = glyphs;
  aState.counters["cells"] = static_cast<double>(cells) / runs;
}
BENCHMARK(BM_TemplateToFont)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillane

BENCHMARK_MAIN();
