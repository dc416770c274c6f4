// The thread manager describes threads and objects to an outside monitor:
// every registration or change of state is packed into one fixed-size record
// (TMonitorRecord) and handed to the send step. There is no monitor on this
// system, so the send step passes the record only to a test hook; the record
// layout, the object numbering and the shut-down step are kept all the same.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/threads/singleton.h"
#include "runtime/threads/thread_list.h"

namespace quillane {

class TThreadEx;

// 533 bytes, zero-filled, little-endian, packed:
//   0  4  zero
//   4  1  kind (TMonitorRecordKind)
//   5  4  object number (objects and wait states)
//   9  8  reference of the thread or object
//  17  4  thread id (threads and wait states)
//  21 256 name: a length byte and up to 255 characters of code page 1252
//         (wait states: the state text)
// 277 256 objects: the class name, in the same form
// 277  1  wait states: the thread state (TThreadExWaitState)
// 278  1  wait states: active flag
// 279  4  wait states: reference count
constexpr size_t kMonitorRecordSize = 533;
using TMonitorRecord = std::array<uint8_t, kMonitorRecordSize>;

enum class TMonitorRecordKind : uint8_t { mkThread = 0, mkObject = 1, mkWaitState = 2 };

class TThreadExManagerInstance : public TObjectEx {
  QUILLANE_CLASS(TThreadExManagerInstance, TObjectExClass)

 public:
  TThreadExManagerInstance() = default;

  // The next object number; the first is 1.
  uint32_t NextObjectId();
  // Hands the record to the monitor (here: to the test hook, if any).
  void SendMonitorRecord(const TMonitorRecord& aRecord);
  bool Running() const { return fRunning; }

  // Tests see every record the send step receives; an empty hook stops that.
  using TSendHook = std::function<void(const TMonitorRecord& aRecord)>;
  static void SetSendHook(TSendHook aHook);

 private:
  [[maybe_unused]] int32_t fSessionid = 0;  // never set: there is no monitor session
  std::atomic<int32_t> fLastObjectId{0};
  std::mutex fCriticalSection;
  bool fRunning = true;
};

// The class-level facade; the unit initializer frees the instance at
// shut-down (priority 1).
class TThreadManager : public TSingleton<TThreadExManagerInstance> {
  QUILLANE_CLASS(TThreadManager, TObjectExClass)

 public:
  // A thread of the run-time library, named "VCL Thread". A std::thread does
  // not tell other threads its kernel id: the id is given only when aThread
  // is the calling thread, and is 0 otherwise.
  static void RegisterThread(const std::thread& aThread);
  // The calling thread under aName, with pthread_self() as its reference.
  static void RegisterThread(const std::string& aName);
  static void RegisterThreadEx(const TThreadEx& aThread);
  // Gives aObject the next object number and returns it.
  static uint32_t RegisterObject(const TObjectEx* aObject, const std::string& aName);
  static void SetWaitState(uint32_t aObjectId, TThreadExWaitState aThreadState, const void* aObject, bool aActive,
                           const std::string& aState, int32_t aRefCount);
};

}  // namespace quillane
