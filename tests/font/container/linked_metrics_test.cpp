/*
 * Builds small fonts in memory and checks how a glyph's bearings and advances follow those of
 * other glyphs, through formula texts and through the UseMetrics flag of a composite's component.
 * The flag tests place components, run one pass over the font and compare the flags or the
 * formulas made from them. The formula tests share a font of four known boxes: texts are stored on
 * a layer, evaluated inside an update, and the outcome is mostly compared as one string of values
 * and validity marks. The last test lets fontTools decode the written glyph records, as a check
 * independent of the font code.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "font/glyph/composite_member.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/big_endian_stream.h"
#include "rtl/streams.h"
#include "support/test_support.h"
#include "container_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddNamedGlyphs;

TCompositeMember& Place(TGlyphContainer& aGlyph, TGlyphContainer& aPlaced, double aDx = 0) {
  TCompositeMember& member = aGlyph.MainOutline()->Elements().AddComponent()->Component();
  member.ConnectGlyph(&aPlaced);
  member.offsetX = aDx;
  return member;
}

std::vector<bool> Flags(TGlyphContainer& aGlyph) {
  std::vector<bool> result;
  for (const TCompositeMember* member : aGlyph.MainOutline()->Elements().OutlineComponents())
    result.push_back(member->UseMetrics);
  return result;
}

void SetAdvance(TGlyphContainer& aGlyph, double aAdvance) { aGlyph.DefaultMetrics()->InitAW(aAdvance); }

TEST(LinkedMetrics, FormulaOfTheComponentsAndClearing) {
  TFontContainer font;
  AddNamedGlyphs(font, 3);
  TGlyphContainer& composite = *font.Glyph(2);
  font.Glyph(0)->SetName("a");
  font.Glyph(1)->SetName("acutecomb");
  EXPECT_EQ(composite.ToFormula(), "");
  Place(composite, *font.Glyph(0));
  Place(composite, *font.Glyph(1));
  EXPECT_EQ(composite.ToFormula(), "a+acutecomb");

  font.BeginUpdate();
  composite.SetExpressionLSB(" base() ");
  composite.SetExpressionAH("x");
  composite.ClearExpressions();
  EXPECT_TRUE(composite.States().Contains(gsPropertyChanged));
  font.EndUpdate(false);
  EXPECT_EQ(composite.ExpressionLSB(), "");
  EXPECT_EQ(composite.ExpressionAH(), "");
}

TEST(LinkedMetrics, UseMyMetricsGoesToTheFirstUnchangedMemberOfTheSameAdvance) {
  struct Case {
    const char* name;
    double scaleA, dxA, dxB;
    std::vector<bool> expected;
  };
  // The advances are left alone here, so scale and offset decide. In the first row A is doubled
  // and B gets the flag; in the second both qualify and A wins by coming first; in the third A is
  // scaled and B is moved by 20, so neither gets it.
  const Case cases[] = {
      {"A scaled, B matches", 2, 0, 0, {false, true}},
      {"both match: the first", 1, 0, 0, {true, false}},
      {"B moved, A scaled: none", 2, 0, 20, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFontContainer font;
    AddNamedGlyphs(font, 3);
    TGlyphContainer& composite = *font.Glyph(2);
    Place(composite, *font.Glyph(0), c.dxA).xScale = c.scaleA;
    // B starts with the flag on, so the second and third rows also prove that the pass takes the
    // flag away from a component it does not choose.
    Place(composite, *font.Glyph(1), c.dxB).UseMetrics = true;
    font.UpdateUseMyMetrics();
    EXPECT_EQ(Flags(composite), c.expected);
  }

  // Another advance does not match.
  TFontContainer font;
  AddNamedGlyphs(font, 2);
  Place(*font.Glyph(1), *font.Glyph(0));
  SetAdvance(*font.Glyph(0), 500);
  font.UpdateUseMyMetrics();
  EXPECT_EQ(Flags(*font.Glyph(1)), std::vector<bool>{false});
}

TEST(LinkedMetrics, UseMyMetricsBecomesBaseFormulas) {
  struct Case {
    const char* name;
    bool flagged;
    double scale, advance;
    bool expected;
  };
  const Case cases[] = {
      {"flagged, unchanged, same advance", true, 1, 0, true},
      {"not flagged", false, 1, 0, false},
      {"scaled", true, 2, 0, false},
      {"another advance", true, 1, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFontContainer font;
    AddNamedGlyphs(font, 2);
    TGlyphContainer& composite = *font.Glyph(1);
    TCompositeMember& member = Place(composite, *font.Glyph(0));
    member.UseMetrics = c.flagged;
    member.xScale = c.scale;
    if (c.advance != 0) SetAdvance(*font.Glyph(0), c.advance);
    font.SetUseMetricsExpressions();
    const TOutlineMetrics& metrics = *composite.DefaultMetrics();
    EXPECT_EQ(composite.ExpressionLSB(), c.expected ? "base()" : "");
    EXPECT_EQ(composite.ExpressionAW(), c.expected ? "base()" : "");
    // The right bearing needs no formula: with the same outline, the left bearing and the advance
    // already fix it.
    EXPECT_EQ(composite.ExpressionRSB(), "");
    EXPECT_EQ(metrics.TargetLSB(), c.expected ? etGlyph : etValue);
    EXPECT_EQ(metrics.TargetAW(), c.expected ? etGlyph : etValue);
    EXPECT_FALSE(composite.States().Contains(gsPropertyChanged));
  }
}

// Glyphs a (box 50..450 x 0..500, advance 600), b (box 80..280, advance
// 400) and x (box 100..300, advance 600), all in one font; formulas are
// evaluated in one update.
struct TLinkedFont {
  TLinkedFont() {
    Font.Init(false, 0);
    Font.BeginUpdate();
    for (const char* name : {"a", "b", "x", "acute"}) Font.AddGlyph()->SetName(name);
    Font.EndUpdate(false);
    // These boxes give the left and right bearings behind the expected values: a 50 and 150, b 80
    // and 120, x 100 and 300, acute 0 and 0.
    Box("a", 50, 450, 600);
    Box("b", 80, 280, 400);
    Box("x", 100, 300, 600);
    Box("acute", 0, 100, 100);
  }
  TGlyphContainer& G(const std::string& aName) {
    TGlyphContainer* glyph = nullptr;
    EXPECT_TRUE(Font.GlyphByName(aName, glyph)) << aName;
    return *glyph;
  }
  void Box(const std::string& aName, double aLeft, double aRight, double aAdvance) {
    container_test::AddBox(G(aName), aLeft, 0, aRight, 500);
    SetAdvance(G(aName), aAdvance);
  }
  TOutlineMetrics& M(const std::string& aName) { return *G(aName).DefaultMetrics(); }
  // The layer's own texts, in the order LSB, RSB, AW, TSB, BSB, AH ("" for
  // none).
  void Texts(const std::string& aName, std::vector<std::string> aTexts) {
    TOutlineMetrics& m = M(aName);
    // Missing texts are padded with empty ones, so a call replaces all six formulas and none
    // survives from an earlier call.
    aTexts.resize(6);
    m.SetExpressionLSB(aTexts[0]);
    m.SetExpressionRSB(aTexts[1]);
    m.SetExpressionAW(aTexts[2]);
    m.SetExpressionTSB(aTexts[3]);
    m.SetExpressionBSB(aTexts[4]);
    m.SetExpressionAH(aTexts[5]);
    // The targets move to etLayer even for empty texts. An empty formula counts as valid, and its
    // value can follow from the others, as the advance does when just the left bearing has a text.
    for (auto setTarget : {&TOutlineMetrics::SetTargetLSB, &TOutlineMetrics::SetTargetRSB,
                           &TOutlineMetrics::SetTargetAW, &TOutlineMetrics::SetTargetTSB,
                           &TOutlineMetrics::SetTargetBSB, &TOutlineMetrics::SetTargetAH})
      (m.*setTarget)(etLayer);
  }
  void Evaluate(const std::string& aName) {
    Font.BeginUpdate();
    G(aName).UpdateLinkedMetrics(true);
    Font.EndUpdate(false);
  }
  // LSB, RSB, AW and the six validity flags.
  std::string State(const std::string& aName) {
    TOutlineMetrics& m = M(aName);
    std::string text = std::to_string(m.IntValueLSB()) + " " + std::to_string(m.IntValueRSB()) + " " +
                       std::to_string(m.IntValueAW()) + " ";
    for (bool valid : {m.ExpressionValidLSB(), m.ExpressionValidRSB(), m.ExpressionValidAW(),
                       m.ExpressionValidTSB(), m.ExpressionValidBSB(), m.ExpressionValidAH()})
      text += valid ? "v" : "-";
    return text;
  }
  TFontContainer Font;
};

TEST(LinkedMetrics, HorizontalFormulas) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::string expected;  // LSB RSB AW and validity of x
  };
  // The box of x is 200 wide, and the advance is left bearing, width and right bearing together.
  // With "=lsb(a)" that is 50 + 200 + 300 = 550; with b's advance the right bearing becomes 400 -
  // 100 - 200 = 100. Two bearing formulas win over one for the advance, so 10 and 20 give 230 and
  // the 999 is marked invalid. With 70 and 500 the left bearing is what remains: 500 - 70 - 200 =
  // 230.
  const Case cases[] = {
      {"=lsb(a)", {"=lsb(a)"}, "50 300 550 vvvvvv"},
      {"bare name in LSB", {"a"}, "50 300 550 vvvvvv"},
      {"bare name plus", {"a+10"}, "60 300 560 vvvvvv"},
      {"bare name in AW", {"", "", "b"}, "100 100 400 vvvvvv"},
      {"lsb() in LSB", {"lsb()"}, "100 300 600 -vvvvv"},
      {"lsb() in RSB", {"", "lsb()"}, "100 100 400 vvvvvv"},
      {"both bearings: no AW", {"10", "20", "999"}, "10 20 230 vv-vvv"},
      {"RSB and AW: the outline moves", {"", "70", "500"}, "230 70 500 vvvvvv"},
      {"unknown master", {"lsb(a, Bold)"}, "100 300 600 -vvvvv"},
      {"unknown glyph", {"lsb(zz)"}, "100 300 600 -vvvvv"},
      {"+= outside positioning", {"+=10"}, "100 300 600 -vvvvv"},
      {"snap outside TSB and BSB", {"snap(typoascender)"}, "100 300 600 -vvvvv"},
      {"comp without such a component", {"comp(acute)"}, "100 300 600 -vvvvv"},
      {"box functions", {"bw(b)/2", "bl(a)"}, "100 50 350 vvvvvv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLinkedFont f;
    f.Texts("x", c.texts);
    f.Evaluate("x");
    // A formula that cannot be evaluated leaves the numbers at 100 300 600 and clears just its own
    // mark. lsb() without a glyph means x itself: invalid as the left bearing, but usable for the
    // right one, where it yields 100.
    EXPECT_EQ(f.State("x"), c.expected);
  }
}

TEST(LinkedMetrics, MasterReferenceAndVerticalSnap) {
  TLinkedFont f;
  // The name makes lsb(b, Bold) valid here, while the table above has a row where Bold is unknown.
  // The result is b's 80, and the advance 80 + 200 + 300 = 580.
  f.Font.FontMasters().DefaultMaster()->SetName("Bold");
  // The box of x reaches from 0 to 500, so an ascender of 800 leaves 800 - 500 = 300 above it, the
  // expected top bearing.
  f.Font.FontMasters().DefaultMaster()->Metrics().SetTypoAscender(800);
  f.Texts("x", {"lsb(b, Bold)", "", "", "snap(typoascender)", "snap(baseline)"});
  f.Evaluate("x");
  EXPECT_EQ(f.State("x"), "80 300 580 vvvvvv");
  // The vertical origin lands on the typo ascender, the bottom of the
  // vertical advance on the baseline.
  EXPECT_EQ(f.M("x").IntValueTSB(), 300);
  EXPECT_EQ(f.M("x").IntValueBSB(), 0);
}

TEST(LinkedMetrics, ComponentFormulasUseTheFirstOrLastComponent) {
  TLinkedFont f;
  TGlyphContainer& x = f.G("x");
  x.MainOutline()->Elements().Clear();
  Place(x, f.G("a"));
  Place(x, f.G("acute"), 100);
  Place(x, f.G("acute"), 300);
  // "umm" is another name of "comp".
  f.Texts("x", {"comp(acute)", "umm(acute)"});
  f.Evaluate("x");
  const TOutlineComponents& members = x.MainOutline()->Elements().OutlineComponents();
  // The first acute sits at its own left side bearing, the advance ends at
  // the last acute's right side bearing.
  EXPECT_EQ(members[1]->offsetX, 0);
  EXPECT_EQ(members[2]->offsetX, 200);
  // Bringing the first acute from 100 to 0 shifts the whole outline by -100, which puts the box of
  // a at -50 to 350. The last acute, now at 200 and 100 wide, ends at 300; that is the advance,
  // and the right bearing is 300 - 350 = -50.
  EXPECT_EQ(f.State("x"), "-50 -50 300 vvvvvv");
}

TEST(LinkedMetrics, GlyphsReferringToEachOtherAreEvaluatedOnce) {
  TLinkedFont f;
  f.Texts("a", {"b"});
  f.Texts("b", {"a"});
  f.Font.BeginUpdate();
  f.Font.ProcessAutoAttach();
  f.Font.EndUpdate(false);
  // b is evaluated inside a's evaluation and takes a's old bearing.
  EXPECT_EQ(f.State("a"), "50 150 600 vvvvvv");
  // The advance of b is 50 + 200 + 120 = 370. Then a reads b's new 50, which equals its own old
  // bearing, and so stays as it was.
  EXPECT_EQ(f.State("b"), "50 120 370 vvvvvv");
}

TEST(LinkedMetrics, SwitchingTheAutomaticUpdateOnRunsOnePass) {
  TLinkedFont f;
  EXPECT_TRUE(f.Font.AutoUpdateLinkedMetrics());
  // Switched off first, so that switching on below is a real change, which is what starts the
  // pass.
  f.Font.SetAutoUpdateLinkedMetrics(false);
  f.Texts("x", {"", "", "aw(a)+1"});
  std::vector<std::string> log;
  container_test::TRecorder recorder(log);
  container_test::TListening listening(f.Font, recorder);
  f.Font.SetAutoUpdateLinkedMetrics(true);
  EXPECT_EQ(f.M("x").IntValueAW(), 601);
  EXPECT_FALSE(log.empty());
  f.M("a").InitAW(700);
  // Clearing after the change to a leaves the log to the next call alone. Switching on what is
  // already on starts no pass, so x stays at 601 instead of going to 701.
  log.clear();
  f.Font.SetAutoUpdateLinkedMetrics(true);
  EXPECT_EQ(f.M("x").IntValueAW(), 601);
  EXPECT_TRUE(log.empty());
}

TEST(LinkedMetrics, ClearingInvalidExpressionsKeepsTheirTexts) {
  TLinkedFont f;
  f.Texts("x", {"lsb(zz)", "20"});
  f.Font.BeginUpdate();
  f.M("x").ClearInvalidExpressions();
  f.Font.EndUpdate(false);
  EXPECT_EQ(f.M("x").TargetLSB(), etValue);
  EXPECT_EQ(f.M("x").TargetRSB(), etLayer);
  EXPECT_EQ(f.M("x").ExpressionLSB(), "lsb(zz)");
}

// Rebuilds just enough of a font to decode one glyph: a glyph order, the offsets as loca and the
// raw records as glyf. There is one offset more than there are glyphs, hence len(offsets) - 1. For
// each component of g3 it prints 1 if flag bit 0x0200 is set.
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

// The glyph records written after UpdateUseMyMetrics decode in fontTools
// with USE_MY_METRICS on exactly the component that was chosen.
TEST(LinkedMetrics, FontToolsReadsUseMyMetricsOnTheChosenComponent) {
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 4);
  container_test::AddBox(*font.Glyph(1), 10, 0, 100, 100);
  container_test::AddBox(*font.Glyph(2), 20, 0, 200, 100);
  TGlyphContainer& composite = *font.Glyph(3);
  for (const int32_t placed : {1, 2, 2}) {
    TCompositeMember& member = composite.MainOutline()->Elements().AddComponent()->Component();
    member.ConnectGlyph(font.Glyph(placed));
    // The half-size g1 starts with the flag although its scale rules it out, so the flag has to
    // move to the first g2; the second g2 comes too late.
    if (placed == 1) member.xScale = 0.5;
    member.UseMetrics = placed == 1;
  }
  font.UpdateUseMyMetrics();

  TMemoryStream written;
  std::string offsets = "0";
  for (int32_t i = 0; i < font.GlyphCount(); ++i) {
    font.Glyph(i)->MainOutline()->SaveToStreamTTF(written, false, false, false);
    // Padding comes before the offset is noted, so each offset is the aligned start of the next
    // glyph and the last one the end of the data.
    WritePadding(written, 4);
    offsets += " " + std::to_string(written.Size());
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "use_my_metrics_fonttools";
  fs::create_directories(dir);
  const std::string glyfFile = (dir / "glyf.bin").string();
  const std::string locaFile = (dir / "loca.txt").string();
  const std::string scriptFile = (dir / "flags.py").string();
  written.SaveToFile(glyfFile);
  SaveToFileAtomically(locaFile, offsets.data(), offsets.size());
  const std::string script = kFlagsScript;
  SaveToFileAtomically(scriptFile, script.data(), script.size());
  // Error output is merged into the compared text, so a failing script shows its message in the
  // test result. The test needs a Python at this path with fontTools installed.
  EXPECT_EQ(testing_support::RunCommand("/usr/bin/python3 " + scriptFile + " " + glyfFile + " " + locaFile + " 2>&1"),
            "g1:0 g2:1 g2:0\n");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
