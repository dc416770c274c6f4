// Fonts the importer accepts although they are damaged or unusual, exported:
// the export repairs what it can (an empty character map, language systems
// whose names sort otherwise than their tags, values the import derived)
// so that the sanitizer passes, keeps what readers classified the source
// by (its fixed pitch), and refuses with a clear message what it cannot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/warning_collector.h"
#include "font/variation/font_masters.h"
#include "cff_test_support.h"
#include "kept_table_bytes.h"
#include "sfnt_test_support.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using sfnt_testing::TSfnt;
using testing_support::RunCommand;

// A font built by fontTools: three glyphs, aCmap the character map's
// Python literal, aFea feature code (may be empty), aUpm its units per em.
std::string BuiltFont(const std::string& aName, const std::string& aCmap, const std::string& aFea, int aUpm = 1000) {
  const fs::path dir = fs::path(::testing::TempDir());
  const std::string file = (dir / (aName + ".ttf")).string();
  std::ofstream(dir / (aName + ".fea")) << aFea;
  std::ofstream(dir / (aName + ".py"))
      << "import sys\nfrom fontTools.fontBuilder import FontBuilder\n"
         "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
         "from fontTools.feaLib.builder import addOpenTypeFeatures\n"
         "order = ['.notdef', 'a', 'a.alt']\n"
         "fb = FontBuilder(" << aUpm << ", isTTF=True)\n"
         "fb.setupGlyphOrder(order)\n"
         "fb.setupCharacterMap(" << aCmap << ")\n"
         "glyphs = {}\n"
         "for name in order:\n"
         "    pen = TTGlyphPen(None)\n"
         "    pen.moveTo((10, 0)); pen.lineTo((10, 10)); pen.lineTo((12, 10)); pen.closePath()\n"
         "    glyphs[name] = pen.glyph()\n"
         "fb.setupGlyf(glyphs)\n"
         "fb.setupHorizontalMetrics({n: (14, 10) for n in order})\n"
         "fb.setupHorizontalHeader(ascent=12, descent=-4)\n"
         "fb.setupNameTable({'familyName': 'Damaged', 'styleName': 'Regular'})\n"
         "fb.setupOS2(); fb.setupPost()\n"
         "if sys.argv[2]: addOpenTypeFeatures(fb.font, sys.argv[2])\n"
         "fb.save(sys.argv[1])\n";
  const std::string output = RunCommand("/usr/bin/python3 " + (dir / (aName + ".py")).string() + " " + file + " " +
                                        (aFea.empty() ? "''" : (dir / (aName + ".fea")).string()) + " 2>&1");
  EXPECT_TRUE(fs::exists(file)) << output;
  return file;
}

std::string SanitizerComplaints(const std::string& aFile) {
  return RunCommand("ots-sanitize '" + aFile + "' /dev/null 2>&1 | grep -v '^File sanitized successfully!$' || true");
}

class DamagedFontExport : public testing_support::FontDataTest {};

// No character at all: the cmap still gets a (empty) Windows subtable.
TEST_F(DamagedFontExport, AFontWithoutCharactersGetsACmapSubtable) {
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(BuiltFont("no-cmap", "{}", ""));
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "no-cmap-out.ttf");
  EXPECT_EQ(SanitizerComplaints(file), "");
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                       "print([(t.platformID, t.platEncID) for t in TTFont(sys.argv[1])['cmap'].tables])\" " + file),
            "[(3, 1)]\n");
}

// German, English and Chinese: their names sort ZHS before ENG, their tags
// do not. The written records go in tag order.
TEST_F(DamagedFontExport, LanguageSystemsAreWrittenInTagOrder) {
  const std::string source = BuiltFont("languages", "{0x61: 'a'}",
                                       "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
                                       "languagesystem latn DEU;\nlanguagesystem latn ENG;\n"
                                       "languagesystem latn ZHS;\n"
                                       "feature salt { sub a by a.alt; } salt;\n"
                                       "feature ss01 { script latn; language ENG; sub a by a.alt; } ss01;\n");
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(source);
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "languages-out.ttf");
  EXPECT_EQ(SanitizerComplaints(file), "");
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                       "s = TTFont(sys.argv[1])['GSUB'].table.ScriptList.ScriptRecord; "
                       "print([(r.ScriptTag, [l.LangSysTag for l in r.Script.LangSysRecord]) for r in s])\" " +
                       file),
            "[('DFLT', []), ('latn', ['DEU ', 'ENG ', 'ZHS '])]\n");
}

