/*
 * Runs the GoogleTest tests within one sandbox.
 */
#include <gtest/gtest.h>

#include "support/test_sandbox.h"

int main(int argc, char** argv) {
  // Must outlive the tests: its destructor deletes their folders.
  const quillane::testing::TTestSandbox sandbox;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
