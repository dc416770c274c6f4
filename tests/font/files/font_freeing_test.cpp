// Freeing a font is linear in what it holds, whatever its glyphs' code
// points: the work is counted, not timed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/files/import/open_type_importer.h"
#include "rtl/work_meter.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

class FontFreeing : public testing_support::FontDataTest {};

// A font whose format-13 cmap maps all of Unicode to one glyph: freeing
// it takes each entry's code point off the glyph's list without searching
// the 1.1 million code points the glyph holds for every entry. (A table of
// its own gives the file the size of a real font that maps so much: a
// file of a few hundred bytes that makes a million mappings is refused for
// the memory they take.)
TEST_F(FontFreeing, IsLinearInTheCodePointsOfAGlyph) {
  const fs::path dir = fs::path(::testing::TempDir()) / "font-io-all-of-unicode";
  fs::create_directories(dir);
  const fs::path script = dir / "make.py";
  const fs::path file = dir / "all.ttf";
  std::ofstream(script)
      << "import sys\n"
         "from fontTools.fontBuilder import FontBuilder\n"
         "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
         "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
         "fb = FontBuilder(1000, isTTF=True)\n"
         "fb.setupGlyphOrder(['.notdef', 'box'])\n"
         "fb.setupCharacterMap({0x41: 'box'})\n"
         "pen = TTGlyphPen(None)\n"
         "pen.moveTo((50, 0)); pen.lineTo((50, 500)); pen.lineTo((450, 500)); pen.lineTo((450, 0)); pen.closePath()\n"
         "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'box': pen.glyph()})\n"
         "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'box': (500, 50)})\n"
         "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
         "fb.setupNameTable({'familyName': 'AllOfUnicode', 'styleName': 'Regular'})\n"
         "fb.setupOS2()\n"
         "fb.setupPost()\n"
         "sub = CmapSubtable.newSubtable(13)\n"
         "sub.platformID, sub.platEncID, sub.language = 3, 10, 0\n"
         "sub.cmap = dict.fromkeys(range(0, 0x110000), 'box')\n"
         "fb.font['cmap'].tables = [sub]\n"
         "from fontTools.ttLib.tables.DefaultTable import DefaultTable\n"
         "pad = DefaultTable('zpad')\n"
         "pad.data = bytes(256 * 1024)\n"
         "fb.font['zpad'] = pad\n"
         "fb.save(sys.argv[1])\n";
  const std::string output =
      testing_support::RunCommand("/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1");
  ASSERT_TRUE(fs::exists(file)) << output;

  int64_t mapped = 0;
  int64_t steps = 0;
  {
    auto font = std::make_unique<TFontContainer>();
    TOpenTypeImporter(*font).ImportFromFile(file.string());
    mapped = font->Characters().Count();
    ASSERT_EQ(font->GlyphCount(), 2);
    EXPECT_EQ(font->Glyph(1)->MapCount(), mapped);
    EXPECT_GT(mapped, 0x100000);
    const TWorkMeter counted(TWorkMeter::Unbounded());
    font.reset();
    steps = counted.CountOf(wkVisit, TWorkStep::CmapMappings);
  }
  // Entry by entry from the last, each search ran through the whole list:
  // about 6 * 10^11 steps. Each code point is compared (a charge lost on
  // the way counts none).
  EXPECT_LE(steps, mapped);
  EXPECT_GE(steps, mapped / 2);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
