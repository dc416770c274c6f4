#include "rtl/machine_memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/sysutils.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;

constexpr int64_t kMB = int64_t{1} << 20;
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

// The tick clock, and the heap's reader, of a test: each reading is
// counted; it gives aFigure (or, below 0, what the heap holds) and takes
// the clock on by what it costs.
uint32_t gTestTicks = 0;
int gHeapReadings = 0;
int64_t gHeapFigure = -1;
uint32_t gHeapReadingCost = 0;

int64_t TestHeapReading() {
  ++gHeapReadings;
  gTestTicks += gHeapReadingCost;
  return gHeapFigure >= 0 ? gHeapFigure : HeapInUse();
}

class TTestHeapReading {
 public:
  explicit TTestHeapReading(int64_t aFigure = -1, uint32_t aCost = 0) {
    gTestTicks = 1000;
    gHeapReadings = 0;
    gHeapFigure = aFigure;
    gHeapReadingCost = aCost;
    SetTickCountOverride([] { return gTestTicks; });
    TWorkMeter::SetHeapReader(&TestHeapReading);
  }
  ~TTestHeapReading() {
    TWorkMeter::SetHeapReader(nullptr);
    SetTickCountOverride({});
  }
  TTestHeapReading(const TTestHeapReading&) = delete;
  TTestHeapReading& operator=(const TTestHeapReading&) = delete;
  void Advance(uint32_t aMilliseconds) const { gTestTicks += aMilliseconds; }
};

// The heap's figure the machine's share takes off is read at most once a
// second, however many operations open, whatever the heap holds: a heap
// of many small free blocks (which a reading walks one by one) is read no
// more often than a fresh one, and an operation opened inside another
// reads nothing. A reading that took long waits a hundred times as long.
TEST(MachineShare, TheHeapIsReadNoMoreOftenOnAHeapOfManySmallFreeBlocks) {
  // The readings while 200 operations open within a second, and with one
  // more a second later.
  using TReadings = std::pair<int, int>;
  const auto readings = [] {
    const TTestHeapReading reading;
    TReadings counted;
    for (int i = 0; i < 100; ++i) {
      const TWorkMeter operation("font", 0);
      const TWorkMeter table("layout table", 0);
      const TWorkMeter counting(TWorkMeter::Unbounded());
      const TWorkMeter inner("layout table", 0);
    }
    for (int i = 0; i < 100; ++i) {
      const TWorkMeter counting(TWorkMeter::Unbounded());
      const TWorkMeter operation("font", 0);
      reading.Advance(5);
    }
    counted.first = gHeapReadings;
    reading.Advance(1000);
    const TWorkMeter operation("font", 0);
    counted.second = gHeapReadings;
    return counted;
  };
  const TReadings fresh = readings();
  EXPECT_EQ(fresh, (TReadings{1, 2}));
  // Every other block of 200,000 small ones freed: the free blocks cannot
  // merge.
  std::vector<std::unique_ptr<char[]>> blocks(200000);
  for (auto& block : blocks) block = std::make_unique<char[]>(40);
  for (size_t i = 0; i < blocks.size(); i += 2) blocks[i].reset();
  const TReadings fragmented = readings();
  EXPECT_EQ(fragmented, fresh);

  const TTestHeapReading slow(kGB, 5000);
  { const TWorkMeter operation("font", 0); }
  slow.Advance(499 * 1000);
  { const TWorkMeter operation("font", 0); }
  EXPECT_EQ(gHeapReadings, 1);
  slow.Advance(1000);
  { const TWorkMeter operation("font", 0); }
  EXPECT_EQ(gHeapReadings, 2);
}

