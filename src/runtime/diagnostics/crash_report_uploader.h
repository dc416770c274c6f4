// The crash-report uploader: a long-lived worker thread that offers each
// stored crash report to the maker's error endpoint and uploads it when the
// endpoint accepts it. Every handled report gets a marker file beside it (the
// report's name with ".prd" in place of ".dat", holding one line: the
// endpoint's reply, "Error: <message>", "Ignored" or "Ignored - Too Large"),
// so that it is never offered twice. The thread scans the report folder at
// start and every ten minutes, uploads at most 10 reports per run, and stops
// offering after a "Discard" or any other unexpected answer. The unit
// initializer starts it (priority 9) and stops it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/threads/singleton.h"
#include "runtime/threads/thread_ex.h"

namespace quillane {

// The endpoint's scheme, host and port; the environment variable
// QUILLANE_ERROR_ENDPOINT_HOST replaces it (tests point it at a local server).
constexpr const char* kErrorEndpointHost = "https://www.orvanta.com";
constexpr const char* kErrorEndpointPath = "/error.php";
constexpr const char* kErrorEndpointUserAgent = "Mozilla/5.0 (compatible; Orvanta)";
// The whole address of the endpoint: the host (or its override) and the path.
std::string ErrorEndpointUrl();

class TExceptionUploaderInstance final : public TThreadEx {
  QUILLANE_CLASS(TExceptionUploaderInstance, TThreadExClass)

 public:
  // The answer state of one run.
  enum class TAnswer : uint8_t { aNotAsked, aAccepting, aStop, aDiscard };

  static constexpr uint32_t kScanInterval = 600000;  // ten minutes, in milliseconds
  static constexpr int32_t kMaxUploads = 10;
  static constexpr int32_t kMaxReportLines = 4096;

  // Starts the thread, named after the class.
  TExceptionUploaderInstance();
  // Terminates the thread (an HTTP request under way is finished first).
  ~TExceptionUploaderInstance() override;

  // How many scans of the folder have ended (each is followed by the wait).
  int32_t ScansCompleted() const { return fScansCompleted.load(); }

 protected:
  void Execute() override;
  // Wakes the thread from its wait and waits for its end.
  void Terminating() override;

 private:
  // Offers a report of aSize characters; the endpoint's answer.
  TAnswer OfferReport(int32_t aSize);
  // Uploads the report's text; the reply, or "Error: " + the failure's message.
  std::string UploadReport(const std::string& aText);
  // Writes the marker of a report; a failure is ignored.
  static void WriteMarker(const std::string& aReportName, const std::string& aText);

  std::unique_ptr<TEvent> fWaitSignal;
  std::atomic<int32_t> fScansCompleted{0};
};

class TExceptionUploader : public TSingleton<TExceptionUploaderInstance> {
  QUILLANE_CLASS(TExceptionUploader, TObjectExClass)
};

}  // namespace quillane
