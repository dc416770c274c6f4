// Orders the start and stop of the long-lived services: each service module
// registers one procedure with a priority; Initialize runs them in ascending
// priority, Finalize in descending priority.
#pragma once

#include <cstdint>

namespace quillane {

enum class TInitializerEvent : uint8_t { ieRegister, ieInitialize, ieFinalize };

using TInitializerProc = void (*)(TInitializerEvent aEvent);

class TUnitInitializer {
 public:
  enum TState : uint8_t {
    stRegistering = 0,
    stRegistrationClosed = 1,
    stInitializing = 2,
    stInitialized = 3,
    stFinalizing = 4,
    stFinalized = 5
  };

  static void Register(TInitializerProc aInitializerProc, int32_t aPriority);
  static void RegisterDone();
  static void Initialize();
  static void Finalize();
  static TState State();
};

// Calls aProc with ieRegister once, during static initialisation of the
// module that defines the variable: the module start-up of a service.
struct TUnitRegistration {
  explicit TUnitRegistration(TInitializerProc aProc) { aProc(TInitializerEvent::ieRegister); }
};

}  // namespace quillane
