// The translation service: every loaded language file, the selected
// language, every text lookup (snippets that code shows, number snippets,
// the entries of forms and controls), the change of language and the
// subscribers told of it.
//
// A language is a locale code as written in a file's "_meta.locale" (de,
// pt-BR), or "auto" (the user's locale), or "[--]", the check mode: texts
// show the English source in brackets and untranslated ones between "!",
// so that hard-coded or missing texts stand out. The check mode needs a
// loaded file whose locale is "[--]" or "[".
//
// Threads: Load, TrySetLang, the localization and the subscribers belong to
// the main thread. Snippet lookups also come from worker threads; they read
// the selected language under the manager's lock and collect into the
// repository, which has its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rtl/var_rec.h"
#include "translation/language_file.h"
#include "translation/message_dialog.h"
#include "translation/translator_repository.h"

namespace quillane {

// The twelve message-dialog button captions, registered at start-up in this
// order.
extern const TSnippetRec GlobalMsgDlgYes;
extern const TSnippetRec GlobalMsgDlgNo;
extern const TSnippetRec GlobalMsgDlgOK;
extern const TSnippetRec GlobalMsgDlgCancel;
extern const TSnippetRec GlobalMsgDlgHelp;
extern const TSnippetRec GlobalMsgDlgAbort;
extern const TSnippetRec GlobalMsgDlgRetry;
extern const TSnippetRec GlobalMsgDlgIgnore;
extern const TSnippetRec GlobalMsgDlgAll;
extern const TSnippetRec GlobalMsgDlgNoToAll;
extern const TSnippetRec GlobalMsgDlgYesToAll;
extern const TSnippetRec GlobalMsgDlgClose;

// A language-change listener: a method of an object, called with the new
// language code. Two listeners are equal when object and method are.
struct TLangChangeListenerMethod {
  void* Object = nullptr;
  void (*Code)(void* aObject, const std::string& aLang) = nullptr;

  void operator()(const std::string& aLang) const { Code(Object, aLang); }
  bool operator==(const TLangChangeListenerMethod&) const = default;
};

// LangChangeListener<&TForm::LanguageChanged>(form)
template <auto Method, class T>
TLangChangeListenerMethod LangChangeListener(T* aObject) {
  return {aObject, [](void* aSelf, const std::string& aLang) { (static_cast<T*>(aSelf)->*Method)(aLang); }};
}

using TLangChangeListeners = std::vector<TLangChangeListenerMethod>;

// The loaded languages; after Load the first is the "auto" entry.
class TTranslations {
 public:
  int32_t Count() const { return static_cast<int32_t>(fList.size()); }
  TTranslation& Items(int32_t aIndex) const { return *fList.at(static_cast<size_t>(aIndex)); }
  TTranslation* Add(std::unique_ptr<TTranslation> aTranslation);
  TTranslation* Insert(int32_t aIndex, std::unique_ptr<TTranslation> aTranslation);

  // A code shorter than 3 characters finds nothing; otherwise the first
  // translation of exactly that locale.
  TTranslation* FindByCountry(std::string_view aLang) const;
  // The first translation whose locale is the code's text before its first
  // "-" (pt-BR finds pt, "[--]" finds "[").
  TTranslation* FindByLanguage(std::string_view aLang) const;
  // By Description, ordinal UTF-16 comparison.
  void SortByDescription();
  // Every translation's progress: its entries against the English file's.
  void CalcProgress();

 private:
  std::vector<std::unique_ptr<TTranslation>> fList;
};

class TLanguageManager {
 public:
  TLanguageManager();
  ~TLanguageManager();
  TLanguageManager(const TLanguageManager&) = delete;
  TLanguageManager& operator=(const TLanguageManager&) = delete;

  // Loads every "lang.*" file of the folder (not of its subfolders). Files
  // that cannot be read, lack a locale or repeat a locale of three or more
  // characters are left out without a message. Without any file, English
  // is built in. Then the list is sorted by description and the "auto" entry
  // put first. Called once.
  void Load(const std::string& aPath);

  // Selects a language and applies it: True when a translation of the code
  // (or of its language) is loaded. Either way the language is applied and
  // the subscribers are told; with aSync the application happens on the
  // main thread when it next runs its queued calls.
  bool TrySetLang(const std::string& aLang, bool aSync);

  // The plain text of an entry of the current (or the given) language,
  // without falling back to English.
  bool TryGetText(const std::string& aElement, std::string& aText) const;
  bool TryGetText(const std::string& aLang, const std::string& aElement, std::string& aText) const;

  std::string GetSnippet(const TSnippetRec& aSnippet);
  std::string GetSnippet(const std::string& aCategory, const std::string& aSnippet);
  std::string GetNumberSnippet(const TNumberSnippetRec& aSnippet, int32_t aNumber);
  // One caption per button of the set, in the order of the button kinds.
  TButtonCaptions GetCustomButtonCaptions(TMsgDlgButtons aButtons);

