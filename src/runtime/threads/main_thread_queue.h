// The one process-wide queue of synchronous calls onto the main thread.
// A worker's Synchronize queues its call and blocks until the main thread has
// run it; the main thread runs the queued calls in CheckSynchronize, both while
// it waits for a worker (TThreadEx::WaitFor) and, in the application, from its
// event loop after the wake-up callback told it that work is waiting.
#pragma once

#include <cstdint>
#include <functional>

namespace quillane {

using TThreadMethod = std::function<void()>;

// Runs aMethod on the main thread and returns when it has run. Called on the
// main thread it runs aMethod at once. An exception that aMethod raises is
// carried back and raised again in the calling thread.
void Synchronize(const TThreadMethod& aMethod);

// Runs the calls queued so far, in the order they were queued; when none is
// waiting, waits up to aTimeout milliseconds for one first. Returns True when
// it ran at least one. Only the main thread may drain the queue: a call from
// any other thread raises an Exception.
bool CheckSynchronize(uint32_t aTimeout = 0);

// Called on the queuing thread every time a call is queued, so that the main
// thread's event loop can post itself a wake-up and call CheckSynchronize.
// An empty function removes it.
void SetWakeMainThread(std::function<void()> aWakeUp);

}  // namespace quillane
