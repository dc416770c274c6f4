// Glyph names and code points both ways, and the names the writers store.
#include "font/primitives/glyph_name_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font/primitives/glyph_names.h"
#include "support/font_data_fixture.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Fresh process-wide lists for one test; the old ones come back afterwards.
class GlyphNameRules : public testing_support::FontDataTest {
 protected:
  void SetUp() override { testing_support::ResetGlyphNameLists(); }
};

// The cases sit on the edges of the surrogate block: 0xD7FF and 0xE000 are its valid neighbours,
// 0xD800 and 0xDFFF its first and last refused values.
TEST(CodepointRules, ScalarValuesAndNoncharacters) {
  for (const int32_t cp : {0, 0xD7FF, 0xE000, 0xFFFD, 0x10FFFF}) EXPECT_TRUE(IsValidScalarValue(cp)) << cp;
  for (const int32_t cp : {-1, 0xD800, 0xDFFF, 0x110000}) EXPECT_FALSE(IsValidScalarValue(cp)) << cp;
  // True for more than the Unicode noncharacters: values that are no scalar values at all (-1,
  // 0xD800, 0x110000) count too. The noncharacters proper are 0xFDD0..0xFDEF and the last two code
  // points of a plane, such as 0x1FFFE.
  for (const int32_t cp : {-1, 0xD800, 0xFDD0, 0xFDEF, 0xFFFE, 0xFFFF, 0x1FFFE, 0x10FFFF, 0x110000})
    EXPECT_TRUE(IsNoncharacterCodepoint(cp)) << cp;
  for (const int32_t cp : {0, 0x41, 0xFDCF, 0xFDF0, 0xFFFD, 0x1F600}) EXPECT_FALSE(IsNoncharacterCodepoint(cp)) << cp;
  // A noncharacter is not thereby an ignored code point, so the two predicates cannot stand in for
  // each other.
  EXPECT_FALSE(IsIgnoredCodepoint(0xFFFF));
}

TEST_F(GlyphNameRules, GlyphNamesToCodepoints) {
  // "uni" takes whole groups of four hex digits, so "uni00410042" gives 0x41 and 0x42, while
  // "uni004" gives nothing. "u" takes one number: three digits ("u041") and eight are refused, and
  // so is a capital "U". Outer blanks are dropped. "uni0041.alt" fails yet leaves 0x41 in the
  // list, so a caller has to test the result before using the list.
  const struct {
    const char* Name;
    bool Found;
    std::vector<int32_t> Codepoints;
  } cases[] = {
      {"uni00410042", true, {0x41, 0x42}},
      {"uni0041.alt", false, {0x41}},
      {"uniD800", false, {}},
      {"uni00e9", true, {0xE9}},
      {"uni004", false, {}},
      {"uni", false, {}},
      {"u1F600", true, {0x1F600}},
      {"u0041", true, {0x41}},
      {"u10FFFF", true, {0x10FFFF}},
      {"u110000", false, {}},
      {"u12345678", false, {}},
      {"u041", false, {}},
      {"U0041", false, {}},
      {" u0041 ", true, {0x41}},
      {"A", false, {}},
  };
  // One list serves all the cases, which also shows that a call drops earlier results: "uniD800"
  // leaves it empty right after "uni0041.alt" left 0x41 in it.
  TIntegerList list;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(GlyphNameToCodepoints(c.Name, list), c.Found);
    EXPECT_EQ(list.Items(), c.Codepoints);
  }
  EXPECT_EQ(CodepointOfGlyphName("u1F600"), 0x1F600);
  // A single code point is wanted here, so a name that stands for two gives -1, as does one that
  // is only partly readable.
  EXPECT_EQ(CodepointOfGlyphName("uni00410042"), -1);
  EXPECT_EQ(CodepointOfGlyphName("uni0041.alt"), -1);

  // The glyph list comes first, then the production list; an entry that is
  // no scalar value is passed over.
  GlyphList->AddName(0x2126, "Omega", false);
  GlyphList->AddName(0xD800, "surrogate", false);
  GlyphNamesNew->AddName(0x3A9, "Omega", false);
  GlyphNamesNew->AddName(0x41, "A", false);
  // This name would read as 0x43 by its digits; the entry says 0x42, and the lookup below expects
  // the entry to win.
  GlyphNamesNew->AddName(0x42, "uni0043", false);
  EXPECT_EQ(CodepointOfGlyphName("Omega"), 0x2126);
  EXPECT_EQ(CodepointOfGlyphName("A"), 0x41);
  EXPECT_EQ(CodepointOfGlyphName("uni0043"), 0x42);
  EXPECT_EQ(CodepointOfGlyphName("surrogate"), -1);
  // The AGL functions consult GlyphList alone, so "A", which only GlyphNamesNew holds, gives -1.
  EXPECT_EQ(UnicodeFromAGLName("Omega"), 0x2126);
  EXPECT_EQ(UnicodeFromAGLName("A"), -1);
  EXPECT_EQ(GlyphNameFromAGL(0x2126), "Omega");
  // The lists may be absent. Without GlyphList, "Omega" falls through to 0x3A9 in GlyphNamesNew,
  // and the AGL functions answer -1 and an empty name.
  GlyphList.reset();
  EXPECT_EQ(CodepointOfGlyphName("Omega"), 0x3A9);
  EXPECT_EQ(UnicodeFromAGLName("Omega"), -1);
  EXPECT_EQ(GlyphNameFromAGL(0x2126), "");
}

