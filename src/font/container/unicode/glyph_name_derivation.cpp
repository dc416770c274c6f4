/*
 * Derives a glyph name for a code point from its Unicode database entry. A fixed exception comes
 * first, then the glyph list for two ranges, and otherwise the Unicode name is taken apart word by
 * word: words are dropped, kept in lower case, or held back to follow the base letter, and endings
 * for form and script are added. The derivation reads the process-wide glyph list, script ranges
 * and Unicode database, so these must be filled before names are derived; without the first two it
 * still runs, but names lose their script suffixes and list names.
 */
#include "font/container/unicode/glyph_name_derivation.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "font/layout/shaping/unicode_scripts.h"
#include "font/primitives/glyph_names.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

struct TNamedCodepoint {
  int32_t Codepoint;
  const char* Name;
};

// Checked before the glyph list and the derivation, so these names win over both: U+00A0 is
// "nbspace" whatever the list holds.
constexpr TNamedCodepoint kExceptionNames[] = {
    {0x002D, "hyphenminus"},
    {0x0294, "glottalstopcaseless"},
    {0xA7AE, "ismallcapitalafrican"},
    {0x1F48D, "diamondring"},
    {0x033D, "xabovecomb"},
    {0x200C, "zwnj"},
    {0x200D, "zwj"},
    {0x1ECA0, "indicsiyaqlakhmark"},
    {0x1F313, "firstquartermoonsymbol"},
    {0x1F317, "lastquartermoonsymbol"},
    {0x1F6BC, "babysymbol"},
    {0x00A0, "nbspace"},
    {0x0307, "dotaccentcomb"},
    {0x0326, "commaaccentcomb"},
    {0x1E9E, "Germandbls"},
    {0x2120, "servicemark"},
    {0x0149, "napostrophe"},
    {0x201F, "quotedblreversed"},
    {0x2122, "trademark"},
    {0x212E, "estimated"},
    {0x2183, "Onehundredreversedromannumeral"},
    {0x00AB, "guillemetleft"},
    {0x00BB, "guillemetright"},
};

// Code points whose derived "stroke" becomes "bar"; the next table does the same for "slash". A
// code point in neither keeps "stroke".
constexpr int32_t kStrokeAsBar[] = {0x0126, 0x0127, 0x0166, 0x0167, 0x0180, 0x0197, 0x01B5, 0x01B6,
                                    0x01BB, 0x01E4, 0x01E5, 0x0243, 0x0248, 0x0249, 0x024C, 0x024D,
                                    0x024E, 0x024F, 0x025F, 0x0268, 0x1D7C, 0x1D7D, 0x1D7F, 0x2C63,
                                    0xA740, 0xA741, 0xA764, 0xA765, 0xA798, 0xA799};
constexpr int32_t kStrokeAsSlash[] = {0x00D8, 0x00F8, 0x0141, 0x0142, 0x01FE, 0x01FF, 0x023A,
                                      0x023B, 0x023C, 0x0246, 0x0247, 0x1E9C, 0x2C65, 0xA742,
                                      0xA743, 0xA758, 0xA759, 0xA75E, 0xA75F, 0xA7B8, 0xA7B9};
constexpr TNamedCodepoint kFixedStrokeNames[] = {
    {0x0110, "Dcroat"}, {0x0111, "dcroat"}, {0x023E, "Tslash"}, {0x2C66, "tslash"}, {0xA744, "Kbarslash"}, {0xA745, "kbarslash"},
};

// Words that move behind the base letter, so "REVERSED E" gives "Ereversed". They are compared
// with whole blank-separated words, so hyphenated entries need their hyphens.
constexpr const char* kDescriptors[] = {
    "TURNED",  "INSULAR",  "SMALL",      "SHORT",     "REVERSED",     "INVERTED",      "DOTLESS",
    "CLOSED",  "OPEN",     "BOTTOM",     "TOP",       "BARRED",       "IOTATED",       "IOTIFIED",
    "BIG",     "SQUAT",    "STRETCHED",  "LITTLE",    "DOTTED",       "DIAERESIZED",   "SIDEWAYS",
    "TONE",    "BOLD",     "SANS-SERIF", "BLACK-LETTER", "DOUBLE-STRUCK", "ITALIC",    "FRAKTUR",
    "MONOSPACE", "MONOGRAPH", "BROAD",   "MONOCULAR", "MULTIOCULAR",  "SOFT",          "HARD",
    "LABIAL",  "UKRAINIAN", "BYELORUSSIAN-UKRAINIAN", "NEUTRAL", "BLENDED", "SCRIPT", "MATHEMATICAL",
    "AFRICAN",
};

