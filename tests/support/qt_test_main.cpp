// The main of the widget tests: the shared sandbox, the off-screen platform
// unless the caller chose one (the real-window tests run under xvfb-run with
// xcb), one QApplication, and the wake-up that lets Qt's event loop run the
// calls workers queue for the main thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaObject>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "runtime/threads/main_thread_queue.h"
#include "support/test_sandbox.h"

int main(int argc, char** argv) {
  const quillane::testing::TTestSandbox sandbox;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Qt's runtime folder (sockets, locks) inside the sandbox too.
  if (!sandbox.Root().empty()) {
    const std::string runtime = sandbox.Root() + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  quillane::SetWakeMainThread([] {
    QMetaObject::invokeMethod(qApp, [] { quillane::CheckSynchronize(0); }, Qt::QueuedConnection);
  });
  const int result = RUN_ALL_TESTS();
  quillane::SetWakeMainThread({});
  return result;
}
