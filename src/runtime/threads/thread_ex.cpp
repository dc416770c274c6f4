#include "runtime/threads/thread_ex.h"

#include <cxxabi.h>
#include <pthread.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

#include "runtime/diagnostics/exception_handler.h"
#include "runtime/threads/thread_list.h"

namespace quillane {

namespace {

// The TThreadEx whose body runs on the calling thread, if any.
thread_local TThreadEx* tCurrentThreadEx = nullptr;

uint64_t TickCount64() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::string AddressText(const void* aAddress) { return std::to_string(reinterpret_cast<uintptr_t>(aAddress)); }

std::string ThreadName(const std::string& aName, const TThreadEx* aThread) {
  return aName + ".@" + AddressText(aThread);
}

// A Linux thread name holds at most 15 bytes; the cut never splits a UTF-8
// sequence. The registry keeps the full name.
void NameOsThread(const std::string& aName) {
  size_t n = aName.size() < 15 ? aName.size() : 15;
  while (n > 0 && n < aName.size() && (static_cast<unsigned char>(aName[n]) & 0xC0) == 0x80) --n;
  pthread_setname_np(pthread_self(), aName.substr(0, n).c_str());
}

std::string Demangled(const char* aMangled) {
  int status = 0;
  char* plain = abi::__cxa_demangle(aMangled, nullptr, nullptr, &status);
  std::string result = (status == 0 && plain != nullptr) ? plain : aMangled;
  std::free(plain);
  return result;
}

// Inside a catch (...): the type of the exception being handled.
std::string CurrentExceptionTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type != nullptr ? Demangled(type->name()) : "unknown exception";
}

// Appended, never merged: the name carries only the millisecond tick, and two
// threads failing within one millisecond must not overwrite each other's item.
void RecordEscapedException(const std::string& aClassName, const std::string& aMessage) {
  try {
    TExceptionHandler::StoreInfoAlways(
        SafeFormat("TSubThread.Execute Exception %d", {static_cast<uint32_t>(TickCount64())}),
        SafeFormat("%s: %s", {aClassName, aMessage}));
  } catch (...) {
    // Recording must never end the process.
  }
}

}  // namespace

void RecordThreadException(const std::exception& aException) {
  const auto* own = dynamic_cast<const Exception*>(&aException);
  RecordEscapedException(own != nullptr ? own->ClassName() : Demangled(typeid(aException).name()),
                         own != nullptr ? own->Message() : aException.what());
}

// --- TEvent -----------------------------------------------------------------

TEvent::TEvent(bool aManualReset, bool aInitialState, std::string aName)
    : fSignaled(aInitialState), fManualReset(aManualReset), fName(std::move(aName)) {}

void TEvent::SetEvent() {
  std::lock_guard<std::mutex> guard(fLock);
  fSignaled = true;
  // Notified under the lock: a waiter may free the event as soon as it sees it.
  if (fManualReset)
    fChanged.notify_all();
  else
    fChanged.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> guard(fLock);
  fSignaled = false;
}

TWaitResult TEvent::WaitFor(uint32_t aTimeout) {
  std::unique_lock<std::mutex> guard(fLock);
  const auto signaled = [this] { return fSignaled; };
  if (aTimeout == INFINITE) {
    fChanged.wait(guard, signaled);
  } else if (!fChanged.wait_for(guard, std::chrono::milliseconds(aTimeout), signaled)) {
    return TWaitResult::wrTimeout;
  }
  if (!fManualReset) fSignaled = false;
  return TWaitResult::wrSignaled;
}

bool TEvent::IsSignaled() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fSignaled;
}

std::unique_ptr<TEvent> CreateNamedEvent(const TObjectEx& aOwner, const std::string& aName) {
  return std::make_unique<TEvent>(false, false,
                                  std::string(aOwner.ClassName()) + "." + aName + "@" + AddressText(&aOwner));
}

// --- TThreadExClass ---------------------------------------------------------

uint32_t TThreadExClass::GetLogTag() const {
  static std::once_flag once;
  static uint32_t tag = 0;
  std::call_once(once, [this] { tag = RegLogTag("TThreadEx"); });
  return tag;
}

const ExceptionClass& TThreadExClass::GetExceptionClass() const { return ExceptionClassOf<EThreadExException>(); }

// --- TThreadEx --------------------------------------------------------------

