// OpenType glyph types of composites, the usage and script predicates, and
// the outline metric checks of glyphs and their layers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/container/glyph_lists.h"
#include "font/geometry/contour.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/element_list.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/shaping/unicode_scripts.h"
#include "font/variation/font_masters.h"
#include "rtl/string_list.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::AddBox;
using container_test::AddNamedGlyphs;
using container_test::TCharacterDataScope;
using container_test::TGlyphNameListsScope;

// Builds small fonts in memory and checks what their glyphs report: OpenType types of composites,
// use and reachability, missing outlines, scripts, and metrics beyond the limits. Character and
// script data come from scope objects that live as long as a test, so the answers depend on the
// few code points listed there. Glyphs are changed inside BeginUpdate and EndUpdate, while the
// predicates are read both during and after an update. The metric tests go through TMetricFont,
// which adds one glyph per case and asks its default master layer.
constexpr uint32_t kLatn = 0x6E74616C;
constexpr uint32_t kHebr = 0x72626568;
constexpr uint32_t kArab = 0x62617261;
constexpr uint32_t kCyrl = 0x6C727963;

// A composite named aName placing the glyphs named aMembers in order.
TGlyphContainer& AddComposite(TFontContainer& aFont, const std::string& aName,
                              std::initializer_list<const char*> aMembers) {
  // The font owns the glyph, and the reference returned points into it.
  TGlyphContainer& glyph = *aFont.AddGlyph();
  glyph.SetName(aName);
  for (const char* member : aMembers) {
    TGlyphContainer* placed = nullptr;
    // Members are looked up by name and so must exist already. A composite can therefore place one
    // that was added before it.
    EXPECT_TRUE(aFont.GlyphByName(member, placed)) << member;
    // Components are appended in the order given, and the type rule depends on which member comes
    // first.
    glyph.MainOutline()->Elements().AddComponent()->Component().ConnectGlyph(placed);
  }
  return glyph;
}

// Script data of only these lines for one test.
class TScriptDataScope {
 public:
  // The global data is moved into fSaved before a new object takes its place, so nothing already
  // loaded is lost.
  TScriptDataScope() : fSaved(std::move(UnicodeScripts)) {
    TStringList lines;
    for (const char* line : {"0041..005A ; Latin", "0061..007A ; Latin", "0300..036F ; Inherited",
                             "0400..04FF ; Cyrillic", "05D0..05EA ; Hebrew", "0627 ; Arabic"})
      lines.Add(line);
    UnicodeScripts = std::make_unique<TUnicodeScripts>();
    UnicodeScripts->ParseLines(lines);
  }
  // There must be a single holder of the saved data, which puts it back once.
  TScriptDataScope(const TScriptDataScope&) = delete;
  TScriptDataScope& operator=(const TScriptDataScope&) = delete;
  // The move assignment also destroys the data of the test. Whatever reads scripts has to run
  // before the scope ends.
  ~TScriptDataScope() { UnicodeScripts = std::move(fSaved); }

 private:
  // This is null if no script data was loaded before the scope, and null is then what gets
  // restored.
  std::unique_ptr<TUnicodeScripts> fSaved;
};

