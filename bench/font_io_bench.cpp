// Reading, writing, drawing and freeing fonts beside the tools a font
// engineer would pick instead: fontTools (called as a program) for reading
// and writing, FreeType (linked into this benchmark only) for drawing.
// Every row runs ours and the peer interleaved (A B A B ...), several
// rounds, and prints the minimum and median of each and the ratio of the
// minimums. Run it on one core: taskset -c N build/bench/bench/font_io_bench
// (bench/README.md lists the rows, the fonts and the options). With
// --operation it runs one operation on one font and prints that
// operation's own CPU time and peak memory, one operation a process so that
// /usr/bin/time gives each its own figure too.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/font_data_startup.h"
#include "font/container/unicode/global_font_data.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/import/open_type_importer.h"
#include "font/glyph/bitmap_pool.h"
#include "font/glyph/element_drawing.h"
#include "font/glyph/glyph_layers.h"
#include "platform/bitmap32.h"
#include "rtl/streams.h"
#include "process_figures.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
constexpr const char* kFreeSans = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
constexpr const char* kSignWriting = "/usr/share/fonts/truetype/noto/NotoSansSignWriting-Regular.ttf";
constexpr const char* kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kPython = "/usr/bin/python3";

// fontTools as a font engineer uses it: every table decompiled and every
// glyph drawn through a pen (CFF charstrings are interpreted too); with a
// third argument the font is then saved there. It prints the seconds of
// reading, and of saving, measured inside the program.
constexpr const char* kFontToolsScript = R"(import sys, time
from fontTools.ttLib import TTFont
from fontTools.pens.recordingPen import RecordingPen
start = time.perf_counter()
font = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=False)
font.ensureDecompiled()
glyphs = font.getGlyphSet()
for name in font.getGlyphOrder():
    glyphs[name].draw(RecordingPen())
read = time.perf_counter() - start
saved = 0.0
if len(sys.argv) > 3:
    start = time.perf_counter()
    font.save(sys.argv[3])
    saved = time.perf_counter() - start
print(read, saved)
)";

// The first aCount glyphs of a font (glyph ids 0 .. aCount-1, layout
// tables kept for them), by fontTools' subsetter.
constexpr const char* kSubsetScript = R"(import sys
from fontTools import subset
from fontTools.ttLib import TTFont
options = subset.Options()
options.layout_features = ['*']
options.glyph_names = True
options.notdef_outline = True
options.layout_closure = False
font = TTFont(sys.argv[1])
subsetter = subset.Subsetter(options)
subsetter.populate(gids=range(int(sys.argv[2])))
subsetter.subset(font)
font.save(sys.argv[3])
print(len(font.getGlyphOrder()))
)";

double MillisecondsSince(TClock::time_point aStart) {
  return std::chrono::duration<double, std::milli>(TClock::now() - aStart).count();
}

std::string Scratch() {
  static const std::string dir = [] {
    const fs::path path = fs::temp_directory_path() / ("quillane-font-io-bench-" + std::to_string(getpid()));
    fs::create_directories(path);
    return path.string();
  }();
  return dir;
}

std::string WriteScript(const std::string& aName, const char* aText) {
  const std::string path = Scratch() + "/" + aName;
  std::ofstream(path) << aText;
  return path;
}

