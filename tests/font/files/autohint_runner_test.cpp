/*
 * Runs the ttfautohint runner against small shell scripts in place of the real program and checks
 * the command line it builds, the progress it reports, the final code and text, and cancelling. A
 * test makes a temporary folder, builds a TTestRunner on it, starts the run with HintFont and
 * waits. The callbacks fill Progress and Done during the run, and the tests read both without the
 * lock, so WaitFor has to return first.
 */
#include "font/files/system/autohint_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/temp_dir.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

// A file that is not there gives an empty text, so a script that did not run shows as a failed
// comparison and not as an exception.
std::string ReadText(const std::string& aFileName) {
  std::ifstream in(aFileName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& aText) {
  std::vector<std::string> lines;
  std::stringstream in(aText);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A runner whose program is a shell script of the test's. After each chunk
// of output it writes a line to the script's input, so a script that reads a
// line after each write hands over its chunks one at a time.
class TTestRunner : public TTTFAutoHintRunner {
 public:
  // The settings path is set whether or not a test has put a file there. Mode 0644 leaves the
  // script readable but not runnable.
  TTestRunner(const testing::TTempDir& aDir, const std::string& aScript, bool aExecutable = true) {
    const std::string program = aDir.Write("ttfautohint/ttfautohint", "#!/bin/sh\n" + aScript);
    ::chmod(program.c_str(), aExecutable ? 0755 : 0644);
    SetFileName(program);
    SetCFGName(aDir / "ttfautohint/ttfautohint.ini");
    // Both callbacks append and do not overwrite, so a progress value or an end reported twice is
    // seen by the tests.
    fOnHintingProgress = [this](uint8_t aProgress) {
      std::lock_guard<std::mutex> guard(fLock);
      Progress.push_back(aProgress);
    };
    fOnHintingDone = [this](uint32_t aCode, const std::string& aMsg) {
      std::lock_guard<std::mutex> guard(fLock);
      Done.emplace_back(aCode, aMsg);
    };
  }
  bool Ack = true;
  // Atomic, as a test polls it while output is still coming in.
  std::atomic<size_t> Received{0};
  std::vector<uint8_t> Progress;
  std::vector<std::pair<uint32_t, std::string>> Done;

 protected:
  // The base takes the chunk first and the newline goes out last: when a waiting script writes
  // again, its previous chunk has been handled, so the two cannot arrive as one.
  void DoOutput(const std::string& aData) override {
    TTTFAutoHintRunner::DoOutput(aData);
    Received += aData.size();
    if (Ack) Write("\n");
  }

 private:
  std::mutex fLock;
};

// Runs the script to its end (a minute at most, for a loaded machine).
TThreadExPtr<TTestRunner> RunScript(const testing::TTempDir& aDir, const std::string& aScript, bool aExecutable = true) {
  auto runner = CreateThreadEx<TTestRunner>(aDir, aScript, aExecutable);
  // The space in the input name shows that a path stays one argument.
  runner->HintFont(aDir / "in put.ttf", aDir / "out.ttf");
  // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(runner->WaitFor(60000));
  return runner;
}

// Writes each argument on a line of args.txt and the current folder to pwd.txt.
const char* const kRecordArguments =
    "d=$(dirname \"$0\")\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args.txt\"\npwd > \"$d/pwd.txt\"\n";

// Whole argument lists are compared in order, so a switch that moves or doubles fails too. The
// edits below count positions in the defaults: 0 is --verbose, 1 the limit, 2 the restrictions, 6
// the stem width mode.
TEST(TTFAutoHintRunner, TheSettingsFileGivesTheSwitches) {
  const std::vector<std::string> defaults = {"--verbose",
                                             "--hinting-limit=200",
                                             "--ignore-restrictions",
                                             "--hinting-range-min=8",
                                             "--hinting-range-max=50",
                                             "--no-info",
                                             "--stem-width-mode=qsq",
                                             "--increase-x-height=14"};
  struct TCase {
    const char* what;
    std::string ini;  // empty: no settings file
    std::vector<std::string> callers;
    std::vector<std::string> switches;
  };
  const std::vector<TCase> cases = {
      {"no settings file", "", {}, defaults},
      {"a caller's switch first", "", {"--symbol"}, [&] {
         auto s = defaults;
         s.insert(s.begin(), "--symbol");
         return s;
       }()},
      {"fallback TRUE", "[autohinting]\nlatin-fallback=TRUE\n", {}, [&] {
         auto s = defaults;
         s.insert(s.begin() + 1, "--fallback-script=latn");
         return s;
       }()},
      {"fallback 1, limit -1, no restrictions", "[autohinting]\nlatin-fallback=1\nhinting-limit=-1\nignore-restrictions=no\n",
       {}, [&] {
         // -1 comes out as an unsigned 32-bit number, and ignore-restrictions=no drops the switch
         // at position 2 altogether.
         auto s = defaults;
         s[1] = "--hinting-limit=4294967295";
         s.erase(s.begin() + 2);
         return s;
       }()},
      {"no number, extra parameters", "[autohinting]\nhinting-limit=x\nstem-width-mode=nnn\nextraparams= --a --b \n",
       {}, [&] {
         // A limit of x is no number, so position 1 keeps 200. The extra parameters lose their
         // outer spaces but are not split: "--a --b" is one argument.
         auto s = defaults;
         s[6] = "--stem-width-mode=nnn";
         s.push_back("--a --b");
         return s;
       }()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TTempDir dir;
    if (!c.ini.empty()) dir.Write("ttfautohint/ttfautohint.ini", c.ini);
    auto runner = CreateThreadEx<TTestRunner>(dir, kRecordArguments);
    for (const std::string& s : c.callers) runner->Parameters().push_back(s);
    runner->HintFont(dir / "in put.ttf", dir / "out.ttf");
    ASSERT_TRUE(runner->WaitFor(60000));
    std::vector<std::string> expected = c.switches;
    expected.push_back(dir / "in put.ttf");
    expected.push_back(dir / "out.ttf");
    EXPECT_EQ(Lines(ReadText(dir / "ttfautohint/args.txt")), expected);
    // The child runs in the program's own folder. The expected path is made canonical because the
    // temporary folder may be reached through a symbolic link.
    EXPECT_EQ(ReadText(dir / "ttfautohint/pwd.txt"),
              fs::canonical(fs::path(dir / "ttfautohint")).string() + "\n");
    EXPECT_EQ(runner->Done, (std::vector<std::pair<uint32_t, std::string>>{{0, ""}}));
  }
}

// Progress is a number of exactly two digits before a percent sign, and a successful run adds 100
// at its end. The shell's printf turns %% into %: the first case sends "4", then "2%", together
// 42. Neither 7% nor 142% counts, not even for the 42 inside it.
TEST(TTFAutoHintRunner, ProgressComesFromTwoDigitPercentTokens) {
  struct TCase {
    const char* what;
    std::string script;
    std::vector<uint8_t> progress;
  };
  const std::vector<TCase> cases = {
      {"a line split over two chunks", "printf 4; read a; printf 2%%; read a; printf '\\n'; read a; exit 0",
       {42, 100}},
      {"one and three digits", "printf '7%%\\n'; read a; printf '142%%\\n'; read a; exit 0", {100}},
      {"ttfautohint's own writes",
       "printf '  8 glyphs\\n   '; read a; printf ' 12%%'; read a; printf ' 25%%'; read a; printf '\\n'; read a; "
       "printf 'some text\\n'; exit 0",
       {12, 25, 100}},
      {"a failed run", "printf ' 12%% 25%%  7%% '; read a; exit 2", {12, 25}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TTempDir dir;
    auto runner = RunScript(dir, c.script);
    EXPECT_EQ(runner->Progress, c.progress);
    ASSERT_EQ(runner->Done.size(), 1u);
    // The cases ending in 100 exited with 0, and their text is empty whatever they printed.
    if (c.progress.back() == 100) {
      EXPECT_EQ(runner->Done[0], (std::pair<uint32_t, std::string>{0, ""}));
    }
  }
}

// 0xFFFFFFFF is the code of a program that could not be started. A failed run gives its collected
// output, or a sentence with the code when none is left. 1,100 bytes are already more than is
// kept: they are dropped, and the X printed later is all that remains. A signal counts as 128 plus
// its number, so SIGTERM gives 143.
TEST(TTFAutoHintRunner, FailuresGiveTheirTexts) {
  struct TCase {
    const char* what;
    std::string script;
    bool executable;
    bool missingFolder;
    std::pair<uint32_t, std::string> done;
  };
  const std::vector<TCase> cases = {
      {"missing folder", "", true, true, {0xFFFFFFFFu, "ttfautohint not found"}},
      {"no execute bit", "exit 0", false, false, {0xFFFFFFFFu, "ttfautohint is not a valid application."}},
      {"an error line", "printf 'bad font\\n'; exit 1", true, false, {1, "bad font\n"}},
      {"more than the collected text holds", "head -c 1500 /dev/zero | tr '\\0' a; read a; exit 1", true, false,
       {1, "ttfautohint.exe terminated with errorcode 1"}},
      {"a line after a clearing", "head -c 1100 /dev/zero | tr '\\0' a; read a; printf 'X\\n'; exit 1", true, false,
       {1, "X\n"}},
      {"a signal", "kill -TERM $$", true, false, {128 + 15, "ttfautohint.exe terminated with errorcode 143"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TTempDir dir;
    auto runner = CreateThreadEx<TTestRunner>(dir, c.script, c.executable);
    if (c.missingFolder) runner->SetFileName(dir / "missing/ttfautohint");
    runner->HintFont(dir / "a.ttf", dir / "b.ttf");
    ASSERT_TRUE(runner->WaitFor(60000));
    EXPECT_EQ(runner->Done, (std::vector<std::pair<uint32_t, std::string>>{c.done}));
    EXPECT_EQ(runner->ExitCode(), c.done.first);
  }
}

// A cancelled run has its own code, 0xFFFFFFFE, and gets its text by the same rule as a failed
// one. exec puts sleep in the shell's own process, so ending that process ends the sleep.
TEST(TTFAutoHintRunner, TerminateEndsTheChildAndNeverReportsSuccess) {
  testing::TTempDir dir;
  // The child would sleep for five minutes: the run ending within two shows
  // that Terminate ended it, with room for a busy machine.
  auto runner = CreateThreadEx<TTestRunner>(dir, "printf 'started\\n'; exec sleep 300");
  runner->Ack = false;
  runner->HintFont(dir / "a.ttf", dir / "b.ttf");
  const auto start = std::chrono::steady_clock::now();
  while (runner->Received.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(runner->Received.load(), 0u);
  const auto asked = std::chrono::steady_clock::now();
  runner->Terminate();
  ASSERT_TRUE(runner->WaitFor(120000));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(120));
  // A second call after the end changes neither the state nor the single entry in Done.
  runner->Terminate();
  EXPECT_EQ(runner->AppState(), casEnded);
  // The collected "started\n" is the error of the cancelled run.
  EXPECT_EQ(runner->Done, (std::vector<std::pair<uint32_t, std::string>>{{0xFFFFFFFEu, "started\n"}}));

  // Without output the text names the code.
  testing::TTempDir dir2;
  auto silent = CreateThreadEx<TTestRunner>(dir2, "exec sleep 30");
  silent->HintFont(dir2 / "a.ttf", dir2 / "b.ttf");
  // This child prints nothing, so Received cannot tell that it started; the state is polled
  // instead.
  while (silent->AppState() != casRunning && std::chrono::steady_clock::now() - start < std::chrono::seconds(40))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  silent->Terminate();
  ASSERT_TRUE(silent->WaitFor(20000));
  EXPECT_EQ(silent->Done, (std::vector<std::pair<uint32_t, std::string>>{
                              {0xFFFFFFFEu, "ttfautohint.exe terminated with errorcode 4294967294"}}));
}

TEST(TTFAutoHintRunner, ALinePrintedJustBeforeTheEndIsNeverLost) {
  testing::TTempDir dir;
  // The script exits right after its write, so its end may be noticed before its output is read.
  // One run could pass by luck, hence fifty. A lost line would give the sentence with errorcode 3
  // instead.
  for (int run = 0; run < 50; ++run) {
    auto runner = RunScript(dir, "printf 'last words\\n'; exit 3");
    ASSERT_EQ(runner->Done, (std::vector<std::pair<uint32_t, std::string>>{{3, "last words\n"}})) << "run " << run;
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
