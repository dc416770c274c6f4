/*
 * Tests a progress object that reports between a begin and an end call and passes changes on to
 * its registered listeners. A recording listener writes one entry per callback into a log the test
 * owns, so the order across several listeners can be compared with one expected list. Refused
 * calls are checked by the text of the exception they raise. The last test ties the shared
 * instance to the unit initializer.
 */
#include "runtime/services/application_progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "crash_report_test_support.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Instances share one log through a plain pointer, so the log must outlive them. The name prefix
// shows which listener was told.
struct TLog : IApplicationProcessListener {
  std::string name;
  std::vector<std::string>* log;
  bool raiseOnEnd = false;
  TLog(std::string aName, std::vector<std::string>* aLog) : name(std::move(aName)), log(aLog) {}
  void ProgressBegun(TApplicationProgress&) override { log->push_back(name + " begun"); }
  void ProgressEnded(TApplicationProgress&) override {
    log->push_back(name + " ended");
    // Raised after the entry is logged, so a test can still see that this listener was reached.
    if (raiseOnEnd) throw Exception("dialog gone");
  }
  void ProgressChanged(TApplicationProgress&, const std::string& aAction, int32_t aProgress) override {
    log->push_back(name + " " + aAction + " " + std::to_string(aProgress));
  }
  void ProgressStateChanged(TApplicationProgress&, TApplicationProgressState aState) override {
    log->push_back(name + " state " + std::to_string(static_cast<int>(aState)));
  }
};

// Turns both outcomes into text that can be compared. Only Exception is caught; another type
// passes on to the caller, and on a std::thread that would end the program.
std::string MessageOf(const std::function<void()>& aCall) {
  try {
    aCall();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

constexpr const char* kNotInProgress = "Not in Begin/EndProgress!";
constexpr const char* kOffMainThread =
    "ApplicationProgress not updated from main thread context! Make sure you synchronize!!";

TEST(TApplicationProgress, TellsEveryListenerInOrder) {
  std::vector<std::string> log;
  TLog a("a", &log), b("b", &log);
  TApplicationProgress p;
  p.AddListener(&a);
  p.AddListener(&b);
  p.BeginProgress();
  p.SetProgress("Tracing", 10);
  p.SetProgress("Tracing", 10);  // unchanged: nobody is told
  // The form without an action keeps the last one, so the listeners get "Tracing" again with 20.
  p.SetProgress(20);
  p.SetProgressState(TApplicationProgressState::apsPause);
  // Removed while progress is still running, a misses the end, and the log closes with "b ended"
  // alone.
  p.RemoveListener(&a);
  p.EndProgress();
  p.RemoveListener(&b);
  EXPECT_FALSE(p.InProgress());
  EXPECT_EQ(log, (std::vector<std::string>{"a begun", "b begun", "a Tracing 10", "b Tracing 10", "a Tracing 20",
                                           "b Tracing 20", "a state 1", "b state 1", "b ended"}));
}

TEST(TApplicationProgress, Refusals) {
  TApplicationProgress p;
  EXPECT_EQ(MessageOf([&] { p.SetProgressState(TApplicationProgressState::apsPause); }), kNotInProgress);
  EXPECT_EQ(MessageOf([&] { p.EndProgress(); }), kNotInProgress);
  EXPECT_EQ(MessageOf([&] { p.SetProgress("x", 1); }), kNotInProgress);
  p.BeginProgress();
  p.SetProgress("Step", 40);
  EXPECT_EQ(MessageOf([&] { p.BeginProgress(); }), "Cannot nest Begin/EndProgress calls!");
  EXPECT_EQ(p.Progress(), 0);  // reset before the refusal
  EXPECT_EQ(p.LastAction(), "");
  // The refused nested begin leaves the first one open, so it can still be ended.
  EXPECT_EQ(MessageOf([&] { p.EndProgress(); }), "no exception");
}

TEST(TApplicationProgress, RefusesOtherThreads) {
  TApplicationProgress p;
  p.BeginProgress();
  p.SetProgress("Step", 5);
  std::string unchanged, changed, listener;
  std::thread worker([&] {
    // Repeating the current action and value changes nothing and is let through even on this
    // thread; going from 5 to 6 is refused.
    unchanged = MessageOf([&] { p.SetProgress("Step", 5); });
    changed = MessageOf([&] { p.SetProgress("Step", 6); });
    listener = MessageOf([&] { p.AddListener(nullptr); });
  });
  worker.join();
  EXPECT_EQ(unchanged, "no exception");
  EXPECT_EQ(changed, kOffMainThread);
  EXPECT_EQ(listener, kOffMainThread);
  EXPECT_EQ(p.Progress(), 5);
  p.EndProgress();
}

TEST(TApplicationProgress, RaisingListenerDoesNotLeaveItInProgress) {
  std::vector<std::string> log;
  TLog a("a", &log), b("b", &log);
  a.raiseOnEnd = true;
  TApplicationProgress p;
  p.AddListener(&a);
  p.AddListener(&b);
  p.BeginProgress();
  // The listener's exception reaches the caller, yet the object has already left the in-progress
  // state. Without that, the BeginProgress below would be refused as nested.
  EXPECT_EQ(MessageOf([&] { p.EndProgress(); }), "dialog gone");
  EXPECT_FALSE(p.InProgress());
  EXPECT_EQ(log.back(), "a ended");  // the later listener is not told
  EXPECT_EQ(MessageOf([&] { p.BeginProgress(); }), "no exception");
  // The closing EndProgress runs outside MessageOf, so another raise would fail the test.
  a.raiseOnEnd = false;
  p.EndProgress();
  p.RemoveListener(&a);
  p.RemoveListener(&b);
}

TEST(TApplicationProgress, LivesBetweenInitializeAndFinalize) {
  testing::TCrashReportFolder reports;  // the uploader starts too
  EXPECT_EQ(ApplicationProgress(), nullptr);
  TUnitInitializer::Initialize();
  ASSERT_NE(ApplicationProgress(), nullptr);
  ApplicationProgress()->BeginProgress();
  ApplicationProgress()->EndProgress();
  TUnitInitializer::Finalize();
  EXPECT_EQ(ApplicationProgress(), nullptr);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
