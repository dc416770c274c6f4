// Glyph names taken apart and rebuilt, unique names, and what a font tells
// about a name: the case of its components and the heights of suffixed
// glyphs.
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

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Takes glyph names apart into components, script and suffixes, rebuilds them, numbers repeated
// names and asks a font what the names of its glyphs tell. The production-name test first fills
// the global GlyphNamesNew, because the name objects are handed no list of their own. The font
// tests build their glyphs inside BeginUpdate and EndUpdate and query the font once the update has
// ended. Font data is set up once for the whole suite and released after its last test.
class GlyphName : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::EnsureFontData(); }
  static void TearDownTestSuite() { testing_support::ReleaseFontData(); }

  // A production-name list of these names (code point, name).
  static void ProductionNames(std::initializer_list<std::pair<int32_t, const char*>> aNames) {
    for (const auto& [codepoint, name] : aNames) GlyphNamesNew->AddName(codepoint, name, false);
  }

  container_test::TGlyphNameListsScope fNameLists;
};

// A glyph with that name and, when aHeight > 0, a rectangle from y = aBottom
// to aBottom + aHeight in its default master layer.
TGlyphContainer* AddGlyph(TFontContainer& aFont, const std::string& aName, double aBottom = 0, double aHeight = 0) {
  TGlyphContainer* glyph = aFont.AddGlyph();
  glyph->SetName(aName);
  // The default height of 0 leaves the glyph without a contour, which suits glyphs that matter by
  // name alone.
  if (aHeight > 0) {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    // The width is fixed at 100. The points run up the left side and down the right one, clockwise
    // with y pointing up.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {0, aBottom}, {0, aBottom + aHeight}, {100, aBottom + aHeight}, {100, aBottom}})
      contour->AddCopy(TTrueTypePoint({x, y}, true));
    // The outline takes over the contour, so the local pointer is empty from here on.
    glyph->MainOutline()->Elements().AddPath(std::move(contour));
  }
  return glyph;
}

TEST_F(GlyphName, SuffixesAndComponentsAreEditedByName) {
  TComplexGlyphName liga("f_i.liga.ss01");
  EXPECT_EQ(liga.GlyphNameWithoutLastSuffix(), "f_i.liga");
  EXPECT_EQ(liga.GlyphNameWithoutSuffix(), "f_i");
  // Components count from 0, and the suffixes of the whole name go with whichever component is
  // asked for.
  EXPECT_EQ(liga.LigatureWithSuffix(1), "i.liga.ss01");
  EXPECT_EQ(liga.LigatureWithoutSuffix(0), "f");
  EXPECT_TRUE(liga.LastSuffixEquals("ss01"));
  EXPECT_FALSE(liga.LastSuffixEquals("liga"));
  EXPECT_TRUE(liga.GlyphIsBasicScript());
  // Reversing swaps f and i but leaves the order of the suffixes alone.
  liga.ReverseLigatures();
  EXPECT_EQ(liga.GlyphName(), "i_f.liga.ss01");

  TComplexGlyphName repeated("a-cy.x.sc.x.y");
  EXPECT_EQ(repeated.LigatureWithSuffix(0), "a-cy.x.sc.x.y");
  EXPECT_FALSE(repeated.LastSuffixEquals("x"));  // its first occurrence is not the last
  EXPECT_TRUE(repeated.HasCapSuffix());
  // One occurrence goes per call, the first one: x.sc.x.y becomes sc.x.y.
  EXPECT_TRUE(repeated.RemoveSuffix("x"));
  EXPECT_EQ(repeated.Suffixes(), "sc.x.y");
  // Trimming cuts from the named suffix to the end, so the y behind x goes too and sc is left.
  EXPECT_TRUE(repeated.TrimSuffixes("x"));
  EXPECT_EQ(repeated.GlyphName(), "a-cy.sc");
  EXPECT_FALSE(repeated.TrimSuffixes("q"));
  // The first call drops sc. The second finds no suffix left and must not touch the name or its
  // script part.
  repeated.RemoveLastSuffix();
  repeated.RemoveLastSuffix();
  EXPECT_EQ(repeated.GlyphName(), "a-cy");
  EXPECT_EQ(repeated.LastSuffix(), "");
  // An empty argument is no match, even though LastSuffix itself returned an empty string just
  // above.
  EXPECT_FALSE(repeated.LastSuffixEquals(""));

  EXPECT_FALSE(TComplexGlyphName("a.SC").HasCapSuffix());  // exact case here
  TComplexGlyphName joined("a");
  EXPECT_TRUE(joined.AddGlyph("b-cy"));
  EXPECT_EQ(joined.GlyphName(), "a_b-cy");
  EXPECT_FALSE(joined.GlyphIsBasicScript());

  TComplexGlyphName tail("acutecomb.case");
  EXPECT_FALSE(tail.BaseRemoveTail("acutecomb"));  // not longer than the part
  // The tail is cut from the base, in front of the suffix: acutecomb.case turns into acute.case.
  EXPECT_TRUE(tail.BaseRemoveTail("comb"));
  EXPECT_EQ(tail.GlyphName(), "acute.case");
  EXPECT_FALSE(TComplexGlyphName("a_comb").BaseRemoveTail("comb"));  // two components
}

