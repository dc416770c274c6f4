// TSingleton<T>: one lazily created instance of T under its own re-entrant
// lock, with a state machine that turns every use before, during and after
// its life into a defined result or a named error. A service derives a facade
// class from its instantiation and forwards its class-level calls to Instance().
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/threads/object_ex.h"

namespace quillane {

enum class TSingletonState : uint8_t { ssNone = 0, ssCreating = 1, ssAlive = 2, ssFreeing = 3, ssFreed = 4 };

template <class T>
class TSingleton : public TObjectEx {
  QUILLANE_CLASS(TSingleton, TObjectExClass)

 public:
  static T* Instance() {
    Slot& s = GetSlot();
    CheckNotGone(s.state.load(std::memory_order_acquire));
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.instance == nullptr) {
      const TSingletonState st = s.state.load(std::memory_order_acquire);
      // Looked at again under the lock: a FreeInstance that ran on another
      // thread since the first look must not be followed by a new instance.
      CheckNotGone(st);
      if (st == TSingletonState::ssCreating) Class().RaiseError("It's me again, so big problem here...");
      s.state.store(TSingletonState::ssCreating, std::memory_order_release);
      s.instance = new T();
      s.state.store(TSingletonState::ssAlive, std::memory_order_release);
    }
    return s.instance;
  }

  static void FreeInstance() {
    Slot& s = GetSlot();
    if (!s.alive.exchange(false)) throw Exception("This singleton has already been freed!");
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.state.load() == TSingletonState::ssFreed) return;
    if (s.instance == nullptr) {
      // Never asked for: closed for good all the same, so that no service can
      // come to life after shut-down.
      s.state.store(TSingletonState::ssFreed, std::memory_order_release);
      return;
    }
    s.state.store(TSingletonState::ssFreeing, std::memory_order_release);
    T* doomed = s.instance;
    struct Finish {
      Slot& slot;
      ~Finish() {
        slot.instance = nullptr;
        slot.state.store(TSingletonState::ssFreed, std::memory_order_release);
      }
    } finish{s};
    delete doomed;
  }

  static TSingletonState State() { return GetSlot().state.load(); }
  static bool Assigned() { return GetSlot().instance != nullptr; }

 private:
  struct Slot {
    std::recursive_mutex lock;
    T* instance = nullptr;
    std::atomic<TSingletonState> state{TSingletonState::ssNone};
    std::atomic<bool> alive{true};
  };

  // The instantiation's module end: frees the instance when nothing did.
  struct ModuleEnd {
    ~ModuleEnd() {
      Slot& s = *SlotPtr();
      if (s.alive.load()) {
        try {
          FreeInstance();
        } catch (...) {
        }
      }
    }
  };

  static Slot* SlotPtr() {
    static Slot* const kSlot = new Slot;  // never destroyed: reachable during shut-down
    return kSlot;
  }

  static Slot& GetSlot() {
    static ModuleEnd moduleEnd;
    return *SlotPtr();
  }

  static void CheckNotGone(TSingletonState st) {
    if (st == TSingletonState::ssFreeing) Class().RaiseError("It is not wise to talk to me while I'm moving out of here!");
    if (st == TSingletonState::ssFreed) Class().RaiseError("You are too late, as I'm already gone...");
  }
};

}  // namespace quillane
