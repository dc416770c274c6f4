// The memory the process may take on the machine it runs on, and what it
// holds of it: what an operation's share of the machine is reckoned from
// (rtl/work_meter.h).
//
// Neither allocates (a work meter may be opening as they are read).
#pragma once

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

// The memory the process's heap holds in use now: the blocks malloc handed
// out, from its arenas and mapped alone. Not the resident pages, which keep
// the freed heap malloc has not given back: after an operation frees what
// it made, this falls by as much.
int64_t HeapInUse();

}  // namespace quillane
