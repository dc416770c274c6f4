/*
 * Checks that registered steps run by ascending priority at Initialize and in reverse at Finalize,
 * and that calls in the wrong state are refused with a message. The steps write their digit and a
 * sign into a shared list, which the first test compares at the end.
 */
#include "runtime/threads/unit_initializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/exception.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::vector<std::string> gCalls;

void Record(const char* who, TInitializerEvent e) {
  gCalls.push_back(std::string(who) + (e == TInitializerEvent::ieInitialize ? "+" : "-"));
}
void Step9(TInitializerEvent e) { Record("9", e); }
void Step0(TInitializerEvent e) { Record("0", e); }
void Step6(TInitializerEvent e) {
  // Recorded before the throw, so the list shows that the failing step was reached both times.
  Record("6", e);
  throw Exception("failing service");
}

// Takes a plain function pointer, so the lambdas passed to it cannot capture anything.
std::string MessageOf(void (*call)()) {
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

TEST(TUnitInitializer, RunsByPriorityAndSurvivesFailingSteps) {
  // Registered out of order on purpose: 9, 0, 6 must run as 0, 6, 9.
  TUnitInitializer::Register(&Step9, 9);
  TUnitInitializer::Register(&Step0, 0);
  TUnitInitializer::Register(&Step6, 6);
  // The refused Finalize leaves the state usable, as the Initialize that follows succeeds.
  EXPECT_EQ(MessageOf([] { TUnitInitializer::Finalize(); }), "TUnitInitializer.Finalize : State != initialized!");
  TUnitInitializer::Initialize();
  EXPECT_EQ(TUnitInitializer::State(), TUnitInitializer::stInitialized);
  EXPECT_EQ(MessageOf([] { TUnitInitializer::Initialize(); }), "TUnitInitializer.Initialize : Already initialized!\"");
  EXPECT_EQ(MessageOf([] { TUnitInitializer::Register(&Step0, 1); }),
            "TUnitInitializer.RegisterFinalizer : You are too late, register process already completed!\"");
  EXPECT_EQ(MessageOf([] { TUnitInitializer::RegisterDone(); }),
            "TUnitInitializer.RegisterDone : Invalid State Change!\"");
  TUnitInitializer::Finalize();
  EXPECT_EQ(TUnitInitializer::State(), TUnitInitializer::stFinalized);
  // Step 6 throws in both directions, yet 9 still starts after it and 0 still finishes after it.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"0+", "6+", "9+", "9-", "6-", "0-"}));
}

TEST(TUnitInitializer, InitializeIsAllowedAfterRegistrationClosed) {
  // Closes registration by hand, where the test above goes straight from Register to Initialize;
  // both ways must reach stInitialized.
  TUnitInitializer::RegisterDone();
  TUnitInitializer::Initialize();
  EXPECT_EQ(TUnitInitializer::State(), TUnitInitializer::stInitialized);
  TUnitInitializer::Finalize();
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
