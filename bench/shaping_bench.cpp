// Shaping: our engine beside HarfBuzz on the same fonts and texts, each row
// run interleaved (ours, HarfBuzz, ours, HarfBuzz ...) in one process, which
// should be pinned to one core (taskset -c N). Ours: the text added to a
// glyph run, prepared, every segment shaped in layout mode (the default
// stages and features, as the preview shapes) without its trace, and laid
// out on one line.
// HarfBuzz: the text in a buffer whose script, language and direction it
// guesses, shaped with the font's default features. libharfbuzz is a
// measuring tool linked only into this benchmark, never into the program.
//
// Texts: English from the licence texts of /usr/share/common-licenses (the
// first 10 k, 100 k and 1 M characters, taken again from the start when
// they run out; lines as they stand), Arabic from a
// fixed list of words in lines of about 60 characters. "one run" shapes the
// whole text, line breaks turned into spaces, as one run; "by line" shapes
// each non-empty line as a run of its own.
//
// Usage: shaping_bench [repetitions] [row filter]   (default 5; a filter
// keeps the rows whose name contains it)
#include <harfbuzz/hb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/unicode/glyph_name_derivation.h"
#include "font/files/import/open_type_importer.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/primitives/glyph_names.h"
#include "font/variation/font_masters.h"
#include "support/font_data_fixture.h"

