/*
 * Exercises one-shot timers whose handlers run on the timer manager's own thread while the test
 * thread arms them and polls for the outcome. A firing recorder passes the count, time, thread and
 * list walk of the last firing back through atomics. The fixture puts Initialize and Finalize
 * around a test, because the manager and its timer list exist just between the two. The last test
 * does without the fixture in order to use timers outside that span.
 */
#include "runtime/services/timer_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "crash_report_test_support.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/threads/thread_list.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Polls aCondition for up to aLimit.
bool WaitUntil(const std::function<bool()>& aCondition, Clock::duration aLimit = 10s) {
  const auto end = Clock::now() + aLimit;
  while (Clock::now() < end) {
    if (aCondition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look, so that a condition that came true during the final sleep still counts.
  return aCondition();
}

// Other exception types pass through and fail the test; the fixed text tells a call that did not
// throw from one with a message.
std::string MessageOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

// What one timer's handler saw.
struct TFirings {
  std::atomic<int> count{0};
  std::atomic<int64_t> lastAt{0};  // steady-clock nanoseconds
  std::atomic<uint32_t> threadId{0};
  std::atomic<uint64_t> walk{0};

  // The handler keeps this recorder's address, so the tests declare recorders before timers and
  // the timers are destroyed first.
  TThreadedTimerEvent Handler() {
    return [this](TThreadedTimer*) {
      lastAt = Clock::now().time_since_epoch().count();
      threadId = CurrentThreadId();
      walk = TTimerManager::Instance()->Walks();
      // Counted last: a test that has seen the new count also sees the time, thread and walk of
      // that firing.
      ++count;
    };
  }
  Clock::duration Since(Clock::time_point aStart) const {
    return Clock::duration(lastAt.load()) - aStart.time_since_epoch();
  }
};

// The services run for the test's duration.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TUnitInitializer::Initialize();
    ASSERT_NE(TTimerManager::Instance(), nullptr);
  }
  void TearDown() override {
    // Finalize throws unless the state is initialized, so a test that has already shut the
    // services down is left alone.
    if (TUnitInitializer::State() == TUnitInitializer::stInitialized) TUnitInitializer::Finalize();
  }
  static TTimerList& Timers() { return TTimerManager::Instance()->Timers(); }

  // As a member it is created before SetUp and outlives TearDown, so it covers the whole life of
  // the services.
  testing::TCrashReportFolder fReports;
};

TEST_F(TimerTest, NewTimerIsDisabledAndRegistersOnce) {
  TThreadedTimer timer;
  EXPECT_FALSE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  timer.SetInterval(5000);  // disabled: not registered
  EXPECT_EQ(Timers().Count(), 0);
  // Enabling an enabled timer again must leave a single entry in the list.
  for (int i = 0; i < 3; ++i) timer.SetEnabled(true);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(Timers().Count(), 1);
  EXPECT_EQ(Timers().IndexOf(&timer), 0);
  timer.SetOnTimer({});  // re-registering does not add it twice
  EXPECT_EQ(Timers().Count(), 1);
  timer.SetEnabled(false);
  EXPECT_EQ(Timers().Count(), 0);
  timer.SetEnabled(true);
  {
    TThreadedTimer other;
    other.SetEnabled(true);
    EXPECT_EQ(Timers().Count(), 2);
  }
  EXPECT_EQ(Timers().Count(), 1);  // freed: removed
}

TEST_F(TimerTest, FiresOncePerArmingOnTheTimerThread) {
  TFirings firings;
  TThreadedTimer timer;
  timer.SetInterval(100);
  timer.SetOnTimer(firings.Handler());

  auto start = Clock::now();
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return firings.count >= 1; }));
  // The lower bound is exact because start is taken before arming; a late timer thread can only
  // lengthen the span.
  EXPECT_GE(firings.Since(start), 100ms);
  // Milliseconds, not seconds; a busy machine may run the timer thread late.
  EXPECT_LT(firings.Since(start), 5s);
  EXPECT_EQ(firings.threadId.load(), TTimerManager::Instance()->ThreadId());
  // Five intervals long, enough for a repeating timer to show itself.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(firings.count.load(), 1);  // not again until re-armed
  // Firing does not disable the timer; it stays enabled but idle until it is armed again.
  EXPECT_TRUE(timer.Enabled());

  // Each way of re-arming fires it once more.
  const std::function<void()> rearm[] = {
      [&] { timer.SetOnTimer(firings.Handler()); },
      [&] { timer.SetInterval(120); },
      [&] {
        timer.SetEnabled(false);
        timer.SetEnabled(true);
      },
  };
  int expected = 1;
  for (const auto& how : rearm) {
    // Taken before the re-arming, so that the measured span cannot come out too short.
    start = Clock::now();
    how();
    ++expected;
    ASSERT_TRUE(WaitUntil([&] { return firings.count >= expected; })) << expected;
    // 100 ms holds for all three ways: the first still runs with that interval, the other two with
    // 120 ms.
    EXPECT_GE(firings.Since(start), 100ms) << expected;
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(firings.count.load(), expected);
}