// Language system tags "AB\0Z" and "AB A" and feature tags "ab\0z" and
// "ab a", in that (byte) order: a NUL is written as a space, so the
// records go in the order of what is written ("AB A" before "AB Z").
TEST_F(DamagedFontExport, TagsWithNulBytesAreWrittenInTheirWrittenOrder) {
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(std::string(QUILLANE_FIXTURES_DIR) +
                                         "/damaged/gsub_language_tags_with_nul_bytes.ttf");
  TCustomTTFExportOptions options;
  const std::string file = test_font::ExportedFile(font, options, "nul-tags-out.ttf");
  EXPECT_EQ(SanitizerComplaints(file), "");
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                       "t = TTFont(sys.argv[1])['GSUB'].table; s = t.ScriptList.ScriptRecord; "
                       "print([(r.ScriptTag, [l.LangSysTag for l in r.Script.LangSysRecord]) for r in s]); "
                       "print([r.FeatureTag for r in t.FeatureList.FeatureRecord])\" " +
                       file),
            "[('DFLT', []), ('latn', ['AB A', 'AB Z'])]\n['ab a', 'ab a', 'ab z']\n");
}

// The export of aFont fails with the message that names aUpm.
void CheckRefused(TFontContainer& aFont, int aUpm) {
  TCustomTTFExportOptions options;
  TOpenTypeExporter exporter(aFont, options, nullptr);
  TMemoryStream stream;
  try {
    exporter.ExportToStream(stream);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The font's units per em (" + std::to_string(aUpm) +
                               ") lie outside 16 to 16384: it cannot be saved.");
  }
}

// A unit size no reader accepts is refused, with the reason: read from the
// file as the importer takes it, or set on the font.
TEST_F(DamagedFontExport, UnitsPerEmOutsideTheValidRangeAreRefused) {
  for (const int upm : {0, 12, 16385}) {
    SCOPED_TRACE(upm);
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(BuiltFont("upm" + std::to_string(upm), "{0x61: 'a'}", "", upm));
    ASSERT_EQ(font.GlobalMetrics().UnitsPerEm, upm);
    CheckRefused(font, upm);
  }
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(BuiltFont("upm", "{0x61: 'a'}", "", 1000));
  font.GlobalMetrics().UnitsPerEm = 15;
  CheckRefused(font, 15);
}


// The test font as a list of tables, its dates fixed so that every run
// writes the same bytes.
TSfnt TestFontTables() {
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  TMemoryStream stream;
  TOpenTypeExporter(font, options, nullptr).ExportToStream(stream);
  TSfnt sfnt = TSfnt::From(stream);
  std::string& head = *sfnt.Find("head");
  std::fill(head.begin() + 20, head.begin() + 36, '\0');  // created, modified
  return sfnt;
}

// aFont exported as aFormat (".ttf", ".otf" or, from TrueType, ".woff" or
// ".woff2") under aName; the file written. The warnings given go to
// aWarnings.
std::string ExportAs(TFontContainer& aFont, const std::string& aName, const std::string& aFormat,
                     std::vector<std::string>& aWarnings) {
  TCustomTTFExportOptions options;
  options.ExportAsCFF = aFormat == ".otf";
  if (aFormat == ".woff2" || aFormat == ".woff") {
    options.FontDestination = fdWeb;
    options.WOFFVersions = aFormat == ".woff" ? 1 : 2;
  }
  const fs::path file = fs::path(::testing::TempDir()) / (aName + aFormat);
  fs::remove(file);
  TWarningCollector::SetTestHook([&aWarnings](const std::string& aText) { aWarnings.push_back(aText); });
  try {
    TOpenTypeExporter(aFont, options, nullptr).ExportToFile(fs::path(file).replace_extension(options.FileExtension()));
  } catch (...) {
    TWarningCollector::SetTestHook({});
    throw;
  }
  TWarningCollector::Flush();
  TWarningCollector::SetTestHook({});
  return file.string();
}

