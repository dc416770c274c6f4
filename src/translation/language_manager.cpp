/*
 * Chooses the text the user interface shows for the current language. Load fills a list of
 * translations from the language files, TrySetLang picks from it the entries for a locale, and the
 * lookups then go through these, mostly with English and finally the caller's own text as
 * fallback. After a change of language, ApplyLanguage runs the global localization procedure and
 * then tells the subscribers. One shared manager is created on first use and is gone after
 * shut-down, so the free functions also work without one. fLock guards the translations and the
 * current language, and it must be free before localization runs, because localization takes it
 * again.
 */
#include "translation/language_manager.h"

#include "rtl/sysutils.h"

#include <algorithm>
#include <filesystem>

#include "rtl/format.h"
#include "rtl/utf.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/services/system_utils.h"
#include "runtime/threads/main_thread_queue.h"
#include "runtime/threads/thread_list.h"
#include "translation/user_locale.h"

namespace quillane {

namespace {

// Ties a dialog button to its snippet. Plain character pointers allow the table below to be a
// compile-time constant, which strings would not.
struct TButtonSnippet {
  const char* name;
  const char* text;
  TMsgDlgBtn kind;
};

// In registration order. Constant data, so that a module registering its
// snippets before this one started still finds it complete.
constexpr TButtonSnippet kButtonSnippets[12] = {
    {"GlobalMsgDlgYes", "&Yes", mbYes},
    {"GlobalMsgDlgNo", "&No", mbNo},
    {"GlobalMsgDlgOK", "OK", mbOK},
    {"GlobalMsgDlgCancel", "Cancel", mbCancel},
    {"GlobalMsgDlgHelp", "&Help", mbHelp},
    {"GlobalMsgDlgAbort", "&Abort", mbAbort},
    {"GlobalMsgDlgRetry", "&Retry", mbRetry},
    {"GlobalMsgDlgIgnore", "&Ignore", mbIgnore},
    {"GlobalMsgDlgAll", "&All", mbAll},
    {"GlobalMsgDlgNoToAll", "N&o to All", mbNoToAll},
    {"GlobalMsgDlgYesToAll", "Yes to &All", mbYesToAll},
    {"GlobalMsgDlgClose", "&Close", mbClose},
};

// A kind that is not in the table gives an empty name and text, so its caption falls back to an
// empty string.
TSnippetRec ButtonSnippet(TMsgDlgBtn aKind) {
  for (const TButtonSnippet& b : kButtonSnippets)
    if (b.kind == aKind) return {b.name, b.text};
  return {};
}

// A pseudo language, compared with the language code in the lookups: texts then appear marked, so
// that one can see which of them have an entry.
constexpr const char* kCheckMode = "[--]";

// ---- the global instance

struct TGlobalManager {
  // Guards creation and shut-down; an existing manager is read through the atomic pointer without
  // it.
  std::mutex lock;
  std::atomic<TLanguageManager*> instance{nullptr};
  // Set once and not reset, so that a late call cannot create a second manager after the first was
  // deleted.
  bool finished = false;
};

// Never destroyed: a late caller during shut-down still finds it empty.
TGlobalManager& Global() {
  // Built at the first call, so other modules may use it before the static objects of this one are
  // initialized.
  static TGlobalManager* const kGlobal = new TGlobalManager;
  return *kGlobal;
}

// Binds the manager to the static lifetime of this module: created at start-up unless an earlier
// caller did so, deleted at the end.
struct TModuleLifetime {
  TModuleLifetime() { LanguageManager(); }
  ~TModuleLifetime() {
    TGlobalManager& g = Global();
    TLanguageManager* manager = nullptr;
    {
      std::lock_guard<std::mutex> guard(g.lock);
      // Set under the same lock that takes the pointer away: a caller waiting in LanguageManager
      // then sees the flag and gets nullptr.
      g.finished = true;
      manager = g.instance.exchange(nullptr);
    }
    // Deleted after the lock is released. The destructor may run queued main-thread calls, and one
    // that asks for LanguageManager would block on a lock still held here.
    delete manager;
  }
};
TModuleLifetime gModuleLifetime;

// Looks the manager up at each call instead of keeping a pointer, so a dialog shown after
// shut-down gets the default captions.
TButtonCaptions GlobalButtonCaptions(TMsgDlgButtons aButtons) {
  TLanguageManager* manager = LanguageManager();
  return manager != nullptr ? manager->GetCustomButtonCaptions(aButtons) : DefaultButtonCaptions(aButtons);
}

}  // namespace

// These records repeat the names and texts of kButtonSnippets. Change both together: the name
// forms the lookup key, and GetButtonCaption reads the table, not these.
const TSnippetRec GlobalMsgDlgYes{"GlobalMsgDlgYes", "&Yes"};
const TSnippetRec GlobalMsgDlgNo{"GlobalMsgDlgNo", "&No"};
const TSnippetRec GlobalMsgDlgOK{"GlobalMsgDlgOK", "OK"};
const TSnippetRec GlobalMsgDlgCancel{"GlobalMsgDlgCancel", "Cancel"};
const TSnippetRec GlobalMsgDlgHelp{"GlobalMsgDlgHelp", "&Help"};
const TSnippetRec GlobalMsgDlgAbort{"GlobalMsgDlgAbort", "&Abort"};
const TSnippetRec GlobalMsgDlgRetry{"GlobalMsgDlgRetry", "&Retry"};
const TSnippetRec GlobalMsgDlgIgnore{"GlobalMsgDlgIgnore", "&Ignore"};
const TSnippetRec GlobalMsgDlgAll{"GlobalMsgDlgAll", "&All"};
const TSnippetRec GlobalMsgDlgNoToAll{"GlobalMsgDlgNoToAll", "N&o to All"};
const TSnippetRec GlobalMsgDlgYesToAll{"GlobalMsgDlgYesToAll", "Yes to &All"};
const TSnippetRec GlobalMsgDlgClose{"GlobalMsgDlgClose", "&Close"};

// Returns the one manager, creating it under the lock if needed. The pointer is checked again
// there, because another thread may have created it in the meantime. The result is nullptr once
// shut-down has begun, so callers must test it.
TLanguageManager* LanguageManager() {
  TGlobalManager& g = Global();
  if (TLanguageManager* manager = g.instance.load()) return manager;
  std::lock_guard<std::mutex> guard(g.lock);
  if (g.finished) return nullptr;
  if (g.instance.load() == nullptr) {
    auto* manager = new TLanguageManager;
    for (const TButtonSnippet& b : kButtonSnippets) manager->RegisterSnippetRec({b.name, b.text});
    // Stored only after the button snippets were handed over, since other threads may use the
    // manager without the lock from here on.
    g.instance.store(manager);
  }
  return g.instance.load();
}

std::string TranslateSnippet(const TSnippetRec& aSnippet) {
  TLanguageManager* manager = LanguageManager();
  return manager != nullptr ? manager->GetSnippet(aSnippet) : aSnippet.Text;
}

// Does not let a formatting error out. A translation whose placeholders do not fit the arguments
// raises in Format; the English text is then tried with the same arguments, and if that raises
// too, the fixed word is returned.
std::string FormatSnippet(const TSnippetRec& aSnippet, const TConstArray& aArgs) {
  try {
    return Format(TranslateSnippet(aSnippet), aArgs);
  } catch (...) {
  }
  try {
    return Format(aSnippet.Text, aArgs);
  } catch (...) {
  }
  return "FormatError";
}

void RegisterSnippet(const TSnippetRec& aSnippet) {
  if (TLanguageManager* manager = LanguageManager()) manager->RegisterSnippetRec(aSnippet);
}

void RegisterNumberSnippet(const TNumberSnippetRec& aSnippet) {
  if (TLanguageManager* manager = LanguageManager()) manager->RegisterNumberSnippetRec(aSnippet);
}

// ---- TTranslations

TTranslation* TTranslations::Add(std::unique_ptr<TTranslation> aTranslation) {
  // The list owns the translation. Growing or sorting it moves only the owning pointers, so the
  // returned address stays valid, as fCountry and fLanguage require.
  fList.push_back(std::move(aTranslation));
  return fList.back().get();
}

TTranslation* TTranslations::Insert(int32_t aIndex, std::unique_ptr<TTranslation> aTranslation) {
  // Clamps the index into the list: with 4 entries, -3 inserts at 0 and 99 appends at 4. The
  // negative case must go before the cast, which would turn it into a huge number.
  const size_t at = std::min(static_cast<size_t>(std::max(aIndex, 0)), fList.size());
  return fList.insert(fList.begin() + static_cast<std::ptrdiff_t>(at), std::move(aTranslation))->get();
}

TTranslation* TTranslations::FindByCountry(std::string_view aLang) const {
  // A code of one or two characters names no country: "de" gives nullptr even if such a file is
  // loaded, while "de-AT" is searched for.
  if (Utf16Length(aLang) < 3) return nullptr;
  for (const auto& t : fList)
    if (t->Lang() == aLang) return t.get();
  return nullptr;
}

TTranslation* TTranslations::FindByLanguage(std::string_view aLang) const {
  // Cuts at the first dash and then compares exactly: "de-AT" finds the file with locale "de", but
  // not one with "de-DE".
  const size_t dash = aLang.find('-');
  if (dash != std::string_view::npos) aLang = aLang.substr(0, dash);
  for (const auto& t : fList)
    if (t->Lang() == aLang) return t.get();
  return nullptr;
}

void TTranslations::SortByDescription() {
  // The descriptions are computed once: the comparison stays a pure,
  // consistent order.
  std::vector<std::pair<std::string, std::unique_ptr<TTranslation>>> keyed;
  keyed.reserve(fList.size());
  // Moves every translation out, leaving null pointers in fList until the last loop refills it.
  // Nobody may read the list meanwhile; Load holds the exclusive lock for this.
  for (auto& t : fList) {
    std::string key = t->Description();
    keyed.emplace_back(std::move(key), std::move(t));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return CompareOrdinalUtf16(a.first, b.first) < 0; });
  for (size_t i = 0; i < keyed.size(); ++i) fList[i] = std::move(keyed[i].second);
}

