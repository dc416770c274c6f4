// The translator's side of the translation system. While the program runs
// with collecting on, every localized component and every snippet lookup
// reports its English texts here: which keys exist, which properties each
// has, and the size of the control that shows them. The repository also
// keeps, per property, the translations into every language of the project
// and the project's language sets, and is stored in an XML master file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "rtl/datetime.h"
#include "rtl/string_list.h"
#include "translation/language_file.h"
#include "translation/localization_handlers.h"
#include "translation/plural_forms.h"

namespace quillane {

enum class TItemState : uint8_t { Used, Unused, Ignored };
// The source language (English), a language of the project, one left out of
// it, and one met only in translations.
enum class TLangSetState : uint8_t { Default, Included, Excluded, Dangling };

// "unused" and "ignored"; every other text is Used. Used is written as "".
TItemState StrToItemState(std::string_view aText);
std::string ItemStateToStr(TItemState aState);
// "default", "included", "excluded", "dangling"; every other text is Included.
TLangSetState StrToLangSetState(std::string_view aText);
std::string LangSetStateToStr(TLangSetState aState);

class TLanguageTranslation {
 public:
  TLanguageTranslation(std::string aLang, std::string aText) : fLang(std::move(aLang)), fText(std::move(aText)) {}
  const std::string& Lang() const { return fLang; }
  const std::string& Text() const { return fText; }
  void SetText(std::string aText) { fText = std::move(aText); }

 private:
  std::string fLang;
  std::string fText;
};

class TLanguageTranslations {
 public:
  int32_t Count() const { return static_cast<int32_t>(fList.size()); }
  TLanguageTranslation& Items(int32_t aIndex) const { return *fList.at(static_cast<size_t>(aIndex)); }
  // The first translation of exactly that locale, or nullptr.
  TLanguageTranslation* FindByLang(std::string_view aLang) const;
  TLanguageTranslation* AddSet(const std::string& aLang, const std::string& aText);
  // Replaces the text of the locale's translation, or appends one.
  TLanguageTranslation* ForceSet(const std::string& aLang, const std::string& aText);

 private:
  std::vector<std::unique_ptr<TLanguageTranslation>> fList;
};

// One property of an element: "Text", "TextPrompt", "Hint" or a list text
// "Items[i]", "Columns[i]", "Forms[i]".
class TTranslationProperty {
 public:
  explicit TTranslationProperty(std::string aName) : fName(std::move(aName)) {}

  const std::string& Name() const { return fName; }
  // The English source text.
  const std::string& Text() const { return fText; }
  void SetText(std::string aText) { fText = std::move(aText); }
  TItemState ItemState() const { return fItemState; }
  void SetItemState(TItemState aState) { fItemState = aState; }
  TLanguageTranslations& Translations() { return fTranslations; }
  const TLanguageTranslations& Translations() const { return fTranslations; }

 private:
  std::string fName;
  std::string fText;
  TLanguageTranslations fTranslations;
  TItemState fItemState = TItemState::Used;
};

class TTranslationProperties {
 public:
  int32_t Count() const { return static_cast<int32_t>(fList.size()); }
  TTranslationProperty& Items(int32_t aIndex) const { return *fList.at(static_cast<size_t>(aIndex)); }
  // The property of exactly that name, or nullptr.
  TTranslationProperty* FindByName(std::string_view aName) const;
  TTranslationProperty* AddProperty(const std::string& aName);
  TTranslationProperty* ForceProperty(const std::string& aName);
  // The property's English text becomes aText and it is Used.
  void ForceUsed(const std::string& aName, const std::string& aText);
  // MarkUnused(aName), then aName + "[i]" Used with aItems[i] for every i:
  // list texts beyond the current count stay Unused.
  void ForceUsed(const std::string& aName, const TStringList& aItems);
  // aName + "[0]" with aForm0, aName + "[1]" .. "[5]" with aForm1.
  void ForceUsed(const std::string& aName, const std::string& aForm0, const std::string& aForm1);
  // "Items" and "Columns": every property whose name starts with it; any
  // other name: the property of exactly that name.
  void MarkUnused(const std::string& aName);

