// The font's names: the derived style-map, typographic and extended names,
// name variables, the tidying after reading a font, and the small helpers.
#include <gtest/gtest.h>

#include <string>

#include "font/container/font_container.h"
#include "font/variation/font_masters.h"
#include "font/variation/var_instances.h"
#include "rtl/datetime.h"
#include "rtl/sysutils.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Windows language id; SetDefaultName writes under 1033, as the expected texts show.
constexpr int32_t kGerman = 1031;

// A new font (Init) with the English family "Family".
struct TNamedFont {
  // Init has to come first: it names the font "New Font" itself, and the family set here replaces
  // that.
  TNamedFont() {
    Font.Init(false, 0);
    Font.GlobalMetrics().FontName.SetDefaultName("Family");
  }
  TVarInstance& Instance() { return *Font.GetDefaultVarInstance(); }
  TFontContainer Font;
};

// Writes the entries as "language:value" in list order, so one comparison also catches extra
// languages. An empty list gives "", while an entry with empty text still gives "1033:".
std::string Names(const TSingleNameList& aList) {
  std::string text;
  for (int32_t i = 0; i < aList.Count(); ++i)
    text += (text.empty() ? "" : " ") + std::to_string(aList.Get(i).Language) + ":" + aList.Get(i).Value;
  return text;
}

