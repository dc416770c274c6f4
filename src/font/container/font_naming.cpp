// The font's names: which list stands for which name id, the name variables
// and their replacement, the derived names, and the tidying after a font
// file was read.
#include <array>
#include <string>
#include <string_view>

#include "font/container/font_container.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/text_helpers.h"
#include "rtl/datetime.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "runtime/services/system_utils.h"

namespace quillane {

namespace {

constexpr int32_t kEnglish = kDefaultLanguageId;
// The highest id GetSingleNameListByNameID knows. ReplaceNameVariables stops here, so a case added
// above 25 needs this raised as well.
constexpr int32_t kLastNameId = 25;
// Seconds from 1904-01-01 (font time stamps) to 1970-01-01.
constexpr int64_t kMacToUnixSeconds = 2082844800;

constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};

// Every occurrence of aVariable replaced by aValue, letters compared
// without regard to case. The variables are ASCII, so folding ASCII
// letters keeps every byte position.
std::string ReplaceIgnoringCase(const std::string& aText, std::string_view aVariable, const std::string& aValue) {
  const std::string text = UpperCase(aText);
  const std::string variable = UpperCase(aVariable);
  std::string result;
  size_t from = 0;
  for (size_t found = text.find(variable); found != std::string::npos; found = text.find(variable, from)) {
    result.append(aText, from, found - from);
    result += aValue;
    // The search goes on behind the variable in the source text, and the inserted value is not
    // searched. A value that contains its own variable therefore cannot cause an endless loop.
    from = found + variable.size();
  }
  result.append(aText, from, std::string::npos);
  return result;
}

// An entry that exists but is empty counts as missing, so the fallbacks below replace it too.
bool HasEnglish(const TSingleNameList& aList) { return !aList.DefaultName().empty(); }

// "Version 1.000;March 4, 2025;<app> <version> 64-bit" for the revision
// text and the local date of the modification time.
std::string VersionText(const std::string& aRevision, int64_t aModified) {
  // A time stamp of 3818534400 becomes 1735689600, the first second of 2025 in UTC. In a time zone
  // west of Greenwich the text then says December 31, 2024.
  const TDateTimeParts date = DecodeDateTime(UTCToLocal(UnixToDateTime(aModified - kMacToUnixSeconds)));
  return "Version " + aRevision + ";" + kMonthNames[static_cast<size_t>(date.Month - 1)] + " " +
         std::to_string(date.Day) + ", " + std::to_string(date.Year) + ";" + TSystemUtils::AppName() + " " +
         TSystemUtils::AppVersion() + " 64-bit";
}

void SetOrDelete(TSingleNameList& aList, int32_t aLanguage, const std::string& aValue) {
  if (aValue.empty())
    aList.DeleteName(aLanguage);
  else
    aList.ForceName(aLanguage, aValue);
}

}  // namespace

// Ids for the whole font lead to the global metrics, the others to the default instance; 15 and
// ids above 25 give nullptr. The pointer goes to the list inside the font, so writing through it
// changes the font, even though the method is const.
TSingleNameList* TFontContainer::GetSingleNameListByNameID(int32_t aNameID) const {
  TGlobalMetrics& g = *fGlobalMetrics;
  switch (aNameID) {
    case 0: return &g.NameCopyright;
    case 7: return &g.NameTrademark;
    case 8: return &g.NameVendor;
    case 9: return &g.NameDesigner;
    case 10: return &g.NameDescription;
    case 11: return &g.NameVendorURL;
    case 12: return &g.NameDesignerURL;
    case 13: return &g.NameLicense;
    case 14: return &g.NameLicenseURL;
    // Ids 16 and 17 lead to FontName and fStyleName, not to the typographic names of the instance.
    // What is written by these ids does not reach fNameTypographicFamily or
    // fNameTypographicSubfamily.
    case 16: return &g.FontName;
    case 19: return &g.NameSample;
    case 23: return &g.NamePaletteBackgroundLight;
    case 24: return &g.NamePaletteBackgroundDark;
    case 25: return &g.NameVarPostScriptPrefix;
    default: break;
  }
  TVarInstance& i = *GetDefaultVarInstance();
  switch (aNameID) {
    case 1: return &i.fNameFontFamily;
    case 2: return &i.fNameFontSubfamily;
    case 3: return &i.fNameUniqueFontID;
    case 4: return &i.fNameFullFontName;
    case 5: return &i.fNameVersion;
    case 6: return &i.fNamePostScript;
    case 17: return &i.fStyleName;
    case 18: return &i.fNameCompatibleFull;
    case 20: return &i.fNamePostScriptCIDFindfontName;
    case 21: return &i.fNameWWSFamily;
    case 22: return &i.fNameWWSSubfamily;
    default: return nullptr;
  }
}

