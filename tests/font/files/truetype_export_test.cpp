// A font made through the container, exported whole as a TrueType font and
// read by the sanitizer, fontTools, FreeType and HarfBuzz; and what the
// preparation of the working font keeps and removes.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "font/files/woff/woff_exporter.h"
#include "font/glyph/glyph_layers.h"
#include "font/variation/font_masters.h"
#include "font/variation/variation_axis.h"
#include "runtime/settings/application_settings.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "sfnt_test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;
using testing_support::RunCommandTrimmed;

// The glyph-name lists as the running program creates them (empty), or
// loaded from Debian's aglfn.txt; the previous lists come back afterwards.
class TGlyphNames_Scope {
 public:
  // Moving the three globals out leaves them null, so ResetGlyphNameLists has to fill them again
  // before GlyphList is dereferenced for the load.
  explicit TGlyphNames_Scope(bool aLoadAglfn)
      : fGlyphList(std::move(GlyphList)), fLegacy(std::move(GlyphNamesLegacy)), fNew(std::move(GlyphNamesNew)) {
    testing_support::ResetGlyphNameLists();
    if (aLoadAglfn) GlyphList->LoadFromFile("/usr/share/aglfn/aglfn.txt");
  }
  // Runs at the end of the enclosing block, also when an ASSERT or an exception leaves it early,
  // so later tests see the lists they had before.
  ~TGlyphNames_Scope() {
    GlyphList = std::move(fGlyphList);
    GlyphNamesLegacy = std::move(fLegacy);
    GlyphNamesNew = std::move(fNew);
  }

 private:
  std::unique_ptr<TGlyphNames> fGlyphList;
  std::unique_ptr<TLegacyGlyphNameList> fLegacy;
  std::unique_ptr<TGlyphNames> fNew;
};

// The export settings a test changes come back afterwards.
class TSettingsScope {
 public:
  // Restores what the member initializers below read at construction, so the scope must be created
  // before the test changes a setting.
  ~TSettingsScope() {
    AppSettings().FontExportForceNotdef = fForceNotdef;
    AppSettings().FontExportExcludeUnusedGlyphs = fExcludeUnused;
  }

 private:
  bool fForceNotdef = AppSettings().FontExportForceNotdef;
  bool fExcludeUnused = AppSettings().FontExportExcludeUnusedGlyphs;
};

// Decompiles every table with fontTools and answers the number of warnings
// logged, then one line per query.
std::string FontTools(const std::string& aFont, const std::string& aQueries) {
  const fs::path script = fs::path(::testing::TempDir()) / "truetype_export_check.py";
  // The temporary ofstream is closed at the end of this statement, so the script is complete on
  // disk before Python starts. fontTools decodes a table when it is first asked for; the loop over
  // f.keys() forces that for all of them, and the handler collects the warnings this causes. The
  // first printed line is thus 0 [] for a font read without a warning.
  std::ofstream(script) << "import sys, logging\n"
                           "from fontTools.ttLib import TTFont\n"
                           "warnings = []\n"
                           "class H(logging.Handler):\n"
                           "    def emit(self, r): warnings.append(r.getMessage())\n"
                           "logging.getLogger('fontTools').addHandler(H())\n"
                           "logging.getLogger('fontTools').setLevel(logging.WARNING)\n"
                           "f = TTFont(sys.argv[1])\n"
                           "for tag in f.keys():\n"
                           "    f[tag]\n"
                           "print(len(warnings), warnings)\n"
                           "exec(sys.argv[2])\n";
  // The queries stand inside double quotes on the shell's command line, so they must use single
  // quotes and no character the shell expands there. Line breaks pass through and separate
  // statements. With error output merged in, a traceback becomes part of the compared string.
  return RunCommand("/usr/bin/python3 " + script.string() + " " + aFont + " \"" + aQueries + "\" 2>&1");
}

class TrueTypeExport : public testing_support::FontDataTest {};

