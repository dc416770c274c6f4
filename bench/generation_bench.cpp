// Template to font: the whole worker on completed template pages at 300 dpi,
// every character cell written with its letter (DejaVu Sans drawn by
// FreeType) and a hook across the signature span, scanned with a fixed
// distortion and read from PNG files, as the generation dialog runs it
// (automatic threshold, no filter) but without the pause after each cell.
// Three templates: "Basic Character Set" (one page), "Basic and Extended
// Characters" (two pages) and a custom template of three pages made as the
// template editor makes a new one. The one page also with the cell of B
// shaded over with pencil noise, lightly (15 % of its pixels) or densely
// (50 %). Then Add Kerning on the generated fonts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/unicode/font_data_startup.h"
#include "font/container/unicode/global_font_data.h"
#include "font/layout/model/feature_set.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/kerning/optical_kerning_thread.h"
#include "platform/image_codecs.h"
#include "runtime/threads/main_thread_queue.h"
#include "templates/built_in_templates.h"
#include "templates/font_finishing.h"
#include "templates/metrics/optical_metrics.h"
#include "templates/support/generation_run.h"
#include "templates/tracing_support.h"
#include "process_figures.h"

namespace quillane {
namespace {

using bench::PeakMemoryMiB;
using bench::ProcessCpuSeconds;
using bench::ResetPeakMemory;

using Clock = std::chrono::steady_clock;

constexpr uint32_t kScanSeed = 7;
constexpr double kDpi = 300;
// The written cell a noisy page shades over.
constexpr int32_t kNoisyCodepoint = 'B';

// A template of the three pages: a new template of the editor (10 x 11
// cells, a signature) with Basic Latin, Latin-1 and Latin Extended-A.
std::unique_ptr<TFontTemplate> ThreePageTemplate() {
  auto t = std::make_unique<TFontTemplate>();
  t->SetName("Three Pages");
  for (int32_t c = 0x21; c <= 0x7E; ++c) t->Characters().Add(c);
  for (int32_t c = 0xA1; c <= 0x17F; ++c)
    if (c != 0xAD) t->Characters().Add(c);
  t->SignatureCodepoint = 94;
  return t;
}

std::unique_ptr<TFontTemplate> TemplateOfPages(int32_t aPages) {
  return aPages == 3 ? ThreePageTemplate() : CreateBuiltInTemplate(aPages - 1);
}

// The scanned pages of a template, written once to temporary PNG files.
class TPageFiles {
 public:
  // aNoise: the percentage of the noisy cell's pixels the noise darkens, 0
  // for a page without it.
  TPageFiles(int32_t aPages, double aDpi, int32_t aNoise) : fTemplate(TemplateOfPages(aPages)) {
    for (int32_t page = 1; page <= fTemplate->NumPages(); ++page) {
      test_support::TTemplatePageGenerator generator(*fTemplate, page, aDpi);
      const int32_t signatureRow = fTemplate->TableRows - 1;
      for (int32_t row = 0; row < fTemplate->TableRows; ++row)
        for (int32_t column = 0; column < fTemplate->TableColumns; ++column) {
          const int32_t part = fTemplate->PartOfSignature(page, column, row);
          if (part == 0) generator.AddShape(column, signatureRow, test_support::TShapeKind::Hook);
          if (part >= 0) continue;
          const int32_t codepoint = TemplateCellCodepoint(*fTemplate, page, column, row);
          if (codepoint >= 0) generator.AddLetter(column, row, codepoint);
        }
      int32_t noisyColumn = 0;
      int32_t noisyRow = 0;
      if (aNoise > 0 && test_support::CellOfCodepoint(*fTemplate, kNoisyCodepoint, noisyColumn, noisyRow, page))
        generator.AddNoise(noisyColumn, noisyRow, aNoise / 100.0);
      const TBitmap32 scan = test_support::TTemplatePageGenerator::Distort(
          generator.Render(), test_support::TScanDistortion::FromSeed(kScanSeed + static_cast<uint32_t>(page) - 1));
      fFileNames.push_back((std::filesystem::temp_directory_path() /
                            ("quillane-generation-bench-" + std::to_string(::getpid()) + "-" +
                             std::to_string(aPages) + "-" + std::to_string(static_cast<int32_t>(aDpi)) + "-" +
                             std::to_string(aNoise) + "-" + std::to_string(page) + ".png"))
                               .string());
      WriteFileBytes(fFileNames.back(), EncodePng(scan));
    }
  }
  ~TPageFiles() {
    std::error_code ignored;
    for (const std::string& file : fFileNames) std::filesystem::remove(file, ignored);
  }
  TPageFiles(const TPageFiles&) = delete;
  TPageFiles& operator=(const TPageFiles&) = delete;

