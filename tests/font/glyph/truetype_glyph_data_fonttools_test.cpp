// Every glyph record of a real font, read and written back, decodes in
// fontTools to the same points, flags, components and instructions as the
// original, with the header box of the points.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/outline_base.h"
#include "font/primitives/big_endian_stream.h"
#include "support/test_support.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

using testing_support::RunCommand;
using testing_support::SfntTableOf;

// The rewind matters because a write leaves the position at the end, and the readers below start
// from the current position.
void Fill(TMemoryStream& aStream, const std::string& aBytes) {
  aStream.WriteBuffer(aBytes);
  aStream.SetPosition(0);
}

// Takes the font, the written glyph data and the list of offsets as arguments. The mask 0x1a04
// keeps the component bits with a meaning of their own (rounding, metrics, scaled or unscaled
// offset) and drops those that only tell how a record is packed, since two writers may pack alike
// glyphs differently. For the same reason only bit 0, on or off the curve, is kept of a point's
// flags. At most three differing glyphs are printed, then the glyph count and the number of
// differences.
const char* const kCompareScript = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import table__g_l_y_f
from fontTools.ttLib.tables._l_o_c_a import table__l_o_c_a

font = TTFont(sys.argv[1])
original = font['glyf']
order = font.getGlyphOrder()
data = open(sys.argv[2], 'rb').read()
offsets = [int(x) for x in open(sys.argv[3]).read().split()]
loca = table__l_o_c_a()
loca.locations = offsets
font['loca'] = loca
written = table__g_l_y_f()
written.decompile(data, font)

def program(g):
    return g.program.getBytecode() if hasattr(g, 'program') else b''

def describe(g):
    if g.numberOfContours == 0:
        return ('empty',)
    if g.isComposite():
        return ('composite', (g.xMin, g.yMin, g.xMax, g.yMax), program(g),
                [(c.glyphName, c.x, c.y, c.flags & 0x1a04, getattr(c, 'transform', None),
                  getattr(c, 'firstPt', None)) for c in g.components])
    return ('simple', (g.xMin, g.yMin, g.xMax, g.yMax), list(g.endPtsOfContours), list(g.coordinates),
            [f & 1 for f in g.flags], program(g))

different = 0
for name in order:
    # The original's header box is compared as fontTools computes it from the
    # points (a few of the font's stored boxes are a unit off); the written
    # one as the record stores it.
    source = original[name]
    if source.numberOfContours != 0:
        source.recalcBounds(original)
    a = describe(source)
    b = describe(written[name])
    if a != b:
        different += 1
        if different <= 3:
            print(name, repr(a)[:300])
            print(name, repr(b)[:300])
print(len(order), different)
)";

TEST(GlyfFontTools, EveryGlyphOfDejaVuSansReadsAndWritesBack) {
  const std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(fs::exists(fontFile)) << fontFile << " is missing: run scripts/deps.sh test";
  TMemoryStream head, maxp, loca, glyf;
  Fill(head, SfntTableOf(fontFile, "head"));
  Fill(maxp, SfntTableOf(fontFile, "maxp"));
  Fill(loca, SfntTableOf(fontFile, "loca"));
  Fill(glyf, SfntTableOf(fontFile, "glyf"));
  // Offset 50 of the head table is the loca format: 1 for 32-bit offsets, 0 for 16-bit ones.
  head.SetPosition(50);
  const bool longOffsets = ReadInt16BE(head) == 1;
  // The glyph count follows the four-byte version of the maxp table.
  maxp.SetPosition(4);
  const int32_t glyphCount = ReadUInt16BE(maxp);
  ASSERT_GT(glyphCount, 1000);

  TFontContainer font;
  // All glyphs exist before the first record is read, as a composite may name a glyph with a
  // higher index than its own.
  for (int32_t i = 0; i < glyphCount; ++i) font.AddGlyph();
  int32_t composites = 0;
  int32_t hinted = 0;
  for (int32_t i = 0; i < glyphCount; ++i) {
    // Short entries hold half the offset, so a stored 50 means byte 100. A glyph ends where the
    // next one starts, which is why the table has glyphCount + 1 entries and index i + 1 is valid
    // for the last glyph.
    auto offsetOf = [&](int32_t aIndex) -> int64_t {
      loca.SetPosition(longOffsets ? aIndex * int64_t{4} : aIndex * int64_t{2});
      return longOffsets ? int64_t{ReadUInt32BE(loca)} : int64_t{ReadUInt16BE(loca)} * 2;
    };
    const int64_t start = offsetOf(i);
    const int64_t end = offsetOf(i + 1);
    // Equal offsets mark a glyph without a record, such as a space; its outline stays empty.
    if (start >= end || end > glyf.Size()) continue;
    TOutlineBase& outline = *font.Glyph(i)->MainOutline();
    outline.LoadFromGlyfStream(glyf, i, start, end);
    if (outline.GlyphType() == gtComposite) ++composites;
    if (outline.HasHintingData()) ++hinted;
  }
  // These two lower bounds keep the comparison from passing on a font where hardly any composite
  // or hinted glyph was read.
  EXPECT_GT(composites, 100);
  EXPECT_GT(hinted, 100);

  // Components are connected to their glyphs once every glyph is read.
  for (int32_t i = 0; i < glyphCount; ++i) font.Glyph(i)->MainOutline()->InitCompositeConnections();
  TMemoryStream written;
  // One entry more than there are glyphs: the leading 0, then the size after each padded record. A
  // glyph that writes nothing repeats the previous offset, which fontTools reads as empty.
  std::string offsets = "0";
  for (int32_t i = 0; i < glyphCount; ++i) {
    // Hinting is written, as the script compares the instructions too; the overlap bit is not
    // asked for.
    font.Glyph(i)->MainOutline()->SaveToStreamTTF(written, false, true, false);
    WritePadding(written, 4);
    offsets += " " + std::to_string(written.Size());
  }

  const fs::path dir = fs::path(::testing::TempDir()) / "glyf_fonttools";
  fs::create_directories(dir);
  const std::string glyfFile = (dir / "glyf.bin").string();
  const std::string locaFile = (dir / "loca.txt").string();
  const std::string scriptFile = (dir / "compare.py").string();
  written.SaveToFile(glyfFile);
  SaveToFileAtomically(locaFile, offsets.data(), offsets.size());
  const std::string script = kCompareScript;
  SaveToFileAtomically(scriptFile, script.data(), script.size());
  // Standard error is merged into the result, so a Python traceback shows up in the failed
  // comparison below.
  const std::string result =
      RunCommand("/usr/bin/python3 " + scriptFile + " " + fontFile + " " + glyfFile + " " + locaFile + " 2>&1");
  // The whole output must be this one line, so a glyph printed as different fails the test and is
  // named in the message.
  EXPECT_EQ(result, std::to_string(glyphCount) + " 0\n");
  // With an error code the removal does not throw, so a failed cleanup cannot fail the test.
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
