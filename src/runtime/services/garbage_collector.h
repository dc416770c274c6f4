// The deferred-free collector: the font engine hands over objects it no
// longer needs but that may still be referenced for a moment, and the
// collector frees them later, in bulk, on a thread of its own. It is a
// singleton created at the first hand-over; the unit initializer frees it at
// shut-down (priority 4), which frees everything still pending. A hand-over
// after that raises the singleton's "You are too late, as I'm already
// gone..." (the object is then freed at once on the caller's thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "runtime/threads/singleton.h"
#include "runtime/threads/thread_ex.h"

namespace quillane {

// One object handed over, with the way to free it. An empty one (an absent
// object) is ignored when it is freed.
class TCollectedObject {
 public:
  TCollectedObject() = default;
  TCollectedObject(std::nullptr_t) {}
  template <class T>
  explicit TCollectedObject(T* aObject) : fObject(aObject), fDelete(aObject != nullptr ? &DeleteAs<T> : nullptr) {}
  template <class T>
  explicit TCollectedObject(std::unique_ptr<T> aObject) : TCollectedObject(aObject.release()) {}
  TCollectedObject(TCollectedObject&& aOther) noexcept
      : fObject(std::exchange(aOther.fObject, nullptr)), fDelete(std::exchange(aOther.fDelete, nullptr)) {}
  TCollectedObject& operator=(TCollectedObject&& aOther) noexcept;
  TCollectedObject(const TCollectedObject&) = delete;
  TCollectedObject& operator=(const TCollectedObject&) = delete;
  // Frees an object still held; whatever its destructor raises is dropped.
  ~TCollectedObject();

  bool Assigned() const { return fObject != nullptr; }
  // Frees the object now (and holds nothing afterwards); an exception of its
  // destructor passes on.
  void Free();

 private:
  template <class T>
  static void DeleteAs(void* aObject) {
    delete static_cast<T*>(aObject);
  }

  void* fObject = nullptr;
  void (*fDelete)(void*) = nullptr;
};

using TCollectedList = std::vector<TCollectedObject>;

class TGarbageCollectorInstanceClass : public TThreadExClass {
 public:
  using TThreadExClass::TThreadExClass;
  uint32_t GetLogTag() const override { return 0; }
};

class TGarbageCollectorInstance final : public TThreadEx {
  QUILLANE_CLASS(TGarbageCollectorInstance, TGarbageCollectorInstanceClass)

 public:
  // Starts the collector's thread, named after the class.
  TGarbageCollectorInstance();
  // Frees everything pending, waits for the batch under way, ends the thread.
  ~TGarbageCollectorInstance() override;

  // Queues the object, or frees it at once when the collector is not active
  // or its thread has been terminated.
  void Collect(TCollectedObject aObject);
  // The same for every object of the list, in list order; the list is left
  // empty and stays with the caller.
  void CollectList(TCollectedList& aList);
  // Objects pending or a batch being freed.
  bool IsBusy();
  bool Active();
  // False frees everything pending at once and waits until the batch under
  // way is done; while inactive, hand-overs are freed at once.
  void SetActive(bool aValue);
  void LogResults();

 protected:
  void Execute() override;
  void Terminating() override;

 private:
  // Frees one object; an Exception its destructor raises becomes a crash
  // report and goes no further, any other exception passes on.
  void FreeObject(TCollectedObject& aObject);
  void FreeAll();

  std::atomic<uint32_t> fTotal{0};
  std::atomic<int64_t> fMax{0};
  TCollectedList fGarbage;
  std::mutex fCriticalSection;
  std::unique_ptr<TEvent> fEventObject;
  bool fActive = true;
  int32_t fWorkLoad = 0;
};

// The class-level facade; each call asks the singleton for the instance,
// creating it and starting its thread at first use.
class TGarbageCollector : public TSingleton<TGarbageCollectorInstance> {
  QUILLANE_CLASS(TGarbageCollector, TObjectExClass)

 public:
  // The caller gives the object up in every case (also when this raises).
  static void Collect(TCollectedObject aObject);
  template <class T>
  static void Collect(T* aObject) {
    Collect(TCollectedObject(aObject));
  }
  template <class T>
  static void Collect(std::unique_ptr<T> aObject) {
    Collect(TCollectedObject(std::move(aObject)));
  }
  // The list's objects are handed over and the list is emptied.
  static void CollectList(TCollectedList& aList);
  template <class T>
  static void CollectList(std::vector<T*>& aList) {
    TCollectedList list;
    list.reserve(aList.size());
    for (T* object : aList) list.emplace_back(object);
    aList.clear();
    CollectList(list);
  }
  template <class T>
  static void CollectList(std::vector<std::unique_ptr<T>>& aList) {
    TCollectedList list;
    list.reserve(aList.size());
    for (std::unique_ptr<T>& object : aList) list.emplace_back(std::move(object));
    aList.clear();
    CollectList(list);
  }
  static void LogResults();
};

}  // namespace quillane
