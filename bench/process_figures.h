// The figures of this process the benchmarks report beside their own
// clocks: CPU time (on a shared machine the wall time also holds the time
// other work had the core) and peak resident memory (Linux).
#pragma once

#include <time.h>

#include <fstream>
#include <string>

namespace quillane::bench {

// The CPU time of the whole process, every thread, in seconds.
inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The process's peak resident memory since the last reset, in MiB (VmHWM,
// reset through clear_refs).
inline void ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// A field of /proc/self/status given in kB, in MiB.
inline double StatusMiB(const char* aField) {
  std::ifstream status("/proc/self/status");
  const std::string field = std::string(aField) + ":";
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  return 0;
}

inline double PeakMemoryMiB() { return StatusMiB("VmHWM"); }

// The process's resident memory now, in MiB.
inline double ResidentMemoryMiB() { return StatusMiB("VmRSS"); }

}  // namespace quillane::bench
