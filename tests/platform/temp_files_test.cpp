/*
 * Checks the process's private temporary folder: how files are made in it, when it is refused, and
 * how folders left by ended processes are swept away. TMPDIR is pointed at a fresh folder for each
 * case, so the real temporary folder is not touched by the calls under test. The sweep test makes
 * real child processes, one running and two ended, because a folder's name is tied to a process
 * and its start time.
 */
#include "platform/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/temp_dir.h"
#include "rtl/exception.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TTempDir;

// TMPDIR pointed at aFolder for the scope's life.
class TTempFolderScope {
 public:
  explicit TTempFolderScope(const std::string& aFolder) {
    // The old value is copied at once, since the pointer from getenv need not survive the setenv
    // below.
    if (const char* previous = std::getenv("TMPDIR")) fPrevious = previous;
    fHad = std::getenv("TMPDIR") != nullptr;
    ::setenv("TMPDIR", aFolder.c_str(), 1);
  }
  ~TTempFolderScope() {
    if (fHad)
      ::setenv("TMPDIR", fPrevious.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  TTempFolderScope(const TTempFolderScope&) = delete;
  TTempFolderScope& operator=(const TTempFolderScope&) = delete;

 private:
  std::string fPrevious;
  // Keeps a TMPDIR that was unset apart from one that was empty, so that the destructor restores
  // the right state.
  bool fHad = false;
};

mode_t ModeOf(const std::string& aPath) {
  struct stat st {};
  // lstat looks at a link itself and not at its target. A failure gives 07777, which equals none
  // of the modes expected here.
  return ::lstat(aPath.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

TEST(TempFiles, AreTheUsersAloneFromTheirMaking) {
  TTempDir dir;
  const TTempFolderScope scope(dir.Path());
  // Without the umask's help a file made with the usual 0666 would be
  // readable and writable by everyone.
  const mode_t mask = ::umask(0);
  // Both files are made while the umask is 0, so their modes come from the code under test alone.
  // The umask belongs to the whole process and is put back before any check.
  const std::string first = CreateTempFile("QV", ".png", {1, 2, 3});
  const std::string second = CreateTempFile("qln", ".tmp");
  ::umask(mask);

  const std::string folder = dir / TempFolderNameOfProcess(::getpid());
  EXPECT_EQ(ProcessTempFolder(), folder);
  EXPECT_EQ(ModeOf(folder), 0700u);
  for (const std::string& file : {first, second}) {
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(folder)) << file;
    EXPECT_EQ(ModeOf(file), 0600u) << file;
    EXPECT_TRUE(IsProcessTempFile(file)) << file;
  }
  // The length is given so that the comparison covers exactly three bytes.
  EXPECT_EQ(ReadWholeFile(first), std::string("\1\2\3", 3));
  EXPECT_EQ(fs::file_size(second), 0u);
  const std::string name = fs::path(first).filename().string();
  // "QV", five digits and ".png" make 2 + 5 + 4 = 11 characters. The range below keeps the number
  // at five digits.
  ASSERT_EQ(name.size(), 11u);
  const int number = std::stoi(name.substr(2, 5));
  EXPECT_TRUE(number >= 10000 && number <= 89999) << name;
  EXPECT_FALSE(IsProcessTempFile(dir / "elsewhere.png"));
}

// The process's folder name taken by something that is not a folder of the
// user's own: nothing is written there or through it.
TEST(TempFiles, ANameTakenByAnythingButTheUsersFolderIsRefused) {
  struct TCase {
    const char* What;
    void (*Take)(const std::string& aPath, const std::string& aElsewhere);
  };
  // Each function puts something in the place where the process's folder would go. The null entry
  // instead points TMPDIR at a folder that does not exist.
  const TCase cases[] = {
      {"a file", [](const std::string& aPath, const std::string&) { std::ofstream(aPath) << "x"; }},
      {"a link to a folder",
       [](const std::string& aPath, const std::string& aElsewhere) { fs::create_directory_symlink(aElsewhere, aPath); }},
      {"nothing, in a missing temporary folder", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    TTempDir elsewhere;
    const std::string root = c.Take != nullptr ? dir.Path() : dir / "missing";
    const TTempFolderScope scope(root);
    if (c.Take != nullptr) c.Take(root + "/" + TempFolderNameOfProcess(::getpid()), elsewhere.Path());
    EXPECT_THROW(CreateTempFile("QV", ".png", {1}), EFCreateError);
    // Had the link been followed, the file would have landed in this folder.
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
  }
}

TEST(TempFiles, TheSweepRemovesOnlyWhatEndedProcessesLeft) {
  TTempDir dir;
  const TTempFolderScope scope(dir.Path());
  const std::string own = CreateTempFile("QV", ".png", {1});

  // A process that runs until the test closes its pipe.
  int pipeFds[2];
  // The child reads until the end of the pipe, which comes when the last writing end is closed.
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t running = ::fork();
  // The child closes its own copy of the writing end, or its read would never end. It leaves
  // through _exit, so the destructors of the objects it shares by copy do not run and delete the
  // test's folders.
  if (running == 0) {
    ::close(pipeFds[1]);
    char c;
    while (::read(pipeFds[0], &c, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(pipeFds[0]);
  // Taken while the child is alive, because the name needs the start time of a process that
  // exists.
  const std::string runningName = TempFolderNameOfProcess(running);
  const std::string endedName = testing::EndedProcessTempFolderName();
  ASSERT_FALSE(runningName.empty());
  ASSERT_FALSE(endedName.empty());
  // The first nine characters are "quillane-", and stoi stops at the hyphen after the process id.
  // The empty name confirms that this process is gone.
  ASSERT_EQ(TempFolderNameOfProcess(std::stoi(endedName.substr(9))), "");

  struct TCase {
    std::string Name;
    bool Swept;
  };
  // The names left alone lack a usable id, a start time or the right prefix, or belong to a live
  // process. "quillane-test-abc" has the form of the tests' own folders, which a sweep must not
  // remove.
  const std::vector<TCase> cases = {
      {endedName, true},
      // The running process's id with another start time: an earlier
      // process that had the id.
      {"quillane-" + std::to_string(running) + "-1", true},
      {runningName, false},
      {"quillane-test-abc", false},
      {"quillane-12", false},
      {"quillane--5", false},
      {"other-" + endedName.substr(9), false},
  };
  // Each folder holds a file, so removing it takes more than a plain rmdir.
  for (const TCase& c : cases) dir.Write(c.Name + "/QV12345.png", "page");
  // A file under a swept name is no folder of the program.
  const std::string endedFile = testing::EndedProcessTempFolderName();
  dir.Write(endedFile, "not a folder");

  // Counts the two folders marked as swept; the plain file with an ended process's name is neither
  // counted nor removed.
  EXPECT_EQ(SweepTempFolders(), 2);
  for (const TCase& c : cases) EXPECT_EQ(fs::exists(dir / c.Name), !c.Swept) << c.Name;
  EXPECT_TRUE(fs::exists(dir / endedFile));
  // The calling process is still running, so its own folder stays.
  EXPECT_TRUE(fs::exists(own));

  ::close(pipeFds[1]);
  ::waitpid(running, nullptr, 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
