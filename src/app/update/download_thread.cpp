/*
 * Chooses and reserves a file for an installer download, then fetches the URL into it on a worker
 * thread. CreateDownloadFile makes the empty file whose path can be given to TDownloadThreadEx.
 * DoExecute runs the transfer, and the client calls Received as data comes in, which updates speed
 * and progress and answers whether to go on. A cancelled transfer comes back as an HTTP error and
 * is turned into an abort there.
 */
#include "app/update/download_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/http_client.h"
#include "platform/xdg_folders.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "runtime/services/system_utils.h"

namespace quillane {

std::string UpdatesFolder() { return XdgDataHome() + "/Orvanta/Quillane/Updates"; }

std::string DownloadNameOfURL(const std::string& aURL) {
  // The query goes first, because it may contain slashes: "files/setup.run?from=/home" must give
  // "setup.run", not "home".
  std::string path = aURL.substr(0, aURL.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return "QuillaneUpdate";
  name = TSystemUtils::GetValidFileName(name);
  // What is left of a name of dots alone would still name a folder.
  if (name == "." || name == "..") return "QuillaneUpdate";
  return name;
}

std::string CreateDownloadFile(const std::string& aFolder, const std::string& aURL) {
  // A failure here is not reported on its own; opening the file then fails and supplies the error
  // text.
  std::error_code ignored;
  std::filesystem::create_directories(aFolder, ignored);
  const std::string wanted = aFolder + "/" + DownloadNameOfURL(aURL);
  // A name taken between the look and the creation is skipped, too.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TSystemUtils::ForceUniqueFileName(wanted);
    // O_EXCL makes the check and the creation one step, so an existing file or link is never
    // opened.
    const int file = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file >= 0) {
      ::close(file);
      return name;
    }
    // Another name helps only against a collision; a missing folder or denied access would fail
    // again.
    if (errno != EEXIST) break;
  }
  throw EFCreateError("Cannot create the file " + wanted + ": " + std::strerror(errno));
}

TDownloadThreadEx::TDownloadThreadEx(std::string aURL, std::string aFileName)
    : TProgressThreadEx("TDownloadThreadEx", true, false), fURL(std::move(aURL)), fFileName(std::move(aFileName)) {}

std::string TDownloadThreadEx::ProgressText(int64_t aReceived, int64_t aContentLength, int64_t aSpeed) {
  const double received = aReceived / 1024.0;
  const double speed = aSpeed / 1024.0;
  if (aContentLength <= 0) return Format("%.0n KB downloaded (%0.n KB/s)", {received, speed});
  return Format("%.0n of %.0n KB downloaded (%.0n KB/s)", {received, aContentLength / 1024.0, speed});
}

// Works in double, so large sizes cannot overflow: 2 of 3 bytes give 67. An unknown length gives
// 0.
int32_t TDownloadThreadEx::ProgressPercentage(int64_t aReceived, int64_t aContentLength) {
  if (aContentLength <= 0) return 0;
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(aReceived) * 100.0 / aContentLength));
}

bool TDownloadThreadEx::Received(int64_t aContentLength, int64_t aReceived) {
  if (Aborted() || Terminated()) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - fStopWatch >= std::chrono::milliseconds(1000)) {
    // The bytes since the last mark serve as the speed until the next one, so it reads 0 during
    // the first second.
    fDownSpeed = aReceived - fPrevReadCount;
    fPrevReadCount = aReceived;
    fStopWatch = now;
  }
  // The progress is thinned out (small steps within 100 ms are passed over),
  // but the last block of a download of known length always shows: a
  // finished download must not stay at 97 %.
  const bool complete = aContentLength > 0 && aReceived >= aContentLength;
  UpdateProgress(ProgressText(aReceived, aContentLength, fDownSpeed), ProgressPercentage(aReceived, aContentLength),
                 complete);
  return true;
}

void TDownloadThreadEx::DoExecute() {
  // Starts the first speed interval now; the default time point would make the first block look
  // like a full interval.
  fStopWatch = std::chrono::steady_clock::now();
  THttpClient client;
  client.SetConnectTimeout(kConnectTimeout);
  client.SetTimeout(0);
  // The client passes the received amount before the total, while Received takes them the other
  // way round.
  client.SetOnProgress([this](int64_t aDownloaded, int64_t aTotal, int64_t, int64_t) {
    return Received(aTotal, aDownloaded);
  });
  try {
    client.GetToFile(fURL, fFileName);
  } catch (const EHttpError&) {
    // Stopping through Received also surfaces as EHttpError, so the flags tell a cancellation from
    // a real failure, which is passed on.
    if (Aborted() || Terminated()) RaiseAborted();
    throw;
  }
}

}  // namespace quillane
