// GCC 12 warns inside libstdc++'s <regex> that a moved std::function "may be
// used uninitialized" (-Wmaybe-uninitialized), a false positive of that
// version; only that warning of that compiler is silenced, for this file.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "runtime/threads/thread_list.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

const TThreadEx* FakeThread(uintptr_t n) { return reinterpret_cast<const TThreadEx*>(n); }

TEST(TThreadList, MainThreadEntryPrintsAsMain) {
  const TThreadObject* main = TThreadList::GetCurrentThreadObject();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->ThreadName, "Main");
  EXPECT_EQ(main->Thread, nullptr);
  std::vector<std::string> lines;
  TThreadList::Output(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("[0-9A-F]{8} : Main - Initializing \\(since "
                                                    "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}\\) : ")))
      << lines[0];
}

TEST(TThreadList, EntriesFollowAddsStatesAndBlocking) {
  uint32_t workerId = 0;
  const TThreadObject* fromWorker = reinterpret_cast<const TThreadObject*>(1);
  std::thread worker([&] {
    workerId = CurrentThreadId();
    fromWorker = TThreadList::GetCurrentThreadObject();
  });
  worker.join();
  EXPECT_EQ(fromWorker, nullptr);  // never registered

  TThreadList::AddThread(FakeThread(0x10), 77, "Worker");
  TThreadList::AddThread(FakeThread(0x10), 77, "Worker");  // still alive: one entry
  TThreadList::SetThreadState(12345, TThreadExWaitState::wsRunning, "nobody");
  TThreadList::SetThreadState(77, TThreadExWaitState::wsRunning, "busy");
  std::vector<std::string> lines;
  TThreadList::Output(lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("0000004D : Worker - Running (since "), std::string::npos);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 8), ") : busy");

  // A terminated entry of the same thread object makes room for a new one.
  TThreadList::SetThreadState(77, TThreadExWaitState::wsTerminated, "");
  TThreadList::AddThread(FakeThread(0x10), 77, "Worker again");
  lines.clear();
  TThreadList::Output(lines);
  ASSERT_EQ(lines.size(), 3u);

  TThreadList::SetThreadWaitState(true, "waiting for the disk");
  lines.clear();
  TThreadList::Output(lines);
  EXPECT_TRUE(std::regex_search(lines[0], std::regex(" : Main - Initializing \\(since [^)]*\\) :  - Blocked "
                                                     "\\(since [^)]*\\) : waiting for the disk$")))
      << lines[0];
  EXPECT_EQ(lines[1].find("Blocked"), std::string::npos);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
