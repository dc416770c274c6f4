/*
 * Tests the queue that carries calls from worker threads to the main thread. Synchronize on a
 * worker queues the call, triggers the SetWakeMainThread hook and blocks until CheckSynchronize
 * has run the call on the main thread; on the main thread itself it runs the call directly. The
 * test body is the main thread, so it has to drain the queue before it joins a worker, or both
 * would wait for each other. Wake hooks refer to local counters and are therefore removed before
 * the test ends.
 */
#include "runtime/threads/main_thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "rtl/exception.h"
#include "runtime/threads/thread_list.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Drains the queue on the main thread until aDone holds (or 10 s pass).
template <class Pred>
bool DrainUntil(Pred aDone) {
  // CheckSynchronize comes back as soon as it has run something, so aDone is tested again after
  // each batch and the loop ends early.
  for (int i = 0; i < 1000 && !aDone(); ++i) CheckSynchronize(10);
  return aDone();
}

TEST(MainThreadQueue, WorkersCallsRunOnTheMainThreadInOrder) {
  std::atomic<int> wakeUps{0};
  SetWakeMainThread([&wakeUps] { ++wakeUps; });
  std::vector<int> order;  // touched on the main thread only
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&, w] {
      for (int k = 0; k < 5; ++k)
        Synchronize([&, w, k] {
          EXPECT_EQ(CurrentThreadId(), MainThreadId());
          // The number holds worker and step: 23 is step 3 of worker 2. Calls of different workers
          // may mix, so only the order within one worker is checked below.
          order.push_back(w * 10 + k);
        });
      ++finished;
    });
  // A worker raises finished after its fifth call has returned, so at 3 all calls have run and the
  // joins cannot block on the queue.
  EXPECT_TRUE(DrainUntil([&] { return finished == 3; }));
  for (auto& t : workers) t.join();
  SetWakeMainThread(nullptr);
  ASSERT_EQ(order.size(), 15u);
  // Each queued call wakes the main thread once, 3 * 5 in all, even if others are still waiting.
  EXPECT_EQ(wakeUps.load(), 15);
  for (int w = 0; w < 3; ++w) {
    // Starts below 0, because worker 0's first value is 0 and has to pass the comparison.
    int last = -1;
    for (int v : order)
      if (v / 10 == w) {
        EXPECT_GT(v, last);
        last = v;
      }
  }
  // A timeout of 0 looks without waiting: nothing may be left in the queue.
  EXPECT_FALSE(CheckSynchronize(0));
}

TEST(MainThreadQueue, ExceptionsComeBackToTheCallerUnchanged) {
  std::string caught;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      // Catching the concrete type on the worker shows that the exception comes back as it was
      // thrown, not as a base class or a wrapper. The second call checks the same for a standard
      // exception.
      Synchronize([] { throw EConvertError("bad value"); });
    } catch (const EConvertError& e) {
      caught = std::string(e.ClassName()) + ": " + e.Message();
    }
    try {
      Synchronize([] { throw std::out_of_range("past the end"); });
    } catch (const std::out_of_range& e) {
      caught += std::string(" / ") + e.what();
    }
    done = true;
  });
  EXPECT_TRUE(DrainUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(caught, "EConvertError: bad value / past the end");
}

TEST(MainThreadQueue, MainThreadRunsAtOnceAndOnlyItDrains) {
  bool ran = false;
  Synchronize([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  std::string message;
  std::thread other([&message] {
    // The exception has to be caught on this thread, because one that leaves a thread's function
    // ends the process.
    try {
      CheckSynchronize(0);
    } catch (const Exception& e) {
      message = e.Message();
    }
  });
  other.join();
  EXPECT_NE(message.find("which is NOT the main thread"), std::string::npos) << message;
}

TEST(MainThreadQueue, CheckSynchronizeWaitsForWorkUpToItsTimeout) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(CheckSynchronize(50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));

  std::atomic<bool> ran{false};
  std::thread worker([&ran] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Synchronize([&ran] { ran = true; });
  });
  // The worker's 20 ms pause makes it likely that the main thread is already waiting here. The new
  // call has to end that wait long before the 5 s are over.
  EXPECT_TRUE(CheckSynchronize(5000));
  EXPECT_TRUE(ran);
  worker.join();
}

// A queued call that itself waits for another worker's queued call (as a
// main-thread wait inside a synchronised call does) must find that call: the
// calls already waiting are not held back by the outer drain.
TEST(MainThreadQueue, NestedDrainRunsTheCallsStillWaiting) {
  // Counted through the wake hook, which tells when a call is in the queue. Waiting for 1 and then
  // for 2 puts the call of thread a ahead of that of thread b before any draining begins.
  std::atomic<int> queued{0};
  SetWakeMainThread([&queued] { ++queued; });
  std::atomic<bool> secondRan{false};
  std::atomic<bool> firstSawSecond{false};
  std::thread a([&] {
    Synchronize([&] {
      // Runs on the main thread inside the outer CheckSynchronize, with the call of thread b still
      // queued. If the nested drain did not find it, the loop would give up after 200 * 10 ms.
      for (int i = 0; i < 200 && !secondRan; ++i) CheckSynchronize(10);
      firstSawSecond = secondRan.load();
    });
  });
  while (queued < 1) std::this_thread::yield();
  std::thread b([&] { Synchronize([&] { secondRan = true; }); });
  while (queued < 2) std::this_thread::yield();
  // One pass without waiting runs both calls: the first directly, the second from the drain nested
  // in it.
  EXPECT_TRUE(CheckSynchronize(0));
  a.join();
  b.join();
  SetWakeMainThread(nullptr);
  EXPECT_TRUE(firstSawSecond);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
