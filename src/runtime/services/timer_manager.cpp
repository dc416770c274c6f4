#include "runtime/services/timer_manager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <condition_variable>
#include <mutex>

#include "runtime/diagnostics/exception_handler.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {

namespace {

// The one manager, present from the initializer's start until its
// finalisation. A caller counts itself as a user while it calls the manager,
// and the finalisation frees the manager only when no user is left. No lock
// is held during the call itself: a handler on the timer thread, which holds
// the list's lock, may add and remove timers while another thread waits for
// that lock inside its own call.
struct TManagerSlot {
  std::mutex lock;
  std::condition_variable idle;
  TTimerManagerInstance* manager = nullptr;
  int32_t users = 0;
};
TManagerSlot& Slot() {
  static auto* const kSlot = new TManagerSlot;
  return *kSlot;
}

// The manager, kept alive for the scope; null outside its life.
class TManagerUse {
 public:
  TManagerUse() {
    TManagerSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    fManager = slot.manager;
    if (fManager != nullptr) ++slot.users;
  }
  ~TManagerUse() {
    if (fManager == nullptr) return;
    TManagerSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    if (--slot.users == 0) slot.idle.notify_all();
  }
  TManagerUse(const TManagerUse&) = delete;
  TManagerUse& operator=(const TManagerUse&) = delete;
  TTimerManagerInstance* Manager() const { return fManager; }

 private:
  TTimerManagerInstance* fManager = nullptr;
};

void StartManager() {
  TManagerSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  if (slot.manager == nullptr) slot.manager = new TTimerManagerInstance();
}

void StopManager() {
  TManagerSlot& slot = Slot();
  TTimerManagerInstance* manager = nullptr;
  {
    std::lock_guard<std::mutex> guard(slot.lock);
    manager = slot.manager;
  }
  if (manager == nullptr) return;
  // The thread ends first: its handlers may still add and remove timers.
  manager->Terminate();
  manager->WaitFor(INFINITE);
  {
    std::unique_lock<std::mutex> guard(slot.lock);
    slot.manager = nullptr;
    slot.idle.wait(guard, [&slot] { return slot.users == 0; });
  }
  delete manager;
}

void TimerManagerStep(TInitializerEvent aEvent) {
  switch (aEvent) {
    case TInitializerEvent::ieRegister:
      TUnitInitializer::Register(&TimerManagerStep, 6);
      break;
    case TInitializerEvent::ieInitialize:
      StartManager();
      break;
    case TInitializerEvent::ieFinalize:
      StopManager();
      break;
  }
}
const TUnitRegistration gTimerManagerRegistration(&TimerManagerStep);

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Holds the list's lock for a scope.
class TListLock {
 public:
  explicit TListLock(TTimerList& aList) : fList(aList) { fList.Lock(); }
  ~TListLock() { fList.Unlock(); }
  TListLock(const TListLock&) = delete;
  TListLock& operator=(const TListLock&) = delete;

 private:
  TTimerList& fList;
};

}  // namespace

// The manager starts through the unit initializer alone: the build names this
// symbol as undefined for every program that links the runtime, so that the
// module (and its registration) is linked in before any timer exists.
extern "C" void QuillaneLinkTimerManager() {}

// ---- TTimerStopwatch

void TTimerStopwatch::Reset() {
  fStart.store(SteadyNanoseconds());
  fRunning.store(true);
}

void TTimerStopwatch::Stop() { fRunning.store(false); }

int64_t TTimerStopwatch::ElapsedMilliseconds() const {
  if (!fRunning.load()) return 0;
  return (SteadyNanoseconds() - fStart.load()) / 1000000;
}

// ---- TThreadedTimer

TThreadedTimer::~TThreadedTimer() {
  fEnabled.store(false);
  try {
    TTimerManager::RemoveTimer(this);
  } catch (...) {
    // Never out of a destructor.
  }
}

void TThreadedTimer::SetInterval(uint32_t aValue) {
  if (fInterval.exchange(aValue) == aValue) return;
  UpdateRegistration();
}

TThreadedTimerEvent TThreadedTimer::OnTimer() const {
  std::lock_guard<std::mutex> guard(fOnTimerLock);
  return fOnTimer;
}

void TThreadedTimer::SetOnTimer(TThreadedTimerEvent aValue) {
  {
    std::lock_guard<std::mutex> guard(fOnTimerLock);
    fOnTimer = std::move(aValue);
  }
  UpdateRegistration();
}

