// The orders of a font's glyph list and of glyph lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/container/glyph_name.h"
#include "support/font_data_fixture.h"
#include "font/geometry/contour.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Sorts the glyphs of small fonts by each kind of order and compares the resulting sequence of
// names. SetUp adds production names to the global list before a test runs, because the
// recommended order depends on them. AddGlyphs then builds the font, SortGlyphs reorders it, and
// Names reads the result back. Several tests sort the same font repeatedly, so the indexes they
// use and the order of ties depend on the sort before. The last two tests cover the notification
// of a sort and the sorting of separate glyph lists.
class GlyphSorting : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::EnsureFontData(); }
  static void TearDownTestSuite() { testing_support::ReleaseFontData(); }

  void SetUp() override {
    for (const auto& [codepoint, name] : std::vector<std::pair<int32_t, const char*>>{
             {0x20, "space"}, {0x41, "A"}, {0x42, "B"}, {0x61, "a"}, {0x65, "e"}, {0xE9, "eacute"}, {0x66, "f"},
             {0x69, "i"}, {0x30, "zero"}, {0x31, "one"}})
      GlyphNamesNew->AddName(codepoint, name, false);
  }

  // Glyphs by name, mapped to the code point when it is not negative.
  void AddGlyphs(std::initializer_list<std::pair<const char*, int32_t>> aGlyphs) {
    fFont.BeginUpdate();
    for (const auto& [name, codepoint] : aGlyphs) {
      TGlyphContainer* glyph = fFont.AddGlyph();
      glyph->SetName(name);
      // The glyph just added is the last one, hence the index. A code point of -1 leaves it
      // unmapped.
      if (codepoint >= 0) fFont.AddCharacter(codepoint, fFont.GlyphCount() - 1);
    }
    fFont.EndUpdate(true);  // works out the glyph types
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < fFont.GlyphCount(); ++i) {
      // A sort has to renumber the glyphs as well as move them, so each stored index is checked
      // against its position.
      EXPECT_EQ(fFont.Glyph(i)->GlyphIndex(), i);
      names.push_back(fFont.Glyph(i)->Name());
    }
    return names;
  }

  container_test::TGlyphNameListsScope fNameLists;
  TFontContainer fFont;
};

TEST_F(GlyphSorting, RecommendedOrderGroupsByKindAndPutsColourLayersAfterTheirBase) {
  AddGlyphs({{"one", 0x31}, {"f_i", -1}, {"B", 0x42}, {"eacute", 0xE9}, {"A.color0", -1}, {"i", 0x69},
             {".notdef", -1}, {"zero", 0x30}, {"e", 0x65}, {"a", 0x61}, {"space", 0x20}, {"f", 0x66}, {"A", 0x41},
             {"_dot", -1}, {"acutecomb", 0x301}});
  fFont.BeginUpdate();
  // The glyph is fetched by name because its index depends on the list above. Without the mark
  // type, nothing else here tells that _dot is a mark.
  fFont.Glyph(fFont.GlyphIndexByName("_dot"))->SetOTType(gotMark);
  TGlyphContainer* colorGlyph = fFont.Glyph(fFont.GlyphIndexByName("A"));
  colorGlyph->ColorGlyphs().Add(colorGlyph, 0);  // the glyph itself as a layer changes nothing
  // Being a colour layer of A is what places A.color0 directly behind A.
  colorGlyph->ColorGlyphs().Add(fFont.Glyph(fFont.GlyphIndexByName("A.color0")), 1);
  fFont.EndUpdate(false);

  fFont.SortGlyphs(gsbRecommended);
  // A mapped mark follows the letters, then a mark without a name to go by.
  EXPECT_EQ(Names(), (std::vector<std::string>{".notdef", "space", "A", "A.color0", "B", "a", "e", "eacute", "f",
                                               "f_i", "i", "acutecomb", "_dot", "zero", "one"}));
  // Sorting again keeps the order.
  fFont.SortGlyphs(gsbRecommended);
  EXPECT_EQ(Names()[3], "A.color0");
}

TEST_F(GlyphSorting, WithoutAProductionNameAnAccentedLetterPrecedesItsBase) {
  // A new empty list replaces the one SetUp filled, so neither glyph has a production name.
  GlyphNamesNew = std::make_unique<TGlyphNames>();
  AddGlyphs({{"eacute", 0xE9}, {"e", 0x65}});
  fFont.SortGlyphs(gsbRecommended);
  // This is not code point order, since U+0065 is lower than U+00E9.
  EXPECT_EQ(Names(), (std::vector<std::string>{"eacute", "e"}));
}

TEST_F(GlyphSorting, NumbersSortByValueWithinTheirKind) {
  AddGlyphs({{"threesuperior", 0xB3}, {"fiveeighths", 0x215D}, {"twosuperior", 0xB2}, {"threeeighths", 0x215C},
             {"onesuperior", 0xB9}, {"oneeighth", 0x215B}, {"onehalf", 0xBD}, {"nine", 0x39}, {"zerosub", 0x2080},
             {"circledtwo", 0x2461}, {"Alpha", 0x391}, {"b", 0x62}});
  // By code point the superscripts would run two, three, one, as U+00B9 lies behind U+00B2 and
  // U+00B3. The value puts one first. The half still precedes the eighths, although it is larger
  // than one eighth.
  fFont.SortGlyphs(gsbRecommended);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "nine", "onesuperior", "twosuperior", "threesuperior", "zerosub",
                                               "onehalf", "oneeighth", "threeeighths", "fiveeighths", "circledtwo",
                                               "Alpha"}));
}

