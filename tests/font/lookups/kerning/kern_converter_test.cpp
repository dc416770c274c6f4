#include "font/lookups/kerning/kern_converter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "../gpos/gpos_test_support.h"
#include "font/container/container_test_support.h"
#include "font/container/glyph_container.h"
#include "font/glyph/outline_metrics.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/lookups/gpos/single_pos.h"
#include "rtl/utf.h"
#include "support/layout_check.h"

#include <filesystem>
#include <sstream>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Glyphs g1..g9 with right side bearing 10 (g9: 11); all left side
// bearings are equal.
class PairToClass : public gpos_test::GposTest {
 protected:
  PairToClass() {
    for (int32_t i = 1; i < 10; ++i)
      fFont.Glyph(i)->Layers().DefaultMaster()->Metrics().SetRSBValueLL14(i == 9 ? 11 : 10);
    fSub = static_cast<TGPOSPairLookupSub*>(Set().AddLookup(2)->AddSubTable());
  }
  void Pair(int32_t aLeft, int32_t aRight, int16_t aValue = -50) {
    TGPOSPair& pair = fSub->AddPair(Glyph(aLeft), Glyph(aRight));
    SetValue(pair.LayersFirst(), aValue);
    pair.LayersSecond().SetEmpty();
  }
  // "left/right=value " per pair, classes by their glyphs.
  std::string Pairs() {
    const auto glyphs = [](const TGlyphClass* aClass) {
      std::string text;
      for (int32_t i = 0; i < aClass->Glyphs().Count(); ++i) text += (i ? "+" : "") + aClass->Glyphs().Items(i)->Name();
      return text;
    };
    std::string text;
    for (int32_t i = 0; i < fSub->Items().Count(); ++i) {
      const TGPOSPair& pair = fSub->Items().Items(i);
      text += glyphs(pair.ClassFirst()) + "/" + glyphs(pair.ClassSecond()) + "=" +
              std::to_string(XAdvanceOf(pair.LayersFirst())) + " ";
    }
    return text;
  }
  TGPOSPairLookupSub* fSub = nullptr;
};

TEST_F(PairToClass, BlocksOfFourOrMoreBecomeClassPairs) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> Pairs;
    std::string Result;
  };
  const std::vector<Case> cases = {
      // A 2 x 2 block.
      {{{1, 3}, {1, 4}, {2, 3}, {2, 4}}, "g1+g2/g3+g4=-50 "},
      // Three equal pairs stay.
      {{{1, 3}, {1, 4}, {2, 3}}, "g1/g3=-50 g1/g4=-50 g2/g3=-50 "},
      // An L of five in 3 x 3: the full row of g1 (on equal weights a row
      // goes first unless the column's glyph has the higher code point;
      // these glyphs have none), and the two cells left outside stay glyph
      // pairs.
      {{{1, 4}, {1, 5}, {1, 6}, {2, 4}, {3, 4}}, "g1/g4+g5+g6=-50 g2/g4=-50 g3/g4=-50 "},
      // g9's right side bearing differs: it never shares a class with g1.
      {{{1, 3}, {1, 4}, {9, 3}, {9, 4}}, "g1/g3=-50 g1/g4=-50 g9/g3=-50 g9/g4=-50 "},
  };
  for (const Case& c : cases) {
    fSub->Items().Clear();
    for (const auto& [left, right] : c.Pairs) Pair(left, right);
    fSub->AutoClass();
    EXPECT_EQ(Pairs(), c.Result);
  }
  // The 2 x 2 class pair is named from "PairClass" and reused.
  fSub->Items().Clear();
  for (const auto& [left, right] : std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {1, 4}, {2, 3}, {2, 4}})
    Pair(left, right, -20);
  const int32_t classes = Set().GlyphClasses().ItemCount();
  fSub->AutoClass();
  ASSERT_EQ(fSub->Items().Count(), 1);
  EXPECT_EQ(fSub->Items().Items(0).ClassFirst()->Name().rfind("PairClass", 0), 0u);
  EXPECT_EQ(Set().GlyphClasses().ItemCount(), classes);
}

