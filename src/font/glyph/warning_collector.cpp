#include "font/glyph/warning_collector.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "rtl/format.h"
#include "translation/language_manager.h"

namespace quillane {

namespace {

// The one instance: created with the module, freed with it.
struct TWarningCollectorInstance {
  std::mutex Lock;
  TStringList Warnings;
  TWarningCollector::TTestHook TestHook;
  // Whether a hook is set, read without the lock: without one a warning
  // takes no lock, which matters for readers that may warn once for each of
  // a million mappings of a damaged table.
  std::atomic<bool> HasTestHook{false};
};

TWarningCollectorInstance& Instance() {
  static TWarningCollectorInstance instance;
  return instance;
}

// Created during static initialisation, like the module's own instance.
[[maybe_unused]] const TWarningCollectorInstance& kCreatedAtStart = Instance();

const TSnippetRec kWarningRepeated{"Warnings.Repeated", "The warning before was given %d more time(s)."};
const TSnippetRec kWarningsLeftOut{"Warnings.LeftOut", "%d more warning(s) are not shown."};
const TSnippetRec kWarningItemsLeftOut{"Warnings.ItemsLeftOut", "%s and %d more"};
const TSnippetRec kWarningsLikeIt{"Warnings.LikeIt", "%s (and %d more like it)"};

// The list the calling thread's warnings go to, bound by a TWarningScope.
TWarningList*& ThreadList() {
  thread_local TWarningList* list = nullptr;
  return list;
}

// The text of the last warning this thread gave, and how many times it came
// again since.
struct TWarningRepeats {
  std::string Last;
  int64_t Count = 0;
};

TWarningRepeats& ThreadRepeats() {
  thread_local TWarningRepeats repeats;
  return repeats;
}

void PassOnWarning(const std::string& aMsg) {
  TWarningCollector::TTestHook hook;
  {
    std::lock_guard<std::mutex> guard(Instance().Lock);
    hook = Instance().TestHook;
  }
  if (hook) hook(aMsg);
}

// True when the warning repeats the one before and is only counted; else the
// repeats of the one before are passed on and this one becomes the last.
bool CountedAsRepeat(const std::string& aText) {
  TWarningRepeats& repeats = ThreadRepeats();
  if (!repeats.Last.empty() && repeats.Last == aText) {
    ++repeats.Count;
    return true;
  }
  TWarningCollector::Flush();
  repeats.Last = aText;
  return false;
}

// aText, made from aFormat, to the thread's list and to the hook.
void GiveCollectedWarning(const std::string& aFormat, const std::string& aText) {
  if (TWarningList* list = ThreadList()) list->Add(aFormat, aText);
  if (Instance().HasTestHook.load(std::memory_order_acquire) && !CountedAsRepeat(aText)) PassOnWarning(aText);
}

}  // namespace

void TWarningList::Add(const std::string& aFormat, const std::string& aText) {
  const auto same = std::find_if(fLines.begin(), fLines.end(),
                                 [&aFormat](const TLine& aLine) { return !aLine.Kind && aLine.Format == aFormat; });
  if (same != fLines.end()) {
    ++same->Count;
    // A text given again is counted once: the first kMaxItems others are
    // kept to know them by, past those every warning counts.
    if (same->Text == aText || std::find(same->Items.begin(), same->Items.end(), aText) != same->Items.end()) return;
    if (same->Items.size() < kMaxItems) same->Items.push_back(aText);
    ++same->Others;
  } else if (fLines.size() < kMaxLines) {
    fLines.push_back({nullptr, aFormat, aText, {}, 1, 0});
  } else {
    ++fLeftOut;
  }
}

void TWarningList::AddItem(const TWarningKind& aKind, const std::string& aItem) {
  // Known by the format of its one-item form: a kind declared twice is still one kind.
  const std::string& format = aKind.One->Text;
  auto line = std::find_if(fLines.begin(), fLines.end(),
                           [&format](const TLine& aLine) { return aLine.Kind && aLine.Format == format; });
  if (line == fLines.end()) {
    if (fLines.size() >= kMaxLines) {
      ++fLeftOut;
      return;
    }
    line = fLines.insert(fLines.end(), {&aKind, format, {}, {}, 0, 0});
  }
  ++line->Count;
  if (line->Items.size() < kMaxItems) line->Items.push_back(aItem);
}

void TWarningList::Clear() {
  fLines.clear();
  fLeftOut = 0;
}

std::vector<std::string> TWarningList::Lines() const {
  std::vector<std::string> lines;
  for (const TLine& line : fLines) {
    if (!line.Kind) {
      lines.push_back(line.Others == 0 ? line.Text : FormatSnippet(kWarningsLikeIt, {line.Text, line.Others}));
      continue;
    }
    if (line.Count == 1) {
      lines.push_back(FormatSnippet(*line.Kind->One, {line.Items.front()}));
      continue;
    }
    std::string items;
    for (const std::string& item : line.Items) items += (items.empty() ? "" : ", ") + item;
    const int64_t unnamed = line.Count - static_cast<int64_t>(line.Items.size());
    if (unnamed > 0) items = FormatSnippet(kWarningItemsLeftOut, {items, unnamed});
    lines.push_back(FormatSnippet(*line.Kind->Many, {line.Count, items}));
  }
  if (fLeftOut > 0) lines.push_back(FormatSnippet(kWarningsLeftOut, {fLeftOut}));
  return lines;
}

TWarningScope::TWarningScope(TWarningList& aList) : fOuter(ThreadList()) { ThreadList() = &aList; }

TWarningScope::~TWarningScope() { ThreadList() = fOuter; }

void TWarningCollector::Add(const std::string& aMsg) { GiveCollectedWarning(aMsg, aMsg); }

void TWarningCollector::AddFmt(const std::string& aMsg, const TConstArray& aArgs) {
  // Formatted whether or not anyone receives it: a format that does not fit
  // its arguments shows in every run, not only under a hook.
  std::string text;
  try {
    text = Format(aMsg, aArgs);
  } catch (const std::exception&) {
    // A format that does not fit its arguments is the program's fault, not
    // the reader's: the warning still says what it can.
    text = aMsg;
  }
  GiveCollectedWarning(aMsg, text);
}

void TWarningCollector::AddItem(const TWarningKind& aKind, const std::string& aItem, const std::string& aText) {
  if (TWarningList* list = ThreadList()) list->AddItem(aKind, aItem);
  if (Instance().HasTestHook.load(std::memory_order_acquire) && !CountedAsRepeat(aText)) PassOnWarning(aText);
}

bool TWarningCollector::Received() {
  return ThreadList() != nullptr || Instance().HasTestHook.load(std::memory_order_acquire);
}

void TWarningCollector::Flush() {
  TWarningRepeats& repeats = ThreadRepeats();
  const int64_t count = repeats.Count;
  repeats.Count = 0;
  repeats.Last.clear();
  if (count > 0) PassOnWarning(FormatSnippet(kWarningRepeated, {count}));
}

void TWarningCollector::Clear() {
  // A new collection begins: repeats counted before it are not its own.
  ThreadRepeats() = {};
  std::lock_guard<std::mutex> guard(Instance().Lock);
  Instance().Warnings.Clear();
}

TStringList& TWarningCollector::Warnings() { return Instance().Warnings; }

void TWarningCollector::SetTestHook(TTestHook aHook) {
  // A new watcher starts without repeats counted for an earlier one.
  ThreadRepeats() = {};
  std::lock_guard<std::mutex> guard(Instance().Lock);
  Instance().HasTestHook.store(static_cast<bool>(aHook), std::memory_order_release);
  Instance().TestHook = std::move(aHook);
}

}  // namespace quillane
