/*
 * Turns the repository's elements into text files for deployment and for translators, and reads
 * finished translations and exclusion lists back in. Each export fills a short-lived exporter
 * element by element, asks its Count() whether there is anything to write, then sorts and saves.
 * Sorting is a separate step: the to-do and no-fit lists are written in whatever order their items
 * have at that moment. Exporters hold pointers into the repository, so they are created and used
 * up while its guard is held. The installed text measurer is shared by the whole process and has
 * its own mutex.
 */
#include "translation/translator_exports.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"
#include "translation/plural_forms.h"
#include "translation/text_files.h"

namespace quillane {

namespace {

// Guards gTextFits and is held just while the function is swapped or copied, not while a text is
// measured.
std::mutex gTextFitsLock;
TTextFits gTextFits;

// Joining through a path adds a separator when aFolder does not already end in one.
std::string InFolder(const std::string& aFolder, const std::string& aName) {
  return (std::filesystem::path(aFolder) / aName).string();
}

// The index of a "Forms[i]" property: the decimal number between "Forms[" and
// the final character, -1 when that is no number (such a property is never
// deployed).
int32_t FormsIndex(std::string_view aName) {
  // Drops the six characters of "Forms[" and the closing one: "Forms[12]" has 9 characters, so 9 -
  // 7 = 2 digits remain. The size test keeps the unsigned subtraction from wrapping when nothing
  // follows the bracket.
  std::string_view digits = aName.substr(6, aName.size() > 7 ? aName.size() - 7 : 0);
  // Nine digits give at most 999999999, which fits int32_t, so the loop below cannot overflow.
  if (digits.empty() || digits.size() > 9) return -1;
  int32_t index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    index = index * 10 + (c - '0');
  }
  return index;
}

// The key of a property's entry: the element name, and "." + the property
// name unless it is the text.
std::string PropertyKey(const TTranslationElement& aElement, const TTranslationProperty& aProperty) {
  // For an element Main.Save, the text gets the key Main.Save and the hint gets Main.Save.Hint.
  // LoadCompletedTranslations relies on the same rule when it reads a key without a property name
  // as "Text".
  return aProperty.Name() == "Text" ? aElement.Name() : aElement.Name() + "." + aProperty.Name();
}

// The sort is stable, so items with equal keys stay in the order in which they were added.
template <class TItem>
void SortOrdinal(std::vector<std::unique_ptr<TItem>>& aItems) {
  std::stable_sort(aItems.begin(), aItems.end(), [](const auto& a, const auto& b) {
    return CompareOrdinalUtf16(a->Element(), b->Element()) < 0;
  });
}

// Called when a list comes out empty, so that an earlier run's file does not go on reporting texts
// that are settled.
void DeleteIfPresent(const std::string& aFileName) {
  std::error_code ec;
  if (!std::filesystem::exists(aFileName, ec)) return;
  std::filesystem::remove(aFileName);  // raises when the file stays
}

}  // namespace

// An exporter copies the measurer when it is constructed, so a change here reaches only exporters
// created afterwards.
void SetTextFits(TTextFits aTextFits) {
  std::lock_guard<std::mutex> guard(gTextFitsLock);
  gTextFits = std::move(aTextFits);
}

// Returns a copy, which lets the caller measure without holding the lock.
TTextFits GetTextFits() {
  std::lock_guard<std::mutex> guard(gTextFitsLock);
  return gTextFits;
}

std::string JoinLinesForComment(std::string_view aText) {
  std::string result;
  for (size_t i = 0; i < aText.size(); ++i) {
    const char c = aText[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one break, so the LF is skipped here. "a\r\nb\n" becomes a, backslash, n,
      // b: one mark for the pair in the middle and none for the break at the end.
      if (c == '\r' && i + 1 < aText.size() && aText[i + 1] == '\n') ++i;
      // A final line break adds no line, as in EscapeText.
      if (i + 1 < aText.size()) result += "\\n";
    } else {
      result += c;
    }
  }
  return result;
}

// ---- TTranslationExporter

