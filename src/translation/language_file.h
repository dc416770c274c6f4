// Language files: one UTF-8 text file per language of the user interface,
// named "lang." plus a free suffix. Each line assigns one property of one key:
//
//   Forms.OptionsForm.cbLanguage.Hint = "Die Sprache der \"Oberfläche\"";
//
// Keys are dot-separated and compared exactly: "Forms."/"Frames."/
// "DataModules." + class name without "T" + component names, "Globals." +
// component name (the fallback of every component of that name),
// "Snippets." + snippet name (texts code shows), "NumberSnippets." + snippet
// name (count-dependent texts, plural forms as "Forms[n]" list texts) and
// "_meta." + name (file settings). This module reads such a file into a
// TTranslation, writes files in the exact line form, and holds the record
// types of snippets, whose keys follow the same scheme.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rtl/enum_set.h"
#include "rtl/string_list.h"
#include "translation/name_comparer.h"
#include "translation/plural_forms.h"

namespace quillane {

// A text that code shows: its name (key "Snippets." + Name) and English text,
// which may hold Format placeholders.
struct TSnippetRec {
  std::string Name;
  std::string Text;
};

// A count-dependent text: key "NumberSnippets." + Name; Text0 is the English
// text for a count of exactly 1, Text1 for every other count.
struct TNumberSnippetRec {
  std::string Name;
  std::string Text0;
  std::string Text1;
};

enum class TItemPropertyType : uint8_t { Size, WordWrap, Text, TextPrompt, Hint, Items, Columns };
using TItemPropertyTypes = TEnumSet<TItemPropertyType>;

class TTranslationItem {
 public:
  TTranslationItem() = default;
  explicit TTranslationItem(std::string aElement, std::string aText = {})
      : fElement(std::move(aElement)), fText(std::move(aText)) {}
  virtual ~TTranslationItem() = default;

  const std::string& Element() const { return fElement; }
  const std::string& Text() const { return fText; }

 protected:
  std::string fElement;
  std::string fText;
};

// One entry of a language file: the properties one key was given.
class TDetailedTranslationItem : public TTranslationItem {
 public:
  TDetailedTranslationItem() = default;
  explicit TDetailedTranslationItem(std::string aElement, std::string aText = {});

  TItemPropertyTypes AvailableProperties() const { return fAvailableProperties; }
  const std::string& TextPrompt() const { return fTextPrompt; }
  const std::string& Hint() const { return fHint; }
  // Unsorted, duplicates allowed; for a number snippet its plural forms.
  const TStringList& Items() const { return fItems; }
  const TStringList& Columns() const { return fColumns; }

  // Each sets its value (or appends to its list) and adds its flag.
  void AddText(const std::string& aText);
  void AddTextPrompt(const std::string& aText);
  void AddHint(const std::string& aText);
  void AddItem(const std::string& aText);
  void AddColumn(const std::string& aText);
  // Empties every property and flag.
  void Clear();
  // Clear, then every property aSrc has, its value in square brackets (each
  // list text on its own).
  void AssignWithBrackets(const TDetailedTranslationItem& aSrc);

 private:
  TItemPropertyTypes fAvailableProperties;
  std::string fTextPrompt;
  std::string fHint;
  TStringList fItems;
  TStringList fColumns;
};

// Key -> entry, exact comparison with the FNV-1a hash; the entries are owned
// by their TTranslation.
using TDataByName = std::unordered_map<std::string, TDetailedTranslationItem*, TNameEqComp::Hasher, TNameEqComp::KeyEqual>;

// One loaded language file: its entries in the order their keys first appear.
class TTranslation {
 public:
  TTranslation() = default;
  TTranslation(const TTranslation&) = delete;
  TTranslation& operator=(const TTranslation&) = delete;

  // Reads the file (UTF-8 unless a byte-order mark says otherwise) into this
  // translation. A file that cannot be read or decoded raises.
  void LoadFromFile(const std::string& aFileName);

  // The entry of exactly that key, or nullptr.
  TDetailedTranslationItem* FindTranslation(std::string_view aElement) const;
  // aBase + "." + aSource when aBase is not empty and that entry exists,
  // otherwise "Globals." + aSource; nullptr when neither exists.
  TDetailedTranslationItem* FindTranslation(std::string_view aBase, std::string_view aSource) const;
  // The entry of the key, appended when there is none yet.
  TDetailedTranslationItem* ForceItem(const std::string& aElement);
  // The list-text index a count selects under this file's plural rule.
  int32_t GetPluralFormIndex(int32_t aCount) const;

  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  TDetailedTranslationItem& Items(int32_t aIndex) const { return *fItems.at(static_cast<size_t>(aIndex)); }