TEST(CodepointRules, CodepointTexts) {
  // Accepted are decimal, hex after "$" or "0x", and a uni or u name for one code point. "UNI" may
  // be upper case here. "uniFFFE" is refused although 0xFFFE is a scalar value, because it is a
  // noncharacter.
  const struct {
    const char* Text;
    int32_t Codepoint;
  } cases[] = {{"65", 65},        {"$41", 0x41},   {"0x41", 0x41},     {"0X41", 0x41},   {"uni0041", 0x41},
               {"UNI00e9", 0xE9}, {"u1F600", 0x1F600}, {"U+0041", -1}, {"uniFFFE", -1},  {"-5", -1},
               {"uni00410042", -1}, {"abc", -1}, {"", -1},           {"name", -1}};
  for (const auto& c : cases) EXPECT_EQ(ParseCodepointText(c.Text), c.Codepoint) << c.Text;
}

TEST_F(GlyphNameRules, ProductionAndLegacyNames) {
  GlyphNamesNew->AddName(0x41, "A", false);
  GlyphNamesLegacy.reset();
  // The names for 0, 9, 10 and 13 are built in: the list holds nothing but "A" at this point.
  EXPECT_EQ(GlyphNameOfCodepoint(0), ".null");
  for (const int32_t cp : {9, 10, 13}) EXPECT_EQ(GlyphNameOfCodepoint(cp), "nonmarkingreturn");
  EXPECT_EQ(GlyphNameOfCodepoint(0x41), "A");
  EXPECT_EQ(GlyphNameOfCodepoint(0x42), "");
  // An unlisted code point takes the caller's fallback name, and a name made from its hex digits
  // only if that fallback is empty.
  EXPECT_EQ(GlyphNameOfCodepointEx(0x42, ""), "u0042");
  EXPECT_EQ(GlyphNameOfCodepointEx(0x42, "bee"), "bee");
  EXPECT_EQ(NewGlyphNameOfLegacy("Aogonek.old"), "");

  // Brings back GlyphNamesLegacy, which was reset to null above and is dereferenced below.
  testing_support::ResetGlyphNameLists();
  TMemoryStream stream;
  stream.WriteBuffer(std::string("Aogonek;Aogonek.old\n"));
  // Writing leaves the position at the end, and loading starts from the current position.
  stream.SetPosition(0);
  GlyphNamesLegacy->LoadFromStream(stream);
  EXPECT_EQ(NewGlyphNameOfLegacy("Aogonek.old"), "Aogonek");
  GlyphNamesNew.reset();
  EXPECT_EQ(GlyphNameOfCodepoint(0x41), "");
  EXPECT_EQ(GlyphNameOfCodepoint(0), ".null");
  // With no production list, the caller's fallback goes before the built-in ".null".
  EXPECT_EQ(GlyphNameOfCodepointEx(0, "zero"), "zero");
}