// Sets the progress to the entry count relative to English: 150 entries against 200 give 0.75, and
// a file with more entries than English exceeds 1. An empty English translation counts as 1.0 for
// all, and without English the values stay as they are.
void TTranslations::CalcProgress() {
  const TTranslation* english = FindByLanguage("en");
  if (english == nullptr) return;
  const int32_t total = english->Count();
  for (const auto& t : fList)
    t->SetProgress(total == 0 ? 1.0 : static_cast<double>(t->Count()) / static_cast<double>(total));
}

// ---- TLanguageManager

struct TLanguageManager::TAsyncState {
  // Held while a task's call applies the language, so the manager cannot be destroyed in the
  // middle of it. The state itself is shared with the tasks and may outlive the manager.
  std::mutex lock;
  TLanguageManager* manager = nullptr;  // nullptr once the manager is gone
};

TLanguageManager::TLanguageManager()
    : fCollector(std::make_unique<TTranslationRepository>()),
      fStealthItem(std::make_unique<TDetailedTranslationItem>("Stealth", "[====]")),
      fAsyncState(std::make_shared<TAsyncState>()) {
  fAsyncState->manager = this;
}

TLanguageManager::~TLanguageManager() {
  {
    // Waits for a call that is just applying the language; later ones find nullptr and return. The
    // lock must be released before the loop below, because the calls run there take it too.
    std::lock_guard<std::mutex> guard(fAsyncState->lock);
    fAsyncState->manager = nullptr;
  }
  // A task still waiting for the main thread ends only when the main thread
  // has run its (now empty) call.
  const bool onMainThread = CurrentThreadId() == MainThreadId();
  for (TAsyncTask& task : fAsyncTasks) {
    // On the main thread a plain join would deadlock, as the task waits for this very thread.
    // CheckSynchronize runs the queued calls until the task reports its end.
    if (onMainThread) {
      while (!task.done->load()) CheckSynchronize(10);
      task.thread.join();
    } else {
      // Another thread cannot run the main thread's queue. Detaching works because the task holds
      // its own shares of the state and the flag.
      task.thread.detach();
    }
  }
}

