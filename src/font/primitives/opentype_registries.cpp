/*
 * Answers questions about OpenType script, language and feature tags from registries that are
 * built from static name rows on first use and only read afterwards. Lookups by tag compare the
 * 32-bit Signature, in which the first character is the lowest byte. Names are also folded into
 * blank-free forms, which is how a Unicode script name finds its tag. The feature list at the end
 * draws on the same feature registry, and its text input passes through StringToTag.
 */
#include "font/primitives/opentype_registries.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "font/primitives/opentype_registry_names.h"
#include "rtl/code_page_1252.h"
#include "rtl/string_list.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

// A rejected character both ends a word and disappears from the blank-free name, so a change here
// also changes which Unicode script names UnicodeScriptNameToTag can match.
bool IsWordCharacter(uint32_t aCodePoint) {
  if (aCodePoint < 0x80) {
    return (aCodePoint >= '0' && aCodePoint <= '9') || (aCodePoint >= 'A' && aCodePoint <= 'Z') ||
           (aCodePoint >= 'a' && aCodePoint <= 'z');
  }
  // Latin-1 punctuation and symbols, × and ÷, and the general punctuation
  // block (dashes, quotes); every other character counts as a letter.
  if (aCodePoint >= 0xA0 && aCodePoint <= 0xBF) return false;
  if (aCodePoint == 0xD7 || aCodePoint == 0xF7) return false;
  return !(aCodePoint >= 0x2000 && aCodePoint <= 0x206F);
}

