// The built program on a real X display (Xvfb), for the tests that start it
// as a person would and read its windows back with xwininfo and xprop.
#pragma once

#include <QRect>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/temp_dir.h"
#include "support/test_support.h"

extern char** environ;

namespace quillane::testing {

// The program, started with its own XDG folders below aHome (and aExtraPath
// before PATH); ended with SIGTERM unless it ended first.
class TProgramUnderX {
 public:
  explicit TProgramUnderX(const TTempDir& aHome, const std::string& aExtraPath = "") {
    for (const char* folder : {"config", "data", "cache"}) std::filesystem::create_directories(aHome / folder);
    ::setenv("XDG_CONFIG_HOME", (aHome / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (aHome / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (aHome / "cache").c_str(), 1);
    if (!aExtraPath.empty()) ::setenv("PATH", (aExtraPath + ":" + std::getenv("PATH")).c_str(), 1);
    char* argv[] = {const_cast<char*>(QUILLANE_PROGRAM), nullptr};
    if (::posix_spawn(&fPid, QUILLANE_PROGRAM, nullptr, nullptr, argv, environ) != 0) fPid = -1;
  }
  ~TProgramUnderX() {
    if (fPid > 0) {
      ::kill(fPid, SIGTERM);
      ::waitpid(fPid, nullptr, 0);
    }
  }
  TProgramUnderX(const TProgramUnderX&) = delete;
  TProgramUnderX& operator=(const TProgramUnderX&) = delete;

  // The id of its top-level window named aName, once it is shown; "" when
  // the program ends first. A window whose native window exists before its
  // title is set carries the program's name until then (a dialog made
  // while the main window starts, say): only a window still so named when
  // it is shown counts. The backstop is generous: a sanitizer build on a
  // busy machine takes many seconds to start.
  std::string WaitForWindow(const std::string& aName = "Quillane") {
    for (int i = 0; i < 2400; ++i) {
      if (Ended()) return "";
      std::istringstream tree(testing_support::RunCommand("xwininfo -root -tree 2>/dev/null | grep '\"" + aName +
                                                          "\": (' | grep -v ' 1x1+'"));
      for (std::string line; std::getline(tree, line);) {
        const size_t start = line.find("0x");
        if (start == std::string::npos) continue;
        const std::string window = line.substr(start, line.find(' ', start) - start);
        const std::string info = testing_support::RunCommand("xwininfo -id " + window + " 2>/dev/null");
        const std::string name = testing_support::RunCommand("xprop -id " + window + " _NET_WM_NAME 2>/dev/null");
        if (info.find("IsViewable") != std::string::npos && name.find("= \"" + aName + "\"") != std::string::npos)
          return window;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  // Whether the program ended within aAttempts looks, 50 ms apart.
  bool WaitForExit(int aAttempts) {
    for (int i = 0; i < aAttempts; ++i) {
      if (Ended()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Ended();
  }

 private:
  bool Ended() {
    if (fPid > 0 && ::waitpid(fPid, nullptr, WNOHANG) == fPid) fPid = -1;
    return fPid <= 0;
  }
  pid_t fPid = -1;
};

// The value of "Name:" in xwininfo's report on aWindow; -1 when missing.
inline int WindowInfoField(const std::string& aInfo, const std::string& aName) {
  const size_t at = aInfo.find(aName + ":");
  if (at == std::string::npos) return -1;
  return std::atoi(aInfo.c_str() + at + aName.size() + 1);
}

// aWindow's client area on the screen, in device pixels; empty while unmapped.
inline QRect ClientOnScreen(const std::string& aWindow) {
  const std::string info = testing_support::RunCommand("xwininfo -id " + aWindow + " 2>/dev/null");
  if (info.find("IsViewable") == std::string::npos) return {};
  return {WindowInfoField(info, "Absolute upper-left X"), WindowInfoField(info, "Absolute upper-left Y"),
          WindowInfoField(info, "Width"), WindowInfoField(info, "Height")};
}

// aWindow's frame on the screen: its client area with the window manager's
// _NET_FRAME_EXTENTS around it; nothing before the manager has framed it.
inline std::optional<QRect> FrameOnScreen(const std::string& aWindow) {
  const QRect client = ClientOnScreen(aWindow);
  const std::string extents = testing_support::RunCommand("xprop -id " + aWindow + " _NET_FRAME_EXTENTS 2>/dev/null");
  const size_t equals = extents.find(" = ");
  if (client.isEmpty() || equals == std::string::npos) return std::nullopt;
  int left = 0, right = 0, top = 0, bottom = 0;
  char comma = 0;
  std::istringstream in(extents.substr(equals + 3));
  if (!(in >> left >> comma >> right >> comma >> top >> comma >> bottom)) return std::nullopt;
  return client.adjusted(-left, -top, right, bottom);
}

}  // namespace quillane::testing