TEST(GlyphTypes, CompositesTakeTheirTypeFromTheirMembers) {
  const TCharacterDataScope data({{0x61, gcLowercaseLetter, bcLeftToRight},
                                  {0x66, gcLowercaseLetter, bcLeftToRight},
                                  {0x69, gcLowercaseLetter, bcLeftToRight},
                                  {0x301, gcNonspacingMark, bcNonspacingMark}});
  TFontContainer font;
  font.Init(false, 0);
  font.BeginUpdate();
  // AddCharacterEx creates a glyph mapped to the code point and returns it, so these four are
  // judged by their character.
  for (const auto& [codepoint, name] : {std::pair{0x61, "a"}, {0x66, "f"}, {0x69, "i"}, {0x301, "acutecomb"}})
    font.AddCharacterEx(codepoint)->SetName(name);
  font.AddGlyph()->SetName("f_f.alt");  // unmapped: judged by its first component
  // A letter followed by a mark is a base, and several bases make a ligature with one count per
  // base. In f_f_i.alt the leading f_f.alt counts as one, which gives 2 and not 3. A mark in first
  // place gives no type at all, so the result is automatic with a count of 0.
  const struct {
    std::string Name;
    std::initializer_list<const char*> Members;
    TGlyphOpenTypeType Type;
    int32_t Count;
  } cases[] = {{"aacute", {"a", "acutecomb"}, gotBase, 0},
               {"f_i", {"f", "i"}, gotLigature, 2},
               {"f_f_i", {"f", "f", "i"}, gotLigature, 3},
               {"f_f_i.alt", {"f_f.alt", "i"}, gotLigature, 2},
               {"acute_a", {"acutecomb", "a", "i"}, gotAuto, 0}};
  for (const auto& c : cases) {
    TGlyphContainer& glyph = AddComposite(font, c.Name, c.Members);
    // No case expects a mark, so a call that left the old type in place would fail.
    glyph.SetOTType(gotMark);
    glyph.SetOTType2BasedOnCompositeMembers();
    EXPECT_EQ(glyph.OTType(), c.Type) << c.Name;
    EXPECT_EQ(glyph.LigaCompCount(), c.Count) << c.Name;
  }
  // A glyph without components keeps its type.
  TGlyphContainer* a = nullptr;
  font.GlyphByName("a", a);
  // The mark type contradicts the letter U+0061 on purpose: a type worked out again from the
  // character would show.
  a->SetOTType(gotMark);
  a->SetOTType2BasedOnCompositeMembers();
  EXPECT_EQ(a->OTType(), gotMark);
  // A later ligature member counts its own components; f_i, unmapped, is
  // judged a base by its first component.
  TGlyphContainer* fi = nullptr;
  font.GlyphByName("f_i", fi);
  // The loop above left f_i with a ligature type of its own. Going back to automatic brings the
  // calculated values into play.
  fi->SetOTType(gotAuto);
  fi->SetOTTypeCalc(gotLigature);
  fi->SetLigaCompCountCalc(2);
  EXPECT_EQ(fi->OTTypeComplex(), gotBase);
  TGlyphContainer& fifi = AddComposite(font, "f_i_f_i", {"f", "i", "f_i"});
  fifi.SetOTType2BasedOnCompositeMembers();
  EXPECT_EQ(fifi.OTType(), gotLigature);
  // The members f and i count one each and f_i adds its calculated 2, which makes 4.
  EXPECT_EQ(fifi.LigaCompCount(), 4);
  font.EndUpdate(false);
}

