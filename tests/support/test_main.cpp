#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  // The engine must never depend on the C locale: run the tests under the
  // machine's own.
  std::setlocale(LC_ALL, "");
  // No test may read or write the real user's folders (settings, crash
  // reports, fonts): every test process gets folders of its own.
  char pattern[] = "/tmp/quillane-test-XXXXXX";
  const char* sandbox = ::mkdtemp(pattern);
  if (sandbox != nullptr) {
    const std::string root = sandbox;
    std::filesystem::create_directories(root + "/config");
    std::filesystem::create_directories(root + "/data");
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    // Scratch files of ::testing::TempDir() too, so that two runs of one test
    // (two builds, two checkouts) never share a folder.
    ::setenv("TEST_TMPDIR", (root + "/").c_str(), 1);
    ::setenv("QUILLANE_MACHINE_REGISTRY", (root + "/machine-registry").c_str(), 1);
    ::setenv("QUILLANE_ERROR_ENDPOINT_HOST", "http://127.0.0.1:9", 0);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (sandbox != nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
  }
  return result;
}
