// Layout records that say "nothing here" mean something to shapers and must
// survive import and export: a script a table lists without features (the
// shaper then uses no feature of that table for the script, instead of
// falling back to 'DFLT' or 'latn'), and a lookup whose mark attachment
// type names a class no glyph is in (every mark is skipped).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "font/files/export/open_type_exporter.h"
#include "font/files/import/open_type_importer.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// A font fontTools builds: 'a' and Hebrew alef as bases, U+0301 and qamats
// as marks of one anchor class, and the layout of aKind:
// - gpos-empty-hebr: GPOS 'mark' for 'latn' only, and a 'hebr' script
//   whose default language system lists no feature;
// - gsub-hebr-gpos-empty-hebr: the same, with a GSUB feature for 'hebr';
// - attach-class-missing: a 'mark' lookup (every script) of mark attachment
//   type 1, and a GDEF whose attachment class definition is empty;
// - attach-class-empty: the same, with U+0301 in attachment class 2 and
//   none in class 1.
std::string FeaturelessLayoutFont(const std::string& aKind) {
  const fs::path dir = fs::path(::testing::TempDir());
  const std::string file = (dir / (aKind + ".ttf")).string();
  std::ofstream(dir / "featureless_layout_font.py")
      << "import sys\n"
         "from fontTools.fontBuilder import FontBuilder\n"
         "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
         "from fontTools.feaLib.builder import addOpenTypeFeaturesFromString\n"
         "from fontTools.ttLib.tables import otTables\n"
         "order = ['.notdef', 'a', 'a.alt', 'acutecomb', 'alef', 'qamats']\n"
         "fb = FontBuilder(1000, isTTF=True)\n"
         "fb.setupGlyphOrder(order)\n"
         "fb.setupCharacterMap({0x61: 'a', 0x301: 'acutecomb', 0x5D0: 'alef', 0x5B8: 'qamats'})\n"
         "glyphs = {}\n"
         "for name in order:\n"
         "    pen = TTGlyphPen(None)\n"
         "    pen.moveTo((100, 0)); pen.lineTo((100, 500)); pen.lineTo((400, 500)); pen.closePath()\n"
         "    glyphs[name] = pen.glyph()\n"
         "fb.setupGlyf(glyphs)\n"
         "fb.setupHorizontalMetrics({n: (0 if n in ('acutecomb', 'qamats') else 500, 100) for n in order})\n"
         "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
         "fb.setupNameTable({'familyName': 'Featureless', 'styleName': 'Regular'})\n"
         "fb.setupOS2(); fb.setupPost()\n"
         "kind = sys.argv[2]\n"
         "fea = ('languagesystem DFLT dflt;\\nlanguagesystem latn dflt;\\nlanguagesystem hebr dflt;\\n'\n"
         "       'markClass [acutecomb qamats] <anchor 100 700> @TOP;\\n@ATTACH = [acutecomb];\\n')\n"
         "if kind.endswith('empty-hebr'):\n"
         "    fea += 'feature mark { script latn; pos base [a alef] <anchor 250 600> mark @TOP; } mark;\\n'\n"
         "if kind.startswith('gsub-hebr'):\n"
         "    fea += 'feature ccmp { script hebr; sub a by a.alt; } ccmp;\\n'\n"
         "if kind.startswith('attach'):\n"
         "    fea += ('feature mark { lookup top { lookupflag MarkAttachmentType @ATTACH;\\n'\n"
         "            'pos base [a alef] <anchor 250 600> mark @TOP; } top; } mark;\\n')\n"
         "addOpenTypeFeaturesFromString(fb.font, fea)\n"
         "if kind.endswith('empty-hebr'):\n"
         "    script = otTables.Script()\n"
         "    script.DefaultLangSys = otTables.LangSys()\n"
         "    script.DefaultLangSys.ReqFeatureIndex = 0xFFFF\n"
         "    script.DefaultLangSys.FeatureIndex = []\n"
         "    script.DefaultLangSys.LookupOrder = None\n"
         "    script.LangSysRecord = []\n"
         "    record = otTables.ScriptRecord()\n"
         "    record.ScriptTag, record.Script = 'hebr', script\n"
         "    records = fb.font['GPOS'].table.ScriptList.ScriptRecord\n"
         "    records.append(record)\n"
         "    records.sort(key=lambda r: r.ScriptTag)\n"
         "if kind == 'attach-class-missing':\n"
         "    fb.font['GDEF'].table.MarkAttachClassDef.classDefs = {}\n"
         "if kind == 'attach-class-empty':\n"
         "    fb.font['GDEF'].table.MarkAttachClassDef.classDefs = {'acutecomb': 2}\n"
         "fb.save(sys.argv[1])\n";
  const std::string output =
      RunCommand("/usr/bin/python3 " + (dir / "featureless_layout_font.py").string() + " " + file + " " + aKind + " 2>&1");
  EXPECT_TRUE(fs::exists(file)) << output;
  return file;
}

