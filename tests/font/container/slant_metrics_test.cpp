/*
 * Checks the script, strikeout, underline and caret metrics that a font derives from its own glyph
 * boxes, and the defaults used where no suitable glyph exists. Each test builds a font, adds boxes
 * on chosen code points, runs the calculation and then reads the results from the masters, so
 * glyphs, masters and angles must be in place before the call. The last test loads a real font's
 * outlines and compares the results with values a Python script computes independently from the
 * same glyphs.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <utility>

#include "container_test_support.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/streams.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddBox;

// Subscript sizes and offsets, superscript sizes and offsets, strikeout,
// underline.
std::array<int32_t, 12> ScriptMetrics(const TFontMaster& aMaster) {
  const TVariationMetrics& m = aMaster.Metrics();
  // Tests pick single values by index: 3 and 7 are the vertical subscript and superscript offsets,
  // 8 and 9 the strikeout size and position, 10 and 11 the underline thickness and position.
  return {m.SubscriptXSize(),   m.SubscriptYSize(),     m.SubscriptXOffset(),   m.SubscriptYOffset(),
          m.SuperscriptXSize(), m.SuperscriptYSize(),   m.SuperscriptXOffset(), m.SuperscriptYOffset(),
          m.StrikeoutSize(),    m.StrikeoutPosition(), m.UnderlineThickness(), m.UnderlinePosition()};
}

// A font with its em size set and a shorthand for adding boxed glyphs. The masters and glyphs it
// hands out are references into Font, so they must not outlive it.
struct TFont {
  explicit TFont(bool aIsSymbol = false, int32_t aEm = 2048) {
    Font.Init(aIsSymbol, 0);
    Font.GlobalMetrics().UnitsPerEm = aEm;
  }
  TFontMaster& Master() { return *Font.FontMasters().DefaultMaster(); }
  // A new glyph on the code point with one box.
  TGlyphContainer& Add(int32_t aCodepoint, double aLeft, double aBottom, double aRight, double aTop) {
    Font.BeginUpdate();
    TGlyphContainer& glyph = *Font.AddCharacterEx(aCodepoint);
    Font.EndUpdate(false);
    AddBox(glyph, aLeft, aBottom, aRight, aTop);
    return glyph;
  }
  TFontContainer Font;
};

TEST(SlantMetrics, DefaultsWithoutGlyphsToMeasure) {
  TFont upright(false, 1000);
  upright.Master().Metrics().SetxHeight(500);
  upright.Font.AutoCalcAdditionalMetrics();
  // With an em of 1000 the sizes are 0.7 and 0.65 of it, the offsets 0.15 and 0.45, the strikeout
  // size 0.05, and the underline 0.025 thick at -0.05. The strikeout position is half the x-height
  // of 500.
  EXPECT_EQ(ScriptMetrics(upright.Master()),
            (std::array<int32_t, 12>{700, 650, 0, 150, 700, 650, 0, 450, 50, 250, 25, -50}));

  TFont symbol(true);
  symbol.Font.AutoCalcAdditionalMetrics();
  const auto s = ScriptMetrics(symbol.Master());
  // A symbol font has its own defaults: the proportions above would give sizes of 1434 and 1331 at
  // an em of 2048.
  EXPECT_EQ((std::array<int32_t, 4>{s[0], s[1], s[3], s[7]}), (std::array<int32_t, 4>{1230, 1230, 790, 790}));

  // The horizontal offsets multiply by the angle in radians.
  TFont italic;
  italic.Master().MetricsEx().SetItalicAngle(-12);
  italic.Font.AutoCalcAdditionalMetrics();
  const auto i = ScriptMetrics(italic.Master());
  // Twelve degrees are 0.2094 radians. The expected offsets match 307 x 0.2094 x 0.7 = 45 and 922
  // x 0.2094 x 0.7 = 135; the tangent, 0.2126, would give 46 and 137. A negative angle gives
  // positive offsets.
  EXPECT_EQ((std::array<int32_t, 4>{i[2], i[3], i[6], i[7]}), (std::array<int32_t, 4>{45, 307, 135, 922}));
}

TEST(SlantMetrics, FiguresUnderscoreAndEmDashAreMeasured) {
  // Figure 500 x 700 on the baseline; superscript 300 x 450 from 400;
  // subscript from -200.
  const auto addTriple = [](TFont& f, const std::array<int32_t, 3>& aTriple, double aShift) {
    // The shift moves the superscript up and the subscript down without changing their sizes, so
    // the offsets alone tell which triple was measured.
    f.Add(aTriple[0], 0, 0, 500, 700);
    f.Add(aTriple[1], 0, 400 + aShift, 300, 850 + aShift);
    f.Add(aTriple[2], 0, -200 - aShift, 300, 250 - aShift);
  };
  // Sizes are ratios to the figure: 300 / 500 x 2048 = 1229 and 450 / 700 x 2048 = 1317. The
  // offsets 200 and 400 are the distances between the bottoms of the boxes. The strikeout position
  // is 0 because no x-height is set, and the rest are the defaults for an em of 2048.
  const std::array<int32_t, 12> second{1229, 1317, 0, 200, 1229, 1317, 0, 400, 102, 0, 51, -102};
  {
    SCOPED_TRACE("second triple alone");
    TFont f;
    addTriple(f, {0x31, 0xB9, 0x2081}, 0);
    f.Font.AutoCalcAdditionalMetrics();
    EXPECT_EQ(ScriptMetrics(f.Master()), second);
  }
  {
    SCOPED_TRACE("the first triple wins");
    TFont f;
    addTriple(f, {0x30, 0x2070, 0x2080}, 100);
    addTriple(f, {0x31, 0xB9, 0x2081}, 0);
    f.Font.AutoCalcAdditionalMetrics();
    // The shift of 100 makes the first triple's offsets 500 and 300, against 400 and 200 for the
    // second.
    EXPECT_EQ(ScriptMetrics(f.Master())[7], 500);
    EXPECT_EQ(ScriptMetrics(f.Master())[3], 300);
  }
  {
    SCOPED_TRACE("a figure on glyph 0 is not used");
    TFont f;
    // Mapping U+0030 to glyph index 0 rules out the first triple as a whole: its superscript at
    // 500 and subscript at -300 are ignored too, and the second triple supplies the values.
    f.Font.AddCharacter(0x30, 0);
    f.Add(0x2070, 0, 500, 300, 950);
    f.Add(0x2080, 0, -300, 300, 150);
    addTriple(f, {0x31, 0xB9, 0x2081}, 0);
    f.Font.AutoCalcAdditionalMetrics();
    EXPECT_EQ(ScriptMetrics(f.Master()), second);
  }
  {
    SCOPED_TRACE("underscore and em dash");
    TFont f;
    f.Add(0x5F, 0, -300, 500, -200);
    f.Add(0x2014, 0, 300, 1000, 360);
    f.Font.AutoCalcAdditionalMetrics();
    const auto m = ScriptMetrics(f.Master());
    // Thickness is the height of the box and position is its top: 60 and 360 from the em dash, 100
    // and -200 from the underscore.
    EXPECT_EQ((std::array<int32_t, 4>{m[8], m[9], m[10], m[11]}), (std::array<int32_t, 4>{60, 360, 100, -200}));
  }
  {
    SCOPED_TRACE("an underscore above the baseline is not used");
    TFont f;
    f.Add(0x5F, 0, -100, 500, 50);
    f.Font.AutoCalcAdditionalMetrics();
    // The box reaches up to 50, so the default of -0.05 em, -102, stays.
    EXPECT_EQ(ScriptMetrics(f.Master())[11], -102);
  }
}

TEST(SlantMetrics, OnlyTheLeadingPrimaryMastersAreWritten) {
  TFont f;
  // These references are used after further AddMaster calls, so adding a master must not move the
  // earlier ones.
  TFontMaster& second = f.Font.FontMasters().AddMaster();
  TFontMaster& intermediate = f.Font.FontMasters().AddMaster();
  intermediate.SetLayerType(ltIntermediateMaster);
  TFontMaster& last = f.Font.FontMasters().AddMaster();
  f.Font.AutoCalcAdditionalMetrics();
  EXPECT_EQ(second.Metrics().SuperscriptYOffset(), 922);
  EXPECT_EQ(intermediate.Metrics().SuperscriptYOffset(), 0);
  // This master was not made intermediate, yet it stays at 0 because it comes after one that was:
  // the calculation ends at the first intermediate master. The 922 above is the default, 0.45 x
  // 2048.
  EXPECT_EQ(last.Metrics().SuperscriptYOffset(), 0);
}

TEST(SlantMetrics, CaretOffsetsOfTheItalicPrimaryMasters) {
  TFont f;
  TGlyphContainer& i = f.Add(0x49, 100, 0, 300, 1400);
  TFontMaster& italic = f.Font.FontMasters().AddMaster();
  italic.MetricsEx().SetItalicAngle(-12);
  TFontMaster& intermediate = f.Font.FontMasters().AddMaster();
  intermediate.SetLayerType(ltIntermediateMaster);
  intermediate.MetricsEx().SetItalicAngle(-12);
  for (TFontMaster* master : {&italic, &intermediate}) {
    // Both added masters get the same upright stem and advance width as the default one, so
    // differing results come from the angle and the layer type, not from the shapes.
    TGlyphLayerMaster& layer = *i.Layers().ForceMaster(master, false);
    layer.Outline().Elements().AddElements(i.MainOutline()->Elements());
    layer.Metrics().InitAW(i.DefaultMetrics()->ValueAW());
  }
  f.Font.CalcCaretOffsets();
  EXPECT_EQ(f.Master().Metrics().CaretOffset(), 0);
  // The slant alone is not enough: an intermediate master gets no caret offset even at -12
  // degrees.
  EXPECT_EQ(intermediate.Metrics().CaretOffset(), 0);
  // An upright stem measured along slanted lines has unequal bearings.
  EXPECT_GT(italic.Metrics().CaretOffset(), 0);

  // A default master with a caret offset stops the calculation.
  italic.Metrics().SetCaretOffset(0);
  f.Master().Metrics().SetCaretOffset(5);
  f.Font.CalcCaretOffsets();
  EXPECT_EQ(italic.Metrics().CaretOffset(), 0);
}

// fontTools measures the glyphs of a real font with its BoundsPen; the
// expected values follow from those boxes. Prints the glyph ids of U+0030,
// U+2070, U+2080, U+005F and U+2014, then the twelve metrics.
const char* const kScriptMetricsScript = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
font = TTFont(sys.argv[1])
cmap = font.getBestCmap()
glyphs = font.getGlyphSet()
em = font['head'].unitsPerEm
def box(cp):
    pen = BoundsPen(glyphs)
    glyphs[cmap[cp]].draw(pen)
    return pen.bounds
ids = [font.getGlyphID(cmap[cp]) for cp in (0x30, 0x2070, 0x2080, 0x5F, 0x2014)]
F, P, B = box(0x30), box(0x2070), box(0x2080)
xs, ys = 0.7, 0.65
sub, sup = round(em * 0.15), round(em * 0.45)
if P[1] - F[1] > em * 0.15: sup = round(P[1] - F[1])
if B[1] - F[1] < em * -0.05: sub = round(F[1] - B[1])
if F[2] - F[0] > em * 0.1 and P[2] - P[0] > em * 0.1: xs = (P[2] - P[0]) / (F[2] - F[0])
if F[3] - F[1] > em * 0.1 and P[3] - P[1] > em * 0.1: ys = (P[3] - P[1]) / (F[3] - F[1])
U, D = box(0x5F), box(0x2014)
unds, undo = round(em * 0.025), -round(em * 0.05)
if U[3] < 0: unds, undo = round(U[3] - U[1]), round(U[3])
values = [round(em * xs), round(em * ys), 0, sub, round(em * xs), round(em * ys), 0, sup,
          round(D[3] - D[1]), round(D[3]), unds, undo]
print(' '.join(str(v) for v in ids + values))
)";

TEST(SlantMetrics, TheGlyphsOfARealFont) {
  namespace fs = std::filesystem;
  const std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(fs::exists(fontFile)) << fontFile << " is missing: run scripts/deps.sh test";
  const fs::path scriptFile = fs::path(::testing::TempDir()) / "script_metrics.py";
  const std::string script = kScriptMetricsScript;
  SaveToFileAtomically(scriptFile.string(), script.data(), script.size());
  // Error output is merged into the answer, so a Python failure yields text that does not parse as
  // numbers and is caught by the check on the stream state.
  std::istringstream answer(
      testing_support::RunCommand("/usr/bin/python3 " + scriptFile.string() + " " + fontFile + " 2>&1"));
  fs::remove(scriptFile);
  int32_t ids[5] = {};
  for (int32_t& id : ids) answer >> id;
  std::array<int32_t, 12> expected{};
  for (int32_t& value : expected) answer >> value;
  ASSERT_FALSE(answer.fail());
  // Pins the script's own answer first, so a different font or a changed script shows up here and
  // not as a failure of the calculation.
  EXPECT_EQ(expected, (std::array<int32_t, 12>{1316, 1146, 0, 307, 1316, 1146, 0, 682, 144, 633, 143, -340}));

  // Every glyph at its own index, so that the components find theirs.
  TMemoryStream head, maxp, loca, glyf;
  for (auto [stream, tag] : {std::pair{&head, "head"}, {&maxp, "maxp"}, {&loca, "loca"}, {&glyf, "glyf"}}) {
    stream->WriteBuffer(testing_support::SfntTableOf(fontFile, tag));
    stream->SetPosition(0);
  }
  head.SetPosition(50);
  // This field tells how glyph offsets are stored: 1 means 32-bit values, otherwise 16-bit values
  // that hold half the offset.
  const bool longOffsets = ReadInt16BE(head) == 1;
  maxp.SetPosition(4);
  const int32_t glyphCount = ReadUInt16BE(maxp);
  TFontContainer font;
  font.GlobalMetrics().UnitsPerEm = 2048;
  font.BeginUpdate();
  for (int32_t i = 0; i < glyphCount; ++i) font.AddGlyph();
  const auto offsetOf = [&](int32_t aIndex) -> int64_t {
    // The 64-bit factors keep the product from being computed in 32 bits.
    loca.SetPosition(longOffsets ? aIndex * int64_t{4} : aIndex * int64_t{2});
    return longOffsets ? int64_t{ReadUInt32BE(loca)} : int64_t{ReadUInt16BE(loca)} * 2;
  };
  for (int32_t i = 0; i < glyphCount; ++i) {
    const int64_t start = offsetOf(i);
    // The offset table has one entry more than there are glyphs, so this also works for the last
    // glyph. Equal offsets mean a glyph without an outline, which is left empty.
    const int64_t end = offsetOf(i + 1);
    if (start < end) font.Glyph(i)->MainOutline()->LoadFromGlyfStream(glyf, i, start, end);
  }
  // A separate pass, because a composite may refer to a glyph with a higher index, whose outline
  // is not yet loaded during the first one.
  for (int32_t i = 0; i < glyphCount; ++i) font.Glyph(i)->MainOutline()->InitCompositeConnections();
  const int32_t codepoints[5] = {0x30, 0x2070, 0x2080, 0x5F, 0x2014};
  // The indexes come from the script, so both sides measure the same five glyphs.
  for (int32_t k = 0; k < 5; ++k) font.AddCharacter(codepoints[k], ids[k]);
  font.EndUpdate(false);
  font.AutoCalcAdditionalMetrics();
  EXPECT_EQ(ScriptMetrics(*font.FontMasters().DefaultMaster()), expected);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
