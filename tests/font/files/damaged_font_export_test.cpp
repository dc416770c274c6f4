// Fonts the importer accepts although they are damaged or unusual, exported
// as TrueType: the export repairs what it can (an empty character map,
// language systems whose names sort otherwise than their tags) so that the
// sanitizer passes, and refuses with a clear message what it cannot.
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

// aFont exported as aFormat (".ttf", ".otf" or, from TrueType, ".woff2")
// under aName; the file written. The warnings given go to aWarnings.
std::string ExportAs(TFontContainer& aFont, const std::string& aName, const std::string& aFormat,
                     std::vector<std::string>& aWarnings) {
  TCustomTTFExportOptions options;
  options.ExportAsCFF = aFormat == ".otf";
  if (aFormat == ".woff2") {
    options.FontDestination = fdWeb;
    options.WOFFVersions = 2;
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

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
