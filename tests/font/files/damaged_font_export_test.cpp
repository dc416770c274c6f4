// Fonts the importer accepts although they are damaged or unusual, exported
// as TrueType: the export repairs what it can (an empty character map,
// language systems whose names sort otherwise than their tags) so that the
// sanitizer passes, and refuses with a clear message what it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "font/glyph/global_metrics.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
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

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
