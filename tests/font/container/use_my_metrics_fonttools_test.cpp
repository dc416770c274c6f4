// The glyph records written after UpdateUseMyMetrics decode in fontTools
// with USE_MY_METRICS on exactly the component that was chosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "container_test_support.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;

// Writes the glyph records of a small font to disk and has a Python script decode them, so the
// flag is judged by an independent reader. The script takes the offsets as the loca table, names
// the glyphs g0 to g3 by position, and prints each component of g3 with 1 or 0 for bit 0x0200.
const char* const kFlagsScript = R"(
import sys
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._g_l_y_f import table__g_l_y_f
offsets = [int(x) for x in open(sys.argv[2]).read().split()]
font = TTFont()
font.setGlyphOrder(['g%d' % i for i in range(len(offsets) - 1)])
loca = newTable('loca')
loca.locations = offsets
font['loca'] = loca
glyf = table__g_l_y_f()
glyf.decompile(open(sys.argv[1], 'rb').read(), font)
g = glyf['g3']
print(' '.join('%s:%d' % (c.glyphName, 1 if c.flags & 0x0200 else 0) for c in g.components))
)";

TEST(UseMyMetricsFontTools, OnlyTheChosenComponentCarriesTheFlag) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 4);
  container_test::AddBox(*font.Glyph(1), 10, 0, 100, 100);
  container_test::AddBox(*font.Glyph(2), 20, 0, 200, 100);
  TGlyphContainer& composite = *font.Glyph(3);
  // Glyph 2 is placed twice, so two equal candidates compete and only the first may get the flag.
  for (const int32_t placed : {1, 2, 2}) {
    TCompositeMember& member = composite.MainOutline()->Elements().AddComponent()->Component();
    member.ConnectGlyph(font.Glyph(placed));
    if (placed == 1) member.xScale = 0.5;
    // The mark starts on the half-scaled component, so the update has to clear it there as well as
    // set it elsewhere.
    member.UseMetrics = placed == 1;
  }
  font.UpdateUseMyMetrics();

  TMemoryStream written;
  // Starts with 0 and gains the end of each record: four glyphs give five offsets, from which the
  // script derives four names.
  std::string offsets = "0";
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    font.Glyph(i)->MainOutline()->SaveToStreamTTF(written, false, false, false);
    // Padding comes before the size is taken, so each offset is where the next record really
    // starts.
    WritePadding(written, 4);
    offsets += " " + std::to_string(written.Size());
  }
  const fs::path dir = fs::path(::testing::TempDir()) / "use_my_metrics_fonttools";
  fs::create_directories(dir);
  const std::string glyfFile = (dir / "glyf.bin").string();
  const std::string locaFile = (dir / "loca.txt").string();
  const std::string scriptFile = (dir / "flags.py").string();
  written.SaveToFile(glyfFile);
  SaveToFileAtomically(locaFile, offsets.data(), offsets.size());
  const std::string script = kFlagsScript;
  SaveToFileAtomically(scriptFile, script.data(), script.size());
  // Error output is merged in, so a Python failure shows up in the compared text.
  EXPECT_EQ(testing_support::RunCommand("/usr/bin/python3 " + scriptFile + " " + glyfFile + " " + locaFile + " 2>&1"),
            "g1:0 g2:1 g2:0\n");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace quillane
