/*
 * Checks the static helpers of TSystemUtils against the real file system, the process environment
 * and a registry kept in files. Tests that need files build them in a TTempDir and steer the
 * lookups by setting variables such as XDG_CONFIG_HOME, QUILLANE_MACHINE_REGISTRY or TMPDIR before
 * the call. Launches and error dialogs are captured by hooks instead of reaching the desktop.
 * Failures come from real conditions (a named pipe, a missing folder, the append-only attribute)
 * or, for a full disk, from a fault hook. Variables and hooks belong to the whole process, so a
 * hook has to be taken out again before the locals it refers to go away.
 */
#include "runtime/services/system_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/pe_fixture.h"
#include "platform/process_launcher.h"
#include "platform/temp_dir.h"
#include "platform/temp_files.h"
#include "rtl/streams.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing::ReadWholeFile;
using testing::TTempDir;

// Gets a digest that does not depend on the code under test, by running the md5sum command. Its
// output starts with 32 hexadecimal digits followed by the file name, so the first 32 characters
// are the digest; a pipe that cannot be opened or gives no output yields an empty string. The path
// stands between single quotes in the shell command, so it may hold blanks but no single quote.
std::string Md5sumOf(const std::string& aFile) {
  std::string command = "md5sum '" + aFile + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  char buffer[64] = {};
  std::string out = std::fgets(buffer, sizeof buffer, pipe) ? buffer : "";
  ::pclose(pipe);
  return out.substr(0, 32);
}