void TTranslationExporter::DeployItem(const TTranslationElement& aItem) {
  if (aItem.ItemState() != TItemState::Used) return;
  const int32_t n = PluralFormCount(fLangSet->PluralForms());
  // The Default set is the source language: its texts are the properties' own, not translations.
  const bool source = fLangSet->State() == TLangSetState::Default;
  for (int32_t i = 0; i < aItem.Properties().Count(); ++i) {
    const TTranslationProperty& p = aItem.Properties().Items(i);
    if (p.ItemState() != TItemState::Used) continue;
    if (std::string_view(p.Name()).starts_with("Forms[")) {
      const int32_t index = FormsIndex(p.Name());
      // CollectNumberSnippet stores six forms whatever the language. With a rule of two forms,
      // Forms[0] and Forms[1] pass and Forms[2] to Forms[5] are dropped.
      if (index < 0 || index >= n) continue;
    }
    std::string text;
    if (source) {
      text = p.Text();
    } else {
      const TLanguageTranslation* t = p.Translations().FindByLang(fLangSet->Lang());
      // An untranslated text gets no entry at all; the English text is not put in its place.
      if (t == nullptr) continue;
      text = t->Text();
    }
    fItems.push_back(std::make_unique<TExportedTranslationItem>(PropertyKey(aItem, p), std::move(text), &aItem));
  }
}

void TTranslationExporter::SortByElement() {
  std::stable_sort(fItems.begin(), fItems.end(), [](const auto& a, const auto& b) {
    const bool ga = std::string_view(a->Element()).starts_with("Globals.");
    const bool gb = std::string_view(b->Element()).starts_with("Globals.");
    // When just one of the keys is global it goes first, whatever the letters: "Globals.Zoom"
    // comes before "About.Title".
    if (ga != gb) return ga;
    return CompareOrdinalUtf16(a->Element(), b->Element()) < 0;
  });
}

void TTranslationExporter::SaveToFile(const std::string& aFileName) {
  TLanguageFileHeader header;
  header.Application = fApplication;
  header.Author = fAuthor;
  header.Contributors = fLangSet->Contributors();
  header.Description = fLangSet->Description();
  header.Locale = fLangSet->Lang();
  header.PluralForms = fLangSet->PluralForms();
  std::vector<TLanguageFileEntry> entries;
  entries.reserve(fItems.size());
  for (const auto& item : fItems) entries.push_back({item->Element(), item->Text()});
  // The language file's own order is the exporter's: Globals first, ordinal.
  SaveLanguageFile(aFileName, header, std::move(entries));
}

// ---- TUntranslatedExporter

void TUntranslatedExporter::ProcessItem(const TTranslationElement& aItem) {
  if (aItem.ItemState() != TItemState::Used) return;
  const int32_t n = PluralFormCount(fLangSet->PluralForms());
  for (int32_t i = 0; i < aItem.Properties().Count(); ++i) {
    const TTranslationProperty& p = aItem.Properties().Items(i);
    if (p.ItemState() != TItemState::Used) continue;
    // The test is for the translation record, not its content, so a translation with an empty text
    // counts as done.
    if (p.Translations().FindByLang(fLangSet->Lang()) != nullptr) continue;
    std::string key = PropertyKey(aItem, p);
    if (std::string_view(key).starts_with("NumberSnippets")) {
      bool wanted = false;
      // A number snippet's property is listed only if it is a form the language uses: with n = 3,
      // the keys ending in .Forms[0] to .Forms[2] are wanted and .Forms[5] is not.
      for (int32_t k = 0; k <= 5 && !wanted; ++k)
        wanted = k < n && std::string_view(key).ends_with(Format(".Forms[%d]", {k}));
      if (!wanted) continue;
    }
    fItems.push_back(std::make_unique<TTranslationItem>(std::move(key), p.Text()));
  }
}

void TUntranslatedExporter::SortByElement() { SortOrdinal(fItems); }

