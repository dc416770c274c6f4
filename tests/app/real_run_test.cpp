// The built program under Xvfb with Qt's xcb platform. Started off-screen
// (as every test is), the test runs itself again under xvfb-run on a
// 1920 x 1040 screen; there it starts the program with fresh XDG folders,
// reads the window back with xprop and xwininfo, and grabs the screen as a
// second Qt client.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/registry_store.h"
#include "platform/temp_files.h"
#include "platform/temp_dir.h"
#include "support/program_under_x.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TProgramUnderX;
using testing::TTempDir;
using testing_support::RunCommand;

std::string Geometry(const std::string& aWindow) {
  std::string line = RunCommand("xwininfo -id " + aWindow + " | grep -- '-geometry'");
  const size_t start = line.find("-geometry ");
  if (start == std::string::npos) return line;
  line = line.substr(start + 10);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string WindowName(const std::string& aWindow) {
  const std::string output = RunCommand("xprop -id " + aWindow + " _NET_WM_NAME");
  const size_t first = output.find('"');
  const size_t last = output.rfind('"');
  return first == std::string::npos || last <= first ? output : output.substr(first + 1, last - first - 1);
}

TEST(RealRun, TheProgramOpensItsWindow) {
  if (QGuiApplication::platformName() != "xcb") {
    const std::string output =
        RunCommand("xvfb-run -a -s '-screen 0 1920x1040x24' env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 "
                   "/proc/" + std::to_string(::getpid()) + "/exe --gtest_filter=RealRun.* 2>&1");
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  {
    // Fresh folders: the default placement, the caption, the header band.
    // The temporary files a killed run left are gone once the window shows;
    // those of a running one (this test's) stay.
    TTempDir home;
    TTempDir temp;
    const std::string left = temp.Write(testing::EndedProcessTempFolderName() + "/QV12345.png", "page");
    const std::string held = temp.Write(TempFolderNameOfProcess(::getpid()) + "/QV12345.png", "page");
    const char* savedTemp = std::getenv("TMPDIR");
    const std::string saved = savedTemp != nullptr ? savedTemp : "";
    ::setenv("TMPDIR", temp.Path().c_str(), 1);
    TProgramUnderX program(home);
    if (savedTemp != nullptr)
      ::setenv("TMPDIR", saved.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    const std::string window = program.WaitForWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(left).parent_path()));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_EQ(WindowName(window), "Quillane");
    EXPECT_EQ(Geometry(window), "1728x936+96+52");
    // The window is mapped before it is painted: look until the band shows.
    int bandRow = -1;
    for (int attempt = 0; attempt < 600 && bandRow < 0; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
      for (int y = 52; y < 200 && bandRow < 0; ++y) {
        int blue = 0;
        for (int x = 96; x < 96 + 1728; ++x)
          if (QColor(screen.pixel(x, y)) == QColor(166, 202, 240)) ++blue;
        if (blue > 1728 * 3 / 4) bandRow = y;
      }
    }
    EXPECT_GE(bandRow, 0);
  }
  {
    // A stored placement.
    TTempDir home;
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    TRegistryStore(TRegRoot::rrCurrentUser)
        .WriteString("Software\\Orvanta\\Quillane\\9.0\\Position\\Main Window", "Position", "1,0,200,100,800,600");
    TProgramUnderX program(home);
    const std::string window = program.WaitForWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(Geometry(window), "800x600+200+100");
  }
  {
    // A verified pending update is dropped and its folder shown; the window opens.
    TTempDir home;
    TTempDir bin;
    const std::string opened = bin / "opened.txt";
    bin.Write("xdg-open", "#!/bin/sh\necho \"$@\" > " + opened + "\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string installer = home.Write("setup.exe", "abc");
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    TRegistryStore store(TRegRoot::rrCurrentUser);
    const std::string key = "Software\\Orvanta\\Quillane\\Updates";
    store.WriteString(key, "Signature", "900150983cd24fb0d6963f7d28e17f72");
    store.WriteString(key, "Version", "99.0");
    store.WriteString(key, "Edition", "x64");
    store.WriteString(key, "Path", installer);
    const std::string path = std::getenv("PATH");
    TProgramUnderX program(home, bin.Path());
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_FALSE(program.WaitForWindow().empty());
    std::string stored = "NULL";
    store.ReadString(key, "Path", stored);
    EXPECT_EQ(stored, "");
    std::ifstream file(opened);
    std::string folder;
    std::getline(file, folder);
    EXPECT_EQ(folder, home.Path());
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
