#include "platform/process_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/temp_dir.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(SplitCommandLine, BlanksSeparateAndQuotesGroup) {
  struct Case {
    const char* Text;
    std::vector<std::string> Args;
  };
  const Case cases[] = {
      {"", {}},
      {"  ", {}},
      {"/SP- /SILENT  /NOICONS", {"/SP-", "/SILENT", "/NOICONS"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.Text), c.Args) << c.Text;
}

TEST(OpenWithDesktop, GoesThroughXdgOpenAndTheHook) {
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;
  SetLaunchHook([&](const std::string& aProgram, const std::vector<std::string>& aArgs) {
    calls.emplace_back(aProgram, aArgs);
    return true;
  });
  EXPECT_TRUE(OpenWithDesktop("https://example.org/?a=1&b=2"));
  EXPECT_FALSE(OpenWithDesktop(""));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "xdg-open");
  EXPECT_EQ(calls[0].second, std::vector<std::string>{"https://example.org/?a=1&b=2"});
  SetLaunchHook(nullptr);
}

// The child sees our environment and an empty input, and we get its exit
// status once it has ended; the hook answers in place of a start.
TEST(RunAndWait, WaitsForTheExitStatusWithOurEnvironment) {
  testing::TTempDir dir;
  ::setenv("QUILLANE_RUN_AND_WAIT", "passed", 1);
  int status = -1;
  const std::string out = dir / "out.txt";
  ASSERT_TRUE(RunAndWait("sh", {"-c", "read x; echo \"$QUILLANE_RUN_AND_WAIT $x\" > '" + out + "'; exit 3"}, status));
  EXPECT_EQ(status, 3);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "passed ");
  ::unsetenv("QUILLANE_RUN_AND_WAIT");
  EXPECT_FALSE(RunAndWait("quillane-no-such-program", {}, status));

  std::vector<std::string> seen;
  SetLaunchHook([&](const std::string& aProgram, const std::vector<std::string>& aArgs) {
    seen = aArgs;
    seen.insert(seen.begin(), aProgram);
    return false;
  });
  EXPECT_FALSE(RunAndWait("fc-cache", {"/x"}, status));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"fc-cache", "/x"}));
  SetLaunchHook(nullptr);
}

TEST(SpawnDetached, StartsProgramsWithoutWaiting) {
  testing::TTempDir dir;
  const std::string go = dir / "go";
  const std::string marker = dir / "ran";
  // The child cannot finish before the test lets it (or, should the spawn
  // wait for it, before its own 60 s are up): a spawn that returns with no
  // marker written did not wait, however slow the machine.
  const char* script =
      "i=0; while [ ! -e \"$0\" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done; touch \"$1\"";
  ASSERT_TRUE(SpawnDetached("/bin/sh", {"-c", script, go, marker}));
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::ofstream(go).put('x');
  for (int i = 0; i < 1200 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(SpawnDetached("quillane-no-such-program", {}));
  EXPECT_FALSE(SpawnDetached("", {}));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