// The style-map family takes up the part of the style that the style-map subfamily cannot express;
// the typographic pair then keeps the undivided names. "Light Italic" splits into "Family Light"
// and "Italic". "Bold" stays a subfamily at weight class 700 but moves into the family at 600.
TEST(FontNaming, FamilyNamesFollowTheStyleAndTheWeightClass) {
  const struct {
    const char* Style;
    int32_t Weight;
    const char* MF;
    const char* MS;
    const char* TF;
    const char* TS;
  } cases[] = {
      {"Regular", 400, "1033:Family", "1033:Regular", "", ""},
      {"Bold", 600, "1033:Family Bold", "1033:Regular", "1033:Family", "1033:Bold"},
      {"Bold", 700, "1033:Family", "1033:Bold", "", ""},
      {"Light Italic", 400, "1033:Family Light", "1033:Italic", "1033:Family", "1033:Light Italic"},
      // The suffix test ignores word boundaries.
      {"SemiBold", 700, "1033:Family Semi", "1033:Bold", "1033:Family", "1033:SemiBold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Style) + " " + std::to_string(c.Weight));
    TNamedFont f;
    f.Instance().fStyleName.SetDefaultName(c.Style);
    f.Instance().fWeightClass = c.Weight;
    // Rows that expect no typographic family pass only if the calculation empties an older value.
    f.Instance().fNameTypographicFamily.SetDefaultName("stale");
    // The flags mean, in this order, a variable font, the family names and the extended names.
    f.Font.AutoCalcNaming(false, true, false);
    EXPECT_EQ(Names(f.Instance().fNameFontFamily), c.MF);
    EXPECT_EQ(Names(f.Instance().fNameFontSubfamily), c.MS);
    EXPECT_EQ(Names(f.Instance().fNameTypographicFamily), c.TF);
    EXPECT_EQ(Names(f.Instance().fNameTypographicSubfamily), c.TS);
  }
}

TEST(FontNaming, ASecondLanguageKeepsItsOwnStyleWords) {
  for (const char* english : {"Regular", "Light"}) {
    SCOPED_TRACE(english);
    TNamedFont f;
    f.Font.GlobalMetrics().FontName.ForceName(kGerman, "Familie");
    f.Instance().fStyleName.SetDefaultName(english);
    f.Instance().fStyleName.ForceName(kGerman, "Fett");
    f.Font.AutoCalcNaming(false, true, false);
    EXPECT_EQ(f.Instance().fNameFontFamily.NameByLanguage(kGerman), "Familie");
    // "Fett" is carried over whole; no part of it moves into the German family.
    EXPECT_EQ(f.Instance().fNameFontSubfamily.NameByLanguage(kGerman), "Fett");
    // Typographic names only where the style-map names do not say it all.
    const bool styleMapOnly = std::string(english) == "Regular";
    // Only the English style differs between the rounds, so it decides for German too: "Regular"
    // leaves these names empty, "Light" fills them, with the same German style-map names both
    // times.
    EXPECT_EQ(f.Instance().fNameTypographicFamily.NameByLanguage(kGerman), styleMapOnly ? "" : "Familie");
    EXPECT_EQ(f.Instance().fNameTypographicSubfamily.NameByLanguage(kGerman), styleMapOnly ? "" : "Fett");
  }
}

TEST(FontNaming, ExtendedNamesComeFromFamilyStyleRevisionAndDate) {
  TNamedFont f;
  TGlobalMetrics& g = f.Font.GlobalMetrics();
  g.FontName.SetDefaultName("My Font");
  f.Instance().fStyleName.SetDefaultName("Bold");
  // This German entry must be gone afterwards, because the extended names replace the whole list
  // and not just its default entry.
  f.Instance().fNameFullFontName.ForceName(kGerman, "Meine Schrift Fett");
  g.FontRevision.Major = 1;
  // The minor part counts in 65536ths, so 32768 is one half and the revision prints as 1.500.
  g.FontRevision.Minor = 32768;
  // Noon of 4 March 2025 on the local clock.
  g.Modified = DateTimeToUnix(LocalToUTC(EncodeDateTime(2025, 3, 4, 12))) + 2082844800;
  f.Font.AutoCalcNaming(false, true, true);
  EXPECT_EQ(Names(f.Instance().fNameFullFontName), "1033:My Font Bold");
  EXPECT_EQ(Names(f.Instance().fNamePostScript), "1033:MyFont-Bold");
  EXPECT_EQ(Names(f.Instance().fNameUniqueFontID), "1033:My Font Bold:Version 1.500");
  const std::string version = f.Instance().fNameVersion.DefaultName();
  // Searching back from position 0 makes this a prefix test. The text between the date and the
  // final seven characters is left open.
  EXPECT_EQ(version.rfind("Version 1.500;March 4, 2025;", 0), 0u) << version;
  EXPECT_EQ(version.substr(version.size() - 7), " 64-bit");

  // The thousandths never pass 999.
  g.FontRevision.Minor = 65535;
  // 65535 / 65536 is 999.98 thousandths, which plain rounding would carry to 1000. The second run
  // also overwrites the names of the first.
  f.Font.AutoCalcNaming(false, true, true);
  EXPECT_EQ(f.Instance().fNameUniqueFontID.DefaultName(), "My Font Bold:Version 1.999");
}

// Without the extended names, a font that lacks a full name or a unique id
// (or a typographic subfamily) gets them from its family and style; those it
// has stay. As a variable font, the style is its default instance's name.
TEST(FontNaming, MissingFullNameUniqueIdAndSubfamilyComeFromFamilyAndStyle) {
  // The extended names stay off in each row, so existing names count: empty text is treated as
  // missing, while "Own Full" and "Own Id" survive.
  const struct {
    bool Variable;
    bool FamilyNames;
    const char* Full;
    const char* UniqueId;
    const char* ExpectedFull;
    const char* ExpectedUniqueId;
  } cases[] = {
      {false, false, "", "", "My Font Light", "My Font Light:Version 2.000"},
      {false, true, "", "", "My Font Light", "My Font Light:Version 2.000"},
      {true, false, "", "", "My Font Light", "My Font Light:Version 2.000"},
      {false, false, "Own Full", "Own Id", "Own Full", "Own Id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Full) + (c.Variable ? " variable" : "") + (c.FamilyNames ? " family names" : ""));
    TNamedFont f;
    f.Font.GlobalMetrics().FontName.SetDefaultName("My Font");
    f.Font.GlobalMetrics().FontRevision.Major = 2;
    f.Font.GlobalMetrics().FontRevision.Minor = 0;
    f.Instance().fStyleName.SetDefaultName("Light");
    // Cleared so that the subfamily has to come from the style "Light" under each combination of
    // flags.
    f.Instance().fNameTypographicSubfamily.Clear();
    f.Instance().fNameFullFontName.SetDefaultName(c.Full);
    f.Instance().fNameUniqueFontID.SetDefaultName(c.UniqueId);
    f.Font.AutoCalcNaming(c.Variable, c.FamilyNames, false);
    EXPECT_EQ(f.Instance().fNameFullFontName.DefaultName(), c.ExpectedFull);
    EXPECT_EQ(f.Instance().fNameUniqueFontID.DefaultName(), c.ExpectedUniqueId);
    EXPECT_EQ(Names(f.Instance().fNameTypographicSubfamily), "1033:Light");
  }
}

// In the first row the old names are the family alone, with and without its space, and that is
// accepted for Regular. An empty or unrelated old name is rebuilt with the style, and for Bold
// even matching names are.
TEST(FontNaming, OldPostScriptAndFullNamesStayOnlyForTheRegularStyle) {
  const struct {
    const char* Style;
    const char* OldPS;
    const char* OldFull;
    const char* PS;
    const char* Full;
  } cases[] = {
      {"Regular", "MyFont", "My Font", "MyFont", "My Font"},
      {"Regular", "", "Other", "MyFont-Regular", "My Font Regular"},
      {"Bold", "MyFont", "My Font", "MyFont-Bold", "My Font Bold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Style) + " " + c.OldPS);
    TNamedFont f;
    f.Font.GlobalMetrics().FontName.SetDefaultName("My Font");
    f.Instance().fStyleName.SetDefaultName(c.Style);
    f.Instance().fNamePostScript.SetDefaultName(c.OldPS);
    f.Instance().fNameFullFontName.SetDefaultName(c.OldFull);
    f.Font.AutoCalcNaming(false, true, true);
    EXPECT_EQ(f.Instance().fNamePostScript.DefaultName(), c.PS);
    EXPECT_EQ(f.Instance().fNameFullFontName.DefaultName(), c.Full);
  }
}

TEST(FontNaming, ATestNameStaysAsItIsWithoutTheExtendedNames) {
  for (const bool extended : {false, true}) {
    TNamedFont f;
    f.Instance().fStyleName.SetDefaultName("Light Italic");
    f.Font.SetFontTestName("My Test");
    f.Font.AutoCalcNaming(false, true, extended);
    // Without the extended names the test name is used verbatim, space included and style left
    // out. With them it stands in for the family in the usual pattern.
    EXPECT_EQ(f.Instance().fNamePostScript.DefaultName(), extended ? "MyTest-LightItalic" : "My Test");
  }
}

TEST(FontNaming, ATestNameReplacesTheInstanceFamilies) {
  TNamedFont f;
  f.Instance().fNameFontFamily.SetDefaultName("Old Family");
  f.Instance().fNameTypographicFamily.SetDefaultName("Old Typographic");
  f.Font.SetFontTestName("A Test 5000001000");
  f.Font.AutoCalcNaming(false, false, false);
  // An emptied list passes as well as the test name; a surviving old family fails, although the
  // family names were not asked for.
  for (const TSingleNameList* list : {&f.Instance().fNameFontFamily, &f.Instance().fNameTypographicFamily})
    EXPECT_TRUE(list->DefaultName().empty() || list->DefaultName() == "A Test 5000001000") << list->DefaultName();
  EXPECT_EQ(f.Instance().fNameFullFontName.DefaultName(), "A Test 5000001000");
}

TEST(FontNaming, AnEmptyFamilyBecomesFont) {
  TFontContainer font;
  font.Init(false, 0);
  EXPECT_EQ(font.DisplayName(), "New Font");
  font.GlobalMetrics().FontName.Clear();
  EXPECT_EQ(font.DisplayName(), "Font");
  font.AutoCalcNaming(false, true, false);
  // Here the fallback is stored in the lists, and the full name is built from the stored words.
  EXPECT_EQ(font.GlobalMetrics().FontName.DefaultName(), "Font");
  EXPECT_EQ(font.GetDefaultVarInstance()->fStyleName.DefaultName(), "Regular");
  EXPECT_EQ(font.GetDefaultVarInstance()->fNameFullFontName.DefaultName(), "Font Regular");
  // The display name leaves out "Regular", which the full name above keeps.
  EXPECT_EQ(font.DisplayName(), "Font");
  // The blanks around the style are trimmed, or the result would hold a double space.
  font.GetDefaultVarInstance()->fStyleName.SetDefaultName(" Bold ");
  EXPECT_EQ(font.DisplayName(), "Font Bold");
}

TEST(FontNaming, VariablesAreReplacedInOrderWithoutRegardToCase) {
  TNamedFont f;
  TGlobalMetrics& g = f.Font.GlobalMetrics();
  const std::string year = std::to_string(DecodeDateTime(Now()).Year);
  g.NameVendor.SetDefaultName("Vendor Co");
  g.NameCopyright.SetDefaultName("(c) <Year> <Vendor>");
  f.Instance().fStyleName.SetDefaultName("Bold");
  f.Instance().fStyleName.ForceName(kGerman, "Fett");
  const TSingleName record{kGerman, "<year>|<Copyright>|<FAMILY> <style>|<Style Localized>"};
  // "<Year>" inserted through "<Copyright>" comes after its own turn.
  EXPECT_EQ(f.Font.GetSingleNameOutput(f.Font.GetDefaultVarInstance(), record, 0),
            year + "|(c) <Year> Vendor Co|Family Bold|Fett");
  // Without an instance its variables stay.
  EXPECT_EQ(f.Font.GetSingleNameOutput(nullptr, record, 0), year + "|(c) <Year> Vendor Co|Family <style>|<Style Localized>");

  // In place, by name id: the trademark (7) sees the replaced copyright (0).
  g.NameTrademark.SetDefaultName("<Copyright>");
  f.Font.ReplaceNameVariables();
  EXPECT_EQ(g.NameCopyright.DefaultName(), "(c) " + year + " Vendor Co");
  EXPECT_EQ(g.NameTrademark.DefaultName(), "(c) " + year + " Vendor Co");
}

TEST(FontNaming, NameIdsAndTheirLists) {
  TNamedFont f;
  // Ids 16 and 17 lead to the family and style from which other names are derived, not to the
  // instance's typographic lists.
  EXPECT_EQ(f.Font.GetSingleNameListByNameID(16), &f.Font.GlobalMetrics().FontName);
  EXPECT_EQ(f.Font.GetSingleNameListByNameID(17), &f.Instance().fStyleName);
  EXPECT_EQ(f.Font.GetSingleNameListByNameID(6), &f.Instance().fNamePostScript);
  for (const int32_t id : {-1, 15, 26}) EXPECT_EQ(f.Font.GetSingleNameListByNameID(id), nullptr) << id;
  f.Font.ForceNamingRecord(kGerman, 4, "Voll");
  f.Font.ForceNamingRecord(kGerman, 15, "ignored");
  TSingleNameList copy;
  copy.SetDefaultName("kept");
  // An id without a list leaves the target as it was; a valid one replaces it whole, so "kept"
  // disappears below.
  f.Font.AssignNameValuesByID(copy, 15);
  EXPECT_EQ(Names(copy), "1033:kept");
  f.Font.AssignNameValuesByID(copy, 4);
  EXPECT_EQ(Names(copy), "1031:Voll");
  EXPECT_TRUE(TFontContainer::ExcludeSubfamily("", false));
  EXPECT_TRUE(TFontContainer::ExcludeSubfamily("Regular", true));
  EXPECT_FALSE(TFontContainer::ExcludeSubfamily("regular", false));
  f.Instance().fStyleName.SetDefaultName("Bold Italic");
  f.Font.GlobalMetrics().FontName.SetDefaultName("My Font");
  EXPECT_EQ(f.Font.CalcFileName(), "MyFont-BoldItalic");
}

TEST(FontNaming, FixFontNamesEmptiesStyleMapListsThatRepeatTheFamily) {
  for (const bool withFamily : {true, false}) {
    SCOPED_TRACE(withFamily ? "names 1 and 16" : "name 1 only");
    TFontContainer font;
    font.Init(false, 0);
    TVarInstance& instance = *font.GetDefaultVarInstance();
    // Removes the "New Font" from Init, so that the second round really starts without a family.
    font.GlobalMetrics().FontName.Clear();
    if (withFamily) {
      font.GlobalMetrics().FontName.ForceName(kGerman, "Hand");
      font.GlobalMetrics().FontName.SetDefaultName("Hand");
    }
    instance.fNameFontFamily.SetDefaultName("Hand");
    instance.fNameFontFamily.ForceName(kGerman, "Hand");
    // With no style of its own, the instance has to take "Italic" from the style-map subfamily.
    instance.fStyleName.Clear();
    instance.fNameFontSubfamily.SetDefaultName("Italic");
    font.FixFontNames();
    // Both rounds end alike: a missing family is filled from the style-map family, German
    // included. German comes first even in the second round, where the English entry was set
    // first.
    EXPECT_EQ(Names(font.GlobalMetrics().FontName), "1031:Hand 1033:Hand");
    EXPECT_EQ(instance.fNameFontFamily.Count(), 0);
    EXPECT_EQ(instance.fStyleName.DefaultName(), "Italic");
    EXPECT_EQ(instance.fNameFontSubfamily.Count(), 0);
    EXPECT_EQ(font.FontMasters().DefaultMaster()->Name(), "Italic");
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
