/*
 * Checks layout tags, the registries of scripts, languages and features, and the feature list. A
 * text is padded with blanks to four characters and packed into a 32-bit number, which is the key
 * for name lookups, script merging and the grouping of features. Feature lists keep the order of
 * adding; AddFeature refuses duplicates, while loading from text keeps them.
 */
#include "font/primitives/opentype_registries.h"

#include <gtest/gtest.h>

#include <set>

#include "font/primitives/font_records.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(OpenTypeTags, TextsAndByteOrder) {
  uint32_t tag = 1;
  EXPECT_TRUE(StringToTag("kern", tag));
  // The letters k, e, r, n are 0x6B, 0x65, 0x72, 0x6E, with the first in the lowest byte.
  EXPECT_EQ(tag, 0x6E72656Bu);
  EXPECT_TRUE(StringToTag("yi", tag));
  EXPECT_EQ(LayoutTagBytes(tag), "yi  ");
  // Too long, empty, nothing but blanks, a control character, a character outside ASCII, and DEL.
  // The tag still holds yi before the first of them, so the reset to 0 shows.
  for (const char* bad : {"abcde", "", "    ", "\t", "caf\xC3\xA9", "a\x7F"}) {
    EXPECT_FALSE(StringToTag(bad, tag)) << bad;
    EXPECT_EQ(tag, 0u);
  }
  TOpenTypeFeatureTagRec feature;
  EXPECT_TRUE(StringToFeatureTag(" a", feature));  // inner blanks are allowed
  EXPECT_EQ(feature.ToWideString(), " a  ");

  // Layout tags keep the first character in the lowest byte, sfnt table tags
  // in the highest.
  EXPECT_EQ(ScriptTag("arab").Signature, 0x62617261u);
  EXPECT_EQ(TagToLongWord(TTag("arab")), 0x61726162u);
  EXPECT_EQ(ScriptTag("arab").ToString(), "arab");
  EXPECT_EQ(TOpenTypeLanguageTag(0).ToAnsiString(), "DFLT");
  EXPECT_EQ(LanguageTag("ENG").ToAnsiString(), "ENG ");
}

TEST(OpenTypeRegistries, RowsAndOrder) {
  const auto& scripts = OpenTypeScriptRegistry();
  ASSERT_EQ(scripts.size(), 174u);
  EXPECT_EQ(scripts.front().Script, ScriptTag("adlm"));
  EXPECT_EQ(scripts.back().Script, ScriptTag("zanb"));
  int kanaRows = 0;
  for (const auto& row : scripts) kanaRows += row.Script == ScriptTag("kana");
  // Two rows share kana, so unlike a feature tag a script tag is no unique key; a lookup by tag
  // gives Hiragana.
  EXPECT_EQ(kanaRows, 2);

  const auto& languages = OpenTypeLanguageRegistry();
  ASSERT_EQ(languages.size(), 634u);
  EXPECT_EQ(languages.front().Language, LanguageTag("ABA"));
  EXPECT_EQ(languages.back().Language, LanguageTag("ZZA"));

  const auto& features = OpenTypeFeatureRegistry();
  ASSERT_EQ(features.size(), 250u);
  EXPECT_EQ(features.front().Feature, FeatureTag("aalt"));
  int deprecated = 0;
  for (const auto& row : features) deprecated += row.Deprecated;
  EXPECT_EQ(deprecated, 9);
  // The nine deprecated rows are the last ones, from 250 - 9 = 241 onwards; with the count of 9
  // above, none can stand earlier.
  for (size_t i = 241; i < 250; ++i) EXPECT_TRUE(features[i].Deprecated) << i;
  EXPECT_EQ(features.back().Feature, FeatureTag("vrot"));
  EXPECT_EQ(DefaultFeatureTags().size(), 32u);

  // Every row carries a well-formed tag and a name; feature tags are unique.
  std::set<uint32_t> featureTags;
  for (const auto& row : features) {
    uint32_t parsed = 0;
    // The padded text has to parse back to the same number, so a registered tag that breaks the
    // rules of StringToTag fails here.
    EXPECT_TRUE(StringToTag(row.Feature.ToWideString(), parsed) && parsed == row.Feature.Signature);
    EXPECT_FALSE(row.Description.empty());
    featureTags.insert(row.Feature.Signature);
  }
  EXPECT_EQ(featureTags.size(), 250u);
  for (const auto& row : scripts) EXPECT_TRUE(IsValidTagText(row.Script.ToString())) << row.Name;
  for (const auto& row : languages) {
    EXPECT_TRUE(IsValidTagText(row.Language.ToWideString())) << row.Name;
    EXPECT_FALSE(row.Name.empty());
  }
}