void TUntranslatedExporter::SaveToFile(const std::string& aFileName) {
  TStringList lines;
  // LoadCompletedTranslations skips names beginning with "_meta.", so these lines may stay in a
  // file that is handed back.
  lines.Add(FormatEntryLine("_meta.for", fApplication));
  lines.Add(FormatEntryLine("_meta.language", fLangSet->Description()));
  lines.Add(FormatEntryLine("_meta.locale", fLangSet->Lang()));
  lines.Add("");
  lines.Add("Can you please translate the text enclosed within all double quotes to " +
            EscapeText(fLangSet->Description()) +
            ", while keeping the same plain text format?  Please be mindful that an '&' symbol may be used for "
            "access key functionality, so it should be preserved appropriately in the translation.");
  lines.Add("");
  // Only the six-form rule is spelled out for the translator. By it, 5 takes form 3, 11 takes form
  // 4, and 100 takes form 5 because 100 % 100 is 0.
  if (fLangSet->PluralForms() == TPluralForms::Form6) {
    lines.Add("Additionally, please be aware that " + EscapeText(fLangSet->Lang()) +
              " uses NumberSnippets with six plural forms, which should be handled similarly to how it's done "
              "with GNU gettext:");
    lines.Add("");
    lines.Add("Plural-Forms: nplurals=6;");
    lines.Add("plural=n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5;");
    lines.Add("");
    lines.Add("When translating NumberSnippets, ensure that the correct plural forms are applied according to "
              "this rule.");
    lines.Add("");
  }
  for (const auto& item : fItems) lines.Add(FormatEntryLine(item->Element(), item->Text()));
  SaveUTF8(lines, aFileName);
}

// ---- TOverflowedTextExporter

TOverflowedTextExporter::TOverflowedTextExporter(const TLanguages& aLangSets)
    : fLanguageDefinitions(&aLangSets), fTextFits(GetTextFits()) {
  // Raising here stops the export before an element is measured or an existing list is touched.
  if (!fTextFits) throw Exception("No text measurer is installed: the no-fit list needs the widget layer");
}

bool TOverflowedTextExporter::TextFits(int32_t& w, int32_t& h, const std::string& aText, bool aWordWrap) const {
  return fTextFits(w, h, aText, aWordWrap);
}

void TOverflowedTextExporter::ProcessItem(const TTranslationElement& aItem, const TLanguages& aLangSets) {
  // Both dimensions are needed to measure against. Collect stores 0 x 0 for a component that
  // reports no size, which excludes it here.
  if (aItem.ItemState() != TItemState::Used || aItem.Width() <= 0 || aItem.Height() <= 0) return;
  const TTranslationProperty* p = aItem.Properties().FindByName("Text");
  if (p == nullptr || p->ItemState() != TItemState::Used) return;
  TOverflowTranslationItem* entry = nullptr;
  for (int32_t i = 0; i < aLangSets.Count(); ++i) {
    const std::string& lang = aLangSets.Items(i).Lang();
    const TLanguageTranslation* t = p->Translations().FindByLang(lang);
    if (t == nullptr) continue;
    // TextFits overwrites w and h with the size needed, so each language must start from fresh
    // copies of the control's size.
    int32_t w = aItem.Width();
    int32_t h = aItem.Height();
    if (TextFits(w, h, t->Text(), aItem.WordWrap())) continue;
    // The item is made at the first language that does not fit, so an element that fits everywhere
    // leaves Count() unchanged. The pointer stays good for later languages because the item lives
    // on the heap, outside the vector's storage.
    if (entry == nullptr) {
      fItems.push_back(std::make_unique<TOverflowTranslationItem>(aItem.Name(), p->Text(), aItem.Width(),
                                                                  aItem.Height()));
      entry = fItems.back().get();
    }
    // The translation goes into a comment line: its line breaks become \n,
    // so that its second line does not leave the comment.
    entry->NoFits().Add(Format("%s %d %d -> %s", {lang, w, h, JoinLinesForComment(t->Text())}));
  }
}

void TOverflowedTextExporter::SortByElement() { SortOrdinal(fItems); }

void TOverflowedTextExporter::SaveToFile(const std::string& aFileName) {
  TStringList lines;
  for (const auto& item : fItems) {
    lines.Add(FormatEntryLine(item->Element(), item->Text()));
    // This line carries the control's own size, the NoFits lines the size needed. A control of 80
    // x 20 whose German text needs 112 x 20 gives "// en 80 20 -> ..." and then "// de 112 20 ->
    // ...".
    lines.Add(Format("// %s %d %d -> %s", {std::string("en"), item->Width(), item->Height(), EscapeText(item->Text())}));
    for (int32_t i = 0; i < item->NoFits().Count(); ++i) lines.Add("// " + item->NoFits()[i]);
    lines.Add("");
  }
  SaveUTF8(lines, aFileName);
}

// ---- TTranslationRepository's exports

