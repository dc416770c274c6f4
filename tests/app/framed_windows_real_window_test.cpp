// The built program under Xvfb with a window manager (openbox) that puts a
// title bar and borders around its windows. Started off-screen (as every
// test is), the test runs itself again under xvfb-run on a 1600 x 1000
// screen with openbox; there it starts the program three times with the same
// settings, at scale 1, 2 and 1 again (Qt's scale factor), as a person
// switching the scale between sessions would, and reads the frames of the
// main window and the Welcome box back with xwininfo and _NET_FRAME_EXTENTS
// (and the Welcome box's owner from WM_TRANSIENT_FOR); once more on a
// laptop's 1366 x 768 screen at 150 %.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/registry_store.h"
#include "platform/temp_dir.h"
#include "support/program_under_x.h"
#include "support/test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::FrameOnScreen;
using testing::TProgramUnderX;
using testing::TTempDir;
using testing_support::RunCommand;

const QRect kScreen(0, 0, 1600, 1000);
const QRect kLaptop(0, 0, 1366, 768);

// aWindow's frame once the window manager has framed it and it lies inside
// aScreen; the last frame seen when it does not get there within the
// looks (50 ms apart), or nothing when it never got framed.
std::optional<QRect> SettledFrame(const std::string& aWindow, const QRect& aScreen) {
  std::optional<QRect> frame;
  for (int i = 0; i < 200; ++i) {
    frame = FrameOnScreen(aWindow);
    if (frame && aScreen.contains(*frame)) return frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return frame;
}

// Runs the test aTest of this program again under xvfb-run on a screen of
// aScreen's size with openbox, and expects it to pass there.
void RunUnderOpenbox(const QRect& aScreen, const std::string& aTest) {
  const std::string output = RunCommand(
      "xvfb-run -a -s '-screen 0 " + std::to_string(aScreen.width()) + "x" + std::to_string(aScreen.height()) +
      "x24' sh -c 'openbox >/dev/null 2>&1 & exec env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 /proc/" +
      std::to_string(::getpid()) + "/exe --gtest_filter=FramedWindows." + aTest + "' 2>&1");
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

// Waits for the window manager: the program learns what it supports as it
// connects.
bool WindowManagerRuns() {
  for (int i = 0; i < 400; ++i) {
    if (RunCommand("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Whether aWindow is transient for aOwner (WM_TRANSIENT_FOR).
bool TransientFor(const std::string& aWindow, const std::string& aOwner) {
  const std::string said = RunCommand("xprop -id " + aWindow + " WM_TRANSIENT_FOR 2>/dev/null");
  return said.find("window id # " + aOwner) != std::string::npos;
}

std::string Text(const std::optional<QRect>& aFrame) {
  if (!aFrame) return "not framed";
  return std::to_string(aFrame->width()) + "x" + std::to_string(aFrame->height()) + "+" +
         std::to_string(aFrame->x()) + "+" + std::to_string(aFrame->y());
}

// Waits for aProgram's main window and Welcome box to be framed: both frames
// lie inside aScreen, and the Welcome box is transient for the main window
// (the manager keeps it over that window). The main window's id; "" when a
// window never came.
std::string CheckMainAndWelcome(TProgramUnderX& aProgram, const QRect& aScreen) {
  const std::string main = aProgram.WaitForWindow();
  const std::string welcome = main.empty() ? std::string() : aProgram.WaitForWindow("Welcome to Quillane");
  EXPECT_FALSE(main.empty() || welcome.empty()) << "main window '" << main << "', Welcome '" << welcome << "'";
  if (main.empty() || welcome.empty()) return "";
  const std::optional<QRect> mainFrame = SettledFrame(main, aScreen);
  const std::optional<QRect> welcomeFrame = SettledFrame(welcome, aScreen);
  EXPECT_TRUE(mainFrame && aScreen.contains(*mainFrame)) << "main window " << Text(mainFrame);
  EXPECT_TRUE(welcomeFrame && aScreen.contains(*welcomeFrame)) << "Welcome " << Text(welcomeFrame);
  EXPECT_TRUE(TransientFor(welcome, main)) << RunCommand("xprop -id " + welcome + " WM_TRANSIENT_FOR");
  return main;
}

TEST(FramedWindows, StayInsideTheScreenAcrossScales) {
  if (QGuiApplication::platformName() != "xcb") {
    RunUnderOpenbox(kScreen, "StayInsideTheScreenAcrossScales");
    return;
  }
  ASSERT_TRUE(WindowManagerRuns());

  TTempDir home;
  const char* const scales[] = {"1", "2", "1"};
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(std::string("run ") + std::to_string(run + 1) + " at scale " + scales[run]);
    ::setenv("QT_SCALE_FACTOR", scales[run], 1);
    TProgramUnderX program(home);
    const std::string main = CheckMainAndWelcome(program, kScreen);
    ASSERT_FALSE(main.empty());
    if (run == 0) {
      // The person makes the window larger than the screen will be at
      // scale 2, with its centre inside it.
      RunCommand("wmctrl -i -r " + main + " -e 0,100,60,1200,800");
      for (int i = 0; i < 200 && testing::ClientOnScreen(main).size() != QSize(1200, 800); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ASSERT_EQ(testing::ClientOnScreen(main).size(), QSize(1200, 800));
    }
    // Closed as with the title bar's close button: the placement is saved.
    RunCommand("wmctrl -i -c " + main);
    ASSERT_TRUE(program.WaitForExit(1200));
  }
  ::unsetenv("QT_SCALE_FACTOR");
  std::string stored;
  TRegistryStore(TRegRoot::rrCurrentUser)
      .ReadString("Software\\Orvanta\\Quillane\\9.0\\Position\\Main Window", "Position", stored);
  EXPECT_NE(stored, "") << "no placement was saved";
}

// A laptop's screen at 150 %, where Qt rounds the frame and the window's
// position and size to pixels of their own: the Welcome box's frame, title
// bar and bottom edge included, lies inside the screen.
TEST(FramedWindows, TheWelcomeFitsALaptopScreenAtOneAndAHalf) {
  if (QGuiApplication::platformName() != "xcb") {
    RunUnderOpenbox(kLaptop, "TheWelcomeFitsALaptopScreenAtOneAndAHalf");
    return;
  }
  ASSERT_TRUE(WindowManagerRuns());
  TTempDir home;
  ::setenv("QT_SCALE_FACTOR", "1.5", 1);
  TProgramUnderX program(home);
  EXPECT_FALSE(CheckMainAndWelcome(program, kLaptop).empty());
  ::unsetenv("QT_SCALE_FACTOR");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