TEST_F(TrueTypeExport, TheTestFontIsAWorkingTrueTypeFont) {
  ASSERT_TRUE(fs::exists("/usr/share/aglfn/aglfn.txt")) << "run scripts/deps.sh test";
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  options.IncludeGlyphNames = gnsRelease;
  std::string file;
  {
    // Empty lists are in force for this export only. The names in the file are then made from the
    // codepoints: uni0041 for A, uni0020 for space.
    TGlyphNames_Scope lists(false);
    file = test_font::ExportedFile(font, options, "quillane-test.ttf");
  }
  // The caller's font is not touched.
  EXPECT_EQ(font.GlyphCount(), 5);
  EXPECT_EQ(font.Glyph(0)->Name(), "A");

  // The sanitizer's own output is dropped and echo runs on exit status 0 only, so the comparison
  // depends on its verdict alone.
  EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
  // Flag 0x200 of a component is USE_MY_METRICS. It must be off for D: C sits 20 units further
  // right there, so its side bearing is not D's, although both advances are 640. The last line
  // gives short loca offsets and six glyphs, the five of the test font and .notdef, each with a
  // long metric.
  EXPECT_EQ(FontTools(file,
                      "print(' '.join(f.getGlyphOrder()))\n"
                      "print(hex(f['glyf']['uni0044'].components[0].flags & 0x200))\n"
                      "print(f['head'].indexToLocFormat, f['maxp'].numGlyphs, f['hhea'].numberOfHMetrics)"),
            "0 []\n.notdef uni0041 uni0042 uni0043 uni0044 uni0020\n0x0\n0 6 6\n");
  // hb-shape prints glyph=cluster+advance. With .notdef at 0 the glyphs of the container move up
  // by one, so A is 1 and D is 4.
  EXPECT_EQ(RunCommandTrimmed("hb-shape --no-glyph-names " + file + " ABCD"),
            "[1=0+600|2=1+620|3=2+640|4=3+640]");

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
  EXPECT_EQ(face->num_glyphs, 6);
  EXPECT_EQ(FT_Get_Char_Index(face, 'A'), 1u);
  // The points are copied out because the next FT_Load_Glyph overwrites the face's glyph slot.
  auto points = [&](FT_UInt aGlyph) {
    EXPECT_EQ(FT_Load_Glyph(face, aGlyph, FT_LOAD_NO_SCALE), 0);
    const FT_Outline& outline = face->glyph->outline;
    return std::vector<FT_Vector>(outline.points, outline.points + outline.n_points);
  };
  const std::vector<FT_Vector> c = points(3);
  const std::vector<FT_Vector> d = points(4);
  // Both checks stop the test: the loop indexes d by the size of c, and with no points it would
  // pass without comparing anything.
  ASSERT_EQ(c.size(), d.size());
  ASSERT_FALSE(c.empty());
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(d[i].x, c[i].x + 20);
    EXPECT_EQ(d[i].y, c[i].y);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  // Set up after the first export, whose scope has ended, and in force to the end of the test.
  // With the glyph list loaded, the same font and options give the names A to D and space.
  TGlyphNames_Scope lists(true);
  const std::string named = test_font::ExportedFile(font, options, "quillane-test-aglfn.ttf");
  EXPECT_EQ(FontTools(named, "print(' '.join(f.getGlyphOrder()))"), "0 []\n.notdef A B C D space\n");
}

