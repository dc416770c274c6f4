/*
 * Collects facts about the machine and the process from environment variables, small files under
 * /proc and /etc, and a few system calls. Each query stands alone and reports failure in its
 * result (false, 0, an empty string or list, or a fallback name). The mount table and the
 * os-release text are read by one function and parsed by another, so the parsers also work on text
 * handed to them. The only state shared between threads is the monitor provider:
 * SetMonitorProvider waits for its lock, while Monitors gives up at once when the lock is taken.
 */
#include "platform/system_facts.h"

#include "rtl/sysutils.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace quillane {

namespace {

// The first LANG= line decides, even when its value is empty. A file that cannot be opened yields
// no lines and so gives "" too.
std::string LangOfFile(const char* aFileName) {
  std::ifstream in(aFileName);
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 5, "LANG=") != 0) continue;
    std::string value = line.substr(start + 5);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    // Trailing blanks are already gone, so a closing quote is the last character here. The size
    // check keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return std::string();
}

struct TLanguageEntry {
  // Language and country only: LanguageOfLocale cuts off the encoding and modifier before it
  // compares.
  const char* Locale;
  uint32_t Id;
  const char* Name;
};

// The locales a desktop is commonly set to, with their Windows language ids.
constexpr TLanguageEntry kLanguages[] = {
    {"ar_SA", 1025, "Arabic (Saudi Arabia)"},
    {"bg_BG", 1026, "Bulgarian (Bulgaria)"},
    {"ca_ES", 1027, "Catalan (Catalan)"},
    {"zh_TW", 1028, "Chinese (Traditional, Taiwan)"},
    {"cs_CZ", 1029, "Czech (Czech Republic)"},
    {"da_DK", 1030, "Danish (Denmark)"},
    {"de_DE", 1031, "German (Germany)"},
    {"el_GR", 1032, "Greek (Greece)"},
    {"en_US", 1033, "English (United States)"},
    {"fi_FI", 1035, "Finnish (Finland)"},
    {"fr_FR", 1036, "French (France)"},
    {"he_IL", 1037, "Hebrew (Israel)"},
    {"hu_HU", 1038, "Hungarian (Hungary)"},
    {"is_IS", 1039, "Icelandic (Iceland)"},
    {"it_IT", 1040, "Italian (Italy)"},
    {"ja_JP", 1041, "Japanese (Japan)"},
    {"ko_KR", 1042, "Korean (Korea)"},
    {"nl_NL", 1043, "Dutch (Netherlands)"},
    {"nb_NO", 1044, "Norwegian, Bokm\xC3\xA5l (Norway)"},
    {"pl_PL", 1045, "Polish (Poland)"},
    {"pt_BR", 1046, "Portuguese (Brazil)"},
    {"ro_RO", 1048, "Romanian (Romania)"},
    {"ru_RU", 1049, "Russian (Russia)"},
    {"hr_HR", 1050, "Croatian (Croatia)"},
    {"sk_SK", 1051, "Slovak (Slovakia)"},
    {"sv_SE", 1053, "Swedish (Sweden)"},
    {"th_TH", 1054, "Thai (Thailand)"},
    {"tr_TR", 1055, "Turkish (Turkey)"},
    {"id_ID", 1057, "Indonesian (Indonesia)"},
    {"uk_UA", 1058, "Ukrainian (Ukraine)"},
    {"sl_SI", 1060, "Slovenian (Slovenia)"},
    {"et_EE", 1061, "Estonian (Estonia)"},
    {"lv_LV", 1062, "Latvian (Latvia)"},
    {"lt_LT", 1063, "Lithuanian (Lithuania)"},
    {"vi_VN", 1066, "Vietnamese (Vietnam)"},
    {"hi_IN", 1081, "Hindi (India)"},
    {"zh_CN", 2052, "Chinese (Simplified, PRC)"},
    {"de_CH", 2055, "German (Switzerland)"},
    {"en_GB", 2057, "English (United Kingdom)"},
    {"es_MX", 2058, "Spanish (Mexico)"},
    {"fr_BE", 2060, "French (Belgium)"},
    {"nl_BE", 2067, "Dutch (Belgium)"},
    {"pt_PT", 2070, "Portuguese (Portugal)"},
    {"de_AT", 3079, "German (Austria)"},
    {"en_AU", 3081, "English (Australia)"},
    {"es_ES", 3082, "Spanish (Spain, International Sort)"},
    {"fr_CA", 3084, "French (Canada)"},
    {"en_CA", 4105, "English (Canada)"},
    {"fr_CH", 4108, "French (Switzerland)"},
};

