/*
 * Holds a process-wide map from kernel thread id to that thread's last continuous flags, with one
 * mutex around every access. Setting the state also marks a thread_local object with the id, and
 * its destructor erases the entry; the two queries only read.
 */
#include "platform/keep_awake.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace quillane {

namespace {

struct Requests {
  std::mutex lock;
  std::map<uint32_t, TExecutionState> byThread;
};

// Never destroyed: threads end (and drop their requests) during shut-down too.
Requests& Global() {
  static Requests* const kRequests = new Requests;
  return *kRequests;
}

uint32_t OwnThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

// Drops the thread's request when the thread ends.
struct ThreadEnd {
  uint32_t id = 0;
  ~ThreadEnd() {
    if (id == 0) return;
    Requests& r = Global();
    std::lock_guard<std::mutex> guard(r.lock);
    r.byThread.erase(id);
  }
};
thread_local ThreadEnd tThreadEnd;

}  // namespace

TExecutionState TKeepAwake::SetThreadExecutionState(TExecutionState aFlags) {
  const uint32_t id = OwnThreadId();
  // Touching the thread_local here constructs it, so its destructor runs when this thread exits.
  tThreadEnd.id = id;
  Requests& r = Global();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byThread.find(id);
  const TExecutionState previous = it == r.byThread.end() ? 0 : it->second;
  // Passing esContinuous alone (0x80000000) overwrites the entry without the system bit, which
  // withdraws the request although the entry stays.
  if ((aFlags & esContinuous) != 0) r.byThread[id] = aFlags;
  return previous;
}

TExecutionState TKeepAwake::ThreadExecutionState(uint32_t aThreadId) {
  Requests& r = Global();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byThread.find(aThreadId);
  return it == r.byThread.end() ? 0 : it->second;
}

bool TKeepAwake::SystemRequired() {
  Requests& r = Global();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const auto& [id, state] : r.byThread)
    if ((state & esSystemRequired) != 0) return true;
  return false;
}

}  // namespace quillane