// A component scaled by 0.65 puts the glyph's left edge at 50.7: the box
// and the side bearing are written in the same whole units, those of the
// points readers compute (51), so that a reader, which places the outline
// by lsb minus xMin, draws it where it is.
TEST_F(TrueTypeExport, AScaledCompositeHasTheSideBearingOfItsBox) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  font.BeginUpdate();
  TGlyphContainer& h = test_font::AddGlyph(font, "h", 'h', 400);
  test_font::Outline(h).Elements().AddPath(test_font::Contour({{78, 0}, {78, 700}, {300, 700}, {300, 0}}));
  TCompositeMember& member = test_font::AddComponent(test_font::AddGlyph(font, "hsuper", 0x2B0, 300), h, 0, 287);
  member.xScale = member.yScale = 0.65;
  font.EndUpdate(false);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "scaled-composite.ttf");
  // The box is the scaled contour moved up by 287: x from 78 x 0.65 = 50.7, written as 51, to 300
  // x 0.65 = 195, y from 287 to 700 x 0.65 + 287 = 742. The fifth number is the side bearing in
  // hmtx and must equal the first.
  EXPECT_EQ(FontTools(file, "n = f.getBestCmap()[0x2B0]; g = f['glyf'][n]\n"
                            "print(g.xMin, g.yMin, g.xMax, g.yMax, f['hmtx'][n][1])"),
            "0 []\n51 287 195 742 51\n");

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
  ASSERT_EQ(FT_Load_Glyph(face, FT_Get_Char_Index(face, 0x2B0), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
  FT_BBox box;
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  EXPECT_EQ(box.xMin, 51);
  EXPECT_EQ(face->glyph->metrics.horiBearingX, 51);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// Every point of the glyph of aCodepoint in aFile as FreeType reads it in
// font units, unhinted: "(x,y) (x,y) ...".
std::string DrawnPoints(const std::string& aFile, uint32_t aCodepoint) {
  // Failures are returned as text, since an ASSERT cannot leave a function that returns a string;
  // they then show up in the caller's comparison.
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return "no FreeType";
  std::string points;
  FT_Face face = nullptr;
  if (FT_New_Face(library, aFile.c_str(), 0, &face) != 0) {
    points = "FreeType cannot open " + aFile;
  } else if (FT_Load_Glyph(face, FT_Get_Char_Index(face, aCodepoint), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
    points = "FreeType cannot load the glyph";
  } else {
    const FT_Outline& outline = face->glyph->outline;
    for (int i = 0; i < outline.n_points; ++i)
      points += "(" + std::to_string(outline.points[i].x) + "," + std::to_string(outline.points[i].y) + ") ";
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return points;
}

// A glyph whose left side bearing in hmtx is not its box's left edge is
// moved on import so that its points are where readers draw it; the members
// that place it stay where the source draws them, mirrored and turned ones
// too, in every TrueType file written from the import.
TEST_F(TrueTypeExport, MembersOfAGlyphMovedAtImportStayWhereTheSourceDrawsThem) {
  struct TCase {
    const char* Name;
    uint32_t Codepoint;
    double XScale, Scale01, Scale10, YScale, OffsetX, OffsetY;
  };
  // Each row is a 2 x 2 matrix and an offset. When the placed glyph moves 30 units left, a plain
  // member would move 30 left with it, the turned and mirrored ones 30 right, the scaled one 15
  // left and the quarter turn up or down, so one common correction of the offsets would not do.
  const TCase cases[] = {
      {"plain", 0xE001, 1, 0, 0, 1, 50, 0},
      {"turned", 0xE002, -1, 0, 0, -1, 600, 400},     // 180 degrees
      {"quarter", 0xE003, 0, 1, -1, 0, 500, 0},      // 90 degrees
      {"mirrored", 0xE004, -1, 0, 0, 1, 700, 0},
      {"scaled", 0xE005, 0.5, 0, 0, -0.75, 20, 300},
  };
  TFontContainer font;
  test_font::MakeTestFont(font);
  font.BeginUpdate();
  TGlyphContainer& base = test_font::AddGlyph(font, "base", 0xE000, 500);
  test_font::Outline(base).Elements().AddPath(test_font::Contour({{100, 0}, {100, 300}, {400, 0}}));
  for (const TCase& c : cases) {
    TCompositeMember& member =
        test_font::AddComponent(test_font::AddGlyph(font, c.Name, c.Codepoint, 800), base, c.OffsetX, c.OffsetY);
    member.xScale = c.XScale;
    member.scale01 = c.Scale01;
    member.scale10 = c.Scale10;
    member.yScale = c.YScale;
  }
  font.EndUpdate(false);
  TCustomTTFExportOptions options;
  const std::string written = test_font::ExportedFile(font, options, "moved-member-written.ttf");

  // The source: that file with the base glyph's hmtx left side bearing 30
  // units left of its box, so that readers draw it 30 units further left,
  // and without head's flag that says every side bearing is its box's.
  TMemoryStream bytes;
  bytes.LoadFromFile(written);
  sfnt_testing::TSfnt sfnt = sfnt_testing::TSfnt::From(bytes);
  // The exporter puts .notdef in front, so the index in the file is not the container's; the
  // file's own cmap is asked instead.
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, written.c_str(), 0, &face), 0);
  const FT_UInt baseIndex = FT_Get_Char_Index(face, 0xE000);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  const std::string& hhea = *sfnt.Find("hhea");
  // numberOfHMetrics is the last field of hhea, a big-endian 16-bit number at 34. The casts to
  // uint8_t keep bytes above 127 from being sign-extended.
  const uint32_t longMetrics = (static_cast<uint8_t>(hhea[34]) << 8) | static_cast<uint8_t>(hhea[35]);
  // Only glyphs below this count have a 4-byte record of advance and side bearing, which the
  // offset 4 x index + 2 relies on.
  ASSERT_LT(baseIndex, longMetrics);
  std::string& hmtx = *sfnt.Find("hmtx");
  const size_t lsb = 4 * baseIndex + 2;
  // The bearing starts out as the contour's left edge, 100. Its high byte is 0, so replacing the
  // low byte is enough to make it 70.
  ASSERT_EQ((static_cast<uint8_t>(hmtx[lsb]) << 8) | static_cast<uint8_t>(hmtx[lsb + 1]), 100);
  hmtx[lsb + 1] = 70;
  std::string& head = *sfnt.Find("head");
  // head's flags are the big-endian 16 bits at 16, so their bit 1 is in byte 17; the other bits
  // stay as they are.
  head[17] = static_cast<char>(head[17] & ~2);
  TMemoryStream sourceBytes;
  sfnt.Write(sourceBytes);
  const std::string source = (fs::path(::testing::TempDir()) / "moved-member-source.ttf").string();
  sourceBytes.SaveToFile(source);
  // Proves the setup before the import is tested: the reader sees 100 as 70 and 400 as 370, though
  // only hmtx and the head flag were changed.
  ASSERT_EQ(DrawnPoints(source, 0xE000), "(70,0) (70,300) (370,0) ");

  TFontContainer imported;
  TOpenTypeImporter(imported).ImportFromFile(source);
  const std::string ttf = test_font::ExportedFile(imported, options, "moved-member.ttf");
  TWOFFExporter web;
  web.LoadTTFFromFile(ttf);
  const std::string woff = (fs::path(::testing::TempDir()) / "moved-member.woff").string();
  const std::string woff2 = (fs::path(::testing::TempDir()) / "moved-member.woff2").string();
  web.SaveWOFFToFileWoff(woff);
  web.SaveWOFFToFileWoff2(woff2);
  for (const std::string& file : {ttf, woff, woff2}) {
    EXPECT_EQ(DrawnPoints(file, 0xE000), DrawnPoints(source, 0xE000)) << file;
    for (const TCase& c : cases)
      EXPECT_EQ(DrawnPoints(file, c.Codepoint), DrawnPoints(source, c.Codepoint)) << c.Name << " in " << file;
  }
}

// Roboto Regular draws U+2E15 as U+2E14 turned by 180 degrees, and U+2E14's
// left side bearing is one unit left of its box.
TEST_F(TrueTypeExport, RobotosTurnedGlyphIsDrawnAsTheSourceDrawsIt) {
  const std::string source = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
  ASSERT_TRUE(fs::exists(source)) << "run scripts/deps.sh test";
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(source);
  TCustomTTFExportOptions options;
  const std::string ttf = test_font::ExportedFile(font, options, "roboto.ttf");
  // The first of the two is the moved glyph, the second the one that places it, so a shift without
  // its correction, or the reverse, shows in one of them. The codepoint is printed in hexadecimal
  // on a failure.
  for (const uint32_t codepoint : {0x2E14u, 0x2E15u})
    EXPECT_EQ(DrawnPoints(ttf, codepoint), DrawnPoints(source, codepoint)) << std::hex << codepoint;
}

// The working font of an export of aFont, or the message it stopped with.
struct TPrepared {
  // Runs a whole export and throws the written bytes away; what is kept is the exporter with its
  // prepared font. A FontException ends up in Error, which stays empty on success, while other
  // exceptions pass through to the test.
  explicit TPrepared(TFontContainer& aFont, TGlyphExportOption aExportOption = eoAll) {
    options.ExportOption = aExportOption;
    exporter = std::make_unique<TOpenTypeExporter>(aFont, options, nullptr);
    TMemoryStream stream;
    try {
      exporter->ExportToStream(stream);
    } catch (const FontException& e) {
      Error = e.Message();
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    const TFontContainer& font = exporter->FontContainer();
    for (int32_t i = 0; i < font.GlyphCount(); ++i) names.push_back(font.Glyph(i)->Name());
    return names;
  }
  // Declared before the exporter that is built from them, so they are destroyed after it.
  TCustomTTFExportOptions options;
  std::unique_ptr<TOpenTypeExporter> exporter;
  std::string Error;
};

using TNames = std::vector<std::string>;

TEST_F(TrueTypeExport, ThePreparationKeepsTheExportedAndUsedGlyphs) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TGlyphContainer& notdef = test_font::AddGlyph(font, ".notdef", -1, 500);
  notdef.MainOutline()->Elements().AddPath(test_font::Contour({{50, 0}, {50, 700}, {450, 700}, {450, 0}}));
  // A desktop-only bar used by F; a dot reached only through an unused
  // composite.
  TGlyphContainer& bar = test_font::AddGlyph(font, "bar", -1, 300);
  bar.MainOutline()->Elements().AddPath(test_font::Contour({{100, 0}, {100, 700}, {200, 700}, {200, 0}}));
  bar.SetExportOptions(TGlyphExportOptions{eoDesktop});
  TGlyphContainer& f = test_font::AddGlyph(font, "F", 0x46, 500);
  test_font::AddComponent(f, bar, 0, 0);
  TGlyphContainer& dot = test_font::AddGlyph(font, "dot", -1, 300);
  dot.MainOutline()->Elements().AddPath(test_font::Contour({{100, 0}, {100, 100}, {200, 100}, {200, 0}}));
  TGlyphContainer& dots = test_font::AddGlyph(font, "dots", -1, 300);
  test_font::AddComponent(dots, dot, 0, 0);
  // A glyph only the NUL character maps, which no reader draws, goes with
  // its mapping; that of a carriage return is kept.
  test_font::AddGlyph(font, "null", 0, 0);
  test_font::AddGlyph(font, "cr", 0x0D, 0);

  const TPrepared desktop(font, eoDesktop);
  EXPECT_EQ(desktop.Error, "");
  // bar has no character but stays because F places it, and .notdef, added sixth, comes first. dot
  // is used only by dots, which nothing maps or places, so both go.
  EXPECT_EQ(desktop.Names(), (TNames{".notdef", "A", "B", "C", "D", "space", "bar", "F", "cr"}));
  TGlyphContainer* mapped = nullptr;
  EXPECT_FALSE(desktop.exporter->FontContainer().GlyphByCodepoint(0, mapped));

  const TPrepared web(font, eoWeb);
  EXPECT_EQ(web.Error, "");
  EXPECT_EQ(web.Names(), (TNames{".notdef", "A", "B", "C", "D", "space", "F", "cr"}));
  // F is glyph 6 now that bar is gone. Since bar may not go to the web, F cannot refer to it and
  // holds its one contour directly.
  const TOutlineBase& webF = *web.exporter->FontContainer().Glyph(6)->MainOutline();
  EXPECT_EQ(webF.NumberOfContours(), 1);
  EXPECT_FALSE(webF.HasComposites());
}

TEST_F(TrueTypeExport, AnExportWithoutGlyphsStops) {
  const TSettingsScope settings;
  TFontContainer font;
  test_font::MakeTestFont(font);
  for (TGlyphContainer* glyph : font.Glyphs()) glyph->SetExportOptions(TGlyphExportOptions{eoDesktop});

  // The .notdef glyph the rule ensures is always exported.
  const TPrepared notdefOnly(font, eoWeb);
  EXPECT_EQ(notdefOnly.Error, "");
  EXPECT_EQ(notdefOnly.Names(), (TNames{".notdef"}));

  // Stays off for the rest of the test; the scope at the top puts it back. Without the ensured
  // .notdef the web export is left with no glyph.
  AppSettings().FontExportForceNotdef = false;
  EXPECT_EQ(TPrepared(font, eoWeb).Error,
            "There are no glyphs included for this export. Can't save font files without glyphs.");
  TFontContainer empty;
  EXPECT_EQ(TPrepared(empty).Error, "Can't save font files with zero glyphs.");
  // An option above 15 matches no glyph's own options.
  EXPECT_EQ(TPrepared(font, static_cast<TGlyphExportOption>(16)).Error,
            "There are no glyphs included for this export. Can't save font files without glyphs.");
}

TEST_F(TrueTypeExport, ManyBMPCharactersAreAllFound) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  // Taking every second codepoint, 0x100 to 0x474E, leaves no two neighbours. With a segment of 8
  // bytes for each, a format 4 cmap would need 72000 bytes, more than its 16-bit length can state.
  for (int32_t i = 0; i < 9000; ++i) font.AddCharacter(0x100 + 2 * i, 1);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "quillane-many.ttf");
  EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
  int32_t found = 0;
  // The characters were mapped to glyph 1 of the container, which is glyph 2 in the file, behind
  // .notdef.
  for (int32_t i = 0; i < 9000; ++i) found += FT_Get_Char_Index(face, 0x100 + 2 * i) == 2 ? 1 : 0;
  EXPECT_EQ(found, 9000);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST_F(TrueTypeExport, ContainerCalculationsReachTheFile) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  options.IncludeGlyphNames = gnsRelease;
  options.AutoCalcs = TExportAutoCalcs{eacMetrics, eacCharRanges};
  // The queries look glyphs up as D and E, names that the file carries only with the glyph list
  // loaded.
  TGlyphNames_Scope lists(true);
  const std::string first = test_font::ExportedFile(font, options, "quillane-calcs.ttf");
  // The characters of the test font, 0x20 and 0x41 to 0x44, lie in Basic Latin, which is bit 0 of
  // the first Unicode range, so the four range numbers are 1 0 0 0.
  EXPECT_EQ(FontTools(first,
                      "o = f['OS/2']\n"
                      "print(o.ySubscriptXSize, o.ySubscriptYSize, o.ySubscriptXOffset, o.ySubscriptYOffset, "
                      "o.ySuperscriptYOffset, o.yStrikeoutSize)\n"
                      "print(o.ulUnicodeRange1, o.ulUnicodeRange2, o.ulUnicodeRange3, o.ulUnicodeRange4)\n"
                      "print(hex(f['glyf']['D'].components[0].flags & 0x200))"),
            "0 []\n700 650 0 150 450 50\n1 0 0 0\n0x0\n");

  // C placed at (0, 0) with C's advance takes C's metrics.
  TGlyphContainer& e = test_font::AddGlyph(font, "E", 0x45, 640);
  // Glyph 2 of the container is C. Unlike D, which has the same advance but an offset of 20, E
  // agrees with C in both, so flag 0x200 is expected.
  test_font::AddComponent(e, *font.Glyph(2), 0, 0);
  const std::string second = test_font::ExportedFile(font, options, "quillane-metrics.ttf");
  EXPECT_EQ(FontTools(second, "print(hex(f['glyf']['E'].components[0].flags & 0x200))"), "0 []\n0x200\n");
}

