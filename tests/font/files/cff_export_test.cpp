// The test font exported with CFF outlines as an .otf and checked by the
// sanitizer, fontTools, FreeType and HarfBuzz against its .ttf export.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font/files/export/open_type_exporter.h"
#include "font/container/font_container.h"
#include "font/files/export/autohint_runner.h"
#include "font/files/import/open_type_importer.h"
#include "runtime/settings/application_settings.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "cff_test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::RunCommandTrimmed;

// fontTools decompiles every table (checksums checked) and prints the
// warnings it logged, then runs aQueries.
std::string FontTools(const std::string& aFont, const std::string& aQueries) {
  // Both scripts keep fixed names in the temp folder, so each call replaces those of the call
  // before.
  const fs::path script = fs::path(::testing::TempDir()) / "cff_export_check.py";
  // The unnamed stream closes at the end of this statement, so the script is complete on disk
  // before Python starts. Its first output line is the warning count and list, which is why
  // expected texts begin with "0 []".
  std::ofstream(script) << "import sys, logging\n"
                           "from fontTools.ttLib import TTFont\n"
                           "warnings = []\n"
                           "class H(logging.Handler):\n"
                           "    def emit(self, r): warnings.append(r.getMessage())\n"
                           "logging.getLogger('fontTools').addHandler(H())\n"
                           "logging.getLogger('fontTools').setLevel(logging.WARNING)\n"
                           "f = TTFont(sys.argv[1], checkChecksums=2)\n"
                           "for tag in f.keys():\n"
                           "    f[tag]\n"
                           "print(len(warnings), warnings)\n"
                           "exec(open(sys.argv[2]).read())\n";
  // The queries travel in a file of their own, so their quotes and line breaks need no shell
  // quoting.
  const fs::path queries = fs::path(::testing::TempDir()) / "cff_export_queries.py";
  std::ofstream(queries) << aQueries;
  // Errors of Python are merged into the returned text, so a traceback shows up in the failed
  // comparison.
  return RunCommand("/usr/bin/python3 " + script.string() + " " + aFont + " " + queries.string() + " 2>&1");
}

// Owns a FreeType library and one face of it. The constructor uses non-fatal checks, so a test
// that goes on to read the face asserts first that it isn't null.
struct TFreeTypeFont {
  explicit TFreeTypeFont(const std::string& aFile) {
    EXPECT_EQ(FT_Init_FreeType(&Library), 0);
    EXPECT_EQ(FT_New_Face(Library, aFile.c_str(), 0, &Face), 0);
  }
  // The face goes first: FT_Done_FreeType also destroys the faces of its library, so the other
  // order would release the face twice.
  ~TFreeTypeFont() {
    if (Face) FT_Done_Face(Face);
    FT_Done_FreeType(Library);
  }
  // Points in font units. They are copied out because the next load into this face reuses the
  // glyph slot.
  std::vector<FT_Vector> Points(FT_UInt aGlyph) const {
    EXPECT_EQ(FT_Load_Glyph(Face, aGlyph, FT_LOAD_NO_SCALE), 0);
    const FT_Outline& outline = Face->glyph->outline;
    return std::vector<FT_Vector>(outline.points, outline.points + outline.n_points);
  }
  // FT_Outline_Get_BBox gives the extent of the curves themselves, not of their control points, so
  // boxes of cubic and quadratic outlines can be compared.
  FT_BBox Box(FT_UInt aGlyph) const {
    EXPECT_EQ(FT_Load_Glyph(Face, aGlyph, FT_LOAD_NO_SCALE), 0);
    FT_BBox box{};
    FT_Outline_Get_BBox(&Face->glyph->outline, &box);
    return box;
  }
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
};

class CFFExport : public testing_support::FontDataTest {};