void TFontContainer::AssignNameValuesByID(TSingleNameList& aSingleNameList, int32_t aNameID) const {
  // With an unknown id the target list keeps its content; it is not cleared.
  if (const TSingleNameList* list = GetSingleNameListByNameID(aNameID)) aSingleNameList.Assign(*list);
}

void TFontContainer::ForceNamingRecord(int32_t aLanguageID, int32_t aNameID, const std::string& aContent) {
  if (TSingleNameList* list = GetSingleNameListByNameID(aNameID)) list->ForceName(aLanguageID, aContent);
}

std::string TFontContainer::GetSingleNameOutput(const TVarInstance* aVarInstance, const TSingleName& aSingleName,
                                                uint16_t /*aNameID*/) const {
  const TGlobalMetrics& g = *fGlobalMetrics;
  const int32_t language = aSingleName.Language;
  std::string text = aSingleName.Value;
  const auto replace = [&text](std::string_view aVariable, const std::string& aValue) {
    text = ReplaceIgnoringCase(text, aVariable, aValue);
  };
  replace("<Year>", std::to_string(DecodeDateTime(Now()).Year));
  replace("<Family>", g.FontName.DefaultName());
  replace("<Copyright>", g.NameCopyright.DefaultName());
  replace("<Trademark>", g.NameTrademark.DefaultName());
  replace("<License Agreement>", g.NameLicense.DefaultName());
  replace("<License Agreement URL>", g.NameLicenseURL.DefaultName());
  replace("<Vendor>", g.NameVendor.DefaultName());
  replace("<Vendor URL>", g.NameVendorURL.DefaultName());
  replace("<Designer>", g.NameDesigner.DefaultName());
  replace("<Designer URL>", g.NameDesignerURL.DefaultName());
  replace("<Family Localized>", g.FontName.NameByLanguage(language));
  // Without an instance the variables below stay in the text unreplaced.
  if (aVarInstance == nullptr) return text;
  const TVarInstance& i = *aVarInstance;
  replace("<Style>", i.fStyleName.DefaultName());
  replace("<Typographic Family>", i.fNameTypographicFamily.DefaultName());
  replace("<Typographic Subfamily>", i.fNameTypographicSubfamily.DefaultName());
  replace("<Style Map Family>", i.fNameFontFamily.DefaultName());
  replace("<Style Map Subfamily>", i.fNameFontSubfamily.DefaultName());
  replace("<Full Font>", i.fNameFullFontName.DefaultName());
  replace("<Version>", i.fNameVersion.DefaultName());
  replace("<Unique Font ID>", i.fNameUniqueFontID.DefaultName());
  replace("<PostScript>", i.fNamePostScript.DefaultName());
  replace("<Style Localized>", i.fStyleName.NameByLanguage(language));
  replace("<Full Font Localized>", i.fNameFullFontName.NameByLanguage(language));
  return text;
}

void TFontContainer::ReplaceNameVariables() {
  const TVarInstance* instance = GetDefaultVarInstance();
  for (int32_t id = 0; id <= kLastNameId; ++id) {
    TSingleNameList* list = GetSingleNameListByNameID(id);
    if (list == nullptr) continue;
    for (int32_t k = 0; k < list->Count(); ++k) {
      TSingleName& entry = list->Get(k);
      entry.Value = GetSingleNameOutput(instance, entry, static_cast<uint16_t>(id));
    }
  }
}

