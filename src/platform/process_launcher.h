// Starting other programs (detached, or waiting for their end), and opening
// files, folders and web addresses with the desktop's default application (xdg-open).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillane {

// Replaces the real start of a program (tests record what would be started).
// The hook gets the program and its arguments (without argument 0) and returns
// whether the start succeeded. An empty hook restores the real start.
using TLaunchHook = std::function<bool(const std::string& aProgram, const std::vector<std::string>& aArgs)>;
void SetLaunchHook(TLaunchHook aHook);

// Starts aProgram (looked up on the PATH when it holds no "/") with aArgs in a
// session of its own, its input from /dev/null, and returns at once: true when
// the program was started. The child is reaped in the background.
bool SpawnDetached(const std::string& aProgram, const std::vector<std::string>& aArgs);

// Runs aProgram (looked up on the PATH when it holds no "/") with aArgs and the
// process environment, its input from /dev/null, and waits for it to end.
// True when it was started; aExitStatus is then its exit status (128 plus the
// signal's number when a signal ended it). A launch hook answers in place of
// the start: its answer is returned and aExitStatus is 0 for true, 1 for false.
bool RunAndWait(const std::string& aProgram, const std::vector<std::string>& aArgs, int& aExitStatus);

// "xdg-open aTarget", detached.
bool OpenWithDesktop(const std::string& aTarget);

// Splits a command-line text into arguments: blanks separate, double quotes
// group (a doubled quote inside quotes is a quote).
std::vector<std::string> SplitCommandLine(const std::string& aText);

}  // namespace quillane