TThreadEx::TThreadEx(const std::string& aName, bool aSuspended, bool aNeedsCom)
    : fName(ThreadName(aName, this)), fSuspended(aSuspended), fNeedsCom(aNeedsCom) {
  Class().LogFormat("TThreadEx.Create (%s) - Creating", {fName});
  Launch();
}

TThreadEx::TThreadEx(bool aSuspended)
    : fName(ThreadName(Class().ClassName(), this)), fSuspended(aSuspended), fNameFromClass(true) {
  Class().LogFormat("TThreadEx.Create (%s) - Creating", {fName});
  Launch();
}

TThreadEx::TThreadEx() : TThreadEx(true) {}

void TThreadEx::Launch() {
  fVCLThread = std::thread([this] { SubThreadExecute(); });
  std::unique_lock<std::mutex> guard(fGateLock);
  fGateChanged.wait(guard, [this] { return fIdKnown; });
}

void TThreadEx::OpenGate() {
  std::lock_guard<std::mutex> guard(fGateLock);
  if (fGateOpen) return;
  // Only now is the most-derived class known.
  if (fNameFromClass) fName = ThreadName(ClassName(), this);
  fGateOpen = true;
  fGateChanged.notify_all();
}

void TThreadEx::AfterConstruction() {
  {
    std::lock_guard<std::mutex> guard(fGateLock);
    if (fGateOpen) return;
  }
  OpenGate();
  if (!fSuspended) {
    fStartRequested = true;
    fSleepEvent.SetEvent();
  }
}

std::string TThreadEx::Name() const {
  std::lock_guard<std::mutex> guard(fGateLock);
  return fName;
}

void TThreadEx::SubThreadExecute() {
  std::string name;
  {
    std::unique_lock<std::mutex> guard(fGateLock);
    fThreadId = CurrentThreadId();
    fIdKnown = true;
    fGateChanged.notify_all();
    fGateChanged.wait(guard, [this] { return fGateOpen; });
    name = fName;
  }
  tCurrentThreadEx = this;
  const uint32_t id = fThreadId;
  NameOsThread(name);
  TThreadList::AddThread(this, id, name);

  // Registry state after the body, also when it raised: a normal end that
  // was not asked for by Terminate is "Finished" (waits while paused).
  const auto afterBody = [this, id] {
    if (!IsTerminated()) TThreadList::SetThreadState(id, TThreadExWaitState::wsFinished, "Finished");
  };
  bool normalEnd = false;
  // An exception must never leave a thread's procedure (that would end the
  // process): whatever the body raises is recorded and ends the thread.
  try {
    try {
      IsTerminated();  // waits until the thread is started
      TThreadList::SetThreadState(id, TThreadExWaitState::wsInitializing, "Runnable");
      if (!fTerminated) {
        TThreadList::SetThreadState(id, TThreadExWaitState::wsRunning, "Running");
        // fNeedsCom: there is no COM apartment to enter on Linux.
        Execute();
      } else if (fStartRequested) {
        ExecuteSkipped();
      }
    } catch (...) {
      afterBody();
      throw;
    }
    afterBody();
    normalEnd = true;
  } catch (const std::exception& e) {
    RecordThreadException(e);
  } catch (...) {
    RecordEscapedException(CurrentExceptionTypeName(), "");
  }
  if (normalEnd) fFinished = true;
  tCurrentThreadEx = nullptr;
  fTermEvent.SetEvent();
}

void TThreadEx::Start() {
  ClassType().LogFormat("TThreadEx.Start (%s) - Starting", {Name()});
  fStartRequested = true;
  OpenGate();
  fSleepEvent.SetEvent();
}

void TThreadEx::Resume() { Start(); }

void TThreadEx::Pause() {
  ClassType().LogFormat("TThreadEx.Pause (%s) - Pausing", {Name()});
  fSleepEvent.ResetEvent();
}

void TThreadEx::Suspend() { Pause(); }

bool TThreadEx::Running() const { return fSleepEvent.IsSignaled(); }

bool TThreadEx::IsTerminated() const {
  if (tCurrentThreadEx == this) const_cast<TEvent&>(fSleepEvent).WaitFor(INFINITE);
  return fTerminated;
}