// The words of the text (runs of letters and digits) joined, each starting
// with a capital: "Terminal Forms #2" gives "TerminalForms2".
std::string BlankFreeName(std::string_view aText) {
  std::string result;
  bool wordStart = true;
  size_t pos = 0;
  while (pos < aText.size()) {
    uint32_t c = NextCodePoint(aText, pos);
    if (!IsWordCharacter(c)) {
      wordStart = true;
      continue;
    }
    // Only ASCII letters are raised, and capitals inside a word stay as they are. A rejected
    // character starts a new word even without a blank: "n'ko" gives "NKo".
    if (wordStart && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    AppendUtf8(result, c);
    wordStart = false;
  }
  return result;
}

// The registry name up to its first parenthesised part, trailing blanks
// removed: "Bambara (Bamanankan)" gives "Bambara".
std::string WithoutAlternatives(std::string_view aName) {
  // The blank before the parenthesis is part of the search, so a parenthesis that directly follows
  // a letter does not cut the name.
  const size_t open = aName.find(" (");
  return TrimRight(open == std::string_view::npos ? aName : aName.substr(0, open));
}

std::string TrimTrailingBlanks(std::string aText) {
  while (!aText.empty() && aText.back() == ' ') aText.pop_back();
  return aText;
}

// Each pair holds the first-model tag, then the second-model tag. ScriptTagToV2 searches the left
// column only.
constexpr std::array<std::pair<uint32_t, uint32_t>, 10> kIndicV2 = {{
    {LayoutTagValue("beng"), LayoutTagValue("bng2")},
    {LayoutTagValue("deva"), LayoutTagValue("dev2")},
    {LayoutTagValue("gujr"), LayoutTagValue("gjr2")},
    {LayoutTagValue("guru"), LayoutTagValue("gur2")},
    {LayoutTagValue("knda"), LayoutTagValue("knd2")},
    {LayoutTagValue("mlym"), LayoutTagValue("mlm2")},
    {LayoutTagValue("mymr"), LayoutTagValue("mym2")},
    {LayoutTagValue("orya"), LayoutTagValue("ory2")},
    {LayoutTagValue("taml"), LayoutTagValue("tml2")},
    {LayoutTagValue("telu"), LayoutTagValue("tel2")},
}};

// Unicode script names that match no blank-free registry name, compared
// exactly as passed.
struct TIrregularScriptName {
  const char* Name;
  // Either a tag Signature or one of the kScript pseudo values, so a caller must not assume that
  // four characters can be read from it.
  uint32_t Value;
};
constexpr TIrregularScriptName kIrregularScriptNames[] = {
    {"Common", kScriptCommon},
    {"Inherited", kScriptInherited},
    {"Oriya", LayoutTagValue("orya")},
    {"Han", LayoutTagValue("hani")},
    {"Ugaritic", LayoutTagValue("ugar")},
    {"Cypriot", LayoutTagValue("cprt")},
    {"Old_Persian", LayoutTagValue("xpeo")},
    {"Kharoshthi", LayoutTagValue("khar")},
    {"Meetei_Mayek", LayoutTagValue("mtei")},
    {"Old_Turkic", LayoutTagValue("orkh")},
    {"Mandaic", LayoutTagValue("mand")},
    {"Canadian_Aboriginal", kScriptNoOpenTypeTag},
    {"Cuneiform", kScriptNoOpenTypeTag},
};

// Compared as whole Signatures. LayoutTagValue pads "nko" with a blank, so the entry equals the
// stored four-byte tag.
constexpr uint32_t kRightToLeftScripts[] = {
    LayoutTagValue("arab"), LayoutTagValue("hebr"), LayoutTagValue("syrc"), LayoutTagValue("thaa"),
    LayoutTagValue("nko"),  LayoutTagValue("mand"), LayoutTagValue("adlm"), LayoutTagValue("samr"),
};

constexpr uint32_t kComplexScripts[] = {
    LayoutTagValue("arab"), LayoutTagValue("syrc"), LayoutTagValue("hebr"), LayoutTagValue("thaa"),
    LayoutTagValue("thai"), LayoutTagValue("deva"), LayoutTagValue("dev2"), LayoutTagValue("beng"),
    LayoutTagValue("telu"), LayoutTagValue("tel2"),
};

constexpr const char* kDefaultFeatures[] = {
    "abvf", "abvm", "abvs", "blwm", "blws", "calt", "ccmp", "clig", "cpsp", "curs", "fin2",
    "fin3", "fina", "haln", "init", "isol", "kern", "liga", "ljmo", "locl", "mark", "med2",
    "medi", "mkmk", "opbd", "palt", "pres", "psts", "rlig", "size", "tjmo", "vjmo",
};

// The deprecated rows close the feature registry.
constexpr int32_t kDeprecatedFeatureCount = 9;

// The returned pointer leads into the static registry vector, which does not change once built, so
// it stays valid while the program runs. It is null for an unregistered tag, and callers must test
// for that.
const TOpenTypeFeatureDesc* FindFeature(TOpenTypeFeatureTagRec aTag) {
  for (const TOpenTypeFeatureDesc& row : OpenTypeFeatureRegistry())
    if (row.Feature == aTag) return &row;
  return nullptr;
}

bool IsAsciiDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The index runs from 0 to 3 in reading order. For "arab" (0x62617261) index 0 gives 0x61, the
// "a", and index 1 gives 0x72, the "r".
uint8_t TagByte(uint32_t aSignature, int aIndex) { return static_cast<uint8_t>(aSignature >> (8 * aIndex)); }

}  // namespace

std::string LayoutTagBytes(uint32_t aSignature) {
  // Built with a fixed length of four, so NUL bytes are kept as characters and do not end the
  // string.
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(TagByte(aSignature, i));
  return bytes;
}

std::string LayoutTagText(uint32_t aSignature) { return Cp1252ToUtf8(LayoutTagBytes(aSignature)); }

uint32_t StoredLayoutTag(uint32_t aSignature) {
  uint32_t stored = aSignature;
  // OR is enough to replace the byte because it is known to be zero: 0x006F6B6E becomes
  // 0x206F6B6E, the same value as LayoutTagValue("nko").
  for (int i = 0; i < 4; ++i)
    if (TagByte(aSignature, i) == 0) stored |= uint32_t{' '} << (8 * i);
  return stored;
}

// ---- tags

bool IsValidTagText(std::string_view aText) {
  // The length is measured before trimming, so "kern" followed by a blank is refused. Trimming
  // serves only to detect a text made of blanks.
  if (aText.size() > 4 || Trim(aText).empty()) return false;
  // The bytes of a multi-byte UTF-8 character are all 0x80 or higher and fail here, so in an
  // accepted text bytes and characters are the same count.
  return std::all_of(aText.begin(), aText.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return b >= 0x20 && b <= 0x7E;
  });
}