TEST(TSystemUtils, ValidAndUniqueFileNames) {
  const std::pair<const char*, const char*> names[] = {
      {" a:b*c ", "abc"},           {"???", "file"},       {"a~b", "ab"},
      {"<x>|\"y\"/\\z", "xyz"},     {"\t\x01name\x1F ", "name"}, {"  ", "file"},
      {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},  // characters above 255 stay
      {"a : b", "a  b"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(TSystemUtils::GetValidFileName(in), out) << in;

  TTempDir dir;
  // A free name comes back unchanged; a number is added only when the file exists.
  EXPECT_EQ(TSystemUtils::ForceUniqueFileName(dir / "font.ttf"), dir / "font.ttf");
  dir.Write("font.ttf", "x");
  EXPECT_EQ(TSystemUtils::ForceUniqueFileName(dir / "font.ttf"), dir / "font(1).ttf");
  // With font.ttf and font(1).ttf both taken, the count goes on to 2. The number stands before the
  // extension, so the file type is kept.
  dir.Write("font(1).ttf", "x");
  EXPECT_EQ(TSystemUtils::ForceUniqueFileName(dir / "font.ttf"), dir / "font(2).ttf");
  // Without an extension the number goes at the very end.
  dir.Write("README", "x");
  EXPECT_EQ(TSystemUtils::ForceUniqueFileName(dir / "README"), dir / "README(1)");

  EXPECT_EQ(TSystemUtils::ExtractFileNameFromURL("https://host/dl/setup.exe"), "setup.exe");
  EXPECT_EQ(TSystemUtils::ExtractFileNameFromURL("setup.exe"), "setup.exe");
  // The name is what follows the last slash, so an address ending in a slash gives an empty name.
  EXPECT_EQ(TSystemUtils::ExtractFileNameFromURL("https://host/dl/"), "");
}

TEST(TSystemUtils, ProgramIdentity) {
  EXPECT_EQ(TSystemUtils::AppName(), "Quillane");
  // On Linux /proc/self/exe links to the running binary, here the test program itself; canonical
  // resolves that link to a full path.
  EXPECT_EQ(TSystemUtils::AppFileName(), fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(TSystemUtils::AppPath(), fs::canonical("/proc/self/exe").parent_path().string() + "/");
  EXPECT_EQ(TSystemUtils::ModuleHash(), Md5sumOf(TSystemUtils::ModuleFileName()));
  // Md5sumOf returns an empty string when the command fails, so the equality above would also hold
  // for two empty strings. The length check rules that out.
  EXPECT_EQ(TSystemUtils::ModuleHash().size(), 32u);
  // Starting at -1 makes an output that is never written show up as a wrong number.
  int32_t major = -1, minor = -1, build = -1;
  TSystemUtils::AppVersion(major, minor, build);
  EXPECT_EQ(major, 9);
  EXPECT_EQ(minor, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // part after "9.0." may vary from build to build.
  EXPECT_EQ(TSystemUtils::AppVersion().rfind("9.0.", 0), 0u);
  EXPECT_EQ(TSystemUtils::AppNameVersion(), "Quillane 9");
  // The build time: in the past, and not before this code was written.
  const TDateTime built = TSystemUtils::LinkerTimestamp();
  EXPECT_LE(built, NowUTC() + 1e-5);
  EXPECT_GT(built, EncodeDateTime(2024, 1, 1));
}

TEST(TSystemUtils, FileVersionOfAWindowsExecutable) {
  TTempDir dir;
  // Four different numbers, so that two swapped fields would be noticed when they are read back in
  // the order major, minor, release, build.
  testing::TPeFixture fixture;
  fixture.Major = 9;
  fixture.Minor = 1;
  fixture.Release = 7;
  fixture.Build = 4321;
  testing::WritePeFile(dir / "tool.exe", fixture);
  int32_t major = 0, minor = 0, release = 0, build = 0;
  ASSERT_TRUE(TSystemUtils::GetFileVersionEx(dir / "tool.exe", major, minor, release, build));
  EXPECT_EQ((std::vector<int32_t>{major, minor, release, build}), (std::vector<int32_t>{9, 1, 7, 4321}));
  // A value that no version holds, set again so that the failing calls below can be seen to leave
  // the output alone.
  major = minor = release = build = -5;
  // The test program exists but is a Linux binary, not a Windows executable, so it has no version
  // resource to read.
  EXPECT_FALSE(TSystemUtils::GetFileVersionEx(TSystemUtils::AppFileName(), major, minor, release, build));
  EXPECT_FALSE(TSystemUtils::GetFileVersionEx(dir / "missing.exe", major, minor, release, build));
  EXPECT_EQ(major, -5);  // untouched
}

TEST(TSystemUtils, FoldersFollowTheXdgVariables) {
  TTempDir dir;
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  // The variable's folder is returned as it is; the settings folder adds the vendor, product and
  // version levels below it.
  EXPECT_EQ(TSystemUtils::GetUserAppDataFolder(), dir / "config");
  EXPECT_EQ(TSystemUtils::GetSettingsFolder(), dir / "config/Orvanta/Quillane/9.0");
  EXPECT_EQ(TSystemUtils::GetProductDataFolder(), TSystemUtils::GetSettingsFolder());
  const std::string fonts = dir / "data/fonts";
  EXPECT_EQ(TSystemUtils::FontsFolderEx(), fonts);
  EXPECT_EQ(TSystemUtils::FontsFolderPath("a.ttf"), fonts + "/a.ttf");
  EXPECT_TRUE(TSystemUtils::IsFontsFolder(fonts));
  // A trailing slash makes no difference to the comparison, but the parent folder does not count
  // as the fonts folder.
  EXPECT_TRUE(TSystemUtils::IsFontsFolder(fonts + "/"));
  EXPECT_FALSE(TSystemUtils::IsFontsFolder(dir / "data"));
  // Trailing blanks are cut first, then a bare name gets the fonts folder in front while a name
  // with a path keeps its own. Blanks alone must give an empty string; otherwise the result would
  // be the fonts folder itself, posing as a file.
  EXPECT_EQ(TSystemUtils::IncludeFontsFolder("a.ttf  "), fonts + "/a.ttf");
  EXPECT_EQ(TSystemUtils::IncludeFontsFolder("/x/a.ttf "), "/x/a.ttf");
  EXPECT_EQ(TSystemUtils::IncludeFontsFolder("   "), "");
  EXPECT_EQ(TSystemUtils::ExcludeFontsFolder(fonts + "/a.ttf"), "a.ttf");
  // Only a file directly in the fonts folder is shortened. One in a subfolder keeps its full path,
  // since the bare name would lead IncludeFontsFolder to a different file.
  EXPECT_EQ(TSystemUtils::ExcludeFontsFolder(fonts + "/sub/a.ttf"), fonts + "/sub/a.ttf");

  std::string path;
  EXPECT_FALSE(TSystemUtils::GetAppResourceFolder("Lang-does-not-exist", path));
  // The path is filled in even when the answer is false, so a caller can say where the folder was
  // expected.
  EXPECT_EQ(path, TSystemUtils::AppPath() + "Lang-does-not-exist");

  // The writable data path creates its folder.
  ASSERT_TRUE(TSystemUtils::GetDataPath("Templates", "t.dat", path, false));
  EXPECT_EQ(path, dir / "config/Orvanta/Quillane/9.0/Templates/t.dat");
  EXPECT_TRUE(fs::is_directory(dir / "config/Orvanta/Quillane/9.0/Templates"));
  // With true as the last argument the file itself has to exist: the folder is there by now, but
  // the call succeeds only after t.dat is written. With false a missing file is no obstacle.
  EXPECT_FALSE(TSystemUtils::GetDataPath("Templates", "t.dat", path, true));
  dir.Write("config/Orvanta/Quillane/9.0/Templates/t.dat", "x");
  EXPECT_TRUE(TSystemUtils::GetDataPath("Templates", "t.dat", path, true));
  // An empty folder name puts the file straight into the settings folder, without a doubled slash.
  EXPECT_TRUE(TSystemUtils::GetDataPath("", "settings.json", path, false));
  EXPECT_EQ(path, dir / "config/Orvanta/Quillane/9.0/settings.json");
  // A folder that cannot be made: a file stands in its way.
  dir.Write("config/Orvanta/Quillane/9.0/blocked", "x");
  EXPECT_FALSE(TSystemUtils::GetDataPath("blocked/inner", "a", path, false));
  // Unlike a missing file, a folder that cannot be created also empties the path, which still held
  // the settings.json path from the call before.
  EXPECT_EQ(path, "");
}

// Walks the lookup order from the last resort upwards. Files and the registry entry are added one
// at a time, so each step changes just one thing, and the expected path moves from the program
// folder to the editor's folder and then to the settings folder.
TEST(TSystemUtils, DataFileLookupOrder) {
  TTempDir dir;
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("QUILLANE_MACHINE_REGISTRY", (dir / "machine").c_str(), 1);
  const std::string settings = dir / "config/Orvanta/Quillane/9.0";
  // AppPath already ends in a slash, so the relative part is appended directly.
  const std::string programCandidate = TSystemUtils::AppPath() + "Unicode/quillane-test-data.txt";
  std::string path;

  // Nowhere: no font editor, so the program folder's candidate is the answer,
  // and a file of that name in the current folder is not taken.
  const fs::path oldCwd = fs::current_path();
  dir.Write("cwd/Unicode/quillane-test-data.txt", "from the current folder");
  // Makes the decoy reachable by the relative path Unicode/quillane-test-data.txt; a lookup that
  // tried relative paths would find it and return true.
  fs::current_path(dir / "cwd");
  EXPECT_FALSE(TSystemUtils::GetBestDataPath("Unicode", "quillane-test-data.txt", path));
  // The current folder is shared by the whole process and lies inside the temporary folder, so it
  // is put back before anything else runs.
  fs::current_path(oldCwd);
  EXPECT_EQ(path, programCandidate);

  // The font editor's folder, found through the machine-wide registry.
  TRegistryStore(TRegRoot::rrLocalMachine).WriteString("SOFTWARE\\Orvanta\\Letterloom\\Settings", "Path",
                                                        dir / "editor");
  EXPECT_EQ(TSystemUtils::GetLetterloomExeFileName(), dir / "editor/Letterloom.exe");
  // The file still exists nowhere, yet the suggested path changes: once the editor is known, its
  // folder replaces the program folder as the answer for a missing file.
  EXPECT_FALSE(TSystemUtils::GetBestDataPath("Unicode", "quillane-test-data.txt", path));
  EXPECT_EQ(path, dir / "editor/Unicode/quillane-test-data.txt");
  dir.Write("editor/Unicode/quillane-test-data.txt", "editor");
  EXPECT_TRUE(TSystemUtils::GetBestDataPath("Unicode", "quillane-test-data.txt", path));
  EXPECT_EQ(path, dir / "editor/Unicode/quillane-test-data.txt");

  // The settings folder comes first.
  dir.Write("config/Orvanta/Quillane/9.0/Unicode/quillane-test-data.txt", "settings");
  // The editor's copy is still there, so this shows precedence and not just that the file can be
  // found.
  EXPECT_TRUE(TSystemUtils::GetBestDataPath("Unicode", "quillane-test-data.txt", path));
  EXPECT_EQ(path, settings + "/Unicode/quillane-test-data.txt");
  // An empty folder adds no level.
  dir.Write("config/Orvanta/Quillane/9.0/vendor.dat", "v");
  EXPECT_TRUE(TSystemUtils::GetBestDataPath("", "vendor.dat", path));
  EXPECT_EQ(path, settings + "/vendor.dat");
}

TEST(TSystemUtils, SiblingApplicationsFromTheMachineRegistry) {
  TTempDir dir;
  ::setenv("QUILLANE_MACHINE_REGISTRY", (dir / "machine").c_str(), 1);
  // The registry variable names a file in a fresh folder that nobody has written yet; a missing
  // store simply means that no sibling is installed.
  EXPECT_EQ(TSystemUtils::GetLetterloomExeFileName(), "");
  EXPECT_EQ(TSystemUtils::GetWardroveExeFileName(), "");
  TRegistryStore machine(TRegRoot::rrLocalMachine);
  machine.WriteString("SOFTWARE\\Orvanta\\Letterloom8", "Path", "/opt/old");
  // The key decides the program's name too: an entry under Letterloom8 leads to Letterloom8.exe.
  EXPECT_EQ(TSystemUtils::GetLetterloomExeFileName(), "/opt/old/Letterloom8.exe");
  machine.WriteString("SOFTWARE\\Orvanta\\Letterloom", "Path", "");  // empty: the next key is asked
  machine.WriteString("SOFTWARE\\Orvanta\\Letterloom\\Settings", "Path", "/opt/ll/bin/../");
  // The Letterloom8 entry is still present but loses to the key without a number. The stored path
  // is also normalised: "/opt/ll/bin/../" becomes "/opt/ll" before the program name is added.
  EXPECT_EQ(TSystemUtils::GetLetterloomExeFileName(), "/opt/ll/Letterloom.exe");
  machine.WriteString("SOFTWARE\\Orvanta\\Wardrove\\Settings", "Path", "/opt/w");
  EXPECT_EQ(TSystemUtils::GetWardroveExeFileName(), "/opt/w/Wardrove.exe");
  // A damaged store: no sibling, no failure.
  dir.Write("machine", "garbage");
  EXPECT_EQ(TSystemUtils::GetWardroveExeFileName(), "");
}

TEST(TSystemUtils, LaunchingGoesThroughTheDesktopAndReportsFailures) {
  TTempDir dir;
  std::vector<std::vector<std::string>> launched;
  bool launchResult = true;
  // Records each launch as one list, the program first and its arguments after it. The result is
  // read through a reference, so changing launchResult later changes what the following launches
  // report.
  SetLaunchHook([&](const std::string& aProgram, const std::vector<std::string>& aArgs) {
    std::vector<std::string> call{aProgram};
    call.insert(call.end(), aArgs.begin(), aArgs.end());
    launched.push_back(call);
    return launchResult;
  });
  std::vector<std::string> dialogs;
  TSystemUtils::SetErrorDialogHook([&](const std::string& aMessage) { dialogs.push_back(aMessage); });

  EXPECT_TRUE(TSystemUtils::LaunchFile(dir.Path()));
  const std::string doc = dir.Write("manual.pdf", "%PDF");
  TSystemUtils::LaunchExternal(doc, "");
  TSystemUtils::LaunchExternal(dir / "missing.pdf", "");
  TSystemUtils::LaunchExternal(dir / "missing.pdf", "user manual");
  // From here on the launch itself fails although the file exists, which takes a different path
  // from the missing file above.
  launchResult = false;
  TSystemUtils::LaunchExternal(doc, "user manual");
  // Five calls lead to three launches: the two for missing.pdf stop at the check for the file and
  // never reach the hook, while the failed one is recorded because the hook did run.
  EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{
                          {"xdg-open", dir.Path()}, {"xdg-open", doc}, {"xdg-open", doc}}));
  // An empty description turns into "external application". The last message has no "File not
  // found" part, because there the file existed and only the launch failed.
  EXPECT_EQ(dialogs, (std::vector<std::string>{
                         "Can not open external application. File not found. " + (dir / "missing.pdf"),
                         "Can not open user manual. File not found. " + (dir / "missing.pdf"),
                         "Can not open user manual.",
                     }));

  // A program runs with its parameters; a document goes to the opener.
  launched.clear();
  launchResult = true;
  const std::string program = dir.Write("setup.sh", "#!/bin/sh\n");
  ::chmod(program.c_str(), 0755);
  // The leading blank of the parameter string must not become an empty first argument, and the
  // rest is split at blanks into three. The execute permission set above makes this a program; the
  // PDF below goes to xdg-open instead.
  EXPECT_TRUE(TSystemUtils::ExecuteApplication(program, " /SP- /SILENT /NOICONS"));
  EXPECT_TRUE(TSystemUtils::ExecuteApplication(doc, ""));
  EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{program, "/SP-", "/SILENT", "/NOICONS"},
                                                             {"xdg-open", doc}}));
  TShiftState shift;
  EXPECT_FALSE(TSystemUtils::IncludesCtrlCommand(shift));
  shift.set(ssCtrl);
  EXPECT_TRUE(TSystemUtils::IncludesCtrlCommand(shift));
  // Both hooks refer to locals of this test, so they must be removed before it returns; a later
  // launch or dialog would otherwise use destroyed objects.
  SetLaunchHook(nullptr);
  TSystemUtils::SetErrorDialogHook(nullptr);
}