TEST(GlyphTypes, UsedAccessibleAndMarkPredicates) {
  const TCharacterDataScope data({{0x41, gcUppercaseLetter, bcLeftToRight},
                                  {0xB4, gcModifierSymbol, bcOtherNeutral},
                                  {0x301, gcNonspacingMark, bcNonspacingMark}});
  TFontContainer font;
  AddNamedGlyphs(font, 4);
  font.BeginUpdate();
  TGlyphContainer& first = *font.Glyph(0);
  first.SetName(".notdef");
  EXPECT_TRUE(first.IsUsed());
  // At index 0 both .notdef and an empty name count as used, while another name needs a further
  // reason.
  first.SetName("");
  EXPECT_TRUE(first.IsUsed());
  first.SetName("x");
  EXPECT_FALSE(first.IsUsed());
  font.Glyph(1)->SetName(".notdef");
  EXPECT_FALSE(font.Glyph(1)->IsUsed());  // only at index 0

  TGlyphContainer& glyph = *font.Glyph(2);
  EXPECT_FALSE(glyph.IsAccessible());
  // The flags are not cleared between rounds, so the last round shows that even all three together
  // do not make the glyph used.
  for (const TGlyphContainerFlag flag : {gfOTLFGPOS, gfUsedBy, gfMatch}) {
    glyph.DoFlagChange({flag}, {});
    EXPECT_FALSE(glyph.IsUsed()) << flag;
  }
  for (const TGlyphContainerFlag flag : {gfOTLFGSUB, gfIsCompositeGlyphMember, gfIsColorGlyphMember, gfUVS}) {
    // Clearing first lets each flag be judged alone.
    glyph.ClearFlags();
    glyph.DoFlagChange({flag}, {});
    EXPECT_TRUE(glyph.IsUsed()) << flag;
    // Members of composites and colour glyphs are used but cannot be reached from text.
    // Substitution and variation sequences give both.
    EXPECT_EQ(glyph.IsAccessible(), flag == gfOTLFGSUB || flag == gfUVS) << flag;
  }
  glyph.ClearFlags();
  // Use and access part ways in the other direction here: a mapping to U+0000 makes the glyph
  // reachable but not used.
  font.AddCharacter(0, 2);
  EXPECT_FALSE(glyph.IsUsed());  // mapped to U+0000 only
  EXPECT_TRUE(glyph.IsAccessible());
  font.AddCharacter(0xB4, 2);
  EXPECT_TRUE(glyph.IsUsed());
  // U+00B4 is a modifier symbol, which satisfies this wider test but not IsMarkEx.
  EXPECT_TRUE(glyph.IsMarkOrModifer());
  EXPECT_FALSE(glyph.IsMarkEx());

  TGlyphContainer& letter = *font.Glyph(3);
  font.AddCharacter(0x41, 3);
  EXPECT_FALSE(letter.IsMarkOrModifer());
  // The type set on the glyph is enough, although its character stays an upper-case letter.
  letter.SetOTType(gotMark);
  EXPECT_TRUE(letter.IsMarkOrModifer());
  font.EndUpdate(false);
}

TEST(GlyphTypes, IncompleteAndMissingOutlines) {
  const TGlyphNameListsScope names;
  const TCharacterDataScope data({{0x20, gcSpaceSeparator, bcWhiteSpace},
                                  {0x41, gcUppercaseLetter, bcLeftToRight},
                                  {0x42, gcUppercaseLetter, bcLeftToRight}});
  TFontContainer font;
  AddNamedGlyphs(font, 5);
  font.BeginUpdate();
  font.AddCharacter(0x41, 0);
  font.AddCharacter(0x42, 1);
  AddBox(*font.Glyph(1), 0, 0, 100, 100);
  font.AddCharacter(0x20, 2);
  // These two glyphs have no code point, so the character can be found through the uni name alone.
  font.Glyph(3)->SetName("uni0041.alt");
  font.Glyph(4)->SetName("uni0020-latn.alt");
  font.EndUpdate(false);

  EXPECT_TRUE(font.Glyph(0)->IsIncomplete());
  EXPECT_FALSE(font.Glyph(1)->IsIncomplete());
  EXPECT_FALSE(font.Glyph(2)->IsIncomplete());
  // Glyph 3 is as empty as glyph 0, but without a mapping it is not reported as incomplete.
  EXPECT_FALSE(font.Glyph(3)->IsIncomplete());
  // Glyph 1 has a box and still answers true, so the result follows the kind of character and not
  // the layer: letters give true and spaces false. The fallback is -1 for mapped glyphs. For the
  // others it is read from the name without script and suffix, so uni0020-latn.alt gives 0x20.
  const struct {
    int32_t Glyph;
    bool Missing;
    int32_t Fallback;
  } cases[] = {{0, true, -1}, {1, true, -1}, {2, false, -1}, {3, true, 0x41}, {4, false, 0x20}};
  for (const auto& c : cases) {
    EXPECT_EQ(font.Glyph(c.Glyph)->MissingOutlines(), c.Missing) << c.Glyph;
    EXPECT_EQ(font.Glyph(c.Glyph)->FallbackCodePoint(), c.Fallback) << c.Glyph;
  }
}

