// The real-window tests start off-screen and run again, the test binary
// itself, on a real X display (Xvfb with Qt's xcb platform).
#pragma once

#include <unistd.h>

#include <string>

#include "support/test_support.h"

namespace quillane::testing {

// The output of this test binary run under xvfb-run with the tests aFilter
// selects (a gtest filter).
inline std::string RunUnderXvfb(const std::string& aFilter) {
  return testing_support::RunCommand(
      "xvfb-run -a -s '-screen 0 1920x1040x24' env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 /proc/" +
      std::to_string(::getpid()) + "/exe --gtest_filter=" + aFilter + " 2>&1");
}

}  // namespace quillane::testing
