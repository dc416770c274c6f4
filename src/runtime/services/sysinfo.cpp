#include "runtime/services/sysinfo.h"

#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "rtl/format.h"
#include "runtime/services/utilities.h"

namespace quillane {

namespace {

// The highest user-space address plus one: what a process can map at most.
#if defined(__x86_64__)
constexpr uint64_t kUserAddressSpace = 0x7FFFFFFFF000ull;
#else
constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;
#endif

// The address space the process may use: the whole user space, or less when
// RLIMIT_AS says so.
uint64_t UserAddressSpace() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(limit.rlim_cur) < kUserAddressSpace)
    return static_cast<uint64_t>(limit.rlim_cur);
  return kUserAddressSpace;
}

// The value of a "Key:   1234 kB" line in bytes; nothing when the key is
// missing or its value is no number that fits.
std::optional<uint64_t> KiloBytesOf(std::string_view aText, std::string_view aKey) {
  size_t start = 0;
  while (start < aText.size()) {
    size_t end = aText.find('\n', start);
    if (end == std::string_view::npos) end = aText.size();
    const std::string_view line = aText.substr(start, end - start);
    start = end + 1;
    if (line.size() <= aKey.size() || line.substr(0, aKey.size()) != aKey || line[aKey.size()] != ':') continue;
    size_t i = aKey.size() + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return std::nullopt;
    uint64_t value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
      const uint64_t digit = static_cast<uint64_t>(line[i] - '0');
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    if (value > UINT64_MAX / 1024) return std::nullopt;
    return value * 1024;
  }
  return std::nullopt;
}

TMemoryInfo MemoryInfo(uint64_t aTotal, uint64_t aFree) {
  TMemoryInfo info;
  info.Total = aTotal;
  info.Free = aFree;
  info.Used = aTotal > aFree ? aTotal - aFree : 0;
  // A total of 0 has no share to speak of.
  info.Percent = aTotal == 0 ? 0.0f : static_cast<float>(static_cast<double>(info.Used) / static_cast<double>(aTotal) * 100.0);
  return info;
}

bool ReadWholeFile(const char* aFileName, std::string& aText) {
  std::ifstream file(aFileName, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  aText = text.str();
  return !file.bad();
}

void WriteMemoryInfo(TMemIniFile& aIniFile, std::string_view aSection, const TMemoryInfo& aInfo) {
  const auto bytes = [](uint64_t aValue) { return FormatBytes(aValue, 1, 2) + "B"; };
  aIniFile.WriteString(aSection, "total", std::to_string(aInfo.Total));
  aIniFile.WriteString(aSection, "totalstr", bytes(aInfo.Total));
  aIniFile.WriteString(aSection, "free", std::to_string(aInfo.Free));
  aIniFile.WriteString(aSection, "freestr", bytes(aInfo.Free));
  aIniFile.WriteString(aSection, "used", std::to_string(aInfo.Used));
  aIniFile.WriteString(aSection, "usedstr", bytes(aInfo.Used));
  aIniFile.WriteString(aSection, "percent", Format("%.2f", {aInfo.Percent}, UserFormatSettings()));
}

// "memory" is known to the factory while the program runs.
struct TMemoryRegistration {
  TMemoryRegistration() { TSystemInfoFactory::Class().RegisterClass("memory", &TSysInfoMemory::Class()); }
  ~TMemoryRegistration() {
    try {
      if (TSystemInfoFactory::Class().Registered("memory")) TSystemInfoFactory::Class().UnRegisterClass("memory");
    } catch (...) {
      // Never out of a static destructor.
    }
  }
};
const TMemoryRegistration gMemoryRegistration;

}  // namespace

// The build names this symbol as undefined for every program that links the
// runtime, so that "memory" is registered even where nothing else of this
// module is used.
extern "C" void QuillaneLinkSysInfoMemory() {}

std::unique_ptr<TSystemInfoModule> TSystemInfoModuleClass::Create() const {
  throw EAbstractError("Abstract Error");
}

std::unique_ptr<TSystemInfoModule> TSystemInfoFactoryClass::DoCreateInstance(TSystemInfoModuleClassRef aClass) const {
  return aClass->Create();
}

TSysInfoMemory::TSysInfoMemory() { Update(); }

void TSysInfoMemory::ToIni(TMemIniFile& aIniFile) const {
  WriteMemoryInfo(aIniFile, "memory.paged", fPaged);
  WriteMemoryInfo(aIniFile, "memory.physical", fPhysical);
  WriteMemoryInfo(aIniFile, "memory.virtual", fVirtual);
}

void TSysInfoMemory::Update() {
  std::string memInfo;
  std::string status;
  if (!ReadWholeFile("/proc/meminfo", memInfo)) RaiseError("Update: Failed to retrieve memory info");
  // Without the process's status the whole address space counts as free.
  ReadWholeFile("/proc/self/status", status);
  UpdateFrom(memInfo, status);
}

void TSysInfoMemory::UpdateFrom(std::string_view aMemInfo, std::string_view aProcessStatus) {
  const std::optional<uint64_t> memTotal = KiloBytesOf(aMemInfo, "MemTotal");
  if (!memTotal) RaiseError("Update: Failed to retrieve memory info");
  // Kernels before 3.14 lack MemAvailable; free memory is the nearest.
  std::optional<uint64_t> memAvailable = KiloBytesOf(aMemInfo, "MemAvailable");
  if (!memAvailable) memAvailable = KiloBytesOf(aMemInfo, "MemFree");
  const uint64_t available = memAvailable.value_or(0);
  const uint64_t swapTotal = KiloBytesOf(aMemInfo, "SwapTotal").value_or(0);
  const uint64_t swapFree = KiloBytesOf(aMemInfo, "SwapFree").value_or(0);
  const uint64_t addressSpace = UserAddressSpace();
  const uint64_t vmSize = KiloBytesOf(aProcessStatus, "VmSize").value_or(0);

  fPhysical = MemoryInfo(*memTotal, available);
  fPaged = MemoryInfo(*memTotal + swapTotal, available + swapFree);
  fVirtual = MemoryInfo(addressSpace, addressSpace > vmSize ? addressSpace - vmSize : 0);
}

uint64_t PhysicalMemoryBytes() { return TSysInfoMemory().Physical().Total; }

}  // namespace quillane
