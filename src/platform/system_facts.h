// Facts about the machine and the running program that crash reports list:
// disk space, uptime, languages, monitors, debugger, command line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillane {

struct TDiskSpace {
  uint64_t Total = 0;      // bytes of the file system
  uint64_t Available = 0;  // bytes the calling user may still use
};
// False when the file system of aPath cannot be queried.
bool QueryDiskSpace(const std::string& aPath, TDiskSpace& aSpace);

// Seconds since the machine started, sleep included.
uint64_t SystemUptimeSeconds();

// The file system a path lies on: its mount point and type ("/home",
// "ext4"), from the mount table (the text of /proc/self/mounts); false when
// no mount holds aPath. aPath is taken as given: absolute, links resolved.
struct TFileSystemInfo {
  std::string MountPoint;
  std::string Type;
};
bool FileSystemOfPath(const std::string& aPath, TFileSystemInfo& aInfo);
bool FileSystemOfPathIn(const std::string& aMounts, const std::string& aPath, TFileSystemInfo& aInfo);

// The user's interface locale: LC_ALL, LC_MESSAGES or LANG, the first that is
// set; "C" when none is.
std::string UserLocaleName();
// The machine's default locale (LANG of /etc/default/locale or
// /etc/locale.conf); "" when the machine does not say.
std::string SystemLocaleName();

// A locale's Windows language id and English name ("de_DE.UTF-8" gives 1031,
// "German (Germany)"); the C and POSIX locales are the invariant language
// (127); an unknown locale gives 0 and its own name.
struct TLocaleLanguage {
  uint32_t Id = 0;
  std::string EnglishName;
};
TLocaleLanguage LanguageOfLocale(const std::string& aLocale);
constexpr uint32_t kInvariantLanguageId = 127;

// The monitors as the user interface knows them; without one there are none.
struct TMonitorInfo {
  int32_t Number = 0;
  bool Primary = false;
  int32_t PixelsPerInch = 0;
};
using TMonitorProvider = std::function<std::vector<TMonitorInfo>()>;
void SetMonitorProvider(TMonitorProvider aProvider);
// Empty when no provider is set, when the provider fails, or when another
// thread is setting it at that moment.
std::vector<TMonitorInfo> Monitors();

// True when a tracer (debugger) is attached to the process.
bool DebuggerAttached();

// The arguments the program was started with, without argument 0.
std::vector<std::string> CommandLineParameters();

// The full file name of the running program; "" when it cannot be told.
std::string ExecutableFileName();

// The operating system as a person reads it: PRETTY_NAME of aOsRelease (the
// text of /etc/os-release, quotes removed), else the kernel's name, release
// and machine ("Linux 6.1.0 x86_64").
std::string OperatingSystemDescription();
std::string OperatingSystemDescriptionOf(const std::string& aOsRelease);

}  // namespace quillane
