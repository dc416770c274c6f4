// The built program under Xvfb with a window manager (openbox) that puts a
// title bar and borders around its windows. Started off-screen (as every
// test is), the test runs itself again under xvfb-run on a 1600 x 1000
// screen with openbox; there it starts the program three times with the same
// settings, at scale 1, 2 and 1 again (Qt's scale factor), as a person
// switching the scale between sessions would, and reads the frames of the
// main window and the Welcome box back with xwininfo and _NET_FRAME_EXTENTS.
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

// aWindow's frame once the window manager has framed it and it lies inside
// the screen; the last frame seen when it does not get there within the
// looks (50 ms apart), or nothing when it never got framed.
std::optional<QRect> SettledFrame(const std::string& aWindow) {
  std::optional<QRect> frame;
  for (int i = 0; i < 200; ++i) {
    frame = FrameOnScreen(aWindow);
    if (frame && kScreen.contains(*frame)) return frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return frame;
}

std::string Text(const std::optional<QRect>& aFrame) {
  if (!aFrame) return "not framed";
  return std::to_string(aFrame->width()) + "x" + std::to_string(aFrame->height()) + "+" +
         std::to_string(aFrame->x()) + "+" + std::to_string(aFrame->y());
}

TEST(FramedWindows, StayInsideTheScreenAcrossScales) {
  if (QGuiApplication::platformName() != "xcb") {
    const std::string output = RunCommand(
        "xvfb-run -a -s '-screen 0 1600x1000x24' sh -c 'openbox >/dev/null 2>&1 & exec env QT_QPA_PLATFORM=xcb "
        "ASAN_OPTIONS=detect_leaks=0 /proc/" +
        std::to_string(::getpid()) + "/exe --gtest_filter=FramedWindows.*' 2>&1");
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  // The program learns what the window manager supports as it connects:
  // the manager first.
  bool managed = false;
  for (int i = 0; i < 400 && !managed; ++i) {
    managed = RunCommand("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(managed);

  TTempDir home;
  const char* const scales[] = {"1", "2", "1"};
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(std::string("run ") + std::to_string(run + 1) + " at scale " + scales[run]);
    ::setenv("QT_SCALE_FACTOR", scales[run], 1);
    TProgramUnderX program(home);
    const std::string main = program.WaitForWindow();
    ASSERT_FALSE(main.empty());
    const std::string welcome = program.WaitForWindow("Welcome to Quillane");
    ASSERT_FALSE(welcome.empty());
    const std::optional<QRect> mainFrame = SettledFrame(main);
    const std::optional<QRect> welcomeFrame = SettledFrame(welcome);
    EXPECT_TRUE(mainFrame && kScreen.contains(*mainFrame)) << "main window " << Text(mainFrame);
    EXPECT_TRUE(welcomeFrame && kScreen.contains(*welcomeFrame)) << "Welcome " << Text(welcomeFrame);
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

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
