/*
 * Checks the functions that describe the machine, the user's settings and the standard folders.
 * Where a function takes its input as text, such as a mount table or a release description, the
 * tests feed it fixed content with exact answers. Facts of the real machine are only held to
 * bounds that fit a usual Linux system. The locale and folder tests set environment variables,
 * which belong to the whole process, so each sets the ones it depends on before it calls.
 */
#include "platform/system_facts.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/md5.h"
#include "platform/temp_dir.h"
#include "platform/xdg_folders.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(LanguageOfLocale, GivesWindowsIdsAndEnglishNames) {
  struct Case {
    const char* Locale;
    uint32_t Id;
    const char* Name;
  };
  // The numbers are Windows language ids: 1033 is 0x0409, US English. A bare language gets a
  // default country, so "pt" is Portugal and not Brazil. An unknown locale gives 0 and its own
  // name back unchanged.
  const Case cases[] = {
      {"en_US.UTF-8", 1033, "English (United States)"},
      {"de_DE.UTF-8@euro", 1031, "German (Germany)"},
      {"en_GB", 2057, "English (United Kingdom)"},
      {"es", 3082, "Spanish (Spain, International Sort)"},
      {"pt", 2070, "Portuguese (Portugal)"},
      {"en", 1033, "English (United States)"},
      {"C", 127, "Invariant Language (Invariant Country)"},
      {"POSIX", 127, "Invariant Language (Invariant Country)"},
      {"C.UTF-8", 127, "Invariant Language (Invariant Country)"},
      {"xx_YY.UTF-8", 0, "xx_YY.UTF-8"},
  };
  for (const auto& c : cases) {
    const TLocaleLanguage info = LanguageOfLocale(c.Locale);
    EXPECT_EQ(info.Id, c.Id) << c.Locale;
    EXPECT_EQ(info.EnglishName, c.Name) << c.Locale;
  }
}

TEST(SystemFacts, TheFileSystemOfAPathIsItsDeepestMount) {
  // Mount tables write a space in a path as \040, which must be decoded before paths are compared.
  // The last line has too few fields and must not spoil the search.
  const std::string mounts =
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sda2 /home xfs rw 0 0\n"
      "/dev/sdb1 /home/ann/My\\040Disk vfat rw 0 0\n"
      "tmpfs /home tmpfs rw 0 0\n"
      "garbage\n";
  struct Case {
    const char* Path;
    const char* MountPoint;
    const char* Type;
  };
  // "/homework" begins with the text "/home" but does not lie below it, so a match has to end at a
  // path separator.
  for (const Case& c : {Case{"/home/ann", "/home", "tmpfs"},  // the later mount over /home hides the first
                        {"/home", "/home", "tmpfs"},
                        {"/homework", "/", "ext4"},
                        {"/home/ann/My Disk/x", "/home/ann/My Disk", "vfat"},
                        {"/usr", "/", "ext4"}}) {
    TFileSystemInfo info;
    ASSERT_TRUE(FileSystemOfPathIn(mounts, c.Path, info)) << c.Path;
    EXPECT_EQ(info.MountPoint, c.MountPoint) << c.Path;
    EXPECT_EQ(info.Type, c.Type) << c.Path;
  }
  TFileSystemInfo none;
  // A relative path lies under no mount point, and an empty table has none to offer.
  EXPECT_FALSE(FileSystemOfPathIn(mounts, "relative", none));
  EXPECT_FALSE(FileSystemOfPathIn("", "/home", none));
  // This machine's root is mounted.
  EXPECT_TRUE(FileSystemOfPath("/", none));
}

TEST(SystemFacts, UserLocaleFollowsThePrecedenceOfTheVariables) {
  ::setenv("LANG", "de_DE.UTF-8", 1);
  ::setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
  ::setenv("LC_ALL", "", 1);
  // An empty LC_ALL counts as unset, so LC_MESSAGES decides, ahead of LANG.
  EXPECT_EQ(UserLocaleName(), "fr_FR.UTF-8");
  ::setenv("LC_ALL", "it_IT.UTF-8", 1);
  EXPECT_EQ(UserLocaleName(), "it_IT.UTF-8");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::unsetenv("LANG");
  // With none of the three variables set, the answer is the standard's default locale.
  EXPECT_EQ(UserLocaleName(), "C");
}

