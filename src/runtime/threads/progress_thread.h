// TProgressThreadEx: the base of every worker that a modal dialog watches. It
// adds to TThreadEx a throttled progress report run on the main thread, an
// abort request, a request that keeps the system awake while progress is
// made, and an outcome (completed, aborted by the user, error with its
// message) that is always reported on the main thread when the body ends.
// Also the outcome types shared with the dialogs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/threads/thread_ex.h"

namespace quillane {

enum class TProgressThreadState : uint8_t { tfBusy, tfCompleted, tfAbortedByUser, tfError };

enum class TActionResult : uint8_t { arInit, arSucceeded, arFailed, arError, arCancelled };

struct TActionStatus {
  TActionResult fResult = TActionResult::arInit;
  std::string fInfo;

  void Init() { Set(TActionResult::arInit, {}); }
  void Success() { Set(TActionResult::arSucceeded, {}); }
  void Failed() { Set(TActionResult::arFailed, {}); }
  void Error(const std::string& aMessage) { Set(TActionResult::arError, aMessage); }
  void Abort() { Set(TActionResult::arCancelled, {}); }
  bool Succeeded() const { return fResult == TActionResult::arSucceeded; }

 private:
  void Set(TActionResult aResult, const std::string& aInfo) {
    fResult = aResult;
    fInfo = aInfo;
  }
};

// The error message of tfError is not carried over.
TActionStatus ProgressStateToActionStatus(TProgressThreadState aState);

using TNotifyProgressEvent =
    std::function<void(TObjectEx* aSender, const std::string& aProgressTitle, int32_t aProgressPercentage)>;
using TNotifyFinishedEvent =
    std::function<void(TObjectEx* aSender, TProgressThreadState aFinishedState, const std::string& aFinishedText)>;
using TOnCheckAbortEx = std::function<void(TObjectEx* aSender, bool& aAbort)>;

// Raised by a body that gives up on an abort request; ends as tfAbortedByUser.
QUILLANE_EXCEPTION(EProgressThreadAborted, Exception);

class TProgressThreadEx : public TThreadEx {
  QUILLANE_CLASS(TProgressThreadEx, TThreadExClass)

 public:
  // Progress threads are created paused; the dialog that shows one starts it.
  TProgressThreadEx();
  explicit TProgressThreadEx(bool aSuspended);
  TProgressThreadEx(const std::string& aName, bool aSuspended, bool aNeedsCom);
  ~TProgressThreadEx() override;

  void BeforeDestruction() override;

  // Owner side (main thread).
  // Prepares the worker; the watching dialog calls it just before Start.
  virtual void Init() {}
  virtual void Abort();
  bool Aborted() const { return fAborted; }
  TProgressThreadState FinishedState() const { return fFinishedState; }
  // The message of a run that ended in tfError; read after the run.
  const std::string& FinishedText() const { return fFinishedText; }

  // Set before the thread starts.
  const TNotifyProgressEvent& OnProgress() const { return fOnProgress; }
  void SetOnProgress(TNotifyProgressEvent aEvent) { fOnProgress = std::move(aEvent); }
  const TNotifyFinishedEvent& OnFinished() const { return fOnFinished; }
  void SetOnFinished(TNotifyFinishedEvent aEvent) { fOnFinished = std::move(aEvent); }
  // Stored for subclasses; the base class never calls it.
  const TOnCheckAbortEx& OnCheckAbortEx() const { return fOnCheckAbort; }
  void SetOnCheckAbortEx(TOnCheckAbortEx aEvent) { fOnCheckAbort = std::move(aEvent); }

 protected:
  // The worker body.
  virtual void DoExecute() = 0;

  // Body side (worker thread).
  bool Terminated() const { return IsTerminated(); }
  // Reports progress on the main thread, unless aForce only when the
  // percentage moved by more than 4 or more than 100 ms passed since the last
  // report; the first report always passes.
  void UpdateProgress(const std::string& aTitle, int32_t aPercentage, bool aForce = false);
  bool IntervalElapsed(int32_t aMilliseconds) const;
  void RestartProgressInterval();
  [[noreturn]] void RaiseAborted();

  // Main-thread side of the reports.
  void DoProgress();
  void DoFinished();

  // The outcome wrapper around DoExecute. Bitmap tracing runs it on the
  // calling thread instead of its own.
  void Execute() final;
  // Cancelled between Start and the body: the watcher hears "aborted".
  void ExecuteSkipped() final;

 private:
  void ReportException(const std::string& aClassName, const std::string& aMessage);

  TNotifyFinishedEvent fOnFinished;
  TNotifyProgressEvent fOnProgress;
  TOnCheckAbortEx fOnCheckAbort;
  std::string fProgressTitle;
  int32_t fProgressPercentage = 0;
  bool fProgressReported = false;
  std::atomic<TProgressThreadState> fFinishedState{TProgressThreadState::tfBusy};
  std::string fFinishedText;
  std::atomic<bool> fAborted{false};
  std::chrono::steady_clock::time_point fStopwatch{};
};

}  // namespace quillane
