/*
 * Runs real threads through the life of a TThreadEx, from creation over pausing, synchronised
 * calls and failures to destruction, and compares each stage with the line that TThreadList keeps
 * for the thread. TCounting loops until it is terminated, TLateReady exposes a body that starts
 * too early, and TLambda runs a function given by the test. Bodies often write to locals of the
 * test, so WaitFor has to return before those are read. Names are copied before a thread is
 * destroyed, because its registry line outlives the object.
 */
#include "runtime/threads/thread_ex.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "runtime/diagnostics/exception_handler.h"
#include "runtime/diagnostics/log_collector.h"
#include "runtime/threads/thread_list.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace std::chrono_literals;

// Polls about once a millisecond. The condition is tested before the clock, so it is tried at
// least once even with a limit of zero; running out of time gives false and leaves the reaction to
// the caller.
template <class Pred>
bool WaitUntil(Pred aDone, std::chrono::milliseconds aLimit = 10s) {
  const auto end = std::chrono::steady_clock::now() + aLimit;
  while (!aDone()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The registry line of a thread, found by its name (the newest entry: a new
// object may reuse the address, and with it the name, of a destroyed one).
std::string RegistryLine(const std::string& aName) {
  std::vector<std::string> lines;
  TThreadList::Output(lines);
  // Searches from the end to meet the newest entry first. The separators on both sides of the name
  // keep it from matching as part of a longer one, and an unknown name gives an empty string.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->find(" : " + aName + " - ") != std::string::npos) return *it;
  return {};
}

// Counts loops until terminated; pauses take effect in IsTerminated.
class TCounting : public TThreadEx {
  QUILLANE_CLASS(TCounting, TThreadExClass)

 public:
  using TThreadEx::TThreadEx;
  // Atomic because the worker writes it while the test reads it.
  std::atomic<int> loops{0};
  std::atomic<bool> executed{false};

 protected:
  void Execute() override {
    // Set before the first IsTerminated, so it shows that the body was entered even if the loop
    // never turns.
    executed = true;
    // This call is also where a paused thread is held, so a pause takes effect between two turns
    // and the count then stands still.
    while (!IsTerminated()) {
      ++loops;
      ThreadSleep(1);
    }
  }
};

TEST(TThreadEx, PausedThreadRunsOnlyAfterStartAndPausesInIsTerminated) {
  auto thread = CreateThreadEx<TCounting>();  // the parameterless creation starts paused
  const std::string name = thread->Name();
  // The default name is the class name, ".@" and the object's address; only the fixed part is
  // compared.
  EXPECT_EQ(name.rfind("TCounting.@", 0), 0u) << name;
  EXPECT_NE(thread->ThreadId(), 0u);
  ASSERT_TRUE(WaitUntil([&] { return !RegistryLine(name).empty(); }));
  // Gives a body that was started by mistake time to show itself before the flags are checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(thread->executed);
  EXPECT_FALSE(thread->Running());
  EXPECT_TRUE(thread->Suspended());
  EXPECT_NE(RegistryLine(name).find(" - Initializing (since "), std::string::npos);

  thread->Start();
  EXPECT_TRUE(thread->Running());
  ASSERT_TRUE(WaitUntil([&] { return thread->loops > 3; }));
  EXPECT_NE(RegistryLine(name).find(" - Running (since "), std::string::npos);

  thread->Pause();
  EXPECT_FALSE(thread->Running());
  std::this_thread::sleep_for(30ms);  // the loop in flight reaches IsTerminated
  // Taken after the turn in flight has ended; a thread that is really held shows the same number
  // 60 ms later.
  const int paused = thread->loops;
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(thread->loops.load(), paused);

  thread->Resume();
  EXPECT_TRUE(WaitUntil([&] { return thread->loops > paused + 3; }));
  thread->Terminate();
  EXPECT_TRUE(thread->WaitFor());
  EXPECT_TRUE(thread->Finished());
}

// Not created paused: the body runs only once the object is complete, and
// the default name is that of the most-derived class.
class TLateReady : public TThreadEx {
  QUILLANE_CLASS(TLateReady, TThreadExClass)

 public:
  // The base is told not to start paused, and the sleep then keeps the object unfinished for a
  // while. A body running already at this point would store 0 in seen instead of 42.
  TLateReady() : TThreadEx(false) {
    std::this_thread::sleep_for(30ms);
    fReady = 42;
  }
  std::atomic<int> seen{0};

 protected:
  void Execute() override { seen = fReady; }

 private:
  int fReady = 0;
};

TEST(TThreadEx, ThreadNotCreatedPausedStartsAfterItsConstructors) {
  auto thread = CreateThreadEx<TLateReady>();
  EXPECT_TRUE(thread->WaitFor(5000));
  EXPECT_EQ(thread->seen.load(), 42);
  EXPECT_TRUE(thread->Finished());
  const std::string name = thread->Name();
  // The base constructor cannot know the derived class while it runs, so this also shows that the
  // name is settled after construction.
  EXPECT_EQ(name.rfind("TLateReady.@", 0), 0u) << name;
  EXPECT_NE(RegistryLine(name).find(" - Finished (since "), std::string::npos) << RegistryLine(name);
}

TEST(TThreadEx, TerminateWakesAPausedThreadAndASecondOneChangesNothing) {
  // The first flag creates the thread paused, so it has not entered its body when Terminate
  // arrives.
  auto thread = CreateThreadEx<TCounting>("Sleeper", true, false);
  const std::string name = thread->Name();
  ASSERT_TRUE(WaitUntil([&] { return !RegistryLine(name).empty(); }));
  thread->Terminate();
  EXPECT_TRUE(thread->IsTerminated());
  EXPECT_TRUE(thread->WaitFor(5000));
  // Terminate wakes the thread so that it can end, but the body is skipped altogether.
  EXPECT_FALSE(thread->executed);
  const std::string after = RegistryLine(name);
  std::this_thread::sleep_for(5ms);  // a later state change would carry a later time
  thread->Terminate();
  // The line contains the time of the last state change, so equal text means that the second call
  // recorded nothing.
  EXPECT_EQ(RegistryLine(name), after);

  // Destroying the object leaves its registry entry in place with a final note, and the copied
  // name still finds it.
  thread.reset();
  EXPECT_NE(RegistryLine(name).find(" - Terminated (since "), std::string::npos);
  EXPECT_NE(RegistryLine(name).find(") : Destroyed"), std::string::npos);
}

TEST(TThreadEx, TerminateRecordsItsStepsInTheRegistry) {
  auto thread = CreateThreadEx<TCounting>(false);
  const std::string name = thread->Name();
  ASSERT_TRUE(WaitUntil([&] { return thread->loops > 0; }));
  thread->Terminate();
  // Read before WaitFor, so the line shows what Terminate itself recorded.
  const std::string line = RegistryLine(name);
  EXPECT_NE(line.find(" - Terminated (since "), std::string::npos) << line;
  EXPECT_NE(line.find(") : You have been Terminated"), std::string::npos) << line;
  EXPECT_TRUE(thread->WaitFor());
}

TEST(TThreadEx, WaitForZeroOnTheMainThreadWaitsOneSlice) {
  auto thread = CreateThreadEx<TCounting>(false);
  const auto start = std::chrono::steady_clock::now();
  // The body is still looping, so the answer is false; even with a time of 0 the main thread
  // spends one slice waiting, which the lower bound below confirms.
  EXPECT_FALSE(thread->WaitFor(0));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 95ms);
  // One slice, not a wait for the body (which runs until terminated); the
  // bound leaves a busy machine room to be late.
  EXPECT_LT(took, 10s);
  // Off the main thread it is a plain wait on the end of the body.
  bool otherResult = true;
  // Uses a separate thread because WaitFor behaves differently off the main thread; after 20 ms
  // the body is still running and the result is false.
  std::thread other([&] { otherResult = thread->WaitFor(20); });
  other.join();
  EXPECT_FALSE(otherResult);
}

TEST(TThreadEx, DestroyingARunningThreadTerminatesAndWaitsForIt) {
  auto thread = CreateThreadEx<TCounting>(false);
  ASSERT_TRUE(WaitUntil([&] { return thread->loops > 0; }));
  const std::string name = thread->Name();
  // The destructor has to end the loop and wait for it, since the body would otherwise go on using
  // counters of a destroyed object.
  thread.reset();
  const std::string line = RegistryLine(name);
  EXPECT_NE(line.find(" - Terminated (since "), std::string::npos) << line;
  EXPECT_NE(line.find(") : Destroyed"), std::string::npos) << line;
}

// Runs a function as its body.
class TLambda : public TThreadEx {
  QUILLANE_CLASS(TLambda, TThreadExClass)

 public:
  // The thread is not created paused, yet fBody is filled only after the base constructor. This
  // works because the start is held back until the whole object is built.
  TLambda(std::function<void(TLambda&)> aBody, const std::string& aName = "TLambda")
      : TThreadEx(aName, false, false), fBody(std::move(aBody)) {}

 protected:
  void Execute() override { fBody(*this); }

 private:
  std::function<void(TLambda&)> fBody;
};

// The worker waits for the main thread to run its call while the main thread waits for the worker
// to end. It can finish only because WaitFor runs queued calls while it waits.
TEST(TThreadEx, SynchronizeWhileTheMainThreadWaitsDoesNotDeadlock) {
  std::atomic<uint32_t> ranOn{0};
  std::string lineWhileBlocked;
  std::string name;
  auto thread = CreateThreadEx<TLambda>([&](TLambda& self) {
    self.Synchronize(
        [&] {
          ranOn = CurrentThreadId();
          // Read from inside the call, the one moment when the worker is certain to be blocked.
          lineWhileBlocked = RegistryLine(self.Name());
        },
        "Mark");
    self.Synchronize([&] { name = self.Name(); }, "Second");
  });
  EXPECT_TRUE(thread->WaitFor());
  EXPECT_EQ(ranOn.load(), MainThreadId());
  EXPECT_NE(lineWhileBlocked.find(" - Blocked (since "), std::string::npos) << lineWhileBlocked;
  EXPECT_NE(lineWhileBlocked.find(") : Synchronizing..."), std::string::npos) << lineWhileBlocked;
  // After both calls the blocked state must be gone from the line.
  EXPECT_EQ(RegistryLine(name).find("Blocked"), std::string::npos);
}

TEST(TThreadEx, FailuresOfSynchronisedCallsArriveWrapped) {
  std::vector<std::string> messages;
  auto thread = CreateThreadEx<TLambda>([&](TLambda& self) {
    // One exception of the library and one of the standard library; both have to arrive as
    // ESynchronizedException with the original text at the end.
    const std::vector<std::function<void()>> failing = {
        [] { throw Exception("boom"); },
        [] { throw std::runtime_error("std boom"); },
    };
    for (const auto& f : failing) {
      try {
        self.Synchronize(f, "DoBoom");
      } catch (const ESynchronizedException& e) {
        messages.push_back(e.Message());
      }
    }
    try {
      // Without a name for the call, the message identifies it by an address starting with 0x.
      self.Synchronize([] { throw Exception("nameless"); });
    } catch (const ESynchronizedException& e) {
      messages.push_back(e.Message());
    }
  });
  EXPECT_TRUE(thread->WaitFor());
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "Synchronize (DoBoom) raised an exception: boom");
  EXPECT_EQ(messages[1], "Synchronize (DoBoom) raised an exception: std boom");
  EXPECT_EQ(messages[2].rfind("Synchronize (0x", 0), 0u) << messages[2];
  EXPECT_NE(messages[2].find(") raised an exception: nameless"), std::string::npos);

  // The main thread runs the call at once and sees the failure unwrapped;
  // another thread's call is neither marked nor wrapped.
  bool ranAtOnce = false;
  // The test runs on the main thread, so nothing is queued and no wrapping takes place: the
  // original exception type comes through.
  thread->Synchronize([&] { ranAtOnce = true; }, "Direct");
  EXPECT_TRUE(ranAtOnce);
  EXPECT_THROW(thread->Synchronize([] { throw EConvertError("x"); }, "Direct"), EConvertError);
  std::atomic<bool> otherDone{false};
  std::string otherClass;
  std::thread other([&] {
    try {
      thread->Synchronize([] { throw EConvertError("plain"); }, "Other");
    } catch (const Exception& e) {
      otherClass = e.ClassName();
    }
    otherDone = true;
  });
  // Nobody is in WaitFor here, so the main thread has to run the queued call itself; joining first
  // would leave both threads waiting for each other. The limit on the turns keeps a lost call from
  // looping forever.
  for (int i = 0; i < 1000 && !otherDone; ++i) CheckSynchronize(10);
  other.join();
  EXPECT_EQ(otherClass, "EConvertError");
}

TEST(TThreadEx, AnEscapingExceptionOfAnyTypeEndsOnlyTheThread) {
  const std::vector<std::function<void(TLambda&)>> bodies = {
      [](TLambda&) { throw Exception("failed"); },
      [](TLambda&) { throw std::bad_alloc(); },
      [](TLambda&) { throw 42; },
  };
  for (const auto& body : bodies) {
    auto thread = CreateThreadEx<TLambda>(body);
    EXPECT_TRUE(thread->WaitFor(5000));
    // WaitFor reports that the thread has ended, while Finished stays false because the body was
    // left by an exception. The registry line says Finished all the same.
    EXPECT_FALSE(thread->Finished());
    // The body ended by itself, not by Terminate.
    EXPECT_NE(RegistryLine(thread->Name()).find(" - Finished (since "), std::string::npos);
  }
  // Each failure is kept as a diagnostic item for later crash reports.
  std::vector<std::string> recorded;
  for (const TInfoObject& item : TExceptionHandler::InfoItems())
    if (item.Name().rfind("TSubThread.Execute Exception ", 0) == 0) recorded.push_back(item.Value());
  // One entry per body, in the order they ran: the type name, a colon and the text. A thrown int
  // has no text, so nothing follows the colon.
  EXPECT_EQ(recorded, (std::vector<std::string>{"Exception: failed", "std::bad_alloc: std::bad_alloc", "int: "}));
}

TEST(TThreadEx, LinuxThreadNameIsCutTheRegistryKeepsItWhole) {
  std::string osName;
  auto thread = CreateThreadEx<TLambda>(
      [&](TLambda&) {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
        osName = buffer;
      },
      "AVeryLongWorkerName");
  EXPECT_TRUE(thread->WaitFor());
  // Linux allows 16 bytes for a thread name including the final zero, which leaves the first 15
  // characters.
  EXPECT_EQ(osName, "AVeryLongWorker");
  const std::string name = thread->Name();
  EXPECT_EQ(name, "AVeryLongWorkerName.@" + std::to_string(reinterpret_cast<uintptr_t>(
                                                 static_cast<const TThreadEx*>(thread.get()))));
  EXPECT_FALSE(RegistryLine(name).empty());
}

TEST(TThreadEx, ClassLevelTagExceptionAndNamedEvents) {
  const uint32_t tag = TCounting::Class().GetLogTag();
  // The tag belongs to the thread class and is shared by its descendants, while TObjectEx has a
  // different one.
  EXPECT_EQ(TThreadEx::Class().GetLogTag(), tag);
  EXPECT_EQ(TLogCollector::RegLogTag("TThreadEx"), tag);
  EXPECT_NE(TObjectEx::Class().GetLogTag(), tag);
  EXPECT_THROW(TCounting::Class().RaiseError("x"), EThreadExException);

  // Created paused and never started; it only lends its class name and address to the event.
  TCounting owner(true);
  auto event = CreateNamedEvent(owner, "Wake");
  // The address is that of the TObjectEx part of the owner, hence the cast before it is turned
  // into a number.
  EXPECT_EQ(event->Name(),
            "TCounting.Wake@" + std::to_string(reinterpret_cast<uintptr_t>(static_cast<const TObjectEx*>(&owner))));
  EXPECT_FALSE(event->ManualReset());
  EXPECT_EQ(event->WaitFor(0), TWaitResult::wrTimeout);
  event->SetEvent();
  EXPECT_EQ(event->WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(event->WaitFor(0), TWaitResult::wrTimeout);  // the wait reset it
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
