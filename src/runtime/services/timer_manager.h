// Threaded timers: timers that do not depend on a message loop. One shared
// timer thread (TTimerManagerInstance) looks at every enabled timer at least
// every 50 ms and calls the due ones on that thread. A timer fires once per
// arming: enabling it, or giving it a new interval or handler while enabled,
// arms it again. The unit initializer starts the manager (priority 6) and
// stops it at shut-down; timers work only in between.
//
// Handlers run on the timer thread while it holds the timer list's lock. The
// lock is re-entrant, so a handler may enable, disable, change or free timers
// (its own too), but it must never wait for a thread that may itself be
// waiting for that lock, such as the main thread enabling a timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/threads/object_ex.h"
#include "runtime/threads/thread_ex.h"

namespace quillane {

class TThreadedTimer;

using TThreadedTimerEvent = std::function<void(TThreadedTimer* aSender)>;

// A stopwatch on the steady clock that can be read from another thread.
class TTimerStopwatch {
 public:
  // Restarts from zero, running.
  void Reset();
  // Stops at zero.
  void Stop();
  // Whole milliseconds since the last Reset; 0 while stopped.
  int64_t ElapsedMilliseconds() const;

 private:
  std::atomic<int64_t> fStart{0};  // steady-clock nanoseconds
  std::atomic<bool> fRunning{false};
};

class TThreadedTimer : public TObjectEx {
  QUILLANE_CLASS(TThreadedTimer, TObjectExClass)

 public:
  // Disabled, interval 1000 ms.
  TThreadedTimer() = default;
  // Disabled and removed from the manager; waits for a walk of the timer
  // thread under way.
  ~TThreadedTimer() override;
  TThreadedTimer(const TThreadedTimer&) = delete;
  TThreadedTimer& operator=(const TThreadedTimer&) = delete;

  uint32_t Interval() const { return fInterval.load(); }
  // A new value re-arms an enabled timer.
  void SetInterval(uint32_t aValue);
  TThreadedTimerEvent OnTimer() const;
  // Re-arms an enabled timer, also with the same handler.
  void SetOnTimer(TThreadedTimerEvent aValue);
  bool Enabled() const { return fEnabled.load(); }
  // Enabling registers the timer with the manager and arms it; without a
  // running manager that raises and the timer stays disabled.
  void SetEnabled(bool aValue);

  // Restarts the stopwatch from zero.
  void Reset() { fStopwatch.Reset(); }

 private:
  friend class TTimerManagerInstance;

  void UpdateRegistration();
  // On the timer thread: fires when the interval has passed since arming.
  void CheckTimer();
  void DoTimer();

  std::atomic<uint32_t> fInterval{1000};
  mutable std::mutex fOnTimerLock;
  TThreadedTimerEvent fOnTimer;
  std::atomic<bool> fEnabled{false};
  TTimerStopwatch fStopwatch;
};

// The timers the timer thread looks at, under a re-entrant lock. It does not
// own them.
class TTimerList {
 public:
  void Lock() { fLock.lock(); }
  void Unlock() { fLock.unlock(); }
  void Add(TThreadedTimer* aTimer);
  void Remove(TThreadedTimer* aTimer);
  int32_t IndexOf(const TThreadedTimer* aTimer);
  int32_t Count();
  TThreadedTimer* Items(int32_t aIndex);

 private:
  std::recursive_mutex fLock;
  std::vector<TThreadedTimer*> fItems;
};

class TTimerManagerInstance final : public TThreadEx {
  QUILLANE_CLASS(TTimerManagerInstance, TThreadExClass)

 public:
  // Starts the timer thread, named after the class.
  TTimerManagerInstance();
  // Ends the thread (after the walk under way), then frees the list.
  ~TTimerManagerInstance() override;

  // Arms aTimer and adds it to the list when it is not there yet.
  void StartTimer(TThreadedTimer* aTimer);
  void StopTimer(TThreadedTimer* aTimer);

  TTimerList& Timers() { return fTimers; }
  // How many walks over the list the thread has begun.
  uint64_t Walks() const { return fWalks.load(); }

 protected:
  void Execute() override;
  void Terminating() override;

 private:
  std::unique_ptr<TEvent> fWaitSignal;
  TTimerList fTimers;
  std::atomic<uint64_t> fWalks{0};
};

// The class-level access to the one manager, which exists from the unit
// initializer's start until its finalisation.
class TTimerManager : public TObjectEx {
  QUILLANE_CLASS(TTimerManager, TObjectExClass)

 public:
  // Raises "AddTimer: the timer manager is not running" outside the
  // manager's life.
  static void AddTimer(TThreadedTimer* aTimer);
  // Does nothing outside the manager's life.
  static void RemoveTimer(TThreadedTimer* aTimer);
  // The manager, or null outside its life.
  static TTimerManagerInstance* Instance();
};

}  // namespace quillane