// Between readings, what an operation left live is the heap's: the next
// operation's share is less by as much (not what a refused one made, which
// its refusal frees); the next reading takes the heap as it is.
TEST(MachineShare, BetweenReadingsTheHeapHoldsWhatTheOperationsLeft) {
  const TTestHeapReading reading(100 * kMB);
  TWorkMeter::SetMachineMemory(kGB);
  const auto share = [] {
    const TWorkMeter probe("font", kGB);
    return probe.MachineBudget();
  };
  EXPECT_EQ(share(), kGB / 2 - 100 * kMB);
  std::vector<char> kept;
  {
    const TWorkMeter operation("font", kGB);
    kept.assign(8 * kMB, 'k');
  }
  EXPECT_LE(share(), kGB / 2 - 108 * kMB);
  EXPECT_GE(share(), kGB / 2 - 109 * kMB);
  const int64_t before = share();
  std::vector<char> refused;
  try {
    const TWorkMeter operation("font", 0);
    refused.assign(16 * kMB, 'r');
    TWorkMeter::Check(TWorkStep::FontRead);
    ADD_FAILURE() << "not refused";
  } catch (const EWorkBudgetSpent&) {
    refused = {};
  }
  EXPECT_EQ(share(), before);
  reading.Advance(1000);
  EXPECT_EQ(share(), kGB / 2 - 100 * kMB);
  TWorkMeter::SetMachineMemory(0);
}