// DejaVu Sans's kerning (lookup 14) flattened over the letters A-Z, a-z and
// U+00C0-U+00FF without U+00D7 and U+00F7: per glyph its name, code point,
// advance and side bearings ("G ..."), then every pair of non-zero
// adjustment ("P left right value"), the first subtable covering the left
// glyph deciding as in shaping.
const char* const kDejaVuKerning = R"(import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
cmap = f.getBestCmap()
codes = [c for c in list(range(0x41, 0x5B)) + list(range(0x61, 0x7B)) + list(range(0xC0, 0x100)) if c not in (0xD7, 0xF7)]
glyf = f['glyf']
for c in codes:
    g = cmap[c]
    adv, lsb = f['hmtx'][g]
    gl = glyf[g]
    width = (gl.xMax - gl.xMin) if gl.numberOfContours else 0
    print('G', g, c, adv, lsb, adv - lsb - width)
subs = f['GPOS'].table.LookupList.Lookup[14].SubTable
def value(l, r):
    for s in subs:
        if l not in s.Coverage.glyphs: continue
        if s.Format == 1:
            ps = s.PairSet[s.Coverage.glyphs.index(l)]
            for rec in ps.PairValueRecord:
                if rec.SecondGlyph == r: return rec.Value1.XAdvance if rec.Value1 else 0
            continue
        c1 = s.ClassDef1.classDefs.get(l, 0); c2 = s.ClassDef2.classDefs.get(r, 0)
        v = s.Class1Record[c1].Class2Record[c2].Value1
        return (v.XAdvance or 0) if v else 0
    return 0
names = [cmap[c] for c in codes]
for l in names:
    for r in names:
        v = value(l, r)
        if v: print('P', l, r, v)
)";

class DejaVuPairToClass : public gpos_test::GposTest {
 protected:
  DejaVuPairToClass() : GposTest(0) { fFont.AddGlyph()->SetName(".notdef"); }
};

