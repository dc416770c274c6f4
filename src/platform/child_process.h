// A child process whose standard input is a pipe the parent writes and whose
// standard output and standard error share one pipe the parent reads. The
// child is watched and ended through a pidfd, so a signal never reaches a
// process that reused its number; without pidfd_open the end is found by
// polling waitpid.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

class TChildProcess {
 public:
  TChildProcess() = default;
  // Ends a child that still runs and closes every descriptor.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts aProgram (looked up on the PATH when it holds no "/") with aArgs
  // (each item one argument, without argument 0) in the folder aFolder (the
  // parent's when empty). Returns 0, or the errno of the failed start.
  int Start(const std::string& aProgram, const std::vector<std::string>& aArgs, const std::string& aFolder);

  // Writes to the child's standard input in one go; false when not all of
  // it could be written.
  bool Write(std::string_view aData);
  // The non-blocking read end of the output pipe, -1 before a start.
  int OutputFd() const { return fOutput; }
  // Readable when the child has ended; -1 without a pidfd (then poll TryReap).
  int ExitFd() const { return fPidFd; }
  // Reads at most aSize bytes of output: the count, 0 at the pipe's end, -1
  // when nothing is there now.
  ssize_t ReadOutput(char* aBuffer, size_t aSize);

  // Ends the child with SIGKILL unless it has been reaped; thread-safe.
  void Kill();
  // Reaps the child when it has ended: true, with aStatus its exit code or
  // 128 plus the number of the signal that ended it.
  bool TryReap(int& aStatus);
  // Waits at most aMilliseconds for the end and reaps the child.
  bool WaitReap(int aMilliseconds, int& aStatus);
  bool Started() const { return fPid > 0; }
  bool Reaped() const;

 private:
  mutable std::mutex fLock;
  pid_t fPid = -1;
  int fPidFd = -1;
  int fInput = -1;
  int fOutput = -1;
  bool fReaped = false;
};

}  // namespace quillane
