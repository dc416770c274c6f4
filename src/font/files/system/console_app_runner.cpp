#include "font/files/system/console_app_runner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "rtl/code_page_1252.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

constexpr size_t kReadSize = 2048;
// The collected output is cleared once it passes this length.
constexpr size_t kMessageLimit = 1024;
// How long an ended child may take to go.
constexpr int kTerminateTimeout = 5000;
// The exit code of a run that was told to end.
constexpr uint32_t kTerminatedExitCode = 0xFFFFFFFEu;

}  // namespace

TThreadedConsoleAppRunner::TThreadedConsoleAppRunner() : TThreadEx("TThreadedConsoleAppRunner", true, false) {
  fTermFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fTermFd < 0) RaiseError("(%d) %s", {errno, std::string(std::strerror(errno))});
}

TThreadedConsoleAppRunner::~TThreadedConsoleAppRunner() {
  BeforeDestruction();
  CloseTermFd();
}

void TThreadedConsoleAppRunner::CloseTermFd() {
  if (fTermFd >= 0) ::close(fTermFd);
  fTermFd = -1;
}

bool TThreadedConsoleAppRunner::Write(const std::string& aData) { return fProcess.Write(aData); }

std::string TThreadedConsoleAppRunner::Message() const {
  return IsValidUtf8(fMessage) ? fMessage : Cp1252ToUtf8(fMessage);
}

void TThreadedConsoleAppRunner::DoOutput(const std::string&) {}

void TThreadedConsoleAppRunner::DoError(const std::string& aText) { fLastError = aText; }

void TThreadedConsoleAppRunner::DoErrorFmt(const std::string& aFormat, const TConstArray& aArgs) {
  DoError(Format(aFormat, aArgs));
}

void TThreadedConsoleAppRunner::DoFinished(uint32_t, const std::string&) {}

void TThreadedConsoleAppRunner::Terminating() {
  TThreadEx::Terminating();
  // A reaped child's pidfd stays ours, so the signal cannot reach another
  // process; once the child is gone there is nothing to tell.
  if (fAppState.load() == casEnded) return;
  if (fTermFd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fTermFd, &one, sizeof one);
  }
  if (fAppState.load() == casRunning) fProcess.Kill();
}

void TThreadedConsoleAppRunner::HandleChunk(const char* aData, size_t aSize) {
  std::string chunk(aData, aSize);
  fMessage += chunk;
  if (fMessage.size() > kMessageLimit) fMessage.clear();
  DoOutput(chunk);
}

// Ends the child through its pidfd and waits for it; a cancelled run never
// reports success.
void TThreadedConsoleAppRunner::EndChild() {
  fProcess.Kill();
  int status = 0;
  if (!fProcess.WaitReap(kTerminateTimeout, status)) RaiseError("Failed to terminate process (timeout)");
  fExitCode = kTerminatedExitCode;
}

void TThreadedConsoleAppRunner::Execute() {
  // What this thread makes is the operation's that waits for the run.
  const TWorkerMemory::TScope forTheOperation(fRunMemory);
  fAppState = casFailed;
  const std::filesystem::path program(fFileName);
  const std::string folder = program.has_parent_path() ? program.parent_path().string() : std::string();
  const int error = fProcess.Start(fFileName, fParameters, folder);
  if (error != 0) {
    const std::string name = program.filename().string();
    if (error == ENOENT || error == ENOTDIR)
      DoErrorFmt("%s not found", {name});
    else if (error == ENOEXEC || error == EACCES)
      DoErrorFmt("%s is not a valid application.", {name});
    else
      DoErrorFmt("(%d) %s", {error, std::string(std::strerror(error))});
    Terminate();
    DoFinished(0xFFFFFFFFu, fLastError);
    return;
  }
  fAppState = casRunning;
  // A Terminate that came before the state changed found nothing to end.
  if (IsTerminated()) fProcess.Kill();

  char buffer[kReadSize];
  bool outputOpen = true;
  bool ended = false;
  while (!ended) {
    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {fTermFd, POLLIN, 0};
    const int exitFd = fProcess.ExitFd();
    const nfds_t exitIndex = count;
    if (exitFd >= 0) fds[count++] = {exitFd, POLLIN, 0};
    const nfds_t outputIndex = count;
    if (outputOpen) fds[count++] = {fProcess.OutputFd(), POLLIN, 0};
    // Without a pidfd the end is found by polling every 10 ms.
    const int rc = ::poll(fds, count, exitFd >= 0 ? -1 : 10);
    if (rc < 0 && errno != EINTR) break;
    if (IsTerminated() || (fds[0].revents & POLLIN) != 0) {
      EndChild();
      break;
    }
    if (outputOpen && (fds[outputIndex].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = fProcess.ReadOutput(buffer, sizeof buffer);
      if (n > 0)
        HandleChunk(buffer, static_cast<size_t>(n));
      else if (n == 0)
        outputOpen = false;
    }
    int status = 0;
    if ((exitFd >= 0 && (fds[exitIndex].revents & POLLIN) != 0) || (exitFd < 0 && fProcess.TryReap(status))) {
      if (fProcess.TryReap(status)) {
        // The child may have died of the end that Terminate sent.
        fExitCode = IsTerminated() ? kTerminatedExitCode : static_cast<uint32_t>(status);
        ended = true;
      }
    }
  }
  // What the child wrote before it ended is still in the pipe: a last error
  // line must not be lost. Bounded, since a grandchild may keep writing.
  for (int turn = 0; outputOpen && turn < 512; ++turn) {
    const ssize_t n = fProcess.ReadOutput(buffer, sizeof buffer);
    if (n <= 0) break;
    HandleChunk(buffer, static_cast<size_t>(n));
  }
  fAppState = casEnded;
  if (fExitCode != 0 && fLastError.empty()) {
    if (!fMessage.empty())
      DoError(Message());
    else
      DoErrorFmt("ttfautohint.exe terminated with errorcode %d", {fExitCode});
  }
  DoFinished(fExitCode, fLastError);
  Terminate();
}

}  // namespace quillane