bool StringToTag(std::string_view aText, uint32_t& aTag) {
  // Cleared first so that a refused text leaves 0 and not the caller's old value.
  aTag = 0;
  if (!IsValidTagText(aText)) return false;
  // A valid text is ASCII: its characters are its ANSI bytes.
  aTag = LayoutTagValue(aText);
  return true;
}

// ---- scripts

const std::vector<TOpenTypeScriptDesc>& OpenTypeScriptRegistry() {
  // The initialiser of a local static runs once, even when several threads arrive together. Later
  // calls return the same vector, so references to its rows remain good.
  static const std::vector<TOpenTypeScriptDesc> rows = [] {
    std::vector<TOpenTypeScriptDesc> result;
    result.reserve(std::size(kScriptRegistryNames));
    for (const TRegistryName& row : kScriptRegistryNames) {
      TOpenTypeScriptDesc desc;
      desc.Name = row.Name;
      desc.Script = ScriptTag(row.Tag);
      // Unicode calls the script "Nushu": the blank-free name drops the
      // diaeresis so that the two meet.
      desc.BlankFreeName = desc.Script == ScriptTag("nshu") ? "Nushu" : BlankFreeName(desc.Name);
      result.push_back(std::move(desc));
    }
    return result;
  }();
  return rows;
}

std::string GetScriptName(TOpenTypeScriptTag aTag) {
  for (const TOpenTypeScriptDesc& row : OpenTypeScriptRegistry())
    if (row.Script == aTag) return row.Name;
  return "Unknown";
}

std::string ScriptTagToTrimmedString(TOpenTypeScriptTag aTag) { return TrimTrailingBlanks(aTag.ToString()); }

bool IsKnownScriptTag(TOpenTypeScriptTag aTag) {
  const auto& rows = OpenTypeScriptRegistry();
  return std::any_of(rows.begin(), rows.end(), [&](const TOpenTypeScriptDesc& row) { return row.Script == aTag; });
}

bool IsKnownScript(TOpenTypeScriptTag aScriptTag) { return IsKnownScriptTag(aScriptTag); }

// A second-model tag is not in the left column and comes back unchanged, so applying this twice
// gives the same result as applying it once.
TOpenTypeScriptTag ScriptTagToV2(TOpenTypeScriptTag aTag) {
  for (const auto& [v1, v2] : kIndicV2)
    if (aTag.Signature == v1) return TOpenTypeScriptTag(v2);
  return aTag;
}

// The two searches follow different rules. The registry is searched without underscores and
// without regard to case ("Old_Italic" is looked up as "OldItalic"), and a hit is converted to its
// second-model tag. The irregular names are compared with the original aName, underscores and case
// included, and their values are returned as stored.
uint32_t UnicodeScriptNameToTag(std::string_view aName) {
  std::string name(aName);
  std::erase(name, '_');
  for (const TOpenTypeScriptDesc& row : OpenTypeScriptRegistry())
    if (SameText(row.BlankFreeName, name)) return ScriptTagToV2(row.Script).Signature;
  for (const TIrregularScriptName& irregular : kIrregularScriptNames)
    if (aName == irregular.Name) return irregular.Value;
  return kScriptNone;
}

// Relies on the neutral values being the three lowest numbers; 4, 8 and the tags all lie above
// them.
bool IsNeutralScript(uint32_t aValue) { return aValue <= kScriptInherited; }

// The order of the tests is the order of precedence, weakest value first: 2 with 1 gives 1, 1 with
// arab gives arab, and arab with hebr gives 8. Once a run has reached 8 it stays there, because a
// neutral value yields to it and any other script differs from it. The result does not depend on
// the order of the two arguments.
uint32_t MergeScripts(uint32_t a, uint32_t b) {
  if (a == kScriptNone) return b;
  if (b == kScriptNone) return a;
  if (a == kScriptInherited) return b;
  if (b == kScriptInherited) return a;
  if (a == kScriptCommon) return b;
  if (b == kScriptCommon) return a;
  return a == b ? a : kScriptMixed;
}

bool IsRightToLeftScript(TOpenTypeScriptTag aTag) {
  return std::find(std::begin(kRightToLeftScripts), std::end(kRightToLeftScripts), aTag.Signature) !=
         std::end(kRightToLeftScripts);
}

bool IsComplexScript(TOpenTypeScriptTag aTag) {
  return std::find(std::begin(kComplexScripts), std::end(kComplexScripts), aTag.Signature) !=
         std::end(kComplexScripts);
}

