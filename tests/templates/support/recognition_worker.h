// A page-recognition worker for tests: the threshold the recognition picks
// (or the one a test sets) and the errors it reports, never terminated.
#pragma once

#include <cstdint>
#include <string>

#include "templates/recognition/recognition_worker.h"

namespace quillane::test_support {

class TRecognitionWorker : public IPageRecognitionWorker {
 public:
  int32_t GetThreshold() const override { return fThreshold; }
  void SetThreshold(int32_t aThreshold) override { fThreshold = aThreshold; }
  bool WorkerTerminated() const override { return false; }
  bool WorkerErrorOccured() const override { return !Errors.empty(); }
  void WorkerReportError(int32_t aCode, int32_t, const std::string& aMessage) override {
    Errors += std::to_string(aCode) + ": " + aMessage + "\n";
  }

  std::string Errors;

 private:
  int32_t fThreshold = -1;
};

}  // namespace quillane::test_support