namespace quillane {
namespace {

constexpr const char* kBenchDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBenchAmiri = "/usr/share/fonts/opentype/fonts-hosny-amiri/Amiri-Regular.ttf";

using TBenchClock = std::chrono::steady_clock;

// Code points of UTF-8 text (the texts here are valid UTF-8).
size_t CharCount(const std::string& aText) {
  size_t n = 0;
  for (unsigned char c : aText)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::vector<std::string> SplitLines(const std::string& aText) {
  std::vector<std::string> lines;
  std::istringstream in(aText);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Whole lines of the licence texts up to aChars characters (the last line
// cut to fit), the texts taken again from the first when they run out.
std::string EnglishText(size_t aChars) {
  static const char* const kFiles[] = {"GPL-3", "GPL-2", "LGPL-2.1", "Apache-2.0", "MPL-2.0", "GFDL-1.3",
                                       "Artistic", "MPL-1.1", "LGPL-3", "GPL-1"};
  std::string all;
  for (const char* file : kFiles) {
    std::ifstream in(std::string("/usr/share/common-licenses/") + file);
    std::string line;
    while (std::getline(in, line)) {
      // Tabs and form feeds are not text the benchmark means to shape.
      std::replace(line.begin(), line.end(), '\t', ' ');
      line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
      all += line + "\n";
    }
  }
  std::string result;
  size_t chars = 0;
  for (size_t i = 0; !all.empty() && chars < aChars; i = (i + 1) % all.size()) {
    result += all[i];
    if ((static_cast<unsigned char>(all[i]) & 0xC0) != 0x80) ++chars;
  }
  return result;
}

// Arabic words, some with vowel marks, in lines of about 60 characters,
// the same for every run.
std::string ArabicText(size_t aChars) {
  static const char* const kWords[] = {
      "\u0628\u0650\u0633\u0652\u0645\u0650", "\u0671\u0644\u0644\u0651\u064e\u0647\u0650",
      "\u0643\u062a\u0628", "\u0644\u064a\u0644\u0649", "\u0633\u0639\u064a\u062f", "\u0641\u064a",
      "\u0627\u0644\u0645\u062f\u0631\u0633\u0629", "\u0644\u0627", "\u0645\u0646", "\u0625\u0644\u0649",
      "\u0639\u0644\u0649", "\u0627\u0644\u0643\u062a\u0627\u0628", "\u0627\u0644\u0639\u0631\u0628\u064a\u0629",
      "\u0645\u062d\u0645\u062f", "\u0628\u064e\u064a\u0652\u062a\u064f\u0646\u064e\u0627",
      "\u0644\u0650\u0644\u0652\u0623\u064e\u0637\u0652\u0641\u064e\u0627\u0644\u0650", "\u0648\u064e",
      "\u0627\u0644\u0633\u0644\u0627\u0645", "\u0634\u0643\u0631\u0627", "\u0646\u0638\u0631",
      "\u0627\u0644\u062d\u0645\u062f", "\u062c\u0645\u064a\u0644", "\u0642\u0635\u0629",
      "\u0647\u0630\u0647", "\u0627\u0644\u0644\u063a\u0629", "\u062a\u0639\u0644\u0651\u064e\u0645",
      "\u0635\u063a\u064a\u0631", "\u0643\u0628\u064a\u0631", "\u0627\u0644\u0628\u064a\u062a",
      "\u0661\u0662\u0663", "\u0637\u0627\u0644\u0628", "\u0628\u06c0"};
  constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
  std::string result;
  size_t chars = 0;
  size_t lineChars = 0;
  uint32_t seed = 12345;
  while (chars < aChars) {
    seed = seed * 1103515245u + 12345u;
    const std::string word = kWords[(seed >> 16) % kWordCount];
    const size_t n = CharCount(word);
    if (lineChars > 0) {
      result += lineChars + n + 1 > 60 ? "\n" : " ";
      lineChars = lineChars + n + 1 > 60 ? 0 : lineChars + 1;
      ++chars;
    }
    result += word;
    chars += n;
    lineChars += n;
  }
  return result;
}

// ---- ours

class TOurShaper {
 public:
  explicit TOurShaper(const char* aFile) {
    fFont.Init(false, 0);
    TOpenTypeImporter importer(fFont);
    importer.ImportFromFile(aFile);
    fFont.UpdateUsageFlags(false);
  }
  bool Loaded() { return fFont.GlyphCount() > 1; }
  // The glyphs made, so that the work cannot be left out.
  size_t Shape(const std::string& aText) {
    TGlyphRun run(&fFont);
    ShapeInto(run, aText);
    size_t glyphs = 0;
    for (int32_t s = 0; s < run.Count(); ++s) glyphs += static_cast<size_t>(run.Items(s).Count());
    return glyphs;
  }
  // A digest of what shaping the runs gives, outside the timed loop, to
  // tell whether two builds give the same: per position its glyph, code
  // point, adjustments, ligature numbers and place after line layout.
  uint64_t Digest(const std::vector<std::string>& aRuns) {
    uint64_t digest = 14695981039346656037ull;
    const auto add = [&digest](int64_t aValue) {
      digest = (digest ^ static_cast<uint64_t>(aValue)) * 1099511628211ull;
    };
    for (const std::string& text : aRuns) {
      TGlyphRun run(&fFont);
      ShapeInto(run, text);
      for (int32_t s = 0; s < run.Count(); ++s) {
        const TScriptSegment& segment = run.Items(s);
        add(segment.Count());
        for (int32_t i = 0; i < segment.Count(); ++i) {
          const TGlyphPositioning& g = segment.Items(i);
          for (const int64_t value :
               {int64_t{g.Glyph()->GlyphIndex()}, int64_t{g.OriginalCodepoint()}, int64_t{g.XAdvance()},
                int64_t{g.YAdvance()}, int64_t{g.XPlacementVal()}, int64_t{g.XPlacementMrk()}, int64_t{g.YPlacement()},
                int64_t{g.LigatureIndex()}, int64_t{g.ComponentIndex()}, int64_t{std::llround(g.Left() * 64)},
                int64_t{std::llround(g.Base() * 64)}, int64_t{std::llround(g.Right() * 64)}})
            add(value);
        }
      }
    }
    return digest;
  }

 private:
  void ShapeInto(TGlyphRun& aRun, const std::string& aText) {
    // Nobody reads the trace here.
    aRun.SetTraceEnabled(false);
    aRun.AddString(aText, nullptr);
    aRun.Prepare(0);
    TOpenTypeFeatureTagRecList tags;
    for (int32_t s = 0; s < aRun.Count(); ++s) fFont.GetFeatureSet().ApplyToRun(aRun.Items(s), tags, 0, true);
    aRun.CalcPositions({0, 0, 1000000000, 1000000}, 1, {0, 0}, true, false, wmHorizontalTB,
                       fFont.FontMasters().DefaultMaster()->Metrics(), true, true, gdmMonochrome);
  }

  TFontContainer fFont;
};

// ---- HarfBuzz

class THbShaper {
 public:
  explicit THbShaper(const char* aFile) {
    hb_blob_t* blob = hb_blob_create_from_file(aFile);
    hb_face_t* face = hb_face_create(blob, 0);
    fFont = hb_font_create(face);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    fBuffer = hb_buffer_create();
  }
  ~THbShaper() {
    hb_buffer_destroy(fBuffer);
    hb_font_destroy(fFont);
  }
  THbShaper(const THbShaper&) = delete;
  THbShaper& operator=(const THbShaper&) = delete;
  size_t Shape(const std::string& aText) {
    hb_buffer_clear_contents(fBuffer);
    hb_buffer_add_utf8(fBuffer, aText.data(), static_cast<int>(aText.size()), 0, static_cast<int>(aText.size()));
    hb_buffer_guess_segment_properties(fBuffer);
    hb_shape(fFont, fBuffer, nullptr, 0);
    return hb_buffer_get_length(fBuffer);
  }

 private:
  hb_font_t* fFont = nullptr;
  hb_buffer_t* fBuffer = nullptr;
};

// ---- rows

struct TBenchRow {
  std::string Name;
  std::vector<std::string> Runs;
  size_t Chars = 0;
  TOurShaper* Ours = nullptr;
  THbShaper* Peer = nullptr;
};

TBenchRow MakeRow(const std::string& aName, const std::string& aText, bool aByLine, TOurShaper& aOurs,
                  THbShaper& aPeer) {
  TBenchRow row{aName, {}, CharCount(aText), &aOurs, &aPeer};
  if (aByLine) {
    row.Runs = SplitLines(aText);
  } else {
    std::string oneRun = aText;
    std::replace(oneRun.begin(), oneRun.end(), '\n', ' ');
    row.Runs.push_back(oneRun);
  }
  return row;
}

double Seconds(TBenchClock::duration aDuration) { return std::chrono::duration<double>(aDuration).count(); }

template <class TShaper>
double TimeRuns(TShaper& aShaper, const std::vector<std::string>& aRuns, size_t& aGlyphs) {
  const auto start = TBenchClock::now();
  size_t glyphs = 0;
  for (const std::string& text : aRuns) glyphs += aShaper.Shape(text);
  const double seconds = Seconds(TBenchClock::now() - start);
  aGlyphs = glyphs;
  return seconds;
}

double Median(std::vector<double> aValues) {
  std::sort(aValues.begin(), aValues.end());
  return aValues[aValues.size() / 2];
}

void SetUpGlyphNames() {
  testing_support::EnsureFontData();
  if (GlyphList->Count() == 0) GlyphList->LoadFromFile("/usr/share/aglfn/aglfn.txt");
  if (GlyphNamesNew->GetGlyphName('A').empty()) {
    for (int32_t i = 0; i < UnicodeNames->Count(); ++i) {
      const std::string name = GlyphNameForUnicodeMapping((*UnicodeNames)[i]);
      if (!name.empty()) GlyphNamesNew->AddName((*UnicodeNames)[i].UnicodeValue, name, false);
    }
    GlyphNamesNew->SortByCodepoint();
  }
}

int RunShapingBench(int aArgc, char** aArgv) {
  const int repetitions = aArgc > 1 ? std::max(1, std::atoi(aArgv[1])) : 5;
  const std::string filter = aArgc > 2 ? aArgv[2] : "";
  const auto fillStart = TBenchClock::now();
  SetUpGlyphNames();
  std::printf("start-up data fill: %.1f ms\n", Seconds(TBenchClock::now() - fillStart) * 1000);

  const auto loadStart = TBenchClock::now();
  TOurShaper ourDejaVu(kBenchDejaVu);
  TOurShaper ourAmiri(kBenchAmiri);
  std::printf("importing DejaVu Sans and Amiri: %.1f ms\n", Seconds(TBenchClock::now() - loadStart) * 1000);
  if (!ourDejaVu.Loaded() || !ourAmiri.Loaded()) {
    std::fprintf(stderr, "DejaVu Sans (fonts-dejavu-core) or Amiri (fonts-hosny-amiri) is missing\n");
    return 1;
  }
  THbShaper hbDejaVu(kBenchDejaVu);
  THbShaper hbAmiri(kBenchAmiri);

  const std::string english10k = EnglishText(10000);
  const std::string english100k = EnglishText(100000);
  const std::string english1m = EnglishText(1000000);
  const std::string arabic11k = ArabicText(11000);
  const std::string arabic50k = ArabicText(50000);
  std::vector<TBenchRow> rows;
  rows.push_back(MakeRow("English 10k one run", english10k, false, ourDejaVu, hbDejaVu));
  rows.push_back(MakeRow("English 100k one run", english100k, false, ourDejaVu, hbDejaVu));
  rows.push_back(MakeRow("English 100k by line", english100k, true, ourDejaVu, hbDejaVu));
  // Growth with the text: the same text ten times as long, in one run.
  rows.push_back(MakeRow("English 1M one run", english1m, false, ourDejaVu, hbDejaVu));
  rows.push_back(MakeRow("Arabic 11k one run", arabic11k, false, ourAmiri, hbAmiri));
  rows.push_back(MakeRow("Arabic 50k one run", arabic50k, false, ourAmiri, hbAmiri));
  rows.push_back(MakeRow("Arabic 50k by line", arabic50k, true, ourAmiri, hbAmiri));

  std::printf("%-22s %8s %6s %12s %12s %12s %12s %10s %14s\n", "row", "chars", "runs", "ours min ms",
              "ours med ms", "hb min ms", "hb med ms", "ours/hb", "ours us/char");
  for (const TBenchRow& row : rows) {
    if (!filter.empty() && row.Name.find(filter) == std::string::npos) continue;
    std::vector<double> ours;
    std::vector<double> peer;
    size_t ourGlyphs = 0;
    size_t peerGlyphs = 0;
    for (int r = 0; r < repetitions; ++r) {
      ours.push_back(TimeRuns(*row.Ours, row.Runs, ourGlyphs));
      peer.push_back(TimeRuns(*row.Peer, row.Runs, peerGlyphs));
    }
    const double ourMin = *std::min_element(ours.begin(), ours.end());
    const double peerMin = *std::min_element(peer.begin(), peer.end());
    const unsigned long long digest = row.Ours->Digest(row.Runs);
    std::printf("%-22s %8zu %6zu %12.2f %12.2f %12.3f %12.3f %9.1fx %14.3f   (glyphs %zu / %zu, result %016llx)\n",
                row.Name.c_str(), row.Chars, row.Runs.size(), ourMin * 1000, Median(ours) * 1000, peerMin * 1000,
                Median(peer) * 1000, ourMin / peerMin, ourMin * 1e6 / static_cast<double>(row.Chars), ourGlyphs,
                peerGlyphs, digest);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace quillane

int main(int argc, char** argv) { return quillane::RunShapingBench(argc, argv); }
