/*
 * Wraps a subclass's DoExecute so that its end, whether a normal return, an abort or a standard
 * exception, becomes a state and a text passed to the finished handler. During the run the body
 * calls UpdateProgress, which drops reports that are too small and too soon, and hands the rest to
 * DoProgress through Synchronize. The title, percentage and outcome travel in member fields, so
 * they are set before the call that delivers them. Abort only raises a flag, which the body has to
 * look at itself.
 */
#include "runtime/threads/progress_thread.h"

#include <cxxabi.h>

#include <cstdlib>
#include <new>
#include <typeinfo>

#include "platform/keep_awake.h"
#include "runtime/diagnostics/exception_handler.h"

namespace quillane {

namespace {

std::string TypeName(const std::type_info& aType) {
  int status = 0;
  // The demangled name is allocated with malloc, hence the free below, which also accepts the null
  // of a failed call. On failure the raw type name is used.
  char* plain = abi::__cxa_demangle(aType.name(), nullptr, nullptr, &status);
  std::string result = (status == 0 && plain != nullptr) ? plain : aType.name();
  std::free(plain);
  return result;
}

}  // namespace

TActionStatus ProgressStateToActionStatus(TProgressThreadState aState) {
  TActionStatus status;
  switch (aState) {
    case TProgressThreadState::tfBusy:
      status.Init();
      break;
    case TProgressThreadState::tfCompleted:
      status.Success();
      break;
    case TProgressThreadState::tfAbortedByUser:
      status.Abort();
      break;
    case TProgressThreadState::tfError:
      status.Failed();
      break;
  }
  return status;
}

TProgressThreadEx::TProgressThreadEx() : TThreadEx() {}

TProgressThreadEx::TProgressThreadEx(bool aSuspended) : TThreadEx(aSuspended) {}

TProgressThreadEx::TProgressThreadEx(const std::string& aName, bool aSuspended, bool aNeedsCom)
    : TThreadEx(aName, aSuspended, aNeedsCom) {}

void TProgressThreadEx::BeforeDestruction() {
  Terminate();
  WaitFor(INFINITE);
  TThreadEx::BeforeDestruction();
}

// Derived members are already destroyed when this runs, so a body that uses them must have ended
// earlier; BeforeDestruction does the same stop and wait for that purpose.
TProgressThreadEx::~TProgressThreadEx() {
  Terminate();
  WaitFor(INFINITE);
  // The owner's own request ends here; the worker's ended with its thread.
  TKeepAwake::SetThreadExecutionState(esContinuous);
}

void TProgressThreadEx::Abort() { fAborted = true; }

void TProgressThreadEx::RaiseAborted() {
  fAborted = true;
  throw EProgressThreadAborted("");
}

bool TProgressThreadEx::IntervalElapsed(int32_t aMilliseconds) const {
  return std::chrono::steady_clock::now() - fStopwatch > std::chrono::milliseconds(aMilliseconds);
}

void TProgressThreadEx::RestartProgressInterval() {
  TKeepAwake::SetThreadExecutionState(esContinuous | esSystemRequired);
  fStopwatch = std::chrono::steady_clock::now();
}

void TProgressThreadEx::UpdateProgress(const std::string& aTitle, int32_t aPercentage, bool aForce) {
  if (!aForce && fProgressReported) {
    const int64_t moved = static_cast<int64_t>(aPercentage) - fProgressPercentage;
    // After a report at 40, values from 36 to 44 are dropped within the first 100 ms, while 35 or
    // 45 goes through at once.
    if (moved <= 4 && moved >= -4 && !IntervalElapsed(100)) return;
  }
  fProgressTitle = aTitle;
  fProgressPercentage = aPercentage;
  fProgressReported = true;
  Synchronize([this] { DoProgress(); }, "DoProgress");
  // Restarted after the handler has run, so the time spent in it does not count towards the next
  // interval.
  RestartProgressInterval();
}

void TProgressThreadEx::DoProgress() {
  // A terminated thread stops reporting progress, but DoFinished has no such check and still
  // delivers the outcome.
  if (fOnProgress && !IsTerminated()) fOnProgress(this, fProgressTitle, fProgressPercentage);
}

void TProgressThreadEx::DoFinished() {
  if (fOnFinished) fOnFinished(this, fFinishedState, fFinishedText);
}

void TProgressThreadEx::ReportException(const std::string& aClassName, const std::string& aMessage) {
  // A worker's failure leaves a crash report but shows no message box.
  try {
    // A failure while storing the report is swallowed, so the error state and text below are still
    // set.
    TExceptionHandler::StoreException(SafeFormat("Exception %s in thread %s\r\n%s", {aClassName, Name(), aMessage}));
  } catch (...) {
  }
  fFinishedText = aMessage;
  fFinishedState = TProgressThreadState::tfError;
}

void TProgressThreadEx::Execute() {
  fFinishedState = TProgressThreadState::tfBusy;
  fFinishedText.clear();
  fStopwatch = std::chrono::steady_clock::now();
  try {
    DoExecute();
    // A body that runs to its end after Abort was called still counts as aborted.
    fFinishedState = fAborted ? TProgressThreadState::tfAbortedByUser : TProgressThreadState::tfCompleted;
  } catch (const EProgressThreadAborted&) {
    // This handler must precede the one for Exception, its base class, or an abort would be
    // reported as an error.
    fFinishedState = TProgressThreadState::tfAbortedByUser;
  } catch (const Exception& e) {
    ReportException(e.ClassName(), e.Message());
  } catch (const std::exception& e) {
    // The standard library's failures (bad_alloc among them) count as errors
    // of the body too, so the watching dialog always hears the outcome.
    ReportException(TypeName(typeid(e)), e.what());
  }
  Synchronize([this] { DoFinished(); }, "DoFinished");
}

void TProgressThreadEx::ExecuteSkipped() {
  // A dialog cancelled the moment it showed would otherwise wait for an
  // outcome forever.
  fFinishedText.clear();
  fFinishedState = TProgressThreadState::tfAbortedByUser;
  Synchronize([this] { DoFinished(); }, "DoFinished");
}

}  // namespace quillane