// A raw table of the font with the given bytes.
template <class T>
void AddRawTable(TRawTableList<T>& aList, const char* aTag, const std::string& aBytes) {
  aList.Add(std::make_unique<T>(TTag(aTag))).MemoryStream().WriteBuffer(aBytes);
}

TEST_F(TrueTypeExport, HintingAndUnknownTablesAreCopied) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  // The length is given because a string made from the literal alone would end at the first zero
  // byte; the cvt data below would even be empty.
  AddRawTable(font.HintingTables(), "fpgm", std::string("\xB0\x00", 2));
  AddRawTable(font.HintingTables(), "prep", std::string("\xB0\x01", 2));
  AddRawTable(font.HintingTables(), "cvt ", std::string("\x00\x10\x00\x20", 4));
  AddRawTable(font.UnknownTables(), "TEST", "test data");
  TCustomTTFExportOptions options;
  const std::string hinted = test_font::ExportedFile(font, options, "quillane-hinted.ttf");
  EXPECT_EQ(testing_support::SfntTableOf(hinted, "fpgm"), std::string("\xB0\x00", 2));
  EXPECT_EQ(testing_support::SfntTableOf(hinted, "prep"), std::string("\xB0\x01", 2));
  EXPECT_EQ(testing_support::SfntTableOf(hinted, "cvt "), std::string("\x00\x10\x00\x20", 4));
  EXPECT_EQ(testing_support::SfntTableOf(hinted, "TEST"), "test data");

  // Hinting can be left out by option, but the unknown table is copied either way.
  options.IncludeHinting = tsvNever;
  const std::string plain = test_font::ExportedFile(font, options, "quillane-plain.ttf");
  EXPECT_EQ(testing_support::SfntTableOf(plain, "fpgm"), "");
  EXPECT_EQ(testing_support::SfntTableOf(plain, "cvt "), "");
  EXPECT_EQ(testing_support::SfntTableOf(plain, "TEST"), "test data");

  // The exporter writes a head of its own, so an unknown table with that tag would be the second
  // one.
  AddRawTable(font.UnknownTables(), "head", "not a head");
  try {
    test_font::ExportedFile(font, options, "quillane-twice.ttf");
    ADD_FAILURE() << "no exception";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Table head already exists!");
  }
}

