// Installing a font for the user and asking fontconfig which font files are
// installed, inside the test's own fontconfig configuration.
#include "font/files/install/font_installation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "font/files/export/open_type_exporter.h"
#include "font/files/install/installed_fonts.h"
#include "platform/process_launcher.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/services/system_utils.h"
#include "support/font_data_fixture.h"
#include "support/sandbox_fontconfig.h"
#include "support/test_support.h"
#include "test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// Name, size and time of every entry below aFolder (nothing when missing).
std::map<std::string, std::string> Listing(const fs::path& aFolder) {
  std::map<std::string, std::string> result;
  std::error_code ec;
  // With the error_code forms a missing folder gives an empty map instead of an exception, and an
  // error on the way ends the walk with what was found so far.
  for (auto it = fs::recursive_directory_iterator(aFolder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st{};
    // lstat describes a link itself, not its target. An entry that vanished since the walk found
    // it is skipped.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    // The nanoseconds make a rewrite visible even when size and second stay the same. They are not
    // padded, so 5 ns reads ".5"; the text serves only for comparing two listings.
    result[it->path().string()] = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                                  std::to_string(st.st_mtim.tv_nsec);
  }
  return result;
}

// Gives each test a freshly exported font file outside the fonts folder and starts it without a
// fonts folder. The sandbox is set up before the folder is removed, since remove_all deletes
// everything below the path FontsFolderEx returns.
class FontInstallation : public testing_support::FontDataTest {
 protected:
  void SetUp() override {
    testing_support::FontDataTest::SetUp();
    testing::UseSandboxFontconfig();
    TFontContainer font;
    test_font::MakeTestFont(font);
    TCustomTTFExportOptions options;
    TOpenTypeExporter exporter(font, options, nullptr);
    TMemoryStream stream;
    exporter.ExportToStream(stream);
    fFontFile = (fs::path(::testing::TempDir()) / "install-source.ttf").string();
    stream.SaveToFile(fFontFile);
    // A file left from another test would make the first install end up as "Quillane Test(1).ttf".
    fs::remove_all(TSystemUtils::FontsFolderEx());
  }
  void TearDown() override {
    fs::remove_all(TSystemUtils::FontsFolderEx());
    testing_support::FontDataTest::TearDown();
  }
  std::string fFontFile;
};

TEST_F(FontInstallation, InstallsIntoTheUsersFontsFolderAndFontconfigListsItAtOnce) {
  const char* home = ::getenv("HOME");
  // Without HOME the path does not exist, so both listings are empty and the comparison still
  // holds.
  const fs::path userCache = fs::path(home ? home : "/nonexistent") / ".cache/fontconfig";
  const auto systemBefore = Listing("/var/cache/fontconfig");
  const auto userBefore = Listing(userCache);

  // Starts with a text to show that a successful install clears it.
  std::string error = "stale";
  ASSERT_TRUE(InstallFontFile(fFontFile, "", "Quillane Test", true, error)) << error;
  EXPECT_EQ(error, "");
  const fs::path fonts = TSystemUtils::FontsFolderEx();
  const fs::path first = fonts / "Quillane Test.ttf";
  ASSERT_TRUE(fs::exists(first));
  EXPECT_EQ(fs::file_size(first), fs::file_size(fFontFile));
  struct stat st{};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  // The umask can only be read by setting it, so it is changed and put back at once. With a mask
  // of 022 the installed file must have mode 0666 & ~022 = 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  EXPECT_TRUE(TInstalledFonts::InFontsRegistry(first.string()));
  // The same file reached through another spelling of its path.
  EXPECT_TRUE(TInstalledFonts::InFontsRegistry((fonts / "." / "Quillane Test.ttf").string()));
  EXPECT_FALSE(TInstalledFonts::InFontsRegistry(fFontFile));
  // The output is compared whole: one line means that fontconfig sees the new file and no other
  // font, so the system's fonts stay out of the sandbox.
  EXPECT_EQ(RunCommand("fc-list : family file"), first.string() + ": Quillane Test\n");

  // Installing under a taken name keeps the first file and numbers the second.
  ASSERT_TRUE(InstallFontFile(fFontFile, "", "Quillane Test", true, error)) << error;
  const fs::path second = fonts / "Quillane Test(1).ttf";
  EXPECT_TRUE(fs::exists(second));
  EXPECT_TRUE(TInstalledFonts::InFontsRegistry(second.string()));

  // fc-cache wrote its cache into the test's folder and nowhere else.
  bool cached = false;
  // XDG_CACHE_HOME must be set here, as a path cannot be built from a null pointer. The number in
  // the extension is fontconfig's cache format, so either of two formats is accepted.
  for (const auto& entry : fs::directory_iterator(fs::path(::getenv("XDG_CACHE_HOME")) / "fontconfig"))
    cached = cached || entry.path().extension() == ".cache-8" || entry.path().extension() == ".cache-9";
  EXPECT_TRUE(cached);
  EXPECT_EQ(Listing("/var/cache/fontconfig"), systemBefore);
  EXPECT_EQ(Listing(userCache), userBefore);
  EXPECT_EQ(IsProcessElevated(), ::geteuid() == 0);
}

TEST_F(FontInstallation, AFailingFcCacheStillInstallsAndAFailingCopyReportsWhy) {
  std::vector<std::string> started;
  // Returning false makes the start of fc-cache fail. The hook refers to the local started and is
  // removed right after the install.
  SetLaunchHook([&](const std::string& aProgram, const std::vector<std::string>&) {
    started.push_back(aProgram);
    return false;
  });
  // The info items may already hold entries from earlier work, so the test looks for exactly one
  // more.
  const size_t itemsBefore = TExceptionHandler::InfoItems().size();
  std::string error;
  EXPECT_TRUE(InstallFontFile(fFontFile, "", "Quillane Test", true, error));
  SetLaunchHook(nullptr);
  EXPECT_EQ(started, std::vector<std::string>{"fc-cache"});
  EXPECT_TRUE(fs::exists(fs::path(TSystemUtils::FontsFolderEx()) / "Quillane Test.ttf"));
  const auto items = TExceptionHandler::InfoItems();
  ASSERT_EQ(items.size(), itemsBefore + 1);
  EXPECT_EQ(items.back().Name(), "FontInstall.FcCache");

  // A plain file where the fonts folder should be.
  fs::remove_all(TSystemUtils::FontsFolderEx());
  // With a file at this path the folder cannot be created, so the copy itself fails; unlike a
  // failing fc-cache, that makes the install return false with a text.
  std::ofstream(TSystemUtils::FontsFolderEx()) << "in the way";
  EXPECT_FALSE(InstallFontFile(fFontFile, "", "Quillane Test", true, error));
  EXPECT_FALSE(error.empty());
  fs::remove(TSystemUtils::FontsFolderEx());
}

// An installed font file is never moved aside by an export.
TEST_F(FontInstallation, AnExportDoesNotRenameAnInstalledFontFile) {
  const fs::path installed = fs::path(TSystemUtils::FontsFolderEx()) / "installed.ttf";
  fs::create_directories(installed.parent_path());
  // Copied in directly, without InstallFontFile: lying in the fonts folder is enough for the
  // exporter to treat the file as installed.
  fs::copy_file(fFontFile, installed);
  const auto before = fs::file_size(installed);
  TFontContainer font;
  test_font::MakeTestFont(font);
  TCustomTTFExportOptions options;
  options.ExistingFiles = efaRenameExisting;
  TOpenTypeExporter exporter(font, options, nullptr);
  try {
    exporter.ExportToFile(installed.string());
    // Records the failure without leaving the test, so the checks of the files below still run.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "You can't rename a font file that is currently installed. Uninstall the currently installed "
              "file\r\n\r\n\"" + installed.string() + "\"\r\n\r\nor try to save the font file under a different name.");
  }
  EXPECT_EQ(fs::file_size(installed), before);
  // This is the name the old file would have been moved to, following the numbering of the
  // installs above.
  EXPECT_FALSE(fs::exists(installed.parent_path() / "installed(1).ttf"));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
