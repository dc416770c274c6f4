/*
 * Packs descriptions of threads, objects and wait states into fixed-size records and passes them
 * to an optional hook. Each facade method fills a temporary record writer, whose Send goes through
 * the manager instance. The instance lets one record through at a time, while the hook sits behind
 * a separate lock outside the instance. An object's number comes from RegisterObject and is what a
 * caller passes to SetWaitState later.
 */
#include "runtime/diagnostics/thread_manager.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "rtl/code_page_1252.h"
#include "runtime/threads/thread_ex.h"
#include "runtime/threads/unit_initializer.h"

namespace quillane {

namespace {

void ThreadManagerStep(TInitializerEvent aEvent) {
  switch (aEvent) {
    case TInitializerEvent::ieRegister:
      TUnitInitializer::Register(&ThreadManagerStep, 1);
      break;
    case TInitializerEvent::ieInitialize:
      break;
    case TInitializerEvent::ieFinalize:
      TThreadManager::FreeInstance();
      break;
  }
}
const TUnitRegistration gThreadManagerRegistration(&ThreadManagerStep);

// Allocated on first use and not deleted, so the lock still exists if a record is sent while
// static objects are being destroyed. The hook below is kept the same way.
std::mutex& HookLock() {
  static std::mutex* const kLock = new std::mutex;
  return *kLock;
}
TThreadExManagerInstance::TSendHook& Hook() {
  static auto* const kHook = new TThreadExManagerInstance::TSendHook;
  return *kHook;
}

constexpr size_t kKind = 4;
constexpr size_t kObjectId = 5;
constexpr size_t kReference = 9;
constexpr size_t kThreadId = 17;
constexpr size_t kName = 21;
// The name takes 1 length byte and 255 characters, so the next field starts at 21 + 256 = 277.
// Objects and wait states use this place differently, so one record can carry a class name or a
// thread state, not both.
constexpr size_t kClassName = 277;
constexpr size_t kThreadState = 277;
constexpr size_t kActive = 278;
constexpr size_t kRefCount = 279;

// A zero-filled record of one kind, filled field by field.
class TRecordWriter {
 public:
  explicit TRecordWriter(TMonitorRecordKind aKind) { fRecord[kKind] = static_cast<uint8_t>(aKind); }

  // Writes the lowest byte first: 0x1234 in 4 bytes becomes 34 12 00 00. The array access is
  // unchecked, so aOffset + aSize must not exceed 533, and aSize must not exceed 8.
  TRecordWriter& Put(size_t aOffset, uint64_t aValue, size_t aSize) {
    for (size_t i = 0; i < aSize; ++i) fRecord[aOffset + i] = static_cast<uint8_t>(aValue >> (8 * i));
    return *this;
  }
  TRecordWriter& Reference(const void* aReference) {
    return Put(kReference, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(aReference)), 8);
  }
  // A length byte and at most 255 characters of code page 1252.
  TRecordWriter& Text(size_t aOffset, const std::string& aUtf8) {
    const std::string bytes = Utf8ToCp1252(aUtf8);
    // The limit applies to the converted bytes, not to the UTF-8 input: 300 bytes are cut to 255,
    // which is the most the length byte can hold. For a shorter text the rest of the field stays
    // zero.
    const size_t length = std::min<size_t>(bytes.size(), 255);
    fRecord[aOffset] = static_cast<uint8_t>(length);
    std::copy_n(bytes.begin(), length, fRecord.begin() + static_cast<std::ptrdiff_t>(aOffset + 1));
    return *this;
  }
  void Send() const { TThreadManager::Instance()->SendMonitorRecord(fRecord); }

 private:
  TMonitorRecord fRecord{};
};

}  // namespace

// Nothing calls the thread manager; the build names this symbol as undefined
// for every program that links the runtime, so that its shut-down step is
// registered all the same.
extern "C" void QuillaneLinkThreadManager() {}

// ---- TThreadExManagerInstance

uint32_t TThreadExManagerInstance::NextObjectId() { return static_cast<uint32_t>(++fLastObjectId); }

// fCriticalSection is held while the hook runs, so records reach it one after another. A hook must
// not send a record itself, because this mutex is not recursive.
void TThreadExManagerInstance::SendMonitorRecord(const TMonitorRecord& aRecord) {
  std::lock_guard<std::mutex> guard(fCriticalSection);
  TSendHook hook;
  {
    std::lock_guard<std::mutex> hookGuard(HookLock());
    // Copied so that the hook runs without HookLock and may call SetSendHook. A replacement counts
    // from the next record on.
    hook = Hook();
  }
  if (hook) hook(aRecord);
}

void TThreadExManagerInstance::SetSendHook(TSendHook aHook) {
  std::lock_guard<std::mutex> guard(HookLock());
  Hook() = std::move(aHook);
}

// ---- TThreadManager

void TThreadManager::RegisterThread(const std::thread& aThread) {
  const uint32_t id = aThread.get_id() == std::this_thread::get_id() ? CurrentThreadId() : 0;
  // The address serves only as an identity for the record. The temporary writer lives until the
  // end of the statement, so Send can close the chain.
  TRecordWriter(TMonitorRecordKind::mkThread).Put(kThreadId, id, 4).Reference(&aThread).Text(kName, "VCL Thread").Send();
}

void TThreadManager::RegisterThread(const std::string& aName) {
  TRecordWriter(TMonitorRecordKind::mkThread)
      .Put(kThreadId, CurrentThreadId(), 4)
      .Put(kReference, static_cast<uint64_t>(::pthread_self()), 8)
      .Text(kName, aName)
      .Send();
}

void TThreadManager::RegisterThreadEx(const TThreadEx& aThread) {
  // The id comes from aThread and not from the caller, so one thread can register another.
  TRecordWriter(TMonitorRecordKind::mkThread)
      .Put(kThreadId, aThread.ThreadId(), 4)
      .Reference(&aThread)
      .Text(kName, aThread.Name())
      .Send();
}

uint32_t TThreadManager::RegisterObject(const TObjectEx* aObject, const std::string& aName) {
  // The counter is atomic, so concurrent calls get different numbers. Sending is a separate step,
  // and records may therefore arrive out of numerical order.
  const uint32_t id = Instance()->NextObjectId();
  TRecordWriter(TMonitorRecordKind::mkObject)
      .Put(kObjectId, id, 4)
      .Reference(aObject)
      .Text(kName, aName)
      .Text(kClassName, aObject != nullptr ? aObject->ClassName() : "")
      .Send();
  return id;
}

void TThreadManager::SetWaitState(uint32_t aObjectId, TThreadExWaitState aThreadState, const void* aObject,
                                  bool aActive, const std::string& aState, int32_t aRefCount) {
  // The state is recorded for the calling thread. A reference count of -1 is written as FF FF FF
  // FF, so a reader has to take the field as signed.
  TRecordWriter(TMonitorRecordKind::mkWaitState)
      .Put(kObjectId, aObjectId, 4)
      .Reference(aObject)
      .Put(kThreadId, CurrentThreadId(), 4)
      .Text(kName, aState)
      .Put(kThreadState, static_cast<uint8_t>(aThreadState), 1)
      .Put(kActive, aActive ? 1 : 0, 1)
      .Put(kRefCount, static_cast<uint32_t>(aRefCount), 4)
      .Send();
}

}  // namespace quillane