// Tables kept as bytes come back as they were read: a table that readers
// would refuse (the sanitizer refuses the whole font for it) is left out
// of every export, with a warning that names it; a good one beside it is
// kept byte for byte. The hinting tables go into TrueType exports only.
TEST_F(DamagedFontExport, KeptTablesReadersWouldRefuseAreLeftOutWithAWarning) {
  const std::string controlValues("\x00\x0A\xFF\xEC", 4);
  const std::string program("\xB0\x01\x21", 3);  // PUSHB 1, POP
  const struct {
    const char* Name;
    std::function<void(TSfnt&)> Damage;
    bool InflateDirectory;
    const char* Warning;
    bool Hinting;
    const char* KeptTag;
    std::string KeptBytes;
  } cases[] = {
      {"empty-cvt",
       [&](TSfnt& aSfnt) {
         aSfnt.Tables.emplace_back("cvt ", "");
         aSfnt.Tables.emplace_back("prep", program);
       },
       false, "The cvt  table is left out: it is empty", true, "prep", program},
      {"odd-cvt", [](TSfnt& aSfnt) { aSfnt.Tables.emplace_back("cvt ", "abc"); }, false,
       "The cvt  table is left out: its length is odd", true, nullptr, ""},
      {"empty-math", [](TSfnt& aSfnt) { aSfnt.Tables.emplace_back("MATH", ""); }, false,
       "The MATH table is left out: it is empty", false, nullptr, ""},
      // A directory whose count runs past its records: the bytes that
      // follow are read as records too. The first table holds one, a
      // zero-length entry tagged 0x00000000 at a valid offset.
      {"inflated-directory",
       [&](TSfnt& aSfnt) {
         aSfnt.Tables.emplace_back("cvt ", controlValues);
         const uint32_t first = std::max<uint32_t>(96, static_cast<uint32_t>(12 + 16 * (aSfnt.Tables.size() + 1)));
         std::string record(16, '\0');
         for (int i = 0; i < 4; ++i) record[8 + i] = static_cast<char>((first >> (24 - 8 * i)) & 0xFF);
         aSfnt.Tables.insert(aSfnt.Tables.begin(), {std::string("\0\0\0\1", 4), record});
       },
       true, "The 0x00000000 table is left out: its tag is not four printable characters", false, "cvt ",
       controlValues},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSfnt sfnt = TestFontTables();
    c.Damage(sfnt);
    TMemoryStream bytes;
    sfnt.Write(bytes);
    if (c.InflateDirectory) {
      bytes.Memory()[4] = 0xFF;
      bytes.Memory()[5] = 0xFF;
    }
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromStream(bytes, TImportContext::Normal);
    for (const std::string format : {".ttf", ".otf", ".woff2"}) {
      SCOPED_TRACE(format);
      std::vector<std::string> warnings;
      const std::string file = ExportAs(font, c.Name, format, warnings);
      EXPECT_EQ(SanitizerComplaints(file), "");
      const bool warned = std::find(warnings.begin(), warnings.end(), c.Warning) != warnings.end();
      EXPECT_EQ(warned, !c.Hinting || format != ".otf") << ::testing::PrintToString(warnings);
      if (c.KeptTag != nullptr && format == ".ttf") {
        EXPECT_TRUE(cff_testing::TableBytes(file, c.KeptTag) == c.KeptBytes);
      }
    }
  }
}
// MATH and BASE tables whose headers fit but a subtable further down does
// not: each is left out with a warning that names the subtable, where it
// was copied as it came before (the sanitizer then discarded the MATH with
// errors; fontTools could not read the BASE). A good table is kept byte for
// byte, and fontTools reads it.
TEST_F(DamagedFontExport, KeptMathAndBaseWithSubtablesOutsideAreLeftOutWithAWarning) {
  using namespace kept_testing;
  const std::string math = MathTable(MathItalics(), MathVariants());
  const std::string base = BaseTable({1, -20});
  const struct {
    const char* Name;
    const char* Tag;
    std::string Bytes;
    std::string Warning;  // empty: kept
  } cases[] = {
      {"good-math", "MATH", math, ""},
      // The last part of the assembly passes the end.
      {"math-assembly", "MATH", MathTable(MathItalics(), WithWord(MathVariants(), 30, 2)),
       "The MATH table is left out: its MathVariants subtable does not fit the table"},
      // The glyph info starts 4 bytes before the end.
      {"math-glyph-info", "MATH", WithWord(math, 6, static_cast<int>(math.size()) - 4),
       "The MATH table is left out: its MathGlyphInfo subtable does not fit the table"},
      {"good-base", "BASE", base, ""},
      {"base-script-list", "BASE", WithWord(base, 10, 200),
       "The BASE table is left out: its horizontal axis does not fit the table"},
      {"base-tag-list", "BASE", WithWord(base, 8, 200),
       "The BASE table is left out: its horizontal axis does not fit the table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSfnt sfnt = TestFontTables();
    sfnt.Tables.emplace_back(c.Tag, c.Bytes);
    TMemoryStream bytes;
    sfnt.Write(bytes);
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromStream(bytes, TImportContext::Normal);
    for (const std::string format : {".ttf", ".otf", ".woff2"}) {
      SCOPED_TRACE(format);
      std::vector<std::string> warnings;
      const std::string file = ExportAs(font, c.Name, format, warnings);
      EXPECT_EQ(SanitizerComplaints(file), "");
      if (!c.Warning.empty()) {
        EXPECT_EQ(warnings, std::vector<std::string>{c.Warning});
      } else {
        EXPECT_EQ(warnings, std::vector<std::string>{});
      }
      if (format == ".woff2") continue;
      EXPECT_TRUE(cff_testing::TableBytes(file, c.Tag) == (c.Warning.empty() ? c.Bytes : ""));
      if (c.Warning.empty()) {
        EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                             "f = TTFont(sys.argv[1]); f[sys.argv[2]].compile(f); print('read')\" '" +
                             file + "' " + c.Tag + " 2>&1"),
                  "read\n");
      }
    }
  }
}

