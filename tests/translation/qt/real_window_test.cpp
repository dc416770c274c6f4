// The one real-window test: under xvfb-run with Qt's xcb platform, the title
// a translated form shows is what the X server has as its window name.
// Started off-screen (as every test is), it runs itself again under
// xvfb-run and checks that run.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/temp_dir.h"
#include "translation/qt/form_localization.h"
#include "translation/qt/sample_forms.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TFormSample;
using testing::TTempDir;

// The command's standard output, and its exit status.
std::string RunCommand(const std::string& aCommand, int& aStatus) {
  std::string output;
  FILE* pipe = ::popen(aCommand.c_str(), "r");
  if (pipe == nullptr) {
    aStatus = -1;
    return output;
  }
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  aStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// The window's _NET_WM_NAME as xprop shows it: the text between the quotes.
std::string WindowName(WId aWindow) {
  int status = 0;
  const std::string output = RunCommand("xprop -id " + std::to_string(aWindow) + " _NET_WM_NAME 2>&1", status);
  const size_t first = output.find('"');
  const size_t last = output.rfind('"');
  if (status != 0 || first == std::string::npos || last <= first) return "(" + output + ")";
  return output.substr(first + 1, last - first - 1);
}

// Runs the event loop until aDone or five seconds have passed.
template <class TDone>
bool SpinUntil(TDone aDone) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (aDone()) loop.quit();
  });
  poll.start(20);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  return aDone();
}

TEST(RealWindow, TheXServerSeesTheTranslatedTitleAndAnAsynchronousChange) {
  if (QGuiApplication::platformName() != "xcb") {
    int status = 0;
    const std::string output =
        RunCommand("xvfb-run -a -s '-screen 0 1024x768x24' env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 "
            "/proc/" + std::to_string(::getpid()) + "/exe --gtest_filter=RealWindow.* 2>&1",
            status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  TTempDir dir;
  dir.Write("lang.de", "_meta.locale = \"de\";\nForms.FormSample = \"Beispiel\";\n");
  dir.Write("lang.en", "_meta.locale = \"en\";\nForms.FormSample = \"Sample window\";\n");
  LanguageManager()->Load(dir.Path());
  InstallQtLocalization();
  ASSERT_TRUE(LanguageManager()->TrySetLang("de", false));
  std::unique_ptr<TFormSample> form(CreateForm<TFormSample>(nullptr));
  form->show();
  ASSERT_TRUE(SpinUntil([&] { return form->windowHandle() != nullptr && form->windowHandle()->isExposed(); }));
  const WId window = form->winId();
  EXPECT_TRUE(SpinUntil([&] { return WindowName(window) == "Beispiel"; })) << WindowName(window);

  // Applied when the event loop runs the main thread's queue, woken up by
  // the queue itself.
  ASSERT_TRUE(LanguageManager()->TrySetLang("en", true));
  EXPECT_EQ(form->windowTitle().toStdString(), "Beispiel");
  EXPECT_TRUE(SpinUntil([&] { return WindowName(window) == "Sample window"; })) << WindowName(window);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