// The mutex and the provider are allocated once and never freed, so Monitors can still use them
// while static objects are being destroyed at exit.
std::mutex& MonitorLock() {
  static std::mutex* const kLock = new std::mutex;
  return *kLock;
}
TMonitorProvider& MonitorProviderSlot() {
  static TMonitorProvider* const kProvider = new TMonitorProvider;
  return *kProvider;
}

}  // namespace

bool QueryDiskSpace(const std::string& aPath, TDiskSpace& aSpace) {
  struct statvfs info{};
  if (::statvfs(aPath.c_str(), &info) != 0) return false;
  // The block counts are in units of f_frsize; f_bsize stands in when that is 0. For example, 1000
  // blocks of 4096 bytes make 4096000.
  const uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  aSpace.Total = static_cast<uint64_t>(info.f_blocks) * unit;
  // f_bavail leaves out the blocks reserved for privileged users, which f_bfree would include.
  // Widening before the multiplication keeps large disks from overflowing a narrower block count.
  aSpace.Available = static_cast<uint64_t>(info.f_bavail) * unit;
  return true;
}

namespace {

// The mount table writes blanks, tabs, new lines and backslashes in a path
// as three octal digits after a backslash.
std::string UnescapeMountPath(const std::string& aText) {
  std::string out;
  for (size_t i = 0; i < aText.size(); ++i) {
    // Three characters must follow the backslash; otherwise it is copied as it stands.
    // "/media/My\040Disk" becomes "/media/My Disk".
    if (aText[i] == '\\' && aText.size() - i > 3) {
      const std::string digits = aText.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        // Skips the digits; the loop's own step skips the backslash.
        i += 3;
        continue;
      }
    }
    out += aText[i];
  }
  return out;
}

// The character after the mount point must be a slash or the end, so "/home" holds "/home/ann" but
// not "/homework". The root needs its own case because its name already ends in the slash.
bool PathIsUnder(const std::string& aPath, const std::string& aMountPoint) {
  if (aMountPoint == "/") return !aPath.empty() && aPath[0] == '/';
  return aPath.compare(0, aMountPoint.size(), aMountPoint) == 0 &&
         (aPath.size() == aMountPoint.size() || aPath[aMountPoint.size()] == '/');
}

}  // namespace

// aInfo doubles as the best match so far, and found keeps whatever the caller left in it from
// counting as one. With "/" and "/home" mounted, "/home/ann" matches both and the longer "/home"
// stays. Without a match aInfo is unchanged.
bool FileSystemOfPathIn(const std::string& aMounts, const std::string& aPath, TFileSystemInfo& aInfo) {
  std::istringstream lines(aMounts);
  std::string line;
  bool found = false;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, type;
    if (!(fields >> device >> mountPoint >> type)) continue;
    // Unescaping must follow the split into fields, since a decoded blank would cut the path in
    // two.
    mountPoint = UnescapeMountPath(mountPoint);
    // The deepest mount holding the path; a later mount over the same
    // point hides the earlier one.
    if (PathIsUnder(aPath, mountPoint) && (!found || mountPoint.size() >= aInfo.MountPoint.size())) {
      aInfo = {mountPoint, type};
      found = true;
    }
  }
  return found;
}

// A mount table that cannot be read gives an empty text, and so false.
bool FileSystemOfPath(const std::string& aPath, TFileSystemInfo& aInfo) {
  std::ifstream file("/proc/self/mounts");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return FileSystemOfPathIn(text, aPath, aInfo);
}

uint64_t SystemUptimeSeconds() {
  timespec ts{};
  // CLOCK_MONOTONIC, the fallback, does not count time spent suspended on Linux, so the result may
  // then be too short. When both clocks fail the result is 0.
  if (::clock_gettime(CLOCK_BOOTTIME, &ts) != 0 && ::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec);
}