// A font fontTools builds: aScript sets up fb, a FontBuilder, which is then
// saved as aName in the test's temporary folder; the file's path.
std::string FontToolsFixture(const std::string& aName, const std::string& aScript) {
  const fs::path dir = fs::path(::testing::TempDir());
  const std::string file = (dir / aName).string();
  fs::remove(file);
  std::ofstream(dir / (aName + ".py"))
      << "import sys\nfrom fontTools.fontBuilder import FontBuilder\n"
         "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
         "from fontTools.pens.t2CharStringPen import T2CharStringPen\n"
         "from fontTools.misc.psCharStrings import T2CharString\n"
         "def box(pen, x0, y0, x1, y1):\n"
         "    pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0)); pen.closePath()\n"
      << aScript
      << "fb.setupNameTable({'familyName': 'Fixture', 'styleName': 'Regular'})\n"
         "fb.save(sys.argv[1])\n";
  const std::string output = RunCommand("/usr/bin/python3 '" + (dir / (aName + ".py")).string() + "' '" + file + "' 2>&1");
  EXPECT_TRUE(fs::exists(file)) << output;
  return file;
}

// A font of a box glyph that FontToolsFixture builds, hhea's ascent 800 and
// its aHhea (Python keyword arguments), OS/2's and post's from aOS2 and aPost.
std::string SimpleFontFixture(const std::string& aName, const std::string& aHhea, const std::string& aOS2,
                              const std::string& aPost) {
  return FontToolsFixture(aName, "order = ['.notdef', 'a']\n"
                                 "fb = FontBuilder(1000, isTTF=True)\n"
                                 "fb.setupGlyphOrder(order)\n"
                                 "fb.setupCharacterMap({0x61: 'a'})\n"
                                 "glyphs = {}\n"
                                 "for name in order:\n"
                                 "    pen = TTGlyphPen(None)\n"
                                 "    box(pen, 100, 0, 500, 500)\n"
                                 "    glyphs[name] = pen.glyph()\n"
                                 "fb.setupGlyf(glyphs)\n"
                                 "fb.setupHorizontalMetrics({n: (600, 100) for n in order})\n"
                                 "fb.setupHorizontalHeader(ascent=800, " + aHhea + ")\n"
                                 "fb.setupOS2(" + aOS2 + ")\n"
                                 "fb.setupPost(" + aPost + ")\n");
}

// aFont saved in the project's form and loaded into aLoaded.
void ThroughTheProject(TFontContainer& aFont, TFontContainer& aLoaded) {
  TMemoryStream project;
  aFont.SaveToProjectStreamEx(project);
  project.SetPosition(0);
  aLoaded.LoadFromProjectStreamEx(project);
}

