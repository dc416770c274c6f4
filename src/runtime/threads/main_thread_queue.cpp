#include "runtime/threads/main_thread_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "rtl/exception.h"
#include "rtl/format.h"
#include "runtime/threads/thread_list.h"

namespace quillane {

namespace {

struct TSyncRequest {
  const TThreadMethod* method = nullptr;
  std::exception_ptr error;
  bool done = false;
};

struct TSyncQueue {
  std::mutex lock;
  std::condition_variable queued;  // the main thread waits here for work
  std::condition_variable done;    // the workers wait here for their call
  std::deque<TSyncRequest*> requests;
  std::function<void()> wakeUp;
};

// Never destroyed, so that a worker that synchronises while the process ends
// still finds it.
TSyncQueue& Queue() {
  static TSyncQueue* const kQueue = new TSyncQueue;
  return *kQueue;
}

}  // namespace

void Synchronize(const TThreadMethod& aMethod) {
  if (CurrentThreadId() == MainThreadId()) {
    aMethod();
    return;
  }
  TSyncQueue& q = Queue();
  TSyncRequest request;
  request.method = &aMethod;
  std::function<void()> wakeUp;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.requests.push_back(&request);
    wakeUp = q.wakeUp;
  }
  q.queued.notify_all();
  if (wakeUp) wakeUp();
  {
    std::unique_lock<std::mutex> guard(q.lock);
    q.done.wait(guard, [&request] { return request.done; });
  }
  if (request.error) std::rethrow_exception(request.error);
}

bool CheckSynchronize(uint32_t aTimeout) {
  const uint32_t caller = CurrentThreadId();
  if (caller != MainThreadId())
    throw Exception(Format("CheckSynchronize called from thread $%x, which is NOT the main thread", {caller}));
  TSyncQueue& q = Queue();
  size_t count = 0;
  {
    std::unique_lock<std::mutex> guard(q.lock);
    if (q.requests.empty() && aTimeout > 0)
      q.queued.wait_for(guard, std::chrono::milliseconds(aTimeout), [&q] { return !q.requests.empty(); });
    count = q.requests.size();
  }
  // Only the calls queued so far run, so that a worker that queues again at
  // once cannot keep the main thread here. They are taken one at a time: a
  // call that itself drains the queue (a nested wait for another worker) runs
  // the ones still waiting instead of leaving them stuck behind it.
  bool ran = false;
  for (size_t i = 0; i < count; ++i) {
    TSyncRequest* request = nullptr;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.requests.empty()) break;
      request = q.requests.front();
      q.requests.pop_front();
    }
    std::exception_ptr error;
    try {
      (*request->method)();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> guard(q.lock);
      // Handed over whole: the worker alone holds the exception from here,
      // so it is also freed on the worker's side.
      request->error = std::move(error);
      request->done = true;
      // Notified under the lock: the worker may leave (and its request with
      // it) as soon as it sees done.
      q.done.notify_all();
    }
    ran = true;
  }
  return ran;
}

void SetWakeMainThread(std::function<void()> aWakeUp) {
  TSyncQueue& q = Queue();
  std::lock_guard<std::mutex> guard(q.lock);
  q.wakeUp = std::move(aWakeUp);
}

}  // namespace quillane
