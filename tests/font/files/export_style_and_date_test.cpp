// What the export writes of a font's style, names and dates, read back by
// FreeType, fontTools and fontconfig: the style bits of generated fonts of
// each style and of imported fonts, the family and style names of imported
// fonts, and a head time stamp far outside any date.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "font/container/glyph_container.h"
#include "font/container/raw_tables.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/warning_collector.h"
#include "font/variation/var_instances.h"
#include "kept_table_bytes.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "templates/font_finishing.h"
#include "templates/font_generation.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// fsSelection and macStyle as fontTools reads them, then FreeType's
// "bold"/"italic" style flags: "0x21 3 bold italic".
std::string StyleOf(const std::string& aFile) {
  const fs::path script = fs::path(::testing::TempDir()) / "style_of.py";
  std::ofstream(script) << "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                           "print(hex(f['OS/2'].fsSelection & 0x261), f['head'].macStyle, end='')\n";
  std::string result = RunCommand("/usr/bin/python3 " + script.string() + " " + aFile + " 2>&1");
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, aFile.c_str(), 0, &face) == 0) {
    if (face->style_flags & FT_STYLE_FLAG_BOLD) result += " bold";
    if (face->style_flags & FT_STYLE_FLAG_ITALIC) result += " italic";
    FT_Done_Face(face);
  }
  if (library) FT_Done_FreeType(library);
  return result;
}

class ExportStyle : public testing_support::FontDataTest {};

// A font made from pages carries the bits of the style the user chose.
TEST_F(ExportStyle, AGeneratedFontCarriesTheBitsOfItsStyle) {
  const struct {
    TFontSubfamilyStyle Style;
    const char* Expected;
  } cases[] = {{fsfsRegular, "0x40 0"},
               {fsfsItalic, "0x1 2 italic"},
               {fsfsBold, "0x20 1 bold"},
               {fsfsBoldItalic, "0x21 3 bold italic"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    TFontContainer font;
    test_font::MakeTestFont(font);
    // As the generation road leaves it: no English style name of its own.
    TVarInstance& instance = *font.GetDefaultVarInstance();
    instance.fStyleName.SetDefaultName("");
    instance.fNameFontSubfamily.SetDefaultName("");
    TFontGenerationContext context;
    context.FontContainer = &font;
    context.FontName = "My Hand";
    context.FontStyle = c.Style;
    context.Today = [] { return EncodeDateTime(2026, 12, 10); };
    context.RandomDigit = [] { return 3; };
    SetFontNamingFields(context);
    ApplyFontStyle(context);
    TCustomTTFExportOptions options;
    const std::string file = test_font::ExportedFile(font, options, "generated-style.ttf");
    EXPECT_EQ(StyleOf(file), c.Expected);
  }
}

// An imported font keeps its bits unless its style was renamed; an Oblique
// face is italic.
TEST_F(ExportStyle, AnImportedFontKeepsItsBitsUnlessRenamed) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  const struct {
    const char* File;
    const char* Rename;
    const char* Expected;
  } cases[] = {{"DejaVuSans-BoldOblique.ttf", "", "0x21 3 bold italic"},
               {"DejaVuSans.ttf", "", "0x40 0"},
               {"DejaVuSans.ttf", "Bold", "0x20 1 bold"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + c.Rename);
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(dejavu + c.File);
    if (*c.Rename != '\0') font.GetDefaultVarInstance()->fStyleName.SetDefaultName(c.Rename);
    TCustomTTFExportOptions options;
    const std::string file = test_font::ExportedFile(font, options, "imported-style.ttf");
    EXPECT_EQ(StyleOf(file), c.Expected);
    if (*c.Rename == '\0') {
      EXPECT_EQ(RunCommand("ots-sanitize " + file + " 2>&1 | grep -ci 'warning\\|error' || true"), "0\n");
    }
  }
}

// The sanitizer's lines other than its success line: warnings, discarded
// tables, errors.
std::string SanitizerComplaints(const std::string& aFile) {
  return RunCommand("ots-sanitize '" + aFile + "' /dev/null 2>&1 | grep -v '^File sanitized successfully!$' || true");
}

// A table kept as bytes (MATH here) names glyphs by number: the export keeps
// every glyph in its place, or leaves the table out with a warning.
TEST_F(ExportStyle, TablesKeptAsBytesNeverNameOtherGlyphs) {
  const std::string source = "/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf";
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(source);
  const int32_t glyphs = font.GlyphCount();
  std::vector<std::string> warnings;
  TWarningCollector::SetTestHook([&](const std::string& aMessage) { warnings.push_back(aMessage); });
  TCustomTTFExportOptions options;
  const std::string kept = test_font::ExportedFile(font, options, "math-kept.ttf");
  EXPECT_EQ(SanitizerComplaints(kept), "");
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                       "print('MATH' in f, len(f.getGlyphOrder()))\" " + kept),
            "True " + std::to_string(glyphs) + "\n");
  EXPECT_TRUE(warnings.empty());

  // A glyph left out of this export: the numbers after it would be wrong,
  // so MATH goes, with a warning.
  font.Glyph(10)->SetExportOptions(TGlyphExportOptions{eoWeb});
  const std::string moved = test_font::ExportedFile(font, options, "math-moved.ttf");
  TWarningCollector::SetTestHook({});
  EXPECT_EQ(SanitizerComplaints(moved), "");
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                       "print('MATH' in TTFont(sys.argv[1]))\" " + moved),
            "False\n");
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      "The MATH table is left out: the glyphs it names by number are not where they were"),
            warnings.end());
}