// Runs a command; its standard output.
std::string Run(const std::string& aCommand) {
  std::string output;
  if (FILE* pipe = popen(aCommand.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

// The offset table of a collection's member (0 for a single font).
uint32_t MemberOffset(TMemoryStream& aFile, int32_t aIndex) {
  const uint8_t* p = aFile.Memory();
  const auto u32 = [p](size_t aAt) {
    return static_cast<uint32_t>(p[aAt]) << 24 | static_cast<uint32_t>(p[aAt + 1]) << 16 |
           static_cast<uint32_t>(p[aAt + 2]) << 8 | p[aAt + 3];
  };
  if (aFile.Size() < 12 || std::memcmp(p, "ttcf", 4) != 0) return 0;
  if (static_cast<uint32_t>(aIndex) >= u32(8) || 12 + 4 * static_cast<int64_t>(aIndex) + 4 > aFile.Size()) return 0;
  return u32(12 + 4 * static_cast<size_t>(aIndex));
}

void ImportFont(TFontContainer& aFont, const std::string& aFile, int32_t aIndex = 0) {
  TMemoryStream stream;
  stream.LoadFromFile(aFile);
  stream.SetPosition(MemberOffset(stream, aIndex));
  TOpenTypeImporter(aFont).ImportFromStream(stream, TImportContext::Normal);
}

// ---- measuring

struct TSamples {
  std::vector<double> Values;
  double Min() const { return *std::min_element(Values.begin(), Values.end()); }
  double Median() const {
    std::vector<double> sorted = Values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

int gRounds = 5;

void PrintRow(const std::string& aWork, const TSamples& aOurs, const std::string& aPeer, const TSamples& aTheirs,
              const std::string& aNote = "") {
  std::printf("%-44s ours %9.1f / %9.1f ms   %-26s %9.1f / %9.1f ms   ratio %6.2f  %s\n", aWork.c_str(),
              aOurs.Min(), aOurs.Median(), aPeer.c_str(), aTheirs.Min(), aTheirs.Median(),
              aOurs.Min() / aTheirs.Min(), aNote.c_str());
  std::fflush(stdout);
}

// fontTools on a font: {whole program, reading inside it, saving inside it}.
struct TFontToolsRun {
  double Program = 0;
  double Read = 0;
  double Save = 0;
};

TFontToolsRun RunFontTools(const std::string& aFile, int32_t aIndex, bool aSave) {
  static const std::string script = WriteScript("fonttools_read.py", kFontToolsScript);
  std::string command = std::string(kPython) + " " + script + " " + aFile + " " + std::to_string(aIndex);
  if (aSave) command += " " + Scratch() + "/fonttools-saved" + fs::path(aFile).extension().string();
  const auto start = TClock::now();
  const std::string output = Run(command + " 2>/dev/null");
  TFontToolsRun run;
  run.Program = MillisecondsSince(start);
  std::istringstream in(output);
  in >> run.Read >> run.Save;
  run.Read *= 1000;
  run.Save *= 1000;
  return run;
}

// ---- rows

void ImportRow(const std::string& aName, const std::string& aFile) {
  TSamples ours, theirs, theirsInside;
  int32_t glyphs = 0;
  for (int32_t round = 0; round < gRounds; ++round) {
    {
      auto font = std::make_unique<TFontContainer>();
      const auto start = TClock::now();
      ImportFont(*font, aFile);
      ours.Values.push_back(MillisecondsSince(start));
      glyphs = font->GlyphCount();
    }
    const TFontToolsRun run = RunFontTools(aFile, 0, false);
    theirs.Values.push_back(run.Program);
    theirsInside.Values.push_back(run.Read);
  }
  PrintRow("import " + aName + " (" + std::to_string(glyphs) + " glyphs)", ours, "fontTools program", theirs);
  PrintRow("  the same, fontTools' reading alone", ours, "fontTools inside", theirsInside,
           "per glyph " + std::to_string(ours.Min() * 1000 / std::max(glyphs, 1)) + " us");
}

void ExportRow(const std::string& aName, const std::string& aFile) {
  TFontContainer font;
  ImportFont(font, aFile);
  TSamples ours, theirs;
  const std::string target = Scratch() + "/ours.ttf";
  for (int32_t round = 0; round < gRounds; ++round) {
    {
      const auto start = TClock::now();
      TCustomTTFExportOptions options;
      TOpenTypeExporter exporter(font, options, nullptr);
      TMemoryStream stream;
      exporter.ExportToStream(stream);
      stream.SaveToFile(target);
      ours.Values.push_back(MillisecondsSince(start));
    }
    theirs.Values.push_back(RunFontTools(aFile, 0, true).Save);
  }
  PrintRow("export .ttf " + aName, ours, "fontTools save (inside)", theirs);
}

void FreeRow(const std::string& aName, const std::string& aFile) {
  TSamples ours;
  for (int32_t round = 0; round < gRounds; ++round) {
    auto font = std::make_unique<TFontContainer>();
    ImportFont(*font, aFile);
    const auto start = TClock::now();
    font.reset();
    ours.Values.push_back(MillisecondsSince(start));
  }
  std::printf("%-44s ours %9.1f / %9.1f ms\n", ("free " + aName).c_str(), ours.Min(), ours.Median());
}

void DrawRow(const std::string& aFile) {
  TFontContainer font;
  ImportFont(font, aFile);
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, aFile.c_str(), 0, &face) != 0) {
    std::printf("draw: FreeType cannot open %s\n", aFile.c_str());
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 48);
  const int32_t unitsPerEm = font.GlobalMetrics().UnitsPerEm;
  TOutlineDrawOptions options = InitOutlineDrawOptions(96);
  options.DrawLine = false;
  options.FillBackground = true;
  options.BackgroundColor = 0xFFFFFFFFu;
  TOutlinePositionScaleTransformData transform;
  transform.Scale = 48.0 / unitsPerEm;
  transform.Origin = {16, 64};
  TBitmap32 image(96, 96);
  TSamples ours, theirs;
  for (int32_t round = 0; round < gRounds; ++round) {
    auto start = TClock::now();
    for (int32_t i = 0; i < font.GlyphCount(); ++i)
      if (TGlyphLayerMaster* layer = font.Glyph(i)->Layers().DefaultMaster())
        DrawLayerOnBitmap(image, *layer, options, transform);
    ours.Values.push_back(MillisecondsSince(start));
    start = TClock::now();
    for (FT_Long i = 0; i < face->num_glyphs; ++i)
      FT_Load_Glyph(face, static_cast<FT_UInt>(i), FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
    theirs.Values.push_back(MillisecondsSince(start));
  }
  PrintRow("draw " + std::to_string(font.GlyphCount()) + " glyphs at 48 px", ours, "FreeType (linked)", theirs);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// The first aCount glyphs of Noto Sans SignWriting, made once per run.
std::string SignWritingSubset(int32_t aCount) {
  static const std::string script = WriteScript("subset.py", kSubsetScript);
  const std::string target = Scratch() + "/signwriting-" + std::to_string(aCount) + ".ttf";
  if (!fs::exists(target)) Run(std::string(kPython) + " " + script + " " + kSignWriting + " " +
                               std::to_string(aCount) + " " + target + " 2>&1");
  return target;
}

// The import of a collection member in a child process of this program:
// its time, and the child's peak resident set.
void CollectionRow(const std::string& aSelf, const std::string& aFile) {
  if (!fs::exists(aFile)) {
    std::printf("%-44s %s is not installed (fonts-noto-cjk, see bench/README.md)\n", "import a Noto CJK member",
                aFile.c_str());
    return;
  }
  TSamples ours, theirs;
  long peakKiB = 0;
  for (int32_t round = 0; round < std::min(gRounds, 3); ++round) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
      dup2(pipeFds[1], STDOUT_FILENO);
      execl(aSelf.c_str(), aSelf.c_str(), "--import-member", aFile.c_str(), "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
    ours.Values.push_back(std::atof(output.c_str()));
    theirs.Values.push_back(RunFontTools(aFile, 0, false).Program);
  }
  PrintRow("import a Noto CJK member", ours, "fontTools program", theirs,
           "our peak " + std::to_string(peakKiB / 1024) + " MiB (goal: 10 s, 600 MiB)");
}

int ImportMember(const std::string& aFile, int32_t aIndex) {
  TFontContainer font;
  const auto start = TClock::now();
  ImportFont(font, aFile, aIndex);
  std::printf("%f %d\n", MillisecondsSince(start), font.GlyphCount());
  return 0;
}

// ---- one operation a process

// aOperation on aFile: "import", or the import and then a save as ".ttf",
// ".otf", ".woff" or ".woff2" (options as the save dialog's defaults for
// the format) to aTarget's folder, the file named after aTarget's stem.
// Prints the operation's CPU time, wall time and peak resident memory (the
// import before a save is not counted; the peak is reset after it).
int RunOperation(const std::string& aFile, const std::string& aOperation, const std::string& aTarget) {
  const bool save = aOperation != "import";
  if (save && aOperation != ".ttf" && aOperation != ".otf" && aOperation != ".woff" && aOperation != ".woff2") {
    std::fprintf(stderr, "unknown operation %s (import, .ttf, .otf, .woff, .woff2)\n", aOperation.c_str());
    return 2;
  }
  TFontContainer font;
  if (save) ImportFont(font, aFile);
  bench::ResetPeakMemory();
  const double residentBefore = bench::ResidentMemoryMiB();
  const double cpuStart = bench::ProcessCpuSeconds();
  const auto start = TClock::now();
  if (!save) {
    ImportFont(font, aFile);
  } else {
    TCustomTTFExportOptions options;
    options.ExportAsCFF = aOperation == ".otf";
    const bool web = aOperation == ".woff" || aOperation == ".woff2";
    options.FontDestination = web ? fdWeb : fdDesktop;
    options.WOFFVersions = aOperation == ".woff" ? 1 : aOperation == ".woff2" ? 2 : 0;
    options.ExistingFiles = efaOverwrite;
    const fs::path target = fs::path(aTarget.empty() ? Scratch() + "/saved" : aTarget);
    TOpenTypeExporter(font, options, nullptr)
        .ExportToFile((target.parent_path() / target.stem()).string() + options.FileExtension());
  }
  const double cpu = bench::ProcessCpuSeconds() - cpuStart;
  const double peak = bench::PeakMemoryMiB();
  std::printf("%s %s: cpu %.3f s, wall %.1f ms, peak %.1f MiB, %.1f MiB above the %.1f MiB before it (%d glyphs, %d "
              "characters)\n",
              aOperation.c_str(), aFile.c_str(), cpu, MillisecondsSince(start), peak, peak - residentBefore,
              residentBefore, font.GlyphCount(), font.Characters().Count());
  return 0;
}

}  // namespace
}  // namespace quillane

int main(int argc, char** argv) {
  using namespace quillane;
  // The start-up data fill of the program, reported apart.
  const auto start = TClock::now();
  TdmGlobalNon module;
  LoadBuiltInUnicodeData();
  module.InitFontData();
  const double startUp = MillisecondsSince(start);
  if (argc >= 4 && std::string(argv[1]) == "--import-member") return ImportMember(argv[2], std::atoi(argv[3]));
  if (argc >= 4 && std::string(argv[1]) == "--operation") {
    const int result = RunOperation(argv[2], argv[3], argc >= 5 ? argv[4] : "");
    std::error_code ignored;
    fs::remove_all(Scratch(), ignored);
    return result;
  }

  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) gRounds = std::max(1, std::atoi(argv[++i]));
    if (arg == "--only" && i + 1 < argc) only = argv[++i];
  }
  const auto want = [&only](const char* aRow) { return only.empty() || only == aRow; };
  std::printf("start-up data fill %.1f ms; %d rounds; times are min / median\n", startUp, gRounds);
  if (want("import")) {
    ImportRow("DejaVu Sans", kDejaVuSans);
    ImportRow("Noto Sans", kNotoSans);
    ImportRow("FreeSans (CFF)", kFreeSans);
  }
  if (want("growth")) {
    ImportRow("Noto Sans SignWriting 2 k", SignWritingSubset(2000));
    ImportRow("Noto Sans SignWriting 20 k", SignWritingSubset(20000));
  }
  if (want("export")) {
    ExportRow("DejaVu Sans", kDejaVuSans);
    ExportRow("Noto Sans", kNotoSans);
    ExportRow("FreeSans (CFF)", kFreeSans);
  }
  if (want("draw")) DrawRow(kDejaVuSans);
  if (want("free")) {
    FreeRow("DejaVu Sans", kDejaVuSans);
    FreeRow("Noto Sans SignWriting 20 k", SignWritingSubset(20000));
  }
  if (want("cjk")) CollectionRow(fs::canonical("/proc/self/exe").string(), kNotoCJK);
  std::error_code ignored;
  fs::remove_all(Scratch(), ignored);
  return 0;
}
