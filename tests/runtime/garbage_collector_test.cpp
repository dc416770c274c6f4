/*
 * Checks that objects handed to TGarbageCollector are destroyed on the collector's own thread
 * while it is active, and at once on the caller's thread while it is not. The helper types record
 * their destruction in gFreed and gFreedOn, which the test thread polls through WaitUntil. Nothing
 * resets these counters, so the expected totals hold only if each test starts in a process of its
 * own. The tests shut the collector down through FreeInstance or TUnitInitializer::Finalize, both
 * of which have to free what is still pending.
 */
#include "runtime/services/garbage_collector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crash_report_test_support.h"
#include "runtime/threads/thread_list.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::atomic<int> gFreed{0};
std::atomic<uint32_t> gFreedOn{0};

struct TCounted {
  virtual ~TCounted() {
    // The thread id is stored before the count goes up, so a test that has seen the new count also
    // reads the matching id.
    gFreedOn = CurrentThreadId();
    ++gFreed;
  }
};

struct TRaising {
  // Destructors are noexcept by default, and a throw would then end in std::terminate. With
  // noexcept(false) the exception can reach the code that deletes the object.
  ~TRaising() noexcept(false) {
    // Counted before the throw, since nothing after it would run.
    ++gFreed;
    throw Exception("destructor failed");
  }
};

// Hands another object over from its destructor.
struct TReentrant {
  ~TReentrant() {
    TGarbageCollector::Collect(new TCounted);
    ++gFreed;
  }
};

bool WaitUntil(const std::function<bool()>& aCondition) {
  // Gives up after 500 pauses of 10 ms, about 5 s. The extra look after the loop catches a
  // condition that became true during the last pause.
  for (int i = 0; i < 500; ++i) {
    if (aCondition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return aCondition();
}

std::string MessageOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

TEST(TGarbageCollector, FreesOnItsOwnThreadInOrder) {
  std::vector<int> order;
  struct TOrdered {
    std::vector<int>* log;
    int n;
    ~TOrdered() { log->push_back(n); }
  };
  for (int i = 0; i < 50; ++i) TGarbageCollector::Collect(new TOrdered{&order, i});
  TGarbageCollector::Collect(nullptr);  // an absent object is ignored
  // Queued last, it serves as a marker: once it is counted, the 50 objects before it are gone, and
  // order, which the collector's thread fills without a lock, can be read here.
  TGarbageCollector::Collect(std::make_unique<TCounted>());
  TGarbageCollectorInstance* collector = TGarbageCollector::Instance();
  ASSERT_TRUE(WaitUntil([&] { return gFreed == 1 && !collector->IsBusy(); }));
  EXPECT_NE(gFreedOn.load(), CurrentThreadId());
  EXPECT_EQ(gFreedOn.load(), collector->ThreadId());
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);

  std::vector<TCounted*> list = {new TCounted, new TCounted, nullptr};
  // The two real entries raise the count from 1 to 3; the null entry is skipped.
  TGarbageCollector::CollectList(list);
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(WaitUntil([&] { return gFreed == 3; }));
  TGarbageCollector::FreeInstance();
}

TEST(TGarbageCollector, InactiveFreesAtOnce) {
  TGarbageCollectorInstance* collector = TGarbageCollector::Instance();
  collector->SetActive(false);
  EXPECT_FALSE(collector->Active());
  TGarbageCollector::Collect(new TCounted);
  // No waiting is needed here: the destructor has run by the time Collect returns.
  EXPECT_EQ(gFreed, 1);
  EXPECT_EQ(gFreedOn.load(), CurrentThreadId());
  std::vector<std::unique_ptr<TCounted>> list;
  list.push_back(std::make_unique<TCounted>());
  list.push_back(std::make_unique<TCounted>());
  TGarbageCollector::CollectList(list);
  EXPECT_EQ(gFreed, 3);
  EXPECT_FALSE(collector->IsBusy());
  TGarbageCollector::FreeInstance();
}

TEST(TGarbageCollector, DestructionFreesEverythingPending) {
  // Objects whose destructors take long keep the collector busy while more
  // are queued behind them.
  struct TSlow {
    ~TSlow() {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++gFreed;
    }
  };
  for (int i = 0; i < 1000; ++i) TGarbageCollector::Collect(new TSlow);
  // 1000 destructors of at least 200 microseconds each make 0.2 s of work or more, so many objects
  // are normally still queued at this point. FreeInstance may return only when the last of them
  // has been destroyed.
  TGarbageCollector::FreeInstance();
  EXPECT_EQ(gFreed, 1000);
}

TEST(TGarbageCollector, DestructorsMayHandOverMore) {
  // The nested Collect comes from the collector's own thread in the middle of a destructor, so it
  // must be able to queue an object without waiting for that thread.
  TGarbageCollector::Collect(new TReentrant);
  ASSERT_TRUE(WaitUntil([] { return gFreed == 2; }));
  // While inactive the nested hand-over is freed at once, outside the lock.
  TGarbageCollector::Instance()->SetActive(false);
  TGarbageCollector::Collect(new TReentrant);
  // The first round counted 2, and the outer and the nested object of this round add 2 more.
  EXPECT_EQ(gFreed, 4);
  TGarbageCollector::FreeInstance();
}

TEST(TGarbageCollector, RaisingDestructorWritesACrashReport) {
  testing::TCrashReportFolder reports;
  TGarbageCollector::Collect(new TRaising);
  TGarbageCollector::Collect(new TCounted);
  // Objects are freed in order, so a count of 2 means that the collector has moved past the
  // raising object. Its report must have been written by then.
  ASSERT_TRUE(WaitUntil([] { return gFreed == 2; }));
  const std::vector<std::string> lines = reports.OnlyReportLines();
  EXPECT_TRUE(testing::HasLine(lines, "Exception: destructor failed"));
  EXPECT_TRUE(testing::HasLine(lines, "Source       : 1"));
  // The collector goes on.
  TGarbageCollector::Collect(new TCounted);
  ASSERT_TRUE(WaitUntil([] { return gFreed == 3; }));
  TGarbageCollector::FreeInstance();
}

// The initializer also starts the other services of the runtime; the crash
// reports they would read come from a temporary folder.
TEST(TGarbageCollector, TooLateAfterTheInitializerFinalized) {
  testing::TCrashReportFolder reports;
  TUnitInitializer::Initialize();
  // The test itself has created no collector, yet after this step Collect must refuse the call and
  // not create one.
  TUnitInitializer::Finalize();
  EXPECT_EQ(MessageOf([] { TGarbageCollector::Collect(new TCounted); }), "You are too late, as I'm already gone...");
  EXPECT_EQ(gFreed, 1);  // given up by the caller all the same
}

TEST(TGarbageCollector, TooLateAfterTheInitializerFinalizedACreatedCollector) {
  testing::TCrashReportFolder reports;
  TGarbageCollector::Collect(new TCounted);
  TUnitInitializer::Initialize();
  TUnitInitializer::Finalize();
  // Finalize has to free the pending object before it returns, so the count is checked without a
  // wait.
  EXPECT_EQ(gFreed, 1);
  EXPECT_EQ(MessageOf([] { TGarbageCollector::Collect(new TCounted); }), "You are too late, as I'm already gone...");
  EXPECT_EQ(gFreed, 2);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