// The table tags of a written font.
std::string TableTags(const std::string& aFont) {
  // GlyphOrder in the result is an entry fontTools adds to the keys, not a table in the file. The
  // tag of the SVG table ends in a space, which is why two spaces follow it in the expected lists.
  return FontTools(aFont, "print(' '.join(sorted(f.keys())))");
}

TEST_F(TrueTypeExport, TheColorFormatChoosesTheColorTables) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  font.InitPalette();
  font.AddColorLayer(0, 1, 0);
  font.AddColorLayer(0, 2, 1);
  // The rows differ only in the colour tables: COLR comes with the palette it indexes, while the
  // SVG table is written with or without CPAL.
  const struct {
    TColorFormat Format;
    const char* Tags;
  } cases[] = {
      {cfNone, "0 []\nGlyphOrder OS/2 cmap glyf head hhea hmtx loca maxp name post\n"},
      {cfBoth, "0 []\nCOLR CPAL GlyphOrder OS/2 SVG  cmap glyf head hhea hmtx loca maxp name post\n"},
      {cfCOLR, "0 []\nCOLR CPAL GlyphOrder OS/2 cmap glyf head hhea hmtx loca maxp name post\n"},
      {cfSVGCPAL, "0 []\nCPAL GlyphOrder OS/2 SVG  cmap glyf head hhea hmtx loca maxp name post\n"},
      {cfSVG, "0 []\nGlyphOrder OS/2 SVG  cmap glyf head hhea hmtx loca maxp name post\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    TCustomTTFExportOptions options;
    options.ColorFormat = c.Format;
    const std::string file = test_font::ExportedFile(font, options, "quillane-colour.ttf");
    EXPECT_EQ(TableTags(file), c.Tags);
    EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
  }
  // The caller's glyph keeps its colour layers.
  EXPECT_EQ(font.Glyph(0)->ColorGlyphs().Count(), 2);
}

