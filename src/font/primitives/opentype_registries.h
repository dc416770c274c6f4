// The OpenType layout vocabulary: well-formed tag texts, the registries of
// script, language-system and feature tags with their display names, the
// scripts that run right to left or need complex positioning, the features
// applied by default, and the list of feature tags that dialogs and exports
// work with.
//
// Layout tags are four bytes in reading order. Seen as a 32-bit number (the
// Signature) the first character is the LOWEST byte: "arab" is 0x62617261.
// The sfnt table tags (TTag, TagToLongWord) put the first character in the
// highest byte; the two orders must not be mixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font/primitives/value_lists.h"

namespace quillane {

// The Signature of a tag text: its first 4 bytes, first byte lowest, padded
// with blanks.
constexpr uint32_t LayoutTagValue(std::string_view aText) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t c = i < aText.size() ? static_cast<uint8_t>(aText[i]) : uint8_t{' '};
    value |= uint32_t{c} << (8 * i);
  }
  return value;
}

// The four bytes of a layout tag Signature in reading order (an 8-bit
// string, NUL bytes included).
std::string LayoutTagBytes(uint32_t aSignature);
// The four bytes as text, each converted from the ANSI code page.
std::string LayoutTagText(uint32_t aSignature);
// The Signature of the tag a layout table stores: a NUL byte (which only a
// damaged font's tag holds) becomes a space. Records are ordered by it.
uint32_t StoredLayoutTag(uint32_t aSignature);

// ---- tags

// At most 4 characters, not blank after trimming, and only U+0020..U+007E.
bool IsValidTagText(std::string_view aText);
// For a valid text, the tag with its characters in the first bytes and
// blanks after them; false (and 0) for an invalid text.
bool StringToTag(std::string_view aText, uint32_t& aTag);

// ---- scripts

// Pseudo script values used where a script tag is expected for runs of
// text; none of them is a tag.
constexpr uint32_t kScriptNone = 0;
constexpr uint32_t kScriptCommon = 1;
constexpr uint32_t kScriptInherited = 2;
constexpr uint32_t kScriptNoOpenTypeTag = 4;  // a Unicode script without an OpenType tag
constexpr uint32_t kScriptMixed = 8;

struct TOpenTypeScriptTag {
  uint32_t Signature = 0;

  constexpr TOpenTypeScriptTag() = default;
  constexpr explicit TOpenTypeScriptTag(uint32_t aValue) : Signature(aValue) {}
  uint32_t Script() const { return Signature; }
  bool IsSame(uint32_t aValue) const { return Signature == aValue; }
  std::string ToAnsiString2() const { return LayoutTagBytes(Signature); }
  std::string ToString() const { return LayoutTagText(Signature); }
  bool operator==(const TOpenTypeScriptTag&) const = default;
};
constexpr TOpenTypeScriptTag ScriptTag(std::string_view aText) { return TOpenTypeScriptTag(LayoutTagValue(aText)); }

struct TOpenTypeScriptDesc {
  std::string Name;
  // The name without blanks and punctuation, each word starting with a
  // capital ("BengaliV2"); what Unicode script names are matched against.
  std::string BlankFreeName;
  TOpenTypeScriptTag Script;
};

// The 174 registry rows in their order (alphabetical by name as the
// registry lists them; kana occurs twice).
const std::vector<TOpenTypeScriptDesc>& OpenTypeScriptRegistry();

// The name of the first row with the tag; "Unknown" when none.
std::string GetScriptName(TOpenTypeScriptTag aTag);
std::string ScriptTagToTrimmedString(TOpenTypeScriptTag aTag);
bool IsKnownScriptTag(TOpenTypeScriptTag aTag);
bool IsKnownScript(TOpenTypeScriptTag aScriptTag);
// The tag of the second Indic shaping model for the ten Indic scripts
// (beng -> bng2, deva -> dev2, ...); any other tag unchanged.
TOpenTypeScriptTag ScriptTagToV2(TOpenTypeScriptTag aTag);
// The script tag for a Unicode script property name ("Old_Persian"): the
// registry row whose blank-free name equals the name without "_" (ASCII
// case ignored) in its v.2 form; else a few irregular names, 1 for
// "Common", 2 for "Inherited", 4 for scripts without a tag, 0 otherwise.
uint32_t UnicodeScriptNameToTag(std::string_view aName);
// True for the pseudo values 0 (none), 1 (Common) and 2 (Inherited).
bool IsNeutralScript(uint32_t aValue);
// The script of two neighbouring characters: 0 (none) gives way to
// anything, then 2 (Inherited), then 1 (Common); two different real scripts
// (4 counts as one) give 8.
uint32_t MergeScripts(uint32_t a, uint32_t b);
// arab, hebr, syrc, thaa, nko, mand, adlm, samr.
bool IsRightToLeftScript(TOpenTypeScriptTag aTag);
// arab, syrc, hebr, thaa, thai, deva, dev2, beng, telu, tel2.
bool IsComplexScript(TOpenTypeScriptTag aTag);
// Filter 0: only scripts that are not right to left; 1: only right-to-left
// scripts; any other value: every script.
bool ScriptPassesDirectionFilter(TOpenTypeScriptTag aTag, int32_t aFilter);

// ---- language systems

struct TOpenTypeLanguageTag {
  uint32_t Signature = 0;  // 0 is the default language system, "DFLT"

  constexpr TOpenTypeLanguageTag() = default;
  constexpr explicit TOpenTypeLanguageTag(uint32_t aValue) : Signature(aValue) {}
  uint32_t Language() const { return Signature; }
  bool IsSame(uint32_t aValue) const { return Signature == aValue; }
  // The four bytes, or "DFLT" for 0.
  std::string ToAnsiString() const;
  std::string ToWideString() const;
  bool operator==(const TOpenTypeLanguageTag&) const = default;
};
constexpr TOpenTypeLanguageTag LanguageTag(std::string_view aText) {
  return TOpenTypeLanguageTag(LayoutTagValue(aText));
}

