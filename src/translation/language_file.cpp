/*
 * Reads translation files made of lines such as key = "text"; into a table of items, finds items
 * by element name, and writes such files again. When loading, each line passes the comment test,
 * is split into name, property and unescaped text, and is stored in the item of that name, while
 * _meta. lines set the language's own data. For writing, the items are flattened into key and text
 * entries, which are sorted, escaped and put below a block of _meta. lines. Both directions depend
 * on the same key prefixes, property suffixes and escapes, so a change to one side needs its match
 * on the other.
 */
#include "translation/language_file.h"

#include <algorithm>

#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"
#include "translation/text_files.h"

namespace quillane {

namespace {

bool StartsWith(std::string_view aText, std::string_view aPrefix) {
  return aText.size() >= aPrefix.size() && aText.compare(0, aPrefix.size(), aPrefix) == 0;
}

bool EndsWith(std::string_view aText, std::string_view aSuffix) {
  // The size test must come first: the subtraction is unsigned, and with a shorter text it would
  // wrap and make compare throw.
  return aText.size() >= aSuffix.size() && aText.compare(aText.size() - aSuffix.size(), aSuffix.size(), aSuffix) == 0;
}

// The cast keeps UTF-8 bytes from 128 up out of the test; where char is signed they would be
// negative and count as control characters.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 32; }

constexpr std::string_view kMetaPrefix = "_meta.";
constexpr std::string_view kGlobalsPrefix = "Globals.";
constexpr std::string_view kNumberSnippetsPrefix = "NumberSnippets.";

}  // namespace

const char* const kContributeSentence =
    "Would you like to help translate this program into your language, or to improve this translation? "
    "Please write to support@orvanta.com.";

// ---- TDetailedTranslationItem

TDetailedTranslationItem::TDetailedTranslationItem(std::string aElement, std::string aText)
    : TTranslationItem(std::move(aElement), std::move(aText)) {}

// The flag records that the text was given, even when it is empty, and TranslationEntries goes by
// the flag, not by the content. A second call replaces the text.
void TDetailedTranslationItem::AddText(const std::string& aText) {
  fText = aText;
  fAvailableProperties.Include(TItemPropertyType::Text);
}

void TDetailedTranslationItem::AddTextPrompt(const std::string& aText) {
  fTextPrompt = aText;
  fAvailableProperties.Include(TItemPropertyType::TextPrompt);
}

void TDetailedTranslationItem::AddHint(const std::string& aText) {
  fHint = aText;
  fAvailableProperties.Include(TItemPropertyType::Hint);
}

// Unlike the single texts, list texts are appended, so a repeated line adds another item.
void TDetailedTranslationItem::AddItem(const std::string& aText) {
  fItems.Add(aText);
  fAvailableProperties.Include(TItemPropertyType::Items);
}

void TDetailedTranslationItem::AddColumn(const std::string& aText) {
  fColumns.Add(aText);
  fAvailableProperties.Include(TItemPropertyType::Columns);
}

void TDetailedTranslationItem::Clear() {
  fAvailableProperties.Clear();
  fText.clear();
  fTextPrompt.clear();
  fHint.clear();
  fItems.Clear();
  fColumns.Clear();
}

void TDetailedTranslationItem::AssignWithBrackets(const TDetailedTranslationItem& aSrc) {
  if (&aSrc == this) {  // bracketing oneself works from a copy
    const TDetailedTranslationItem copy = aSrc;
    AssignWithBrackets(copy);
    return;
  }
  // Add calls append to the lists, so the old content has to go first; the flags are then rebuilt
  // by the calls below.
  Clear();
  const TItemPropertyTypes p = aSrc.fAvailableProperties;
  if (p.Contains(TItemPropertyType::Text)) AddText(Bracketed(aSrc.fText));
  if (p.Contains(TItemPropertyType::TextPrompt)) AddTextPrompt(Bracketed(aSrc.fTextPrompt));
  if (p.Contains(TItemPropertyType::Hint)) AddHint(Bracketed(aSrc.fHint));
  if (p.Contains(TItemPropertyType::Items))
    for (const std::string& s : aSrc.fItems) AddItem(Bracketed(s));
  if (p.Contains(TItemPropertyType::Columns))
    for (const std::string& s : aSrc.fColumns) AddColumn(Bracketed(s));
}

// ---- TTranslation

void TTranslation::LoadFromFile(const std::string& aFileName) {
  // Nothing is cleared beforehand: lines loaded into a filled table overwrite its single texts and
  // extend its lists.
  TStringList lines;
  LoadUTF8(lines, aFileName);
  for (const std::string& line : lines) {
    if (IsCommentLine(line)) continue;
    const TSplit split = ParseLine(line);
    // Blank and malformed lines are passed over without an error.
    if (!split.Valid) continue;
    if (StartsWith(split.Name, kMetaPrefix)) {
      if (split.Name == "_meta.locale")
        fLocale = split.Text;
      else if (split.Name == "_meta.language")
        fDescription = split.Text;
      else if (split.Name == "_meta.pluralforms")
        fPluralForms = StrToPluralForms(split.Text);
      // No _meta. line reaches the item table, not even one whose name is not handled above.
      continue;
    }
    // Lines for one element meet in one item: Main.Open and Main.Open.Hint both fill Main.Open.
    TDetailedTranslationItem* item = ForceItem(split.Name);
    const std::string& prop = split.PropName;
    // The index inside the brackets is not read: list texts keep file order.
    if (prop.empty())
      item->AddText(split.Text);
    else if (prop == "TextPrompt")
      item->AddTextPrompt(split.Text);
    else if (prop == "Hint")
      item->AddHint(split.Text);
    else if (StartsWith(prop, "Items[") || StartsWith(prop, "Forms["))
      item->AddItem(split.Text);
    else if (StartsWith(prop, "Columns["))
      item->AddColumn(split.Text);
    // "Text" only creates the entry.
  }
}

// Gives null when the element has no entry; the item stays owned by the table.
TDetailedTranslationItem* TTranslation::FindTranslation(std::string_view aElement) const {
  const auto it = fDataByName.find(aElement);
  return it == fDataByName.end() ? nullptr : it->second;
}

// The specific entry wins over the shared one: base Main and source Open try Main.Open first, then
// Globals.Open. An empty base goes straight to Globals.
TDetailedTranslationItem* TTranslation::FindTranslation(std::string_view aBase, std::string_view aSource) const {
  if (!aBase.empty()) {
    std::string key(aBase);
    key += '.';
    key += aSource;
    if (TDetailedTranslationItem* item = FindTranslation(key)) return item;
  }
  std::string key(kGlobalsPrefix);
  key += aSource;
  return FindTranslation(key);
}

TDetailedTranslationItem* TTranslation::ForceItem(const std::string& aElement) {
  if (TDetailedTranslationItem* item = FindTranslation(aElement)) return item;
  fItems.push_back(std::make_unique<TDetailedTranslationItem>(aElement));
  TDetailedTranslationItem* item = fItems.back().get();
  // The map holds a plain pointer to an item owned by fItems. It stays valid while the vector
  // grows, because only the unique_ptr moves, not the item; removing an item from fItems would
  // need its map entry removed too.
  fDataByName.emplace(aElement, item);
  return item;
}

int32_t TTranslation::GetPluralFormIndex(int32_t aCount) const { return PluralFormIndex(fPluralForms, aCount); }

// Locale de with description Deutsch gives "Deutsch (de)". Without a description the locale stands
// in for it, and the locale auto gets no suffix.
std::string TTranslation::Description() const {
  std::string result = fDescription.empty() ? fLocale : fDescription;
  if (fLocale != "auto") result += " (" + fLocale + ")";
  return result;
}

// ---- Text helpers

std::string SanitizeKey(std::string_view aKey) {
  std::string key(aKey);
  // A key is cut at its first '=' when read back, so neither that sign nor a space may remain:
  // "Save as" becomes "Save.as".
  for (char& c : key)
    if (c == ' ' || c == '=') c = '.';
  return key;
}

std::string UnescapeValue(std::string_view aValue) {
  std::string out;
  // Enough for any result, since no escape grows: the two bytes of \n become the two bytes CR and
  // LF.
  out.reserve(aValue.size());
  // Set between a backslash and the character it applies to. A backslash at the very end therefore
  // leaves nothing in the output.
  bool escape = false;
  size_t i = 0;
  while (i < aValue.size()) {
    const char c = aValue[i];
    if (IsControl(c)) {  // dropped; an open escape stays open
      ++i;
      continue;
    }
    if (!escape) {
      if (c == '\\')
        escape = true;
      else
        out += c;
      ++i;
      continue;
    }
    escape = false;
    switch (c) {
      case 'n':
        out += "\r\n";
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      default:
        // An unknown escape drops the whole character after the backslash,
        // not just the first byte of its encoding.
        NextCodePoint(aValue, i);
        // The index already stands behind the dropped character, so the increment below must be
        // skipped or one more byte would be lost.
        continue;
    }
    ++i;
  }
  return out;
}

std::string EscapeLine(std::string_view aText) {
  std::string out;
  out.reserve(aText.size() + 8);
  for (const char c : aText) {
    if (IsControl(c)) continue;
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string EscapeText(std::string_view aText) {
  TStringList lines;
  // The text is cut into lines before escaping, because EscapeLine drops control characters and
  // would swallow the line breaks.
  lines.SetText(aText);
  std::string out;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    // Added outside EscapeLine, which would double this backslash.
    if (i > 0) out += "\\n";
    out += EscapeLine(lines[i]);
  }
  return out;
}

// Expects the whole key, property included, since the prefix decides what counts. A snippet key
// has no properties, so Snippets.My.Hint remains one name, and number snippets know only Forms[.
bool IsPropertyName(std::string_view aKey, std::string_view aProp) {
  if (StartsWith(aKey, "Snippets.")) return false;
  if (StartsWith(aKey, kNumberSnippetsPrefix)) return StartsWith(aProp, "Forms[");
  if (aProp == "Text" || aProp == "TextPrompt" || aProp == "Hint") return true;
  return StartsWith(aProp, "Items[") || StartsWith(aProp, "Columns[");
}

bool SplitAssignment(std::string_view aLine, std::string& aKey, std::string& aValue) {
  aKey.clear();
  aValue.clear();
  // The first '=' separates, so further ones stay in the value: a = "b=c"; gives the value "b=c";
  // with its quotes and semicolon.
  const size_t eq = aLine.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  aKey = Trim(aLine.substr(0, eq));
  aValue = Trim(aLine.substr(eq + 1));
  return true;
}

TSplit ParseLine(std::string_view aLine) {
  TSplit split;
  std::string key;
  std::string value;
  if (!SplitAssignment(aLine, key, value)) return split;
  // The shortest value is "";, an empty text. Without the size test, a lone quote and semicolon
  // would pass as both start and end.
  if (value.size() < 3 || value.front() != '"' || !EndsWith(value, "\";")) return split;
  split.Valid = true;
  // Only the part after the last dot can be a property. Main.Open.Hint gives name Main.Open and
  // property Hint; in Main.Open the tail is no property, so the key stays whole.
  const size_t dot = key.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    std::string prop = Trim(std::string_view(key).substr(dot + 1));
    if (IsPropertyName(key, prop)) {
      split.PropName = std::move(prop);
      key = Trim(std::string_view(key).substr(0, dot));
    }
  }
  split.Name = std::move(key);
  // Drops the opening quote and the closing quote with semicolon, three characters in all: "Hi";
  // has five, and the two from index 1 are kept.
  split.Text = UnescapeValue(std::string_view(value).substr(1, value.size() - 3));
  return split;
}

// Each line is judged by itself, after leading blanks and control characters are skipped.
bool IsCommentLine(std::string_view aLine) {
  size_t i = 0;
  while (i < aLine.size() && static_cast<unsigned char>(aLine[i]) <= 32) ++i;
  const std::string_view rest = aLine.substr(i);
  return StartsWith(rest, ";") || StartsWith(rest, "#") || StartsWith(rest, "/*") || StartsWith(rest, "//");
}

std::string Bracketed(std::string_view aText) {
  std::string out = "[";
  out += aText;
  out += ']';
  return out;
}

// The name is sanitized along with the prefix, so a snippet called "my sum" is filed under
// Snippets.my.sum.
std::string SnippetKey(const TSnippetRec& aSnippet) { return SanitizeKey("Snippets." + aSnippet.Name); }

std::string NumberSnippetKey(const TNumberSnippetRec& aSnippet) {
  return SanitizeKey(std::string(kNumberSnippetsPrefix) + aSnippet.Name);
}

// ---- Writing

std::string FormatEntryLine(std::string_view aKey, std::string_view aText) {
  std::string line = SanitizeKey(aKey);
  line += " = \"";
  line += EscapeText(aText);
  line += "\";";
  return line;
}

// Puts the Globals. entries first and orders each group by UTF-16 code units, independent of the
// system's language. Entries with equal keys keep their order.
void SortLanguageFileEntries(std::vector<TLanguageFileEntry>& aEntries) {
  std::stable_sort(aEntries.begin(), aEntries.end(), [](const TLanguageFileEntry& a, const TLanguageFileEntry& b) {
    const bool ga = StartsWith(a.Key, kGlobalsPrefix);
    const bool gb = StartsWith(b.Key, kGlobalsPrefix);
    if (ga != gb) return ga;
    return CompareOrdinalUtf16(a.Key, b.Key) < 0;
  });
}

TStringList LanguageFileLines(const TLanguageFileHeader& aHeader, std::vector<TLanguageFileEntry> aEntries) {
  TStringList lines;
  lines.Add(FormatEntryLine("_meta.for", aHeader.Application));
  lines.Add(FormatEntryLine("_meta.author", aHeader.Author));
  if (!aHeader.Contributors.empty()) lines.Add(FormatEntryLine("_meta.contributors", aHeader.Contributors));
  lines.Add(FormatEntryLine("_meta.contribute", kContributeSentence));
  lines.Add(FormatEntryLine("_meta.language", aHeader.Description));
  lines.Add(FormatEntryLine("_meta.locale", aHeader.Locale));
  // Form2a is left unsaid; a file without this line does not change the plural forms when loaded.
  if (aHeader.PluralForms != TPluralForms::Form2a)
    lines.Add(FormatEntryLine("_meta.pluralforms", PluralFormsToStr(aHeader.PluralForms)));
  // The empty line has no '=', so the loader passes over it.
  lines.Add("");
  // Sorts this function's own copy; the caller's entries keep their order unless they were moved
  // in.
  SortLanguageFileEntries(aEntries);
  for (const TLanguageFileEntry& e : aEntries) lines.Add(FormatEntryLine(e.Key, e.Text));
  return lines;
}

void SaveLanguageFile(const std::string& aFileName, const TLanguageFileHeader& aHeader,
                      std::vector<TLanguageFileEntry> aEntries) {
  TStringList lines = LanguageFileLines(aHeader, std::move(aEntries));
  SaveUTF8(lines, aFileName);
}

// Builds the keys that ParseLine takes apart: the plain text goes under the bare element name, the
// rest under a property suffix. An item without any property yields no entry.
std::vector<TLanguageFileEntry> TranslationEntries(const TTranslation& aTranslation) {
  std::vector<TLanguageFileEntry> entries;
  for (int32_t k = 0; k < aTranslation.Count(); ++k) {
    const TDetailedTranslationItem& item = aTranslation.Items(k);
    const std::string& key = item.Element();
    const TItemPropertyTypes p = item.AvailableProperties();
    if (p.Contains(TItemPropertyType::Text)) entries.push_back({key, item.Text()});
    if (p.Contains(TItemPropertyType::TextPrompt)) entries.push_back({key + ".TextPrompt", item.TextPrompt()});
    if (p.Contains(TItemPropertyType::Hint)) entries.push_back({key + ".Hint", item.Hint()});
    // Must agree with IsPropertyName, which accepts only Forms[ below NumberSnippets. and only
    // Items[ elsewhere; with the wrong word the suffix would be read as part of the name.
    const char* listName = StartsWith(key, kNumberSnippetsPrefix) ? "Forms" : "Items";
    for (int32_t i = 0; i < item.Items().Count(); ++i)
      entries.push_back({Format("%s.%s[%d]", {key, listName, i}), item.Items()[i]});
    for (int32_t i = 0; i < item.Columns().Count(); ++i)
      entries.push_back({Format("%s.Columns[%d]", {key, i}), item.Columns()[i]});
  }
  return entries;
}

}  // namespace quillane
