// The installer download of the update dialog: a progress worker that GETs
// a URL into a file as the body arrives, reporting the amount, the total
// (when the server names one) and the speed of the last second. The status
// is not examined: an error page is written like any body and fails the
// checksum afterwards. The file is never executed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "runtime/threads/progress_thread.h"

namespace quillane {

// The folder downloaded installers wait in: the pending-update record
// outlives a reboot, so a temporary folder would not do.
std::string UpdatesFolder();
// The name a download of aURL is stored under: the URL's last path segment
// without query or fragment, made a valid file name; "", "." and ".."
// give "QuillaneUpdate".
std::string DownloadNameOfURL(const std::string& aURL);
// Creates a new, empty file for the download of aURL in aFolder (made when
// missing) with mode 0600, never reusing an existing one ("name(1)" and
// so on); its path. Raises EFCreateError when it cannot be created.
std::string CreateDownloadFile(const std::string& aFolder, const std::string& aURL);

class TDownloadThreadEx : public TProgressThreadEx {
  QUILLANE_CLASS(TDownloadThreadEx, TThreadExClass)

 public:
  static constexpr uint32_t kConnectTimeout = 10000;
  TDownloadThreadEx(std::string aURL, std::string aFileName);

  const std::string& URL() const { return fURL; }
  const std::string& FileName() const { return fFileName; }
  // The reported text and percentage for the bytes received so far, the
  // content length (0 or less: unknown) and the bytes of the last second.
  static std::string ProgressText(int64_t aReceived, int64_t aContentLength, int64_t aSpeed);
  static int32_t ProgressPercentage(int64_t aReceived, int64_t aContentLength);

 protected:
  void DoExecute() override;

 private:
  bool Received(int64_t aContentLength, int64_t aReceived);

  std::string fURL;
  std::string fFileName;
  int64_t fDownSpeed = 0;
  int64_t fPrevReadCount = 0;
  std::chrono::steady_clock::time_point fStopWatch{};
};

}  // namespace quillane