// Exports one font twice with the same options except ExportAsCFF, so the .ttf serves as the
// reference for names and extents.
TEST_F(CFFExport, TheTestFontIsAWorkingOpenTypeCFFFont) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  options.IncludeGlyphNames = gnsRelease;
  const std::string ttf = test_font::ExportedFile(font, options, "quillane-cff-ref.ttf");
  options.ExportAsCFF = true;
  EXPECT_EQ(options.FileExtension(), ".otf");
  const std::string otf = test_font::ExportedFile(font, options, "quillane-test.otf");

  // The sanitizer's own output is dropped; "passed" is echoed only when it exits with 0.
  EXPECT_EQ(RunCommand("ots-sanitize " + otf + " >/dev/null 2>&1 && echo passed"), "passed\n");
  // extraNames lists just the names outside the standard Macintosh set, so .notdef is missing here
  // although the charset below has it.
  const std::string ttfNames = FontTools(ttf, "print(' '.join(f['post'].extraNames))\n");
  // A charstring gets its width only when it is drawn, hence the pen whose bounds nobody reads.
  // Each width must equal the advance in hmtx. The maxp version 0x5000 with 6 bytes is the short
  // form that CFF fonts use, and post 3.0 carries no names since the charset has them.
  EXPECT_EQ(FontTools(otf,
                      "print(f.sfntVersion, 'glyf' in f, 'loca' in f, hex(f['maxp'].tableVersion), "
                      "f.reader.tables['maxp'].length, f['post'].formatType)\n"
                      "cff = f['CFF '].cff\n"
                      "top = cff.topDictIndex[0]\n"
                      "print(' '.join(top.charset))\n"
                      "cs = top.CharStrings\n"
                      "widths = []\n"
                      "for name in f.getGlyphOrder():\n"
                      "    c = cs[name]\n"
                      "    c.decompile()\n"
                      "    c.draw(__import__('fontTools.pens.boundsPen', fromlist=['x']).BoundsPen(cs))\n"
                      "    pd = c.private\n"
                      "    w = pd.defaultWidthX if c.width is None else c.width\n"
                      "    widths.append(int(w) == f['hmtx'][name][0])\n"
                      "print(all(widths), len(widths))\n"
                      "print(top.FullName, top.Weight, top.version, top.FontMatrix == [0.001, 0, 0, 0.001, 0, 0])\n"
                      "print(top.Private.BlueValues, top.Private.defaultWidthX)\n"),
            "0 []\nOTTO False False 0x5000 6 3.0\n.notdef uni0041 uni0042 uni0043 uni0044 uni0020\nTrue 6\n"
            "QuillaneTest Regular 1.000 True\n[-15, -15] 200\n");
  // The charset names are those the TrueType export puts in post.
  EXPECT_EQ(ttfNames, "0 []\nuni0041 uni0042 uni0043 uni0044 uni0020\n");
  // Each item reads glyph=cluster+advance, so A to D must map to glyphs 1 to 4 in order.
  EXPECT_EQ(RunCommandTrimmed("hb-shape --no-glyph-names " + otf + " ABCD"), "[1=0+600|2=1+620|3=2+640|4=3+640]");

  const TFreeTypeFont cff(otf);
  const TFreeTypeFont glyf(ttf);
  ASSERT_NE(cff.Face, nullptr);
  ASSERT_NE(glyf.Face, nullptr);
  EXPECT_EQ(cff.Face->num_glyphs, 6);
  // D is C placed at (20, 0), written out.
  const std::vector<FT_Vector> c = cff.Points(3);
  const std::vector<FT_Vector> d = cff.Points(4);
  ASSERT_EQ(c.size(), d.size());
  // Without points the loop below would pass without comparing anything.
  ASSERT_FALSE(c.empty());
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(d[i].x, c[i].x + 20);
    EXPECT_EQ(d[i].y, c[i].y);
  }
  // Boxes are compared instead of points, because glyf holds quadratic curves and CFF cubic ones,
  // whose points differ. One unit is left for rounding.
  for (FT_UInt g = 0; g < 6; ++g) {
    const FT_BBox a = cff.Box(g);
    const FT_BBox b = glyf.Box(g);
    EXPECT_NEAR(a.xMin, b.xMin, 1) << g;
    EXPECT_NEAR(a.yMin, b.yMin, 1) << g;
    EXPECT_NEAR(a.xMax, b.xMax, 1) << g;
    EXPECT_NEAR(a.yMax, b.yMax, 1) << g;
  }
}


// The advance and the outline points with their on-curve flags.
std::string GlyphText(FT_Face aFace, FT_UInt aGlyph) {
  // A glyph that just one font can load then counts as a difference, and the loop over the glyphs
  // goes on.
  if (FT_Load_Glyph(aFace, aGlyph, FT_LOAD_NO_SCALE) != 0) return "unreadable";
  const FT_GlyphSlot slot = aFace->glyph;
  std::string text = std::to_string(slot->advance.x) + ":";
  // contours[c] is the index of the contour's last point, inclusive. With 4 and 3 points the array
  // is 3, 6 and the passes cover 0..3 and 4..6. A triangle with one off-curve point reads like
  // "600: [ 0,0 50,80* 100,0 ]".
  for (int c = 0, start = 0; c < slot->outline.n_contours; ++c) {
    text += " [";
    for (int i = start; i <= slot->outline.contours[c]; ++i)
      text += " " + std::to_string(slot->outline.points[i].x) + "," + std::to_string(slot->outline.points[i].y) +
              (FT_CURVE_TAG(slot->outline.tags[i]) == FT_CURVE_TAG_ON ? "" : "*");
    text += " ]";
    start = slot->outline.contours[c] + 1;
  }
  return text;
}

