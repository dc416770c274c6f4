#include "rtl/machine_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

constexpr int64_t kGB = int64_t{1} << 30;
constexpr const char* kUnlimitedV1 = "9223372036854771712";

// Files of /proc and /sys under a folder of the test's own.
class TFilesRoot {
 public:
  TFilesRoot() : fRoot(fs::temp_directory_path() / ("quillane_machine_" + std::to_string(::getpid()))) {
    fs::remove_all(fRoot);
  }
  ~TFilesRoot() {
    std::error_code ignored;
    fs::remove_all(fRoot, ignored);
  }
  void Write(const std::string& aPath, const std::string& aText) const {
    const fs::path path = fRoot / aPath;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << aText;
  }
  std::string Path() const { return fRoot.string(); }

 private:
  fs::path fRoot;
};

std::string MountLine(const std::string& aRoot, const std::string& aPoint, const std::string& aType,
                      const std::string& aOptions) {
  return "35 24 0:30 " + aRoot + " " + aPoint + " rw,nosuid,nodev,noexec,relatime shared:9 - " + aType + " " +
         aType + " " + aOptions + "\n";
}

// The layouts of the two versions of cgroups a process meets: a desktop
// session under a user slice, a service, a container that sees its own
// cgroup as a mount's root. The limit is that of the process's own cgroup
// or of its nearest limited ancestor (the smallest on the way up), never
// of a cgroup it is not in, and never more than the machine has.
TEST(MachineMemoryLimit, TheNearestLimitOfTheProcesssOwnCgroupsAndTheMachine) {
  const std::string v2Mount = MountLine("/", "/sys/fs/cgroup", "cgroup2", "rw,nsdelegate,memory_recursiveprot");
  const std::string session = "0::/user.slice/user-1000.slice/session-2.scope\n";
  const std::string sessionDir = "sys/fs/cgroup/user.slice/user-1000.slice/session-2.scope/";
  const std::string v1Mounts = MountLine("/", "/sys/fs/cgroup/cpu,cpuacct", "cgroup", "rw,cpu,cpuacct") +
                               MountLine("/", "/sys/fs/cgroup/memory", "cgroup", "rw,memory") +
                               MountLine("/", "/sys/fs/cgroup/unified", "cgroup2", "rw,nsdelegate");
  const std::string v1Cgroups = "12:pids:/user.slice\n5:cpu,cpuacct:/other\n4:memory:/user.slice/app.service\n"
                                "1:name=systemd:/user.slice/app.service\n0::/user.slice/app.service\n";
  using TFiles = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* Name;
    TFiles Files;
    int64_t Limit;
  } kCases[] = {
      {"version 2, a limit on the user's slice",
       {{"proc/self/cgroup", session},
        {"proc/self/mountinfo", v2Mount},
        {sessionDir + "memory.max", "max\n"},
        {"sys/fs/cgroup/user.slice/user-1000.slice/memory.max", "max\n"},
        {"sys/fs/cgroup/user.slice/memory.max", std::to_string(3 * kGB) + "\n"},
        // A sibling the process is not in.
        {"sys/fs/cgroup/user.slice/user-1001.slice/memory.max", std::to_string(kGB) + "\n"}},
       3 * kGB},
      {"version 2, the own cgroup's limit below its parent's",
       {{"proc/self/cgroup", session},
        {"proc/self/mountinfo", v2Mount},
        {sessionDir + "memory.max", std::to_string(kGB) + "\n"},
        {"sys/fs/cgroup/user.slice/memory.max", std::to_string(3 * kGB) + "\n"}},
       kGB},
      {"version 2, a parent's limit below the own cgroup's",
       {{"proc/self/cgroup", session},
        {"proc/self/mountinfo", v2Mount},
        {sessionDir + "memory.max", std::to_string(5 * kGB) + "\n"},
        {"sys/fs/cgroup/user.slice/user-1000.slice/memory.max", std::to_string(2 * kGB) + "\n"}},
       2 * kGB},
      {"version 2, no limit: the machine",
       {{"proc/self/cgroup", session}, {"proc/self/mountinfo", v2Mount}, {sessionDir + "memory.max", "max\n"}},
       16 * kGB},
      {"version 2, a limit past the machine's memory",
       {{"proc/self/cgroup", session},
        {"proc/self/mountinfo", v2Mount},
        {"sys/fs/cgroup/user.slice/memory.max", std::to_string(64 * kGB) + "\n"}},
       16 * kGB},
      {"version 2, a container that sees its cgroup as the mount's root",
       {{"proc/self/cgroup", "0::/docker/4f1c\n"},
        {"proc/self/mountinfo", MountLine("/docker/4f1c", "/sys/fs/cgroup", "cgroup2", "rw")},
        {"sys/fs/cgroup/memory.max", "536870912\n"}},
       512 << 20},
      {"version 1, a limit on an ancestor under the memory controller",
       {{"proc/self/cgroup", v1Cgroups},
        {"proc/self/mountinfo", v1Mounts},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", std::string(kUnlimitedV1) + "\n"},
        {"sys/fs/cgroup/memory/user.slice/memory.limit_in_bytes", std::to_string(2 * kGB) + "\n"},
        {"sys/fs/cgroup/memory/user.slice/app.service/memory.limit_in_bytes", std::string(kUnlimitedV1) + "\n"},
        // Another controller's hierarchy holds no memory limit.
        {"sys/fs/cgroup/cpu,cpuacct/other/memory.limit_in_bytes", std::to_string(kGB) + "\n"}},
       2 * kGB},
      {"version 1, unlimited: the machine",
       {{"proc/self/cgroup", v1Cgroups},
        {"proc/self/mountinfo", v1Mounts},
        {"sys/fs/cgroup/memory/user.slice/app.service/memory.limit_in_bytes", std::string(kUnlimitedV1) + "\n"}},
       16 * kGB},
      {"no cgroup files: the machine", {}, 16 * kGB},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    const TFilesRoot root;
    root.Write("proc/meminfo", "MemTotal:       16777216 kB\nMemFree:         1048576 kB\n");
    for (const auto& [path, text] : c.Files) root.Write(path, text);
    EXPECT_EQ(MemoryLimitOfTheProcess(root.Path().c_str()), c.Limit);
  }
}

// The heap in use follows what is allocated and freed, whatever malloc
// keeps of the freed pages.
TEST(MachineMemoryLimit, TheHeapInUseFallsWithWhatIsFreed) {
  constexpr size_t kBlock = 8 << 20;
  constexpr int kBlocks = 16;
  const int64_t before = HeapInUse();
  std::vector<std::vector<char>> blocks;
  // Many small blocks beside the large ones: malloc keeps their pages.
  std::vector<std::vector<char>> small;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.emplace_back(kBlock, 'x');
    for (int j = 0; j < 1000; ++j) small.emplace_back(1000, 'y');
  }
  const int64_t held = HeapInUse();
  EXPECT_GE(held - before, int64_t{kBlocks} * kBlock);
  blocks.clear();
  small.clear();
  EXPECT_LT(HeapInUse() - before, int64_t{4} << 20);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