TEST(TSystemUtils, BinaryRegistryValues) {
  TTempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  // Not empty at the start, so the failed read has to clear the old content to pass.
  std::vector<uint8_t> value{9, 9};
  EXPECT_FALSE(TSystemUtils::GetRegValue(TRegRoot::rrCurrentUser, "Software\\Orvanta\\Quillane", "Placement", value));
  EXPECT_TRUE(value.empty());
  // Reading opened (created) the key.
  EXPECT_TRUE(TRegistryStore(TRegRoot::rrCurrentUser).KeyExists("Software\\Orvanta\\Quillane"));
  // The final zero byte shows that the value is stored by its length and not cut like a text.
  TSystemUtils::SetRegValue(TRegRoot::rrCurrentUser, "Software\\Orvanta\\Quillane", "Placement", {1, 2, 3, 0});
  EXPECT_TRUE(TSystemUtils::GetRegValue(TRegRoot::rrCurrentUser, "Software\\Orvanta\\Quillane", "Placement", value));
  EXPECT_EQ(value, (std::vector<uint8_t>{1, 2, 3, 0}));
  // A damaged file is neither read nor overwritten, and nothing raises.
  const std::string file = dir.Write("Orvanta/registry", "damaged");
  TSystemUtils::SetRegValue(TRegRoot::rrCurrentUser, "Software\\Orvanta\\Quillane", "Placement", {7});
  EXPECT_FALSE(TSystemUtils::GetRegValue(TRegRoot::rrCurrentUser, "Software\\Orvanta\\Quillane", "Placement", value));
  // The write of {7} was dropped without an error. Replacing the damaged file with a new store
  // would have destroyed whatever could still be recovered from it.
  EXPECT_EQ(ReadWholeFile(file), "damaged");
}