TEST(OpenTypeRegistries, ScriptNames) {
  EXPECT_EQ(GetScriptName(ScriptTag("kana")), "Hiragana");
  EXPECT_EQ(GetScriptName(ScriptTag("DFLT")), "Default");
  EXPECT_EQ(GetScriptName(ScriptTag("zzzz")), "Unknown");
  EXPECT_EQ(GetScriptName(ScriptTag("bng2")), "Bengali v.2");
  EXPECT_EQ(ScriptTagToTrimmedString(ScriptTag("lao")), "lao");
  EXPECT_TRUE(IsKnownScriptTag(ScriptTag("nko")));
  EXPECT_FALSE(IsKnownScript(ScriptTag("NKO")));
  EXPECT_EQ(ScriptTagToV2(ScriptTag("telu")), ScriptTag("tel2"));
  // A script without a v.2 tag comes back unchanged.
  EXPECT_EQ(ScriptTagToV2(ScriptTag("latn")), ScriptTag("latn"));

  const struct {
    const char* name;
    uint32_t value;
  } cases[] = {
      {"Old_Persian", ScriptTag("xpeo").Signature},  // an irregular name
      {"Devanagari", ScriptTag("dev2").Signature},   // Indic scripts in their v.2 form
      {"Bengali", ScriptTag("bng2").Signature},
      {"Latin", ScriptTag("latn").Signature},
      {"LATIN", ScriptTag("latn").Signature},  // case is ignored ...
      {"old_persian", 0},                      // ... but not for the irregular names
      {"Katakana", ScriptTag("kana").Signature},
      {"Nushu", ScriptTag("nshu").Signature},
      {"Phags_Pa", ScriptTag("phag").Signature},
      {"Common", kScriptCommon},
      {"Inherited", kScriptInherited},
      {"Cuneiform", kScriptNoOpenTypeTag},
      {"Unknown", kScriptNone},
  };
  for (const auto& c : cases) EXPECT_EQ(UnicodeScriptNameToTag(c.name), c.value) << c.name;
}

TEST(OpenTypeRegistries, ScriptsOfRuns) {
  const uint32_t latn = ScriptTag("latn").Signature, arab = ScriptTag("arab").Signature;
  // A neutral script gives way to a real one, two different real ones become mixed, and among the
  // neutral values Common wins over Inherited and Inherited over None.
  EXPECT_EQ(MergeScripts(kScriptCommon, latn), latn);
  EXPECT_EQ(MergeScripts(latn, arab), kScriptMixed);
  EXPECT_EQ(MergeScripts(kScriptInherited, kScriptNone), kScriptInherited);
  EXPECT_EQ(MergeScripts(kScriptCommon, kScriptInherited), kScriptCommon);
  // A script without an OpenType tag still counts as real, so it does not give way to latn.
  EXPECT_EQ(MergeScripts(kScriptNoOpenTypeTag, latn), kScriptMixed);
  EXPECT_EQ(MergeScripts(arab, arab), arab);
  EXPECT_TRUE(IsNeutralScript(kScriptInherited));
  EXPECT_FALSE(IsNeutralScript(kScriptNoOpenTypeTag));

  EXPECT_TRUE(IsRightToLeftScript(ScriptTag("nko")));
  EXPECT_FALSE(IsRightToLeftScript(ScriptTag("latn")));
  EXPECT_TRUE(IsComplexScript(ScriptTag("dev2")));
  // The v.2 form alone does not make a script complex.
  EXPECT_FALSE(IsComplexScript(ScriptTag("knd2")));
  // Filter 0 passes latn and stops hebr, 1 does the opposite, and 2 passes hebr as well.
  EXPECT_TRUE(ScriptPassesDirectionFilter(ScriptTag("latn"), 0));
  EXPECT_FALSE(ScriptPassesDirectionFilter(ScriptTag("hebr"), 0));
  EXPECT_TRUE(ScriptPassesDirectionFilter(ScriptTag("hebr"), 1));
  EXPECT_FALSE(ScriptPassesDirectionFilter(ScriptTag("latn"), 1));
  EXPECT_TRUE(ScriptPassesDirectionFilter(ScriptTag("hebr"), 2));
}

