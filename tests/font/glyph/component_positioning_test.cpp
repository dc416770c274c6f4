#include "font/glyph/component_positioning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>

#include "font/glyph/anchor_classes.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_anchors.h"
#include "font/files/import/open_type_importer.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/model/feature_set.h"
#include "font/variation/font_masters.h"
#include "layer_test_support.h"
#include "rtl/streams.h"
#include "rtl/sysutils.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using layer_test::TTwoMasterFont;

// Glyphs g0 .. g5 with layers for both masters of a two-master font; the
// composite under test is the last glyph.
class ComponentPositioning : public testing_support::FontDataTest {
 protected:
  static constexpr int32_t kComposite = 5;
  TTwoMasterFont fFont{6};

  TGlyphContainer* Glyph(int32_t i) { return fFont.Glyph(i); }
  TGlyphAnchors& Store() { return fFont.Font().GetFeatureSet().Anchors(); }
  TAnchorClass* Class(const std::string& aName) {
    return fFont.Font().GetFeatureSet().AnchorClasses().ForceClass(aName);
  }
  TAnchorClass* Cursive() { return fFont.Font().GetFeatureSet().AnchorClasses().EntryExitClass(); }
  void Advance(int32_t aGlyph, double aDefault, double aOther) {
    fFont.Layer(aGlyph, 0).Metrics().InitAW(aDefault);
    fFont.Layer(aGlyph, 1).Metrics().InitAW(aOther);
  }
  void Anchor(int32_t aGlyph, TAnchorClass* aClass, bool aMark, int16_t aX, int16_t aY, int32_t aIndex = 0) {
    TOTGPOSAnchor& anchor = Store().ForceAnchor(Glyph(aGlyph), aClass, aMark, aIndex, fFont.Master(0));
    anchor.SetXCoord(aX);
    anchor.SetYCoord(aY);
  }
  // The composite's default layer places the members in this order; its
  // other layer is left empty for the positioning to fill.
  void Compose(std::initializer_list<int32_t> aMembers) {
    TOutlineElements& elements = fFont.Layer(kComposite, 0).Outline().Elements();
    for (int32_t member : aMembers) elements.AddComponent()->Component().ConnectGlyph(Glyph(member));
  }
  void Position() {
    Glyph(kComposite)->DoPositionGlyphMembers();
  }
  // "x,y" of every member of a layer of the composite, then "| AW".
  std::string Placement(int32_t aLayer) {
    TGlyphLayerMaster& layer = fFont.Layer(kComposite, aLayer);
    std::string text;
    for (const TCompositeMember* member : layer.Outline().Elements().OutlineComponents())
      text += std::to_string(static_cast<int32_t>(member->offsetX)) + "," +
              std::to_string(static_cast<int32_t>(member->offsetY)) + " ";
    return text + "| " + std::to_string(layer.Metrics().IntValueAW());
  }
};

TEST_F(ComponentPositioning, SpacingMembersFollowOneAnotherInTheirDirection) {
  Advance(0, 600, 700);
  Advance(1, 500, 520);
  Compose({0, 1});
  // The composite lacks the bold layer and has one for a master that
  // neither its members nor its anchors use.
  Glyph(kComposite)->Layers().DeleteMaster(fFont.Master(1));
  TFontMaster& unused = fFont.Font().FontMasters().AddMaster(layer_test::Tuple({0.5}));
  Glyph(kComposite)->Layers().ForceMaster(&unused, false);
  Position();
  // The masters the members use get a layer of their own, the other goes.
  ASSERT_EQ(Glyph(kComposite)->Layers().Count(), 2);
  EXPECT_EQ(fFont.Layer(kComposite, 1).Master(), fFont.Master(1));
  EXPECT_EQ(Placement(0), "0,0 600,0 | 1100");
  EXPECT_EQ(Placement(1), "0,0 700,0 | 1220");

  // The first member's Hebrew letter makes the composite right to left.
  fFont.Font().AddCharacter(0x05D0, 0);
  Glyph(kComposite)->DoStateChange({}, {gsAutoAttachProcessed});
  Position();
  EXPECT_EQ(Placement(0), "500,0 0,0 | 1100");
  EXPECT_EQ(Placement(1), "520,0 0,0 | 1220");
}

