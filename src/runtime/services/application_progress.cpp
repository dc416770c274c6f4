/*
 * Keeps the state of one running operation and passes its changes on to the registered listeners,
 * on the caller's thread and in the order they were added. A run goes BeginProgress, then
 * SetProgress and SetProgressState as often as needed, then EndProgress. Each notification walks a
 * copy of the listener list, so a listener added during a round is first told in the next one.
 */
#include "runtime/services/application_progress.h"

#include <algorithm>

#include "runtime/threads/thread_list.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {

namespace {

TApplicationProgress* gApplicationProgress = nullptr;

void ApplicationProgressStep(TInitializerEvent aEvent) {
  switch (aEvent) {
    case TInitializerEvent::ieRegister:
      TUnitInitializer::Register(&ApplicationProgressStep, 7);
      break;
    case TInitializerEvent::ieInitialize:
      if (gApplicationProgress == nullptr) gApplicationProgress = new TApplicationProgress();
      break;
    case TInitializerEvent::ieFinalize: {
      // The pointer is cleared before the delete, so ApplicationProgress() already returns nullptr
      // while the destructor runs.
      TApplicationProgress* doomed = gApplicationProgress;
      gApplicationProgress = nullptr;
      delete doomed;
      break;
    }
  }
}
const TUnitRegistration gApplicationProgressRegistration(&ApplicationProgressStep);

}  // namespace

TApplicationProgress* ApplicationProgress() { return gApplicationProgress; }

TApplicationProgress::~TApplicationProgress() {
  ClassType().CheckCondition(fListeners.empty(),
                             "Not all application progress listeners have unregistered themselves!");
}

void TApplicationProgress::CheckMainThread() const {
  if (CurrentThreadId() != MainThreadId())
    RaiseError("ApplicationProgress not updated from main thread context! Make sure you synchronize!!");
}

void TApplicationProgress::CheckInProgress() const {
  if (!fInProgress) RaiseError("Not in Begin/EndProgress!");
}

void TApplicationProgress::AddListener(IApplicationProcessListener* aListener) {
  CheckMainThread();
  fListeners.push_back(aListener);
}

void TApplicationProgress::RemoveListener(IApplicationProcessListener* aListener) {
  CheckMainThread();
  // An unknown listener is ignored. One entry goes per call, so a listener added twice must be
  // removed twice before the destructor finds the list empty.
  const auto it = std::find(fListeners.begin(), fListeners.end(), aListener);
  if (it != fListeners.end()) fListeners.erase(it);
}

void TApplicationProgress::BeginProgress() {
  fProgress = 0;
  fLastAction.clear();
  CheckMainThread();
  if (fInProgress) RaiseError("Cannot nest Begin/EndProgress calls!");
  fInProgress = true;
  // A copy: a listener may unregister itself while it is told.
  const TApplicationProcessListeners listeners = fListeners;
  for (IApplicationProcessListener* listener : listeners) listener->ProgressBegun(*this);
}

void TApplicationProgress::EndProgress() {
  CheckMainThread();
  CheckInProgress();
  // Left also when a listener raises: a failing dialog must not leave the
  // application "in progress" for good, refusing every later begin.
  struct TLeave {
    bool& inProgress;
    ~TLeave() { inProgress = false; }
  } leave{fInProgress};
  const TApplicationProcessListeners listeners = fListeners;
  // fInProgress is still true during this loop, so a BeginProgress called from ProgressEnded is
  // refused as nested.
  for (IApplicationProcessListener* listener : listeners) listener->ProgressEnded(*this);
}

void TApplicationProgress::SetProgress(const std::string& aAction, int32_t aProgress) {
  // BeginProgress leaves an empty action and 0, so a first call with just these tells no one;
  // after ("Load", 40), ("Load", 41) gets through.
  if (aAction == fLastAction && aProgress == fProgress) return;
  CheckMainThread();
  CheckInProgress();
  // Stored before the listeners run: they read the new values from the sender, and one that
  // repeats the same call returns at once instead of recursing.
  fLastAction = aAction;
  fProgress = aProgress;
  const TApplicationProcessListeners listeners = fListeners;
  for (IApplicationProcessListener* listener : listeners) listener->ProgressChanged(*this, aAction, aProgress);
}

void TApplicationProgress::SetProgress(int32_t aProgress) {
  // A copy: the stored action changes on the way.
  const std::string action = fLastAction;
  SetProgress(action, aProgress);
}

void TApplicationProgress::SetProgressState(TApplicationProgressState aState) {
  CheckMainThread();
  CheckInProgress();
  const TApplicationProcessListeners listeners = fListeners;
  for (IApplicationProcessListener* listener : listeners) listener->ProgressStateChanged(*this, aState);
}

}  // namespace quillane
