// TThreadEx: a named worker thread owning one operating-system thread. It can
// be created paused and started later, paused and resumed, terminated and
// waited for; it reports each change of its state to the thread registry,
// records the exception that ends its body as a diagnostic item, and calls the
// main thread synchronously through the main-thread queue.
//
// Creation is two-phase. The operating-system thread exists as soon as the
// constructor has run (so ThreadId is known at once), but it does nothing
// until AfterConstruction: only then is the object complete, its virtual
// Execute reachable and its class name (the default thread name) known.
// CreateThreadEx<T>(...) constructs and calls AfterConstruction in one step,
// and its deleter terminates and waits for the thread before any destructor
// runs, so a body never sees its object half destroyed. Start, Resume and
// Terminate also complete a creation that skipped AfterConstruction.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/threads/main_thread_queue.h"
#include "runtime/threads/object_ex.h"

namespace quillane {

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

QUILLANE_EXCEPTION(EThreadExException, Exception);
QUILLANE_EXCEPTION(ESynchronizedException, Exception);

enum class TWaitResult : uint8_t { wrSignaled, wrTimeout, wrAbandoned, wrError };

// A manual- or automatic-reset event. A name only identifies the event in
// diagnostics: events are private to the process here.
class TEvent {
 public:
  TEvent(bool aManualReset, bool aInitialState, std::string aName = {});
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // Waits up to aTimeout milliseconds (INFINITE: without limit). An automatic
  // event is reset by the wait that it releases.
  TWaitResult WaitFor(uint32_t aTimeout = INFINITE);
  // Whether the event is signalled, without waiting and without resetting it.
  bool IsSignaled() const;
  bool ManualReset() const { return fManualReset; }
  const std::string& Name() const { return fName; }

 private:
  mutable std::mutex fLock;
  std::condition_variable fChanged;
  bool fSignaled = false;
  const bool fManualReset;
  const std::string fName;
};

class TThreadExClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  uint32_t GetLogTag() const override;
  const ExceptionClass& GetExceptionClass() const override;
};

class TThreadEx : public TObjectEx {
  QUILLANE_CLASS(TThreadEx, TThreadExClass)

 public:
  // aName + ".@" + the object's address in decimal becomes the thread's name.
  TThreadEx(const std::string& aName, bool aSuspended, bool aNeedsCom);
  // Named after the class, without COM.
  explicit TThreadEx(bool aSuspended);
  // Named after the class, created paused, without COM.
  TThreadEx();
  ~TThreadEx() override;
  TThreadEx(const TThreadEx&) = delete;
  TThreadEx& operator=(const TThreadEx&) = delete;

  // Completes the creation: fixes the name, lets the thread register itself
  // and, unless it was created paused, starts the body. Runs once.
  void AfterConstruction();
  // Destruction steps that need the whole object: terminates the thread when
  // it still runs and waits for its end. The deleter of CreateThreadEx calls
  // it before the destructors; the destructor calls it when nothing did.
  virtual void BeforeDestruction();

  void Start();
  void Resume();
  void Pause();
  void Suspend();
  bool Running() const;
  bool Suspended() const { return !Running(); }
  // On the thread's own sub-thread waits while the thread is paused; from any
  // other thread it never waits. Returns whether Terminate was called.
  bool IsTerminated() const;
  void Terminate();
  // True when the body ended within aTimeOut milliseconds. On the main thread
  // it waits in 100 ms slices and runs the queued synchronous calls between
  // them (at least one slice, even for 0).
  bool WaitFor(uint32_t aTimeOut = INFINITE);
  static void ThreadSleep(uint32_t aMilliseconds);
  // Runs aMethod on the main thread and waits for it. From a TThreadEx body a
  // failure comes back as ESynchronizedException naming aMethodName; on the
  // main thread aMethod runs at once.
  void Synchronize(const TThreadMethod& aMethod, const std::string& aMethodName = {}) const;

  uint32_t ThreadId() const { return fThreadId; }
  std::string Name() const;
  const std::thread& VCLThread() const { return fVCLThread; }
  bool Finished() const { return fFinished.load(); }

 protected:
  // Called by Terminate after the flag is set and the sleep event signalled.
  virtual void Terminating() {}
  // The body; polls IsTerminated in its loops.
  virtual void Execute() = 0;
  // Runs on the thread in place of Execute when Terminate came after Start
  // but before the body began, so that an owner waiting for the body's
  // outcome still hears of it.
  virtual void ExecuteSkipped() {}

 private:
  void Launch();
  void OpenGate();
  void SubThreadExecute();
  void DestroySteps();

  std::thread fVCLThread;
  std::string fName;
  std::atomic<uint32_t> fThreadId{0};
  std::atomic<bool> fTerminated{false};
  std::atomic<bool> fTerminateClaimed{false};
  TEvent fSleepEvent{true, false};
  TEvent fTermEvent{true, false};
  bool fSuspended = false;
  std::atomic<bool> fFinished{false};
  bool fNeedsCom = false;
  bool fNameFromClass = false;
  std::atomic<bool> fDestroyStepsDone{false};
  std::atomic<bool> fStartRequested{false};

  // The creation gate: the sub-thread reports its id, then waits until the
  // object is complete.
  mutable std::mutex fGateLock;
  std::condition_variable fGateChanged;
  bool fIdKnown = false;
  bool fGateOpen = false;
};

// Ends the thread (terminate and wait) while the object is still whole, then
// destroys it.
struct TThreadExDeleter {
  void operator()(TThreadEx* aThread) const;
};

template <class T>
using TThreadExPtr = std::unique_ptr<T, TThreadExDeleter>;

// Constructs a thread object and completes its creation: a thread not created
// paused starts its body only now, after every constructor has finished.
template <class T, class... TArgs>
TThreadExPtr<T> CreateThreadEx(TArgs&&... aArgs) {
  TThreadExPtr<T> thread(new T(std::forward<TArgs>(aArgs)...));
  thread->AfterConstruction();
  return thread;
}

// Records an exception that escaped a thread's body, or a handler the thread
// ran, as the diagnostic item "TSubThread.Execute Exception <tick>" with the
// value "<class>: <message>". Never raises.
void RecordThreadException(const std::exception& aException);

// An automatic-reset, unsignalled event named after its owner: class name,
// ".", aName, "@" and the owner's address in decimal.
std::unique_ptr<TEvent> CreateNamedEvent(const TObjectEx& aOwner, const std::string& aName);

}  // namespace quillane
