// A real font through the whole-font copy and the project stream: DejaVu
// Sans built from its glyf, hmtx and cmap tables comes back with the same
// glyph records, advances and character map, and fontTools decodes the
// copy's glyf to the original points, flags and components.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "font/container/character_map.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

using testing_support::RunCommand;
using testing_support::SfntTableOf;

// Used twice: SetUp reads single tables from it, and the compare script opens the whole font as
// its reference.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Writing leaves the position at the end, so it is set back to 0 for the reads that follow.
void Fill(TMemoryStream& aStream, const std::string& aBytes) {
  aStream.WriteBuffer(aBytes);
  aStream.SetPosition(0);
}

// The glyf table written from the font's glyphs (records padded to 4), with
// its loca offsets as text.
std::pair<std::string, std::string> GlyfOf(TFontContainer& aFont) {
  TMemoryStream written;
  // The list starts with 0 and gains one end offset per glyph, so n glyphs give the n + 1 entries
  // of a loca table. A first record of 13 bytes is padded to 16 and gives "0 16"; a glyph that
  // writes nothing repeats the offset before it.
  std::string offsets = "0";
  for (int32_t i = 0; i < aFont.GlyphCount(); ++i) {
    aFont.Glyph(i)->MainOutline()->SaveToStreamTTF(written, false, true, false);
    WritePadding(written, 4);
    offsets += " " + std::to_string(written.Size());
  }
  return {std::string(reinterpret_cast<const char*>(written.Memory()), static_cast<size_t>(written.Size())), offsets};
}

// One record without the padding, written with the same flags as in GlyfOf, so two glyphs can be
// compared as byte strings.
std::string RecordOf(TGlyphContainer& aGlyph) {
  TMemoryStream record;
  aGlyph.MainOutline()->SaveToStreamTTF(record, false, true, false);
  return std::string(reinterpret_cast<const char*>(record.Memory()), static_cast<size_t>(record.Size()));
}

// Holds glyph indexes instead of pointers, because a copy has glyph objects of its own.
std::vector<std::pair<int64_t, int32_t>> MapOf(const TFontContainer& aFont) {
  std::vector<std::pair<int64_t, int32_t>> map;
  for (int32_t i = 0; i < aFont.Characters().Count(); ++i)
    map.emplace_back(aFont.Characters().GetItem(i).Codepoint(), aFont.Characters().GetItem(i).Glyph()->GlyphIndex());
  return map;
}

const char* const kCompareScript = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import table__g_l_y_f
from fontTools.ttLib.tables._l_o_c_a import table__l_o_c_a

font = TTFont(sys.argv[1])
original = font['glyf']
order = font.getGlyphOrder()
data = open(sys.argv[2], 'rb').read()
loca = table__l_o_c_a()
loca.locations = [int(x) for x in open(sys.argv[3]).read().split()]
font['loca'] = loca
written = table__g_l_y_f()
written.decompile(data, font)

def describe(g):
    if g.numberOfContours == 0:
        return ('empty',)
    program = g.program.getBytecode() if hasattr(g, 'program') else b''
    if g.isComposite():
        return ('composite', program, [(c.glyphName, c.x, c.y, c.flags & 0x1a04,
                getattr(c, 'transform', None)) for c in g.components])
    return ('simple', list(g.endPtsOfContours), list(g.coordinates), [f & 1 for f in g.flags], program)

different = sum(1 for name in order if describe(original[name]) != describe(written[name]))
print(len(order), different)
)";