  // The locale of "_meta.locale".
  const std::string& Lang() const { return fLocale; }
  void SetLang(std::string aLocale) { fLocale = std::move(aLocale); }
  TPluralForms PluralForms() const { return fPluralForms; }
  void SetPluralForms(TPluralForms aRule) { fPluralForms = aRule; }
  // "_meta.language" as given.
  const std::string& RawDescription() const { return fDescription; }
  void SetDescription(std::string aDescription) { fDescription = std::move(aDescription); }
  // The description (the locale when it is empty), followed by " (" + locale
  // + ")" for every locale but "auto".
  std::string Description() const;
  double Progress() const { return fTranslationProgress; }
  void SetProgress(double aProgress) { fTranslationProgress = aProgress; }

 private:
  std::vector<std::unique_ptr<TDetailedTranslationItem>> fItems;
  std::string fLocale;
  TPluralForms fPluralForms = TPluralForms::Form2a;
  std::string fDescription;
  TDataByName fDataByName;
  double fTranslationProgress = 0;
};

// One parsed line.
struct TSplit {
  bool Valid = false;
  std::string Name;      // the key without the property
  std::string PropName;  // empty for the text
  std::string Text;      // the decoded value
};

// ---- Text helpers of the line format

// Every blank and every "=" becomes ".".
std::string SanitizeKey(std::string_view aKey);
// Decodes a value: \n gives CR LF, \t a tab, \\ and \" themselves; other
// escapes and raw characters below U+0020 are dropped.
std::string UnescapeValue(std::string_view aValue);
// Drops characters below U+0020 and puts a backslash before every double
// quote and backslash.
std::string EscapeLine(std::string_view aText);
// The lines of aText (at CR, LF or CR LF; a final line break adds no line),
// each through EscapeLine, joined with the two characters \ and n.
std::string EscapeText(std::string_view aText);
// Whether aProp, the text after the last "." of aKey, names a property.
bool IsPropertyName(std::string_view aKey, std::string_view aProp);
// Splits at the first "="; false (both empty) when there is none or it is
// the first character. Both sides are trimmed.
bool SplitAssignment(std::string_view aLine, std::string& aKey, std::string& aValue);
TSplit ParseLine(std::string_view aLine);
// After leading characters up to U+0020: ";", "#", "/*" or "//".
bool IsCommentLine(std::string_view aLine);
std::string Bracketed(std::string_view aText);

// The lookup keys of snippets ("Snippets." / "NumberSnippets." + name, sanitized).
std::string SnippetKey(const TSnippetRec& aSnippet);
std::string NumberSnippetKey(const TNumberSnippetRec& aSnippet);

// ---- Writing language files

// What a written file says of itself, before its entries.
struct TLanguageFileHeader {
  std::string Application;   // "_meta.for"
  std::string Author;        // "_meta.author"
  std::string Contributors;  // "_meta.contributors", written only when not empty
  std::string Description;   // "_meta.language"
  std::string Locale;        // "_meta.locale"
  TPluralForms PluralForms = TPluralForms::Form2a;  // "_meta.pluralforms" unless Form2a
};

// One entry line: the full key (with ".Hint", ".Items[3]" and the like, none
// for the text) and its text.
struct TLanguageFileEntry {
  std::string Key;
  std::string Text;
  bool operator==(const TLanguageFileEntry&) const = default;
};

// The English sentence of "_meta.contribute".
extern const char* const kContributeSentence;

// SanitizeKey(key) + " = \"" + EscapeText(text) + "\";"
std::string FormatEntryLine(std::string_view aKey, std::string_view aText);
// Keys starting with "Globals." first, then the others; each group in
// ordinal UTF-16 order of the keys (so "[10]" sorts before "[2]").
void SortLanguageFileEntries(std::vector<TLanguageFileEntry>& aEntries);
// The header lines, one empty line, then the entries sorted.
TStringList LanguageFileLines(const TLanguageFileHeader& aHeader, std::vector<TLanguageFileEntry> aEntries);
// Saves LanguageFileLines as UTF-8 without byte-order mark, lines separated
// by CR LF, no line break after the last line.
void SaveLanguageFile(const std::string& aFileName, const TLanguageFileHeader& aHeader,
                      std::vector<TLanguageFileEntry> aEntries);
// The entry lines a translation's entries stand for, in entry order: the
// text, prompt and hint where present, then the list texts numbered from 0
// ("Forms[n]" for number snippets). An entry without any property (only a
// ".Text" line created it) gives no line.
std::vector<TLanguageFileEntry> TranslationEntries(const TTranslation& aTranslation);

}  // namespace quillane
