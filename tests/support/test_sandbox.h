// The sandbox every test process runs in: folders of its own for settings,
// data and scratch files, so that no test reads or writes the real user's.
#pragma once

#include <stdlib.h>

#include <clocale>
#include <filesystem>
#include <string>

namespace quillane::testing {

class TTestSandbox {
 public:
  TTestSandbox() {
    // The engine must never depend on the C locale: run the tests under the
    // machine's own.
    std::setlocale(LC_ALL, "");
    if (::mkdtemp(fRoot) == nullptr) {
      fRoot[0] = '\0';
      return;
    }
    const std::string root = fRoot;
    std::filesystem::create_directories(root + "/config");
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/cache");
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    // Scratch files of ::testing::TempDir() too, so that two runs of one test
    // (two builds, two checkouts) never share a folder.
    ::setenv("TEST_TMPDIR", (root + "/").c_str(), 1);
    ::setenv("QUILLANE_MACHINE_REGISTRY", (root + "/machine-registry").c_str(), 1);
    ::setenv("QUILLANE_ERROR_ENDPOINT_HOST", "http://127.0.0.1:9", 0);
    // The update check never reaches the real host from a test.
    ::setenv("QUILLANE_UPDATE_ENDPOINT_HOST", "http://127.0.0.1:9", 0);
  }
  ~TTestSandbox() {
    if (fRoot[0] == '\0') return;
    std::error_code ignored;
    std::filesystem::remove_all(fRoot, ignored);
  }
  // The sandbox's folder; empty when none could be made.
  std::string Root() const { return fRoot; }
  TTestSandbox(const TTestSandbox&) = delete;
  TTestSandbox& operator=(const TTestSandbox&) = delete;

 private:
  char fRoot[32] = "/tmp/quillane-test-XXXXXX";
};

}  // namespace quillane::testing