// The pseudo script values are not in the right-to-left list, so they pass filter 0 and fail
// filter 1.
bool ScriptPassesDirectionFilter(TOpenTypeScriptTag aTag, int32_t aFilter) {
  switch (aFilter) {
    case 0: return !IsRightToLeftScript(aTag);
    case 1: return IsRightToLeftScript(aTag);
    default: return true;
  }
}

// ---- language systems

std::string TOpenTypeLanguageTag::ToAnsiString() const {
  // Signature 0 needs its own case, since converting it byte by byte would give four NUL
  // characters.
  return Signature == 0 ? std::string("DFLT") : LayoutTagBytes(Signature);
}

std::string TOpenTypeLanguageTag::ToWideString() const {
  return Signature == 0 ? std::string("DFLT") : LayoutTagText(Signature);
}

const std::vector<TOpenTypeLanguageDesc>& OpenTypeLanguageRegistry() {
  static const std::vector<TOpenTypeLanguageDesc> rows = [] {
    std::vector<TOpenTypeLanguageDesc> result;
    result.reserve(std::size(kLanguageRegistryNames));
    // The braces fill the fields by position. Swapping the first two expressions would still
    // compile but would exchange the display name and the blank-free name.
    for (const TRegistryName& row : kLanguageRegistryNames)
      result.push_back({WithoutAlternatives(row.Name), BlankFreeName(row.Name), LanguageTag(row.Tag)});
    return result;
  }();
  return rows;
}

std::string GetLanguageName(TOpenTypeLanguageTag aTag) {
  if (aTag.Signature == 0) return "Default";
  for (const TOpenTypeLanguageDesc& row : OpenTypeLanguageRegistry())
    if (row.Language == aTag) return row.Name;
  return "Unknown";
}

std::string LanguageTagToTrimmedString(TOpenTypeLanguageTag aTag) { return TrimTrailingBlanks(aTag.ToWideString()); }

bool IsKnownLanguageTag(TOpenTypeLanguageTag aTag) {
  const auto& rows = OpenTypeLanguageRegistry();
  return std::any_of(rows.begin(), rows.end(),
                     [&](const TOpenTypeLanguageDesc& row) { return row.Language == aTag; });
}

// aCorrected is written before either return, so it holds the upper-case tag even when the result
// is false. For example "deu " (0x20756564) becomes "DEU " (0x20554544), and the result then
// depends on whether that tag is registered.
bool CorrectLanguageTagCase(TOpenTypeLanguageTag aTag, TOpenTypeLanguageTag& aCorrected) {
  uint32_t corrected = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t c = TagByte(aTag.Signature, i);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - ('a' - 'A'));
    corrected |= uint32_t{c} << (8 * i);
  }
  aCorrected = TOpenTypeLanguageTag(corrected);
  // False here means there was nothing to correct; it does not say that the tag is unknown.
  if (corrected == aTag.Signature) return false;
  // Every language record of a table comes here: the registry's tags are
  // looked up, not scanned.
  static const std::unordered_set<std::string> registered = [] {
    // Keyed by trimmed text, so a tag that fills two registry rows takes one entry. The lookup
    // below has to trim in the same way, or tags padded with a blank would not be found.
    std::unordered_set<std::string> tags;
    for (const TOpenTypeLanguageDesc& row : OpenTypeLanguageRegistry())
      tags.insert(LanguageTagToTrimmedString(row.Language));
    return tags;
  }();
  return registered.contains(LanguageTagToTrimmedString(aCorrected));
}

// ---- features

TFeatureParamGroup TOpenTypeFeatureTagRec::FeatureParamGroup() const {
  // Tested ahead of the number, because "size" has no digits at the end and would otherwise leave
  // as fpgUndefined.
  if (Signature == LayoutTagValue("size")) return fpgOpticalSize;
  if (TagIndex() < 0) return fpgUndefined;
  // The low 16 bits are the first two characters. LayoutTagValue("ss") is 0x20207373, and the mask
  // strips its padding to leave 0x7373.
  const uint32_t prefix = Signature & 0xFFFF;
  if (prefix == (LayoutTagValue("ss") & 0xFFFF)) return fpgStylisticSet;
  if (prefix == (LayoutTagValue("cv") & 0xFFFF)) return fpgCharacterVariants;
  return fpgUndefined;
}