// How the next kept word is cased. Words are lowercased beforehand, so Lower and SmallCapital
// leave them as they are; Capitalise acts only while the result is still empty.
enum class TCaseMode { None, Lower, Capitalise, SmallCapital };

bool IsOneOf(std::string_view aWord, std::initializer_list<std::string_view> aWords) {
  return std::find(aWords.begin(), aWords.end(), aWord) != aWords.end();
}

bool IsCategory(TGeneralCategory aCategory, std::initializer_list<TGeneralCategory> aCategories) {
  return std::find(aCategories.begin(), aCategories.end(), aCategory) != aCategories.end();
}

bool InRange(int32_t aValue, int32_t aFirst, int32_t aLast) { return aValue >= aFirst && aValue <= aLast; }

void ReplaceAll(std::string& aText, std::string_view aFrom, std::string_view aTo) {
  size_t pos = 0;
  while ((pos = aText.find(aFrom, pos)) != std::string::npos) {
    aText.replace(pos, aFrom.size(), aTo);
    // Continues behind the inserted text, so a replacement is not searched again. aFrom must not
    // be empty: it would match at every position and the loop would not end.
    pos += aTo.size();
  }
}

void RemoveChars(std::string& aText, std::string_view aChars) {
  std::erase_if(aText, [aChars](char c) { return aChars.find(c) != std::string_view::npos; });
}

// The non-empty runs between blanks.
std::vector<std::string> Words(std::string_view aText) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < aText.size()) {
    // The minimum turns "not found" into the text's end; npos + 1 would wrap to 0 and start over.
    const size_t end = std::min(aText.find(' ', pos), aText.size());
    if (end > pos) words.emplace_back(aText.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

// The four characters of a tag value, first character in the lowest byte;
// empty for the values that stand for no tag.
std::string TagText(uint32_t aTag) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += static_cast<char>((aTag >> (8 * i)) & 0xFF);
  return text;
}

// Tag values for no registered OpenType script: an unknown script name,
// Common, Inherited and a script without a tag.
bool IsPseudoScriptTag(uint32_t aTag) { return aTag == 0 || aTag == 1 || aTag == 2 || aTag == 4; }

// Removes the first occurrence of aWord that stands as a whole word; false
// when there is none.
bool RemoveWholeWord(std::string& aText, std::string_view aWord) {
  size_t pos = aText.find(aWord);
  while (pos != std::string::npos) {
    const size_t end = pos + aWord.size();
    // Blanks or the text's ends must enclose the match, so "HAN" is not cut out of "HANGUL". The
    // blanks around a removed word stay, which Words later skips.
    if ((pos == 0 || aText[pos - 1] == ' ') && (end == aText.size() || aText[end] == ' ')) {
      aText.erase(pos, aWord.size());
      return true;
    }
    pos = aText.find(aWord, pos + 1);
  }
  return false;
}

bool IsUppercaseLetter(int32_t aCodepoint) {
  // A mapping of 0 or less is no character here, and a code point missing from the database counts
  // as not uppercase.
  const TUnicodeMapping* info = aCodepoint > 0 ? UnicodeCodePointInfo(aCodepoint) : nullptr;
  return info != nullptr && info->GeneralCategory == gcUppercaseLetter;
}

}  // namespace

std::string GetExceptionGlyphName(int32_t aCodepoint) {
  for (const TNamedCodepoint& entry : kExceptionNames)
    if (entry.Codepoint == aCodepoint) return entry.Name;
  return std::string();
}

// Replaces the whole name for the fixed entries, and otherwise only the word "stroke": U+0127
// turns from "hstroke" into "hbar", U+0142 from "lstroke" into "lslash".
std::string FixStrokeGlyphName(const std::string& aName, const TUnicodeMapping& aMapping) {
  const int32_t cp = aMapping.UnicodeValue;
  for (const TNamedCodepoint& entry : kFixedStrokeNames)
    if (entry.Codepoint == cp) return entry.Name;
  std::string name = aName;
  if (std::find(std::begin(kStrokeAsBar), std::end(kStrokeAsBar), cp) != std::end(kStrokeAsBar))
    ReplaceAll(name, "stroke", "bar");
  else if (std::find(std::begin(kStrokeAsSlash), std::end(kStrokeAsSlash), cp) != std::end(kStrokeAsSlash))
    ReplaceAll(name, "stroke", "slash");
  return name;
}

