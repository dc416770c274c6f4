// Real fonts through import and export as .ttf, .otf, .woff and .woff2 (a
// font with axes as variable TrueType), each file checked by the readers
// users have: tests/tools/round_trip_check.py (ots-sanitize, fontTools,
// hb-shape, the WOFF2 reference decoder) and FreeType, which loads every
// glyph, finds the glyphs of the web fonts the .ttf's and, for a variable
// font, the source's advances at every named instance and the axis ends.
//
// Each font is a test of its own (CTest runs them side by side); CI takes a
// fixed sample across the families the test dependencies install, and
// QUILLANE_ROUND_TRIP_ALL=1 (scripts/round_trip.sh) takes every font file of
// those packages.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <semaphore>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/web/open_type_light.h"
#include "font/files/woff/woff_exporter.h"
#include "font/lookups/io/table_optimizer.h"
#include "rtl/work_meter.h"
#include "runtime/settings/application_settings.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "support/work_report.h"
#include "variable_advances.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using variable_advances::VariableAdvanceProblems;

// The folders of the font packages the test dependencies install (Linux
// Libertine and Biolinum: fonts-linuxlibertine; Liberation 1.x:
// fonts-liberation; the URW base 35: fonts-urw-base35), and of Source Sans
// 3, which scripts/deps.sh test fetches.
std::vector<std::string> FontFolders() {
  const std::string sourceSans = std::string(QUILLANE_SOURCE_DIR) + "/.cache/source-sans/package/";
  return {"/usr/share/fonts/truetype/dejavu",     "/usr/share/fonts/truetype/liberation2",
          "/usr/share/fonts/truetype/liberation", "/usr/share/fonts/opentype/urw-base35",
          "/usr/share/fonts/opentype/freefont",   "/usr/share/fonts/opentype/fonts-hosny-amiri",
          "/usr/share/fonts/truetype/humor-sans", "/usr/share/fonts/truetype/inter-vf",
          "/usr/share/fonts/truetype/noto",       "/usr/share/fonts/opentype/linux-libertine",
          sourceSans + "OTF",
          sourceSans + "TTF",                     sourceSans + "VF"};
}

// The CI sample: every family, its odd faces (oblique, condensed, extra
// light, math, variable TrueType and CFF2, CFF) and a font of each script
// the checker shapes, with a few more scripts. Left out for CI's time budget
// (scripts/round_trip.sh takes them, as every other file): FreeSerif,
// Amiri's Slanted faces, Noto Serif Tibetan (layout that needs packing),
// Source Sans 3's TrueType faces.
const char* const kSample[] = {
    // DejaVu: an oblique, a condensed, an extra light (fonts-dejavu-extra)
    // and the math face; DejaVu Sans keeps MATH in its .otf, whose glyph
    // names the export changes but not their order.
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-BoldItalic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf",
    // Liberation: hinted TrueType; Liberation Mono 1.x maps control codes
    // in its Mac subtable only (the Unicode cmap must not gain them).
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
    // Nimbus Mono PS (URW base 35): CFF, fixed pitch with a PANOSE family
    // of 0.
    "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf",
    // FreeFont: CFF outlines; a GPOS 'hebr' script without features; a mark
    // attachment class no glyph is in; a kerning lookup whose class
    // subtable covers "g" with no value for "g period" before a subtable
    // that has one.
    "/usr/share/fonts/opentype/freefont/FreeSansBold.otf",
    "/usr/share/fonts/opentype/freefont/FreeSansOblique.otf",
    "/usr/share/fonts/opentype/freefont/FreeMonoOblique.otf",
    "/usr/share/fonts/opentype/freefont/FreeSansBoldOblique.otf",
    // Amiri: marks on composites of composites.
    "/usr/share/fonts/opentype/fonts-hosny-amiri/AmiriQuran.ttf",
    "/usr/share/fonts/truetype/humor-sans/Humor-Sans.ttf",
    "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf",
    // Noto: a script each and the math face; Noto Sans Bold's scaled
    // composites, whose boxes have fractions.
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansHebrew-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSerifDevanagari-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansTamil-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoLoopedThai-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansKhmer-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArmenian-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansGeorgian-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansMath-Regular.ttf",
    // Source Sans 3 (scripts/deps.sh test): CFF with BASE, and CFF2 with
    // axes; the upright's kerning varies ("ow" at wght=900).
    "@OTF/SourceSans3-It.otf",
    "@VF/SourceSans3VF-Italic.otf",
    "@VF/SourceSans3VF-Upright.otf",
    // Language system and feature tags holding NUL bytes.
    "#damaged/gsub_language_tags_with_nul_bytes.ttf",
};