  void Subscribe(const TLangChangeListenerMethod& aMethod);
  void Unsubscribe(const TLangChangeListenerMethod& aMethod);

  // The localization of everything that exists (the widget layer installs
  // the walk over its forms and data modules), then the subscribers.
  void PerformGlobalLocalization();
  // The localization at the main window's creation; the folders are unused.
  void InitCollect(const std::string& aFolderDevSrc, const std::string& aFolderDevDst);
  // The entry for a component: aBase + "." + aSource or "Globals." + aSource
  // in the country, language or English translation; in the check mode a
  // bracketed copy of the English entry (valid until the next call).
  TDetailedTranslationItem* FindLocalizationItem(const std::string& aBase, const std::string& aSource);

  // The widget layer's part of a language change: the walk over every form
  // and data module, and the application's reading order. Both optional.
  using TGlobalLocalizationProc = std::function<void(TLanguageManager& aManager)>;
  using TBiDiModeProc = std::function<void(bool aRightToLeft)>;
  void SetGlobalLocalizationProc(TGlobalLocalizationProc aProc);
  void SetBiDiModeProc(TBiDiModeProc aProc);

  // Appends the record to the repository's registered snippets when
  // collecting.
  void RegisterSnippetRec(const TSnippetRec& aSnippet);
  void RegisterNumberSnippetRec(const TNumberSnippetRec& aSnippet);

  std::string Lang() const;
  const TTranslations& Translations() const { return fTranslations; }
  bool UpdateBiDi() const { return fUpdateBiDi.load(); }
  void SetUpdateBiDi(bool aValue) { fUpdateBiDi.store(aValue); }
  bool Collect() const { return fCollect.load(); }
  void SetCollect(bool aValue) { fCollect.store(aValue); }
  TTranslationRepository& Collector() { return *fCollector; }
  // The forms, frames and data modules localized since the last global
  // localization (kept by the widget layer's walk).
  std::vector<const void*>& MainControls() { return fMainControls; }

  // The user's locale with "-" between its parts (de-DE); empty when the
  // system names none.
  static std::string GetUserLocaleCode();
  // The program's language folder, "Lang" beside the program file; empty
  // when there is none (Load then runs in English).
  static std::string LanguageFolder();

 private:
  struct TAsyncState;

  // The translation the lookups of aLang use (caller holds fLock).
  TTranslation* LookupTranslation(const std::string& aLang) const;
  bool TryGetItemText(const std::string& aLang, const std::string& aElement, int32_t aCount,
                      std::string& aText) const;
  bool TryGetSnippetText(const std::string& aLang, const TSnippetRec& aSnippet, std::string& aText);
  bool TryGetNumberSnippetText(const std::string& aLang, const TNumberSnippetRec& aSnippet, int32_t aNumber,
                               std::string& aText);
  void ApplyLanguage(bool aRightToLeft);
  void NotifySubscribers();
  std::string GetButtonCaption(TMsgDlgBtn aKind);

  // Guards fTranslations, fCountry, fLanguage and fLang: worker threads read
  // them while TrySetLang writes them.
  mutable std::shared_mutex fLock;
  TTranslations fTranslations;
  TTranslation* fCountry = nullptr;
  TTranslation* fLanguage = nullptr;
  std::string fLang = "en";
  std::atomic<bool> fUpdateBiDi{false};
  std::atomic<bool> fCollect{true};
  std::unique_ptr<TTranslationRepository> fCollector;
  std::unique_ptr<TDetailedTranslationItem> fStealthItem;
  std::mutex fSubscribersLock;
  TLangChangeListeners fSubscribers;
  std::vector<const void*> fMainControls;
  TGlobalLocalizationProc fGlobalLocalization;
  TBiDiModeProc fBiDiMode;
  // The tasks TrySetLang started with aSync, and what they share with the
  // manager so that a task outliving it does nothing.
  struct TAsyncTask {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::shared_ptr<TAsyncState> fAsyncState;
  std::vector<TAsyncTask> fAsyncTasks;
};

// The one manager of the program, created at start-up (with the twelve
// button snippets registered) and freed at shut-down; nullptr before
// creation or after shut-down.
TLanguageManager* LanguageManager();

// The global manager's GetSnippet; the record's own text without a manager.
std::string TranslateSnippet(const TSnippetRec& aSnippet);
// Format of the translated text; when that fails, of the English text; when
// that fails too, "FormatError". Never raises.
std::string FormatSnippet(const TSnippetRec& aSnippet, const TConstArray& aArgs);
// Called once per snippet constant by the modules that declare them.
void RegisterSnippet(const TSnippetRec& aSnippet);
void RegisterNumberSnippet(const TNumberSnippetRec& aSnippet);

}  // namespace quillane
