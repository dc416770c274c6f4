/*
 * Keeps one append-only list of thread entries behind a single non-recursive mutex, opened by the
 * entry of the thread that runs the module's start. A worker is added once, and later changes find
 * its entry by operating-system id. The running state and the blocked flag are stored apart, so a
 * synchronous call can mark a thread blocked without losing its state. Reports format the entries
 * while the lock is held.
 */
#include "runtime/threads/thread_list.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

#include "rtl/format.h"

namespace quillane {

namespace {

using TThreadObjectList = std::vector<std::unique_ptr<TThreadObject>>;

// The lock outlives everything; the list exists from module start to module
// end, and every operation does nothing while it is absent.
std::mutex& RegistryLock() {
  static std::mutex* const kLock = new std::mutex;
  return *kLock;
}
TThreadObjectList* gThreads = nullptr;
uint32_t gMainThreadId = 0;

// The caller holds the lock and has checked gThreads. The search runs backwards because the system
// reuses ids: if 4711 ended and a new thread got 4711, both entries are listed and the newer one
// must win.
TThreadObject* LastOfId(uint32_t aId) {
  for (auto it = gThreads->rbegin(); it != gThreads->rend(); ++it)
    if ((*it)->ThreadId == aId) return it->get();
  return nullptr;
}

struct ModuleLifetime {
  ModuleLifetime() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    gThreads = new TThreadObjectList;
    auto main = std::make_unique<TThreadObject>();
    gMainThreadId = CurrentThreadId();
    main->ThreadId = gMainThreadId;
    main->ThreadName = "Main";
    main->LastStateChange = Now();
    gThreads->push_back(std::move(main));
  }
  ~ModuleLifetime() {
    std::lock_guard<std::mutex> guard(RegistryLock());
    delete gThreads;
    gThreads = nullptr;
  }
};
ModuleLifetime gModule;

}  // namespace

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

uint32_t MainThreadId() { return gMainThreadId; }

const char* ThreadExWaitStateText(TThreadExWaitState aState) {
  static const char* const kTexts[] = {"Initializing", "Terminating", "Terminated", "Blocked",
                                       "Running",      "Sleeping",    "Finished"};
  // The texts are indexed by enum value, so both orders must match: wsRunning is 4 and gives
  // "Running".
  return kTexts[static_cast<int>(aState)];
}

bool TThreadList::Exists() {
  std::lock_guard<std::mutex> guard(RegistryLock());
  return gThreads != nullptr;
}

void TThreadList::AddThread(const TThreadEx* aThread, uint32_t aThreadId, const std::string& aThreadName) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  if (!gThreads) return;
  // A second registration of a live thread is ignored. A terminated entry doesn't count, since a
  // new object may get the address of a destroyed one.
  for (auto it = gThreads->rbegin(); it != gThreads->rend(); ++it)
    if ((*it)->Thread == aThread && (*it)->ThreadState != TThreadExWaitState::wsTerminated) return;
  auto entry = std::make_unique<TThreadObject>();
  entry->Thread = aThread;
  entry->ThreadId = aThreadId;
  entry->ThreadName = aThreadName;
  entry->ThreadState = TThreadExWaitState::wsInitializing;
  entry->LastStateChange = Now();
  gThreads->push_back(std::move(entry));
}

void TThreadList::SetThreadState(uint32_t aThreadId, TThreadExWaitState aThreadState, const std::string& aInfo) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  if (!gThreads) return;
  // An id without an entry is ignored, so a state set before AddThread is not kept.
  if (TThreadObject* e = LastOfId(aThreadId)) {
    e->ThreadState = aThreadState;
    e->ThreadStateInfo = aInfo;
    e->LastStateChange = Now();
  }
}

void TThreadList::SetThreadWaitState(bool aBlocked, const std::string& aInfo) {
  const uint32_t id = CurrentThreadId();
  std::lock_guard<std::mutex> guard(RegistryLock());
  if (!gThreads) return;
  if (TThreadObject* e = LastOfId(id)) {
    e->ThreadBlocked = aBlocked;
    e->ThreadBlockedInfo = aInfo;
    e->LastBlockedChange = Now();
  }
}

const TThreadObject* TThreadList::GetCurrentThreadObject() {
  const uint32_t id = CurrentThreadId();
  std::lock_guard<std::mutex> guard(RegistryLock());
  if (!gThreads) return nullptr;
  // The pointer stays valid as the list grows, because the vector moves only the owning pointers.
  return LastOfId(id);
}

// Takes no lock itself, as Output calls it with the lock held. Id 4711 prints as 00001267.
std::string TThreadList::FormatLine(const TThreadObject& e) {
  std::string line = Format("%.8X", {e.ThreadId}) + " : " + e.ThreadName + " - " +
                     ThreadExWaitStateText(e.ThreadState) + " (since " +
                     FormatDateTime("yyyy-mm-dd hh:nn:ss:zzz", e.LastStateChange) + ") : " + e.ThreadStateInfo;
  if (e.ThreadBlocked)
    line += " - Blocked (since " + FormatDateTime("yyyy-mm-dd hh:nn:ss:zzz", e.LastBlockedChange) + ") : " +
            e.ThreadBlockedInfo;
  return line;
}

void TThreadList::Output(std::vector<std::string>& aLines) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  if (!gThreads) return;
  for (const auto& e : *gThreads) aLines.push_back(FormatLine(*e));
}

}  // namespace quillane
