// Real fonts through import and export as .ttf, .otf, .woff and .woff2 (and
// variable TrueType for fonts with axes), each file checked by the readers
// users have: tests/tools/round_trip_check.py (ots-sanitize, fontTools, hb-shape,
// the WOFF2 reference decoder) and FreeType, which loads every glyph and
// finds the glyphs of the web fonts the .ttf's.
//
// CI takes a fixed sample across the families the test dependencies install;
// QUILLANE_ROUND_TRIP_ALL=1 (scripts/round_trip.sh) takes every font file of
// those packages.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/woff/woff_exporter.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "rtl/format.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// The folders of the font packages the test dependencies install.
const char* const kFontFolders[] = {
    "/usr/share/fonts/truetype/dejavu",          "/usr/share/fonts/truetype/liberation2",
    "/usr/share/fonts/opentype/freefont",        "/usr/share/fonts/opentype/fonts-hosny-amiri",
    "/usr/share/fonts/truetype/humor-sans",      "/usr/share/fonts/truetype/inter-vf",
    "/usr/share/fonts/truetype/noto"};

// The CI sample: each family once, kept small for the CI budget (the
// sanitizer build runs it too); scripts/round_trip.sh takes every file.
const char* const kSample[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/humor-sans/Humor-Sans.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansHebrew-Bold.ttf",
};

std::vector<std::string> RoundTripFonts() {
  const char* all = std::getenv("QUILLANE_ROUND_TRIP_ALL");
  if (all == nullptr || std::string(all) != "1") {
    // CFF outlines: Source Sans 3 italic, which scripts/deps.sh test fetches.
    std::vector<std::string> sample(std::begin(kSample), std::end(kSample));
    sample.push_back(std::string(QUILLANE_SOURCE_DIR) + "/.cache/source-sans/package/OTF/SourceSans3-It.otf");
    return sample;
  }
  std::vector<std::string> fonts;
  for (const char* folder : kFontFolders) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".ttf" || extension == ".otf") fonts.push_back(entry.path().string());
    }
  }
  std::sort(fonts.begin(), fonts.end());
  return fonts;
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

class ExportRoundTrip : public testing_support::FontDataTest {};

// Per code point, the advance FreeType gives at the design coordinates
// (none: the default instance).
std::map<FT_ULong, FT_Fixed> AdvancesAt(FT_Face aFace, const std::vector<FT_Fixed>& aCoordinates) {
  std::map<FT_ULong, FT_Fixed> result;
  std::vector<FT_Fixed> coordinates = aCoordinates;
  if (coordinates.empty())
    FT_Set_Var_Design_Coordinates(aFace, 0, nullptr);
  else
    FT_Set_Var_Design_Coordinates(aFace, static_cast<FT_UInt>(coordinates.size()), coordinates.data());
  FT_UInt glyph = 0;
  for (FT_ULong c = FT_Get_First_Char(aFace, &glyph); glyph != 0; c = FT_Get_Next_Char(aFace, c, &glyph)) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(aFace, glyph, FT_LOAD_NO_SCALE, &advance) == 0) result[c] = advance;
  }
  return result;
}