// The test font with a weight axis 400 .. 700 and its master at 400.
void AddWeightAxis(TFontContainer& aFont) {
  TVariationAxis& axis = aFont.AddVariationAxis(-1, false);
  axis.InitByTag("wght");
  axis.minValue = 400;
  axis.defaultValue = 400;
  axis.maxValue = 700;
  TVarCoordinates at;
  at.Add(400);
  aFont.FontMasters().DefaultMaster()->SetCoordinates(at);
  aFont.MastersLocationChanged();
}

TEST_F(TrueTypeExport, AStaticExportOfAFontWithAnAxisCarriesSTATOnly) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  AddWeightAxis(font);
  TCustomTTFExportOptions options;
  options.ExportVar = evSingleInstance;
  // The instance is given by the master at it.
  const std::string file =
      test_font::ExportedFile(font, options, "quillane-axis.ttf", font.FontMasters().DefaultMaster());
  EXPECT_EQ(RunCommand("ots-sanitize " + file + " >/dev/null 2>&1 && echo passed"), "passed\n");
  // fvar is what makes a file a variable font, and gvar, avar and MVAR serve it; STAT only
  // describes the style's place on the axis and may stand in a static font.
  EXPECT_EQ(FontTools(file, "print(sorted(t for t in ('STAT', 'fvar', 'gvar', 'avar', 'MVAR') if t in f))"),
            "0 []\n['STAT']\n");
}

