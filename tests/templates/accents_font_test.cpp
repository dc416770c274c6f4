// The built-in accents font: the embedded copy is the committed file, the
// committed file is what its script makes, and outside tools read it as the
// twelve marks the generated fonts receive.
#include <gtest/gtest.h>

#include <string>

#include "platform/image_test_support.h"
#include "rtl/streams.h"
#include "support/test_support.h"
#include "templates/accents_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::RunCommand;

const std::string kCommittedFont = std::string(QUILLANE_SOURCE_DIR) + "/data/accents.ttf";
const std::string kScript = std::string(QUILLANE_SOURCE_DIR) + "/tools/accents_font/make_accents.py";

std::string BytesOfFile(const std::string& aFile) {
  TMemoryStream stream;
  stream.LoadFromFile(aFile);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

TEST(AccentsFont, TheEmbeddedFontIsTheCommittedOne) {
  TMemoryStream stream;
  stream.WriteBuffer("old", 3);
  LoadAccentsFont(stream);
  EXPECT_EQ(stream.Position(), 0);
  const std::string embedded(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  EXPECT_EQ(embedded, BytesOfFile(kCommittedFont));
  EXPECT_LT(embedded.size(), 4096u);
}

TEST(AccentsFont, TheScriptMakesTheSameBytesAgain) {
  test_support::TTempFolder folder;
  const std::string output = folder.File("accents.ttf");
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + kScript + " " + output + " 2>&1"), "");
  EXPECT_EQ(BytesOfFile(output), BytesOfFile(kCommittedFont));
}

TEST(AccentsFont, OutsideToolsReadTwelveMarks) {
  test_support::TTempFolder folder;
  const std::string sanitizer = RunCommand("ots-sanitize " + kCommittedFont + " " + folder.File("out.ttf") + " 2>&1");
  EXPECT_EQ(sanitizer.find("exit status"), std::string::npos) << sanitizer;

  // One line per mark: code point, contours, whether its ink lies where it
  // should (the ten upper marks between 1150 and 1550, ogonek and cedilla
  // centred below the baseline), and lsb = xMin with both side bearings of
  // at least 60.
  const std::string script = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
glyf, hmtx = f['glyf'], f['hmtx']
print(f['head'].unitsPerEm, f['head'].flags, f['post'].formatType, f['glyf'][f.getGlyphOrder()[0]].numberOfContours)
cmap = f['cmap'].getcmap(3, 1)
print(cmap.format, len(cmap.cmap))
for code, name in sorted(cmap.cmap.items()):
    g = glyf[name]
    advance, lsb = hmtx[name]
    below = code in (0x02DB, 0x00B8)
    placed = (g.yMin + g.yMax) / 2 < 0 if below else 1150 <= g.yMin and g.yMax <= 1550
    spaced = lsb == g.xMin and lsb >= 60 and advance - g.xMax >= 60 and 600 <= advance <= 1000
    print('%04X %d %s %s' % (code, g.numberOfContours, placed, spaced))
)";
  const std::string file = folder.File("read.py");
  SaveToFileAtomically(file, script.data(), script.size());
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + file + " " + kCommittedFont + " 2>&1"),
            "2048 3 2.0 0\n"
            "4 12\n"
            "0060 1 True True\n"
            "00A8 2 True True\n"
            "00B4 1 True True\n"
            "00B8 1 True True\n"
            "02C6 1 True True\n"
            "02C7 1 True True\n"
            "02D8 1 True True\n"
            "02D9 1 True True\n"
            "02DA 2 True True\n"
            "02DB 1 True True\n"
            "02DC 1 True True\n"
            "02DD 2 True True\n");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
