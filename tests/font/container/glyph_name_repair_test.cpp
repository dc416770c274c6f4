// Glyph-name repair before export: release names in place, PostScript-safe
// unique names, replacements for empty and over-long names, and unique
// names proposed for one glyph.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "container_test_support.h"
#include "font/container/glyph_name.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/work_meter.h"
#include "support/font_data_fixture.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class GlyphNameRepair : public testing_support::FontDataTest {
 protected:
  static void FillNameLists() { testing_support::FontDataModule()->InitFontData(); }

  // Glyphs of these names, the i-th mapped to aCodepoints[i] when that is
  // 0 or more; made inside an update that leaves no state behind.
  void MakeFont(const std::vector<std::string>& aNames, const std::vector<int32_t>& aCodepoints = {}) {
    fFont.BeginUpdate();
    for (size_t i = 0; i < aNames.size(); ++i) {
      TGlyphContainer* glyph = fFont.AddGlyph();
      glyph->SetName(aNames[i]);
      if (i < aCodepoints.size() && aCodepoints[i] >= 0) fFont.AddCharacter(aCodepoints[i], glyph->GlyphIndex());
    }
    fFont.EndUpdate(false);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < fFont.GlyphCount(); ++i) names.push_back(fFont.Glyph(i)->Name());
    return names;
  }
  // No glyph entered a change state: the names went in without the setter.
  void ExpectUntouched() const {
    for (int32_t i = 0; i < fFont.GlyphCount(); ++i) EXPECT_TRUE(fFont.Glyph(i)->States().Empty()) << i;
  }

  container_test::TGlyphNameListsScope fNameLists;
  TFontContainer fFont;
};

using TNames = std::vector<std::string>;

TEST(UniqueNameInList, NumbersFromTheNameAsGiven) {
  const std::unordered_set<std::string> list = {"a", "a.1", "b.1", "B"};
  EXPECT_EQ(UniqueNameInList(list, "c"), "c");
  EXPECT_EQ(UniqueNameInList(list, "a"), "a.2");
  EXPECT_EQ(UniqueNameInList(list, "b.1"), "b.1.1");
  EXPECT_EQ(UniqueNameInList(list, "b"), "b");
}

TEST_F(GlyphNameRepair, PostScriptNamesKeepTheFirstNotdef) {
  FillNameLists();
  MakeFont({".notdef", "x", "y", "z", "w", ".notdef"}, {-1, 0x41, -1, -1, -1, -1});
  fFont.ForceValidPostScriptNames(false);
  EXPECT_EQ(Names(), (TNames{".notdef", "A", "y", "z", "w", ".notdef.1"}));
  ExpectUntouched();

  TFontContainer other;
  other.BeginUpdate();
  other.AddGlyph()->SetName("x");
  other.AddCharacter(0x41, 0);
  for (const char* name : {"b", "c", ".notdef"}) other.AddGlyph()->SetName(name);
  other.EndUpdate(false);
  other.ForceValidPostScriptNames(false);
  EXPECT_EQ(other.Glyph(0)->Name(), "A");
  EXPECT_EQ(other.Glyph(3)->Name(), ".notdef");
}

TEST_F(GlyphNameRepair, PostScriptNamesNumberRepeatsAndEmptyNames) {
  FillNameLists();
  MakeFont({"one", "two", "", "%%", "A", "a b"}, {0x41, 0x41, -1, -1, -1, -1});
  fFont.ForceValidPostScriptNames(false);
  // The cleaned own name "A" of glyph 4 meets the release names of 0 and 1.
  EXPECT_EQ(Names(), (TNames{"A", "A.1", "_1", "_2", "A.2", "a_b"}));
}

// An unmapped glyph's release name looks each ligature component up by
// name, skipping the glyph itself: through an index of the names, not a
// search of every glyph per component (a CJK face of 30,000 unmapped
// glyphs took 13-35 minutes).
TEST_F(GlyphNameRepair, PostScriptNamesFindLigatureComponentsThroughAnIndex) {
  FillNameLists();
  // Glyph 0 "b" (unmapped, its one component named as itself) takes the
  // code point of the later "b" on U+0062; then 1,000 mapped glyphs and
  // 2,000 unmapped ligatures of two of them.
  TNames names = {"b", "b"};
  std::vector<int32_t> codepoints = {-1, 0x62};
  const int32_t mapped = 1000;
  for (int32_t i = 0; i < mapped; ++i) {
    names.push_back(Format("c%d", {i}));
    codepoints.push_back(0x4E00 + i);
  }
  for (int32_t i = 0; i < 2 * mapped; ++i) names.push_back(Format("c%d_c%d", {i % mapped, (i + 1) % mapped}));
  MakeFont(names, codepoints);
  const TWorkMeter meter(TWorkMeter::Unbounded());
  fFont.ForceValidPostScriptNames(false);
  const TNames result = Names();
  EXPECT_EQ(result[0], "b");
  EXPECT_EQ(result[1], "b.1");
  EXPECT_EQ(result[2], "uni4E00");
  EXPECT_EQ(result[2 + mapped], "uni4E004E01");
  EXPECT_EQ(result[2 + 2 * mapped - 1], "uni51E74E00");
  // The second ligature of the same two glyphs is numbered.
  EXPECT_EQ(result.back(), "uni51E74E00.1");
  // The index visits each glyph once as it is made.
  EXPECT_LE(meter.CountOf(wkVisit, TWorkStep::GlyphNames), 2 * fFont.GlyphCount());
  ExpectUntouched();
}