// The places a variable font is judged at: every named instance, the lower
// and the upper ends of all axes, and the default; for each, the code points
// whose advance differs from the source's (at most three named) and their
// number, "" when none.
std::string VariableAdvanceProblems(const std::string& aSource, const std::string& aOurs) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "no FreeType";
  FT_Face source = nullptr, ours = nullptr;
  FT_MM_Var* axes = nullptr;
  std::string result;
  if (FT_New_Face(library, aSource.c_str(), 0, &source) != 0 || FT_New_Face(library, aOurs.c_str(), 0, &ours) != 0 ||
      FT_Get_MM_Var(source, &axes) != 0) {
    result = "not opened as variable fonts";
  } else {
    std::vector<std::pair<std::string, std::vector<FT_Fixed>>> places;
    for (FT_UInt n = 0; n < axes->num_namedstyles; ++n)
      places.push_back({"instance " + std::to_string(n),
                        {axes->namedstyle[n].coords, axes->namedstyle[n].coords + axes->num_axis}});
    std::vector<FT_Fixed> low, high;
    for (FT_UInt a = 0; a < axes->num_axis; ++a) {
      low.push_back(axes->axis[a].minimum);
      high.push_back(axes->axis[a].maximum);
    }
    places.push_back({"lower ends", low});
    places.push_back({"upper ends", high});
    places.push_back({"default", {}});
    for (const auto& [place, coordinates] : places) {
      const std::map<FT_ULong, FT_Fixed> expected = AdvancesAt(source, coordinates);
      const std::map<FT_ULong, FT_Fixed> got = AdvancesAt(ours, coordinates);
      int32_t differing = 0;
      std::string named;
      for (const auto& [c, advance] : expected) {
        if (c < 0x20) continue;
        const auto found = got.find(c);
        if (found != got.end() && found->second == advance) continue;
        if (differing++ < 3)
          named += " U+" + Format("%.4X", {static_cast<int64_t>(c)}) + " " +
                   (found == got.end() ? std::string("missing") : std::to_string(found->second)) + " (" +
                   std::to_string(advance) + ")";
      }
      if (differing > 0) result += place + ": " + std::to_string(differing) + " advances differ:" + named + "\n";
    }
  }
  if (axes) FT_Done_MM_Var(library, axes);
  if (ours) FT_Done_Face(ours);
  if (source) FT_Done_Face(source);
  FT_Done_FreeType(library);
  return result;
}

// A variable TrueType export: FreeType (which takes advances from HVAR, or
// from gvar's phantom points without it) gives the source's advance for
// every code point at every named instance and at the axis extremes.
TEST_F(ExportRoundTrip, VariableExportsKeepTheAdvancesAtEveryInstance) {
  for (const char* source : {"/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"}) {
    SCOPED_TRACE(source);
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(source);
    TCustomTTFExportOptions options;
    options.ExportVar = evVariable;
    const std::string ours = test_font::ExportedFile(font, options, "variable-round-trip.ttf");
    EXPECT_EQ(RunCommand("ots-sanitize '" + ours + "' /dev/null 2>&1 | grep -v '^File sanitized successfully!$' || true"),
              "");
    EXPECT_EQ(VariableAdvanceProblems(source, ours), "");
  }
}


TEST_F(ExportRoundTrip, EveryFormatPassesTheOutsideReaders) {
  const fs::path folder = fs::path(::testing::TempDir()) / "round-trip";
  const std::string checker = std::string(QUILLANE_SOURCE_DIR) + "/tests/tools/round_trip_check.py";
  int32_t files = 0, failures = 0;
  for (const std::string& source : RoundTripFonts()) {
    SCOPED_TRACE(source);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string stem = fs::path(source).stem().string();
    TFontContainer font;
    try {
      TOpenTypeImporter(font).ImportFromFile(source);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "import: " << e.what();
      ++failures;
      continue;
    }
    std::vector<std::string> written;
    std::string problems;
    const auto exportAs = [&](const std::string& aName, bool aCFF) {
      TCustomTTFExportOptions options;
      options.ExportAsCFF = aCFF;
      try {
        TOpenTypeExporter exporter(font, options, nullptr);
        TMemoryStream stream;
        exporter.ExportToStream(stream);
        const std::string file = (folder / aName).string();
        stream.SaveToFile(file);
        written.push_back(file);
      } catch (const std::exception& e) {
        problems += aName + ": export: " + e.what() + "\n";
      }
    };
    exportAs(stem + ".ttf", false);
    if (!font.IsVariable()) exportAs(stem + ".otf", true);
    if (!written.empty()) {
      const std::string ttf = written.front();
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
    files += static_cast<int32_t>(written.size());
    if (!problems.empty()) {
      ++failures;
      ADD_FAILURE() << problems;
    }
  }
  std::cout << "[ round trip ] " << files << " files written, " << failures << " fonts with problems\n";
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