// Fills in the names that follow from family and style. aFamilyNames rebuilds the typographic and
// style-map names, aExtendedNames the PostScript, full, unique and version names; without a flag,
// existing names of that group are kept and only some missing ones are added. The family names
// come first, since the language list is collected from them.
void TFontContainer::AutoCalcNaming(bool aAsVariable, bool aFamilyNames, bool aExtendedNames) {
  TSingleNameList& F = fGlobalMetrics->FontName;
  if (!HasEnglish(F)) F.SetDefaultName("Font");
  TVarInstance& I = *GetDefaultVarInstance();
  TSingleNameList& S = I.fStyleName;
  TSingleNameList& TF = I.fNameTypographicFamily;
  TSingleNameList& TS = I.fNameTypographicSubfamily;
  TSingleNameList& MF = I.fNameFontFamily;
  TSingleNameList& MS = I.fNameFontSubfamily;
  TSingleNameList& FN = I.fNameFullFontName;
  TSingleNameList& PS = I.fNamePostScript;
  TSingleNameList& UID = I.fNameUniqueFontID;
  TSingleNameList& VER = I.fNameVersion;
  // Read before the lists are cleared below; the loop compares them with the new names to keep a
  // short form.
  const std::string oldFull = FN.DefaultName();
  const std::string oldPS = PS.DefaultName();

  if (aFamilyNames) {
    TF.Clear();
    TS.Clear();
    MF.Clear();
    MS.Clear();
  } else if (!aAsVariable && HasEnglish(TF) && HasEnglish(TS)) {
    // When nothing is rebuilt, the typographic names of a static font take precedence over family
    // and style, but only if both are there, so that the pair stays consistent.
    F.Assign(TF);
    S.Assign(TS);
  }
  // Empty entries go before the languages are collected, so that a language without any text does
  // not get names of its own.
  for (TSingleNameList* list : {&F, &S, &MF, &MS, &TF, &TS, &PS, &FN, &UID, &VER}) list->ClearEmpty();
  if (aFamilyNames) {
    // A name of blanks only passes HasEnglish, so it is trimmed and tested again here.
    if (Trim(F.DefaultName()).empty()) F.SetDefaultName("Font");
    if (Trim(S.DefaultName()).empty()) S.SetDefaultName("Regular");
  }
  // The family and style are the typographic names when none are set. A
  // style-map family of its own ("DejaVu Sans Light" beside "DejaVu Sans",
  // as an imported font's name 1 beside its name 16) does not stand for
  // them: without them the export would write name 1 alone, and readers
  // would lose the typographic family. The writer leaves out a typographic
  // name that repeats its style-map name.
  if (!HasEnglish(TF)) TF.Assign(F);
  if (!HasEnglish(TS)) TS.Assign(S);

  const std::string rev = fGlobalMetrics->FontRevision.ToFontVersionString();
  const std::string versionText = VersionText(rev, fGlobalMetrics->Modified);
  if (aExtendedNames) {
    PS.Clear();
    FN.Clear();
    UID.Clear();
    VER.Clear();
  }
  TIntegerList languages;
  for (const TSingleNameList* list : {&F, &S, &TF, &TS, &MF, &MS}) list->CollectLanguages(languages);

  if (!aExtendedNames) {
    // "Font" and "Regular" give the full name "Font Regular" and, at revision 1.000, the unique
    // name "Font Regular:Version 1.000".
    const std::string base = Trim(F.DefaultName()) + " " + Trim(S.DefaultName());
    if (!HasEnglish(FN)) FN.SetDefaultName(base);
    if (!HasEnglish(UID)) UID.SetDefaultName(base + ":Version " + rev);
  }

  const bool allowBold = I.fWeightClass == 700;
  const std::string fam = Trim(F.DefaultName());
  const std::string sty = Trim(S.DefaultName());
  std::string rest, word;
  SplitStyleFromFullName(sty, allowBold, rest, word);
  // The style is one the style-map names describe alone.
  const bool styleMapOnly = fam == Trim(fam + " " + rest) && sty == word;

  for (const int32_t L : languages) {
    std::string f = Trim(F.NameByLanguage(L));
    const std::string s = Trim(S.NameByLanguage(L));
    if (aFamilyNames) {
      std::string rest2, word2;
      if (L == kEnglish) {
        SplitStyleFromFullName(s, allowBold, rest2, word2);
      } else {
        // Only the English style is split. A style in another language goes whole into the
        // style-map subfamily, and the family gets no addition.
        word2 = s;
      }
      const std::string mapFamily = f.empty() ? std::string() : Trim(f + " " + rest2);
      // Decided once from the English names and applied to every language, so that no language
      // keeps typographic names the others lack. Otherwise, with the "Light Italic" split above,
      // the style map gets "Font Light" and "Italic", and the typographic names stay "Font" and
      // "Light Italic".
      if (styleMapOnly) {
        TF.DeleteName(L);
        TS.DeleteName(L);
      } else {
        if (!f.empty()) TF.ForceName(L, f);
        if (!s.empty()) TS.ForceName(L, s);
      }
      // A language without a family has an empty mapFamily, so its style-map family is deleted
      // rather than left with a bare style.
      SetOrDelete(MF, L, mapFamily);
      SetOrDelete(MS, L, word2);
    }
    if (aExtendedNames) {
      if (f.empty()) f = fam;
      const std::string full = f + " " + s;
      if (L == kEnglish) {
        // A regular font whose old PostScript name was made from the family alone keeps it and
        // does not gain the style. The full name follows the same rule: an old "Font" stays, where
        // "Font Regular" would be derived. The unique name has the style in both cases.
        PS.SetDefaultName(oldPS == MakePostScriptName(f, "") && s == "Regular" ? oldPS : MakePostScriptName(f, s));
        FN.SetDefaultName(oldFull == f && s == "Regular" ? oldFull : full);
        UID.SetDefaultName(full + ":Version " + rev);
        VER.SetDefaultName(versionText);
      } else {
        PS.DeleteName(L);
        FN.DeleteName(L);
        UID.DeleteName(L);
      }
    }
  }
}