// SetUp builds Font from the raw tables, each test makes a second font from it, and
// ExpectSameAsSource checks that one twice. The check against Font finds what the copy or the
// stream changed. The check by fontTools goes back to the file, so it also finds a loading error
// that Font and its copy would share.
class DejaVuProject : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running on an unfilled font.
    ASSERT_TRUE(fs::exists(kFontFile)) << kFontFile << " is missing: run scripts/deps.sh test";
    TMemoryStream head, maxp, loca, glyf, hhea, hmtx;
    Fill(head, SfntTableOf(kFontFile, "head"));
    Fill(maxp, SfntTableOf(kFontFile, "maxp"));
    Fill(loca, SfntTableOf(kFontFile, "loca"));
    Fill(glyf, SfntTableOf(kFontFile, "glyf"));
    Fill(hhea, SfntTableOf(kFontFile, "hhea"));
    Fill(hmtx, SfntTableOf(kFontFile, "hmtx"));
    // Byte 50 of head holds the loca format: 1 for 32-bit offsets, 0 for 16-bit offsets stored
    // halved.
    head.SetPosition(50);
    const bool longOffsets = ReadInt16BE(head) == 1;
    maxp.SetPosition(4);
    const int32_t glyphCount = ReadUInt16BE(maxp);
    // The number of full advance and bearing pairs in hmtx, which may be smaller than the glyph
    // count.
    hhea.SetPosition(34);
    const int32_t metricCount = ReadUInt16BE(hhea);

    Font.ForceDefaultInstance();
    Font.BeginUpdate();
    // With one glyph per source glyph in the same order, the index i below is valid in loca, hmtx
    // and the character map alike.
    for (int32_t i = 0; i < glyphCount; ++i) Font.AddGlyph();
    auto offsetOf = [&](int32_t aIndex) -> int64_t {
      // Entry 10 is at byte 40 in the long format; in the short one it is at byte 20 and its value
      // is doubled.
      loca.SetPosition(longOffsets ? aIndex * int64_t{4} : aIndex * int64_t{2});
      return longOffsets ? int64_t{ReadUInt32BE(loca)} : int64_t{ReadUInt16BE(loca)} * 2;
    };
    for (int32_t i = 0; i < glyphCount; ++i) {
      const int64_t start = offsetOf(i);
      const int64_t end = offsetOf(i + 1);
      TOutlineBase& outline = *Font.Glyph(i)->MainOutline();
      // Equal offsets mean a glyph without an outline, which has no record to read.
      if (start < end) outline.LoadFromGlyfStream(glyf, i, start, end);
      // Glyphs past the last full pair share its advance.
      const int32_t metric = std::min(i, metricCount - 1);
      hmtx.SetPosition(metric * 4);
      const int32_t advance = ReadUInt16BE(hmtx);
      // With 3 full pairs, glyph 1 has its bearing at 1 * 4 + 2 = 6, and glyph 4 at 3 * 4 + 1 * 2
      // = 14, in the list of lone bearings after the pairs.
      hmtx.SetPosition(i < metricCount ? i * 4 + 2 : metricCount * 4 + (i - metricCount) * 2);
      const int32_t lsb = ReadInt16BE(hmtx);
      Font.Glyph(i)->Layers().DefaultMaster()->Metrics().InitHmtxMetrics(lsb, advance);
    }
    // The best cmap as fontTools reads it: "code point glyph index" lines.
    std::istringstream cmap(RunCommand(
        std::string("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('") + kFontFile +
        "'); o = {n: i for i, n in enumerate(f.getGlyphOrder())}; "
        "print('\\n'.join('%d %d' % (c, o[n]) for c, n in sorted(f.getBestCmap().items())))\""));
    int64_t codepoint = 0;
    int32_t index = 0;
    while (cmap >> codepoint >> index) Font.AddCharacter(static_cast<int32_t>(codepoint), index);
    // Components loaded from glyf know their glyph only by index. They are connected here, once
    // every outline is loaded, since a component may name a later glyph.
    Font.InitCompositeConnections();
    Font.EndUpdate(false);
    // If the Python command failed, the map would be empty or short, and two empty maps would pass
    // the later comparison.
    ASSERT_GT(Font.Characters().Count(), 3000);
  }

  // Same records, advances and map as the source, and a glyf that fontTools
  // decodes to the original.
  void ExpectSameAsSource(TFontContainer& aCopy) {
    ASSERT_EQ(aCopy.GlyphCount(), Font.GlyphCount());
    int32_t differentRecords = 0;
    int32_t differentAdvances = 0;
    for (int32_t i = 0; i < Font.GlyphCount(); ++i) {
      // Only the first different glyph is named, so a general fault doesn't fill the log with
      // thousands of lines; the total is checked after the loop.
      if (RecordOf(*aCopy.Glyph(i)) != RecordOf(*Font.Glyph(i))) {
        if (differentRecords == 0) ADD_FAILURE() << "first different record: glyph " << i;
        ++differentRecords;
      }
      if (aCopy.Glyph(i)->Layers().DefaultMaster()->Metrics().IntValueAW() !=
          Font.Glyph(i)->Layers().DefaultMaster()->Metrics().IntValueAW())
        ++differentAdvances;
    }
    EXPECT_EQ(differentRecords, 0);
    EXPECT_EQ(differentAdvances, 0);
    EXPECT_TRUE(MapOf(aCopy) == MapOf(Font));

    const fs::path dir = fs::path(::testing::TempDir()) / "project_fonttools";
    fs::create_directories(dir);
    const auto [glyfBytes, offsets] = GlyfOf(aCopy);
    const std::string glyfFile = (dir / "glyf.bin").string();
    const std::string locaFile = (dir / "loca.txt").string();
    const std::string scriptFile = (dir / "compare.py").string();
    SaveToFileAtomically(glyfFile, glyfBytes.data(), glyfBytes.size());
    SaveToFileAtomically(locaFile, offsets.data(), offsets.size());
    const std::string script = kCompareScript;
    SaveToFileAtomically(scriptFile, script.data(), script.size());
    // The second number is the count of glyphs whose points, flags, components or instructions
    // differ, so it must be 0.
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + scriptFile + " " + kFontFile + " " + glyfFile + " " + locaFile + " 2>&1"),
              std::to_string(Font.GlyphCount()) + " 0\n");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  TFontContainer Font;
};

TEST_F(DejaVuProject, TheWholeFontCopyKeepsEveryGlyph) {
  TFontContainer copy;
  copy.AssignLL14(Font);
  ExpectSameAsSource(copy);
}

TEST_F(DejaVuProject, AProjectStreamRoundTripKeepsEveryGlyph) {
  TMemoryStream stream;
  Font.SaveToProjectStreamEx(stream);
  TFontContainer read;
  // Saving leaves the position at the end of the stream, and the load starts at the current
  // position.
  stream.SetPosition(0);
  read.LoadFromProjectStreamEx(stream);
  ExpectSameAsSource(read);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
