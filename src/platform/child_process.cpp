/*
 * Runs a child process with posix_spawn, feeds its input, reads its merged output, and ends and
 * reaps it. Start stores the process number, the parent's pipe ends and, where available, a pidfd.
 * Kill and TryReap take the same lock, so a signal cannot be sent after the number has been given
 * up. WaitReap repeats TryReap, sleeping in between, and the destructor uses Kill and WaitReap to
 * leave no child behind.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace quillane {

namespace {

// The -1 marks the descriptor as closed, so a second call cannot close a number that has since
// been reused.
void CloseFd(int& aFd) {
  if (aFd >= 0) ::close(aFd);
  aFd = -1;
}

// A result of -1 is no failure of the start: Kill then signals by process number and WaitReap
// sleeps in short slices.
int OpenPidFd(pid_t aPid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, aPid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)aPid;
  return -1;
}

// An exit code of 3 stays 3; an end by SIGKILL, signal 9, gives 137.
int StatusCode(int aStatus) {
  if (WIFEXITED(aStatus)) return WEXITSTATUS(aStatus);
  if (WIFSIGNALED(aStatus)) return 128 + WTERMSIG(aStatus);
  return aStatus;
}

}  // namespace

// The wait has no time limit, which works because SIGKILL cannot be ignored. The pidfd is closed
// after it, since WaitReap polls it.
TChildProcess::~TChildProcess() {
  if (Started() && !Reaped()) {
    Kill();
    int status = 0;
    WaitReap(-1, status);
  }
  CloseFd(fPidFd);
  CloseFd(fInput);
  CloseFd(fOutput);
}

int TChildProcess::Start(const std::string& aProgram, const std::vector<std::string>& aArgs,
                         const std::string& aFolder) {
  // The process number is kept after reaping, so an object runs one child in its life. After a
  // failed start it is still unset and Start may be called again.
  if (Started()) return EBUSY;
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  if (::pipe2(input, O_CLOEXEC) != 0) return errno;
  if (::pipe2(output, O_CLOEXEC) != 0) {
    // Saved first, because the closes below may change errno.
    const int error = errno;
    ::close(input[0]);
    ::close(input[1]);
    return error;
  }
  // The pointers refer to the caller's strings, which outlive the spawn call. Argument 0 is the
  // program as given, and the null ends the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(aProgram.c_str()));
  for (const std::string& arg : aArgs) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the child's copies only.
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  // The folder changes in the child before the program is executed, so a relative program path
  // with a "/" is resolved from aFolder.
  if (!aFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, aFolder.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling and nothing blocked.
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const bool searchPath = aProgram.find('/') == std::string::npos;
  const int rc = searchPath ? ::posix_spawnp(&pid, aProgram.c_str(), &actions, &attr, argv.data(), environ)
                            : ::posix_spawn(&pid, aProgram.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  // The child's pipe ends are already closed in the parent. A copy of output[1] kept here would
  // stop ReadOutput from ever seeing the pipe's end.
  if (rc != 0) {
    ::close(input[1]);
    ::close(output[0]);
    return rc;
  }
  ::fcntl(output[0], F_SETFL, ::fcntl(output[0], F_GETFL) | O_NONBLOCK);
  std::lock_guard<std::mutex> guard(fLock);
  fPid = pid;
  fInput = input[1];
  fOutput = output[0];
  fPidFd = OpenPidFd(pid);
  return 0;
}

// The input pipe blocks, so data beyond its free room waits until the child reads.
bool TChildProcess::Write(std::string_view aData) {
  if (fInput < 0) return false;
  // A child that closed its input must not end the parent with SIGPIPE.
  sigset_t pipeSet;
  sigset_t old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  size_t done = 0;
  bool broken = false;
  while (done < aData.size()) {
    const ssize_t n = ::write(fInput, aData.data() + done, aData.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      broken = errno == EPIPE;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The failed write left a SIGPIPE pending on this thread. It is taken out here, before the old
  // mask returns, or it would be delivered at that moment.
  if (broken) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return done == aData.size();
}

// Read errors other than "nothing there now" count as the end of the output, so a reading loop
// stops on them.
ssize_t TChildProcess::ReadOutput(char* aBuffer, size_t aSize) {
  if (fOutput < 0) return 0;
  for (;;) {
    const ssize_t n = ::read(fOutput, aBuffer, aSize);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    return 0;
  }
}

void TChildProcess::Kill() {
  std::lock_guard<std::mutex> guard(fLock);
  if (fPid <= 0 || fReaped) return;
#ifdef SYS_pidfd_send_signal
  if (fPidFd >= 0) {
    ::syscall(SYS_pidfd_send_signal, fPidFd, SIGKILL, nullptr, 0);
    return;
  }
#endif
  // Not reaped yet, and reaping takes the same lock: the number is still ours.
  ::kill(fPid, SIGKILL);
}

// The lock covers both waitpid and the flag, so Kill sees the child either as not yet reaped or as
// gone. WNOHANG keeps the lock from being held while the child runs.
bool TChildProcess::TryReap(int& aStatus) {
  std::lock_guard<std::mutex> guard(fLock);
  if (fPid <= 0) return false;
  if (fReaped) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(fPid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == fPid) {
    fReaped = true;
    aStatus = StatusCode(status);
    return true;
  }
  if (r < 0) {
    // Reaped elsewhere (an outside SIGCHLD handler): the status is lost.
    fReaped = true;
    aStatus = 255;
    return true;
  }
  return false;
}

// A negative time means no limit. With 25 ms and no pidfd the sleeps are about 10, 10 and 5 ms; a
// pidfd wakes the poll as soon as the child ends.
bool TChildProcess::WaitReap(int aMilliseconds, int& aStatus) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMilliseconds);
  for (;;) {
    if (TryReap(aStatus)) return true;
    int slice = 10;
    if (aMilliseconds >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      // One last try catches a child that ended during the final sleep.
      if (left <= 0) return TryReap(aStatus);
      slice = static_cast<int>(std::min<long long>(left, 10));
    }
    if (fPidFd >= 0) {
      pollfd p{fPidFd, POLLIN, 0};
      ::poll(&p, 1, aMilliseconds < 0 ? -1 : slice);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
  }
}

bool TChildProcess::Reaped() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fReaped;
}

}  // namespace quillane