std::string UserLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string v = EnvironmentValue(name);
    // An empty value is passed over, so the next variable decides.
    if (!v.empty()) return v;
  }
  return "C";
}

std::string SystemLocaleName() {
  std::string v = LangOfFile("/etc/default/locale");
  // Asked only when the first file is missing, has no LANG= line or leaves it empty.
  if (v.empty()) v = LangOfFile("/etc/locale.conf");
  return v;
}

TLocaleLanguage LanguageOfLocale(const std::string& aLocale) {
  // "de_DE.UTF-8@euro" -> "de_DE"
  std::string base = aLocale.substr(0, aLocale.find_first_of(".@"));
  // "C.UTF-8" arrives here as "C", its encoding already cut off.
  if (base.empty() || base == "C" || base == "POSIX") return {kInvariantLanguageId, "Invariant Language (Invariant Country)"};
  for (const auto& e : kLanguages)
    if (base == e.Locale) return {e.Id, e.Name};
  // A language without its country: the first country listed for it.
  if (base.find('_') == std::string::npos) {
    std::string country = base;
    // Changes ASCII letters only, whatever locale the process has set, as toupper might not.
    for (char& c : country) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    const std::string home = base + "_" + country;  // de_DE, es_ES, pt_PT
    for (const auto& e : kLanguages)
      if (home == e.Locale) return {e.Id, e.Name};
    // Here the table's order matters: "en" has no en_EN and becomes en_US (1033), and "zh" becomes
    // zh_TW (1028) because that stands before zh_CN.
    for (const auto& e : kLanguages)
      if (std::string(e.Locale).compare(0, base.size() + 1, base + "_") == 0) return {e.Id, e.Name};
  }
  // A listed language with an unlisted country, such as "de_LU", also ends here. The name goes
  // back whole, encoding included.
  return {0, aLocale};
}

// Monitors calls the provider with this lock held, so once this returns no such call of the
// earlier provider is still running. A provider must not call this function itself.
void SetMonitorProvider(TMonitorProvider aProvider) {
  std::lock_guard<std::mutex> guard(MonitorLock());
  MonitorProviderSlot() = std::move(aProvider);
}

std::vector<TMonitorInfo> Monitors() {
  // A crash on another thread may come here while the provider is being set:
  // never wait for the lock.
  std::unique_lock<std::mutex> guard(MonitorLock(), std::try_to_lock);
  // The lock is also taken while another thread is inside the provider, so an empty list may just
  // mean that it was busy.
  if (!guard.owns_lock() || !MonitorProviderSlot()) return {};
  try {
    return MonitorProviderSlot()();
  } catch (...) {
    return {};
  }
}

// The TracerPid line holds the tracer's process id, or 0 without one. The number starts after the
// 10 characters of the label, and atol skips the blank before it.
bool DebuggerAttached() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atol(line.c_str() + 10) != 0;
  return false;
}

std::vector<std::string> CommandLineParameters() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  // Each argument ends in a zero byte, so two in a row mark an empty argument, which is kept:
  // "app", "-x" and "" come out as three entries.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  // An unreadable file leaves the list empty, and erasing from that would be undefined.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::string ExecutableFileName() {
  std::string buffer(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts a long name without saying so and adds no zero byte. A completely filled
    // buffer may therefore hold a cut name, and the call is repeated with twice the size, 8192
    // after 4096.
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string OperatingSystemDescriptionOf(const std::string& aOsRelease) {
  std::istringstream lines(aOsRelease);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = line.substr(12);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // An empty PRETTY_NAME does not end the search; without a usable one the kernel's names serve.
    if (!value.empty()) return value;
  }
  struct utsname names{};
  if (::uname(&names) != 0) return "Linux";
  return std::string(names.sysname) + " " + names.release + " " + names.machine;
}

std::string OperatingSystemDescription() {
  std::ifstream file("/etc/os-release");
  // The second place is tried only when the first file cannot be opened. With neither, the text is
  // empty and the description comes from uname.
  if (!file) file.open("/usr/lib/os-release");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return OperatingSystemDescriptionOf(text);
}

}  // namespace quillane
