#include "runtime/threads/unit_initializer.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "rtl/exception.h"

namespace quillane {

namespace {

struct TInitializerEntry {
  int32_t fPriority = 0;
  TInitializerProc fProc = nullptr;
};

struct InitializerState {
  std::vector<TInitializerEntry> entries;
  uint8_t state = TUnitInitializer::stRegistering;
};

// Created at first use, so it exists before any module registers, and never
// destroyed, so a late caller during shut-down still finds it.
InitializerState& Global() {
  static InitializerState* const kState = new InitializerState;
  return *kState;
}

// The module-end check. A throwing static destructor would end the process,
// so a program that initialised but never finalised is reported on standard
// error instead.
struct ModuleEnd {
  ~ModuleEnd() {
    InitializerState& s = Global();
    if (s.state == TUnitInitializer::stFinalized) {
      s.entries.clear();
    } else if (s.state != TUnitInitializer::stRegistering && s.state != TUnitInitializer::stRegistrationClosed) {
      // Started services were never stopped. (A run that never initialised
      // has nothing to stop and ends quietly.)
      std::fputs("TUnitInitializer.Destroy : State != finalized\n", stderr);
    }
  }
};
ModuleEnd gModuleEnd;

}  // namespace

void TUnitInitializer::Register(TInitializerProc aInitializerProc, int32_t aPriority) {
  InitializerState& s = Global();
  if (s.state != stRegistering)
    throw Exception("TUnitInitializer.RegisterFinalizer : You are too late, register process already completed!\"");
  s.entries.push_back({aPriority, aInitializerProc});
}

void TUnitInitializer::RegisterDone() {
  InitializerState& s = Global();
  if (s.state != stRegistering) throw Exception("TUnitInitializer.RegisterDone : Invalid State Change!\"");
  s.state = stRegistrationClosed;
}

void TUnitInitializer::Initialize() {
  InitializerState& s = Global();
  if (s.state != stRegistering && s.state != stRegistrationClosed)
    throw Exception("TUnitInitializer.Initialize : Already initialized!\"");
  s.state = stInitializing;
  std::stable_sort(s.entries.begin(), s.entries.end(),
                   [](const TInitializerEntry& a, const TInitializerEntry& b) { return a.fPriority < b.fPriority; });
  for (const TInitializerEntry& e : s.entries) {
    try {
      e.fProc(TInitializerEvent::ieInitialize);
    } catch (...) {
      // A failing service stays unstarted; the others still run.
    }
  }
  s.state = stInitialized;
}

void TUnitInitializer::Finalize() {
  InitializerState& s = Global();
  if (s.state != stInitialized) throw Exception("TUnitInitializer.Finalize : State != initialized!");
  s.state = stFinalizing;
  for (auto it = s.entries.rbegin(); it != s.entries.rend(); ++it) {
    try {
      it->fProc(TInitializerEvent::ieFinalize);
    } catch (...) {
    }
  }
  s.state = stFinalized;
}

TUnitInitializer::TState TUnitInitializer::State() { return static_cast<TState>(Global().state); }

}  // namespace quillane