// A CFF font's glyphs get valid PostScript names ("a(b)" is written "ab"):
// renamed in their places, they are still where the kept table's numbers
// say, so the table stays, in both outline formats.
TEST_F(ExportStyle, GlyphsRenamedInTheirPlacesKeepTablesKeptAsBytes) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  font.BeginUpdate();
  font.InsertGlyph(0)->SetName(".notdef");
  font.AddGlyph()->SetName("a(b)");
  font.EndUpdate(false);
  // A table whose subtables all lie in it (one that does not is left out).
  const std::string math =
      kept_testing::MathTable(kept_testing::Words({0, 0, 0, 0}), kept_testing::Words({0, 0, 0, 0, 0}));
  font.UnknownTables().Add(std::make_unique<TTableUnknown>(TTag("MATH"))).MemoryStream().WriteBuffer(math);
  std::vector<std::string> warnings;
  TWarningCollector::SetTestHook([&](const std::string& aMessage) { warnings.push_back(aMessage); });
  for (const bool cff : {false, true}) {
    SCOPED_TRACE(cff);
    TCustomTTFExportOptions options;
    options.ExportAsCFF = cff;
    const std::string file = test_font::ExportedFile(font, options, cff ? "renamed.otf" : "renamed.ttf");
    EXPECT_EQ(testing_support::SfntTableOf(file, "MATH"), math);
    if (cff) {
      EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                           "print(TTFont(sys.argv[1]).getGlyphOrder()[6])\" " + file),
                "ab\n");
    }
  }
  TWarningCollector::SetTestHook({});
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// A head time stamp of 2.56e16 seconds is no date: it reads as the epoch,
// and the export, which prints the date into the version text, succeeds.
TEST_F(ExportStyle, AnImpossibleHeadDateReadsAsTheEpoch) {
  const std::string source = (fs::path(::testing::TempDir()) / "far-date.ttf").string();
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                       "f = TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', lazy=False); "
                       "f.recalcTimestamp = False; f['head'].modified = 25600000000000000; "
                       "f.save(sys.argv[1]); print('ok')\" " +
                       source),
            "ok\n");
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(source);
  EXPECT_EQ(font.GlobalMetrics().Modified, 0);
  EXPECT_GT(font.GlobalMetrics().Created, 0);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "far-date-out.ttf");
  EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
}

// An imported font whose typographic family (name 16) is not its style-map
// family (name 1) keeps both: fontconfig gives the source's family and style
// lists for the export ("DejaVu Sans,DejaVu Sans Light" of DejaVu Sans
// ExtraLight; "Noto Looped Thai" has name 16 without name 17).
TEST_F(ExportStyle, AnImportedFontKeepsItsTypographicFamilyForFontconfig) {
  const struct {
    const char* Name;
    const char* Names;  // fontTools' setupNameTable keys
  } cases[] = {
      {"light", "'familyName': 'Hand Light', 'styleName': 'ExtraLight', 'typographicFamily': 'Hand', "
                "'typographicSubfamily': 'ExtraLight'"},
      {"condensed", "'familyName': 'Hand Condensed', 'styleName': 'Book', 'typographicFamily': 'Hand', "
                    "'typographicSubfamily': 'Condensed'"},
      {"family-only", "'familyName': 'Hand Regular', 'styleName': 'Regular', 'typographicFamily': 'Hand'"},
  };
  const auto familyAndStyle = [](const std::string& aFile) {
    return RunCommand("fc-query -f '%{family}|%{style}' '" + aFile + "' 2>&1");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = (fs::path(::testing::TempDir()) / (std::string("names-") + c.Name + ".ttf")).string();
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.fontBuilder import FontBuilder; "
                         "from fontTools.pens.ttGlyphPen import TTGlyphPen; "
                         "fb = FontBuilder(1000, isTTF=True); fb.setupGlyphOrder(['.notdef', 'a']); "
                         "fb.setupCharacterMap({0x61: 'a'}); pen = TTGlyphPen(None); "
                         "pen.moveTo((10, 0)); pen.lineTo((10, 500)); pen.lineTo((400, 0)); pen.closePath(); "
                         "fb.setupGlyf({'.notdef': pen.glyph(), 'a': pen.glyph()}); "
                         "fb.setupHorizontalMetrics({'.notdef': (500, 10), 'a': (500, 10)}); "
                         "fb.setupHorizontalHeader(ascent=800, descent=-200); "
                         "fb.setupNameTable({" + std::string(c.Names) + "}); "
                         "fb.setupOS2(); fb.setupPost(); fb.save(sys.argv[1]); print('ok')\" " + source + " 2>&1"),
              "ok\n");
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(source);
    TCustomTTFExportOptions options;
    const std::string file = test_font::ExportedFile(font, options, std::string("names-") + c.Name + "-out.ttf");
    EXPECT_EQ(familyAndStyle(file), familyAndStyle(source));
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