// Turns the names read from a file into the form used here: family and style stand in their own
// lists, and a style-map name that merely repeats one of them is cleared. Each fallback must run
// before the comparison after it; a font with only name 1 would otherwise lose its family.
void TFontContainer::FixFontNames() {
  TVarInstance& I = *GetDefaultVarInstance();
  TSingleNameList& family = fGlobalMetrics->FontName;
  if (!HasEnglish(family)) family.Assign(I.fNameFontFamily);
  if (family.Same(I.fNameFontFamily)) I.fNameFontFamily.Clear();
  if (!HasEnglish(I.fStyleName)) I.fStyleName.Assign(I.fNameFontSubfamily);
  if (I.fStyleName.Same(I.fNameFontSubfamily)) I.fNameFontSubfamily.Clear();
  // The default master takes the style as its name, so this has to follow the fallback for the
  // style.
  if (TFontMaster* master = fFontMasters->DefaultMaster()) master->SetName(I.fStyleName.DefaultName());
}

bool TFontContainer::ExcludeSubfamily(const std::string& aSubfamily, bool /*aAsVariable*/) {
  // The comparison is exact: "regular" in lower case is not excluded.
  return aSubfamily.empty() || aSubfamily == "Regular";
}

void TFontContainer::SetFontTestName(const std::string& aFontName) {
  TVarInstance& I = *GetDefaultVarInstance();
  fGlobalMetrics->FontName.SetDefaultName(aFontName);
  // The family names of the instance would otherwise go on naming the font:
  // the family is derived from the test name alone.
  I.fNameFontFamily.Clear();
  I.fNameTypographicFamily.Clear();
  I.fNameFullFontName.SetDefaultName(aFontName);
  // The test name goes in as it stands, without MakePostScriptName, so it should already be fit
  // for a PostScript name.
  I.fNamePostScript.SetDefaultName(aFontName);
}

std::string TFontContainer::CalcFileName() const {
  // Built from the current family and style and not from the stored PostScript name, which may
  // differ.
  return MakePostScriptName(fGlobalMetrics->FontName.DefaultName(), GetDefaultVarInstance()->fStyleName.DefaultName());
}

std::string TFontContainer::DisplayName() const {
  std::string result = Trim(fGlobalMetrics->FontName.DefaultName());
  const std::string style = GetDefaultVarInstance()->fStyleName.DefaultName();
  // An empty style adds no blank: a font without family and style is "Font".
  if (!IsVariable() && style != "Regular" && !Trim(style).empty()) result += " " + Trim(style);
  return result.empty() ? "Font" : result;
}

}  // namespace quillane