 private:
  std::vector<std::unique_ptr<TTranslationProperty>> fList;
};

// One key of the project.
class TTranslationElement {
 public:
  explicit TTranslationElement(std::string aName) : fName(std::move(aName)) {}

  const std::string& Name() const { return fName; }
  void SetName(std::string aName) { fName = std::move(aName); }
  // The control's size at 96 dots per inch; 0 when none was reported.
  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  void SetSize(int32_t aWidth, int32_t aHeight) {
    fWidth = aWidth;
    fHeight = aHeight;
  }
  TDateTime LastAccessed() const { return fLastAccessed; }
  // Accesses in this run; 0 for an element only loaded from the master file.
  int32_t Touched() const { return fTouched; }
  TItemState ItemState() const { return fItemState; }
  void SetItemState(TItemState aState) { fItemState = aState; }
  bool WordWrap() const { return fWordWrap; }
  void SetWordWrap(bool aValue) { fWordWrap = aValue; }
  TTranslationProperties& Properties() { return fProperties; }
  const TTranslationProperties& Properties() const { return fProperties; }

  // Last accessed now, one access more.
  void MarkAsAccessed();

 private:
  std::string fName;
  int32_t fWidth = 0;
  int32_t fHeight = 0;
  TDateTime fLastAccessed = 0;
  int32_t fTouched = 0;
  TItemState fItemState = TItemState::Used;
  bool fWordWrap = false;
  TTranslationProperties fProperties;
};

// One language set of the project.
class TLanguageInfo {
 public:
  TLanguageInfo() = default;
  TLanguageInfo(std::string aLang, std::string aDescription, TPluralForms aPluralForms, std::string aContributors,
                TLangSetState aState)
      : fLang(std::move(aLang)),
        fDescription(std::move(aDescription)),
        fPluralForms(aPluralForms),
        fContributors(std::move(aContributors)),
        fState(aState) {}

  const std::string& Lang() const { return fLang; }
  // The description, or the locale when it is empty.
  const std::string& Description() const { return fDescription.empty() ? fLang : fDescription; }
  const std::string& RawDescription() const { return fDescription; }
  TPluralForms PluralForms() const { return fPluralForms; }
  const std::string& Contributors() const { return fContributors; }
  TLangSetState State() const { return fState; }

 private:
  std::string fLang;
  std::string fDescription;
  TPluralForms fPluralForms = TPluralForms::Form2a;
  std::string fContributors;
  TLangSetState fState = TLangSetState::Included;
};

class TLanguages {
 public:
  int32_t Count() const { return static_cast<int32_t>(fList.size()); }
  TLanguageInfo& Items(int32_t aIndex) const { return *fList.at(static_cast<size_t>(aIndex)); }
  // The first set of exactly that locale, or nullptr.
  TLanguageInfo* FindByLang(std::string_view aLang) const;
  TLanguageInfo* Add(TLanguageInfo aInfo);

 private:
  std::vector<std::unique_ptr<TLanguageInfo>> fList;
};

// The fixed texts of the master file's "tool" and "toolversion".
extern const char* const kMasterFileTool;
extern const char* const kMasterFileToolVersion;

// Local clock time as ISO 8601 with milliseconds and a "Z" (the time is not
// converted to UTC), and back; false for a text that is no such time.
std::string DateTimeToMasterFileText(TDateTime aValue);
bool TryMasterFileTextToDateTime(std::string_view aText, TDateTime& aValue);

// The repository: its elements in creation order. Snippet lookups on worker
// threads collect into it while the main thread does too, so every operation
// of the repository itself runs under its lock; code that walks the elements
// or keeps an element while collecting may go on holds Lock().
class TTranslationRepository {
 public:
  TTranslationRepository();
  TTranslationRepository(const TTranslationRepository&) = delete;
  TTranslationRepository& operator=(const TTranslationRepository&) = delete;

  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(fLock); }