TEST_F(GlyphName, RecordsCutAtTheFirstDotAndDash) {
  TGlyphNameBaseSuffix parts;
  // The first dot splits off sc.SS01. The first dash before it then ends the base, so the script
  // keeps the later dash as cy-x.
  parts.FromGlyphName(" a_b-cy-x.sc.SS01");
  EXPECT_EQ(parts.Base, " a_b");  // no trimming, components not split
  EXPECT_EQ(parts.Script, "cy-x");
  EXPECT_EQ(parts.SuffixHa, "sc.SS01");
  EXPECT_TRUE(parts.HasSuffix("ss01"));
  // ExtendBase returns a rebuilt name without storing it: the two checks that follow still see the
  // base as a_b.
  EXPECT_EQ(parts.ExtendBase("_c"), " a_b_c-cy-x.sc.SS01");
  EXPECT_EQ(parts.GlyphNameWithoutSuffix(), " a_b-cy-x");
  EXPECT_EQ(parts.GlyphNameWithAdditionalSuffix("alt"), " a_b-cy-x.sc.SS01.alt");

  parts.FromGlyphName("a.SC");
  EXPECT_TRUE(parts.HasCapSuffix());  // any case here
  parts.FromGlyphName("comb");
  // The base has to be longer than comb itself to count as ending in it.
  EXPECT_FALSE(parts.BaseEndsWithComb());
  parts.FromGlyphName("gravecomb.case");
  EXPECT_TRUE(parts.BaseEndsWithComb());
  parts.FromGlyphName("_a.b");
  EXPECT_EQ(parts.Base, "_a");  // a leading "_" is nothing special here

  TGlyphNameAndSuffix nameAndSuffix;
  nameAndSuffix.FromGlyphName("a.sc.ss01");
  EXPECT_EQ(nameAndSuffix.Name, "a");
  // This record keeps the leading dot in Suffix, whereas SuffixHa above is stored without it.
  EXPECT_EQ(nameAndSuffix.Suffix, ".sc.ss01");
  nameAndSuffix.FromGlyphName("a");
  EXPECT_EQ(nameAndSuffix.Suffix, "");

  // The equals sign separates the name from its components, the plus sign separates the
  // components, and the blanks around them are dropped.
  const TLigatureDefinition definition("  f_i = f + i  ");
  EXPECT_EQ(definition.GlyphName(), "f_i");
  EXPECT_EQ(definition.Components().Strings(), (std::vector<std::string>{"f", "i"}));
  const TLigatureDefinition plain(" f_i ");
  EXPECT_EQ(plain.GlyphName(), "f_i");
  // Without an equals sign there are no components, even though the name holds an underscore.
  EXPECT_EQ(plain.Components().Count(), 0);
}

