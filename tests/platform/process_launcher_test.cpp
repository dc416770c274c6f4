#include "platform/process_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/temp_dir.h"

namespace quillane {
namespace {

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

TEST(SpawnDetached, StartsProgramsWithoutWaiting) {
  testing::TTempDir dir;
  const std::string marker = dir / "ran";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(SpawnDetached("/bin/sh", {"-c", "sleep 0.3; touch \"$0\"", marker}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_FALSE(SpawnDetached("quillane-no-such-program", {}));
  EXPECT_FALSE(SpawnDetached("", {}));
}

}  // namespace
}  // namespace quillane
