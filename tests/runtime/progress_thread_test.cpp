/*
 * Tests worker threads that report progress and one final outcome to the main thread. TScripted
 * runs a given function as the thread's body and gives it access to the worker's protected
 * operations. Progress and finish handlers run on the main thread, so a test has to serve
 * CheckSynchronize until the finish handler was called, and only then waits for the thread's end.
 * How the body ends decides the outcome: completed, aborted by the user or error, and errors also
 * leave a crash report.
 */
#include "runtime/threads/progress_thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

#include "platform/keep_awake.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/threads/thread_list.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace std::chrono_literals;

// A progress thread whose body is a function; the body reaches the worker's
// own operations through the wrappers.
class TScripted : public TProgressThreadEx {
  QUILLANE_CLASS(TScripted, TThreadExClass)

 public:
  // What the function captures by reference has to live until the thread has ended.
  explicit TScripted(std::function<void(TScripted&)> aBody) : fBody(std::move(aBody)) {}
  void Report(int32_t aPercentage, bool aForce = false) { UpdateProgress("step", aPercentage, aForce); }
  void GiveUp() { RaiseAborted(); }
  // Tells of Terminate, while Aborted tells of Abort. The two requests lead to different outcomes.
  bool Stopped() const { return Terminated(); }
  void ShowProgress() { DoProgress(); }

 protected:
  // Runs on the worker's thread. An exception may leave the body; the base class turns it into the
  // outcome.
  void DoExecute() override { fBody(*this); }

 private:
  std::function<void(TScripted&)> fBody;
};

// Starts with no calls and tfBusy, so a finish handler that never ran cannot pass for a completed
// thread.
struct TOutcome {
  int calls = 0;
  TProgressThreadState state = TProgressThreadState::tfBusy;
  std::string text;
  uint32_t threadId = 0;
  std::vector<int32_t> progress;
};

// Starts the thread as its dialog would and serves the main thread until the
// outcome arrived.
TOutcome RunWatched(TScripted& aThread) {
  // The handlers write to this local from within the CheckSynchronize loop below, on the thread
  // that also reads it, so no lock is needed.
  TOutcome outcome;
  aThread.SetOnProgress([&outcome](TObjectEx*, const std::string&, int32_t aPercentage) {
    outcome.progress.push_back(aPercentage);
  });
  aThread.SetOnFinished([&outcome](TObjectEx*, TProgressThreadState aState, const std::string& aText) {
    ++outcome.calls;
    outcome.state = aState;
    outcome.text = aText;
    outcome.threadId = CurrentThreadId();
  });
  aThread.Start();
  // Serves the queue for up to about 10 s. This has to come before WaitFor: a worker blocked in a
  // progress call cannot end until the main thread has run that call.
  for (int i = 0; i < 1000 && outcome.calls == 0; ++i) CheckSynchronize(10);
  EXPECT_TRUE(aThread.WaitFor(5000));
  return outcome;
}

struct TStep {
  int32_t percentage;
  bool force;
  // The pause comes before the step's own report, not after it.
  int pauseBeforeMs;
};