void TTranslationRepository::Deploy(const std::string& aFolder) {
  auto guard = Lock();
  for (int32_t s = 0; s < fLanguageDefinitions.Count(); ++s) {
    const TLanguageInfo& set = fLanguageDefinitions.Items(s);
    // Excluded and Dangling sets keep their translations in the repository but get no language
    // file.
    if (set.State() != TLangSetState::Default && set.State() != TLangSetState::Included) continue;
    TTranslationExporter exporter(fApplication, fAuthor, set);
    for (const auto& element : fElements) exporter.DeployItem(*element);
    if (exporter.Count() == 0) continue;
    exporter.SortByElement();
    exporter.SaveToFile(InFolder(aFolder, "lang." + set.Lang()));
  }
}

void TTranslationRepository::ExportPendingTranslations(const std::string& aFolder) {
  auto guard = Lock();
  for (int32_t s = 0; s < fLanguageDefinitions.Count(); ++s) {
    const TLanguageInfo& set = fLanguageDefinitions.Items(s);
    // The Default set is the source text itself, so it has nothing pending.
    if (set.State() != TLangSetState::Included) continue;
    TUntranslatedExporter exporter(fApplication, fAuthor, set);
    for (const auto& element : fElements) exporter.ProcessItem(*element);
    const std::string todo = InFolder(aFolder, "todo." + set.Lang());
    if (exporter.Count() == 0) {
      DeleteIfPresent(todo);
      continue;
    }
    exporter.SortByElement();
    exporter.SaveToFile(todo);
    const std::string done = InFolder(aFolder, "done." + set.Lang());
    std::error_code ec;
    // The empty file is created only when none is there; writing it on each export would wipe out
    // translations already entered.
    if (!std::filesystem::exists(done, ec)) {
      TStringList empty;
      SaveUTF8(empty, done);
    }
  }
}

void TTranslationRepository::ExportOverflowedTranslations(const std::string& aFolder) {
  auto guard = Lock();
  // Constructed before anything else, so a missing measurer raises while the old list is still in
  // place.
  TOverflowedTextExporter exporter(fLanguageDefinitions);
  for (const auto& element : fElements) exporter.ProcessItem(*element, fLanguageDefinitions);
  const std::string nofit = InFolder(aFolder, "lang.nofit");
  if (exporter.Count() == 0) {
    DeleteIfPresent(nofit);
    return;
  }
  exporter.SortByElement();
  exporter.SaveToFile(nofit);
}

void TTranslationRepository::LoadCompletedTranslations(const std::string& aFolder) {
  auto guard = Lock();
  for (int32_t s = 0; s < fLanguageDefinitions.Count(); ++s) {
    // Each language set is tried, whatever its state, so translations for an excluded language are
    // taken in too.
    const std::string lang = fLanguageDefinitions.Items(s).Lang();
    const std::string done = InFolder(aFolder, "done." + lang);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(done, ec)) continue;
    TStringList lines;
    LoadUTF8(lines, done);
    for (int32_t i = 0; i < lines.Count(); ++i) {
      const TSplit split = ParseLine(lines[i]);
      if (!split.Valid || std::string_view(split.Name).starts_with("_meta.")) continue;
      TTranslationElement* element = FindElement(split.Name);
      // A completed file cannot create elements: a key that is no longer known is passed over. For
      // a known element it may add a property, and it replaces a translation that already exists.
      if (element == nullptr) continue;
      const std::string name = split.PropName.empty() ? std::string("Text") : split.PropName;
      element->Properties().ForceProperty(name)->Translations().ForceSet(lang, split.Text);
    }
  }
}

void TTranslationRepository::LoadExcludesFromFile(const std::string& aFileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(aFileName, ec)) return;
  TStringList lines;
  // The file is read before the lock is taken, so other threads do not wait for the disk.
  LoadUTF8(lines, aFileName);
  auto guard = Lock();
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::string line = Trim(lines[i]);
    if (std::string_view(line).starts_with("_meta.") || IsCommentLine(line)) continue;
    const size_t eq = line.find('=');
    // Accepts a bare key as well as an entry line. The first "=" ends the key, so "Main.Save =
    // a=b" gives "Main.Save".
    const std::string key = eq == std::string::npos ? line : Trim(std::string_view(line).substr(0, eq));
    // The whole key is used as an element name. An unknown one is created as Ignored, so the
    // exclusion also holds for an element that is collected later.
    if (!key.empty()) AddIgnoredElement(key);
  }
}

}  // namespace quillane
