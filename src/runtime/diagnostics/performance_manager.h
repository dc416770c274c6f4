// Profiling brackets. The facade's operations are empty, so the brackets the
// engine places around expensive steps cost nothing; the instance class holds
// the full bookkeeping of named stopwatches per thread should they be wired up.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/threads/singleton.h"

namespace quillane {

enum class TTimerStatus : uint8_t { tsIdle, tsRunning, tsInvalid };

class TPerformanceObject : public TObjectEx {
  QUILLANE_CLASS(TPerformanceObject, TObjectExClass)

 public:
  void StartTimer();
  void StopTimer();

  std::string Name;
  uint32_t ThreadID = 0;
  int64_t Counter = 0;
  int64_t TimerTotal = 0;
  int64_t TimerMin = 0;
  int64_t TimerMax = 0;
  std::string InfoMax;
  int64_t IndexMax = 0;
  TTimerStatus TimerStatus = TTimerStatus::tsIdle;
  std::string LastInfo;

 private:
  // A stopwatch that is never reset: its elapsed time covers every run.
  std::chrono::steady_clock::duration fElapsed{};
  std::chrono::steady_clock::time_point fStartedAt{};
  bool fRunning = false;
};

class TPerformanceManagerInstance : public TObjectEx {
  QUILLANE_CLASS(TPerformanceManagerInstance, TObjectExClass)

 public:
  void StartTimer(const std::string& aTimerName, const std::string& aInfo = {});
  void StartTimer(const std::string& aFormat, const TConstArray& aArgs, const std::string& aInfo);
  int64_t PauseTimer(const std::string& aTimerName);
  int64_t PauseTimer(const std::string& aFormat, const TConstArray& aArgs);

  int64_t MaxWait() const { return fMaxWait; }
  int64_t TotalWait() const { return fTotalWait; }
  int64_t LockCount() const { return fLockCount; }
  const std::vector<std::unique_ptr<TPerformanceObject>>& Objects() const { return fPerformanceObjects; }

 private:
  std::unique_lock<std::mutex> Acquire();
  TPerformanceObject* FindPerformanceObject(const std::string& aName, uint32_t aThreadId);

  std::mutex fLock;
  std::vector<std::unique_ptr<TPerformanceObject>> fPerformanceObjects;
  int64_t fMaxWait = 0;
  int64_t fTotalWait = 0;
  int64_t fLockCount = 0;
};

class TPerformanceManager : public TSingleton<TPerformanceManagerInstance> {
  QUILLANE_CLASS(TPerformanceManager, TObjectExClass)

 public:
  static void StartTimer(const std::string&, const std::string& = {}) {}
  static void StartTimer(const std::string&, const TConstArray&, const std::string&) {}
  static int64_t PauseTimer(const std::string&) { return 0; }
  static int64_t PauseTimer(const std::string&, const TConstArray&) { return 0; }
};

}  // namespace quillane