TEST_F(ComponentPositioning, CursiveAnchorsJoinSpacingMembers) {
  Advance(0, 600, 600);
  Advance(1, 500, 500);
  Anchor(0, Cursive(), true, 0, 50);
  Anchor(0, Cursive(), false, 500, 100);
  Anchor(1, Cursive(), true, 0, 100);
  Anchor(1, Cursive(), false, 400, 80);
  Compose({0, 1});
  Position();
  EXPECT_EQ(Placement(0), "-500,0 0,0 | 100");
  // The composite enters where its first member enters and leaves where
  // its last one leaves; both copies follow the final shift.
  const TOTGPOSAnchor* entry = Store().FindEntry(Glyph(kComposite), fFont.Master(0));
  const TOTGPOSAnchor* exit = Store().FindExit(Glyph(kComposite), fFont.Master(0));
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(std::to_string(entry->XCoord()) + "," + std::to_string(entry->YCoord()), "-500,50");
  EXPECT_EQ(std::to_string(exit->XCoord()) + "," + std::to_string(exit->YCoord()), "400,80");
  // The entry is copied for the first layer only.
  EXPECT_EQ(Store().FindEntry(Glyph(kComposite), fFont.Master(1)), nullptr);
  EXPECT_NE(Store().FindExit(Glyph(kComposite), fFont.Master(1)), nullptr);
}

TEST_F(ComponentPositioning, MarksAttachToSuccessiveLigatureComponents) {
  TAnchorClass* top = Class("top");
  Advance(0, 1000, 1000);
  Glyph(0)->SetOTType(gotLigature);
  Glyph(0)->SetLigaCompCount(2);
  Anchor(0, top, false, 100, 700, 0);
  Anchor(0, top, false, 400, 700, 1);
  Glyph(1)->SetOTType(gotMark);
  Anchor(1, top, true, 0, 0);
  // A mark without a class in common with the base.
  Glyph(2)->SetOTType(gotMark);
  Anchor(2, Class("bottom"), true, 0, 0);
  Compose({0, 1, 1, 2, 1});
  Position();
  EXPECT_EQ(Placement(0), "0,0 100,700 400,700 0,0 400,700 | 1000");
  EXPECT_EQ(Placement(1), "0,0 100,700 400,700 0,0 400,700 | 1000");
  // The composite carries the ligature's base anchors, flagged inherited.
  const TOTGPOSAnchor* second = Store().FindAnchor(Glyph(kComposite), top, false, 1, fFont.Master(0));
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->AutoAttach());
  EXPECT_EQ(second->XCoord(), 400);
}

TEST_F(ComponentPositioning, AResetMarkAndGlyphsThatAreNotComposites) {
  TAnchorClass* top = Class("top");
  Advance(0, 600, 600);
  Anchor(0, top, false, 300, 700);
  Glyph(1)->SetOTType(gotMark);
  Compose({0, 1});
  Position();
  // Not at the pen position 600: the mark has no class to attach by.
  EXPECT_EQ(Placement(0), "0,0 0,0 | 600");
  EXPECT_EQ(Placement(1), "0,0 0,0 | 600");

  // A hybrid outline is left as it is.
  TOutlineElements& hybrid = fFont.Layer(4, 0).Outline().Elements();
  hybrid.AddComponent()->Component().ConnectGlyph(Glyph(0));
  hybrid.AddPath(outline_test::Square(0, 0, 10));
  hybrid.OutlineComponents()[0]->offsetX = 33;
  fFont.Layer(4, 0).Metrics().InitAW(77);
  Glyph(4)->DoPositionGlyphMembers();
  EXPECT_EQ(hybrid.OutlineComponents()[0]->offsetX, 33);
  EXPECT_EQ(fFont.Layer(4, 0).Metrics().IntValueAW(), 77);
}

// fontTools reads DejaVu Sans' advances and the anchors by which its
// acutecomb sits on q; HarfBuzz shapes the same letters. Composites built
// from those figures must land where HarfBuzz puts the glyphs: per member
// "name x y" in logical order, then the advance.
const char* const kDejaVuScript = R"(
import sys, json, subprocess
from fontTools.ttLib import TTFont

path = sys.argv[1]
font = TTFont(path)
print(' '.join('%s %d' % (n, font['hmtx'][n][0]) for n in ['q', 'acutecomb', 'uni05D0', 'uni05D1']))
anchors = None
for lookup in font['GPOS'].table.LookupList.Lookup:
    for st in lookup.SubTable:
        kind = lookup.LookupType
        if kind == 9:
            kind, st = st.ExtensionLookupType, st.ExtSubTable
        if kind != 4 or anchors:
            continue
        marks, bases = st.MarkCoverage.glyphs, st.BaseCoverage.glyphs
        if 'acutecomb' in marks and 'q' in bases:
            record = st.MarkArray.MarkRecord[marks.index('acutecomb')]
            base = st.BaseArray.BaseRecord[bases.index('q')].BaseAnchor[record.Class]
            anchors = (base.XCoordinate, base.YCoordinate, record.MarkAnchor.XCoordinate, record.MarkAnchor.YCoordinate)
print('%d %d %d %d' % anchors)
for text in ['q\u0301', '\u05D0\u05D1']:
    shaped = json.loads(subprocess.run(['hb-shape', '--output-format=json', path, text],
                                       capture_output=True, text=True, check=True).stdout)
    pen, placed = 0, []
    for g in shaped:
        placed.append((g['cl'], '%s %d %d' % (g['g'], pen + g['dx'], g['dy'])))
        pen += g['ax']
    print(' '.join(p for _, p in sorted(placed, key=lambda p: p[0])) + ' | %d' % pen)
)";