TEST_F(GlyphName, ProductionNamesExpandLigaturesAndGiveUpperCase) {
  ProductionNames({{0x66, "f"}, {0x69, "i"}, {0x49, "I"}, {0x41, "A"}});
  // Eight hex digits after uni are two code points, 0066 and 0069. They become f and i joined by
  // an underscore, and the suffix is kept.
  TComplexGlyphName expanded("uni00660069.liga");
  ASSERT_TRUE(expanded.ExpandLigatures());
  EXPECT_EQ(expanded.GlyphName(), "f_i.liga");

  // One component without a production name leaves the whole name alone.
  TComplexGlyphName unknown("uni0066_uni0067.liga");
  // U+0067 is not in the list above, so even the f that could be resolved stays in its uni form.
  EXPECT_FALSE(unknown.ExpandLigatures());
  EXPECT_EQ(unknown.GlyphName(), "uni0066_uni0067.liga");

  TComplexGlyphName dotted("i.dotaccent");
  ASSERT_TRUE(dotted.ToUpperCase());
  // The dot disappears as well: the result is Idotaccent, not I.dotaccent.
  EXPECT_EQ(dotted.GlyphName(), "Idotaccent");
  TComplexGlyphName ligature("i_f.sc");
  ASSERT_TRUE(ligature.ToUpperCase());
  // The first component alone is raised. The f keeps its case, and the list holds no F.
  EXPECT_EQ(ligature.GlyphName(), "I_f.sc");
  TComplexGlyphName capital("A");
  // A name that is upper case already returns false, so false does not tell it apart from a
  // missing production name.
  EXPECT_FALSE(capital.ToUpperCase());
  TComplexGlyphName noName("b");  // b has no production name in this list
  EXPECT_FALSE(noName.ToUpperCase());
}

TEST_F(GlyphName, UniqueNamesAreNumberedWithinSixtyThreeCharacters) {
  // One list serves the whole test, so the order of the calls decides which numbers are free.
  TUniqueNameList names;
  EXPECT_EQ(names.ForceUniqueName("a"), "a");
  EXPECT_EQ(names.ForceUniqueName("a"), "a.1");
  EXPECT_EQ(names.ForceUniqueName("a"), "a.2");
  EXPECT_EQ(names.ForceUniqueName("A"), "A");  // case-sensitive
  // A name handed out as such is skipped by the numbering.
  EXPECT_EQ(names.ForceUniqueName("b.1"), "b.1");
  EXPECT_EQ(names.ForceUniqueName("b"), "b");
  // The number 1 would give b.1, which was handed out two calls earlier, so the search goes on to
  // 2.
  EXPECT_EQ(names.ForceUniqueName("b"), "b.2");

  const std::string longName(62, 'x');
  EXPECT_EQ(names.ForceUniqueName(longName), longName);
  // 62 characters plus .1 would make 64, so the name is cut to 61 characters to end at 63.
  EXPECT_EQ(names.ForceUniqueName(longName), longName.substr(0, 61) + ".1");
  const std::string tooLong(70, 'y');
  EXPECT_EQ(names.ForceUniqueName(tooLong), tooLong);  // new names stay as they are
  EXPECT_EQ(names.ForceUniqueName(tooLong), std::string(61, 'y') + ".1");
}