void TThreadedTimer::SetEnabled(bool aValue) {
  if (fEnabled.exchange(aValue) == aValue) return;
  try {
    UpdateRegistration();
  } catch (...) {
    // Not registered, so not enabled.
    if (aValue) fEnabled.store(false);
    throw;
  }
}

void TThreadedTimer::UpdateRegistration() {
  if (Enabled())
    TTimerManager::AddTimer(this);
  else
    TTimerManager::RemoveTimer(this);
}

void TThreadedTimer::CheckTimer() {
  if (fStopwatch.ElapsedMilliseconds() <= static_cast<int64_t>(fInterval.load())) return;
  fStopwatch.Stop();
  DoTimer();
  // The handler may have freed this timer.
}

void TThreadedTimer::DoTimer() {
  // A copy: the handler may replace itself or free its timer.
  const TThreadedTimerEvent handler = OnTimer();
  if (!handler) return;
  try {
    handler(this);
  } catch (const std::exception& e) {
    RecordThreadException(e);
    TExceptionHandler::HandleException(e);
  }
}

// ---- TTimerList

void TTimerList::Add(TThreadedTimer* aTimer) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  fItems.push_back(aTimer);
}

void TTimerList::Remove(TThreadedTimer* aTimer) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  const auto it = std::find(fItems.begin(), fItems.end(), aTimer);
  if (it != fItems.end()) fItems.erase(it);
}

int32_t TTimerList::IndexOf(const TThreadedTimer* aTimer) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  const auto it = std::find(fItems.begin(), fItems.end(), aTimer);
  return it == fItems.end() ? -1 : static_cast<int32_t>(it - fItems.begin());
}

int32_t TTimerList::Count() {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  return static_cast<int32_t>(fItems.size());
}

TThreadedTimer* TTimerList::Items(int32_t aIndex) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  return fItems.at(static_cast<size_t>(aIndex));
}

// ---- TTimerManagerInstance

TTimerManagerInstance::TTimerManagerInstance() : TThreadEx(false) {
  fWaitSignal = CreateNamedEvent(*this, "fWaitSignal");
  // The object is complete here (the class is final): the body may start.
  AfterConstruction();
}

TTimerManagerInstance::~TTimerManagerInstance() {
  Terminate();
  WaitFor(INFINITE);
}

void TTimerManagerInstance::Terminating() {
  if (fWaitSignal) fWaitSignal->SetEvent();
}

void TTimerManagerInstance::StartTimer(TThreadedTimer* aTimer) {
  // Armed under the lock: the timer thread reads the stopwatch in its walk.
  const TListLock lock(fTimers);
  aTimer->Reset();
  if (fTimers.IndexOf(aTimer) < 0) fTimers.Add(aTimer);
}

void TTimerManagerInstance::StopTimer(TThreadedTimer* aTimer) {
  const TListLock lock(fTimers);
  fTimers.Remove(aTimer);
}

void TTimerManagerInstance::Execute() {
  while (!IsTerminated()) {
    fWaitSignal->WaitFor(50);
    if (IsTerminated()) break;
    ++fWalks;
    const TListLock lock(fTimers);
    // From the last timer down: a handler may remove its own timer or a
    // later one without disturbing the walk. A handler that removes earlier
    // timers moves the rest down: indexes past the end are passed over, and a
    // timer looked at again does not fire twice, as it stopped at zero.
    for (int32_t i = fTimers.Count() - 1; i >= 0; --i) {
      if (i >= fTimers.Count()) continue;
      TThreadedTimer* timer = fTimers.Items(i);
      try {
        timer->CheckTimer();
      } catch (const std::exception& e) {
        // Only the pointer is used: the timer may be gone.
        fTimers.Remove(timer);
        Class().LogHook(std::string("TTimerManagerInstance.fTimers[vI].CheckTimer raised exception: ") + e.what());
        TExceptionHandler::StoreException("TTimerManagerInstance.fTimers[vI].CheckTimer raised exception.");
      }
    }
  }
}

// ---- TTimerManager

void TTimerManager::AddTimer(TThreadedTimer* aTimer) {
  const TManagerUse use;
  if (use.Manager() == nullptr) Class().RaiseError("AddTimer: the timer manager is not running");
  use.Manager()->StartTimer(aTimer);
}

void TTimerManager::RemoveTimer(TThreadedTimer* aTimer) {
  const TManagerUse use;
  if (use.Manager() != nullptr) use.Manager()->StopTimer(aTimer);
}

TTimerManagerInstance* TTimerManager::Instance() {
  TManagerSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  return slot.manager;
}

}  // namespace quillane