TEST(TSystemUtils, FileSizeTempFilesAndDeletion) {
  TTempDir dir;
  EXPECT_EQ(TSystemUtils::GetFileSize(dir.Write("five", "12345")), 5);
  // A missing file gives -1, which keeps it apart from an empty one with size 0.
  EXPECT_EQ(TSystemUtils::GetFileSize(dir / "missing"), -1);

  ::setenv("TMPDIR", dir.Path().c_str(), 1);
  std::string temp;
  ASSERT_TRUE(TSystemUtils::TryGetTempFileName(temp));
  // In the process's own folder, the user's alone.
  EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir / TempFolderNameOfProcess(::getpid())));
  // Size 0 rather than -1 proves that the file was created and not just named, so the name is
  // already taken when the caller gets it.
  EXPECT_EQ(TSystemUtils::GetFileSize(temp), 0);
  // Mode 0600: neither the group nor other users can read what is written there.
  EXPECT_EQ(fs::status(temp).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ::setenv("TMPDIR", (dir / "no/such/folder").c_str(), 1);
  // Filled beforehand to show that a failure clears the name.
  std::string failed = "x";
  EXPECT_FALSE(TSystemUtils::TryGetTempFileName(failed));
  EXPECT_EQ(failed, "");
  ::unsetenv("TMPDIR");

  // The name is a full path, so it stays valid although TMPDIR has changed since.
  TSystemUtils::DeleteFile(temp);
  EXPECT_FALSE(fs::exists(temp));
  try {
    TSystemUtils::DeleteFile(temp);
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "No such file or directory");
  }
  // The same missing file that made DeleteFile raise only gives false here.
  EXPECT_FALSE(TSystemUtils::TryDeleteFile(temp));
  const std::string present = dir.Write("present", "x");
  TSystemUtils::DeleteFileEx(present);
  EXPECT_FALSE(fs::exists(present));
}