  int32_t Count() const;
  TTranslationElement& Items(int32_t aIndex) const;

  // The first element whose name equals aName with ASCII letters compared
  // case-insensitively, or nullptr.
  TTranslationElement* FindElement(std::string_view aName) const;
  // FindElement, or a new element appended; then it takes aName's letter
  // case, is marked accessed, and becomes Used unless Ignored.
  TTranslationElement* ForceElement(const std::string& aName);
  // FindElement, or a new element appended; it becomes Ignored (not
  // marked accessed).
  TTranslationElement* AddIgnoredElement(const std::string& aName);

  // Records the texts the first accepting handler reports of the component,
  // at the element's first collection in this run only.
  void Collect(const std::string& aElement, TComponent& aBase);
  void CollectSnippet(const TSnippetRec& aSnippet);
  void CollectNumberSnippet(const TNumberSnippetRec& aSnippet);

  // The snippet records the program's modules registered: every snippet
  // record as registered, number snippets once per name.
  void RegisterSnippetRec(const TSnippetRec& aSnippet);
  void RegisterNumberSnippetRec(const TNumberSnippetRec& aSnippet);
  std::vector<TSnippetRec> SnippetRecs() const;
  std::vector<TNumberSnippetRec> NumberSnippetRecs() const;

  // A missing file is no error; malformed XML raises EXmlParseError.
  void LoadFromMasterFile(const std::string& aFileName);
  // Sorts the elements by name (ordinal) and writes the master file through
  // a temporary file beside it.
  void SaveToMasterFile(const std::string& aFileName);

  // The translator's exports (translator_exports.h), each under Lock().
  // One language file per Default or Included set: "lang." + locale.
  void Deploy(const std::string& aFolder);
  // One to-do file per Included set: "todo." + locale, deleted when nothing
  // is left; an empty "done." + locale is created beside a written one when
  // missing.
  void ExportPendingTranslations(const std::string& aFolder);
  // "lang.nofit", deleted when every translation fits.
  void ExportOverflowedTranslations(const std::string& aFolder);
  // Reads "done." + locale of every set, whatever its state.
  void LoadCompletedTranslations(const std::string& aFolder);
  // Every key the file names becomes an ignored element; a missing file is
  // no error.
  void LoadExcludesFromFile(const std::string& aFileName);

  TDateTime CreationTimestamp() const { return fCreationTimestamp; }
  const std::string& Version() const { return fVersion; }
  const std::string& Application() const { return fApplication; }
  void SetApplication(std::string aValue) { fApplication = std::move(aValue); }
  const std::string& Author() const { return fAuthor; }
  void SetAuthor(std::string aValue) { fAuthor = std::move(aValue); }
  TLanguages& LanguageDefinitions() { return fLanguageDefinitions; }
  const TLanguages& LanguageDefinitions() const { return fLanguageDefinitions; }

 private:
  TTranslationElement* AppendElement(const std::string& aName);

  mutable std::recursive_mutex fLock;
  std::vector<std::unique_ptr<TTranslationElement>> fElements;
  // Upper-cased name -> element: names are unique ignoring case, and
  // elements are never removed.
  std::unordered_map<std::string, TTranslationElement*> fByFoldedName;
  TDateTime fCreationTimestamp = 0;
  std::string fVersion = "1.0";
  std::string fApplication;
  std::string fAuthor;
  TLanguages fLanguageDefinitions;
  std::vector<TSnippetRec> fSnippetRecs;
  std::vector<TNumberSnippetRec> fNumberSnippetRecs;
  std::unordered_set<std::string> fNumberSnippetNames;
};

}  // namespace quillane