TEST(GlyphTypes, ScriptsOfGlyphs) {
  const TScriptDataScope scripts;
  TFontContainer font;
  font.Init(false, 0);
  font.BeginUpdate();
  font.AddCharacterEx(0x61)->SetName("a");
  font.AddCharacterEx(0x627)->SetName("alef-ar");
  TGlyphContainer& acute = *font.AddCharacterEx(0x301);
  TGlyphContainer& alef = *font.AddCharacterEx(0x5D0);
  TGlyphContainer& ligature = *font.AddGlyph();
  ligature.SetName("a_a.alt");
  font.EndUpdate(false);

  TGlyphContainer* a = nullptr;
  font.GlyphByName("a", a);
  EXPECT_EQ(a->GetScriptEnum(), kLatn);
  EXPECT_EQ(alef.GetScriptEnum(), kHebr);
  EXPECT_EQ(acute.GetScriptEnum(), 2u);  // Inherited
  // The ligature has no code point and gets its script from its components, both named a.
  EXPECT_EQ(ligature.GetScriptEnum(), kLatn);
  EXPECT_EQ(font.Glyph(0)->GetScriptEnum(), 4u);  // .notdef: no code point, no component glyph
  TGlyphContainerList list;
  for (int32_t i = 0; i < font.GlyphCount(); ++i) list.Add(font.Glyph(i));
  // The glyphs counted are a and the ligature. The inherited accent is not added to Latin.
  EXPECT_EQ(list.ByScript(kLatn), 2);
  EXPECT_EQ(list.ByScript(kHebr), 1);

  // The cache lasts until the name or the code points change.
  font.BeginUpdate();
  // The new name must drop the Latin answer cached by the check above.
  ligature.SetName("a_alef-ar");
  EXPECT_EQ(ligature.GetScriptEnum(), 8u);  // Latin and Arabic
  // A code point of its own outweighs the name, so the glyph is Latin again although alef-ar is
  // still part of its name.
  font.AddCharacter(0x62, ligature.GlyphIndex());
  EXPECT_EQ(ligature.GetScriptEnum(), kLatn);
  font.EndUpdate(false);

  // An inherited mark goes with Latin and Cyrillic but not with every script, as the Hebrew check
  // shows.
  EXPECT_TRUE(acute.UsedWithScript(kLatn));
  EXPECT_TRUE(acute.UsedWithScript(kCyrl));
  EXPECT_FALSE(acute.UsedWithScript(kHebr));
  EXPECT_FALSE(alef.UsedWithScript(kLatn));
  EXPECT_TRUE(alef.UsedWithScript(kHebr));
  EXPECT_FALSE(alef.UsedWithScript(kArab));

  // Without script data the cached answers stay until a change.
  UnicodeScripts->ParseLines(TStringList());
  EXPECT_EQ(a->GetScriptEnum(), kLatn);
  font.BeginUpdate();
  // Setting the same name again is enough to drop the cached script. The lookup then finds no data
  // and gives 4.
  a->SetName("a");
  font.EndUpdate(false);
  EXPECT_EQ(a->GetScriptEnum(), 4u);
}

