#include "platform/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>

#include "platform/xdg_folders.h"
#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane {

namespace {

constexpr const char* kTempFolderPrefix = "quillane-";

// The start time of the process of aProcFolder ("/proc/<pid>") in clock ticks
// after boot (field 22 of its stat line), 0 when the process is not running.
uint64_t ProcessStartTicks(const std::string& aProcFolder) {
  std::ifstream in(aProcFolder + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  // The command name in parentheses may hold blanks and parentheses itself.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  size_t pos = close + 1;
  // Fields 3 (the state) to 21 come before the start time.
  for (int field = 3; field <= 22; ++field) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (field == 22) break;
    while (pos < line.size() && line[pos] != ' ') ++pos;
  }
  if (pos >= line.size()) return 0;
  return std::strtoull(line.c_str() + pos, nullptr, 10);
}

std::string TempFolderNameFor(pid_t aPid, uint64_t aStart) {
  return kTempFolderPrefix + std::to_string(aPid) + "-" + std::to_string(aStart);
}

// The pid of a name "quillane-<digits>-<digits>", 0 for any other name.
pid_t PidOfFolderName(const std::string& aName) {
  const size_t prefix = std::strlen(kTempFolderPrefix);
  if (aName.compare(0, prefix, kTempFolderPrefix) != 0) return 0;
  const size_t dash = aName.find('-', prefix);
  if (dash == std::string::npos || dash == prefix || dash + 1 == aName.size() || dash - prefix > 9) return 0;
  for (size_t i = prefix; i < aName.size(); ++i)
    if (i != dash && (aName[i] < '0' || aName[i] > '9')) return 0;
  return static_cast<pid_t>(std::stol(aName.substr(prefix, dash - prefix)));
}

// The folders this process made, removed when it ends normally. A child
// forked from it leaves them to the parent.
class TProcessTempFolders {
 public:
  ~TProcessTempFolders() {
    if (::getpid() != fOwner) return;
    for (const std::string& folder : fMade) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
  std::mutex fLock;
  std::set<std::string> fMade;
  pid_t fOwner = ::getpid();
  uint64_t fStart = ProcessStartTicks("/proc/self");
};

TProcessTempFolders& MadeFolders() {
  static TProcessTempFolders folders;
  return folders;
}

[[noreturn]] void RaiseTempFolderError(const std::string& aFolder, const std::string& aReason) {
  throw EFCreateError("Cannot create a temporary file in \"" + aFolder + "\". " + aReason);
}

}  // namespace

std::string ProcessTempFolder() {
  TProcessTempFolders& folders = MadeFolders();
  const std::string folder = TempFolder() + "/" + TempFolderNameFor(folders.fOwner, folders.fStart);
  const std::lock_guard<std::mutex> guard(folders.fLock);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) RaiseTempFolderError(folder, std::strerror(errno));
  // A folder already there is used only when it is the user's own folder:
  // made earlier by this process, or left by a process of an earlier boot
  // that had the same id and start time.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) RaiseTempFolderError(folder, std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    RaiseTempFolderError(folder, "It is not a folder of the user's own.");
  if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    RaiseTempFolderError(folder, std::strerror(errno));
  folders.fMade.insert(folder);
  return folder;
}

std::string CreateTempFile(const std::string& aPrefix, const std::string& aSuffix,
                           const std::vector<uint8_t>& aBytes) {
  const std::string folder = ProcessTempFolder();
  static thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> number(10000, 89999);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = folder + "/" + aPrefix + std::to_string(number(generator)) + aSuffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw EFCreateError("Cannot create file \"" + name + "\". " + std::strerror(errno));
    }
    int error = WriteAllBytes(fd, aBytes.data(), aBytes.size());
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
      ::unlink(name.c_str());
      throw EWriteError("Cannot write file \"" + name + "\". " + std::strerror(error));
    }
    return name;
  }
  RaiseTempFolderError(folder, "No unused name was found.");
}

bool IsProcessTempFile(const std::string& aFileName) {
  TProcessTempFolders& folders = MadeFolders();
  const std::string folder = std::filesystem::path(aFileName).parent_path().string();
  const std::lock_guard<std::mutex> guard(folders.fLock);
  return folders.fMade.count(folder) != 0;
}

std::string TempFolderNameOfProcess(pid_t aPid) {
  if (aPid <= 0) return std::string();
  const uint64_t start = ProcessStartTicks("/proc/" + std::to_string(aPid));
  return start == 0 ? std::string() : TempFolderNameFor(aPid, start);
}

int32_t SweepTempFolders() {
  const std::string root = TempFolder();
  DIR* dir = ::opendir(root.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> doomed;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const pid_t pid = PidOfFolderName(name);
    if (pid <= 0 || TempFolderNameOfProcess(pid) == name) continue;
    struct stat st {};
    const std::string path = root + "/" + name;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    doomed.push_back(path);
  }
  ::closedir(dir);
  int32_t removed = 0;
  for (const std::string& path : doomed) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (!error) ++removed;
  }
  return removed;
}

}  // namespace quillane