// Timers due in one walk all fire in it, however their handlers change the
// list: the middle one disables itself, another frees itself.
TEST_F(TimerTest, HandlersChangingTheListLeaveTheOthersInTheWalk) {
  TFirings first, self, freed, last;
  TThreadedTimer firstTimer, selfTimer, lastTimer;
  auto freedTimer = std::make_unique<TThreadedTimer>();
  firstTimer.SetOnTimer(first.Handler());
  // Disabling takes this timer out of the list while the walk is still going through it; the
  // firing is recorded afterwards, with the number of the same walk.
  selfTimer.SetOnTimer([&](TThreadedTimer* aSender) {
    aSender->SetEnabled(false);
    self.Handler()(aSender);
  });
  freedTimer->SetOnTimer([&](TThreadedTimer* aSender) {
    EXPECT_EQ(aSender, freedTimer.get());
    freedTimer.reset();
    // The sender no longer exists here; the recorder ignores its argument, so null will do.
    freed.Handler()(nullptr);
  });
  lastTimer.SetOnTimer(last.Handler());

  // Armed while the walk is held off, so that all are due in the same walk.
  Timers().Lock();
  for (TThreadedTimer* timer : {&firstTimer, &selfTimer, freedTimer.get(), &lastTimer}) {
    // An interval of 0 makes the timer due at once, and the pause below lets that moment pass for
    // all four before the lock is released.
    timer->SetInterval(0);
    timer->SetEnabled(true);
  }
  std::this_thread::sleep_for(5ms);
  Timers().Unlock();

  ASSERT_TRUE(WaitUntil([&] { return first.count + self.count + freed.count + last.count == 4; }));
  // Equal walk numbers show that no timer was skipped and left for a later walk.
  EXPECT_EQ(self.walk.load(), first.walk.load());
  EXPECT_EQ(freed.walk.load(), first.walk.load());
  EXPECT_EQ(last.walk.load(), first.walk.load());
  EXPECT_FALSE(selfTimer.Enabled());
  // The first and last timers remain, since having fired does not remove them; the other two took
  // themselves out.
  EXPECT_EQ(Timers().Count(), 2);
  EXPECT_EQ(Timers().IndexOf(&selfTimer), -1);
}

int CountThreadExceptionItems() {
  int n = 0;
  // rfind with position 0 tests for a prefix: it can match at the start of the name and nowhere
  // else.
  for (const TInfoObject& item : TExceptionHandler::InfoItems())
    if (item.Name().rfind("TSubThread.Execute Exception ", 0) == 0) ++n;
  return n;
}

TEST_F(TimerTest, RaisingHandlerLeavesOneItemAndTheThreadGoesOn) {
  // A baseline, because items from earlier exceptions may already be present.
  const int itemsBefore = CountThreadExceptionItems();
  TFirings good;
  TThreadedTimer raising, goodTimer;
  raising.SetInterval(10);
  raising.SetOnTimer([](TThreadedTimer*) { throw EConvertError("boom"); });
  goodTimer.SetInterval(10);
  goodTimer.SetOnTimer(good.Handler());

  raising.SetEnabled(true);
  // The good timer is enabled after the exception has been recorded, so its firing proves that the
  // timer thread survived.
  ASSERT_TRUE(WaitUntil([&] { return CountThreadExceptionItems() == itemsBefore + 1; }));
  goodTimer.SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return good.count == 1; }));
  // Still a single new item: a raising handler uses up its arming like any other and is not called
  // again.
  EXPECT_EQ(CountThreadExceptionItems(), itemsBefore + 1);
  std::string name, value;
  for (const TInfoObject& item : TExceptionHandler::InfoItems())
    if (item.Name().rfind("TSubThread.Execute Exception ", 0) == 0) {
      name = item.Name();
      value = item.Value();
    }
  EXPECT_EQ(value, "EConvertError: boom");
  // What follows the prefix must be a non-empty run of decimal digits.
  const std::string tick = name.substr(std::string("TSubThread.Execute Exception ").size());
  EXPECT_FALSE(tick.empty());
  EXPECT_EQ(tick.find_first_not_of("0123456789"), std::string::npos) << name;
  // The exception's crash report; the raising timer stays registered.
  EXPECT_TRUE(WaitUntil([&] { return fReports.Reports().size() == 1; }));
  EXPECT_GE(Timers().IndexOf(&raising), 0);
}

// Timers exist before and after the manager: enabling one then is refused,
// freeing one is harmless.
TEST(TimerLife, OutsideTheManagersLife) {
  testing::TCrashReportFolder reports;
  auto early = std::make_unique<TThreadedTimer>();
  EXPECT_EQ(TTimerManager::Instance(), nullptr);
  EXPECT_EQ(MessageOf([&] { early->SetEnabled(true); }), "AddTimer: the timer manager is not running");
  // The refused call must not leave the timer marked as enabled.
  EXPECT_FALSE(early->Enabled());
  early->SetInterval(20);  // disabled: nothing to register

  TUnitInitializer::Initialize();
  TFirings firings;
  auto late = std::make_unique<TThreadedTimer>();
  late->SetInterval(10);
  late->SetOnTimer(firings.Handler());
  late->SetEnabled(true);
  // The earlier refusal does no lasting harm: the same timer can be enabled once the manager runs.
  early->SetEnabled(true);
  ASSERT_TRUE(WaitUntil([&] { return firings.count == 1; }));
  TUnitInitializer::Finalize();
  EXPECT_EQ(TTimerManager::Instance(), nullptr);

  // Disabling without a manager is accepted, whereas enabling is refused again.
  early->SetEnabled(false);
  EXPECT_EQ(MessageOf([&] { early->SetEnabled(true); }), "AddTimer: the timer manager is not running");
  early.reset();
  late.reset();  // still enabled when freed
  EXPECT_EQ(firings.count.load(), 1);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
