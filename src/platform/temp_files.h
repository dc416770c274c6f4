// The temporary files of the program. Every one of them is made here: in a
// folder of the running process, "quillane-<pid>-<start time>" in the user's
// temporary folder, which only the user can enter (mode 0700), as a file only
// the user can read (mode 0600). The folder goes when the process ends
// normally; what a killed or crashed process left is removed at the next start
// of the program (SweepTempFolders), never what a running process still uses.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillane {

// The folder of this process's temporary files in the current temporary folder
// (TempFolder), made at first use. Raises EFCreateError when it cannot be made
// or a folder of that name is not the user's own.
std::string ProcessTempFolder();

// A new file in ProcessTempFolder() named aPrefix + a random number from 10000
// to 89999 + aSuffix, made with mode 0600 and holding aBytes; returns its name.
// On failure nothing is left behind and EFCreateError or EWriteError is raised.
std::string CreateTempFile(const std::string& aPrefix, const std::string& aSuffix,
                           const std::vector<uint8_t>& aBytes = {});

// aFileName lies in a temporary folder of this process.
bool IsProcessTempFile(const std::string& aFileName);

// The name of the temporary folder of process aPid ("quillane-<pid>-<start
// time>"), "" when no such process is running. The start time tells a process
// from a later one that got the same id.
std::string TempFolderNameOfProcess(pid_t aPid);

// Removes from the current temporary folder the folders of this program's
// processes that no longer run, when they are the user's own. Returns how many
// were removed.
int32_t SweepTempFolders();

}  // namespace quillane
