// Putting files in place: a save killed at any step, names of the full
// length, the mode and group a replaced file keeps, the copy kept where a
// link is refused, the undo of several files, the sync of the folder and
// the cleanup of what a killed save left.
#include "rtl/file_placement.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

class TPlacementDir {
 public:
  TPlacementDir() {
    std::string pattern = (fs::temp_directory_path() / "quillane_placement_XXXXXX").string();
    fPath = mkdtemp(pattern.data());
  }
  ~TPlacementDir() { fs::remove_all(fPath); }
  std::string File(const std::string& aName) const { return fPath + "/" + aName; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fPath)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string fPath;
};

std::string TextOf(const std::string& aName) {
  std::ifstream in(aName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& aName, const std::string& aText) { std::ofstream(aName, std::ios::binary) << aText; }

// Counts the file operations and answers aAnswer(step, op, path, from) to
// each; the hook goes with the object.
class TCountedSteps {
 public:
  using TAnswer = std::function<int(int, TFileOp, const std::string&, const std::string&)>;
  explicit TCountedSteps(TAnswer aAnswer) : fAnswer(std::move(aAnswer)) {
    SetFileFaultHook([this](TFileOp aOp, const std::string& aPath, const std::string& aFrom) {
      fOps.push_back(aOp);
      return fAnswer(static_cast<int>(fOps.size()), aOp, aPath, aFrom);
    });
  }
  ~TCountedSteps() { SetFileFaultHook({}); }
  TCountedSteps(const TCountedSteps&) = delete;
  TCountedSteps& operator=(const TCountedSteps&) = delete;
  const std::vector<TFileOp>& Ops() const { return fOps; }

 private:
  TAnswer fAnswer;
  std::vector<TFileOp> fOps;
};

// A save killed at each of its file operations in turn leaves the name
// with its old or its new bytes; what the killed save left beside it goes
// with the next save into the folder.
TEST(FilePlacement, ASaveKilledAtEveryStepLeavesOldOrNewAndTheNextSaveCleansUp) {
  int total = 0;
  {
    TPlacementDir dir;
    WriteText(dir.File("settings.json"), "old");
    const TCountedSteps steps([](int, TFileOp, const std::string&, const std::string&) { return 0; });
    SaveToFileAtomically(dir.File("settings.json"), "new", 3);
    total = static_cast<int>(steps.Ops().size());
  }
  ASSERT_GE(total, 3);
  for (int k = 1; k <= total; ++k) {
    SCOPED_TRACE("step " + std::to_string(k) + " of " + std::to_string(total));
    TPlacementDir dir;
    const std::string name = dir.File("settings.json");
    WriteText(name, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const TCountedSteps steps([k](int aStep, TFileOp, const std::string&, const std::string&) {
        if (aStep == k) ::_exit(0);
        return 0;
      });
      try {
        SaveToFileAtomically(name, "new", 3);
      } catch (...) {
      }
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string text = TextOf(name);
    EXPECT_TRUE(text == "old" || text == "new") << text;
    SaveToFileAtomically(name, "again", 5);
    EXPECT_EQ(TextOf(name), "again");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"settings.json"});
  }
}

// Every name the file system takes saves, new and over an earlier file.
TEST(FilePlacement, ANameOfTheFullLengthSaves) {
  TPlacementDir dir;
  const std::string name = std::string(250, 'n') + ".json";
  ASSERT_EQ(name.size(), 255u);
  SaveToFileAtomically(dir.File(name), "first", 5);
  SaveToFileAtomically(dir.File(name), "second", 6);
  EXPECT_EQ(TextOf(dir.File(name)), "second");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
}

// A group other than the process's own that the process may give: any
// group for root, else one of the user's other groups; 0 when there is none.
gid_t AnotherGroupOfTheUser() {
  if (::geteuid() == 0) return 1;
  gid_t groups[64];
  const int count = ::getgroups(64, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] != ::getegid()) return groups[i];
  return 0;
}