struct TOpenTypeLanguageDesc {
  // The registry name without its parenthesised alternatives ("Bambara").
  std::string Name;
  // The whole registry name without blanks and punctuation, each word
  // starting with a capital ("BambaraBamanankan").
  std::string BlankFreeName;
  TOpenTypeLanguageTag Language;
};

// The 634 registry rows in their order (by tag; DIV occurs twice).
const std::vector<TOpenTypeLanguageDesc>& OpenTypeLanguageRegistry();

// "Default" for 0; the name of the first row with the tag; else "Unknown".
std::string GetLanguageName(TOpenTypeLanguageTag aTag);
// The tag's text ("DFLT" for 0) without trailing blanks.
std::string LanguageTagToTrimmedString(TOpenTypeLanguageTag aTag);
bool IsKnownLanguageTag(TOpenTypeLanguageTag aTag);
// aCorrected is the tag with the letters a..z of its bytes in upper case;
// true only when that changed the tag and the corrected tag is registered
// (trimmed texts compared).
bool CorrectLanguageTagCase(TOpenTypeLanguageTag aTag, TOpenTypeLanguageTag& aCorrected);

// ---- features

// The kind of FeatureParams a feature tag takes.
enum TFeatureParamGroup : uint8_t { fpgUndefined, fpgOpticalSize, fpgStylisticSet, fpgCharacterVariants };

struct TOpenTypeFeatureTagRec {
  uint32_t Signature = 0;

  constexpr TOpenTypeFeatureTagRec() = default;
  constexpr explicit TOpenTypeFeatureTagRec(uint32_t aValue) : Signature(aValue) {}
  uint32_t Feature() const { return Signature; }
  // "size": optical size; "ss" or "cv" and two digits: stylistic set or
  // character variants.
  TFeatureParamGroup FeatureParamGroup() const;
  // The number of the third and fourth characters (1 for ss01), -1 when
  // they are no number.
  int32_t TagIndex() const;
  std::string ToAnsiString() const { return LayoutTagBytes(Signature); }
  std::string ToWideString() const { return LayoutTagText(Signature); }
  bool operator==(const TOpenTypeFeatureTagRec&) const = default;
};
constexpr TOpenTypeFeatureTagRec FeatureTag(std::string_view aText) {
  return TOpenTypeFeatureTagRec(LayoutTagValue(aText));
}
// StringToTag for feature tags.
bool StringToFeatureTag(std::string_view aText, TOpenTypeFeatureTagRec& aTag);

struct TOpenTypeFeatureDesc {
  bool Deprecated = false;
  std::string Description;
  // The description without blanks and punctuation, each word starting
  // with a capital ("TerminalForms2").
  std::string ShortName;
  TOpenTypeFeatureTagRec Feature;
};

// The 250 registry rows: the registered features in their order, then the
// nine deprecated ones.
const std::vector<TOpenTypeFeatureDesc>& OpenTypeFeatureRegistry();
// The 32 features applied by default, in registry order.
const std::vector<TOpenTypeFeatureTagRec>& DefaultFeatureTags();

// The row's description (" (Deprecated)" appended for a deprecated row);
// for an unknown tag "Unknown_" and its four characters through SafeTagChar.
std::string GetFeatureDescription(TOpenTypeFeatureTagRec aTag);
// The row's short name ("_Deprecated" appended for a deprecated row); for
// an unknown tag "Unknown_" and the trimmed tag text.
std::string GetFeatureShortName(TOpenTypeFeatureTagRec aTag);
// The character of the byte for 0x20..0x7E and 0xA1..0xFF, "_" otherwise.
std::string SafeTagChar(uint8_t aByte);
std::string FeatureTagToTrimmedString(TOpenTypeFeatureTagRec aTag);
// False for a tag not in the registry.
bool IsDeprecatedFeature(TOpenTypeFeatureTagRec aTag);
bool IsKnownFeatureTag(TOpenTypeFeatureTagRec aTag);
bool IsDefaultFeature(TOpenTypeFeatureTagRec aTag);

// A list of feature tags.
class TOpenTypeFeatureTagRecList : public TValueList<TOpenTypeFeatureTagRec> {
 public:
  // Appends the tag when the list lacks it; true when appended.
  bool AddFeature(uint32_t aTag);
  // The record's text must pass StringToTag; an invalid one adds nothing.
  bool AddFeature(TOpenTypeFeatureTagRec aTag);
  // kern and palt.
  void AddKernFeature();
  // All 250 registry tags, in registry order.
  void AddAllKnownFeatures();
  void AddDefaultFeatures();
  // Removes the first occurrence; true when the tag was there.
  bool RemoveFeature(TOpenTypeFeatureTagRec aTag);
  void Assign(const TOpenTypeFeatureTagRecList& aSource);
  // Adds every tag of aSource the list lacks.
  void DoInclude(const TOpenTypeFeatureTagRecList& aSource);
  // Removes the first occurrence of every tag of aSource.
  void DoExclude(const TOpenTypeFeatureTagRecList& aSource);
  // Clears, splits the comma text (commas or blanks between items, double
  // quotes around items holding them) and appends every item StringToTag
  // accepts, duplicates included.
  void LoadFromString(std::string_view aText);
  // The four-character texts as comma text; a tag with a blank is quoted.
  std::string SaveToString() const;
  // By the tags' texts, ASCII case ignored; equal texts keep their order.
  void SortByTag();
};

}  // namespace quillane