// Gives 0 to 99 and does not look at the first two characters, so a caller that needs a stylistic
// set or character variant number must check FeatureParamGroup as well. "fin2" gives -1 because
// its third character is a letter.
int32_t TOpenTypeFeatureTagRec::TagIndex() const {
  const uint8_t tens = TagByte(Signature, 2);
  const uint8_t ones = TagByte(Signature, 3);
  if (!IsAsciiDigit(tens) || !IsAsciiDigit(ones)) return -1;
  return (tens - '0') * 10 + (ones - '0');
}

bool StringToFeatureTag(std::string_view aText, TOpenTypeFeatureTagRec& aTag) {
  uint32_t value = 0;
  const bool valid = StringToTag(aText, value);
  // Assigned even when the text is invalid, which resets aTag to 0.
  aTag = TOpenTypeFeatureTagRec(value);
  return valid;
}

const std::vector<TOpenTypeFeatureDesc>& OpenTypeFeatureRegistry() {
  static const std::vector<TOpenTypeFeatureDesc> rows = [] {
    std::vector<TOpenTypeFeatureDesc> result;
    const int32_t count = static_cast<int32_t>(std::size(kFeatureRegistryNames));
    result.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const TRegistryName& row = kFeatureRegistryNames[i];
      TOpenTypeFeatureDesc desc;
      // Position alone marks a row as deprecated: with 250 rows, indexes 241 to 249. Adding a row
      // to the name table means keeping the deprecated ones last and the constant in step.
      desc.Deprecated = i >= count - kDeprecatedFeatureCount;
      desc.Description = row.Name;
      desc.Feature = FeatureTag(row.Tag);
      // The registry name of hojo carries its standard in parentheses; the
      // short name leaves it out.
      desc.ShortName = desc.Feature == FeatureTag("hojo") ? "HojoKanjiForms" : BlankFreeName(desc.Description);
      result.push_back(std::move(desc));
    }
    return result;
  }();
  return rows;
}

const std::vector<TOpenTypeFeatureTagRec>& DefaultFeatureTags() {
  static const std::vector<TOpenTypeFeatureTagRec> tags = [] {
    std::vector<TOpenTypeFeatureTagRec> result;
    for (const char* tag : kDefaultFeatures) result.push_back(FeatureTag(tag));
    return result;
  }();
  return tags;
}

std::string SafeTagChar(uint8_t aByte) {
  // From 0xA1 upwards code page 1252 and Unicode agree, so the byte can serve directly as the code
  // point: 0xE9 gives "é".
  if ((aByte >= 0x20 && aByte <= 0x7E) || aByte >= 0xA1) return CodePointToUtf8(aByte);
  return "_";
}

std::string GetFeatureDescription(TOpenTypeFeatureTagRec aTag) {
  if (const TOpenTypeFeatureDesc* row = FindFeature(aTag))
    return row->Deprecated ? row->Description + " (Deprecated)" : row->Description;
  std::string text = "Unknown_";
  // Padding blanks are kept here, whereas GetFeatureShortName trims them.
  for (int i = 0; i < 4; ++i) text += SafeTagChar(TagByte(aTag.Signature, i));
  return text;
}

std::string GetFeatureShortName(TOpenTypeFeatureTagRec aTag) {
  if (const TOpenTypeFeatureDesc* row = FindFeature(aTag))
    return row->Deprecated ? row->ShortName + "_Deprecated" : row->ShortName;
  return "Unknown_" + FeatureTagToTrimmedString(aTag);
}

std::string FeatureTagToTrimmedString(TOpenTypeFeatureTagRec aTag) { return TrimTrailingBlanks(aTag.ToWideString()); }

bool IsDeprecatedFeature(TOpenTypeFeatureTagRec aTag) {
  const TOpenTypeFeatureDesc* row = FindFeature(aTag);
  return row != nullptr && row->Deprecated;
}

bool IsKnownFeatureTag(TOpenTypeFeatureTagRec aTag) { return FindFeature(aTag) != nullptr; }

bool IsDefaultFeature(TOpenTypeFeatureTagRec aTag) {
  const auto& tags = DefaultFeatureTags();
  return std::find(tags.begin(), tags.end(), aTag) != tags.end();
}

