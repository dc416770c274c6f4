/*
 * Measures named stopwatches, kept separately for each thread, and records how long callers waited
 * for the lock that guards them. Starting a timer finds or creates the object for the name and the
 * calling thread; pausing finds it again, updates its figures and returns the total. The stopwatch
 * objects have no lock of their own and rely on the manager's.
 */
#include "runtime/diagnostics/performance_manager.h"

#include "runtime/threads/thread_list.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {

namespace {

int64_t Milliseconds(std::chrono::steady_clock::duration d) {
  // The cast cuts off fractions, so 1.9 ms counts as 1.
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

void PerformanceManagerStep(TInitializerEvent aEvent) {
  switch (aEvent) {
    case TInitializerEvent::ieRegister:
      TUnitInitializer::Register(&PerformanceManagerStep, 2);
      break;
    case TInitializerEvent::ieInitialize:
      break;
    case TInitializerEvent::ieFinalize:
      TPerformanceManager::FreeInstance();
      break;
  }
}
const TUnitRegistration gPerformanceManagerRegistration(&PerformanceManagerStep);

}  // namespace

void TPerformanceObject::StartTimer() {
  // A second start without a stop is reported and then handled as a new start: fStartedAt moves
  // forward and the time since the earlier start is not counted.
  if (TimerStatus != TTimerStatus::tsIdle) {
    TimerStatus = TTimerStatus::tsInvalid;
    ClassType().LogError(
        SafeFormat("Failed to start the timer as performance object %s (thread %d) is not idle", {Name, ThreadID}));
  }
  fStartedAt = std::chrono::steady_clock::now();
  fRunning = true;
  TimerStatus = TTimerStatus::tsRunning;
  ++Counter;
}

void TPerformanceObject::StopTimer() {
  if (TimerStatus != TTimerStatus::tsRunning) {
    TimerStatus = TTimerStatus::tsInvalid;
    ClassType().LogError(SafeFormat(
        "Failed to stop the timer as performance object %s (thread %d) is not running", {Name, ThreadID}));
  }
  // fRunning tells whether a run is open, because TimerStatus may just have been overwritten
  // above.
  if (fRunning) {
    fElapsed += std::chrono::steady_clock::now() - fStartedAt;
    fRunning = false;
  }
  // fElapsed keeps full precision, so fractions add up: after two runs of 0.6 ms it holds 1.2 ms
  // and e is 1, although e was 0 after the first.
  const int64_t e = Milliseconds(fElapsed);
  TimerTotal += e;
  // The first run sets both limits. TimerMin starts at 0, and no elapsed time could fall below
  // that.
  const bool first = Counter <= 1;
  if (e > TimerMax || first) {
    TimerMax = e;
    InfoMax = LastInfo;
    IndexMax = Counter;
  }
  if (e < TimerMin || first) TimerMin = e;
  TimerStatus = TTimerStatus::tsIdle;
}

// The figures are updated after the lock is taken and so are guarded by it. The caller must keep
// the returned lock in a variable, or it is released at once.
std::unique_lock<std::mutex> TPerformanceManagerInstance::Acquire() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(fLock);
  const int64_t waited = Milliseconds(std::chrono::steady_clock::now() - start);
  if (waited > fMaxWait) fMaxWait = waited;
  fTotalWait += waited;
  ++fLockCount;
  return lock;
}

// The caller must hold fLock. The pointer stays valid when the vector grows, since the vector
// holds only unique_ptrs.
TPerformanceObject* TPerformanceManagerInstance::FindPerformanceObject(const std::string& aName, uint32_t aThreadId) {
  for (const auto& o : fPerformanceObjects)
    if (o->Name == aName && o->ThreadID == aThreadId) return o.get();
  return nullptr;
}

void TPerformanceManagerInstance::StartTimer(const std::string& aTimerName, const std::string& aInfo) {
  auto lock = Acquire();
  const uint32_t id = CurrentThreadId();
  TPerformanceObject* o = FindPerformanceObject(aTimerName, id);
  if (!o) {
    auto created = std::make_unique<TPerformanceObject>();
    created->Name = aTimerName;
    created->ThreadID = id;
    o = created.get();
    fPerformanceObjects.push_back(std::move(created));
  }
  // Set before the run, because StopTimer copies it to InfoMax when the run is the longest.
  o->LastInfo = aInfo;
  o->StartTimer();
}

void TPerformanceManagerInstance::StartTimer(const std::string& aFormat, const TConstArray& aArgs,
                                             const std::string& aInfo) {
  // No lock here: fLock is not recursive, and the called overload takes it.
  StartTimer(SafeFormat(aFormat, aArgs), aInfo);
}

// Looks only among the calling thread's timers, so a timer must be paused by the thread that
// started it. An unknown name returns 0.
int64_t TPerformanceManagerInstance::PauseTimer(const std::string& aTimerName) {
  auto lock = Acquire();
  const uint32_t id = CurrentThreadId();
  TPerformanceObject* o = FindPerformanceObject(aTimerName, id);
  if (!o) {
    ClassType().LogError("Failed to pause timer as the performance object %s (thread %d) does not exist",
                         {aTimerName, id});
    return 0;
  }
  o->StopTimer();
  return o->TimerTotal;
}

int64_t TPerformanceManagerInstance::PauseTimer(const std::string& aFormat, const TConstArray& aArgs) {
  return PauseTimer(SafeFormat(aFormat, aArgs));
}

}  // namespace quillane
