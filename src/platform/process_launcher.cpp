/*
 * Starts child processes through posix_spawnp and reduces the way they end to one number.
 * SpawnDetached and RunAndWait first take a copy of the launch hook; when it is set they call it
 * and start nothing, otherwise both go through Spawn. A detached child is reaped by a background
 * thread, a waited-for one by the calling thread. OpenWithDesktop goes through SpawnDetached and
 * so obeys the hook as well, while SplitCommandLine touches no shared state.
 */
#include "platform/process_launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace quillane {

namespace {

// Created on first use and never destroyed, as is the hook below, so both can still be used while
// static objects are being destroyed at exit.
std::mutex& HookLock() {
  static std::mutex* const kLock = new std::mutex;
  return *kLock;
}
TLaunchHook& Hook() {
  static TLaunchHook* const kHook = new TLaunchHook;
  return *kHook;
}

// Starts aProgram with the process environment and its input from /dev/null;
// aDetached gives it a session of its own. 0 or an errno value.
int Spawn(const std::string& aProgram, const std::vector<std::string>& aArgs, bool aDetached, pid_t& aPid) {
  if (aProgram.empty()) return ENOENT;
  std::vector<std::string> argv;
  argv.reserve(aArgs.size() + 1);
  argv.push_back(aProgram);
  argv.insert(argv.end(), aArgs.begin(), aArgs.end());
  // posix_spawnp takes a null-ended array of writable char pointers. They point into the strings
  // of argv, which must stay unchanged until the call returns.
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return rc;
  rc = posix_spawnattr_init(&attr);
  if (rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return rc;
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A session of its own: the child outlives us and ignores our terminal.
  if (aDetached) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  rc = posix_spawnp(&aPid, aProgram.c_str(), &actions, &attr, raw.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// Exit code 3 gives 3, an end by signal 9 gives 128 + 9 = 137, and a failed waitpid gives -1.
int WaitForExit(pid_t aPid) {
  int status = 0;
  while (::waitpid(aPid, &status, 0) < 0) {
    // A signal can interrupt the wait while the child is still unreaped, so only EINTR asks again.
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool RealSpawn(const std::string& aProgram, const std::vector<std::string>& aArgs) {
  pid_t pid = 0;
  if (Spawn(aProgram, aArgs, true, pid) != 0) return false;
  // Reap the child whenever it ends, without keeping the caller waiting.
  try {
    std::thread([pid] { WaitForExit(pid); }).detach();
  } catch (...) {
    // Without a thread the child stays a zombie until we end: harmless.
  }
  return true;
}

// Returns a copy, so that the hook runs outside the lock and may itself call SetLaunchHook without
// a deadlock.
TLaunchHook CurrentHook() {
  std::lock_guard<std::mutex> guard(HookLock());
  return Hook();
}

}  // namespace

void SetLaunchHook(TLaunchHook aHook) {
  std::lock_guard<std::mutex> guard(HookLock());
  Hook() = std::move(aHook);
}

bool SpawnDetached(const std::string& aProgram, const std::vector<std::string>& aArgs) {
  if (TLaunchHook hook = CurrentHook()) return hook(aProgram, aArgs);
  return RealSpawn(aProgram, aArgs);
}

bool RunAndWait(const std::string& aProgram, const std::vector<std::string>& aArgs, int& aExitStatus) {
  aExitStatus = -1;
  if (TLaunchHook hook = CurrentHook()) {
    const bool started = hook(aProgram, aArgs);
    aExitStatus = started ? 0 : 1;
    return started;
  }
  pid_t pid = 0;
  if (Spawn(aProgram, aArgs, false, pid) != 0) return false;
  aExitStatus = WaitForExit(pid);
  return true;
}

bool OpenWithDesktop(const std::string& aTarget) {
  if (aTarget.empty()) return false;
  return SpawnDetached("xdg-open", {aTarget});
}

// The text a "b ""c""" d gives three arguments: a, then b "c" with its blank and quotes, then d.
// The flag inArg is kept apart from current so that "" yields an empty argument, while a run of
// blanks yields none. A quote left open runs to the end of the text.
std::vector<std::string> SplitCommandLine(const std::string& aText) {
  std::vector<std::string> result;
  std::string current;
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < aText.size(); ++i) {
    const char c = aText[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < aText.size() && aText[i + 1] == '"') {
          current += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        current += c;
      }
    } else if (c == '"') {
      quoted = true;
      inArg = true;
    } else if (c == ' ' || c == '\t') {
      if (inArg) {
        result.push_back(current);
        current.clear();
        inArg = false;
      }
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg) result.push_back(current);
  return result;
}

}  // namespace quillane
