/*
 * Exercises the static TExceptionHandler: its lists of info and lock items, the messages it shows
 * and the crash reports it writes. Display tests install a hook that collects texts in a local
 * vector and remove the hook before that vector goes out of scope. Crash tests run the fatal body
 * in a forked child through RunChild, and the parent then reads the report from the folder that
 * was set up before the fork. The item lists are static, so the expected sizes and counters hold
 * only in a process where no earlier test has added items.
 */
#include "runtime/diagnostics/exception_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "crash_report_test_support.h"
#include "rtl/exception.h"
#include "runtime/threads/main_thread_queue.h"
#include "runtime/threads/thread_list.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::HasLine;
using testing::HasLineStarting;
using testing::TCrashReportFolder;

TEST(TExceptionHandler, StoreInfoMatchesNamesExactly) {
  TExceptionHandler::StoreInfo("RetrieveOutlines", "CFF");
  TExceptionHandler::StoreInfo("RetrieveOutlines", "GLYF");
  TExceptionHandler::StoreInfo("retrieveoutlines", "other case");
  TExceptionHandler::StoreInfoAlways("RetrieveOutlines", "always");
  // Names are compared with regard to case. The two calls for the first name share one item with
  // counter 2 and the latest value, while the lower-case name and the StoreInfoAlways call add one
  // item each, which makes 3.
  const auto items = TExceptionHandler::InfoItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Name(), "RetrieveOutlines");
  EXPECT_EQ(items[0].Value(), "GLYF");
  EXPECT_EQ(items[0].Counter(), 2u);
  EXPECT_GE(items[0].Modified(), items[0].Created());
  EXPECT_EQ(items[1].Name(), "retrieveoutlines");
  EXPECT_EQ(items[1].Counter(), 1u);
  EXPECT_EQ(items[2].Value(), "always");
  // StoreInfo changes the first item of the name, never a later one.
  TExceptionHandler::StoreInfo("RetrieveOutlines", "third");
  EXPECT_EQ(TExceptionHandler::InfoItems()[0].Counter(), 3u);
  EXPECT_EQ(TExceptionHandler::InfoItems()[2].Value(), "always");
}

TEST(TExceptionHandler, EndDBLockMarksTheLatestLockOfTheCallingThread) {
  TExceptionHandler::BeginDBLock("db", false);
  TExceptionHandler::BeginDBLock("db", true);
  std::thread([] { TExceptionHandler::BeginDBLock("shared", false); }).join();
  EXPECT_FALSE(TExceptionHandler::EndDBLock("shared"));  // another thread's lock
  EXPECT_FALSE(TExceptionHandler::EndDBLock("unknown"));
  // Two locks named "db" are open on this thread. The later one, items[1] with full access, is
  // marked first, and the earlier one stays unmarked until the next successful call.
  EXPECT_TRUE(TExceptionHandler::EndDBLock("db"));
  auto items = TExceptionHandler::DBLockItems();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FALSE(items[0].MarkedForDeletion());
  EXPECT_TRUE(items[1].MarkedForDeletion());
  EXPECT_TRUE(items[1].FullAccess());
  EXPECT_FALSE(items[1].CanBeDeleted());  // for one second after its end
  EXPECT_TRUE(TExceptionHandler::EndDBLock("db"));
  // Both locks of this name are marked by now, so a third call finds nothing left to end.
  EXPECT_FALSE(TExceptionHandler::EndDBLock("db"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1050));
  // The next walk frees the ended locks whose time has passed.
  EXPECT_FALSE(TExceptionHandler::EndDBLock("unknown"));
  items = TExceptionHandler::DBLockItems();
  // The lock of the joined thread was never ended, so it outlives both the walk and its own
  // thread.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name(), "shared");
}

TEST(TExceptionHandler, TrackItems) {
  TTrackItem item("Export");
  // The lock's name goes in front of the item's own name, joined by " --<> ".
  item.AddLockInfo("FontLock");
  EXPECT_EQ(item.Name(), "FontLock --<> Export");
  EXPECT_EQ(item.ThreadId(), CurrentThreadId());
  // InLock selects the shorter wait before removal, so the same 60 ms pause that is enough for
  // this item is too short for the second one.
  item.InLock();
  item.MarkForDeletion();
  EXPECT_FALSE(item.CanBeDeleted());
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(item.CanBeDeleted());  // 50 ms inside a lock
  TTrackItem outside("Other");
  outside.MarkForDeletion();
  // sleep_for may take longer than asked. The check below holds as long as the pause ends before
  // the 200 ms are over.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_FALSE(outside.CanBeDeleted());  // 200 ms outside
  EXPECT_TRUE(testing::WildMatch(item.TouchedToString(), testing::kTimePattern));
}