TEST(OpenTypeRegistries, LanguageNames) {
  EXPECT_EQ(GetLanguageName(TOpenTypeLanguageTag(0)), "Default");
  EXPECT_EQ(GetLanguageName(LanguageTag("ABA")), "Abaza");
  EXPECT_EQ(GetLanguageName(LanguageTag("ZHS")), "Chinese, Simplified");
  EXPECT_EQ(GetLanguageName(LanguageTag("DIV")), "Divehi");
  EXPECT_EQ(GetLanguageName(LanguageTag("XYZ")), "Unknown");
  EXPECT_EQ(LanguageTagToTrimmedString(TOpenTypeLanguageTag(0)), "DFLT");
  EXPECT_EQ(LanguageTagToTrimmedString(LanguageTag("HO")), "HO");
  for (const auto& row : OpenTypeLanguageRegistry()) {
    if (row.Language == LanguageTag("BMB")) {
      EXPECT_EQ(row.Name, "Bambara");
      // Not simply the name without blanks: it also takes in the alternative name.
      EXPECT_EQ(row.BlankFreeName, "BambaraBamanankan");
    }
    if (row.Language == LanguageTag("ORI")) {
      EXPECT_EQ(row.Name, "Odia");
      EXPECT_EQ(row.BlankFreeName, "OdiaFormerlyOriya");
    }
  }

  TOpenTypeLanguageTag corrected;
  EXPECT_TRUE(CorrectLanguageTagCase(LanguageTag("eng"), corrected));
  EXPECT_EQ(corrected, LanguageTag("ENG"));
  EXPECT_TRUE(CorrectLanguageTagCase(LanguageTag("Zhtm"), corrected));
  EXPECT_FALSE(CorrectLanguageTagCase(LanguageTag("ENG"), corrected));  // nothing changed
  // False has two meanings, nothing to correct and not registered. The upper-case form is written
  // in the second case too, so a caller has to go by the result and not by the content of
  // corrected.
  EXPECT_FALSE(CorrectLanguageTagCase(LanguageTag("xyz"), corrected));  // not registered
  EXPECT_EQ(corrected, LanguageTag("XYZ"));
}

TEST(OpenTypeRegistries, FeatureNames) {
  EXPECT_EQ(GetFeatureDescription(FeatureTag("zhcn")), "Simplified Chinese Forms (Deprecated)");
  EXPECT_EQ(GetFeatureDescription(FeatureTag("size")), "Optical size");
  // The variant number keeps its leading zero here, while the stylistic set below drops it.
  EXPECT_EQ(GetFeatureDescription(FeatureTag("cv07")), "Character Variants 07");
  EXPECT_EQ(GetFeatureDescription(FeatureTag("ss01")), "Stylistic Set 1");
  EXPECT_EQ(GetFeatureDescription(TOpenTypeFeatureTagRec(LayoutTagValue(std::string_view("x\x01yz", 4)))),
            "Unknown_x_yz");
  // Bytes above 0x7F are taken as Latin-1 characters: 0xE9 comes out as its two UTF-8 bytes, and
  // the control code 0x80 becomes an underscore like 0x01 above.
  EXPECT_EQ(GetFeatureDescription(FeatureTag("\xE9\x80xx")), "Unknown_\xC3\xA9_xx");

  const struct {
    const char* tag;
    const char* shortName;
  } shortNames[] = {
      {"aalt", "AccessAllAlternates"}, {"fin2", "TerminalForms2"},
      {"cv01", "CharacterVariants01"}, {"ccmp", "GlyphCompositionDecomposition"},
      {"ltra", "LeftToRightAlternates"}, {"hojo", "HojoKanjiForms"},
      {"trak", "Tracking_Deprecated"}, {"ab", "Unknown_ab"},
  };
  for (const auto& c : shortNames) EXPECT_EQ(GetFeatureShortName(FeatureTag(c.tag)), c.shortName) << c.tag;

  EXPECT_EQ(FeatureTag("ss20").TagIndex(), 20);
  EXPECT_EQ(FeatureTag("cv99").TagIndex(), 99);
  EXPECT_EQ(FeatureTag("liga").TagIndex(), -1);
  EXPECT_EQ(FeatureTag("size").FeatureParamGroup(), fpgOpticalSize);
  EXPECT_EQ(FeatureTag("ss03").FeatureParamGroup(), fpgStylisticSet);
  EXPECT_EQ(FeatureTag("cv42").FeatureParamGroup(), fpgCharacterVariants);
  // The prefix ss needs digits behind it, and the digits of jp90 would need the prefix ss or cv.
  EXPECT_EQ(FeatureTag("ssty").FeatureParamGroup(), fpgUndefined);
  EXPECT_EQ(FeatureTag("jp90").FeatureParamGroup(), fpgUndefined);

  EXPECT_TRUE(IsDefaultFeature(FeatureTag("kern")));
  EXPECT_FALSE(IsDefaultFeature(FeatureTag("smcp")));
  EXPECT_TRUE(IsDeprecatedFeature(FeatureTag("vrot")));
  EXPECT_FALSE(IsDeprecatedFeature(FeatureTag("liga")));
  EXPECT_FALSE(IsDeprecatedFeature(FeatureTag("zzzz")));
  EXPECT_TRUE(IsKnownFeatureTag(FeatureTag("chws")));
}