TEST_F(TrueTypeExport, ProgressFollowsTheSteps) {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  options.ContourAction = conRemoveOverlap;
  // Used directly, not through ExportedFile, because the callback must be set between construction
  // and export.
  TOpenTypeExporter exporter(font, options, nullptr);
  std::vector<std::string> reports;
  exporter.SetOnProgress([&](TObjectEx*, const std::string& aActivity, int32_t aPercentage, bool aForced) {
    // Later steps are left out of the comparison. The flag is spelled out only if false, so forced
    // reports appear in the list as plain text.
    if (aPercentage <= 66)
      reports.push_back(std::to_string(aPercentage) + " " + aActivity + (aForced ? "" : " (not forced)"));
  });
  TMemoryStream stream;
  exporter.ExportToStream(stream);
  // The six reports at 8 percent, one for each glyph, are the unforced ones; the 9 that follows
  // repeats the last text, forced. That .notdef is glyph 0 shows that it is added before overlaps
  // are removed.
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "1 Preparing font for export...",
                         "3 Preparing font for export...",
                         "4 Flatten components...",
                         "6 Processing components...",
                         "8 Removing overlap glyph 0 (.notdef) (not forced)",
                         "8 Removing overlap glyph 1 (A) (not forced)",
                         "8 Removing overlap glyph 2 (B) (not forced)",
                         "8 Removing overlap glyph 3 (C) (not forced)",
                         "8 Removing overlap glyph 4 (D) (not forced)",
                         "8 Removing overlap glyph 5 (space) (not forced)",
                         "9 Removing overlap glyph 5 (space)",
                         "10 Prepare for save",
                         "15 Force quadratic bezier curves",
                         "20 Force quadratic bezier curves",
                         "21 Force quadratic bezier curves",
                         "22 Collecting OpenType layout features",
                         "23 Collecting OpenType layout features",
                         "46 Collecting OpenType layout features",
                         "47 Collecting variable font data",
                         "65 Collecting variable font data",
                         "66 Collecting variable font data",
                     }));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