TEST_F(DejaVuPairToClass, KerningKeepsItsPairsAndAdvances) {
  const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // The script runs after the helper's own preamble, with the font as its argument.
  const std::string dump = FontTools(std::string("sys.argv = ['k', '") + dejavu + "']\n" + kDejaVuKerning, {});
  // A font of those glyphs, glyph 0 ".notdef".
  TFontContainer& font = fFont;
  std::map<std::string, TGlyphContainer*> byName;
  testing_support::TLayoutCheckRequest request;
  request.fGlyphs.push_back(".notdef");
  request.fAdvances.push_back(500);
  std::vector<uint32_t> codes;
  std::istringstream lines(dump);
  std::string kind;
  int32_t pairs = 0;
  auto* sub = static_cast<TGPOSPairLookupSub*>(Set().AddLookup(2)->AddSubTable());
  TAbstractFeatureSetLookup* kern = sub->Parent();
  while (lines >> kind) {
    if (kind == "G") {
      std::string name;
      uint32_t code = 0;
      int32_t advance = 0;
      int32_t lsb = 0;
      int32_t rsb = 0;
      lines >> name >> code >> advance >> lsb >> rsb;
      TGlyphContainer* glyph = font.AddGlyph();
      glyph->SetName(name);
      // A box of the glyph's ink width, so that both side bearings are
      // DejaVu's.
      container_test::AddBox(*glyph, lsb, 0, advance - rsb, 700);
      TOutlineMetrics& metrics = glyph->Layers().DefaultMaster()->Metrics();
      metrics.InitAW(advance);
      ASSERT_EQ(metrics.IntValueLSB(), lsb) << name;
      ASSERT_EQ(metrics.IntValueRSB(), rsb) << name;
      font.AddCharacter(static_cast<int32_t>(code), glyph->GlyphIndex());
      byName[name] = glyph;
      request.fGlyphs.push_back(name);
      request.fAdvances.push_back(advance);
      request.fCmap[code] = name;
      codes.push_back(code);
    } else {
      std::string left;
      std::string right;
      int16_t value = 0;
      lines >> left >> right >> value;
      TGPOSPair& pair = sub->AddPair(Set().GlyphClasses().ForceByGlyph(byName.at(left)),
                                     Set().GlyphClasses().ForceByGlyph(byName.at(right)));
      SetValue(pair.LayersFirst(), value);
      pair.LayersSecond().SetEmpty();
      ++pairs;
    }
  }
  ASSERT_EQ(codes.size(), 114u) << dump.substr(0, 300);
  EXPECT_EQ(pairs, 856);
  Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("kern"), kern, false);
  // Six capitals +20 and two glyphs +10 in a single adjustment (cpsp).
  auto* single = static_cast<TGPOSSingleLookupSub*>(Set().AddLookup(1)->AddSubTable());
  for (const char* name : {"A", "B", "C", "D", "E", "F", "a", "b"})
    SetValue(single->AddRule(Set().GlyphClasses().ForceByGlyph(byName.at(name))).Layers(),
             name[0] < 'a' ? 20 : 10);
  Set().AddLookupToFeature(ScriptTag("latn"), FeatureTag("cpsp"), single->Parent(), false);
  // Every letter pair, once.
  std::string text;
  for (uint32_t left : codes)
    for (uint32_t right : codes) text += Utf16ToUtf8(std::u16string{char16_t(left), char16_t(right), u' '});
  const auto check = [&]() {
    TOpenTypeFeatureFontStream written;
    Set().SaveToFontStream(written);
    request.fTables["GPOS"] = gpos_test::TBytesVector(written.Memory(), written.Memory() + written.Size());
    request.fPairs = true;
    request.fShapes = {{text, "kern"}, {"ABCDEFabcG", "cpsp,-kern"}};
    return testing_support::RunLayoutCheck(request);
  };
  // The old font has no glyph for the blank; hb-shape gives it glyph 0.
  const std::string before = check();
  sub->AutoClass();
  EXPECT_EQ(sub->Items().Count(), 180);
  single->AutoClass();
  EXPECT_EQ(single->Items().Count(), 3);
  // {Y, Yacute} x {A, Agrave, Aacute, Acircumflex, Atilde, Adieresis} -159.
  bool found = false;
  for (int32_t i = 0; i < sub->Items().Count(); ++i) {
    const TGPOSPair& pair = sub->Items().Items(i);
    if (pair.ClassFirst()->Glyphs().Count() == 2 && pair.ClassFirst()->PrimaryGlyph()->Name() == "Y" &&
        pair.ClassSecond()->Glyphs().Count() == 6 && pair.ClassSecond()->PrimaryGlyph()->Name() == "A")
      found = XAdvanceOf(pair.LayersFirst()) == -159;
  }
  EXPECT_TRUE(found);
  const std::string after = check();
  const auto section = [](const std::string& aOutput, const std::string& aFrom, const std::string& aTo) {
    const size_t at = aOutput.find(aFrom);
    return at == std::string::npos ? std::string() : aOutput.substr(at, aOutput.find(aTo, at) - at);
  };
  EXPECT_NE(section(before, "--- pairs", "--- ttx").find("856\n"), std::string::npos)
      << section(before, "--- pairs", "--- ttx").substr(0, 200);
  EXPECT_EQ(section(after, "--- pairs", "--- ttx"), section(before, "--- pairs", "--- ttx"));
  EXPECT_GT(section(before, "shape 0", "\n").size(), 12996u * 3);
  EXPECT_EQ(section(after, "shape 0", "\n"), section(before, "shape 0", "\n"));
  EXPECT_NE(section(before, "shape 1", "\n").find("A=1421"), std::string::npos) << section(before, "shape 1", "\n");
  EXPECT_EQ(section(after, "shape 1", "\n"), section(before, "shape 1", "\n"));
  EXPECT_NE(after.find("ots: ok\n"), std::string::npos) << after.substr(0, 300);
}

TEST(KernGrid, IndexesOutsideTheActiveLinesRaise) {
  TKernGrid grid;
  grid.AddColumn(nullptr);
  grid.AddRow(nullptr);
  grid.HideColumn(0);
  try {
    grid.GetColumn(0);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Column index out of bounds (0)");
  }
  try {
    grid.GetRow(-1);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Row index out of bounds (-1)");
  }
  grid.Reset();
  EXPECT_EQ(grid.CellCount(), 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