TEST_F(ComponentPositioning, CompositesOfDejaVuFiguresMatchHarfBuzz) {
  const std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(fontFile)) << "run scripts/deps.sh test";
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "positioning_harfbuzz";
  std::filesystem::create_directories(dir);
  const std::string script = (dir / "shape.py").string();
  SaveToFileAtomically(script, kDejaVuScript, std::string(kDejaVuScript).size());
  std::istringstream out(testing_support::RunCommand("/usr/bin/python3 " + script + " " + fontFile + " 2>&1"));
  std::string figures, anchors, markedLine, hebrewLine;
  std::getline(out, figures);
  std::getline(out, anchors);
  std::getline(out, markedLine);
  std::getline(out, hebrewLine);
  ASSERT_EQ(anchors, "623 1147 -512 1147") << out.str();

  // q, acutecomb, uni05D0 and uni05D1 as glyphs 0 to 3.
  std::istringstream advances(figures);
  for (int32_t g = 0; g < 4; ++g) {
    std::string name;
    int32_t advance = 0;
    advances >> name >> advance;
    Glyph(g)->SetName(name);
    Advance(g, advance, advance);
  }
  TAnchorClass* top = Class("top");
  std::istringstream anchorValues(anchors);
  int32_t bx = 0, by = 0, mx = 0, my = 0;
  anchorValues >> bx >> by >> mx >> my;
  Anchor(0, top, false, static_cast<int16_t>(bx), static_cast<int16_t>(by));
  Anchor(1, top, true, static_cast<int16_t>(mx), static_cast<int16_t>(my));
  Glyph(1)->SetOTType(gotMark);
  fFont.Font().AddCharacter(0x05D0, 2);
  fFont.Font().AddCharacter(0x05D1, 3);

  auto shaped = [&](std::initializer_list<int32_t> aMembers) {
    TOutlineElements& elements = fFont.Layer(kComposite, 0).Outline().Elements();
    elements.Clear();
    Compose(aMembers);
    Glyph(kComposite)->DoStateChange({}, {gsAutoAttachProcessed});
    Position();
    std::string text;
    for (const TCompositeMember* member : elements.OutlineComponents())
      text += member->GetGlyph()->Name() + " " + std::to_string(static_cast<int32_t>(member->offsetX)) + " " +
              std::to_string(static_cast<int32_t>(member->offsetY)) + " ";
    return text + "| " + std::to_string(fFont.Layer(kComposite, 0).Metrics().IntValueAW());
  };
  EXPECT_EQ(shaped({0, 1}), markedLine);
  EXPECT_EQ(markedLine, "q 0 0 acutecomb 1135 0 | 1300");
  EXPECT_EQ(shaped({2, 3}), hebrewLine);
  EXPECT_EQ(hebrewLine, "uni05D0 1184 0 uni05D1 0 0 | 2553");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// The pair is kerned by the font's own kern feature, as HarfBuzz kerns it;
// a shaping that runs out of time leaves the pair unkerned.
TEST_F(ComponentPositioning, SpacingMembersAreKernedByTheFontsKernFeature) {
  const std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(fontFile)) << "run scripts/deps.sh test";
  ASSERT_EQ(testing_support::RunCommandTrimmed("hb-shape " + fontFile + " AV"), "[A=0+1270|V=1+1401]");
  TFontContainer font;
  font.Init(false, 0);
  TOpenTypeImporter(font).ImportFromFile(fontFile);
  TGlyphContainer* a = nullptr;
  TGlyphContainer* v = nullptr;
  ASSERT_TRUE(font.GlyphByName("A", a));
  ASSERT_TRUE(font.GlyphByName("V", v));
  TGlyphContainer& composite = *font.AddGlyph();
  composite.MainOutline()->AddGlyphMember(a);
  composite.MainOutline()->AddGlyphMember(v);
  composite.SetAutoAttach(true);
  const TOutlineComponents& members = composite.MainOutline()->Elements().OutlineComponents();
  auto position = [&] {
    composite.DoStateChange({}, {gsAutoAttachProcessed});
    composite.DoPositionGlyphMembers();
    return std::to_string(static_cast<int32_t>(members[1]->offsetX)) + " " +
           std::to_string(composite.DefaultMetrics()->IntValueAW());
  };
  EXPECT_EQ(position(), "1270 2671");

  struct TJumpingClock {
    uint32_t Now = 0;
    TJumpingClock() { SetTickCountOverride([this] { return Now += 3000; }); }
    ~TJumpingClock() { SetTickCountOverride(nullptr); }
  } clock;
  EXPECT_EQ(position(), "1401 2802");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
