/*
 * Works out the per-user folders by trying sources in turn: an environment variable, for the
 * documents folder also user-dirs.dirs, and last a fixed name below the home folder. An empty
 * string means "not found" throughout and sends the caller on to its next source. The folders are
 * only named here, neither created nor checked to exist.
 */
#include "platform/xdg_folders.h"

#include "rtl/sysutils.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace quillane {

namespace {

// Stops at one character so that "/" survives: "/home/ann//" becomes "/home/ann" and "///" becomes
// "/".
std::string WithoutTrailingSlash(std::string aPath) {
  while (aPath.size() > 1 && aPath.back() == '/') aPath.pop_back();
  return aPath;
}

// The XDG rules ignore relative values of their variables.
std::string AbsoluteEnv(const char* aName) {
  std::string v = EnvironmentValue(aName);
  if (v.empty() || v[0] != '/') return std::string();
  return WithoutTrailingSlash(v);
}

std::string UnderHome(const char* aRelative) {
  const std::string home = HomeFolder();
  if (home.empty()) return std::string();
  // A home of "/" is dropped before joining, giving "/.config" and not "//.config".
  return (home == "/" ? std::string() : home) + "/" + aRelative;
}

// One line of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string DocumentsFromUserDirs() {
  const std::string config = XdgConfigHome();
  if (config.empty()) return std::string();
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Only a leading $HOME is replaced; its 5 characters give way to the home folder.
    if (value.rfind("$HOME", 0) == 0) {
      const std::string home = HomeFolder();
      if (home.empty()) return std::string();
      value = home + value.substr(5);
    }
    // The first matching line is final: an unusable value gives "", and UserDocumentsFolder falls
    // back to ~/Documents.
    if (value.empty() || value[0] != '/') return std::string();
    return WithoutTrailingSlash(value);
  }
  return std::string();
}

}  // namespace

std::string HomeFolder() {
  std::string home = EnvironmentValue("HOME");
  if (!home.empty() && home[0] == '/') return WithoutTrailingSlash(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, hence the fixed size.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with found null, so both are checked. pw_dir points into
  // buffer and is copied into the returned string.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return WithoutTrailingSlash(found->pw_dir);
  return std::string();
}

std::string XdgConfigHome() {
  std::string v = AbsoluteEnv("XDG_CONFIG_HOME");
  return v.empty() ? UnderHome(".config") : v;
}

std::string XdgDataHome() {
  std::string v = AbsoluteEnv("XDG_DATA_HOME");
  return v.empty() ? UnderHome(".local/share") : v;
}

std::string UserDocumentsFolder() {
  std::string v = AbsoluteEnv("XDG_DOCUMENTS_DIR");
  if (v.empty()) v = DocumentsFromUserDirs();
  return v.empty() ? UnderHome("Documents") : v;
}

std::string TempFolder() {
  std::string v = AbsoluteEnv("TMPDIR");
  // Does not depend on the home folder, so the result is never empty.
  return v.empty() ? std::string("/tmp") : v;
}

}  // namespace quillane