// The message of the save's refusal; empty when it saved.
std::string Refusal(TFontContainer& aFont, const std::string& aName, const std::string& aFormat) {
  std::vector<std::string> warnings;
  try {
    ExportAs(aFont, aName, aFormat, warnings);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// Outlines past what a charstring's 16.16 numbers hold: the CFF road
// refuses the save naming the glyph and the point, as the TrueType road
// does, where it once left the contour out without a word (2 contours in, 1
// out) or, for a composite it flattens, kept an empty glyph.
TEST_F(DamagedFontExport, OutlinesPastSixteenBitsRefuseTheCFFSaveNamingGlyphAndPoint) {
  // A CFF contour at x 40,000 to 40,400, reached by integer operands from
  // the end of a first contour at 9,600.
  const std::string cff = FontToolsFixture("far-contour.otf", R"(
order = ['.notdef', 'far']
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x61: 'far'})
pen = T2CharStringPen(600, None)
box(pen, 100, 0, 500, 500)
far = T2CharString(program=[600, 100, 0, 'rmoveto', 500, 'vlineto', 9500, 'hlineto', -500, 'vlineto',
                            30400, 0, 'rmoveto', 400, 'vlineto', 400, 'hlineto', -400, 'vlineto', 'endchar'])
# head's box cannot say 40,400.
fb.font.recalcBBoxes = False
fb.setupCFF('Fixture', {'FullName': 'Fixture'}, {'.notdef': pen.getCharString(), 'far': far}, {})
fb.setupHorizontalMetrics({'.notdef': (600, 100), 'far': (600, 100)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupOS2(usWinAscent=800, usWinDescent=200); fb.setupPost()
)");
  // A TrueType composite drawn from 20,000 to 50,000: its component fits,
  // and so does its offset.
  const std::string composite = FontToolsFixture("far-composite.ttf", R"(
order = ['.notdef', 'bar', 'far']
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x61: 'bar', 0x62: 'far'})
glyphs = {}
for name, right in (('.notdef', 500), ('bar', 30000)):
    pen = TTGlyphPen(None)
    box(pen, 0, 0, right, 100)
    glyphs[name] = pen.glyph()
pen = TTGlyphPen(glyphs)
pen.addComponent('bar', (1, 0, 0, 1, 20000, 0))
glyphs['far'] = pen.glyph()
fb.font.recalcBBoxes = False
fb.setupGlyf(glyphs)
# A glyph header's box cannot say 50,000 either: it stops at 32,767.
far = fb.font['glyf']['far']
far.xMin, far.yMin, far.xMax, far.yMax = 20000, 0, 32767, 100
fb.setupHorizontalMetrics({'.notdef': (600, 0), 'bar': (600, 0), 'far': (600, 20000)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupOS2(usWinAscent=800, usWinDescent=200); fb.setupPost()
)");
  const struct {
    const char* Name;
    std::string Source;
    const char* Format;
    std::string Message;
  } cases[] = {
      {"cff-to-otf", cff, ".otf", "Glyph far has a point at (40000, 0), outside -32768 to 32767: the font cannot be saved."},
      {"cff-to-ttf", cff, ".ttf", "Glyph far has a point at (40400, 0), outside -32768 to 32767: the font cannot be saved."},
      {"composite-to-otf", composite, ".otf",
       "Glyph far has a point at (50000, 0), outside -32768 to 32767: the font cannot be saved."},
      {"composite-to-ttf", composite, ".ttf", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(c.Source);
    EXPECT_EQ(Refusal(font, c.Name, c.Format), c.Message);
  }
}

// A glyph of more points than a TrueType record holds (65,535): the CFF
// font saves as .otf, and its .ttf save is refused naming the glyph, not
// only the record's limit.
TEST_F(DamagedFontExport, AGlyphPastTheRecordsPointsRefusesTheTrueTypeSaveNamingIt) {
  const std::string source = FontToolsFixture("many-points.otf", R"(
order = ['.notdef', 'many']
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x61: 'many'})
pen = T2CharStringPen(600, None)
box(pen, 100, 0, 500, 500)
# A zigzag of 70,002 line ends in three lanes, right, left and right again
# (every coordinate within 16 bits), 24 a rlineto (the argument stack's 48).
program = [600, 100, 100, 'rmoveto']
steps = [(1, 50), (1, -50)] * 15000 + [(0, 200)] + [(-1, 50), (-1, -50)] * 15000 + [(0, 200)]
steps += [(1, 50), (1, -50)] * 5000
for at in range(0, len(steps), 24):
    for dx, dy in steps[at:at + 24]:
        program += [dx, dy]
    program.append('rlineto')
program.append('endchar')
fb.setupCFF('Fixture', {'FullName': 'Fixture'}, {'.notdef': pen.getCharString(), 'many': T2CharString(program=program)}, {})
fb.setupHorizontalMetrics({'.notdef': (600, 100), 'many': (600, 100)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupOS2(usWinAscent=800, usWinDescent=200); fb.setupPost()
)");
  TFontContainer font;
  TOpenTypeImporter(font).ImportFromFile(source);
  EXPECT_EQ(Refusal(font, "many-points-to-otf", ".otf"), "");
  const std::string refusal = Refusal(font, "many-points-to-ttf", ".ttf");
  EXPECT_EQ(refusal.rfind("Glyph many: A glyph of 1 contours and ", 0), 0u) << refusal;
  EXPECT_NE(refusal.find(" points does not fit a glyph record"), std::string::npos) << refusal;
}

// A font whose OS/2 Windows ascent and descent are 0 takes hhea's; its
// descender above the baseline (+100, which the sanitizer accepts) gives a
// Windows descent no field holds. No field of the source held it: every
// save holds it at 0 with a warning naming the field, also after the
// project file, where all of them once refused. Once the person sets a
// value, the save refuses it as before.
TEST_F(DamagedFontExport, DerivedWindowsMetricsAreHeldWithAWarning) {
  const std::string source =
      SimpleFontFixture("derived-descent.ttf", "descent=100", "usWinAscent=0, usWinDescent=0", "");
  TFontContainer imported;
  TOpenTypeImporter(imported).ImportFromFile(source);
  TFontContainer reloaded;
  ThroughTheProject(imported, reloaded);
  for (TFontContainer* font : {&imported, &reloaded}) {
    for (const std::string format : {".ttf", ".otf", ".woff", ".woff2"}) {
      SCOPED_TRACE(format + (font == &imported ? " imported" : " from the project"));
      std::vector<std::string> warnings;
      const std::string file = ExportAs(*font, "derived-descent-out", format, warnings);
      EXPECT_EQ(warnings,
                std::vector<std::string>{"The font's Windows descent (100) lies outside -65535 to 0: 0 is written"});
      if (format == ".woff" || format == ".woff2") continue;
      EXPECT_EQ(SanitizerComplaints(file), "");
      EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                           "o = TTFont(sys.argv[1])['OS/2']; print(o.usWinAscent, o.usWinDescent)\" " + file),
                "800 0\n");
    }
  }
  reloaded.FontMasters().DefaultMaster()->Metrics().SetWinDescent(200);
  EXPECT_EQ(Refusal(reloaded, "set-descent", ".ttf"),
            "The font's Windows descent (200) lies outside -65535 to 0: the font cannot be saved.");
}

// FreeType reports fixed width from post's isFixedPitch (TrueType) or the
// CFF Top DICT's: an imported font keeps what it was read with, whatever
// its PANOSE says, also after the project file. A monospaced font whose
// PANOSE family is 0 (not Latin text) once lost its fixed width, a
// proportional one with PANOSE proportion 9 gained it.
TEST_F(DamagedFontExport, FixedPitchIsKeptAsRead) {
  const struct {
    const char* Name;
    int FixedPitch;
    int Family;
    const char* FreeType;  // is_fixed_width of each export
  } cases[] = {
      {"fixed-family-0", 1, 0, "True"},
      {"proportional-family-2", 0, 2, "False"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = SimpleFontFixture(
        std::string(c.Name) + ".ttf", "descent=-200",
        "panose=dict(bFamilyType=" + std::to_string(c.Family) +
            ", bSerifStyle=0, bWeight=0, bProportion=9, bContrast=0, bStrokeVariation=0, bArmStyle=0, "
            "bLetterForm=0, bMidline=0, bXHeight=0), usWinAscent=800, usWinDescent=200",
        "isFixedPitch=" + std::to_string(c.FixedPitch));
    TFontContainer imported;
    TOpenTypeImporter(imported).ImportFromFile(source);
    TFontContainer reloaded;
    ThroughTheProject(imported, reloaded);
    for (TFontContainer* font : {&imported, &reloaded}) {
      for (const std::string format : {".ttf", ".otf"}) {
        SCOPED_TRACE(format + (font == &imported ? " imported" : " from the project"));
        std::vector<std::string> warnings;
        const std::string file = ExportAs(*font, std::string(c.Name) + "-out", format, warnings);
        const std::string flags = std::to_string(c.FixedPitch) + (format == ".otf" ? std::string(" ") + c.FreeType : "");
        EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys, freetype; from fontTools.ttLib import TTFont; "
                             "f = TTFont(sys.argv[1]); print(f['post'].isFixedPitch, "
                             "*([bool(f['CFF '].cff.topDictIndex[0].isFixedPitch)] if 'CFF ' in f else []), "
                             "freetype.Face(sys.argv[1]).is_fixed_width)\" " + file),
                  flags + " " + c.FreeType + "\n");
      }
    }
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