TEST_F(GlyphSorting, SpecialGlyphsLeadTheOtherOrders) {
  // .notdef at index 0; "space" has no code point but its name ranks it.
  AddGlyphs({{".notdef", -1}, {"p", -1}, {"B", 0x42}, {"q", -1}, {"A", 0x41}, {"space", -1}, {"cr", 0x0D}});
  // The unmapped p and q have no code point to compare and go last, in the order they had.
  fFont.SortGlyphs(gsbCodepoint);
  EXPECT_EQ(Names(), (std::vector<std::string>{".notdef", "cr", "space", "A", "B", "p", "q"}));

  fFont.BeginUpdate();
  // The sort above moved p from index 1 to index 5.
  fFont.Glyph(5)->SetName("");  // p
  fFont.EndUpdate(false);
  // An empty name sorts behind all the others instead of in front of them.
  fFont.SortGlyphs(gsbName);
  EXPECT_EQ(Names(), (std::vector<std::string>{".notdef", "cr", "space", "A", "B", "q", ""}));

  // In the recommended order the unmapped space has no key to go by: the
  // glyphs without one go last, by their index before the sort.
  fFont.SortGlyphs(gsbRecommended);
  EXPECT_EQ(Names(), (std::vector<std::string>{".notdef", "A", "B", "cr", "space", "q", ""}));
}

TEST_F(GlyphSorting, AlphanumericTypeAndWantedOrders) {
  AddGlyphs({{"x", -1}, {"b", 0x62}, {"one", 0x31}, {"A", 0x41}, {"high", 0x1F600}, {"y", -1}});
  // The mapped glyphs come out as U+0031, U+0041, U+0062 and U+1F600.
  fFont.SortGlyphs(gsbAlphanumeric);
  // x at index 0 without code point is special; y has no code point.
  EXPECT_EQ(Names(), (std::vector<std::string>{"x", "one", "A", "b", "high", "y"}));

  fFont.BeginUpdate();
  auto contour = std::make_unique<TContour>(bcQuadraticTTF);
  for (const auto& [px, py] : std::vector<std::pair<double, double>>{{0, 0}, {0, 10}, {10, 10}})
    contour->AddCopy(TTrueTypePoint({px, py}, true));
  // Index 1 is the position of this glyph after the alphanumeric sort.
  fFont.Glyph(1)->MainOutline()->Elements().AddPath(std::move(contour));  // "one"
  fFont.EndUpdate(false);
  // The one glyph with a contour goes behind the empty ones, which keep their order among
  // themselves.
  fFont.SortGlyphs(gsbGlyphType);
  EXPECT_EQ(Names(), (std::vector<std::string>{"x", "A", "b", "high", "y", "one"}));

  // Entry i is the new position of the glyph now at i, not the glyph to fetch for position i. So
  // b, at index 2, goes to position 1, and A, at index 1, goes to position 5.
  const int32_t wanted[] = {3, 5, 1, 0, 4, 2};
  for (int32_t i = 0; i < fFont.GlyphCount(); ++i) fFont.Glyph(i)->SetGlyphReorderIndex(wanted[i]);
  fFont.SortGlyphs(gsbGlyphReorderIndex);
  EXPECT_EQ(Names(), (std::vector<std::string>{"high", "b", "one", "x", "y", "A"}));
}

TEST_F(GlyphSorting, OneDispatchReportsTheNewIndexes) {
  container_test::TListenedFont listened;
  listened.Font.SortGlyphs(gsbName);  // ".notdef" and "space" stay where they are
  // The new indexes are reported once, between begin and end, even though no glyph has moved.
  EXPECT_EQ(listened.Log, (std::vector<std::string>{"begin", "font indexes", "end"}));
}

TEST_F(GlyphSorting, GlyphListSortsLeaveTheFontAlone) {
  AddGlyphs({{"b", 0x62}, {"none", -1}, {"a", 0x61}, {"wide", -1}});
  fFont.Glyph(0)->Layers().DefaultMaster()->Metrics().InitAW(300);
  // The width equals that of b, so the width sort has a tie to settle.
  fFont.Glyph(1)->Layers().DefaultMaster()->Metrics().InitAW(300);
  fFont.Glyph(2)->Layers().DefaultMaster()->Metrics().InitAW(500);
  fFont.Glyph(3)->Layers().DefaultMaster()->Metrics().InitAW(100);
  TGlyphContainerList list;
  // The list starts as a, b, wide, none, which is neither the font's order nor one of the expected
  // results.
  for (const int32_t i : {2, 0, 3, 1}) list.Add(fFont.Glyph(i));
  const auto namesOf = [&list] {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.Items(i)->Name());
    return names;
  };

  list.SortByCodePoint();
  // Unmapped glyphs lead here, while the font's own code point order puts them last. Their order
  // is not that of the list, where wide stood before none.
  EXPECT_EQ(namesOf(), (std::vector<std::string>{"none", "wide", "a", "b"}));
  list.SortByAdvanceWidth();
  // At the shared width of 300, b comes before none although the list had none first, which agrees
  // with their glyph indexes 0 and 1.
  EXPECT_EQ(namesOf(), (std::vector<std::string>{"wide", "b", "none", "a"}));
  list.SortByGlyphId();
  EXPECT_EQ(namesOf(), (std::vector<std::string>{"b", "none", "a", "wide"}));
  list.SortByGlyphName(fFont);
  EXPECT_EQ(namesOf(), (std::vector<std::string>{"a", "b", "none", "wide"}));
  // The four sorts moved entries of the list alone. The font still has its glyphs in the order
  // they were added.
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "none", "a", "wide"}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