std::string UpperCaseFirstLetter(std::string_view aText) {
  std::string text(aText);
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string GlyphNameForUnicodeMapping(const TUnicodeMapping& aMapping) {
  const int32_t cp = aMapping.UnicodeValue;
  std::string name = GetExceptionGlyphName(cp);
  // The list is asked only for these two ranges; elsewhere its names are ignored, so U+0410
  // becomes "A-cyrl" by derivation. A code point the list does not name falls through.
  if (name.empty() && (InRange(cp, 0x0000, 0x00FF) || InRange(cp, 0x2000, 0x206F)) && GlyphList)
    name = GlyphList->GetGlyphName(cp);
  if (name.empty()) name = GlyphNameFromUnicodeName(aMapping);
  return name;
}

std::string GlyphNameFromUnicodeName(const TUnicodeMapping& aMapping) {
  const int32_t cp = aMapping.UnicodeValue;
  const TGeneralCategory cat = aMapping.GeneralCategory;
  const TDecompositionType decomposition = aMapping.DecompositionType;
  std::string unicodeName = aMapping.UnicodeName;
  // Entries such as "<control>" carry a label instead of a name. The empty result tells the caller
  // to add no glyph name.
  if (unicodeName.find('>') != std::string::npos) return std::string();

  // Pictographs keep all their words, run together.
  if (InRange(cp, 0x1F300, 0x1F6FF)) {
    std::vector<std::string> words = Words(unicodeName);
    if (words.size() > 1 && words.back() == "SYMBOL") words.pop_back();
    std::string name;
    for (const std::string& word : words) name += word;
    name = LowerCase(name);
    // Separators go before the replacements, whose patterns are lowercase and unbroken: "EMOJI
    // MODIFIER FITZPATRICK TYPE-1-2" ends as "em12".
    RemoveChars(name, " -");
    ReplaceAll(name, "earthglobe", "globe");
    ReplaceAll(name, "emojimodifierfitzpatricktype", "em");
    return name;
  }

  // Superscript or subscript modifiers outside the range get "mod" only if named "MODIFIER
  // LETTER"; U+2071, "SUPERSCRIPT LATIN SMALL LETTER I", thus becomes "isuperior".
  const bool modifierSuffix =
      IsCategory(cat, {gcModifierLetter, gcModifierSymbol}) &&
      (InRange(cp, 0x02B0, 0x02FF) || unicodeName.find("MODIFIER LETTER") != std::string::npos ||
       (decomposition != dtSuperscript && decomposition != dtSubscript));
  // Off for punctuation, spaces and plain symbols, whose names keep words such as "POINT" or
  // "LETTER". The next line turns the rules back on for a block where symbols without a
  // decomposition still name letters: U+1F150, "NEGATIVE CIRCLED LATIN CAPITAL LETTER A", becomes
  // "Anegativecircled".
  bool wordRules = !(IsCategory(cat, {gcConnectorPunctuation, gcOtherPunctuation, gcSpaceSeparator}) ||
                     (cat == gcOtherSymbol && decomposition == dtNone));
  if (InRange(cp, 0x1F100, 0x1F1FF)) wordRules = true;
  const bool enclosed = InRange(cp, 0x2460, 0x24FF) || InRange(cp, 0x2700, 0x27BF) || InRange(cp, 0x3200, 0x32FF) ||
                        InRange(cp, 0x1F100, 0x1F1FF);

  // The script: its tag decides some rules, its name is no part of the
  // glyph name, and its suffix tells scripts apart ("A-cyrl").
  std::string tag;
  std::string scriptName;
  std::string suffix;
  if (const TUnicodeScript* block = UnicodeScripts ? UnicodeScripts->GetScriptBlock(cp) : nullptr) {
    const uint32_t tagValue = block->Script;
    tag = TagText(tagValue);
    scriptName = UpperCase(block->Name);
    // Hiragana and Katakana share their tag: the script name keeps them apart.
    if (tag == "kana") scriptName.clear();
    if (IsPseudoScriptTag(tagValue)) {
      if (scriptName == "COMMON") {
        scriptName.clear();
        // Stands in for the tag so that characters of the Common script meet the rules for "DFLT"
        // below; they get no suffix.
        tag = "DFLT";
      }
      if (scriptName == "INHERITED") scriptName.clear();
      if (!scriptName.empty()) {
        // Without a usable tag the script's name serves as suffix. It is taken before the name is
        // shortened for matching below.
        suffix = LowerCase(scriptName);
        RemoveChars(suffix, " -");
      }
      if (scriptName == "CANADIAN ABORIGINAL") scriptName = "CANADIAN";
    } else if (tag != "DFLT" && tag != "latn") {
      // Tags are padded to four characters, so "lao " must lose its blank to give "-lao".
      suffix = TrimRight(tag);
      if (scriptName == "EGYPTIAN HIEROGLYPHS") scriptName = "EGYPTIAN HIEROGLYPH";
      if (scriptName == "ANATOLIAN HIEROGLYPHS") scriptName = "ANATOLIAN HIEROGLYPH";
    }
  }

  TCaseMode caseMode = cat == gcUppercaseLetter ? TCaseMode::Capitalise : TCaseMode::None;
  std::string result;
  std::string pending;
  bool smallCapital = false;

  // Removed before splitting, because a script name can have several words. The test for empty
  // matters: an empty word can match without erasing anything, and the loop would never end.
  if (!scriptName.empty())
    while (RemoveWholeWord(unicodeName, scriptName)) {
    }

  const std::vector<std::string> words = Words(unicodeName);
  const bool letterCategory =
      IsCategory(cat, {gcUppercaseLetter, gcLowercaseLetter, gcTitlecaseLetter, gcModifierLetter, gcOtherLetter});
  const bool markCategory = IsCategory(cat, {gcNonspacingMark, gcSpacingMark, gcEnclosingMark});
  for (size_t i = 0; i < words.size(); ++i) {
    std::string cur = words[i];
    // Neighbours come from the full word list, so the rules below also see words that were
    // dropped.
    const std::string& prev = i > 0 ? words[i - 1] : std::string();
    const std::string& next = i + 1 < words.size() ? words[i + 1] : std::string();
    bool drop = false;

    // Ends the base letter: words held back so far are written before the modifiers, so "OPEN E
    // WITH RETROFLEX HOOK" gives "eopenretroflexhook". Symbols keep the word, as in
    // "lessthanwithdot".
    if (cur == "WITH" && !IsCategory(cat, {gcMathSymbol, gcOtherSymbol})) {
      drop = true;
      caseMode = TCaseMode::None;
      result += pending;
      pending.clear();
    }
    // Hyphens are removed at the end, so without this U+0F60, "TIBETAN LETTER -A", would get the
    // same name as U+0F68, "TIBETAN LETTER A".
    if (cur == "-A") cur = "Alow";
    if (IsOneOf(cur, {"SUPERSCRIPT", "SUBSCRIPT", "SYLLABICS"})) drop = true;
    if (IsCategory(cat, {gcDecimalNumber, gcLetterNumber, gcOtherNumber}) && IsOneOf(cur, {"DINGBAT", "NUMBER"}))
      drop = true;
    if (!IsCategory(cat, {gcNonspacingMark, gcOtherPunctuation, gcCurrencySymbol, gcFormat}) && !enclosed &&
        cur == "MARK")
      drop = true;

    if (wordRules) {
      if (cur == "SMALL") {
        if (next == "LETTER" || next == "LIGATURE") {
          drop = true;
          caseMode = TCaseMode::Lower;
        }
        if (prev != "LETTER" && next == "SCRIPT") {
          drop = true;
          caseMode = TCaseMode::Lower;
        }
        // Dropping it here keeps "small" out of the held-back words, where the descriptor table
        // would put it: "MATHEMATICAL BOLD SMALL A" gives "amathematicalbold".
        if (IsOneOf(prev, {"SCRIPT", "BOLD", "ITALIC", "DOUBLE-STRUCK"})) {
          drop = true;
          caseMode = TCaseMode::Lower;
        }
        if (next == "CAPITAL") {
          drop = true;
          caseMode = TCaseMode::SmallCapital;
          // Remembered apart from the case mode, which the first kept word resets. "LETTER SMALL
          // CAPITAL B" ends as "bsmallcapital".
          smallCapital = true;
        }
      }
      if (cur == "CAPITAL") {
        if (cat == gcUppercaseLetter) drop = true;
        if (prev == "SMALL") drop = true;
        if (prev == "SCRIPT") {
          drop = true;
          caseMode = TCaseMode::Capitalise;
        }
        if (IsOneOf(prev, {"LETTER", "BLACK-LETTER", "DOUBLE-STRUCK"})) {
          drop = true;
          caseMode = TCaseMode::Capitalise;
        }
        if (next == "LETTER") {
          drop = true;
          caseMode = TCaseMode::Capitalise;
        }
      }
      if (cur == "LETTER") drop = true;
      // Dropped in place but held back for the end: U+10D0, "GEORGIAN LETTER AN", becomes
      // "anletter-geor".
      if ((tag == "geor" || tag == "limb") && IsOneOf(cur, {"SMALL", "CAPITAL", "LETTER"})) pending += LowerCase(cur);
      if (cat != gcMathSymbol && cur == "AND" && prev != "LETTER") {
        drop = true;
        result += pending;
        pending.clear();
      }
      if (cur == "DIGIT") drop = true;
      if (!enclosed &&
          IsOneOf(cur, {"ACCENT", "POINT", "PUNCTUATION", "MODIFIER", "LIGATURE", "CHARACTER", "SYLLABLE"}))
        drop = true;
    }

    if (cat == gcLetterNumber) {
      if (cur == "SMALL") drop = true;
      if (cur == "ROMAN") {
        drop = true;
        pending += "roman";
      }
      if (cur == "NUMERAL" && prev == "ROMAN") {
        drop = true;
        pending += "numeral";
        // The case comes from the letter the numeral decomposes to, as the category does not tell:
        // U+2160 gives "Oneromannumeral", U+2170 "oneromannumeral".
        if (aMapping.DecompositionMapping1 > 0 && IsUppercaseLetter(aMapping.DecompositionMapping1))
          caseMode = TCaseMode::Capitalise;
      }
    }

    // The enclosure follows the character: "CIRCLED DIGIT ONE" becomes "onecircled".
    if (enclosed) {
      if (cur == "LATIN") drop = true;
      if (IsOneOf(cur, {"CIRCLED", "SQUARED", "CROSSED", "PARENTHESIZED", "DOUBLE", "NEGATIVE", "ITALIC", "TORTOISE",
                        "SHELL", "BRACKETED"})) {
        drop = true;
        pending += LowerCase(cur);
      }
    }

    // These scripts have both digits and numbers of one value; holding the word back keeps
    // "onedigit-brah" and "onenumber-brah" apart.
    if (tag == "bhks" || tag == "brah") {
      if (IsOneOf(cur, {"DIGIT", "NUMBER"})) pending += LowerCase(cur);
    } else if (cat == gcFormat) {
      // Undoes the drops above, so format characters keep their words.
      drop = false;
    }
    // Hebrew has an accent and a point both called SEGOL; only the accent keeps its kind, as
    // "accentsegolcomb-hebr".
    if (tag == "hebr" && cur == "ACCENT") drop = false;

    if (drop) continue;
    std::string word = LowerCase(cur);
    if (caseMode == TCaseMode::Capitalise && result.empty()) {
      word = UpperCaseFirstLetter(word);
      // Two-letter names of Latin letters are digraphs and go fully uppercase: U+01F1 is "DZ",
      // while U+01F2, whose Z follows "WITH", stays "Dz". Other scripts need an uppercase second
      // decomposition letter, so Cyrillic IE is "Ie-cyrl".
      if (word.size() == 2 &&
          (tag == "latn" || (aMapping.DecompositionMapping2 > 0 && IsUppercaseLetter(aMapping.DecompositionMapping2))))
        word = UpperCase(word);
    } else if (caseMode == TCaseMode::None && result.empty() && tag == "grek" && cat == gcUppercaseLetter) {
      word = UpperCaseFirstLetter(word);
    }

    if (markCategory || cat == gcOtherSymbol) {
      // Class 230 is the ordinary position above the base, so it goes unsaid: "COMBINING RING
      // ABOVE" gives "ringcomb", "COMBINING RING BELOW" gives "ringbelowcomb".
      if (markCategory && (cur == "COMBINING" || cur == "LATIN" || (cur == "ABOVE" && aMapping.CanonicalCombiningClass == 230)))
        drop = true;
      if (IsOneOf(cur, {"SHORT", "LONG", "OVERLONG"})) {
        drop = true;
        pending += LowerCase(cur);
      }
    } else if (wordRules) {
      if (tag == "geor" && letterCategory && cur == "MTAVRULI") {
        drop = true;
        pending += LowerCase(cur);
      }
      if (IsOneOf(tag, {"DFLT", "latn", "grek", "cyrl", "syrc"})) {
        if (cat == gcMathSymbol && cur == "SCRIPT") {
          drop = true;
          pending += LowerCase(cur);
        }
        if ((letterCategory || cat == gcOtherNumber) &&
            std::find(std::begin(kDescriptors), std::end(kDescriptors), cur) != std::end(kDescriptors)) {
          drop = true;
          pending += LowerCase(cur);
        }
        // Only a half letter is meant, as in "LETTER HALF H", which gives "Hhalf"; the "HALF" of a
        // fraction follows a number word and stays in place.
        if (cur == "HALF" && IsOneOf(prev, {"LETTER", "TOP", "BOTTOM"})) {
          drop = true;
          pending += LowerCase(cur);
        }
        // Relies on "LATIN" having been removed already, which makes "CAPITAL" the next word in
        // "FULLWIDTH LATIN CAPITAL LETTER A"; the result is "Afullwidth".
        if (cur == "FULLWIDTH" && IsOneOf(next, {"SMALL", "CAPITAL"})) {
          drop = true;
          pending += LowerCase(cur);
        }
      }
    }
    // Leaves before the case mode changes, so a held-back word does not use up the capital meant
    // for the base letter.
    if (drop) continue;
    result += word;
    caseMode = TCaseMode::Lower;
  }

  result += pending;
  // Must precede the suffix, whose own hyphen has to survive.
  RemoveChars(result, "-");

  if (modifierSuffix) {
    result += "mod";
  } else {
    if (smallCapital) result += "smallcapital";
    if (decomposition == dtSuperscript) result += "superior";
    if (decomposition == dtSubscript) result += "inferior";
  }
  if (cat == gcNonspacingMark) result += "comb";
  if (!suffix.empty()) result += "-" + suffix;
  // The form becomes a dotted ending and its words go: "behinitialform-arab" ends as
  // "beh-arab.init".
  switch (decomposition) {
    case dtInitial:
      result += ".init";
      ReplaceAll(result, "initialform", "");
      break;
    case dtMedial:
      result += ".medi";
      ReplaceAll(result, "medialform", "");
      break;
    case dtFinal:
      result += ".fina";
      ReplaceAll(result, "finalform", "");
      break;
    case dtIsolated:
      result += ".isol";
      ReplaceAll(result, "isolatedform", "");
      break;
    default:
      break;
  }
  result = FixStrokeGlyphName(result, aMapping);
  ReplaceAll(result, "vulgarfraction", "");
  // Marks keep the position words; letters take the shorter traditional forms, so U+010B is
  // "cdotaccent" and U+016F "uring".
  if (cat != gcNonspacingMark) {
    ReplaceAll(result, "dotabove", "dotaccent");
    ReplaceAll(result, "commabelow", "commaaccent");
    ReplaceAll(result, "ringabove", "ring");
  }
  static constexpr std::pair<std::string_view, std::string_view> kReplacements[] = {
      {"strokeoverlay", "stroke"},     {"solidusoverlay", "solidus"},    {"diaeresis", "dieresis"},
      {"smalltilde", "tilde"},         {"plussign", "plus"},             {"minussign", "minus"},
      {"equalssign", "equal"},         {"leftparenthesis", "parenleft"}, {"rightparenthesis", "parenright"},
      {"variationselector", "vs"},
  };
  // Runs last, on the joined text, because the patterns span several words: U+FE00 goes from
  // "variationselector1comb" to "vs1comb".
  for (const auto& [from, to] : kReplacements) ReplaceAll(result, from, to);
  return result;
}

}  // namespace quillane
