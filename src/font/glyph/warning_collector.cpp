#include "font/glyph/warning_collector.h"

#include <atomic>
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
  // Whether a hook is set, read without the lock: a warning nobody receives
  // is not formatted, which matters for readers that may warn once for each
  // of a million mappings of a damaged table.
  std::atomic<bool> HasTestHook{false};
};

TWarningCollectorInstance& Instance() {
  static TWarningCollectorInstance instance;
  return instance;
}

// Created during static initialisation, like the module's own instance.
[[maybe_unused]] const TWarningCollectorInstance& kCreatedAtStart = Instance();

const TSnippetRec kWarningRepeated{"Warnings.Repeated", "The warning before was given %d more time(s)."};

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

}  // namespace

void TWarningCollector::Add(const std::string& aMsg) {
  if (!CountedAsRepeat(aMsg)) PassOnWarning(aMsg);
}

void TWarningCollector::AddFmt(const std::string& aMsg, const TConstArray& aArgs) {
  if (!Received()) return;
  Add(Format(aMsg, aArgs));
}

bool TWarningCollector::Received() { return Instance().HasTestHook.load(std::memory_order_acquire); }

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
