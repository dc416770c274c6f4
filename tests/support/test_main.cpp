#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
  // The engine must never depend on the C locale: run the tests under one
  // whose decimal separator is not a full stop when the machine has it.
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