TEST(TProgressThreadEx, ProgressIsThrottled) {
  struct TCase {
    const char* what;
    std::vector<TStep> steps;
    std::vector<int32_t> shown;
  };
  // A report passes if it is the first, is forced, lies at least 5 points from the last one shown
  // or comes 100 ms after it. Distance is measured from the value shown, not the value reported:
  // after 50, a 46 is dropped, but 44 passes, being 6 away from 50 though only 2 from 46.
  const std::vector<TCase> cases = {
      {"small moves within 100 ms", {{0, false, 0}, {1, false, 0}, {2, false, 0}, {3, false, 0}, {4, false, 0}, {5, false, 0}}, {0, 5}},
      {"the first report passes", {{37, false, 0}}, {37}},
      {"forced reports always pass", {{10, true, 0}, {10, true, 0}, {11, true, 0}}, {10, 10, 11}},
      {"moves down count too", {{50, false, 0}, {46, false, 0}, {44, false, 0}}, {50, 44}},
      {"after 100 ms any report passes", {{0, false, 0}, {1, false, 150}, {1, false, 150}}, {0, 1, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto thread = CreateThreadEx<TScripted>([&c](TScripted& self) {
      for (const TStep& s : c.steps) {
        if (s.pauseBeforeMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.pauseBeforeMs));
        self.Report(s.percentage, s.force);
      }
    });
    const TOutcome outcome = RunWatched(*thread);
    EXPECT_EQ(outcome.progress, c.shown);
    EXPECT_EQ(outcome.state, TProgressThreadState::tfCompleted);
  }
}

TEST(TProgressThreadEx, EveryEndReportsItsOutcomeOnTheMainThread) {
  // Errors leave crash reports: keep them out of the user's folders.
  const std::filesystem::path reports = std::filesystem::temp_directory_path() /
                                        ("quillane-progress-" + std::to_string(::getpid()));
  std::filesystem::create_directories(reports);
  setenv("XDG_DATA_HOME", reports.c_str(), 1);

  struct TCase {
    const char* what;
    std::function<void(TScripted&)> body;
    TProgressThreadState state;
    std::string text;
  };
  // Giving up and throwing EProgressThreadAborted both end as aborted, without a text. Other
  // exceptions end as errors, with their message or, for a standard exception, its what() text. An
  // exception from the progress handler travels back through Synchronize into the body and ends it
  // there with a prefixed message.
  const std::vector<TCase> cases = {
      {"completed", [](TScripted&) {}, TProgressThreadState::tfCompleted, ""},
      {"gave up", [](TScripted& s) { s.GiveUp(); }, TProgressThreadState::tfAbortedByUser, ""},
      {"aborted exception", [](TScripted&) { throw EProgressThreadAborted(""); }, TProgressThreadState::tfAbortedByUser, ""},
      {"error", [](TScripted&) { throw EConvertError("M"); }, TProgressThreadState::tfError, "M"},
      {"out of memory", [](TScripted&) { throw std::bad_alloc(); }, TProgressThreadState::tfError, "std::bad_alloc"},
      {"handler failed",
       [](TScripted& s) {
         // RunWatched installs its own progress handler before the start, so the failing one can
         // only be put in its place from the body.
         s.SetOnProgress([](TObjectEx*, const std::string&, int32_t) { throw Exception("bad handler"); });
         s.Report(1);
       },
       TProgressThreadState::tfError, "Synchronize (DoProgress) raised an exception: bad handler"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto thread = CreateThreadEx<TScripted>(c.body);
    const TOutcome outcome = RunWatched(*thread);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.state, c.state);
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_EQ(outcome.threadId, MainThreadId());
    // The object keeps the same state that the handler was given, for those who ask after the end.
    EXPECT_EQ(thread->FinishedState(), c.state);
    EXPECT_TRUE(thread->Finished());
  }
  // One crash report for each error, none for the other ends.
  size_t files = 0;
  const std::filesystem::path errors = reports / "Orvanta" / "Errors";
  if (std::filesystem::exists(errors))
    for (const auto& entry : std::filesystem::directory_iterator(errors)) files += entry.is_regular_file() ? 1 : 0;
  // Three of the six cases are errors: "error", "out of memory" and "handler failed".
  EXPECT_EQ(files, 3u);
  EXPECT_EQ(TExceptionHandler::ReportCounter(), 3u);
  std::filesystem::remove_all(reports);
}

TEST(TProgressThreadEx, AnAbortRequestEndsAsAbortedByTheUser) {
  std::atomic<bool> running{false};
  auto thread = CreateThreadEx<TScripted>([&running](TScripted& self) {
    // Tells the other thread that the body has begun, so that this test covers an abort in the
    // middle of the work.
    running = true;
    while (!self.Aborted()) std::this_thread::sleep_for(1ms);
  });
  // The main thread is busy serving the queue in RunWatched, so the request has to come from
  // another thread.
  std::thread dialog([&] {
    while (!running) std::this_thread::sleep_for(1ms);
    thread->Abort();
  });
  const TOutcome outcome = RunWatched(*thread);
  dialog.join();
  EXPECT_TRUE(thread->Aborted());
  // The body returned normally here, so this state comes from the request alone and not from an
  // exception.
  EXPECT_EQ(outcome.state, TProgressThreadState::tfAbortedByUser);
  EXPECT_EQ(outcome.text, "");
  // Terminating instead of aborting completes.
  auto terminated = CreateThreadEx<TScripted>([](TScripted& self) {
    while (!self.Stopped()) std::this_thread::sleep_for(1ms);
  });
  std::thread owner([&] {
    std::this_thread::sleep_for(20ms);
    terminated->Terminate();
  });
  EXPECT_EQ(RunWatched(*terminated).state, TProgressThreadState::tfCompleted);
  owner.join();
}

TEST(TProgressThreadEx, ACancelRightAfterTheStartStillReportsTheOutcome) {
  // The cancel usually lands before the thread has begun its body; whether or
  // not the body ran, the watcher hears "aborted" exactly once.
  for (int round = 0; round < 20; ++round) {
    // The body watches only for Terminate, which lets it end, while Abort decides the outcome.
    // Terminate alone would count as completed.
    auto thread = CreateThreadEx<TScripted>([](TScripted& self) {
      while (!self.Stopped()) std::this_thread::sleep_for(1ms);
    });
    TOutcome outcome;
    thread->SetOnFinished([&outcome](TObjectEx*, TProgressThreadState aState, const std::string&) {
      ++outcome.calls;
      outcome.state = aState;
    });
    thread->Start();
    thread->Abort();
    thread->Terminate();
    for (int i = 0; i < 500 && outcome.calls == 0; ++i) CheckSynchronize(10);
    ASSERT_TRUE(thread->WaitFor(5000));
    // One call is expected on either path: two would mean that both the cancel and the end of the
    // body reported.
    EXPECT_EQ(outcome.calls, 1) << round;
    EXPECT_EQ(outcome.state, TProgressThreadState::tfAbortedByUser) << round;
  }
  // A worker freed without ever being started reports nothing.
  int calls = 0;
  {
    auto idle = CreateThreadEx<TScripted>([](TScripted&) {});
    // The worker is destroyed at the end of this block without a start, and its destructor must
    // not call the handler.
    idle->SetOnFinished([&calls](TObjectEx*, TProgressThreadState, const std::string&) { ++calls; });
  }
  EXPECT_EQ(calls, 0);
}

TEST(TProgressThreadEx, ReportsKeepTheSystemAwakeUntilTheWorkerEnds) {
  std::vector<TExecutionState> seen;
  std::atomic<uint32_t> worker{0};
  auto thread = CreateThreadEx<TScripted>([&](TScripted& self) {
    // Stored before the first report, so the handler on the main thread already finds the worker's
    // id when it asks for that thread's state.
    worker = CurrentThreadId();
    self.Report(0);
    // 50 points away from the first report, so it is not held back by the throttling and the
    // handler sees both.
    self.Report(50);
  });
  thread->SetOnProgress([&](TObjectEx*, const std::string&, int32_t) {
    seen.push_back(TKeepAwake::ThreadExecutionState(worker));
  });
  bool finished = false;
  thread->SetOnFinished([&](TObjectEx*, TProgressThreadState, const std::string&) { finished = true; });
  thread->Start();
  for (int i = 0; i < 1000 && !finished; ++i) CheckSynchronize(10);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], 0u);  // asked for after the first report
  EXPECT_EQ(seen[1], esContinuous | esSystemRequired);
  EXPECT_TRUE(thread->WaitFor(5000));
  // The worker's request may be withdrawn slightly after WaitFor returns, so it is polled for
  // about a second before the check.
  for (int i = 0; i < 1000 && TKeepAwake::ThreadExecutionState(worker) != 0; ++i)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(TKeepAwake::ThreadExecutionState(worker), 0u);
  thread.reset();
  // Freeing the worker on the main thread leaves esContinuous as that thread's state, which does
  // not ask for the system to stay awake, as the next check shows.
  EXPECT_EQ(TKeepAwake::ThreadExecutionState(MainThreadId()), esContinuous);
  EXPECT_FALSE(TKeepAwake::SystemRequired());
}

