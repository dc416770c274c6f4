// The .notdef glyph of a new font, written as a TrueType glyph record,
// decodes in fontTools to the placeholder box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/outline_base.h"
#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// Prints the contour count, the box stored in the record's header, and then the box computed from
// the points. The stored box is read before recalcBounds overwrites it, so the two can be
// compared.
const char* const kDecodeScript = R"(
import sys
from fontTools.ttLib.tables._g_l_y_f import Glyph
glyph = Glyph(open(sys.argv[1], 'rb').read())
glyph.expand(None)
stored = (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)
glyph.recalcBounds(None)
print(glyph.numberOfContours, stored, (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax))
)";

TEST(NewFontFontTools, TheNotdefRecordDecodesToTwoContoursInItsBox) {
  TFontContainer font;
  font.Init(false, 0);
  TMemoryStream record;
  // Glyph 0 is written alone into an empty stream, so the record starts at byte 0, where the
  // script expects it.
  font.Glyph(0)->MainOutline()->SaveToStreamTTF(record, false, true, false);

  const fs::path dir = fs::path(::testing::TempDir()) / "new_font_fonttools";
  fs::create_directories(dir);
  const std::string recordFile = (dir / "notdef.bin").string();
  const std::string scriptFile = (dir / "decode.py").string();
  record.SaveToFile(recordFile);
  const std::string script = kDecodeScript;
  SaveToFileAtomically(scriptFile, script.data(), script.size());
  // The redirection puts a Python traceback into the compared text, so a script error shows up in
  // the failure message.
  const std::string result = testing_support::RunCommand("/usr/bin/python3 " + scriptFile + " " + recordFile + " 2>&1");
  // Both boxes are 1204 - 180 = 1024 wide and 1280 high.
  EXPECT_EQ(result, "2 (180, 0, 1204, 1280) (180, 0, 1204, 1280)\n");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