// A font file of the lists: "@" starts a path in Source Sans 3's package,
// "#" one among the test fixtures.
std::string RoundTripFontPath(const char* aFile) {
  if (aFile[0] == '@') return std::string(QUILLANE_SOURCE_DIR) + "/.cache/source-sans/package/" + (aFile + 1);
  if (aFile[0] == '#') return std::string(QUILLANE_FIXTURES_DIR) + "/" + (aFile + 1);
  return aFile;
}

std::vector<std::string> RoundTripFonts() {
  const auto path = RoundTripFontPath;
  const char* all = std::getenv("QUILLANE_ROUND_TRIP_ALL");
  if (all == nullptr || std::string(all) != "1") {
    std::vector<std::string> sample;
    for (const char* file : kSample) sample.push_back(path(file));
    return sample;
  }
  // Every installed font, and the sample's fonts outside those folders (the
  // damaged ones).
  std::vector<std::string> fonts;
  const std::vector<std::string> folders = FontFolders();
  for (const char* file : kSample) {
    const std::string font = path(file);
    if (std::find(folders.begin(), folders.end(), fs::path(font).parent_path().string()) == folders.end())
      fonts.push_back(font);
  }
  for (const std::string& folder : folders) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".ttf" || extension == ".otf") fonts.push_back(entry.path().string());
    }
  }
  std::sort(fonts.begin(), fonts.end());
  return fonts;
}

// The file names that more than one folder of the round trip holds
// (Liberation 1.x and 2 name their faces alike).
const std::set<std::string>& SharedFileNames() {
  static const std::set<std::string> shared = [] {
    std::map<std::string, int32_t> count;
    for (const std::string& font : RoundTripFonts()) ++count[fs::path(font).filename().string()];
    std::set<std::string> names;
    for (const auto& [name, n] : count)
      if (n > 1) names.insert(name);
    return names;
  }();
  return shared;
}

// The test's name for a font: its file name, letters and digits kept, after
// its folder's name where another folder holds a file of that name (test
// names must differ).
std::string RoundTripName(const ::testing::TestParamInfo<std::string>& aInfo) {
  const fs::path path(aInfo.param);
  std::string name = path.filename().string();
  if (path.has_parent_path() && SharedFileNames().count(name) > 0)
    name = path.parent_path().filename().string() + "_" + name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Glyphs FreeType cannot load, and glyphs whose outline or advance differ
// between the two files (which must hold as many glyphs); "" when none.
std::string GlyphProblems(const std::string& aFirst, const std::string& aSecond) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "no FreeType";
  FT_Face a = nullptr, b = nullptr;
  std::string result;
  if (FT_New_Face(library, aFirst.c_str(), 0, &a) != 0 || FT_New_Face(library, aSecond.c_str(), 0, &b) != 0) {
    result = "FreeType cannot open it";
  } else if (a->num_glyphs != b->num_glyphs) {
    result = "glyph counts " + std::to_string(a->num_glyphs) + " and " + std::to_string(b->num_glyphs);
  } else {
    int32_t differing = 0;
    std::string first;
    for (FT_Long i = 0; i < a->num_glyphs; ++i) {
      const auto flags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING;
      const bool loadedA = FT_Load_Glyph(a, static_cast<FT_UInt>(i), flags) == 0;
      const bool loadedB = FT_Load_Glyph(b, static_cast<FT_UInt>(i), flags) == 0;
      bool same = loadedA && loadedB;
      if (same) {
        const FT_Outline& p = a->glyph->outline;
        const FT_Outline& q = b->glyph->outline;
        same = p.n_points == q.n_points && p.n_contours == q.n_contours &&
               a->glyph->advance.x == b->glyph->advance.x;
        for (int k = 0; same && k < p.n_points; ++k)
          same = p.points[k].x == q.points[k].x && p.points[k].y == q.points[k].y;
      }
      if (!same && differing++ == 0) first = std::to_string(i);
    }
    if (differing > 0) result = std::to_string(differing) + " glyphs differ or fail to load, first " + first;
  }
  if (b) FT_Done_Face(b);
  if (a) FT_Done_Face(a);
  FT_Done_FreeType(library);
  return result;
}