// A replaced file keeps its permission bits (a private one stays private;
// set-user-ID and set-group-ID are not carried over) and its group; a new
// file gets 0666 less the umask.
TEST(FilePlacement, AReplacedFileKeepsItsModeAndGroupAndANewOneTheUsual) {
  const gid_t group = AnotherGroupOfTheUser();
  struct TCase {
    mode_t had;
    bool otherGroup;
    mode_t kept;
  };
  const TCase cases[] = {{0600, false, 0600}, {0640, true, 0640}, {0604, false, 0604}, {04750, true, 0750}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.had));
    TPlacementDir dir;
    const std::string name = dir.File("font.ttf");
    WriteText(name, "old");
    if (c.otherGroup && group != 0) {
      ASSERT_EQ(::chown(name.c_str(), static_cast<uid_t>(-1), group), 0);
    }
    ASSERT_EQ(::chmod(name.c_str(), c.had), 0);
    SaveToFileAtomically(name, "new", 3);
    struct stat st{};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.kept);
    if (c.otherGroup && group != 0) {
      EXPECT_EQ(st.st_gid, group);
    }
  }
  TPlacementDir dir;
  const mode_t mask = ::umask(027);
  SaveToFileAtomically(dir.File("fresh.ttf"), "new", 3);
  ::umask(mask);
  struct stat st{};
  ASSERT_EQ(::stat(dir.File("fresh.ttf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Three files put in place together, two over old files (one of them kept
// as "(1)"): the steps in order, each failed in turn. A failure before the
// last rename leaves every old file under its name and nothing new; the
// sync of the folder failing after the renames is told as saved but not
// confirmed.
TEST(FilePlacement, SeveralFilesFailedAtEveryStepAreAllOrNone) {
  using enum TFileOp;
  const std::vector<TFileOp> expected = {
      Create, Create, Create,   // the new files, hidden
      Write, Write, Write,      // their bytes
      Sync, Sync, Sync,         // synced, with their modes
      Link, Link,               // the "(1)" copy, the backup for the undo
      Rename, Rename, Rename,   // each over its target
      SyncFolder,
  };
  const auto place = [](TPlacementDir& aDir) {
    TNewFile a(aDir.File("a.ttf")), b(aDir.File("b.ttf")), c(aDir.File("c.ttf"));
    a.Write("new a", 5);
    b.Write("new b", 5);
    c.Write("new c", 5);
    return PlaceFiles({TPlacement{&a, aDir.File("a.ttf"), aDir.File("a(1).ttf")}, TPlacement{&b, aDir.File("b.ttf"), {}},
                       TPlacement{&c, aDir.File("c.ttf"), {}}});
  };
  {
    TPlacementDir dir;
    WriteText(dir.File("a.ttf"), "old a");
    WriteText(dir.File("b.ttf"), "old b");
    const TCountedSteps steps([](int, TFileOp, const std::string&, const std::string&) { return 0; });
    EXPECT_EQ(place(dir), "");
    EXPECT_EQ(steps.Ops(), expected);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a(1).ttf", "a.ttf", "b.ttf", "c.ttf"}));
    EXPECT_EQ(TextOf(dir.File("a(1).ttf")), "old a");
  }
  for (size_t k = 1; k <= expected.size(); ++k) {
    SCOPED_TRACE("step " + std::to_string(k));
    TPlacementDir dir;
    WriteText(dir.File("a.ttf"), "old a");
    WriteText(dir.File("b.ttf"), "old b");
    const bool link = expected[k - 1] == Link;
    const TCountedSteps steps([&](int aStep, TFileOp aOp, const std::string&, const std::string&) {
      return aStep != static_cast<int>(k) ? 0 : aOp == Write ? ENOSPC : EIO;
    });
    std::string message;
    std::string unconfirmed;
    try {
      unconfirmed = place(dir);
    } catch (const EStreamError& e) {
      message = e.Message();
    }
    if (expected[k - 1] == SyncFolder) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(unconfirmed, "\"" + dir.File("a.ttf") +
                                 "\" was saved, but the system did not confirm that it is on the disk: "
                                 "Input/output error.");
      EXPECT_EQ(TextOf(dir.File("c.ttf")), "new c");
      continue;
    }
    if (link) {
      // A refused link takes the copy path: the save goes on.
      EXPECT_EQ(message, "");
      EXPECT_EQ(TextOf(dir.File("a.ttf")), "new a");
      continue;
    }
    EXPECT_NE(message.find("was not saved"), std::string::npos) << message;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.ttf", "b.ttf"}));
    EXPECT_EQ(TextOf(dir.File("a.ttf")), "old a");
    EXPECT_EQ(TextOf(dir.File("b.ttf")), "old b");
  }
}

// Wherever the file system refuses a hard link, the kept copy is a copy
// with the old file's bytes, mode and times; a copy that cannot be made
// either refuses the save, says why, and leaves the old file as it was.
TEST(FilePlacement, ALinkRefusedTakesTheCopyAndACopyRefusedSaysWhy) {
  for (const int refusal : {EPERM, EOPNOTSUPP, EMLINK, EXDEV}) {
    SCOPED_TRACE(refusal);
    for (const bool full : {false, true}) {
      TPlacementDir dir;
      const std::string target = dir.File("Two Pages.ttf");
      const std::string kept = dir.File("Two Pages(1).ttf");
      WriteText(target, "old bytes");
      ::chmod(target.c_str(), 0640);
      const struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
      std::string message;
      {
        // The new file's write is the first; the copy's the second.
        int writes = 0;
        const TCountedSteps steps([&](int, TFileOp aOp, const std::string&, const std::string&) {
          if (aOp == TFileOp::Link) return refusal;
          return aOp == TFileOp::Write && ++writes == 2 && full ? ENOSPC : 0;
        });
        try {
          TNewFile file(target);
          file.Write("new bytes", 9);
          PlaceFiles({TPlacement{&file, target, kept}});
        } catch (const EStreamError& e) {
          message = e.Message();
        }
      }
      if (full) {
        EXPECT_EQ(message, "\"" + target +
                               "\" was not saved: There is no room to keep the old file beside the new one (No "
                               "space left on device). The file you had under this name is kept as it was.");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"Two Pages.ttf"});
        EXPECT_EQ(TextOf(target), "old bytes");
        continue;
      }
      EXPECT_EQ(message, "");
      EXPECT_EQ(TextOf(target), "new bytes");
      EXPECT_EQ(TextOf(kept), "old bytes");
      struct stat st{};
      ASSERT_EQ(::stat(kept.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
      EXPECT_EQ(st.st_nlink, 1u);
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Two Pages(1).ttf", "Two Pages.ttf"}));
    }
  }
}

// An undo that cannot put an old file back names the file that holds its
// bytes, a name the next save's cleanup leaves alone.
TEST(FilePlacement, AFailedUndoNamesTheFileThatHoldsTheOldBytes) {
  TPlacementDir dir;
  WriteText(dir.File("a.ttf"), "old a");
  WriteText(dir.File("b.ttf"), "old b");
  std::string message;
  {
    // b's rename fails, and so does a's way back from its backup.
    const TCountedSteps steps([&](int, TFileOp aOp, const std::string& aPath, const std::string& aFrom) {
      if (aOp != TFileOp::Rename) return 0;
      if (aPath == dir.File("b.ttf")) return EIO;
      if (aPath == dir.File("a.ttf") && IsPlacementName(fs::path(aFrom).filename().string()) &&
          TextOf(aFrom) == "old a")
        return EIO;
      return 0;
    });
    try {
      TNewFile a(dir.File("a.ttf")), b(dir.File("b.ttf"));
      a.Write("new a", 5);
      b.Write("new b", 5);
      PlaceFiles({TPlacement{&a, dir.File("a.ttf"), {}}, TPlacement{&b, dir.File("b.ttf"), {}}});
      ADD_FAILURE() << "placed";
    } catch (const EStreamError& e) {
      message = e.Message();
    }
  }
  EXPECT_EQ(message, "\"" + dir.File("b.ttf") + "\" was not saved: Input/output error. The file you had as \"" +
                         dir.File("a.ttf") + "\" could not be put back under its name (Input/output error): its "
                         "bytes are in \"" + dir.File("a.ttf.old") + "\".");
  EXPECT_EQ(TextOf(dir.File("a.ttf.old")), "old a");
  EXPECT_EQ(TextOf(dir.File("b.ttf")), "old b");
  SaveToFileAtomically(dir.File("c.ttf"), "c", 1);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.ttf", "a.ttf.old", "b.ttf", "c.ttf"}));
}

// A save removes only what a save that ended without cleaning up left:
// regular files of the hidden pattern, the user's own, no writer holds.
TEST(FilePlacement, TheCleanupTakesOnlyWhatNoLivingWriterHolds) {
  TPlacementDir dir;
  WriteText(dir.File(".qln-Left01"), "left by a killed save");
  WriteText(dir.File(".qln-abc"), "not of the pattern");
  WriteText(dir.File(".qln-Held01"), "held");
  fs::create_directory(dir.File(".qln-Fold01"));
  fs::create_symlink(dir.File(".qln-Left01"), dir.File(".qln-Link01"));
  const int held = ::open(dir.File(".qln-Held01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  TNewFile writing(dir.File("other.ttf"));
  std::vector<std::string> expected = {".qln-Fold01", ".qln-Held01", ".qln-Link01", ".qln-abc",
                                       fs::path(writing.Name()).filename().string()};
  if (::geteuid() == 0) {
    WriteText(dir.File(".qln-Else01"), "another user's");
    ASSERT_EQ(::chown(dir.File(".qln-Else01").c_str(), 1, 1), 0);
    expected.push_back(".qln-Else01");
  }
  SaveToFileAtomically(dir.File("font.ttf"), "new", 3);
  ::close(held);
  expected.push_back("font.ttf");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Names(), expected);
}

// The sync of the folder: a file system that cannot sync a folder (EINVAL,
// EROFS) is no failure; another error says the file is saved, but not
// confirmed on the disk, never that it was not saved.
TEST(FilePlacement, AFolderSyncThatFailsIsToldAsSavedButNotConfirmed) {
  for (const int error : {EINVAL, EROFS, EIO}) {
    SCOPED_TRACE(error);
    TPlacementDir dir;
    const std::string name = dir.File("settings.json");
    WriteText(name, "old");
    std::string message;
    {
      const TCountedSteps steps([error](int, TFileOp aOp, const std::string&, const std::string&) {
        return aOp == TFileOp::SyncFolder ? error : 0;
      });
      try {
        SaveToFileAtomically(name, "new", 3);
      } catch (const EFileNotConfirmed& e) {
        message = e.Message();
      }
    }
    EXPECT_EQ(TextOf(name), "new");
    EXPECT_EQ(message, error == EIO ? "\"" + name +
                                          "\" was saved, but the system did not confirm that it is on the disk: "
                                          "Input/output error."
                                    : "");
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