// The layer checks: em 1000, WinAscent 800 and WinDescent -200 unless a
// case says otherwise; each case one glyph with one box and an advance.
class TMetricFont {
 public:
  TMetricFont() {
    AddNamedGlyphs(Font, 1);
    Font.GlobalMetrics().UnitsPerEm = 1000;
    SetWindowsMetrics(800, -200);
  }
  void SetWindowsMetrics(int32_t aAscent, int32_t aDescent) {
    // The limits are read from the default master, and the descent is passed as a negative number.
    TVariationMetrics& metrics = Font.FontMasters().DefaultMaster()->Metrics();
    metrics.SetWinAscent(aAscent);
    metrics.SetWinDescent(aDescent);
  }
  // A glyph with one box and an advance; mapped to aCodepoint when given.
  TGlyphContainer& Glyph(double aLeft, double aBottom, double aRight, double aTop, double aAdvance,
                         int32_t aCodepoint = -1) {
    Font.BeginUpdate();
    TGlyphContainer& glyph = *Font.AddGlyph();
    // Equal left and right edges give a glyph without an outline, as the space glyphs need.
    if (aRight > aLeft) AddBox(glyph, aLeft, aBottom, aRight, aTop);
    glyph.Layers().DefaultMaster()->Metrics().InitAW(aAdvance);
    if (aCodepoint >= 0) Font.AddCharacter(aCodepoint, glyph.GlyphIndex());
    Font.EndUpdate(false);
    return glyph;
  }
  // This asks the layer directly and so reports issues even for glyphs that nothing uses.
  bool LayerIssue(TGlyphContainer& aGlyph) { return aGlyph.Layers().DefaultMaster()->HasOutlineMetricsIssues(); }

  TFontContainer Font;
};

TEST(OutlineMetricChecks, LimitsOfTheBoxAndTheAdvance) {
  const TCharacterDataScope data({{0x41, gcUppercaseLetter, bcLeftToRight},
                                  {0x2E, gcOtherPunctuation, bcCommonSeparator},
                                  {0x301, gcNonspacingMark, bcNonspacingMark}});
  TMetricFont font;
  // A value exactly on a limit passes. The top may reach 800 + 900 = 1700 and the bottom -200 -
  // 900 = -1100. Bearings may go down to -900, unless the advance is at most 100: an advance of
  // 100.4 rounds to 100, so its right bearing of 100 - 1001 = -901 is accepted, while 101 - 1002 =
  // -901 is not. An advance may exceed the box width by 1000, so 1400 passes for a width of 400.
  const struct {
    const char* Case;
    double Left, Bottom, Right, Top, Advance;
    bool Issue;
  } cases[] = {
      {"ordinary", 50, 0, 450, 700, 500, false},
      {"WinAscent + 0.9 em", 50, 0, 450, 1700, 500, false},
      {"beyond it", 50, 0, 450, 1700.5, 500, true},
      {"WinDescent - 0.9 em", 50, -1100, 450, 0, 500, false},
      {"below it", 50, -1100.5, 450, 0, 500, true},
      {"left bearing -900", -900, 0, 100, 100, 200, false},
      {"left bearing -901", -901, 0, 100, 100, 200, true},
      {"... on an advance of 0.1 em", -901, 0, 100, 100, 100, false},
      {"right bearing -901", 0, 0, 1001, 100, 100.4, false},
      {"right bearing -901 on 101", 0, 0, 1002, 100, 101, true},
      {"advance an em wider than the box", 0, 0, 400, 100, 1400, false},
      {"more than an em wider", 0, 0, 400, 100, 1500, true},
      {"advance rounded first", 0, 0, 400, 100, 1400.4, false},
  };
  for (const auto& c : cases) {
    TGlyphContainer& glyph = font.Glyph(c.Left, c.Bottom, c.Right, c.Top, c.Advance);
    EXPECT_EQ(font.LayerIssue(glyph), c.Issue) << c.Case;
  }

  // The 16-bit coordinates, with an ascent that keeps the font's limit
  // quiet.
  font.SetWindowsMetrics(16000, -16000);
  EXPECT_FALSE(font.LayerIssue(font.Glyph(0, 0, 100, 16383, 500)));
  // Half a unit beyond 16383 is already too much, and likewise below -16384.
  EXPECT_TRUE(font.LayerIssue(font.Glyph(0, 0, 100, 16383.5, 500)));
  EXPECT_FALSE(font.LayerIssue(font.Glyph(0, -16384, 100, 0, 500)));
  EXPECT_TRUE(font.LayerIssue(font.Glyph(0, -16384.5, 100, 0, 500)));
  font.SetWindowsMetrics(800, -200);

  // A character that needs an advance, unless the glyph is a mark.
  TGlyphContainer& capital = font.Glyph(0, 0, 100, 100, 0, 0x41);
  EXPECT_TRUE(font.LayerIssue(capital));
  font.Font.BeginUpdate();
  // The outline and the advance of 0 stay the same, so the change of type alone clears the issue.
  capital.SetOTType(gotMark);
  font.Font.EndUpdate(false);
  EXPECT_FALSE(font.LayerIssue(capital));
  // A nonspacing mark is accepted with an advance as well as without one.
  EXPECT_FALSE(font.LayerIssue(font.Glyph(0, 0, 100, 100, 500, 0x301)));
  EXPECT_FALSE(font.LayerIssue(font.Glyph(0, 0, 100, 100, 0, 0x301)));
  EXPECT_FALSE(font.LayerIssue(font.Glyph(0, 0, 100, 100, 0, 0x2E)));    // Po needs none
  EXPECT_FALSE(font.LayerIssue(font.Glyph(0, 0, 100, 100, 0, 0x4E00)));  // unknown: skipped
  EXPECT_TRUE(font.LayerIssue(font.Glyph(0, 0, 100, 100, 0.4, 0x41)));   // rounds to 0
}

