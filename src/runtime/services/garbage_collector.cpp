#include "runtime/services/garbage_collector.h"

#include <algorithm>
#include <exception>

#include "runtime/diagnostics/exception_handler.h"
#include "runtime/diagnostics/performance_manager.h"
#include "runtime/threads/thread_list.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {

namespace {

void GarbageCollectorStep(TInitializerEvent aEvent) {
  switch (aEvent) {
    case TInitializerEvent::ieRegister:
      TUnitInitializer::Register(&GarbageCollectorStep, 4);
      break;
    case TInitializerEvent::ieInitialize:
      // Created at the first hand-over, not here.
      break;
    case TInitializerEvent::ieFinalize:
      TGarbageCollector::FreeInstance();
      break;
  }
}
const TUnitRegistration gGarbageCollectorRegistration(&GarbageCollectorStep);

// Resets a value under a lock when the scope ends, also by an exception.
struct TWorkLoadReset {
  std::mutex& lock;
  int32_t& workLoad;
  ~TWorkLoadReset() {
    std::lock_guard<std::mutex> guard(lock);
    workLoad = 0;
  }
};

}  // namespace

// ---- TCollectedObject

TCollectedObject& TCollectedObject::operator=(TCollectedObject&& aOther) noexcept {
  if (this != &aOther) {
    TCollectedObject old(std::move(*this));
    fObject = std::exchange(aOther.fObject, nullptr);
    fDelete = std::exchange(aOther.fDelete, nullptr);
  }
  return *this;
}

TCollectedObject::~TCollectedObject() {
  try {
    Free();
  } catch (...) {
    // Reached only while an earlier failure unwinds; this object is gone all
    // the same.
  }
}

void TCollectedObject::Free() {
  void* object = std::exchange(fObject, nullptr);
  void (*deleter)(void*) = std::exchange(fDelete, nullptr);
  if (object != nullptr && deleter != nullptr) deleter(object);
}

// ---- TGarbageCollectorInstance

TGarbageCollectorInstance::TGarbageCollectorInstance() : TThreadEx(false) {
  fEventObject = CreateNamedEvent(*this, "fEventObject");
  // The object is complete here (the class is final): the body may start.
  AfterConstruction();
}

TGarbageCollectorInstance::~TGarbageCollectorInstance() {
  SetActive(false);
  Terminate();
  fEventObject->SetEvent();
  WaitFor(INFINITE);
  LogResults();
}

void TGarbageCollectorInstance::Terminating() {
  // A terminated collector must not stay asleep on its event.
  if (fEventObject) fEventObject->SetEvent();
}

void TGarbageCollectorInstance::Collect(TCollectedObject aObject) {
  ++fTotal;
  {
    // Checked under the lock, so that an object is never queued after
    // SetActive(false) has emptied the queue.
    std::unique_lock<std::mutex> guard(fCriticalSection);
    if (fActive && !IsTerminated()) {
      fGarbage.push_back(std::move(aObject));
      guard.unlock();
      fEventObject->SetEvent();
      return;
    }
  }
  TPerformanceManager::StartTimer("TGarbageCollector.Collect-Instant");
  FreeObject(aObject);
  TPerformanceManager::PauseTimer("TGarbageCollector.Collect-Instant");
}

void TGarbageCollectorInstance::CollectList(TCollectedList& aList) {
  ++fTotal;
  TPerformanceManager::StartTimer("TGarbageCollector.CollectList");
  bool queued = false;
  {
    std::lock_guard<std::mutex> guard(fCriticalSection);
    if (fActive && !IsTerminated()) {
      fGarbage.reserve(fGarbage.size() + aList.size());
      for (TCollectedObject& object : aList) fGarbage.push_back(std::move(object));
      queued = true;
    }
  }
  if (queued) {
    aList.clear();
    fEventObject->SetEvent();
  } else {
    TCollectedList doomed = std::move(aList);
    aList.clear();
    for (TCollectedObject& object : doomed) FreeObject(object);
  }
  TPerformanceManager::PauseTimer("TGarbageCollector.CollectList");
}

bool TGarbageCollectorInstance::IsBusy() {
  std::lock_guard<std::mutex> guard(fCriticalSection);
  return !fGarbage.empty() || fWorkLoad > 0;
}

bool TGarbageCollectorInstance::Active() {
  std::lock_guard<std::mutex> guard(fCriticalSection);
  return fActive;
}

void TGarbageCollectorInstance::SetActive(bool aValue) {
  {
    std::lock_guard<std::mutex> guard(fCriticalSection);
    fActive = aValue;
  }
  if (aValue) return;
  FreeAll();
  // The collector's own thread (a destructor it runs) cannot wait for itself.
  if (CurrentThreadId() == ThreadId()) return;
  while (IsBusy()) ThreadSleep(10);
}

void TGarbageCollectorInstance::LogResults() {
  size_t pending = 0;
  {
    std::lock_guard<std::mutex> guard(fCriticalSection);
    pending = fGarbage.size();
  }
  Class().LogFormat("TGarbageCollector fMax: %d | fTotal: %d | fTotal in list: %d",
                    {fMax.load(), fTotal.load(), static_cast<int64_t>(pending)});
}

void TGarbageCollectorInstance::FreeObject(TCollectedObject& aObject) {
  if (!aObject.Assigned()) return;
  try {
    aObject.Free();
  } catch (const Exception& e) {
    TExceptionHandler::StoreException(SafeFormat("%s: %s", {e.ClassName(), e.Message()}));
  }
}

void TGarbageCollectorInstance::FreeAll() {
  TPerformanceManager::StartTimer("TGarbageCollector.FreeAll");
  // The objects are freed outside the lock, so that a destructor that hands
  // over another object cannot deadlock; whatever such destructors queue is
  // taken in the next round.
  for (;;) {
    TCollectedList batch;
    {
      std::lock_guard<std::mutex> guard(fCriticalSection);
      if (fGarbage.empty()) break;
      batch.swap(fGarbage);
    }
    for (TCollectedObject& object : batch) FreeObject(object);
  }
  TPerformanceManager::PauseTimer("TGarbageCollector.FreeAll");
}

void TGarbageCollectorInstance::Execute() {
  TCollectedList spare;
  while (!IsTerminated()) {
    fEventObject->WaitFor(INFINITE);
    if (IsTerminated()) break;
    {
      std::lock_guard<std::mutex> guard(fCriticalSection);
      fWorkLoad = static_cast<int32_t>(fGarbage.size());
      spare.swap(fGarbage);
    }
    TWorkLoadReset reset{fCriticalSection, fWorkLoad};
    const int64_t batch = static_cast<int64_t>(spare.size());
    int64_t max = fMax.load();
    while (batch > max && !fMax.compare_exchange_weak(max, batch)) {
    }
    for (TCollectedObject& object : spare) FreeObject(object);
    spare.clear();
  }
}

// ---- TGarbageCollector

void TGarbageCollector::Collect(TCollectedObject aObject) { Instance()->Collect(std::move(aObject)); }

void TGarbageCollector::CollectList(TCollectedList& aList) { Instance()->CollectList(aList); }

void TGarbageCollector::LogResults() { Instance()->LogResults(); }

}  // namespace quillane