TEST(TExceptionHandler, ShowErrorOnlyForTheMainThread) {
  std::vector<std::string> shown;
  TExceptionHandler::SetDisplayHook([&](const std::string& aMessage) { shown.push_back(aMessage); });
  // Only the call that passes the main thread's id reaches the hook. An id that differs by one is
  // enough to drop the text, and so is a worker passing its own.
  TExceptionHandler::ShowError("main", MainThreadId());
  TExceptionHandler::ShowError("worker", MainThreadId() + 1);
  std::thread([] { TExceptionHandler::ShowError("from worker", CurrentThreadId()); }).join();
  EXPECT_EQ(shown, std::vector<std::string>{"main"});
  TExceptionHandler::SetDisplayHook(nullptr);
  TExceptionHandler::ShowError("nobody listens", MainThreadId());  // no hook: nothing happens
}

TEST(TExceptionHandler, MessagesFromThreadsOpenOneBoxAtATime) {
  std::vector<std::string> shown;
  TExceptionHandler::SetDisplayHook([&](const std::string& aMessage) {
    shown.push_back(aMessage);
    // A modal box keeps serving the queue: a message arriving now is dropped.
    if (shown.size() == 1) {
      // This runs inside the hook, so the first box still counts as open. The size check keeps it
      // to the first call.
      TExceptionHandler::ShowMessageInThread("while open");
      // Serving the queue for 500 ms gives a message that was queued by mistake the time to
      // surface, which would add a second entry to shown.
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (std::chrono::steady_clock::now() < end) CheckSynchronize(20);
    }
  });
  TExceptionHandler::ShowMessageInThread("first");
  TExceptionHandler::ShowMessageInThread("second");  // overwrites the waiting text
  // The calls above only leave their text waiting; the hook runs from CheckSynchronize. The loop
  // stops at the first 50 ms wait in which nothing ran, and after 40 rounds at the latest.
  for (int i = 0; i < 40 && CheckSynchronize(50); ++i) {
  }
  EXPECT_EQ(shown, std::vector<std::string>{"second"});

  shown.clear();
  // Dropping a message while a box is open must not block later ones: once the box has closed, a
  // new message opens the next.
  TExceptionHandler::ShowMessageInThread("later");
  EXPECT_TRUE(CheckSynchronize(2000));
  EXPECT_EQ(shown, std::vector<std::string>{"later"});
  TExceptionHandler::SetDisplayHook(nullptr);
}

// Has the right signature but another address, which is enough for CheckCorrectExceptionHandlers
// to refuse it.
void OtherEvent(const std::exception&) {}

TEST(TExceptionHandler, ApplicationExceptionEvent) {
  TCrashReportFolder folder;
  EXPECT_EQ(TExceptionHandler::ApplicationOnException(), &TExceptionHandler::ApplicationException);
  EXPECT_NO_THROW(TExceptionHandler::CheckCorrectExceptionHandlers());
  TExceptionHandler::SetApplicationOnException(&OtherEvent);
  try {
    TExceptionHandler::CheckCorrectExceptionHandlers();
    // ADD_FAILURE, unlike FAIL, does not return from the test, so ReInit below still puts the
    // handler back.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Application.OnException is not set correclty for our ExceptionHandler!");
  }
  TExceptionHandler::ReInit();
  EXPECT_NO_THROW(TExceptionHandler::CheckCorrectExceptionHandlers());

  std::vector<std::string> shown;
  TExceptionHandler::SetDisplayHook([&](const std::string& aMessage) { shown.push_back(aMessage); });
  // The exception is passed to the handler directly and never thrown; the report gives its address
  // as 00000000.
  TExceptionHandler::ApplicationOnException()(EConvertError("'x' is not a valid integer value"));
  EXPECT_EQ(shown, std::vector<std::string>{"'x' is not a valid integer value"});
  const auto lines = folder.OnlyReportLines();
  EXPECT_TRUE(HasLine(lines, "Source       : 4"));
  const std::vector<std::string> message = {"- Message -", "Exception EConvertError",
                                            "'x' is not a valid integer value at address 00000000"};
  // The three lines must follow one another without a gap, so they are searched for as one run and
  // not one by one.
  EXPECT_NE(std::search(lines.begin(), lines.end(), message.begin(), message.end()), lines.end());
  TExceptionHandler::SetDisplayHook(nullptr);
}