TEST(TProgressThreadEx, NoProgressIsShownAfterTerminate) {
  auto thread = CreateThreadEx<TScripted>([](TScripted&) {});
  int shown = 0;
  thread->SetOnProgress([&shown](TObjectEx*, const std::string&, int32_t) { ++shown; });
  // The worker is never started: ShowProgress is called on the main thread and reaches the handler
  // without a queue being served.
  thread->ShowProgress();
  thread->Terminate();
  thread->ShowProgress();
  // Only the call before Terminate counts.
  EXPECT_EQ(shown, 1);
}

TEST(TProgressThreadEx, TheOwnerPreparesAWorkerThroughTheBase) {
  class TPrepared : public TScripted {
   public:
    using TScripted::TScripted;
    int Prepared = 0;
    // Overrides the base's virtual Init, so an owner that holds just a TProgressThreadEx reference
    // still reaches the preparation of the concrete worker.
    void Init() override { ++Prepared; }
  };
  auto thread = CreateThreadEx<TPrepared>([](TScripted&) {});
  TProgressThreadEx& base = *thread;
  base.Init();
  EXPECT_EQ(thread->Prepared, 1);
}

TEST(TProgressThreadEx, StatesMapToActionStatuses) {
  struct TCase {
    TProgressThreadState state;
    TActionResult result;
  };
  for (const TCase& c : {TCase{TProgressThreadState::tfBusy, TActionResult::arInit},
                         TCase{TProgressThreadState::tfCompleted, TActionResult::arSucceeded},
                         TCase{TProgressThreadState::tfAbortedByUser, TActionResult::arCancelled},
                         TCase{TProgressThreadState::tfError, TActionResult::arFailed}}) {
    const TActionStatus status = ProgressStateToActionStatus(c.state);
    EXPECT_EQ(status.fResult, c.result);
    EXPECT_EQ(status.fInfo, "");
    // A thread that is still busy does not count as succeeded; only tfCompleted does.
    EXPECT_EQ(status.Succeeded(), c.result == TActionResult::arSucceeded);
  }
  TActionStatus status;
  status.Error("disk full");
  EXPECT_EQ(status.fResult, TActionResult::arError);
  EXPECT_EQ(status.fInfo, "disk full");
  // Abort also clears the text that Error left behind, so an aborted status carries no old
  // message.
  status.Abort();
  EXPECT_EQ(status.fInfo, "");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
