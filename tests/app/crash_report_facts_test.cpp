// What crash reports take from the user interface once the application's
// hooks are in: the toolkit and the screens.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>

#include "app/main/application.h"
#include "platform/system_facts.h"
#include "runtime/diagnostics/crash_report.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(CrashReportFacts, TheReportNamesTheToolkitAndTheScreens) {
  InstallCrashReportFacts();
  const std::vector<std::string> lines = BuildCrashReportLines({});
  SetMonitorProvider({});
  SetCrashReportToolkit(std::string());
  auto has = [&lines](const std::string& aLine) { return std::find(lines.begin(), lines.end(), aLine) != lines.end(); };
  EXPECT_TRUE(has("Toolkit      : Qt " + std::string(qVersion()) + " (" +
                  QGuiApplication::platformName().toStdString() + ")"));
  EXPECT_TRUE(has("Monitors     : " + std::to_string(QGuiApplication::screens().size())));
  EXPECT_TRUE(has("Monitor 0 [Primary]"));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