// Where a cgroup's limit is the process's, the other processes of that
// cgroup keep what they hold: the share is half of what the limit leaves
// beyond them, less the heap, and where an ancestor with a larger limit
// leaves less room, half of that room. The cgroup's usage counts the process's own
// pages, taken off (those of no file: /proc/self/statm's resident less its
// shared), and the page cache the kernel takes back first (inactive_file),
// taken off too.
TEST(MachineShare, TheOtherProcessesOfTheCgroupKeepWhatTheyHold) {
  const int64_t page = ::sysconf(_SC_PAGESIZE);
  const auto statm = [&](int64_t aResident, int64_t aShared) {
    return "100000 " + std::to_string(aResident / page) + " " + std::to_string(aShared / page) + " 10 0 500 0\n";
  };
  const auto mb = [](int64_t aMB) { return std::to_string(aMB * kMB) + "\n"; };
  const std::string v2Mount = MountLine("/", "/sys/fs/cgroup", "cgroup2", "rw,nsdelegate");
  const std::string v2Own = "sys/fs/cgroup/user.slice/app.scope/";
  const std::string v2Stat = "anon 104857600\nfile 73400320\nactive_file 52428800\ninactive_file 20971520\n";
  const std::string v1Mounts = MountLine("/", "/sys/fs/cgroup/memory", "cgroup", "rw,memory");
  const std::string v1Slice = "sys/fs/cgroup/memory/user.slice/";
  // The heap holds 10 MB.
  using TFiles = std::vector<std::pair<std::string, std::string>>;
  const struct {
    const char* Name;
    TFiles Files;
    int64_t Others;
    int64_t Share;
  } kCases[] = {
      {"version 2: 300 MB used, 20 MB of it inactive cache, 30 MB the process's",
       {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", v2Mount},
        {"proc/self/statm", statm(40 * kMB, 10 * kMB)},
        {v2Own + "memory.max", mb(400)},
        {v2Own + "memory.current", mb(300)},
        {v2Own + "memory.stat", v2Stat}},
       250 * kMB,
       (400 - 250) / 2 * kMB - 10 * kMB},
      {"version 2: the parent limits, its usage counts",
       {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", v2Mount},
        {"proc/self/statm", statm(40 * kMB, 10 * kMB)},
        {v2Own + "memory.max", "max\n"},
        {v2Own + "memory.current", mb(40)},
        {"sys/fs/cgroup/user.slice/memory.max", mb(600)},
        {"sys/fs/cgroup/user.slice/memory.current", mb(450)},
        {"sys/fs/cgroup/user.slice/memory.stat", v2Stat}},
       400 * kMB,
       (600 - 400) / 2 * kMB - 10 * kMB},
      {"version 2: the own cgroup's limit the smaller, the parent's room the less",
       {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", v2Mount},
        {"proc/self/statm", statm(40 * kMB, 10 * kMB)},
        {v2Own + "memory.max", mb(400)},
        {v2Own + "memory.current", mb(100)},
        {"sys/fs/cgroup/user.slice/memory.max", mb(600)},
        {"sys/fs/cgroup/user.slice/memory.current", mb(550)},
        {"sys/fs/cgroup/user.slice/memory.stat", v2Stat}},
       // The parent leaves 600 - 500 MB: as the own limit sees it, 300 MB
       // are the others'.
       300 * kMB,
       (400 - 300) / 2 * kMB - 10 * kMB},
      {"version 1: an ancestor limits, its hierarchy's figures count",
       {{"proc/self/cgroup", "4:memory:/user.slice/app.service\n"},
        {"proc/self/mountinfo", v1Mounts},
        {"proc/self/statm", statm(40 * kMB, 10 * kMB)},
        {v1Slice + "memory.limit_in_bytes", mb(400)},
        {v1Slice + "memory.usage_in_bytes", mb(330)},
        {v1Slice + "memory.stat", "cache 1\ninactive_file 1048576\ntotal_inactive_file 52428800\n"},
        {v1Slice + "app.service/memory.usage_in_bytes", mb(40)}},
       250 * kMB,
       (400 - 250) / 2 * kMB - 10 * kMB},
      {"the process holds all the cgroup uses",
       {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", v2Mount},
        {"proc/self/statm", statm(90 * kMB, 10 * kMB)},
        {v2Own + "memory.max", mb(400)},
        {v2Own + "memory.current", mb(70)}},
       0,
       200 * kMB - 10 * kMB},
      {"no statm: the whole usage but the cache is the others'",
       {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", v2Mount},
        {v2Own + "memory.max", mb(400)},
        {v2Own + "memory.current", mb(300)},
        {v2Own + "memory.stat", v2Stat}},
       280 * kMB,
       (400 - 280) / 2 * kMB - 10 * kMB},
      {"the others past the limit: the smallest operation's share",
       {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", v2Mount},
        {v2Own + "memory.max", mb(400)},
        {v2Own + "memory.current", mb(900)}},
       900 * kMB,
       TWorkMeter::MemoryFor(0)},
      {"the machine limits, not the cgroup: its others are the machine's half",
       {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", v2Mount},
        {v2Own + "memory.max", mb(64 * 1024)},
        {v2Own + "memory.current", mb(300)}},
       0,
       8 * kGB - 10 * kMB},
  };
  const TTestHeapReading reading(10 * kMB);
  // (Read under the meter, judged after it: a failure's message is no
  // block the operation leaves.)
  const auto share = [] {
    const TWorkMeter operation("font", kGB);
    return operation.MachineBudget();
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    const TFilesRoot root;
    root.Write("proc/meminfo", "MemTotal:       16777216 kB\n");
    for (const auto& [path, text] : c.Files) root.Write(path, text);
    const TMemoryOfTheProcess machine(root.Path().c_str());
    EXPECT_EQ(machine.HeldByOthers(), c.Others);
    TWorkMeter::SetMachineFiles(&machine);
    EXPECT_EQ(share(), c.Share);
    TWorkMeter::SetMachineFiles(nullptr);
  }
  // What the others hold is read again a tenth of a second later.
  const TFilesRoot root;
  root.Write("proc/meminfo", "MemTotal:       16777216 kB\n");
  for (const auto& [path, text] : kCases[0].Files) root.Write(path, text);
  const TMemoryOfTheProcess machine(root.Path().c_str());
  TWorkMeter::SetMachineFiles(&machine);
  EXPECT_EQ(share(), kCases[0].Share);
  root.Write(v2Own + "memory.current", mb(200));
  reading.Advance(99);
  EXPECT_EQ(share(), kCases[0].Share);
  reading.Advance(1);
  EXPECT_EQ(share(), kCases[0].Share + 50 * kMB);
  TWorkMeter::SetMachineFiles(nullptr);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