// Turns a name such as "de_AT" into "de-AT", the form in which locales are compared and cut at the
// dash.
std::string TLanguageManager::GetUserLocaleCode() {
  std::string code = GetUserLocaleName();
  std::replace(code.begin(), code.end(), '_', '-');
  return code;
}

// Empty when there is no such folder; Load takes that as having no files.
std::string TLanguageManager::LanguageFolder() {
  std::string path;
  return TSystemUtils::GetAppResourceFolder("Lang", path) ? path : std::string();
}

void TLanguageManager::Load(const std::string& aPath) {
  namespace fs = std::filesystem;
  {
    std::unique_lock<std::shared_mutex> guard(fLock);
    std::error_code ec;
    // The error code variants keep a missing or unreadable folder from raising; the loop just ends
    // and the files found so far are used.
    if (!aPath.empty() && fs::is_directory(aPath, ec)) {
      std::vector<std::string> files;
      for (fs::directory_iterator it(aPath, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code fileError;
        // The files were named on a system whose file patterns ignore case:
        // "Lang.de" is a language file too.
        if (name.size() >= 5 && SameText(std::string_view(name).substr(0, 5), "lang.") &&
            it->is_regular_file(fileError))
          files.push_back(it->path().string());
      }
      for (const std::string& file : files) {
        auto translation = std::make_unique<TTranslation>();
        try {
          translation->LoadFromFile(file);
        } catch (...) {
          continue;  // an unreadable file is left out without a message
        }
        // Without a locale no language code could select the file.
        if (translation->Lang().empty()) continue;
        if (fTranslations.FindByCountry(translation->Lang()) != nullptr) continue;
        fTranslations.Add(std::move(translation));
      }
    }
    // With no usable file, an empty English translation stands in. Its lookups find no entry, so
    // snippets show their own English text.
    if (fTranslations.Count() == 0) {
      auto english = std::make_unique<TTranslation>();
      english->SetLang("en");
      english->SetDescription("English");
      fTranslations.Add(std::move(english));
    }
    // Both steps come before "auto" is inserted, which therefore stays first whatever its
    // description and keeps a progress of 0.
    fTranslations.SortByDescription();
    fTranslations.CalcProgress();
    auto automatic = std::make_unique<TTranslation>();
    automatic->SetLang("auto");
    automatic->SetDescription(Format("System language (%s)", {GetUserLocaleCode()}));
    fTranslations.Insert(0, std::move(automatic));
  }
  // From now on the message dialogs take their button captions from the
  // program's manager. (Not at its creation: that may come before the dialog
  // module has started.)
  if (this == LanguageManager()) SetButtonCaptionSource(&GlobalButtonCaptions);
}

// Selects a language and applies it, on the calling thread or, with aSync, through a task that
// asks the main thread. The result tells whether a translation was found; the language is applied
// in either case. When none was found, both pointers are null and fLang keeps its earlier value.
bool TLanguageManager::TrySetLang(const std::string& aLang, bool aSync) {
  // Only the search uses the resolved code; fLang keeps "auto", and that is also what listeners
  // are told.
  const std::string code = aLang == "auto" ? GetUserLocaleCode() : aLang;
  const bool rightToLeft = code == "ar" || code == "he";
  bool found = false;
  {
    std::unique_lock<std::shared_mutex> guard(fLock);
    fCountry = fTranslations.FindByCountry(code);
    fLanguage = fTranslations.FindByLanguage(code);
    found = fCountry != nullptr || fLanguage != nullptr;
    if (found) fLang = aLang;
  }
  // The exclusive lock is released by now. Localization reads through Lang and
  // FindLocalizationItem, which take the same lock and would block.
  if (!aSync) {
    ApplyLanguage(rightToLeft);
    return found;
  }
  // Tasks that have ended are joined; the new one only asks the main thread
  // to apply the language.
  for (auto it = fAsyncTasks.begin(); it != fAsyncTasks.end();) {
    if (it->done->load()) {
      // A thread must be joined before its object is erased, or the program terminates. The flag
      // is the task's last step, so this hardly waits.
      it->thread.join();
      it = fAsyncTasks.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<TAsyncState> state = fAsyncState;
  // Captures the shared state and not the manager, which may be gone by the time the main thread
  // gets to the call.
  std::thread task([state, done, rightToLeft] {
    try {
      Synchronize([&state, rightToLeft] {
        std::lock_guard<std::mutex> guard(state->lock);
        if (state->manager == nullptr) return;
        try {
          state->manager->ApplyLanguage(rightToLeft);
        } catch (const std::exception& e) {
          // Nobody waits for this task: the failure goes where the main
          // thread's event loop sends its exceptions.
          if (TExceptionHandler::TExceptionEvent event = TExceptionHandler::ApplicationOnException()) event(e);
        }
      });
    } catch (...) {
    }
    // Set even when Synchronize raised, since the destructor would otherwise wait forever.
    done->store(true);
  });
  fAsyncTasks.push_back({std::move(task), std::move(done)});
  return found;
}

// The reading direction is set before the texts, and only if updating it is switched on and a
// procedure was given.
void TLanguageManager::ApplyLanguage(bool aRightToLeft) {
  if (fUpdateBiDi.load() && fBiDiMode) fBiDiMode(aRightToLeft);
  PerformGlobalLocalization();
}

void TLanguageManager::PerformGlobalLocalization() {
  fMainControls.clear();
  if (fGlobalLocalization) fGlobalLocalization(*this);
  NotifySubscribers();
}

void TLanguageManager::InitCollect(const std::string&, const std::string&) { PerformGlobalLocalization(); }

void TLanguageManager::SetGlobalLocalizationProc(TGlobalLocalizationProc aProc) { fGlobalLocalization = std::move(aProc); }

void TLanguageManager::SetBiDiModeProc(TBiDiModeProc aProc) { fBiDiMode = std::move(aProc); }

// Returns a copy, so the caller keeps a valid string when the language changes after the lock is
// released.
std::string TLanguageManager::Lang() const {
  std::shared_lock<std::shared_mutex> guard(fLock);
  return fLang;
}

// The caller must hold fLock. The current language takes the pointers found by TrySetLang, country
// before language. This matters for "auto": a search for that code would find the empty list entry
// made by Load and not the user's language.
TTranslation* TLanguageManager::LookupTranslation(const std::string& aLang) const {
  if (aLang != fLang) {
    if (TTranslation* t = fTranslations.FindByCountry(aLang)) return t;
    return fTranslations.FindByLanguage(aLang);
  }
  return fCountry != nullptr ? fCountry : fLanguage;
}

// Takes no lock; the caller holds fLock. A negative aCount asks for the plain text, any other for
// the plural form it selects. An entry missing from the chosen translation is looked up in
// English.
bool TLanguageManager::TryGetItemText(const std::string& aLang, const std::string& aElement, int32_t aCount,
                                      std::string& aText) const {
  TTranslation* translation = LookupTranslation(aLang);
  if (translation == nullptr) return false;
  TDetailedTranslationItem* item = translation->FindTranslation(aElement);
  if (item == nullptr && aLang != "en") {
    translation = fTranslations.FindByLanguage("en");
    if (translation != nullptr) item = translation->FindTranslation(aElement);
  }
  if (item == nullptr) return false;
  if (aCount < 0) {
    aText = item->Text();
    return true;
  }
  // The plural rule of the file the entry came from.
  const int32_t index = translation->GetPluralFormIndex(aCount);
  // A list may hold fewer forms than its rule selects: index 1 in a list of one text returns
  // false, and the caller uses its own English text.
  if (index < 0 || index >= item->Items().Count()) return false;
  aText = item->Items()[index];
  return true;
}

// Unlike the snippet lookups, this one does not turn to English: without an entry it returns false
// and leaves aText unchanged.
bool TLanguageManager::TryGetText(const std::string& aLang, const std::string& aElement, std::string& aText) const {
  std::shared_lock<std::shared_mutex> guard(fLock);
  const TTranslation* translation = LookupTranslation(aLang);
  if (translation == nullptr) return false;
  const TDetailedTranslationItem* item = translation->FindTranslation(aElement);
  if (item == nullptr) return false;
  aText = item->Text();
  return true;
}

// Lang has released its shared lock before the other overload takes it, so one thread does not
// hold it twice.
bool TLanguageManager::TryGetText(const std::string& aElement, std::string& aText) const {
  return TryGetText(Lang(), aElement, aText);
}

bool TLanguageManager::TryGetSnippetText(const std::string& aLang, const TSnippetRec& aSnippet, std::string& aText) {
  // Collected before the lookup, so snippets without a translation are recorded too.
  if (fCollect.load()) fCollector->CollectSnippet(aSnippet);
  const std::string key = SnippetKey(aSnippet);
  if (aLang != kCheckMode) return TryGetItemText(aLang, key, -1, aText);
  const TTranslation* english = fTranslations.FindByLanguage("en");
  const TDetailedTranslationItem* item = english != nullptr ? english->FindTranslation(key) : nullptr;
  // Brackets mark a text with an English entry, exclamation marks one without: a missing "Cancel"
  // appears as "!Cancel!".
  aText = item != nullptr ? Bracketed(item->Text()) : "!" + aSnippet.Text + "!";
  return true;
}

// Holds the shared lock over the whole lookup, as the entry's text is copied out of the
// translation. Without an entry the snippet's own text is returned.
std::string TLanguageManager::GetSnippet(const TSnippetRec& aSnippet) {
  std::shared_lock<std::shared_mutex> guard(fLock);
  std::string text;
  return TryGetSnippetText(fLang, aSnippet, text) ? text : aSnippet.Text;
}

// Category "Main" and snippet "Open" form the name "Main.Open"; without an entry the text shown is
// just "Open".
std::string TLanguageManager::GetSnippet(const std::string& aCategory, const std::string& aSnippet) {
  return GetSnippet(TSnippetRec{aCategory + "." + aSnippet, aSnippet});
}

bool TLanguageManager::TryGetNumberSnippetText(const std::string& aLang, const TNumberSnippetRec& aSnippet,
                                               int32_t aNumber, std::string& aText) {
  RegisterNumberSnippetRec(aSnippet);
  if (aLang != kCheckMode) {
    // A negative count selects no plural form. It must not reach the plain
    // text lookup, which a negative count stands for there: a number
    // snippet's entry has list texts only, and its empty text would be shown.
    if (aNumber < 0) return false;
    return TryGetItemText(aLang, NumberSnippetKey(aSnippet), aNumber, aText);
  }
  // Check mode shows the singular text for every number and does not look for an entry.
  aText = "!" + aSnippet.Text0 + "!";
  return true;
}

std::string TLanguageManager::GetNumberSnippet(const TNumberSnippetRec& aSnippet, int32_t aNumber) {
  std::shared_lock<std::shared_mutex> guard(fLock);
  std::string text;
  if (TryGetNumberSnippetText(fLang, aSnippet, aNumber, text)) return text;
  // The English rule for the fallback: 1 takes Text0, while 0, 5 and -1 take Text1.
  return aNumber == 1 ? aSnippet.Text0 : aSnippet.Text1;
}

std::string TLanguageManager::GetButtonCaption(TMsgDlgBtn aKind) { return GetSnippet(ButtonSnippet(aKind)); }

// The captions come in the numeric order of the button kinds, and only for those in the set, so
// the caller must match them to its buttons in that order.
TButtonCaptions TLanguageManager::GetCustomButtonCaptions(TMsgDlgButtons aButtons) {
  TButtonCaptions captions;
  for (int kind = mbYes; kind <= mbClose; ++kind) {
    const auto button = static_cast<TMsgDlgBtn>(kind);
    if (aButtons.Contains(button)) captions.push_back(GetButtonCaption(button));
  }
  return captions;
}

void TLanguageManager::Subscribe(const TLangChangeListenerMethod& aMethod) {
  // Duplicates are kept: a method subscribed twice is called twice and must be unsubscribed twice.
  std::lock_guard<std::mutex> guard(fSubscribersLock);
  fSubscribers.push_back(aMethod);
}

void TLanguageManager::Unsubscribe(const TLangChangeListenerMethod& aMethod) {
  std::lock_guard<std::mutex> guard(fSubscribersLock);
  const auto it = std::find(fSubscribers.begin(), fSubscribers.end(), aMethod);
  if (it != fSubscribers.end()) fSubscribers.erase(it);
}

void TLanguageManager::NotifySubscribers() {
  // A listener may subscribe or unsubscribe while it is told: the ones
  // subscribed when the notification began are told.
  TLangChangeListeners listeners;
  {
    std::lock_guard<std::mutex> guard(fSubscribersLock);
    listeners = fSubscribers;
  }
  const std::string lang = Lang();
  // Called from the copy without the lock, which a listener that subscribes would need. A listener
  // removed during the round is therefore still called once more.
  for (const TLangChangeListenerMethod& listener : listeners) listener(lang);
}

// Searches the country file, then the language file, then English. Each file tries the exact key
// and its "Globals." entry before the next one has its turn, so a global text for "de-AT" wins
// over an exact one for "de".
TDetailedTranslationItem* TLanguageManager::FindLocalizationItem(const std::string& aBase, const std::string& aSource) {
  std::shared_lock<std::shared_mutex> guard(fLock);
  const TTranslation* english = fTranslations.FindByLanguage("en");
  if (fLang == kCheckMode) {
    TDetailedTranslationItem* item = english != nullptr ? english->FindTranslation(aBase, aSource) : nullptr;
    if (item == nullptr) return nullptr;
    // One shared item serves all lookups in check mode. The returned pointer shows this entry only
    // until the next such lookup overwrites it, so its values must be used at once.
    fStealthItem->AssignWithBrackets(*item);
    return fStealthItem.get();
  }
  if (fCountry != nullptr)
    if (TDetailedTranslationItem* item = fCountry->FindTranslation(aBase, aSource)) return item;
  if (fLanguage != nullptr)
    if (TDetailedTranslationItem* item = fLanguage->FindTranslation(aBase, aSource)) return item;
  // Skipped when English is the current language, since it was searched already.
  if (fLang != "en" && english != nullptr) return english->FindTranslation(aBase, aSource);
  return nullptr;
}

// Has an effect only while collecting is switched on; snippets registered before that do not reach
// the collector.
void TLanguageManager::RegisterSnippetRec(const TSnippetRec& aSnippet) {
  if (fCollect.load()) fCollector->RegisterSnippetRec(aSnippet);
}

void TLanguageManager::RegisterNumberSnippetRec(const TNumberSnippetRec& aSnippet) {
  if (fCollect.load()) fCollector->RegisterNumberSnippetRec(aSnippet);
}

}  // namespace quillane