TEST(GlyphNameRulesText, SanitizedGlyphNames) {
  // A blank becomes "_", and other characters outside letters, digits, "." and "_" are dropped. A
  // leading digit or dot gets "_" in front, but ".notdef" and ".null" are exempt. A name may end
  // up empty, as "é" does.
  const struct {
    const char* Name;
    const char* Sanitized;
  } cases[] = {{"1 bar", "_1_bar"},  {".alt", "_.alt"},  {"é", ""},           {"a-b+c", "abc"},
               {".notdef", ".notdef"}, {".null", ".null"}, {"nonmarkingreturn", "nonmarkingreturn"},
               {"A_B.sc", "A_B.sc"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(SanitizeGlyphName(c.Name), c.Sanitized) << c.Name;
  EXPECT_EQ(SanitizeGlyphName(std::string(63, 'a')), std::string(63, 'a'));
  EXPECT_EQ(SanitizeGlyphName(std::string(70, 'a')), std::string(63, 'a'));
  // The added "_" counts towards the limit: 2 + 61 = 63 characters.
  EXPECT_EQ(SanitizeGlyphName("1" + std::string(70, 'a')), "_1" + std::string(61, 'a'));

  std::string base = "unchanged";
  int32_t number = -1;
  EXPECT_TRUE(SplitNumericSuffix("a.001", base, number));
  EXPECT_EQ(base, "a");
  EXPECT_EQ(number, 1);
  EXPECT_TRUE(SplitNumericSuffix("f_i.120", base, number));
  EXPECT_EQ(base, "f_i");
  EXPECT_EQ(number, 120);
  // The suffix has to be a dot and three digits with a value above zero, so "a.000" and "a.1" both
  // fail.
  for (const char* name : {"a.000", "a.1", ".01", "a.alt", "a.-01", "a001"}) {
    EXPECT_FALSE(SplitNumericSuffix(name, base, number)) << name;
  }
  // A refused name leaves the outputs alone: this is still the base from "f_i.120".
  EXPECT_EQ(base, "f_i");
}

TEST(GlyphNameRulesText, PostScriptAndFileNames) {
  // Hyphens inside either part are removed, so the one that remains separates family from style.
  EXPECT_EQ(MakePostScriptName("My-Font", "Bold Italic"), "MyFont-BoldItalic");
  EXPECT_EQ(MakePostScriptName("My Font", ""), "MyFont");
  EXPECT_EQ(MakePostScriptName("Café (Test)", "Re-gular"), "Caf?Test-Regular");
  EXPECT_EQ(RemoveHyphens("a-b--c"), "abc");
  // One "?" stands for each code point, not for each byte: the emoji takes four bytes in UTF-8.
  EXPECT_EQ(ToAsciiText("aé😀b"), "a??b");
  EXPECT_EQ(SanitizePostScriptName("a%b(c)d/e<f>g[h]i{j}k l\x7f"), "abcdefghijkl");
  EXPECT_EQ(CollapseToPrintableAscii("  a \t\r\n b\x01" "c é d\x7f  "), "a b c d");
  EXPECT_EQ(SanitizeFileName("  a\"b*c/d:e<f>g?h\\i|j  "), "abcdefghij");
  // Trimming has to follow the removal of the quotes, since that exposes further blanks around the
  // x.
  EXPECT_EQ(SanitizeFileName(" \"x \" "), "x");
  EXPECT_EQ(SanitizeFileName(" ?* "), "file");
}

// A PostScript name has 33..126 without % ( ) / < > [ ] { }, and 63
// characters at most.
bool IsValidPostScriptName(const std::string& aName) {
  if (aName.empty() || aName.size() > 63) return false;
  // Bytes of 0x80 and up fail either way: below 33 where char is signed, above 126 where it is
  // not.
  for (const char c : aName)
    if (c < 33 || c > 126 || std::string_view("%()/<>[]{}").find(c) != std::string_view::npos) return false;
  return true;
}

TEST(GlyphNameRulesText, NamesOfOtherScriptsGetPostScriptNamesOfTheirOwn) {
  struct TCase {
    const char* Family;
    const char* Style;
    const char* Expected;
  };
  const TCase cases[] = {
      // Names with Latin letters (accented ones among them) keep their names.
      {"Caf\u00e9 \u0428", "Regular", "Caf?" "?-Regular"},
      {"\u00c9t\u00e9", "", "?t?"},
      {"My Font", "Bold", "MyFont-Bold"},
      {"123 (4)", "Regular", "1234-Regular"},
      // Names of other scripts are spelt by their code points, blanks left out.
      {"\u0428\u0440\u0438\u0444\u0442", "Regular", "uni04280440043804440442-Regular"},
      {"\u0428\u0440\u0438\u0444\u0434", "Regular", "uni04280440043804440434-Regular"},
      {"\u624b\u66f8\u304d 2", "", "uni624B66F8304D0032"},
      {"\u03a9-\u03b1", "\u0388\u03bd\u03c4\u03bf\u03bd\u03b7", "uni03A903B1-uni038803BD03C403BF03BD03B7"},
      {"My Font", "\u0416\u0438\u0440\u043d\u044b\u0439", "MyFont-uni041604380440043D044B0439"},
      {"\U0001F58A\u270D", "Regular", "uniD83DDD8A270D-Regular"},
  };
  for (const TCase& c : cases) {
    const std::string name = MakePostScriptName(c.Family, c.Style);
    EXPECT_EQ(name, c.Expected) << c.Family << " " << c.Style;
    EXPECT_TRUE(IsValidPostScriptName(name)) << name;
  }
  // Long names of one length that differ only past the 63 characters: a
  // digest of the whole name keeps them apart, within the limit.
  std::string first, second;
  for (int i = 0; i < 30; ++i) first += "\u0428";
  // Copied before first gets its own ending, so the two differ only in the last of 31 code points.
  // Spelt out, each would take 3 + 31 * 4 = 127 characters.
  second = first + "\u0431";
  first += "\u0430";
  // The last style is long itself: 3 + 12 * 4 = 51 characters, which with the hyphen leaves 11 for
  // the family.
  for (const char* style : {"", "Regular", "\u0416\u0438\u0440\u043d\u044b\u0439\u041a\u0443\u0440\u0441\u0438\u0432"}) {
    const std::string a = MakePostScriptName(first, style);
    const std::string b = MakePostScriptName(second, style);
    EXPECT_NE(a, b) << style;
    EXPECT_TRUE(IsValidPostScriptName(a)) << a;
    EXPECT_TRUE(IsValidPostScriptName(b)) << b;
    EXPECT_EQ(a.substr(0, 7), "uni0428") << a;
  }
  // The family is what gets shortened; the style stays whole at the end.
  EXPECT_EQ(MakePostScriptName(first, "Regular").substr(MakePostScriptName(first, "Regular").size() - 8), "-Regular");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