TEST(TSystemUtils, DeleteFileExRetriesForOneAndAHalfSecondsThenRaises) {
  TTempDir dir;
  fs::create_directory(dir / "a folder");  // cannot be deleted as a file
  const auto start = std::chrono::steady_clock::now();
  // A folder cannot be unlinked like a file, so each attempt fails and the call has to run through
  // all its pauses before it raises.
  EXPECT_THROW(TSystemUtils::DeleteFileEx(dir / "a folder"), EInOutError);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(1500));
  // Five attempts and then the error, not retries without end; a busy
  // machine may oversleep each pause, hence the room.
  EXPECT_LT(elapsed, std::chrono::seconds(15));
}

TEST(TSystemUtils, ReplaceFileExPutsTheNewFileInPlace) {
  TTempDir dir;
  try {
    // The missing source is reported by name with its own exception type, unlike the failed move
    // further down.
    TSystemUtils::ReplaceFileEx(dir / "missing.ttf", dir / "font.ttf");
    ADD_FAILURE() << "no error";
  } catch (const EFileNotFoundException& e) {
    EXPECT_EQ(e.Message(), "The specified file was not found");
    EXPECT_EQ(e.FileName(), dir / "missing.ttf");
  }
  const std::string from = dir.Write("new.ttf", "new");
  const std::string to = dir.Write("font.ttf", "old");
  TSystemUtils::ReplaceFileEx(from, to);
  EXPECT_EQ(ReadWholeFile(to), "new");
  EXPECT_FALSE(fs::exists(from));
  // Without a target, a plain move.
  TSystemUtils::ReplaceFileEx(dir.Write("other.ttf", "other"), dir / "fresh.ttf");
  EXPECT_EQ(ReadWholeFile(dir / "fresh.ttf"), "other");

  // A move that cannot happen raises with both names.
  fs::create_directory(dir / "sub");
  // The folder sub exists but the next level does not. The source is there, so the system's text
  // alone would not tell which side is at fault; that is why the message carries both paths.
  const std::string blocked = dir / "sub/nonexistent-folder/x.ttf";
  try {
    TSystemUtils::ReplaceFileEx(dir.Write("a.ttf", "a"), blocked);
    ADD_FAILURE() << "no error";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.Message(), "No such file or directory\r\nMove source: [" + (dir / "a.ttf") +
                               "]\r\nMove destination: [" + blocked + "]");
  }
  EXPECT_TRUE(fs::exists(dir / "a.ttf"));  // nothing lost
}

