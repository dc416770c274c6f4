// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/temp_files.h"

namespace quillane::testing {

class TTempDir {
 public:
  TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) fPath = pattern;
  }
  ~TTempDir() {
    std::error_code ec;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ec);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return fPath; }
  std::string operator/(const std::string& aName) const { return fPath + "/" + aName; }

  // Writes a file (with its folders) below the folder and returns its name.
  std::string Write(const std::string& aName, const std::string& aContent) const {
    const std::string name = *this / aName;
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << aContent;
    return name;
  }

 private:
  std::string fPath;
};

// The name the temporary folder of a process that has ended would have had
// (TempFolderNameOfProcess): a child that ends at once, named while it is a
// zombie.
inline std::string EndedProcessTempFolderName() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  const std::string name = TempFolderNameOfProcess(child);
  ::waitpid(child, nullptr, 0);
  return name;
}

inline std::string ReadWholeFile(const std::string& aName) {
  std::ifstream in(aName, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace quillane::testing