TEST(OutlineMetricChecks, GlyphsReportUsedLayersAndTheNoBreakSpace) {
  const TCharacterDataScope data({{0x20, gcSpaceSeparator, bcWhiteSpace}, {0xA0, gcSpaceSeparator, bcCommonSeparator}});
  TMetricFont font;
  // The top of 5000 is far above the limit of 1700, but the glyph has no code point and nothing
  // refers to it.
  TGlyphContainer& unused = font.Glyph(0, 0, 100, 5000, 500);
  EXPECT_TRUE(font.LayerIssue(unused));
  EXPECT_FALSE(unused.HasOutlineMetricsIssues());
  font.Font.BeginUpdate();
  // Being a member of a composite makes the glyph used, and the same outline is now reported.
  unused.DoFlagChange({gfIsCompositeGlyphMember}, {});
  font.Font.EndUpdate(false);
  EXPECT_TRUE(unused.HasOutlineMetricsIssues());

  TGlyphContainer& noBreak = font.Glyph(0, 0, 0, 0, 250, 0xA0);
  // The width of a no-break space is compared with that of the space, so without a space there is
  // nothing to report.
  EXPECT_FALSE(noBreak.HasOutlineMetricsIssues());  // no space in the font
  TGlyphContainer& space = font.Glyph(0, 0, 0, 0, 250, 0x20);
  EXPECT_FALSE(noBreak.HasOutlineMetricsIssues());
  // The advances are now 250 and 260. The difference is reported on the no-break space and not on
  // the space.
  space.Layers().DefaultMaster()->Metrics().InitAW(260);
  EXPECT_TRUE(noBreak.HasOutlineMetricsIssues());
  EXPECT_FALSE(space.HasOutlineMetricsIssues());

  // The pointer leads to the layer's own metrics, not to a copy, so a change through it changes
  // the layer.
  EXPECT_EQ(noBreak.DefaultMetrics(), &noBreak.Layers().DefaultMaster()->Metrics());
  std::unique_ptr<TGlyphContainer> temp = font.Font.CreateTempGlyph();
  // A temporary glyph has no default metrics, so callers have to be ready for null.
  EXPECT_EQ(temp->DefaultMetrics(), nullptr);
  // The box is that of the given master, with the edges in the order left, bottom, right, top.
  EXPECT_EQ(unused.BoundingBoxInk(font.Font.FontMasters().DefaultMaster()), DoubleRect(0, 0, 100, 5000));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