// ---- TOpenTypeFeatureTagRecList

bool TOpenTypeFeatureTagRecList::AddFeature(uint32_t aTag) {
  // This overload does not check the value, so it accepts any number; the overload taking a record
  // is the one that validates.
  const TOpenTypeFeatureTagRec tag(aTag);
  if (Contains(tag)) return false;
  Add(tag);
  return true;
}

bool TOpenTypeFeatureTagRecList::AddFeature(TOpenTypeFeatureTagRec aTag) {
  uint32_t value = 0;
  if (!StringToTag(aTag.ToWideString(), value)) return false;
  // The uint32_t argument selects the other overload. Passing aTag here would make the method call
  // itself without end.
  return AddFeature(value);
}

void TOpenTypeFeatureTagRecList::AddKernFeature() {
  AddFeature(LayoutTagValue("kern"));
  AddFeature(LayoutTagValue("palt"));
}

void TOpenTypeFeatureTagRecList::AddAllKnownFeatures() {
  // Going through AddFeature leaves tags already in the list at their place and appends only the
  // missing ones.
  for (const TOpenTypeFeatureDesc& row : OpenTypeFeatureRegistry()) AddFeature(row.Feature.Signature);
}

void TOpenTypeFeatureTagRecList::AddDefaultFeatures() {
  for (const TOpenTypeFeatureTagRec& tag : DefaultFeatureTags()) AddFeature(tag.Signature);
}

// LoadFromString and Assign can leave duplicates in the list, so the tag may still be present
// after a successful call.
bool TOpenTypeFeatureTagRecList::RemoveFeature(TOpenTypeFeatureTagRec aTag) {
  const int32_t index = IndexOf(aTag);
  if (index < 0) return false;
  Delete(index);
  return true;
}

void TOpenTypeFeatureTagRecList::Assign(const TOpenTypeFeatureTagRecList& aSource) {
  // Without this test, Clear would empty the source before it is copied.
  if (&aSource == this) return;
  Clear();
  // Add, unlike AddFeature, keeps duplicates, so the copy matches the source entry for entry.
  for (const TOpenTypeFeatureTagRec& tag : aSource) Add(tag);
}

void TOpenTypeFeatureTagRecList::DoInclude(const TOpenTypeFeatureTagRecList& aSource) {
  // A copy: including a list in itself must not walk a growing list.
  const std::vector<TOpenTypeFeatureTagRec> tags = aSource.Items();
  for (const TOpenTypeFeatureTagRec& tag : tags) AddFeature(tag.Signature);
}

void TOpenTypeFeatureTagRecList::DoExclude(const TOpenTypeFeatureTagRecList& aSource) {
  // Copied because RemoveFeature shrinks the list being walked when a list is excluded from
  // itself. Each source entry removes one occurrence: taking [kern] from [kern, kern, liga] leaves
  // [kern, liga].
  const std::vector<TOpenTypeFeatureTagRec> tags = aSource.Items();
  for (const TOpenTypeFeatureTagRec& tag : tags) RemoveFeature(tag);
}

void TOpenTypeFeatureTagRecList::LoadFromString(std::string_view aText) {
  Clear();
  TStringList items;
  items.SetCommaText(aText);
  for (int32_t i = 0; i < items.Count(); ++i) {
    uint32_t value = 0;
    // Refused items are skipped without notice: "kern,toolong,liga" loads kern and liga.
    if (StringToTag(items[i], value)) Add(TOpenTypeFeatureTagRec(value));
  }
}

std::string TOpenTypeFeatureTagRecList::SaveToString() const {
  TStringList items;
  for (const TOpenTypeFeatureTagRec& tag : *this) items.Add(tag.ToWideString());
  return items.CommaText();
}

// Sorting by Signature would not be alphabetical, because the last character is the highest byte:
// "zaaa" (0x6161617A) is numerically below "aaab" (0x62616161).
void TOpenTypeFeatureTagRecList::SortByTag() {
  Sort([](const TOpenTypeFeatureTagRec& a, const TOpenTypeFeatureTagRec& b) {
    return CompareText(a.ToWideString(), b.ToWideString()) < 0;
  });
}

}  // namespace quillane
