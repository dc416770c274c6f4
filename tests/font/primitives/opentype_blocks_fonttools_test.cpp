// Our ClassDef tables decode in fontTools to the classes we hold, and the
// ValueRecords and anchors fontTools writes read back here with its values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/primitives/class_def.h"
#include "font/primitives/gpos_anchor.h"
#include "font/primitives/gpos_value.h"
#include "font/variation/font_masters.h"
#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

using testing_support::RunCommand;

// Gives each test a directory for the script and the binary files, and runs fontTools on them in a
// Python process. The font data crosses over as files, and the script's printed text is what the
// tests compare.
class FontToolsBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    fDir = fs::path(::testing::TempDir()) / "opentype_blocks_fonttools";
    fs::create_directories(fDir);
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(fDir, ignored);
  }

  // Runs the script with the file names as arguments; its standard output.
  std::string Python(const std::string& aScript, const std::vector<std::string>& aArguments) {
    const std::string scriptFile = (fDir / "check.py").string();
    SaveToFileAtomically(scriptFile, aScript.data(), aScript.size());
    std::string command = "/usr/bin/python3 " + scriptFile;
    for (const std::string& argument : aArguments) command += " " + argument;
    // Standard error is merged in, so a Python traceback lands in the compared text and appears in
    // the failure message.
    return RunCommand(command + " 2>&1");
  }

  fs::path fDir;
};

TEST_F(FontToolsBlocks, WrittenClassDefsDecodeToTheSameClasses) {
  // One entry per ClassDef, holding one glyph list per class, the first for class 1. The cases mix
  // single glyphs, runs, gaps, unsorted glyphs, empty classes and the ends of the glyph range, 0
  // and 65535.
  const std::vector<std::vector<std::vector<GlyphID>>> tables = {
      {{10, 11, 12}},
      {{10}, {12}},
      {{5, 7}},
      {{5, 6}},
      {{20}, {20, 21}},
      {{}, {}},
      {{0, 65535}, {3, 4, 5, 9}, {}, {1}},
      {{300, 2, 301, 299}, {1000}},
  };
  std::vector<std::string> files;
  std::string expected;
  for (size_t t = 0; t < tables.size(); ++t) {
    TOTClassDef classDef;
    std::vector<std::pair<int32_t, int32_t>> mapping;
    for (size_t c = 0; c < tables[t].size(); ++c) {
      const int32_t classId = static_cast<int32_t>(c + 1);
      // Creates the class even when its glyph list is empty, as in the table with two empty
      // classes.
      classDef.ForceClass(classId);
      for (GlyphID glyph : tables[t][c]) {
        classDef.AddSingle(classId, glyph);
        // Glyph 20 of table 5 is in two classes; the format 1 written gets
        // one of them, so it is left out of the comparison.
        if (!(t == 4 && glyph == 20)) mapping.emplace_back(glyph, classId);
      }
    }
    // The script prints its pairs sorted by glyph, so the expected ones need the same order. The
    // seventh table becomes 0:1 1:4 3:2 4:2 5:2 9:2 65535:1.
    std::sort(mapping.begin(), mapping.end());
    for (const auto& [glyph, classId] : mapping) expected += std::to_string(glyph) + ":" + std::to_string(classId) + " ";
    // Each file gets a line, even if it is empty, so the lines stay matched to the tables.
    expected += "\n";
    TMemoryStream stream;
    classDef.SaveToStream(stream);
    files.push_back((fDir / ("classdef" + std::to_string(t) + ".bin")).string());
    stream.SaveToFile(files.back());
  }
  // Glyph names g0 to g65535 in order let a glyph's name give back its number. Class 0 is dropped
  // because it stands for unlisted glyphs, and glyph 20 is dropped for classdef4.bin, so the file
  // name has to carry the index t.
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.tables import otTables\n"
      "from fontTools.ttLib.tables.otBase import OTTableReader\n"
      "font = TTFont()\n"
      "font.setGlyphOrder(['g%d' % i for i in range(65536)])\n"
      "for path in sys.argv[1:]:\n"
      "    cd = otTables.ClassDef()\n"
      "    cd.decompile(OTTableReader(open(path, 'rb').read()), font)\n"
      "    pairs = sorted((font.getGlyphID(g), c) for g, c in cd.classDefs.items() if c != 0)\n"
      "    print(''.join('%d:%d ' % p for p in pairs if not (path.endswith('classdef4.bin') and p[0] == 20)))\n";
  EXPECT_EQ(Python(script, files), expected);
}

TEST_F(FontToolsBlocks, ValueRecordsAndAnchorsOfFontToolsReadBack) {
  const std::string file = (fDir / "blocks.bin").string();
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "from fontTools.ttLib.tables import otTables\n"
      "from fontTools.ttLib.tables.otBase import OTTableWriter, ValueRecordFactory\n"
      "font = TTFont()\n"
      "font.setGlyphOrder(['.notdef'])\n"
      "out = b''\n"
      "for fmt, values in ((0x000F, (-7, 3, 300, -1)), (0x0004, (0, 0, -50, 0)), (0x0003, (32767, -32768, 0, 0))):\n"
      "    v = otTables.ValueRecord(fmt)\n"
      "    for name, value in zip(('XPlacement', 'YPlacement', 'XAdvance', 'YAdvance'), values):\n"
      "        if hasattr(v, name): setattr(v, name, value)\n"
      "    w = OTTableWriter()\n"
      "    ValueRecordFactory(fmt).writeValueRecord(w, font, v)\n"
      "    out += w.getAllData()\n"
      "for fmt, x, y in ((1, -120, 640), (2, 10, -20)):\n"
      "    a = otTables.Anchor()\n"
      "    a.Format, a.XCoordinate, a.YCoordinate = fmt, x, y\n"
      "    if fmt == 2: a.AnchorPoint = 5\n"
      "    w = OTTableWriter()\n"
      "    a.compile(w, font)\n"
      "    out += w.getAllData()\n"
      "open(sys.argv[1], 'wb').write(out)\n"
      "print(len(out))\n";
  // The value records take 8, 2 and 4 bytes, the anchors of formats 1 and 2 take 6 and 8, together
  // 28.
  ASSERT_EQ(Python(script, {file}), "28\n");

  TFontContainer font;
  font.FontMasters().AddDefault();
  TGPOSValueLayers layers(&font.GetFeatureSet());
  TMemoryStream stream;
  stream.LoadFromFile(file);
  // The records do not store their format, so the formats are repeated here in the order of the
  // script; each read begins where the one before ended.
  const uint32_t formats[] = {0x000F, 0x0004, 0x0003};
  const char* texts[] = {"xy (-7, 3) wh (300, -1)", "wh (-50, 0)", "xy (32767, -32768)"};
  for (int32_t i = 0; i < 3; ++i) {
    layers.ReadValueRecord(stream, 0, TValueFormats::FromBits(formats[i]));
    ASSERT_EQ(layers.Count(), 1);
    EXPECT_EQ(layers.Items(0).Value().ToInfoString(), texts[i]);
  }
  TOTGPOSAnchor first;
  first.LoadFromStreamInternal(stream);
  EXPECT_TRUE(first.SameCoord(-120, 640));
  TOTGPOSAnchor second;
  second.LoadFromStreamInternal(stream);
  EXPECT_TRUE(second.SameCoord(10, -20));
  // The format 2 anchor ends with its anchor point, two bytes that the reader must consume to
  // reach the end.
  EXPECT_EQ(stream.Position(), stream.Size());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
