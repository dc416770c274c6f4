// The memory the process may take on the machine it runs on, and what it
// holds of it: what an operation's share of the machine is reckoned from
// (rtl/work_meter.h).
//
// Neither allocates (a work meter may be opening as they are read).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillane {

// The smaller of the machine's memory (MemTotal of /proc/meminfo) and the
// nearest memory limit of the cgroups the process is in: from its own
// cgroup, named in /proc/self/cgroup, up to the root of the hierarchy's
// mount found in /proc/self/mountinfo, memory.max where the hierarchy is
// version 2 and memory.limit_in_bytes under the memory controller of
// version 1. The files are read under aFilesRoot ("" for the real ones; a
// test gives a folder holding proc/ and sys/). INT64_MAX when nothing
// could be read.
int64_t MemoryLimitOfTheProcess(const char* aFilesRoot = "");

// That limit, found once, and what the other processes of the limited
// cgroups hold, read anew at each ask (a few small files: a cost that does
// not grow with what the process holds).
class TMemoryOfTheProcess {
 public:
  static constexpr size_t kPathSize = 4096;
  // The limited cgroups kept (the smallest limits, if there are more).
  static constexpr size_t kMostLevels = 4;

  explicit TMemoryOfTheProcess(const char* aFilesRoot = "");
  int64_t Limit() const { return fLimit; }
  // What the other processes hold now, as the tightest of the limits sees
  // them: Limit() less the least room a limited cgroup of the process's
  // leaves it (its limit less what its processes other than this one hold),
  // never below nothing; 0 where no cgroup is limited. A cgroup's usage
  // (memory.current, or memory.usage_in_bytes of version 1) counts the page
  // cache of every file its processes read, which the kernel takes back
  // before it ends a process: the inactive part of it (inactive_file of
  // memory.stat, total_inactive_file in version 1) is left out, and so are
  // this process's own resident pages of no file (/proc/self/statm), which
  // its heap figure counts (HeapInUse). What stays counts as the others'
  // though it is not all theirs: the active page cache (this process's
  // libraries and files among it) and the kernel's memory for the cgroup;
  // so the others are never taken for less than they hold, only for more.
  // A cgroup whose usage cannot be read leaves the room its limit gives.
  int64_t HeldByOthers() const;

 private:
  struct TLevel {
    int64_t Limit = 0;
    bool Version1 = false;
    char Usage[kPathSize] = {};
    char Statistics[kPathSize] = {};
  };
  int64_t fLimit = 0;
  TLevel fLevels[kMostLevels];
  size_t fLevelCount = 0;
  char fRoot[kPathSize] = {};
};

// The memory the process's heap holds in use now: the blocks malloc handed
// out, from its arenas and mapped alone. Not the resident pages, which keep
// the freed heap malloc has not given back: after an operation frees what
// it made, this falls by as much. A reading walks every free block of the
// heap (mallinfo2): microseconds on a heap of a few, seconds on one of
// millions of small ones that cannot merge; the work meters read it at
// most so often (rtl/work_meter.h).
int64_t HeapInUse();

}  // namespace quillane
