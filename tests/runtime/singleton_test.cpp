/*
 * Drives singletons through their states: built once under concurrent requests, refused while
 * being built or freed, and closed after that. The state belongs to the template instantiation and
 * outlives a test, so each singleton test uses payload types of its own. The performance manager
 * is tested both through its static calls and as a plain instance.
 */
#include "runtime/threads/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runtime/diagnostics/performance_manager.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::atomic<int> gConstructed{0};

struct TCounted {
  // The pause keeps the first construction running while other threads arrive, so that a second
  // construction would have time to start and show up in the count.
  TCounted() {
    ++gConstructed;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};
class TCountedSingleton : public TSingleton<TCounted> {};

struct TSelfAsking;
class TSelfAskingSingleton : public TSingleton<TSelfAsking> {};
// Defined after its singleton class, because the constructor body needs Instance() to be declared
// already.
struct TSelfAsking {
  TSelfAsking() { TSelfAskingSingleton::Instance(); }
};

struct TFailing {
  TFailing() { throw Exception("constructor failed"); }
};

struct TNeverAsked {};

std::string MessageOf(void (*call)()) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

TEST(TSingleton, ConcurrentFirstRequestsShareOneInstance) {
  std::vector<std::thread> threads;
  std::vector<TCounted*> seen(8);
  // Each thread writes only its own element and the vector does not grow, so no lock is needed.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = TCountedSingleton::Instance(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(gConstructed.load(), 1);
  for (TCounted* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(TCountedSingleton::State(), TSingletonState::ssAlive);

  TCountedSingleton::FreeInstance();
  EXPECT_EQ(MessageOf([] { TCountedSingleton::Instance(); }), "You are too late, as I'm already gone...");
  EXPECT_EQ(MessageOf([] { TCountedSingleton::FreeInstance(); }), "This singleton has already been freed!");
}

TEST(TSingleton, ReentrantAndFailedCreationsAreRefused) {
  EXPECT_EQ(MessageOf([] { TSelfAskingSingleton::Instance(); }), "It's me again, so big problem here...");
  EXPECT_EQ(MessageOf([] { TSingleton<TFailing>::Instance(); }), "constructor failed");
  // The failed creation leaves the singleton in the state it had during construction, so this
  // request gets the re-entry message and the constructor does not run again.
  EXPECT_EQ(MessageOf([] { TSingleton<TFailing>::Instance(); }), "It's me again, so big problem here...");
}

TEST(TSingleton, FreeingANeverAskedSingletonClosesItForGood) {
  TSingleton<TNeverAsked>::FreeInstance();
  EXPECT_EQ(TSingleton<TNeverAsked>::State(), TSingletonState::ssFreed);
  EXPECT_EQ(MessageOf([] { TSingleton<TNeverAsked>::Instance(); }), "You are too late, as I'm already gone...");
}

struct TMovingOut;
class TMovingOutSingleton : public TSingleton<TMovingOut> {};
std::string gMessageWhileFreeing;
struct TMovingOut {
  // Asks for the singleton during its own destruction. The exception is caught here, because one
  // that leaves a destructor ends the program.
  ~TMovingOut() {
    try {
      TMovingOutSingleton::Instance();
    } catch (const Exception& e) {
      gMessageWhileFreeing = e.Message();
    }
  }
};

TEST(TSingleton, AskingWhileFreeingIsRefused) {
  TMovingOutSingleton::Instance();
  TMovingOutSingleton::FreeInstance();
  EXPECT_EQ(gMessageWhileFreeing, "It is not wise to talk to me while I'm moving out of here!");
}

TEST(TPerformanceManager, FacadeDoesNothingAndReturnsZero) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      for (int k = 0; k < 100; ++k) {
        TPerformanceManager::StartTimer("step");
        EXPECT_EQ(TPerformanceManager::PauseTimer("step"), 0);
      }
    });
  for (auto& t : threads) t.join();
  // After 400 start and pause pairs the state is still ssNone: the static calls have not created
  // the singleton.
  EXPECT_EQ(TPerformanceManager::State(), TSingletonState::ssNone);
}

TEST(TPerformanceManager, InstanceKeepsPerThreadStopwatches) {
  TPerformanceManagerInstance pm;
  pm.StartTimer("load", "first");
  EXPECT_GE(pm.PauseTimer("load"), 0);
  pm.StartTimer("load %d", {2}, "info");
  pm.PauseTimer("load %d", {2});
  EXPECT_EQ(pm.PauseTimer("missing"), 0);
  ASSERT_EQ(pm.Objects().size(), 2u);
  EXPECT_EQ(pm.Objects()[0]->Counter, 1);
  EXPECT_EQ(pm.Objects()[0]->TimerStatus, TTimerStatus::tsIdle);
  EXPECT_EQ(pm.Objects()[0]->InfoMax, "first");
  EXPECT_EQ(pm.Objects()[1]->Name, "load 2");
  pm.PauseTimer("load");  // not running: marked invalid, still counted as stopped
  EXPECT_EQ(pm.Objects()[0]->TimerStatus, TTimerStatus::tsIdle);
  // Two starts and four pauses make six; the pause for the unknown name takes the lock too.
  EXPECT_EQ(pm.LockCount(), 6);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
