// TApplicationProgress: the one application-wide record that a long operation
// is running, with its current step, percentage and state. The dialog that
// watches a worker begins and ends it and passes the worker's progress on;
// listeners (the generation and progress dialogs) show it. Main thread only:
// every call from another thread is refused. The unit initializer creates the
// single instance (priority 7) and frees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/threads/object_ex.h"

namespace quillane {

enum class TApplicationProgressState : uint8_t { apsNormal, apsPause, apsError };

class TApplicationProgress;

class IApplicationProcessListener {
 public:
  virtual ~IApplicationProcessListener() = default;
  virtual void ProgressBegun(TApplicationProgress& aSender) = 0;
  virtual void ProgressEnded(TApplicationProgress& aSender) = 0;
  virtual void ProgressChanged(TApplicationProgress& aSender, const std::string& aAction, int32_t aProgress) = 0;
  virtual void ProgressStateChanged(TApplicationProgress& aSender, TApplicationProgressState aState) = 0;
};

// The listeners in the order they were added; not owned.
using TApplicationProcessListeners = std::vector<IApplicationProcessListener*>;

class TApplicationProgress : public TObjectEx {
  QUILLANE_CLASS(TApplicationProgress, TObjectExClass)

 public:
  TApplicationProgress() = default;
  ~TApplicationProgress() override;

  // Appends; removes the first matching entry.
  void AddListener(IApplicationProcessListener* aListener);
  void RemoveListener(IApplicationProcessListener* aListener);

  // Resets the percentage and the action, then refuses a nested begin
  // ("Cannot nest Begin/EndProgress calls!") and tells every listener.
  void BeginProgress();
  // Tells every listener and leaves the progress; it is left also when a
  // listener raises (the exception then reaches the caller).
  void EndProgress();
  // Returns at once, unchecked, when neither value changed; otherwise stores
  // both and tells every listener.
  void SetProgress(const std::string& aAction, int32_t aProgress);
  // The same with the last action.
  void SetProgress(int32_t aProgress);
  // Tells every listener; the state is not stored.
  void SetProgressState(TApplicationProgressState aState);

  bool InProgress() const { return fInProgress; }
  int32_t Progress() const { return fProgress; }
  const std::string& LastAction() const { return fLastAction; }
  const TApplicationProcessListeners& Listeners() const { return fListeners; }

 private:
  // "ApplicationProgress not updated from main thread context! Make sure you synchronize!!"
  void CheckMainThread() const;
  // "Not in Begin/EndProgress!"
  void CheckInProgress() const;

  TApplicationProcessListeners fListeners;
  int32_t fProgress = 0;
  bool fInProgress = false;
  std::string fLastAction;
};

// The single instance; nullptr before the unit initializer created it and
// after it freed it.
TApplicationProgress* ApplicationProgress();

}  // namespace quillane