TEST(SystemFacts, MachineAndProgramFacts) {
  TDiskSpace disk;
  ASSERT_TRUE(QueryDiskSpace("/", disk));
  EXPECT_GT(disk.Total, 0u);
  EXPECT_LE(disk.Available, disk.Total);
  EXPECT_FALSE(QueryDiskSpace("/nonexistent/folder", disk));
  EXPECT_GT(SystemUptimeSeconds(), 0u);
  EXPECT_FALSE(ExecutableFileName().empty());
  EXPECT_EQ(ExecutableFileName().front(), '/');
  // Expects the tests to be run without a debugger.
  EXPECT_FALSE(DebuggerAttached());
}

TEST(SystemFacts, TheOperatingSystemDescription) {
  // PRETTY_NAME is taken even though NAME comes first, and its quotes are removed.
  EXPECT_EQ(OperatingSystemDescriptionOf("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(OperatingSystemDescriptionOf("PRETTY_NAME=Plain\n"), "Plain");
  // Without a name the kernel speaks.
  const std::string kernel = OperatingSystemDescriptionOf("NAME=x\n");
  EXPECT_FALSE(kernel.empty());
  // A space shows that the fallback has more than one word.
  EXPECT_NE(kernel.find(' '), std::string::npos);
}

TEST(SystemFacts, MonitorsComeFromTheProvider) {
  // Before a provider is set there are no monitors, and asking is no error.
  EXPECT_TRUE(Monitors().empty());
  SetMonitorProvider([] { return std::vector<TMonitorInfo>{{0, true, 96}, {1, false, 144}}; });
  ASSERT_EQ(Monitors().size(), 2u);
  EXPECT_EQ(Monitors()[1].PixelsPerInch, 144);
  // An exception from the provider does not reach the caller; the list is empty instead.
  SetMonitorProvider([]() -> std::vector<TMonitorInfo> { throw std::runtime_error("no screen"); });
  EXPECT_TRUE(Monitors().empty());
  // The provider outlives the test, so it is removed for whatever runs next in the process.
  SetMonitorProvider(nullptr);
}

TEST(Md5OfFile, HexDigestOrEmpty) {
  testing::TTempDir dir;
  EXPECT_EQ(Md5OfFile(dir.Write("abc", "abc")), "900150983cd24fb0d6963f7d28e17f72");
  // An existing empty file has a digest of its own, which keeps it apart from a missing file's "".
  EXPECT_EQ(Md5OfFile(dir.Write("empty", "")), "d41d8cd98f00b204e9800998ecf8427e");
  // Longer than one block of 4096 bytes: the digest of 5000 'a's.
  EXPECT_EQ(Md5OfFile(dir.Write("long", std::string(5000, 'a'))), "7aaa7dec709fa4fa82f3746abfd80bdb");
  EXPECT_EQ(Md5OfFile(dir / "missing"), "");
}

TEST(XdgFolders, AbsoluteVariablesWinRelativeOnesAreIgnored) {
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg/", 1);
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  ::setenv("TMPDIR", "/scratch", 1);
  // The slash at the end is dropped, so names can be joined with one of their own.
  EXPECT_EQ(XdgConfigHome(), "/cfg");
  // The relative value is passed over and the default below HOME is used.
  EXPECT_EQ(XdgDataHome(), "/home/someone/.local/share");
  EXPECT_EQ(TempFolder(), "/scratch");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(XdgConfigHome(), "/home/someone/.config");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(TempFolder(), "/tmp");
}

TEST(XdgFolders, DocumentsFolderFromUserDirs) {
  testing::TTempDir dir;
  ::setenv("HOME", dir.Path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(UserDocumentsFolder(), dir / "Documents");
  // The second call sees the file written after the first, so the answer is not kept between
  // calls. "$HOME" stands in the file literally and has to be replaced by the variable's value.
  dir.Write("config/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(UserDocumentsFolder(), dir / "Dokumente");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