TEST_F(GlyphNameRepair, PostScriptNamesOfSymbolAndCffFonts) {
  MakeFont({"x y", "1st", "\xC3\xA9t\xC3\xA9", "a(b)"}, {0x41});
  fFont.ForceValidPostScriptNames(true);  // without lists A is uni0041
  EXPECT_EQ(Names(), (TNames{"uni0041", "_1st", "t", "ab"}));

  TFontContainer symbol;
  symbol.Init(true, 0);  // .notdef and space on U+F020
  symbol.BeginUpdate();
  symbol.Glyph(1)->SetName("my space");
  symbol.AddGlyph()->SetName("");
  symbol.EndUpdate(false);
  symbol.ForceValidPostScriptNames(false);
  EXPECT_EQ(symbol.Glyph(1)->Name(), "my_space");
  EXPECT_EQ(symbol.Glyph(2)->Name(), "_1");
}

TEST_F(GlyphNameRepair, ValidNamesPreferMappedGlyphs) {
  // Glyphs 1 and 10 to 19 are named g, 10 to 19 mapped; 2 and 9 x, 9
  // mapped; 0 and 1234 without a name.
  TNames names;
  std::vector<int32_t> codepoints;
  for (int32_t i = 0; i < 1235; ++i) {
    const bool g = i == 1 || (i >= 10 && i < 20);
    names.push_back(i == 0 || i == 1234 ? "" : g ? "g" : i == 2 || i == 9 ? "x" : i == 3 ? "a/b c" : Format("%dn", {i}));
    codepoints.push_back(i == 9 ? 0x78 : i >= 10 && i < 20 ? 0x100 + i : -1);
  }
  MakeFont(names, codepoints);
  fFont.ForceValidNames();
  const TNames result = Names();
  EXPECT_EQ(result[0], "Glyph.000");
  EXPECT_EQ(result[1234], "Glyph.1234");
  EXPECT_EQ(result[2], "x.1");
  EXPECT_EQ(result[9], "x");
  EXPECT_EQ(result[3], "abc");
  // The mapped g's come first: glyph 10 keeps g, 11 is g.1, the unmapped
  // glyph 1 follows the last of them.
  EXPECT_EQ(result[10], "g");
  EXPECT_EQ(result[11], "g.1");
  EXPECT_EQ(result[1], "g.10");
  ExpectUntouched();
}

TEST_F(GlyphNameRepair, BasicUniqueNames) {
  const std::string longName(70, 'q');
  FillNameLists();
  MakeFont({" a ", "a", longName, longName, "   ", "", "a.1"}, {-1, -1, 0x41, -1, -1, -1, -1});
  fFont.BeginUpdate();
  fFont.ForceBasicUniqueGlyphNames();
  // Names are handed out in glyph order: the a.1 that comes later is
  // numbered on.
  EXPECT_EQ(Names(), (TNames{"a", "a.1", "A", std::string(63, 'q'), "glyph4", "glyph5", "a.1.1"}));
  EXPECT_TRUE(fFont.Glyph(1)->NameChanged());
  fFont.EndUpdate(false);
}

TEST_F(GlyphNameRepair, BasicUniqueNamesWithoutNameLists) {
  MakeFont({"", std::string(70, 'q'), "x"}, {-1, 0x41});
  fFont.BeginUpdate();
  fFont.ForceBasicUniqueGlyphNames();
  EXPECT_EQ(Names(), (TNames{".notdef", "uni0041", "x"}));
  fFont.ClearGlyphNames();
  EXPECT_EQ(Names(), (TNames{"", "", ""}));
  fFont.EndUpdate(false);
}

TEST_F(GlyphNameRepair, UniqueNameForOneGlyph) {
  MakeFont({"a", "a.001", "b", "c.009", "d"});
  TGlyphContainer* b = fFont.Glyph(2);
  EXPECT_EQ(fFont.ForceUniqueGlyphName(b, "a"), "a.002");
  EXPECT_EQ(fFont.ForceUniqueGlyphName(b, "a.001"), "a.002");
  EXPECT_EQ(fFont.ForceUniqueGlyphName(b, "b"), "b");  // only b itself has it
  EXPECT_EQ(fFont.ForceUniqueGlyphName(b, "c.009"), "c.010");
  EXPECT_EQ(fFont.ForceUniqueGlyphName(b, "new"), "new");
  EXPECT_EQ(fFont.ForceUniqueGlyphName(b, ""), "Glyph.002");
  // The number of a name that is taken continues from its own number.
  MakeFont({"Glyph.002", "d.000"});
  EXPECT_EQ(fFont.ForceUniqueGlyphName(b, ""), "Glyph.003");
  // A number of 0 is no number of the name.
  EXPECT_EQ(fFont.ForceUniqueGlyphName(b, "d.000"), "d.000.001");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
