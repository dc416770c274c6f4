/*
 * Exercises the text form in which glyphs are requested: ranges such as a-c, quoted names and
 * formulas such as f_i=f+i. The first tests turn text into name lists and back with ExpandLoops
 * and CompressLoops alone. The later ones go through a font, which counts the requested glyphs,
 * rewrites the input and finally builds glyphs from definitions. All of them depend on the global
 * glyph name lists, so each test that expands names or adds glyphs first creates a
 * TGlyphNameListsScope.
 */
#include "font/container/glyph_definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_test_support.h"
#include "font/glyph/composite_member.h"
#include "font/glyph/glyph_layer.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_metrics.h"
#include "font/primitives/glyph_names.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using container_test::TGlyphNameListsScope;

// Joins the expanded names with single blanks so that a case can be compared as one string.
// aComplete, if given, receives false when the item limit cut the expansion short.
std::string Expanded(const std::string& aText, bool* aComplete = nullptr) {
  TStringList input;
  input.SetText(aText);
  TStringList list;
  const bool complete = ExpandLoops(input, list);
  if (aComplete != nullptr) *aComplete = complete;
  std::string result;
  for (int32_t i = 0; i < list.Count(); ++i) result += (i > 0 ? " " : "") + list[i];
  return result;
}

TEST(GlyphDefinitions, Expansions) {
  TGlyphNameListsScope names;  // an empty production list
  struct Case {
    const char* text;
    const char* expected;
  };
  // A range needs ends of the same form in ascending order, otherwise it stays as one literal
  // name: z-a descends, 1-12 has unequal digit counts, uni0041-u0043 mixes prefixes, and
  // uniD7FF-uniE000 spans the surrogates. Short $ and 0x values are padded to four digits. A later
  // definition of a name already listed is dropped, so A=B+C disappears after A.
  const Case cases[] = {
      {"a-c", "a b c"},
      {"a - c", "a b c"},
      {"A.sc-C.sc", "A.sc B.sc C.sc"},
      {"z-a", "z-a"},
      {"zero-two", "zero one two"},
      {"one.osf-three.osf", "one.osf two.osf three.osf"},
      {"01-03", "01 02 03"},
      {"1-12", "1-12"},
      {"uni0041-uni0043", "uni0041 uni0042 uni0043"},
      {"uniD7FF-uniE000", "uniD7FF-uniE000"},
      {"uni0041-u0043", "uni0041-u0043"},
      {"u1F600-u1F602", "u1F600 u1F601 u1F602"},
      {"u00FF-u0100", "u00FF u0100"},
      {"$41-$43", "$0041 $0042 $0043"},
      {"0x41-0x42", "0x0041 0x0042"},
      {"\"a-b\" a|b", "a-b"},
      {"f_i=f+i,\ta\nb", "f_i=f+i a b"},
      {"A A=B+C", "A"},
      {"uni0041 A", "uni0041 A"},
      {"\"x y", "x y"},
      // Values beyond any code point are no range: they must not wrap.
      {"u100000041-u100000043", "u100000041-u100000043"},
      {"u10000000000000041-u10000000000000043", "u10000000000000041-u10000000000000043"},
      {"$100000041-$100000043", "$100000041-$100000043"},
  };
  // Cut to 32 bits, 100000041 would turn into 41 and the range into three ordinary letters; the
  // expected text is therefore the unchanged input.
  for (const Case& c : cases) EXPECT_EQ(Expanded(c.text), c.expected) << c.text;
}

TEST(GlyphDefinitions, AProductionListMakesTheSameGlyphMeet) {
  TGlyphNameListsScope names;
  GlyphNamesNew->AddName(0x41, "A", false);
  // With A known as U+0041, uni0041 is a repeat of A, and A.sc a repeat of u0041.sc. The spelling
  // met first is kept.
  EXPECT_EQ(Expanded("A uni0041 u0041.sc A.sc"), "A u0041.sc");
}

TEST(GlyphDefinitions, TheLimitAndTheInputThatKeepsWhatWasAccepted) {
  TGlyphNameListsScope names;
  bool complete = true;
  // The range asks for 65536 code points, far above the limit.
  const std::string all = Expanded("u10000-u1FFFF", &complete);
  EXPECT_FALSE(complete);
  // n names are joined by n - 1 blanks.
  EXPECT_EQ(std::count(all.begin(), all.end(), ' '), cMaxLoopItems - 1);

  TFontContainer font;
  font.Init(false, 0);
  TStringList input;
  input.SetText("u10000-u1FFFF");
  EXPECT_EQ(font.CheckGlyphDefinitions(input, true, true), cMaxLoopItems);
  // The input is rewritten to what was accepted: 10000 items from 0x10000 end at 0x10000 + 9999 =
  // 0x1270F.
  EXPECT_EQ(Trim(input.Text()), "u10000-u1270F");
}