// The font written as a .ttf or, with aCFF, an .otf file.
void WriteExport(TFontContainer& aFont, const std::string& aFile, bool aCFF) {
  TCustomTTFExportOptions options;
  options.ExportAsCFF = aCFF;
  // The shaping is compared glyph by glyph by name (the export leaves out
  // glyphs nothing uses, which renumbers the rest): the files keep them.
  options.IncludeGlyphNames = gnsProduction;
  const auto write = [&] {
    TOpenTypeExporter exporter(aFont, options, nullptr);
    TMemoryStream stream;
    exporter.ExportToStream(stream);
    stream.SaveToFile(aFile);
  };
  try {
    write();
  } catch (const TableOptimizerOffsetException&) {
    // Layout tables too large for their offsets unpacked (Noto Serif
    // Tibetan): the message asks for packed layout storage, as the user
    // would do.
    TAppSettings& settings = AppSettings();
    const bool packing = settings.FontExportCompressOTLF;
    if (packing) throw;
    settings.FontExportCompressOTLF = true;
    try {
      write();
    } catch (...) {
      settings.FontExportCompressOTLF = packing;
      throw;
    }
    settings.FontExportCompressOTLF = packing;
  }
}

// Every operation at most a quarter of its budget, so that the budget
// refuses only what no font needs; the highest units per byte of each step,
// for the calibration.
std::string SpentWorkProblems(const testing_support::TWorkReport& aWork, const std::string& aFont) {
  std::map<std::string, double> highest;
  for (const testing_support::TWorkRecord& spent : aWork.Records()) {
    double& perByte = highest[spent.Step];
    perByte = std::max(perByte, static_cast<double>(spent.Units) / static_cast<double>(std::max<int64_t>(1, spent.Size)));
  }
  std::cout << "work " << aFont;
  for (const auto& [step, perByte] : highest) std::cout << " | " << step << " " << perByte << " units per byte";
  std::cout << std::endl;
  return aWork.OverAQuarter();
}

// The font imported from aSource as the step "import" of aWork; the
// import's error, "" when none.
std::string ImportError(TFontContainer& aFont, const std::string& aSource, testing_support::TWorkReport& aWork) {
  aWork.Step("import");
  try {
    TOpenTypeImporter(aFont).ImportFromFile(aSource);
  } catch (const std::exception& e) {
    return std::string("import: ") + e.what();
  }
  return "";
}

class ExportRoundTrip : public testing_support::FontDataTest,
                        public ::testing::WithParamInterface<std::string> {};