TEST_F(GlyphName, TheFontTellsTheCaseOfEachComponent) {
  TFontContainer font;
  font.BeginUpdate();
  AddGlyph(font, "A");
  AddGlyph(font, "a");
  AddGlyph(font, "B");  // no lower-case glyph in the font
  // The second argument is a glyph index, which follows the order of the AddGlyph calls above.
  font.AddCharacter(0x41, 0);
  font.AddCharacter(0x61, 1);
  font.AddCharacter(0x42, 2);
  font.EndUpdate(false);

  struct TCase {
    const char* Name;
    TGNCase Case;
    const char* OtherCase;
    int32_t Members;
  };
  // The other case needs a counterpart in the font: A and a swap, but B has no b, so B_q stays as
  // it is. The unknown q does not make B_q mixed. Members counts the components and is 0 for
  // .notdef.
  const TCase cases[] = {
      {"A.sc", gncUpper, "a.sc", 1},   {"A_a", gncMixed, "a_A", 2}, {"a_a.x.y", gncLower, "A_A.x.y", 2},
      {"B_q", gncUpper, "B_q", 2},     {"q", gncUndefined, "q", 1}, {".notdef", gncUndefined, ".notdef", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TGlyphNameExtendedInfo info = font.GetGlyphNameInfo(c.Name);
    EXPECT_EQ(info.GlyphName, c.Name);
    EXPECT_EQ(info.GNCase, c.Case);
    EXPECT_EQ(info.GNOtherCase, c.OtherCase);
    EXPECT_EQ(info.Members, c.Members);
  }
}

TEST_F(GlyphName, SuffixedGlyphsTakeTheirHeightsFromHAndX) {
  TFontContainer font;
  font.Init(false, 0);
  font.BeginUpdate();
  TGlyphContainer* smallCap = AddGlyph(font, "a.sc");
  // Halves go to the even neighbour: -10.5 gives -10 here, and 404.5 gives 404 for x.ss01 below.
  AddGlyph(font, "H.sc", -10.5, 510.5);  // top 500, bottom -10.5 rounds to -10
  AddGlyph(font, "x.sc", 0, 300);       // not asked for with a cap suffix
  TGlyphContainer* alternate = AddGlyph(font, "a.ss01");
  AddGlyph(font, "x.ss01", 4.5, 400);   // 4.5 rounds to 4, 404.5 to 404
  TGlyphContainer* plain = AddGlyph(font, "a");
  TGlyphContainer* lonely = AddGlyph(font, "a.ss02");
  font.EndUpdate(false);
  // These master values differ from all the measured heights, so a result of 480 or 700 can only
  // be the fallback.
  font.FontMasters().DefaultMaster()->Metrics().SetxHeight(480);
  font.FontMasters().DefaultMaster()->Metrics().SetCapHeight(700);

  const TGlyphMetrics capMetrics = font.GetMetricsByGlyphName(*smallCap->Layers().DefaultMaster());
  EXPECT_EQ(capMetrics.Suffix, "sc");
  EXPECT_EQ(capMetrics.CapHeight(), 500);
  EXPECT_EQ(capMetrics.Base(), -10);
  EXPECT_FALSE(capMetrics.fMetricsOrigin.Contains(moSuffixX));

  // The font has x.ss01 but no H.ss01, so an x-height is found and no cap height.
  const TGlyphMetrics xMetrics = font.GetMetricsByGlyphNameEx(*alternate->Layers().DefaultMaster());
  EXPECT_EQ(xMetrics.xHeight(), 404);
  EXPECT_EQ(xMetrics.Base(), 4);
  EXPECT_FALSE(xMetrics.fMetricsOrigin.Contains(moSuffixCap));
  EXPECT_FALSE(xMetrics.fMetricsOrigin.Contains(moDefaultCap));  // a suffix value was found

  const TGlyphMetrics none = font.GetMetricsByGlyphName(*plain->Layers().DefaultMaster());
  // A name without a suffix has no H or x glyph to be compared with, and the plain call does not
  // fall back to the master.
  EXPECT_TRUE(none.fMetricsOrigin.Empty());
  // Neither H.ss02 nor x.ss02 exists, so the Ex call falls back to the master's heights and a base
  // of 0.
  const TGlyphMetrics defaults = font.GetMetricsByGlyphNameEx(*lonely->Layers().DefaultMaster());
  EXPECT_EQ(defaults.xHeight(), 480);
  EXPECT_EQ(defaults.CapHeight(), 700);
  EXPECT_EQ(defaults.Base(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