TEST(GlyphDefinitions, Compression) {
  struct Case {
    std::vector<std::string> items;
    const char* expected;
  };
  // Three neighbours in a row make a range, two do not. Names with blanks or quotes are quoted,
  // with inner quotes doubled. uFFFF and u10000 differ in digit count and cannot share a range;
  // written as u0FFFF it can.
  const Case cases[] = {
      {{"a", "b", "c", "e"}, "a-c e"},
      {{"a", "b"}, "a b"},
      {{"x y", "f_i=f+i", "a\"b"}, "\"x y\" f_i=f+i \"a\"\"b\""},
      {{"uni0041", "uni0042", "uni0043", "uni0045"}, "uni0041-uni0043 uni0045"},
      {{"uFFFF", "u10000", "u10001"}, "uFFFF u10000 u10001"},
      {{"u0FFFF", "u10000", "u10001"}, "u0FFFF-u10001"},
  };
  for (const Case& c : cases) {
    TStringList list;
    for (const std::string& item : c.items) list.Add(item);
    EXPECT_EQ(CompressLoops(list), c.expected);
  }
}

TEST(GlyphDefinitions, CountingMissingAndPresentGlyphs) {
  TGlyphNameListsScope names;
  TFontContainer font;
  container_test::AddNamedGlyphs(font, 1);
  font.Glyph(0)->SetName("A");
  for (const bool keepMissing : {true, false}) {
    TStringList input;
    // A is in the font and a is not, so one glyph is missing. The text stays the same for both
    // values of keepMissing.
    input.SetText("A=B+C a");
    EXPECT_EQ(font.CheckGlyphDefinitions(input, true, keepMissing), 1) << keepMissing;
    EXPECT_EQ(Trim(input.Text()), "A=B+C a");
  }
}

class GlyphDefinitionsAdd : public testing_support::FontDataTest {};

TEST_F(GlyphDefinitionsAdd, NewGlyphsFromDefinitions) {
  TGlyphNameListsScope names;
  // Aacute gets its code point from this list, which the check below confirms before anything
  // relies on it.
  GlyphNamesNew->LoadFromFile(std::string(QUILLANE_SOURCE_DIR) + "/data/aglfn.txt");
  ASSERT_EQ(GlyphNamesNew->GetUnicodeValue("Aacute"), 0xC1);
  TFontContainer font;
  font.Init(false, 0);
  font.BeginUpdate();
  font.AddGlyph()->SetName("A");
  font.AddGlyph()->SetName("acute");
  // Index 2 lies right behind the two glyphs made by Init, so A and acute move up to 3 and 4 and
  // the next free index is 5.
  font.DoAddGlyphByDefinition("B", 2, true);
  TGlyphContainer& b = *font.Glyph(2);
  EXPECT_EQ(b.Name(), "B");
  EXPECT_EQ(font.GlyphIndexByCodepoint(0x42), 2);
  EXPECT_EQ(b.DefaultMetrics()->IntValueAW(), 1638);
  EXPECT_FALSE(b.AutoAttach());

  TGlyphContainer* a = nullptr;
  ASSERT_TRUE(font.GlyphByName("A", a));
  a->DefaultMetrics()->InitAW(1200);
  // The unknown component is left out without failing the definition; the formula read back below
  // is A+acute.
  font.DoAddGlyphByDefinition("Aacute=A+acute+nosuchglyph", 5, true);
  TGlyphContainer& aacute = *font.Glyph(5);
  // The members are positioned: the acute, a spacing glyph here (it has
  // neither a mark type nor anchors), follows A; it has no advance.
  const TOutlineComponents& members = aacute.MainOutline()->Elements().OutlineComponents();
  ASSERT_EQ(members.Count(), 2);
  EXPECT_EQ(members[0]->offsetX, 0);
  // The second member starts where the advance of A ends: 0 + 1200.
  EXPECT_EQ(members[1]->offsetX, 1200);
  EXPECT_EQ(aacute.DefaultMetrics()->IntValueAW(), 1200);
  EXPECT_EQ(aacute.Name(), "Aacute");
  EXPECT_EQ(font.GlyphIndexByCodepoint(0xC1), 5);
  EXPECT_TRUE(aacute.AutoAttach());
  EXPECT_EQ(aacute.ToFormula(), "A+acute");
  font.EndUpdate(false);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
