// Bitmap tracing: our tracer (with the template thread's settings) beside
// Debian's potrace on the same letter cells, both as libpotrace called in
// this process and as the potrace program. All are judged the same way:
// their outlines are drawn back onto the cell grid and compared with the
// cell's ink (threshold 159, the template thread's). After the runs, a table
// puts the tracers side by side.
#include <benchmark/benchmark.h>
#include <potracelib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "templates/tracing/bitmap_to_contours.h"
#include "templates/tracing_support.h"

namespace quillane {
namespace {

using namespace tracing_test;

constexpr uint8_t kThreshold = 159;

struct TCellSet {
  std::vector<TGlyphCell> Cells;
  std::vector<TMask> Ink;
};

const TCellSet& Cells() {
  static const TCellSet set = [] {
    TCellSet s;
    s.Cells = MakeFidelityCells(DejaVuSansPath());
    for (const TGlyphCell& cell : s.Cells) s.Ink.push_back(InkMask(cell.Picture, kThreshold));
    return s;
  }();
  return set;
}

// The quality of one tracer's outlines over all cells.
struct TQuality {
  int64_t Ink = 0;
  int64_t Differing = 0;
  int64_t Points = 0;
  int64_t Contours = 0;

  void Add(const TMask& aInk, const std::vector<TPolygon>& aPolygons, int64_t aPoints) {
    Ink += aInk.Count();
    Differing += XorCount(aInk, RasterisePolygons(aPolygons, aInk.Width, aInk.Height));
    Points += aPoints;
    Contours += static_cast<int64_t>(aPolygons.size());
  }
  void Report(benchmark::State& aState, size_t aCellCount) const {
    aState.counters["pixel_diff"] = Ink == 0 ? 0 : static_cast<double>(Differing) / static_cast<double>(Ink);
    aState.counters["points_per_contour"] =
        Contours == 0 ? 0 : static_cast<double>(Points) / static_cast<double>(Contours);
    aState.counters["contours"] = static_cast<double>(Contours);
    aState.counters["cells"] = static_cast<double>(aCellCount);
    aState.counters["time_per_cell"] =
        benchmark::Counter(static_cast<double>(aCellCount), benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
  }
};

void BM_QuillaneTracer(benchmark::State& aState) {
  const TCellSet& set = Cells();
  if (set.Cells.empty()) {
    aState.SkipWithError("DejaVu Sans (fonts-dejavu-core) is not installed");
    return;
  }
  for (auto _ : aState) {
    for (const TGlyphCell& cell : set.Cells) {
      TBitmapToContours tracer;
      tracer.SetThreshold(kThreshold);
      tracer.SetMultiplier(1);
      tracer.SetBitmapPositionOrigin(bpoLeftBottom);
      tracer.SetBitmapPositionType(bptImage);
      tracer.ConversionBitmapOrg().Assign(cell.Picture);
      tracer.ExecuteWithoutMultiThreadingEx();
      benchmark::DoNotOptimize(tracer.Contours().Count());
    }
  }
  TQuality quality;
  for (size_t i = 0; i < set.Cells.size(); ++i) {
    const TTraceResult traced = TraceLikeTemplates(set.Cells[i].Picture);
    int64_t points = 0;
    for (const TContour* contour : *traced.Contours) points += contour->Count();
    quality.Add(set.Ink[i], traced.Polygons, points);
  }
  quality.Report(aState, set.Cells.size());
}

// ---- potrace

std::filesystem::path CellFile(const std::filesystem::path& aFolder, size_t aIndex, const char* aExtension) {
  std::string name = "cell";
  name += std::to_string(aIndex);
  name += aExtension;
  return aFolder / name;
}

void WritePbm(const TMask& aMask, const std::filesystem::path& aFile) {
  std::ofstream out(aFile);
  out << "P1\n" << aMask.Width << ' ' << aMask.Height << '\n';
  for (int32_t y = 0; y < aMask.Height; ++y) {
    for (int32_t x = 0; x < aMask.Width; ++x) out << (aMask.At(x, y) ? '1' : '0') << ' ';
    out << '\n';
  }
}

// The subpaths of potrace's SVG output in pixel space (y down), curves
// flattened, and the number of points potrace stored for them (three for a
// curve, one for a line). Potrace writes one group transformed by
// translate(0, H) scale(0.1, -0.1) and paths of M/m, c/l and z commands.
void ReadPotraceSvg(const std::filesystem::path& aFile, int32_t aHeight, std::vector<TPolygon>& aPolygons,
                    int64_t& aPoints) {
  std::ifstream in(aFile);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string svg = buffer.str();
  size_t at = 0;
  auto toPixel = [&](const TCoordinatePoint& p) { return TCoordinatePoint{p.X / 10, aHeight - p.Y / 10}; };
  while ((at = svg.find(" d=\"", at)) != std::string::npos) {
    at += 4;
    const size_t end = svg.find('"', at);
    std::istringstream path(svg.substr(at, end - at));
    at = end;
    char command = 0;
    TCoordinatePoint current;
    TCoordinatePoint start;
    TPolygon polygon;
    auto close = [&] {
      if (!polygon.empty()) aPolygons.push_back(polygon);
      polygon.clear();
      current = start;
    };
    while (true) {
      path >> std::ws;
      const int next = path.peek();
      if (next == EOF) break;
      if (std::isalpha(next)) {
        command = static_cast<char>(path.get());
        if (command == 'z' || command == 'Z') close();
        continue;
      }
      auto read = [&] {
        TCoordinatePoint p;
        path >> p.X >> p.Y;
        return p;
      };
      switch (command) {
        case 'M':
        case 'm': {
          const TCoordinatePoint p = read();
          current = command == 'm' ? current.Add(p) : p;
          start = current;
          polygon.assign(1, toPixel(current));
          command = command == 'm' ? 'l' : 'L';  // further pairs are lines
          break;
        }
        case 'l':
        case 'L': {
          const TCoordinatePoint p = read();
          current = command == 'l' ? current.Add(p) : p;
          polygon.push_back(toPixel(current));
          aPoints += 1;
          break;
        }
        case 'c':
        case 'C': {
          const TCoordinatePoint c1 = read();
          const TCoordinatePoint c2 = read();
          const TCoordinatePoint p = read();
          const TCoordinatePoint base = command == 'c' ? current : TCoordinatePoint{};
          const TCoordinatePoint b1 = base.Add(c1);
          const TCoordinatePoint b2 = base.Add(c2);
          const TCoordinatePoint b3 = base.Add(p);
          for (int k = 1; k <= 16; ++k)
            polygon.push_back(toPixel(PointOnCubic(current, b1, b2, b3, k / 16.0)));
          current = b3;
          aPoints += 3;
          break;
        }
        default:
          return;  // not potrace's output
      }
    }
    close();
  }
}

void BM_Potrace(benchmark::State& aState) {
  const TCellSet& set = Cells();
  if (set.Cells.empty()) {
    aState.SkipWithError("DejaVu Sans (fonts-dejavu-core) is not installed");
    return;
  }
  if (std::system("potrace --version > /dev/null 2>&1") != 0) {
    aState.SkipWithError("potrace is not installed");
    return;
  }
  char pattern[] = "/tmp/quillane-tracing-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    aState.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path folder = pattern;
  std::string command = "potrace -b svg";
  for (size_t i = 0; i < set.Cells.size(); ++i) {
    const std::filesystem::path file = CellFile(folder, i, ".pbm");
    WritePbm(set.Ink[i], file);
    command += ' ';
    command += file.string();
  }
  for (auto _ : aState) {
    if (std::system(command.c_str()) != 0) {
      aState.SkipWithError("potrace failed");
      break;
    }
  }
  TQuality quality;
  for (size_t i = 0; i < set.Cells.size(); ++i) {
    std::vector<TPolygon> polygons;
    int64_t points = 0;
    ReadPotraceSvg(CellFile(folder, i, ".svg"), set.Ink[i].Height, polygons, points);
    quality.Add(set.Ink[i], polygons, points);
  }
  quality.Report(aState, set.Cells.size());
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// ---- libpotrace in this process

// A cell's ink as potrace's bitmap: scanline 0 is the bottom row (potrace's y
// axis points up), the leftmost pixel is the most significant bit of a word.
class TPotraceBitmap {
 public:
  explicit TPotraceBitmap(const TMask& aMask) {
    constexpr int kBits = static_cast<int>(sizeof(potrace_word) * 8);
    fBitmap.w = aMask.Width;
    fBitmap.h = aMask.Height;
    fBitmap.dy = (aMask.Width + kBits - 1) / kBits;
    fWords.assign(static_cast<size_t>(fBitmap.dy) * static_cast<size_t>(aMask.Height), 0);
    for (int32_t y = 0; y < aMask.Height; ++y) {
      potrace_word* row = fWords.data() + static_cast<size_t>(aMask.Height - 1 - y) * static_cast<size_t>(fBitmap.dy);
      for (int32_t x = 0; x < aMask.Width; ++x)
        if (aMask.At(x, y)) row[x / kBits] |= potrace_word{1} << (kBits - 1 - x % kBits);
    }
    fBitmap.map = fWords.data();
  }
  const potrace_bitmap_t* Get() const { return &fBitmap; }

 private:
  potrace_bitmap_t fBitmap{};
  std::vector<potrace_word> fWords;
};

struct TPotraceParamFree {
  void operator()(potrace_param_t* aParam) const { potrace_param_free(aParam); }
};
struct TPotraceStateFree {
  void operator()(potrace_state_t* aState) const { potrace_state_free(aState); }
};
using TPotraceParam = std::unique_ptr<potrace_param_t, TPotraceParamFree>;
using TPotraceState = std::unique_ptr<potrace_state_t, TPotraceStateFree>;

// The paths of potrace's result in pixel space (y down), curves flattened,
// and the number of points potrace stored for them, counted as in its SVG
// output: three for a curve, two for a corner (the SVG backend writes a
// corner as two lines).
void PotracePolygons(const potrace_state_t& aState, int32_t aHeight, std::vector<TPolygon>& aPolygons,
                     int64_t& aPoints) {
  auto toPixel = [aHeight](const potrace_dpoint_t& p) { return TCoordinatePoint{p.x, aHeight - p.y}; };
  for (const potrace_path_t* path = aState.plist; path != nullptr; path = path->next) {
    const potrace_curve_t& curve = path->curve;
    if (curve.n == 0) continue;
    TCoordinatePoint current = toPixel(curve.c[curve.n - 1][2]);
    TPolygon polygon{current};
    for (int i = 0; i < curve.n; ++i) {
      const TCoordinatePoint end = toPixel(curve.c[i][2]);
      if (curve.tag[i] == POTRACE_CORNER) {
        polygon.push_back(toPixel(curve.c[i][1]));
        polygon.push_back(end);
        aPoints += 2;
      } else {
        const TCoordinatePoint b1 = toPixel(curve.c[i][0]);
        const TCoordinatePoint b2 = toPixel(curve.c[i][1]);
        for (int k = 1; k <= 16; ++k) polygon.push_back(PointOnCubic(current, b1, b2, end, k / 16.0));
        aPoints += 3;
      }
      current = end;
    }
    aPolygons.push_back(polygon);
  }
}

// With potrace's default parameters, the program's defaults. The time
// includes packing the cell's ink into potrace's bitmap.
void BM_LibPotrace(benchmark::State& aState) {
  const TCellSet& set = Cells();
  if (set.Cells.empty()) {
    aState.SkipWithError("DejaVu Sans (fonts-dejavu-core) is not installed");
    return;
  }
  const TPotraceParam params(potrace_param_default());
  if (!params) {
    aState.SkipWithError("potrace_param_default failed");
    return;
  }
  for (auto _ : aState) {
    for (const TMask& ink : set.Ink) {
      const TPotraceBitmap bitmap(ink);
      const TPotraceState traced(potrace_trace(params.get(), bitmap.Get()));
      benchmark::DoNotOptimize(traced.get());
    }
  }
  TQuality quality;
  for (const TMask& ink : set.Ink) {
    const TPotraceBitmap bitmap(ink);
    const TPotraceState traced(potrace_trace(params.get(), bitmap.Get()));
    if (!traced || traced->status != POTRACE_STATUS_OK) {
      aState.SkipWithError("potrace_trace failed");
      return;
    }
    std::vector<TPolygon> polygons;
    int64_t points = 0;
    PotracePolygons(*traced, ink.Height, polygons, points);
    quality.Add(ink, polygons, points);
  }
  quality.Report(aState, set.Cells.size());
}

BENCHMARK(BM_QuillaneTracer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibPotrace)->Unit(benchmark::kMillisecond)->UseRealTime();
// potrace works in a child process: only wall-clock time sees it.
BENCHMARK(BM_Potrace)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the side-by-side table

// The console's report, then one line per tracer with the figures to compare.
class TSideBySideReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, counters as columns.
  TSideBySideReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& aReports) override {
    ConsoleReporter::ReportRuns(aReports);
    for (const Run& run : aReports)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) fLast[run.run_name.function_name] = run;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    static const std::pair<const char*, const char*> kTracers[] = {
        {"BM_QuillaneTracer", "Quillane tracer"},
        {"BM_LibPotrace", "libpotrace (in process)"},
        {"BM_Potrace", "potrace (program, one start)"}};
    std::ostream& out = GetOutputStream();
    char line[160];
    std::snprintf(line, sizeof line, "\n%-30s %16s %12s %20s %10s\n", "tracer", "time per cell", "pixel_diff",
                  "points per contour", "contours");
    out << line;
    for (const auto& [name, label] : kTracers) {
      const auto found = fLast.find(name);
      if (found == fLast.end()) continue;
      const benchmark::UserCounters& c = found->second.counters;
      auto value = [&c](const char* aName) {
        const auto it = c.find(aName);
        return it == c.end() ? 0.0 : static_cast<double>(it->second);
      };
      std::snprintf(line, sizeof line, "%-30s %13.3f ms %12.4f %20.2f %10.0f\n", label,
                    value("time_per_cell") * 1000, value("pixel_diff"), value("points_per_contour"), value("contours"));
      out << line;
    }
    // Our time per cell over libpotrace's, measured in this same run.
    const auto ours = fLast.find("BM_QuillaneTracer");
    const auto potrace = fLast.find("BM_LibPotrace");
    if (ours != fLast.end() && potrace != fLast.end()) {
      const auto mine = ours->second.counters.find("time_per_cell");
      const auto theirs = potrace->second.counters.find("time_per_cell");
      if (mine != ours->second.counters.end() && theirs != potrace->second.counters.end() &&
          static_cast<double>(theirs->second) > 0) {
        std::snprintf(line, sizeof line, "%-30s %13.2f x\n", "ours / libpotrace per cell",
                      static_cast<double>(mine->second) / static_cast<double>(theirs->second));
        out << line;
      }
    }
    out.flush();
  }

 private:
  std::map<std::string, Run> fLast;
};

}  // namespace
}  // namespace quillane

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quillane::TSideBySideReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