TEST_P(ExportRoundTrip, EveryFormatPassesTheOutsideReaders) {
  const std::string source = GetParam();
  const std::string stem = fs::path(source).stem().string();
  const fs::path folder = fs::path(::testing::TempDir()) / ("round-trip-" + RoundTripName(::testing::TestParamInfo<std::string>(source, 0)));
  const std::string checker = std::string(QUILLANE_SOURCE_DIR) + "/tests/tools/round_trip_check.py";
  fs::remove_all(folder);
  fs::create_directories(folder);
  testing_support::TWorkReport work(stem);
  TFontContainer font;
  ASSERT_EQ(ImportError(font, source, work), "");
  std::vector<std::string> written;
  std::string problems;
  const auto exportAs = [&](const std::string& aName, bool aCFF) {
    const std::string file = (folder / aName).string();
    work.Step(aCFF ? ".otf" : ".ttf");
    try {
      WriteExport(font, file, aCFF);
      written.push_back(file);
    } catch (const std::exception& e) {
      problems += aName + ": export: " + e.what() + "\n";
    }
  };
  // A font with axes is written as variable TrueType; CFF is single-master.
  exportAs(stem + ".ttf", false);
  if (!font.IsVariable()) exportAs(stem + ".otf", true);
  if (!written.empty()) {
    const std::string ttf = written.front();
    if (font.IsVariable()) {
      const std::string advances = VariableAdvanceProblems(source, ttf);
      if (!advances.empty()) problems += fs::path(ttf).filename().string() + ": FreeType: " + advances;
    }
    TWOFFExporter web;
    web.LoadTTFFromFile(ttf);
    for (const char* extension : {".woff", ".woff2"}) {
      const std::string file = (folder / (stem + extension)).string();
      if (std::string(extension) == ".woff")
        web.SaveWOFFToFileWoff(file);
      else
        web.SaveWOFFToFileWoff2(file);
      written.push_back(file);
      const std::string glyphs = GlyphProblems(ttf, file);
      if (!glyphs.empty()) problems += fs::path(file).filename().string() + ": FreeType: " + glyphs + "\n";
    }
    std::string arguments;
    for (const std::string& file : written) arguments += " '" + file + "'";
    problems += RunCommand("/usr/bin/python3 '" + checker + "' '" + source + "'" + arguments + " 2>&1");
  }
  problems += SpentWorkProblems(work, stem);
  EXPECT_EQ(problems, "");
  // QUILLANE_ROUND_TRIP_KEEP=<folder>: the files written are copied into a
  // folder of the font's in it (the test's scratch folder goes with the
  // process), to run the checker on them again.
  if (const char* keep = std::getenv("QUILLANE_ROUND_TRIP_KEEP"); keep != nullptr && keep[0] != '\0') {
    const fs::path kept = fs::path(keep) / folder.filename();
    fs::create_directories(kept);
    fs::copy(folder, kept, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  if (problems.empty()) fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Font, ExportRoundTrip, ::testing::ValuesIn(RoundTripFonts()), RoundTripName);

// The calibration of the work budget, run with QUILLANE_WORK_REPORT=<file>
// (and QUILLANE_ROUND_TRIP_ALL=1 for every installed font; without the file
// there is no font to run): each font of the round trip imported, saved in
// every format as the program saves it, and its project saved and loaded
// again. Every operation stays within a quarter of its budget; the file
// gets each operation's units.
class WorkCalibration : public testing_support::FontDataTest,
                        public ::testing::WithParamInterface<std::string> {};

TEST_P(WorkCalibration, RealFontsTakeAQuarterOfTheirBudgetAtMost) {
  const std::string source = GetParam();
  const std::string stem = fs::path(source).stem().string();
  const fs::path folder = fs::path(::testing::TempDir()) / ("work-calibration-" + stem);
  fs::create_directories(folder);
  testing_support::TWorkReport work(stem);
  TFontContainer font;
  ASSERT_EQ(ImportError(font, source, work), "");
  EXPECT_EQ(testing_support::SaveInEveryFormat(font, work, folder.string(), stem), "");
  EXPECT_EQ(work.OverAQuarter(), "");
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Font, WorkCalibration,
                         ::testing::ValuesIn(testing_support::TWorkReport::File().empty() ? std::vector<std::string>{}
                                                                                          : RoundTripFonts()),
                         RoundTripName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WorkCalibration);

// The other side of the calibration: legal fonts whose structures make much
// from little by design (a cmap group over every plane, kept tables of
// megabytes, class kerning, deep subroutines, 64 masters), written by
// tests/fixtures/legal/make_legal_fonts.py (the blank font of one group
// over every plane is the fixture of tests/fixtures/all_planes). Each imports, saves in every
// format and has its project saved and loaded, every operation within a
// quarter of its work and memory budgets, so that a bound refuses no legal
// font. CI takes the small ones (kept beside the script) and the 2 MB kept
// tables (made by the script where the test runs); QUILLANE_ROUND_TRIP_ALL=1
// adds the class kerning (its saves take a minute in the sanitizer build),
// the 65,535 glyphs of one class range (42 s in the optimised build; its
// .otf save stops at "Too many items to store", as the CJK collections' of
// 65,535 glyphs do), the 24 MB kept tables, GNU Unifont and every face of
// the CJK collections (fonts-noto-cjk, fonts-wqy-zenhei, fonts-arphic-uming),
// each member extracted as the program extracts it.
//
// A font is "#<folder>/<file>" (a fixture kept beside its script), "+<file>"
// (made by the script), an installed file, or "<collection>@<member>".
std::vector<std::string> LegalFonts() {
  std::vector<std::string> fonts = {"#all_planes/blank_format13.ttf", "#legal/cmap12_every_plane.ttf",
                                    "#legal/cff_subroutines.otf", "#legal/variable_64_masters.ttf",
                                    "+kept_private_2mb.ttf",      "+kept_svg_2mb.ttf",
                                    "+kept_cbdt_2mb.ttf"};
  const char* all = std::getenv("QUILLANE_ROUND_TRIP_ALL");
  if (all == nullptr || std::string(all) != "1") return fonts;
  for (const char* large :
       {"#legal/class_kerning_500.ttf", "+class_range_65534.ttf", "+kept_private_24mb.ttf", "+kept_svg_24mb.ttf",
        "+kept_cbdt_24mb.ttf"})
    fonts.push_back(large);
  for (const char* folder : {"/usr/share/fonts/opentype/unifont", "/usr/share/fonts/truetype/unifont"}) {
    if (!fs::is_directory(folder)) continue;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    fonts.insert(fonts.end(), files.begin(), files.end());
  }
  for (const char* collection :
       {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
        "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc",
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", "/usr/share/fonts/truetype/arphic/uming.ttc"}) {
    int32_t members = 0;
    if (!TTrueTypeCollection::IsValidTrueTypeCollection(collection, members)) continue;
    for (int32_t i = 0; i < members; ++i) fonts.push_back(std::string(collection) + "@" + std::to_string(i));
  }
  return fonts;
}

// The file of a legal font, made or extracted into aFolder where it is not
// kept; "" with aError set when it cannot be had.
std::string LegalFontFile(const std::string& aFont, const fs::path& aFolder, std::string& aError) {
  if (aFont[0] == '#') return RoundTripFontPath(aFont.c_str());
  if (aFont[0] == '+') {
    const std::string name = aFont.substr(1);
    aError = RunCommand("/usr/bin/python3 '" + std::string(QUILLANE_FIXTURES_DIR) + "/legal/make_legal_fonts.py' '" +
                        aFolder.string() + "' " + name + " 2>&1");
    return (aFolder / name).string();
  }
  const size_t at = aFont.rfind('@');
  if (at == std::string::npos) return aFont;
  const std::string collection = aFont.substr(0, at);
  const int32_t member = std::stoi(aFont.substr(at + 1));
  TTrueTypeCollection extractor;
  extractor.ExtractFontInfoFromFile(collection);
  if (member >= extractor.TheGeneralFontInfoList.Count()) {
    aError = "no member " + std::to_string(member) + " in " + collection;
    return "";
  }
  extractor.TheGeneralFontInfoList.GetGeneralFontInfo(member).Selected = true;
  extractor.SaveExtractedTrueTypeFontsToFileFromFile(collection, aFolder.string(), "member");
  return (aFolder / ("member" + std::to_string(member) + ".ttf")).string();
}

// A legal font's test name: its file's, a collection member's number after
// it.
std::string LegalFontName(const ::testing::TestParamInfo<std::string>& aInfo) {
  std::string name = aInfo.param;
  if (name[0] == '#' || name[0] == '+') name = name.substr(1);
  return RoundTripName(::testing::TestParamInfo<std::string>(fs::path(name).filename().string(), aInfo.index));
}

class LegalFontCalibration : public testing_support::FontDataTest,
                             public ::testing::WithParamInterface<std::string> {};

TEST_P(LegalFontCalibration, LegalFontsTakeAQuarterOfTheirBudgetAtMost) {
  const std::string name = LegalFontName(::testing::TestParamInfo<std::string>(GetParam(), 0));
  const fs::path folder = fs::path(::testing::TempDir()) / ("legal-calibration-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::string made;
  const std::string source = LegalFontFile(GetParam(), folder, made);
  ASSERT_EQ(made, "");
  ASSERT_TRUE(fs::is_regular_file(source)) << source;
  testing_support::TWorkReport work(name);
  TFontContainer font;
  ASSERT_EQ(ImportError(font, source, work), "");
  // A name-keyed CFF names every glyph but .notdef by a 16-bit string id, 391
  // of them taken by the standard strings: a font of more glyphs has no .otf,
  // and its save says so.
  const bool beyondCFF = font.GlyphCount() - 1 > 65536 - 391;
  EXPECT_EQ(testing_support::SaveInEveryFormat(font, work, folder.string(), name),
            beyondCFF ? ".otf: Too many items to store\n" : "");
  // The share of each budget every operation took, for the calibration's
  // table of margins.
  for (const testing_support::TWorkRecord& spent : work.Records())
    std::cout << "margin " << name << " " << spent.Step << ": work " << spent.Units << " of " << spent.Budget
              << ", memory " << spent.Memory << " of " << spent.MemoryBudget << std::endl;
  EXPECT_EQ(work.OverAQuarter(), "");
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Font, LegalFontCalibration, ::testing::ValuesIn(LegalFonts()), LegalFontName);

// The checker itself: faults of past exports, and faults of each kind the
// checker once let through or compares, put into a good export (.ttf, or
// .otf where the fault is in CFF's renamed glyphs) by
// tests/tools/round_trip_mutants.py; each must be found, on a line of its
// own file, with QUILLANE_ROUND_TRIP_ALL=1 as without. The faulty files
// of one font go to one run of the checker. The round trips of the sample
// (DejaVu Sans, Noto Sans, Noto Sans Armenian, Inter, FreeSans Oblique,
// Nimbus Mono PS, Source Sans 3 VF) keep the good exports of those fonts
// silent.
class RoundTripChecker : public testing_support::FontDataTest {};

TEST_F(RoundTripChecker, FindsFaultsPutBackIntoAGoodExport) {
  struct TMutant {
    const char* Font;
    bool CFF;
    const char* Fault;
    const char* Found;
  };
  const char* const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const char* const notoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
  const char* const inter = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
  const char* const armenian = "/usr/share/fonts/truetype/noto/NotoSansArmenian-Regular.ttf";
  const TMutant mutants[] = {
      // Pair precedence: a kerning lookup's class subtable covers "g" with
      // no value for "g period" before a subtable that has one; the fault
      // let the later value through ("g." 552 -> 512).
      {"/usr/share/fonts/opentype/freefont/FreeSansOblique.otf", false, "pair g . -40", "hb-shape of Latn: "},
      // A substitution of a class rule of ccmp changed ("i" under a mark
      // above becomes "j", of the same advance, not the dotless "i").
      {dejaVu, false, "substitution i", "hb-shape of Latn: "},
      // Cursive anchors: a glyph that two cursive lookups give other entry
      // or exit anchors had the later lookup's in both, which only a
      // consonant + virama + consonant string of Newa shapes otherwise.
      {"/usr/share/fonts/truetype/noto/NotoSansNewa-Regular.ttf", false, "cursive", "hb-shape of Newa: "},
      // The mark anchor of a base no sample put marks on ("e").
      {dejaVu, false, "anchor e 0 40", "hb-shape of Latn: "},
      // A ligature of three components, which no pair holds ("ffi").
      {dejaVu, false, "ligature ffi", "hb-shape of Latn: "},
      // A kerning value of Cyrillic upper case before lower case.
      {notoSans, false, "kerning \xd0\xa2 \xd0\xb0 -40", "hb-shape of Cyrl: "},
      // The lookup a contextual substitution of Hebrew calls (ayin before a
      // point), whose points are no marks every script shares.
      {dejaVu, false, "context \xd7\xa2", "hb-shape of Hebr: "},
      // One point of "o" moved inside its box, which stays as it was.
      {dejaVu, false, "point o 20 10", "glyphs drawn otherwise, first o "},
      // A delta of gvar: "o" moves at the lower ends of the axes only.
      {inter, false, "delta o 30", "glyphs drawn otherwise at slnt=-10,wght=100, first uni006F "},
      // The vertical metrics of hhea and OS/2.
      {dejaVu, false, "vertical 50", "vertical metrics differ: hhea.ascent "},
      // In the .otf, whose glyph names are not all the source's, a ligature
      // glyph becomes another ligature of the same advance.
      {notoSans, true, "swap \xcb\xa5\xcb\xa5\xcb\xa6", "hb-shape of Zyyy: "},
      // fontconfig: a name, the weight, a named instance's coordinates.
      {dejaVu, false, "name 4 'Other Name'", "fc-query: face 0 fullname 'Other Name'"},
      {dejaVu, false, "weight 300", "fc-query: face 0 weight "},
      {inter, false, "instance 8 wght 520", "fc-query: face 589824 "},
      // FreeType: units per em, underline and strikeout, and the hinted
      // bitmaps (every control value of the hinting programs grown).
      {dejaVu, false, "units 2000", "FreeType: units per em 2000 (source 2048)"},
      {dejaVu, false, "underline -40", "FreeType: underline position "},
      {dejaVu, false, "strikeout 40", "FreeType: strikeout position "},
      {dejaVu, false, "cvt 8", "glyphs hinted otherwise at 16 ppem in monochrome"},
      // The pitch readers classify a font by: FreeType's fixed width from
      // post (as NimbusMonoPS lost it and FreeMono gained it), and the
      // PANOSE proportion.
      {dejaVu, false, "pitch 1", "FreeType: fixed width 1 (source 0)"},
      {dejaVu, false, "proportion 9", "PANOSE proportion 9, source "},
      // A language system gone: Serbian's localized forms.
      {notoSans, false, "language cyrl SRB", "hb-shape in cyrl:SRB of Cyrl: "},
      // A feature off by default on what its lookups work on: small
      // capitals.
      {notoSans, false, "feature smcp a", "hb-shape with smcp of Latn: "},
      // A mark's own anchor in the last of the mark-to-base subtables that
      // have it (the acute on Cyrillic bases).
      {dejaVu, false, "mark \xcc\x81 0 40", "hb-shape of Cyrl: "},
      // The anchors of the first component of a ligature (lam-alef).
      {dejaVu, false, "component uniFEFB 0 0 40", "first (ligature marks)"},
      // Outlines of every glyph at a named instance (wght=500) and midway
      // between two (wght=450) only, and at the peak of an intermediate
      // region of the source (Source Sans 3's wght=600, 599.988 as avar
      // stores it).
      {inter, false, "region wght 0 0.2 0.4 30", "glyphs drawn otherwise at slnt=0,wght=500, "},
      {inter, false, "region wght 0 0.1 0.2 30", "glyphs drawn otherwise at slnt=0,wght=450, "},
      {"@VF/SourceSans3VF-Upright.otf", false, "region wght 0.55 0.6 0.65 30",
       "glyphs drawn otherwise at wght=599.988, "},
      // The second of two ligatures of the same components kept
      // (FreeSerif's "2/7" makes twosevenths first, .notdef second), which
      // only the fractions feature reaches.
      {"/usr/share/fonts/opentype/freefont/FreeSerif.otf", false, "second 2/7 .notdef",
       "hb-shape with frac of Zyyy: "},
      // Fields no reader of the checker looked at, each of a table of its
      // own, which the comparison of every table finds: the embedding
      // permission ("restricted license", which programs that embed fonts
      // obey), the variation sequences of cmap format 14 (a non-default
      // one and a default one, of a source that has them: "=" makes it
      // from the font), the lowest recommended size, the caret's slope,
      // the italic angle, the license's name record, the rendering a gasp
      // range asks for, a glyph's GDEF class (in a font of few glyphs, as
      // the checker reads each file whole).
      {armenian, false, "field OS/2 fsType 2", "OS/2.fsType 2, source 0"},
      {"=sequences /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false, "sequence 30 FE00",
       "cmap(0/5)[U+0030 U+FE00] None, source 'Oslash'"},
      {"=sequences /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false, "sequence 41 FE00",
       "cmap(0/5)[U+0041 U+FE00] None, source 'default'"},
      {armenian, false, "field head lowestRecPPEM 12", "head.lowestRecPPEM 12, source 6"},
      {armenian, false, "field hhea caretSlopeRun 200", "hhea.caretSlopeRun 200, source 0"},
      {armenian, false, "field post italicAngle -12", "post.italicAngle -12.0, source 0.0"},
      {armenian, false, "names 13", "name[3/1/0x409/13] None, source 'This Font Software"},
      {armenian, false, "gasp 65535 1", "gasp[65535] 1, source 15"},
      {armenian, false, "class \xd4\xb1 2", "GDEF.GlyphClass[uni0531] 2, source 1"},
      // Records the comparison once keyed or exempted as a whole: a format 2
      // axis value of STAT that is not the last of its axis (Bold's nominal
      // value), a stylistic set's name in Greek, and a named instance's
      // German name become Austrian German (of a source whose instance
      // names have German records: "translations" makes it from the font;
      // fontconfig lists the same style names).
      {"@VF/SourceSans3VF-Upright.otf", false, "stat wght 700 650",
       "STAT.value[2 wght=700.0 650.0..750.0] None, source ((0, 'Bold', None),)"},
      {"@VF/SourceSans3VF-Upright.otf", false, "feature-name ss01 408 'Other'",
       "name[3/1/0x408/277] 'Other', source '"},
      {"=translations @VF/SourceSans3VF-Upright.otf", false, "instance-language 1 407 C07",
       "name[3/1/0x407/302] None, source 'Light (de)'"},
      // Neighbouring lookups of one kind written as one, which shapes
      // otherwise: in Nimbus Mono PS's fractions the first makes a percent
      // sign of "0/0", which the second made a per mille sign with the zero
      // after it; as one lookup, "0/00" stays a percent sign and a zero (a
      // string the shaping samples do not hold).
      {"/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", false, "merge GSUB frac",
       "GSUB.feature[DFLT/dflt/frac] "},
  };
  const std::string tools = std::string(QUILLANE_SOURCE_DIR) + "/tests/tools/";
  const fs::path folder = fs::path(::testing::TempDir()) / "round-trip-checker";
  fs::remove_all(folder);
  // The mutants by font and format, in the order of the list.
  std::vector<std::pair<std::string, bool>> groups;
  for (const TMutant& mutant : mutants) {
    const std::pair<std::string, bool> group{mutant.Font, mutant.CFF};
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
  }
  // Two processes at a time, as CTest runs other entries beside this one:
  // the files of a group are made while the checker reads an earlier
  // group's, or two checkers run.
  std::counting_semaphore<2> slots(2);
  struct TGroupRun {
    std::string Source;
    std::string Made;
    std::vector<std::pair<const TMutant*, std::string>> Faulty;
    std::future<std::string> Found;
  };
  std::vector<TGroupRun> runs(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    const auto& [font, cff] = groups[g];
    TGroupRun& run = runs[g];
    // Each group in a folder of its own, its files named as in every other.
    const fs::path files = folder / std::to_string(g);
    fs::create_directories(files);
    slots.acquire();
    // A source made from a font by the mutant maker ("=" its source fault
    // and the font), of the font's file name (the checker's known
    // differences of the font hold for it).
    if (font[0] == '=') {
      const size_t space = font.find(' ');
      const std::string made = RoundTripFontPath(font.substr(space + 1).c_str());
      run.Source = (files / fs::path(made).filename()).string();
      run.Made = RunCommand("/usr/bin/python3 '" + tools + "round_trip_mutants.py' '" + made + "' '" + run.Source +
                            "' " + font.substr(1, space - 1) + " 2>&1");
    } else {
      run.Source = RoundTripFontPath(font.c_str());
    }
    TFontContainer container;
    TOpenTypeImporter(container).ImportFromFile(run.Source);
    const std::string extension = cff ? ".otf" : ".ttf";
    const std::string good = (files / ("good" + extension)).string();
    WriteExport(container, good, cff);
    // The faulty files of the group from one run of the mutant maker.
    std::string faults, arguments;
    for (const TMutant& mutant : mutants) {
      if (mutant.Font != font || mutant.CFF != cff) continue;
      const std::string name = "faulty-" + std::to_string(run.Faulty.size()) + extension;
      const std::string file = (files / name).string();
      faults += std::string(faults.empty() ? " '" : " -- '") + file + "' " + mutant.Fault;
      run.Faulty.emplace_back(&mutant, name);
      arguments += " '" + file + "'";
    }
    run.Made += RunCommand("/usr/bin/python3 '" + tools + "round_trip_mutants.py' '" + good + "'" + faults + " 2>&1");
    slots.release();
    const std::string check = "/usr/bin/python3 '" + tools + "round_trip_check.py' '" + run.Source + "'" + arguments + " 2>&1";
    run.Found = std::async(std::launch::async, [&slots, check] {
      slots.acquire();
      std::string found = RunCommand(check);
      slots.release();
      return found;
    });
  }
  for (TGroupRun& run : runs) {
    SCOPED_TRACE(run.Source);
    const std::string found = run.Found.get();
    EXPECT_EQ(run.Made, "");
    for (const auto& [mutant, name] : run.Faulty) {
      // A line of the mutant's file (the file named first on it) with the
      // finding after its name.
      bool seen = false;
      std::istringstream lines(found);
      for (std::string line; std::getline(lines, line);)
        seen = seen || (line.rfind(name + ": ", 0) == 0 && line.find(mutant->Found) != std::string::npos);
      EXPECT_TRUE(seen) << mutant->Fault << ": " << mutant->Found << "\n" << found;
    }
  }
  fs::remove_all(folder);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
