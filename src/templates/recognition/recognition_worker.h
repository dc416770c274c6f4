// What the page-recognition steps need of the worker that runs them: the
// black threshold it was given (and may replace once by the automatic one),
// its two stop flags, and the way it reports a numbered error of a page. The
// template-to-font worker implements this.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "rtl/exception.h"

namespace quillane {

// The threshold below which a page pixel's luminance counts as black for the
// frame and its corners: (Threshold + 200) div 2 below 200, else Threshold + 1.
constexpr int32_t BlackThresholdCornersOf(int32_t aThreshold) {
  if (aThreshold < 200) return static_cast<int32_t>((int64_t{aThreshold} + 200) / 2);
  return aThreshold < INT32_MAX ? aThreshold + 1 : aThreshold;
}

// A numbered recognition error of a page (the codes the template-to-font
// worker reports), raised where no worker takes the report.
class ETemplateRecognitionError : public Exception {
 public:
  ETemplateRecognitionError(int32_t aErrorCode, int32_t aErrorPage, std::string aMessage)
      : Exception(std::move(aMessage)), fErrorCode(aErrorCode), fErrorPage(aErrorPage) {}
  const char* ClassName() const noexcept override { return "ETemplateRecognitionError"; }
  static constexpr const char* StaticClassName() { return "ETemplateRecognitionError"; }

  int32_t ErrorCode() const { return fErrorCode; }
  // The page from 1, or -1 when the error belongs to no page.
  int32_t ErrorPage() const { return fErrorPage; }

 private:
  int32_t fErrorCode = 0;
  int32_t fErrorPage = -1;
};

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

  // The page being processed, from 1.
  virtual int32_t WorkerPageIndex() const { return 1; }
  // The number of pages of the template being read; a template of one page
  // words its messages without a page number.
  virtual int32_t WorkerPageCount() const { return 1; }
  // Reports a numbered error of a page (page from 1, or -1); the worker then
  // counts as in error and skips every later step. A worker that keeps no
  // error state lets the error escape as an exception.
  virtual void WorkerReportError(int32_t aCode, int32_t aPage, const std::string& aMessage) {
    throw ETemplateRecognitionError(aCode, aPage, aMessage);
  }

  int32_t BlackThresholdCorners() const { return BlackThresholdCornersOf(GetThreshold()); }
  bool WorkerStopped() const { return WorkerTerminated() || WorkerErrorOccured(); }
};

}  // namespace quillane