// The bar after each tag makes padding blanks visible in the expected texts.
std::string Texts(const TOpenTypeFeatureTagRecList& aList) {
  std::string text;
  for (const auto& tag : aList) text += tag.ToWideString() + "|";
  return text;
}

TEST(OpenTypeFeatureTagRecList, AddRemoveAndSets) {
  TOpenTypeFeatureTagRecList list;
  EXPECT_TRUE(list.AddFeature(LayoutTagValue("liga")));
  EXPECT_FALSE(list.AddFeature(LayoutTagValue("liga")));
  // The explicit length keeps the zero bytes in the tag; such a tag is refused.
  EXPECT_FALSE(list.AddFeature(TOpenTypeFeatureTagRec(LayoutTagValue(std::string_view("a\0\0\0", 4)))));
  // Adds palt together with kern.
  list.AddKernFeature();
  EXPECT_EQ(Texts(list), "liga|kern|palt|");
  EXPECT_TRUE(list.RemoveFeature(FeatureTag("kern")));
  EXPECT_FALSE(list.RemoveFeature(FeatureTag("kern")));

  TOpenTypeFeatureTagRecList other;
  other.AddFeature(LayoutTagValue("palt"));
  other.AddFeature(LayoutTagValue("smcp"));
  list.DoInclude(other);
  EXPECT_EQ(Texts(list), "liga|palt|smcp|");
  list.DoExclude(other);
  EXPECT_EQ(Texts(list), "liga|");
  // The list is both source and target here, so removal must not disturb the walk over the tags to
  // remove.
  list.DoExclude(list);
  EXPECT_EQ(list.Count(), 0);

  list.AddAllKnownFeatures();
  EXPECT_EQ(list.Count(), 250);
  EXPECT_EQ(list[20], FeatureTag("cv01"));
  other.AddDefaultFeatures();  // palt and smcp were there already
  // Two tags plus 32 defaults, less palt, which is in both, make 33. smcp is no default, and abvf
  // is the first one appended.
  EXPECT_EQ(other.Count(), 33);
  EXPECT_EQ(other[2], FeatureTag("abvf"));
}

TEST(OpenTypeFeatureTagRecList, CommaText) {
  TOpenTypeFeatureTagRecList list;
  list.AddFeature(LayoutTagValue("zero"));
  // Replaces the earlier zero. Commas and blanks both separate items, quotes keep a blank inside
  // one, and abcde is too long for a tag.
  list.LoadFromString("kern,liga smcp, abcde,\"ab \",kern,,\"\"");
  EXPECT_EQ(Texts(list), "kern|liga|smcp|ab  |kern|");  // duplicates kept, bad items skipped
  // Padding blanks are written out, and blanks separate items, so the padded tag has to go in
  // quotes.
  EXPECT_EQ(list.SaveToString(), "kern,liga,smcp,\"ab  \",kern");
  TOpenTypeFeatureTagRecList copy;
  copy.LoadFromString(list.SaveToString());
  EXPECT_EQ(Texts(copy), Texts(list));

  list.LoadFromString("Liga,kern,aalt,LIGA,liga");
  // Liga, LIGA and liga compare equal, so it takes a stable sort to give this order.
  list.SortByTag();
  EXPECT_EQ(Texts(list), "aalt|kern|Liga|LIGA|liga|");  // case ignored, ties keep their order
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