  const TFontTemplate& Template() const { return *fTemplate; }
  const std::vector<std::string>& FileNames() const { return fFileNames; }

 private:
  std::unique_ptr<TFontTemplate> fTemplate;
  std::vector<std::string> fFileNames;
};

const TPageFiles& PageFiles(int32_t aPages, double aDpi = kDpi, int32_t aNoise = 0) {
  static std::map<std::tuple<int32_t, double, int32_t>, std::unique_ptr<TPageFiles>> files;
  auto& entry = files[{aPages, aDpi, aNoise}];
  if (!entry) entry = std::make_unique<TPageFiles>(aPages, aDpi, aNoise);
  return *entry;
}

// The Unicode data the program loads at start (the metrics and the kerning
// sort letters by script and category).
void EnsureUnicodeData() {
  static const std::unique_ptr<TdmGlobalNon> module = [] {
    auto created = std::make_unique<TdmGlobalNon>();
    LoadBuiltInUnicodeData();
    return created;
  }();
}

double Seconds(Clock::duration aDuration) { return std::chrono::duration<double>(aDuration).count(); }

// The report of each step the worker announces, in the order of the run.
struct TStepTimes {
  std::vector<std::string> Names;
  std::map<std::string, double> Seconds;
  std::map<std::string, double> CpuSeconds;
  void Add(const std::string& aName, double aSeconds, double aCpuSeconds) {
    if (Seconds.find(aName) == Seconds.end()) Names.push_back(aName);
    Seconds[aName] += aSeconds;
    CpuSeconds[aName] += aCpuSeconds;
  }
};

// Runs the worker on the template's pages; false when it did not finish.
bool GenerateFont(TFontContainer& aFont, const TPageFiles& aPages, TStepTimes* aSteps, int64_t* aCells) {
  // Every report goes through, as the dialog would see them were the
  // worker slow.
  test_support::TSteppingClock clock(1000);
  std::string current = "reading and frame";
  Clock::time_point since{};
  double cpuSince = 0;
  bool inCells = false;
  test_support::TGenerationOptions options;
  options.AfterEvent = [&](TTemplateToFontThread&, const test_support::TGenerationEvents& aEvents) {
    if (aEvents.Progress.empty() || aSteps == nullptr) return;
    const std::string& text = aEvents.Progress.back().Text;
    // The cells of every page are one step; reading a further page and
    // finding its frame happen between its cells' reports.
    std::string step = text;
    if (text == "Processing individual characters" || text == "Processing signature") {
      step = "cells";
      inCells = true;
    } else if (inCells && text != "Removing unwanted spots") {
      step = "cells";
    } else if (text == "Removing unwanted spots") {
      inCells = false;
    }
    if (step == current) return;
    const auto now = Clock::now();
    const double cpuNow = ProcessCpuSeconds();
    aSteps->Add(current, Seconds(now - since), cpuNow - cpuSince);
    current = step;
    since = now;
    cpuSince = cpuNow;
  };
  since = Clock::now();
  cpuSince = ProcessCpuSeconds();
  const test_support::TGenerationEvents events =
      test_support::RunGeneration(aFont, aPages.Template(), nullptr, aPages.FileNames(), options);
  if (aSteps != nullptr) aSteps->Add(current, Seconds(Clock::now() - since), ProcessCpuSeconds() - cpuSince);
  if (aCells != nullptr) *aCells += events.Cells;
  return events.Finished == 1 && events.Errors.empty();
}

void BM_TemplateToFont(benchmark::State& aState) {
  if (!std::filesystem::exists(tracing_test::DejaVuSansPath())) {
    aState.SkipWithError("DejaVu Sans (fonts-dejavu-core) is not installed");
    return;
  }
  EnsureUnicodeData();
  const TPageFiles& pages = PageFiles(static_cast<int32_t>(aState.range(0)), static_cast<double>(aState.range(1)),
                                      static_cast<int32_t>(aState.range(2)));
  TStepTimes steps;
  double total = 0;
  double cpu = 0;
  double peak = 0;
  int64_t cells = 0;
  int32_t glyphs = 0;
  for (auto _ : aState) {
    ResetPeakMemory();
    TFontContainer font;
    font.Init(false, 0);
    const auto start = Clock::now();
    const double cpuStart = ProcessCpuSeconds();
    if (!GenerateFont(font, pages, &steps, &cells)) {
      aState.SkipWithError("the worker did not finish the pages");
      return;
    }
    total += Seconds(Clock::now() - start);
    cpu += ProcessCpuSeconds() - cpuStart;
    peak = std::max(peak, PeakMemoryMiB());
    glyphs = font.GlyphCount();
  }
  const double runs = static_cast<double>(aState.iterations());
  // Milliseconds per run.
  aState.counters["total_ms"] = 1000 * total / runs;
  aState.counters["total_cpu_ms"] = 1000 * cpu / runs;
  int32_t index = 0;
  for (const std::string& name : steps.Names) {
    // Numbered in the order of the run, so that the columns keep it.
    char label[96];
    std::snprintf(label, sizeof label, "%02d %s", index, name.c_str());
    aState.counters[label] = 1000 * steps.Seconds[name] / runs;
    std::snprintf(label, sizeof label, "%02d %s cpu", index++, name.c_str());
    aState.counters[label] = 1000 * steps.CpuSeconds[name] / runs;
  }
  aState.counters["peak_MiB"] = peak;
  aState.counters["glyphs"] = glyphs;
  aState.counters["cells"] = static_cast<double>(cells) / runs;
}
// Pages, resolution and noise: the three templates at 300 dpi, then the one
// page at 150 and 600 dpi for the memory the page bitmaps take, then the one
// page with a lightly and a densely noisy cell at 300 and 600 dpi, each to
// be read beside its clean page.
BENCHMARK(BM_TemplateToFont)
    ->Args({1, 300, 0})
    ->Args({2, 300, 0})
    ->Args({3, 300, 0})
    ->Args({1, 150, 0})
    ->Args({1, 600, 0})
    ->Args({1, 300, 15})
    ->Args({1, 300, 50})
    ->Args({1, 600, 15})
    ->Args({1, 600, 50})
    ->ArgNames({"pages", "dpi", "noise"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Add Kerning as the kerning command runs it (the generation's spacing
// factor, trim 5) on the font generated from the template's pages; every
// run starts from a font without kerning and an engine without caches.
void BM_AddKerning(benchmark::State& aState) {
  if (!std::filesystem::exists(tracing_test::DejaVuSansPath())) {
    aState.SkipWithError("DejaVu Sans (fonts-dejavu-core) is not installed");
    return;
  }
  EnsureUnicodeData();
  TFontContainer font;
  font.Init(false, 0);
  if (!GenerateFont(font, PageFiles(static_cast<int32_t>(aState.range(0))), nullptr, nullptr)) {
    aState.SkipWithError("the worker did not finish the pages");
    return;
  }
  int32_t rules = 0;
  double cpu = 0;
  for (auto _ : aState) {
    const double cpuStart = ProcessCpuSeconds();
    TOpenTypeFeatureSet& set = font.GetFeatureSet();
    set.Clear(true);
    TOpticalMetrics engine(&font, font.FontMasters().DefaultMaster());
    engine.SetUpemPerc(kGenerationUpemPerc);
    engine.SetFaultFactor1(kGenerationFaultFactor1);
    engine.Figures = 0;
    engine.TrimValue = 5;
    // A pair adjustment lookup (kind 2), gone again with the next Clear.
    auto* pairs = static_cast<TGPOSPairLookup*>(set.AddLookup(2));
    pairs->AddSubTable();
    auto thread = CreateThreadEx<TOpticalKerningThread>();
    thread->OpticalMetrics = &engine;
    thread->Lookup = pairs;
    bool finished = false;
    TProgressThreadState state = TProgressThreadState::tfBusy;
    thread->SetOnFinished([&](TObjectEx*, TProgressThreadState aState, const std::string&) {
      finished = true;
      state = aState;
    });
    thread->Start();
    while (!finished) CheckSynchronize(1);
    thread->WaitFor(5000);
    if (state != TProgressThreadState::tfCompleted) {
      aState.SkipWithError("the kerning did not complete");
      return;
    }
    cpu += ProcessCpuSeconds() - cpuStart;
    rules = 0;
    for (int32_t s = 0; s < pairs->SubTables().Count(); ++s) rules += pairs->SubTables().Items(s)->ItemCount();
  }
  aState.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(aState.iterations());
  aState.counters["glyphs"] = font.GlyphCount();
  aState.counters["class_pairs"] = rules;
}
BENCHMARK(BM_AddKerning)->Arg(1)->Arg(2)->ArgName("pages")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillane

BENCHMARK_MAIN();