TEST_F(CFFExport, FreeSansRoundTrips) {
  const std::string source = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
  ASSERT_TRUE(fs::exists(source)) << "run scripts/deps.sh test";
  // The setting outlives this test, so it is put back after the exports. No fatal assertion may
  // stand in between, as it would return with the setting still changed.
  const bool excludeUnused = AppSettings().FontExportExcludeUnusedGlyphs;
  AppSettings().FontExportExcludeUnusedGlyphs = false;  // glyph indexes stay
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(source);
  TCustomTTFExportOptions options;
  options.ExportAsCFF = true;
  options.IncludeGlyphNames = gnsRelease;
  const std::string otf = test_font::ExportedFile(font, options, "FreeSans-roundtrip.otf");
  const fs::path web = fs::path(::testing::TempDir()) / "cff-web";
  // A t.woff2 left by an earlier run could otherwise hide an export that wrote nothing.
  fs::remove_all(web);
  fs::create_directories(web);
  options.FontDestination = fdWeb;
  options.WOFFVersions = 2;
  TOpenTypeExporter(font, options, nullptr).ExportToFile((web / "t.otf").string());
  AppSettings().FontExportExcludeUnusedGlyphs = excludeUnused;

  EXPECT_EQ(RunCommand("ots-sanitize " + otf + " >/dev/null 2>&1 && echo passed"), "passed\n");
  const TFreeTypeFont original(source);
  const TFreeTypeFont written(otf);
  ASSERT_NE(written.Face, nullptr);
  ASSERT_EQ(written.Face->num_glyphs, original.Face->num_glyphs);
  int32_t differing = 0;
  for (FT_Long g = 0; g < original.Face->num_glyphs; ++g) {
    const std::string a = GlyphText(original.Face, static_cast<FT_UInt>(g));
    const std::string b = GlyphText(written.Face, static_cast<FT_UInt>(g));
    // The counter moves for each differing glyph, but only the first three are printed.
    if (a != b && ++differing <= 3) ADD_FAILURE() << "glyph " << g << "\noriginal: " << a << "\nwritten:  " << b;
  }
  EXPECT_EQ(differing, 0);

  // The web font keeps the CFF table untransformed (known tag 13) and gives
  // it back byte for byte.
  const std::string woff2 = (web / "t.woff2").string();
  // The flags byte holds the tag index in its low six bits and the transform version in the top
  // two, so a plain 13 tells both.
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib.woff2 import WOFF2Reader; "
                       "r = WOFF2Reader(open(sys.argv[1], 'rb')); "
                       "print(r.tables['CFF '].flags, 'glyf' in r.tables, 'loca' in r.tables)\" " + woff2),
            "13 False False\n");
  // woff2_decompress names its output .ttf whatever the outlines are, hence t.ttf below.
  ASSERT_EQ(RunCommand("cd '" + web.string() + "' && woff2_decompress t.woff2 >/dev/null 2>&1 && echo ok"), "ok\n");
  const std::string exported = cff_testing::TableBytes(otf, "CFF ");
  ASSERT_FALSE(exported.empty());
  // Compared as a bool so that a mismatch doesn't print the whole binary table.
  EXPECT_TRUE(cff_testing::TableBytes((web / "t.ttf").string(), "CFF ") == exported);
}


// Counts the runners asked for; none ever hints.
class TCountingFactory {
 public:
  TCountingFactory() {
    // The lambda keeps a pointer to this object, so the object has to stay in place while the
    // factory is set.
    SetAutoHintRunnerFactory([this]() -> std::unique_ptr<TAutoHintRunner> {
      ++Made;
      return nullptr;
    });
  }
  // Takes the lambda out before the counter it points to is gone.
  ~TCountingFactory() { SetAutoHintRunnerFactory({}); }
  int Made = 0;
};

TEST_F(CFFExport, CFFOutlinesAreNeverHinted) {
  TCountingFactory factory;
  TFontContainer font;
  test_font::MakeTestFont(font);
  const fs::path folder = fs::path(::testing::TempDir()) / "cff-hinting";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const TFontDestination destination : {fdDesktop, fdWeb}) {
    TCustomTTFExportOptions options;
    options.ExportAsCFF = true;
    // Hinting is asked for outright, so a count of 0 comes from the outline format and not from
    // the options.
    options.IncludeHinting = tsvAlways;
    options.FontDestination = destination;
    TOpenTypeExporter(font, options, nullptr).ExportToFile((folder / "t.otf").string());
  }
  EXPECT_EQ(factory.Made, 0);
  // Both files must exist, or the count of 0 would merely mean that nothing was exported.
  EXPECT_TRUE(fs::exists(folder / "t.otf"));
  EXPECT_TRUE(fs::exists(folder / "t.woff2"));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