// The positions hb-shape gives glyph by glyph (the glyph numbers an export
// may change left out).
std::string ShapedPositions(const std::string& aFile, const std::string& aText) {
  std::string shaped = RunCommand("hb-shape --no-glyph-names --no-clusters '" + aFile + "' '" + aText + "' 2>&1");
  std::string positions;
  size_t at = 0;
  while (at < shaped.size()) {
    const size_t end = std::min(shaped.find('|', at), shaped.find(']', at));
    if (end == std::string::npos) break;
    const std::string glyph = shaped.substr(at, end - at);
    const size_t from = glyph.find_first_of("@+");
    positions += (positions.empty() ? "" : "|") + (from == std::string::npos ? glyph : glyph.substr(from));
    at = end + 1;
  }
  return positions;
}

std::string ScriptsOf(const std::string& aFile, const std::string& aTable) {
  return RunCommand("/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
                    "t = TTFont(sys.argv[1]); "
                    "print([(r.ScriptTag, r.Script.DefaultLangSys and len(r.Script.DefaultLangSys.FeatureIndex)) "
                    "for r in t['" + aTable + "'].table.ScriptList.ScriptRecord] if '" + aTable + "' in t else None)\" " +
                    aFile + " 2>&1");
}

class FeaturelessLayoutExport : public testing_support::FontDataTest {};

// Shaped as the source is: Hebrew with its mark left alone, Latin with its
// mark on the base (or left alone where the mark attachment type skips it).
TEST_F(FeaturelessLayoutExport, TheExportShapesAsTheSource) {
  for (const char* kind : {"gpos-empty-hebr", "gsub-hebr-gpos-empty-hebr", "attach-class-missing", "attach-class-empty"}) {
    SCOPED_TRACE(kind);
    const std::string source = FeaturelessLayoutFont(kind);
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(source);
    TCustomTTFExportOptions options;
    const std::string file = test_font::ExportedFile(font, options, std::string(kind) + "-out.ttf");
    EXPECT_EQ(RunCommand("ots-sanitize '" + file + "' /dev/null 2>&1"), "File sanitized successfully!\n");
    for (const char* text : {"\u05D0\u05B8", "a\u0301"}) {
      SCOPED_TRACE(text);
      const std::string expected = ShapedPositions(source, text);
      ASSERT_NE(expected, "");
      EXPECT_EQ(ShapedPositions(file, text), expected);
    }
  }
}

// The script record itself comes back, in the table that had it.
TEST_F(FeaturelessLayoutExport, AScriptWithoutFeaturesKeepsItsRecordInItsTable) {
  struct TCase {
    const char* Kind;
    const char* GSUB;
    const char* GPOS;
  } const cases[] = {
      {"gpos-empty-hebr", "None\n", "[('hebr', 0), ('latn', 1)]\n"},
      {"gsub-hebr-gpos-empty-hebr", "[('hebr', 1)]\n", "[('hebr', 0), ('latn', 1)]\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    TFontContainer font;
    TOpenTypeImporter(font).ImportFromFile(FeaturelessLayoutFont(c.Kind));
    TCustomTTFExportOptions options;
    const std::string file = test_font::ExportedFile(font, options, std::string(c.Kind) + "-records.ttf");
    EXPECT_EQ(ScriptsOf(file, "GSUB"), c.GSUB);
    EXPECT_EQ(ScriptsOf(file, "GPOS"), c.GPOS);
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