void TThreadEx::Terminate() {
  const std::string name = Name();
  // Claimed once, so that two threads terminating at the same moment cannot
  // both run the steps.
  if (fTerminateClaimed.exchange(true)) {
    ClassType().LogFormat("TThreadEx.Terminate (%s) - Already terminated!", {name});
    return;
  }
  ClassType().LogFormat("TThreadEx.Terminate (%s) - Terminating", {name});
  const uint32_t id = fThreadId;
  TThreadList::SetThreadState(id, TThreadExWaitState::wsTerminating,
                              "Terminating by " + IntToHex(CurrentThreadId(), 8));
  fTerminated = true;
  // A thread whose creation was never completed wakes as well and ends.
  OpenGate();
  fSleepEvent.SetEvent();
  Terminating();
  TThreadList::SetThreadState(id, TThreadExWaitState::wsTerminated, "You have been Terminated");
}

bool TThreadEx::WaitFor(uint32_t aTimeOut) {
  if (CurrentThreadId() != MainThreadId()) return fTermEvent.WaitFor(aTimeOut) == TWaitResult::wrSignaled;
  // The main thread keeps running the workers' synchronous calls while it
  // waits: a plain wait would deadlock a worker inside Synchronize.
  int64_t remaining = aTimeOut;
  do {
    if (fTermEvent.WaitFor(100) == TWaitResult::wrSignaled) return true;
    const uint64_t start = TickCount64();
    CheckSynchronize(0);
    if (aTimeOut != INFINITE) remaining -= static_cast<int64_t>(TickCount64() - start) + 100;
  } while (remaining >= 0);
  return false;
}

void TThreadEx::ThreadSleep(uint32_t aMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(aMilliseconds));
}

void TThreadEx::Synchronize(const TThreadMethod& aMethod, const std::string& aMethodName) const {
  const std::string methodName =
      aMethodName.empty() ? SafeFormat("0x%.8x", {static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&aMethod))})
                          : aMethodName;
  if (MainThreadId() == 0) ClassType().RaiseError("Trying to call Synchronize from a DLL context?");
  if (tCurrentThreadEx != nullptr) {
    TThreadList::SetThreadWaitState(true, "Synchronizing...");
    bool failed = false;
    std::string failure;
    try {
      quillane::Synchronize(aMethod);
    } catch (const Exception& e) {
      failed = true;
      failure = e.Message();
    } catch (const std::exception& e) {
      failed = true;
      failure = e.what();
    } catch (...) {
      TThreadList::SetThreadWaitState(false, "Synchronized");
      throw;
    }
    TThreadList::SetThreadWaitState(false, "Synchronized");
    if (failed)
      throw ESynchronizedException(
          SafeFormat("Synchronize (%s) raised an exception: %s", {methodName, failure}));
    return;
  }
  if (CurrentThreadId() == MainThreadId()) {
    ClassType().LogError("TThreadEx.Synchronize within main thread context!!!");
    aMethod();
    return;
  }
  quillane::Synchronize(aMethod);
}

void TThreadEx::BeforeDestruction() { DestroySteps(); }

void TThreadEx::DestroySteps() {
  if (fDestroyStepsDone.exchange(true)) return;
  TThreadList::SetThreadState(fThreadId, TThreadExWaitState::wsRunning, "Destroying...");
  ClassType().LogFormat("TThreadEx.Destroy (%s) - Terminating", {Name()});
  if (!fTerminated) {
    ClassType().LogFatal(std::string(ClassName()) +
                         " is not yet terminated!! terminate TThreadEx before calling \"inherited Destroy\"!");
    Terminate();
  }
  // Waits also for a thread that was terminated but has not ended yet; on the
  // main thread the wait keeps serving the worker's synchronous calls.
  if (tCurrentThreadEx != this) WaitFor(INFINITE);
}

TThreadEx::~TThreadEx() {
  DestroySteps();
  Class().LogFormat("TThreadEx.Destroy (%s) - Terminated", {Name()});
  if (fVCLThread.joinable()) {
    if (tCurrentThreadEx == this)
      fVCLThread.detach();  // destroyed by its own body: nothing to wait for
    else
      fVCLThread.join();
  }
  TThreadList::SetThreadState(fThreadId, TThreadExWaitState::wsTerminated, "Destroyed");
}

void TThreadExDeleter::operator()(TThreadEx* aThread) const {
  if (aThread == nullptr) return;
  aThread->BeforeDestruction();
  delete aThread;
}

}  // namespace quillane
