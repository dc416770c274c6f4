// What the page-recognition steps need of the worker that runs them: the
// black threshold it was given (and may replace once by the automatic one),
// and its two stop flags. The template-to-font worker implements this.
#pragma once

#include <cstdint>

namespace quillane {

// The threshold below which a page pixel's luminance counts as black for the
// frame and its corners: (Threshold + 200) div 2 below 200, else Threshold + 1.
constexpr int32_t BlackThresholdCornersOf(int32_t aThreshold) {
  if (aThreshold < 200) return static_cast<int32_t>((int64_t{aThreshold} + 200) / 2);
  return aThreshold < INT32_MAX ? aThreshold + 1 : aThreshold;
}

class IPageRecognitionWorker {
 public:
  virtual ~IPageRecognitionWorker() = default;

  // 0..255, or -1 for the automatic threshold of the first page.
  virtual int32_t GetThreshold() const = 0;
  virtual void SetThreshold(int32_t aThreshold) = 0;
  // The worker was told to stop.
  virtual bool WorkerTerminated() const = 0;
  // The worker has reported an error; every later step is skipped.
  virtual bool WorkerErrorOccured() const = 0;

  int32_t BlackThresholdCorners() const { return BlackThresholdCornersOf(GetThreshold()); }
  bool WorkerStopped() const { return WorkerTerminated() || WorkerErrorOccured(); }
};

}  // namespace quillane