TEST(TSystemUtils, ReplaceFileExAcrossFileSystems) {
  TTempDir here;
  const std::string other = "/dev/shm";
  struct stat a{}, b{};
  // A rename works only within one file system, and different device numbers mean different file
  // systems. When they are equal, or the second place is missing or not writable, the copying path
  // cannot be reached and the test is skipped.
  if (::stat(here.Path().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev ||
      ::access(other.c_str(), W_OK) != 0)
    GTEST_SKIP() << "no second file system to move across";
  // The process id keeps test runs going on at the same time from using the same file in the
  // shared folder.
  const std::string from = other + "/quillane-test-" + std::to_string(::getpid()) + ".ttf";
  { std::ofstream(from) << "across"; }
  const std::string to = here.Write("font.ttf", "old");
  TSystemUtils::ReplaceFileEx(from, to);
  EXPECT_EQ(ReadWholeFile(to), "across");
  // Across file systems the move is a copy followed by a deletion, so the source has to be gone
  // here as well.
  EXPECT_FALSE(fs::exists(from));
}

// A copy across file systems that fails leaves the target as it was (the
// source here is a named pipe, which cannot be copied).
TEST(TSystemUtils, ReplaceFileExKeepsTheTargetWhenTheCopyFails) {
  TTempDir here;
  const std::string other = "/dev/shm";
  struct stat a{}, b{};
  if (::stat(here.Path().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev ||
      ::access(other.c_str(), W_OK) != 0)
    GTEST_SKIP() << "no second file system to move across";
  const std::string from = other + "/quillane-pipe-" + std::to_string(::getpid());
  ASSERT_EQ(::mkfifo(from.c_str(), 0600), 0);
  const std::string to = here.Write("font.ttf", "old");
  // An ordinary open of a pipe for reading waits until someone writes to it, so a copy that tried
  // this would hang instead of raising.
  EXPECT_THROW(TSystemUtils::ReplaceFileEx(from, to), EInOutError);
  ::unlink(from.c_str());
  EXPECT_EQ(ReadWholeFile(to), "old");
  // Only font.ttf may remain; a second entry would be a partial copy left beside the target.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(here.Path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

// A move across file systems onto a full disk reports the full disk, not an
// I/O error, and leaves both files as they were.
TEST(TSystemUtils, ReplaceFileExAcrossFileSystemsOnAFullDiskSaysSo) {
  TTempDir dir;
  const std::string from = dir.Write("new.ttf", "new");
  const std::string to = dir.Write("font.ttf", "old");
  // The hook returns the error number that an operation should fail with, and 0 lets it proceed.
  // The rename therefore fails as if the files lay on two file systems, which leads to a copy, and
  // the copy then fails at its first write with a full disk.
  SetFileFaultHook([](TFileOp aOp, const std::string&, const std::string&) {
    return aOp == TFileOp::Rename ? EXDEV : aOp == TFileOp::Write ? ENOSPC : 0;
  });
  std::string message;
  try {
    TSystemUtils::ReplaceFileEx(from, to);
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    message = e.Message();
  }
  // Removed before the checks, so that reading the files back and later tests work without faults.
  SetFileFaultHook({});
  EXPECT_EQ(message, "No space left on device");
  EXPECT_EQ(ReadWholeFile(to), "old");
  EXPECT_EQ(ReadWholeFile(from), "new");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++entries;
  // Both original files and nothing else: the unfinished copy was cleaned up.
  EXPECT_EQ(entries, 2u);
}

// Sets or clears the append-only attribute: an entry of an append-only folder
// cannot be deleted or renamed, an append-only file can neither be removed,
// renamed nor rewritten, which is how a file held by another program behaves.
bool SetAppendOnly(const std::string& aPath, bool aOn) {
  // Read access is enough to change the flags and is the only way to open a folder. O_NONBLOCK
  // keeps the open from waiting on special files.
  const int fd = ::open(aPath.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that only the append-only bit changes and the others
  // survive. Setting it fails without the needed privilege or on a file system that lacks the
  // attribute, and the caller then skips its test.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = aOn ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

// Clears the attribute again, so that the folder can be removed even after a failure.
struct TAppendOnlyGuard {
  std::vector<std::string> Paths;
  // Results are ignored on purpose of cleanup: a path that was never created just makes
  // SetAppendOnly return false.
  ~TAppendOnlyGuard() {
    for (const auto& p : Paths) SetAppendOnly(p, false);
  }
};

// A target that can be neither replaced nor moved is left as it was (never
// emptied to be rewritten in place), and so is the new file.
TEST(TSystemUtils, ReplaceFileExWhenTheTargetIsHeld) {
  TTempDir dir;
  // Declared after dir and therefore destroyed before it, so the attributes are gone when the
  // temporary folder is removed. Both paths are listed before they exist, which covers an early
  // exit at any later line.
  TAppendOnlyGuard guard{{dir / "held", dir / "locked.ttf"}};
  fs::create_directory(dir / "held");
  const std::string to = dir.Write("held/font.ttf", "old");
  if (!SetAppendOnly(dir / "held", true)) GTEST_SKIP() << "no append-only attribute here";
  const std::string from = dir.Write("new.ttf", "new content");
  // Replacing font.ttf would remove an entry from the append-only folder, which the system
  // refuses. In the second half the file itself carries the attribute while its folder is free.
  EXPECT_THROW(TSystemUtils::ReplaceFileEx(from, to), EOSError);
  EXPECT_EQ(ReadWholeFile(to), "old");
  EXPECT_EQ(ReadWholeFile(from), "new content");

  const std::string locked = dir.Write("locked.ttf", "old");
  ASSERT_TRUE(SetAppendOnly(locked, true));
  const std::string again = dir.Write("again.ttf", "again");
  EXPECT_THROW(TSystemUtils::ReplaceFileEx(again, locked), EOSError);
  EXPECT_EQ(ReadWholeFile(locked), "old");
  EXPECT_EQ(ReadWholeFile(again), "again");
  // Nothing else was left where anything can be removed.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 4u);  // held, locked.ttf, new.ttf, again.ttf
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