// Runs aBody in a child process and returns its wait status.
int RunChild(const std::function<void()>& aBody) {
  // Text still in the stdio buffers would be copied into the child by fork and could then be
  // written twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A body that returns leads to exit status 0, which the callers read as survival. _exit leaves
    // without running the exit handlers and static destructors of the copied test program.
    aBody();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Built without the sanitizers, so that the fault reaches the signal handler
// as it would in the shipped program.
__attribute__((noinline, no_sanitize("address", "undefined"))) void ReadThroughNull() {
  // Both volatiles are needed: the pointer has to be read at run time, so the compiler cannot
  // conclude that it is null, and the load through it cannot be dropped.
  volatile int* volatile pointer = nullptr;
  [[maybe_unused]] volatile int value = *pointer;
}

TEST(TExceptionHandler, FatalSignalsLeaveAReport) {
  struct Case {
    const char* Name;
    std::function<void()> Crash;
    const char* Message;
  };
  // raise sends the signal without a faulting address, so its message names none, while the read
  // through null is reported with address zero in 16 digits.
  const Case cases[] = {
      {"raise", [] { ::raise(SIGSEGV); }, "SIGSEGV (Segmentation fault)"},
      {"null pointer", [] { ReadThroughNull(); }, "SIGSEGV (Segmentation fault) at address 0000000000000000"},
      {"abort", [] { std::abort(); }, "SIGABRT (Aborted)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCrashReportFolder folder;
    const int status = RunChild(c.Crash);
    // Death by a signal and a nonzero exit code both count as a crash; only a clean exit with 0
    // means that the fault was swallowed.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child survived";
    const auto lines = folder.OnlyReportLines();
    EXPECT_TRUE(HasLine(lines, "Source       : 1"));
    EXPECT_TRUE(HasLine(lines, c.Message));
    // The address of the instruction the signal came at.
    EXPECT_TRUE(HasLineStarting(lines, "Address      : "));
    // In the null pointer case the data address is zero but the instruction's is not, so this also
    // notices the two being mixed up.
    EXPECT_FALSE(HasLine(lines, "Address      : 0000000000000000"));
    EXPECT_TRUE(HasLine(lines, "Additional Call Stack Information:"));
  }
}

TEST(TExceptionHandler, UnhandledExceptionsEndTheProcessWithOneReport) {
  struct Case {
    const char* Name;
    std::function<void()> Body;
    std::vector<std::string> Message;
  };
  // The cases reach std::terminate in three ways: with no current exception, from a catch block
  // whose exception is still current, and through the runtime when an exception leaves a thread's
  // function.
  const Case cases[] = {
      {"no exception", [] { std::terminate(); }, {"Error without message."}},
      {"own exception",
       [] {
         try {
           throw EConvertError("bad value");
         } catch (...) {
           std::terminate();
         }
       },
       {"Exception EConvertError in module runtime_tests.", "bad value"}},
      {"escaped a thread",
       [] { std::thread([] { throw std::runtime_error("lost"); }).join(); },
       {"Exception std::runtime_error in module runtime_tests.", "lost"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TCrashReportFolder folder;
    const int status = RunChild(c.Body);
    // The child must leave by a normal exit with code 1. The default terminate handler would
    // abort, and the child would then be killed by SIGABRT.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto lines = folder.OnlyReportLines();  // and no second report from SIGABRT
    EXPECT_TRUE(HasLine(lines, "Source       : 3"));
    auto message = std::find(lines.begin(), lines.end(), "- Message -");
    // This has to be an ASSERT: without the heading, message + 1 would point past the end of the
    // lines.
    ASSERT_NE(message, lines.end());
    EXPECT_EQ(std::vector<std::string>(message + 1, message + 1 + static_cast<std::ptrdiff_t>(c.Message.size())),
              c.Message);
  }
}

TEST(TExceptionHandler, NoReportWhileTheApplicationTerminates) {
  TCrashReportFolder folder;
  const int status = RunChild([] {
    // The state is set in the child only, so the parent's copy stays as it was.
    TExceptionHandler::SetApplicationState(TApplicationState::asTerminating);
    ::raise(SIGSEGV);
  });
  // The signal still has to end the child; only the report is left out.
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(folder.Reports().empty());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
