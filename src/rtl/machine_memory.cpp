#include "rtl/machine_memory.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLANE_HEAP_OF_A_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILLANE_HEAP_OF_A_SANITIZER 1
#endif

#if defined(QUILLANE_HEAP_OF_A_SANITIZER)
// The sanitizer's allocator holds the blocks (malloc's arenas are not used).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace quillane {

namespace {

constexpr size_t kPathSize = TMemoryOfTheProcess::kPathSize;

// aPath into aInto, after what it holds; false if it does not fit.
bool AppendPath(char (&aInto)[kPathSize], const char* aPath, size_t aLength) {
  const size_t at = std::strlen(aInto);
  if (at + aLength >= kPathSize) return false;
  std::memcpy(aInto + at, aPath, aLength);
  aInto[at + aLength] = 0;
  return true;
}

bool AppendPath(char (&aInto)[kPathSize], const char* aPath) { return AppendPath(aInto, aPath, std::strlen(aPath)); }

// A file of lines (/proc, /sys), read through a buffer of its own: each
// line ended by a zero. A line longer than the buffer is skipped.
class TLines {
 public:
  explicit TLines(const char* aPath) : fFile(::open(aPath, O_RDONLY | O_CLOEXEC)) {}
  ~TLines() {
    if (fFile >= 0) ::close(fFile);
  }
  TLines(const TLines&) = delete;
  TLines& operator=(const TLines&) = delete;

  bool Opened() const { return fFile >= 0; }

  // The next line, or nullptr after the last.
  char* Next() {
    while (true) {
      if (char* end = static_cast<char*>(std::memchr(fText + fStart, '\n', fEnd - fStart)); end != nullptr) {
        char* line = fText + fStart;
        *end = 0;
        fStart = static_cast<size_t>(end - fText) + 1;
        if (fSkipping) {
          fSkipping = false;
          continue;
        }
        return line;
      }
      if (fFile < 0 || fEnded) {
        if (fStart == fEnd || fSkipping) return nullptr;
        // The last line, without its newline.
        char* line = fText + fStart;
        fText[fEnd] = 0;
        fStart = fEnd;
        return line;
      }
      std::memmove(fText, fText + fStart, fEnd - fStart);
      fEnd -= fStart;
      fStart = 0;
      if (fEnd == sizeof(fText) - 1) {
        fEnd = 0;
        fSkipping = true;
      }
      const ssize_t read = ::read(fFile, fText + fEnd, sizeof(fText) - 1 - fEnd);
      if (read <= 0) {
        fEnded = true;
      } else {
        fEnd += static_cast<size_t>(read);
      }
    }
  }

 private:
  int fFile;
  char fText[4096];
  size_t fStart = 0;
  size_t fEnd = 0;
  bool fEnded = false;
  bool fSkipping = false;
};

// The first number of a file (after aAfter, if given), or -1 ("max": no
// limit).
int64_t ReadFirstNumber(const char* aPath, const char* aAfter = nullptr) {
  TLines lines(aPath);
  for (const char* line = lines.Next(); line != nullptr; line = lines.Next()) {
    const char* at = line;
    if (aAfter != nullptr) {
      if (std::strncmp(line, aAfter, std::strlen(aAfter)) != 0) continue;
      at += std::strlen(aAfter);
    }
    while (*at == ' ' || *at == '\t') ++at;
    if (*at < '0' || *at > '9') return -1;
    return std::strtoll(at, nullptr, 10);
  }
  return -1;
}

// Whether aWord is one of the comma-separated words of aList.
bool HasWord(const char* aList, const char* aWord) {
  const size_t length = std::strlen(aWord);
  for (const char* at = aList; *at != 0;) {
    const char* end = std::strchr(at, ',');
    const size_t size = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
    if (size == length && std::strncmp(at, aWord, length) == 0) return true;
    if (end == nullptr) break;
    at = end + 1;
  }
  return false;
}

// The next field of a line of spaces, ended by a zero in place; nullptr
// past the last. A space, tab, newline or backslash within a field is
// written \ooo, and is read back.
char* NextField(char*& aAt) {
  while (*aAt == ' ') ++aAt;
  if (*aAt == 0) return nullptr;
  char* field = aAt;
  char* to = aAt;
  while (*aAt != 0 && *aAt != ' ') {
    if (aAt[0] == '\\' && aAt[1] >= '0' && aAt[1] <= '3' && aAt[2] >= '0' && aAt[2] <= '7' && aAt[3] >= '0' &&
        aAt[3] <= '7') {
      *to++ = static_cast<char>((aAt[1] - '0') * 64 + (aAt[2] - '0') * 8 + (aAt[3] - '0'));
      aAt += 4;
    } else {
      *to++ = *aAt++;
    }
  }
  if (*aAt == ' ') ++aAt;
  *to = 0;
  return field;
}

// The process's cgroups of the memory controller, as /proc/self/cgroup
// names them: of the version 2 hierarchy, and of the version 1 hierarchy
// that has the controller (each empty when the process is in none).
struct TOwnCgroups {
  char Version2[kPathSize] = {};
  char Version1[kPathSize] = {};
  bool Any() const { return Version2[0] != 0 || Version1[0] != 0; }
};

TOwnCgroups ReadOwnCgroups(const char* aFilesRoot) {
  TOwnCgroups own;
  char path[kPathSize] = {};
  if (!AppendPath(path, aFilesRoot) || !AppendPath(path, "/proc/self/cgroup")) return own;
  TLines lines(path);
  // "hierarchy:controllers:path"; version 2's hierarchy is 0 and names no
  // controller.
  for (char* line = lines.Next(); line != nullptr; line = lines.Next()) {
    char* controllers = std::strchr(line, ':');
    if (controllers == nullptr) continue;
    *controllers++ = 0;
    char* cgroup = std::strchr(controllers, ':');
    if (cgroup == nullptr || cgroup[1] != '/') continue;
    *cgroup++ = 0;
    char (&into)[kPathSize] = controllers[0] == 0 ? own.Version2 : own.Version1;
    if (controllers[0] != 0 && !HasWord(controllers, "memory")) continue;
    into[0] = 0;
    if (!AppendPath(into, cgroup)) into[0] = 0;
  }
  return own;
}

// The limits found of the cgroups the process is in, each with its
// cgroup's folder: the smallest few, if there are more.
struct TLimitFound {
  struct TLevel {
    int64_t Limit = 0;
    char Folder[kPathSize] = {};
    bool Version1 = false;
  };
  static constexpr size_t kMostLevels = TMemoryOfTheProcess::kMostLevels;
  TLevel Levels[kMostLevels];
  size_t Count = 0;
  int64_t Limit = std::numeric_limits<int64_t>::max();  // the smallest

  void Offer(int64_t aLimit, const char* aFolder, bool aVersion1) {
    if (aLimit <= 0) return;
    TLevel* level = Count < kMostLevels ? &Levels[Count] : nullptr;
    for (TLevel& kept : Levels)
      if (level == nullptr || (Count == kMostLevels && kept.Limit > level->Limit)) level = &kept;
    if (Count == kMostLevels && level->Limit <= aLimit) return;
    TLevel offered{aLimit, {}, aVersion1};
    if (!AppendPath(offered.Folder, aFolder)) return;
    *level = offered;
    Count = std::min(Count + 1, kMostLevels);
    Limit = std::min(Limit, aLimit);
  }
};

// The limits in aFile of the folders from aFolder up to the mount's folder,
// which is aFolder's first aMountLength characters, offered to vFound.
void NearestLimit(char (&aFolder)[kPathSize], size_t aMountLength, const char* aFile, bool aVersion1,
                  TLimitFound& vFound) {
  size_t length = std::strlen(aFolder);
  while (length > 1 && length > aMountLength && aFolder[length - 1] == '/') aFolder[--length] = 0;
  while (true) {
    char path[kPathSize] = {};
    if (AppendPath(path, aFolder) && AppendPath(path, "/") && AppendPath(path, aFile))
      vFound.Offer(ReadFirstNumber(path), aFolder, aVersion1);
    if (length <= aMountLength) return;
    // The parent cgroup.
    while (length > aMountLength && aFolder[length - 1] != '/') --length;
    while (length > aMountLength && aFolder[length - 1] == '/') --length;
    aFolder[length] = 0;
  }
}

// The smallest limit of the process's own memory cgroups and their
// ancestors, read through the mounts of their hierarchies, and its cgroup.
TLimitFound CgroupLimit(const char* aFilesRoot) {
  TLimitFound found;
  const TOwnCgroups own = ReadOwnCgroups(aFilesRoot);
  bool mounted = false;
  if (own.Any()) {
    char path[kPathSize] = {};
    if (!AppendPath(path, aFilesRoot) || !AppendPath(path, "/proc/self/mountinfo")) return found;
    TLines lines(path);
    // "id parent major:minor root mount-point options [optional...] -
    // type source super-options"
    for (char* line = lines.Next(); line != nullptr; line = lines.Next()) {
      char* at = line;
      const char* fields[6] = {};
      for (const char*& field : fields) field = NextField(at);
      if (fields[5] == nullptr) continue;
      const char* root = fields[3];
      const char* mountPoint = fields[4];
      const char* field = nullptr;
      while ((field = NextField(at)) != nullptr && std::strcmp(field, "-") != 0) {
      }
      const char* type = NextField(at);
      NextField(at);  // the source
      const char* options = NextField(at);
      if (type == nullptr) continue;
      const char* cgroup = nullptr;
      const char* file = nullptr;
      bool version1 = false;
      if (std::strcmp(type, "cgroup2") == 0 && own.Version2[0] != 0) {
        cgroup = own.Version2;
        file = "memory.max";
      } else if (std::strcmp(type, "cgroup") == 0 && own.Version1[0] != 0 && options != nullptr &&
                 HasWord(options, "memory")) {
        cgroup = own.Version1;
        file = "memory.limit_in_bytes";
        version1 = true;
      } else {
        continue;
      }
      // The mount shows the hierarchy from its folder root on: the
      // process's cgroup is seen there if it lies within.
      size_t rootLength = std::strlen(root);
      if (rootLength == 1 && root[0] == '/') rootLength = 0;
      if (std::strncmp(cgroup, root, rootLength) != 0 || (cgroup[rootLength] != 0 && cgroup[rootLength] != '/'))
        continue;
      char folder[kPathSize] = {};
      if (!AppendPath(folder, aFilesRoot) || !AppendPath(folder, mountPoint)) continue;
      const size_t mountLength = std::strlen(folder);
      if (!AppendPath(folder, cgroup + rootLength)) continue;
      mounted = true;
      NearestLimit(folder, mountLength, file, version1, found);
    }
  }
  if (!mounted) {
    // No hierarchy found: the limits at the usual mount points' roots (a
    // container's own cgroup, under a namespace of its own).
    for (const bool version1 : {false, true}) {
      char folder[kPathSize] = {};
      char path[kPathSize] = {};
      if (AppendPath(folder, aFilesRoot) && AppendPath(folder, version1 ? "/sys/fs/cgroup/memory" : "/sys/fs/cgroup") &&
          AppendPath(path, folder) && AppendPath(path, version1 ? "/memory.limit_in_bytes" : "/memory.max"))
        found.Offer(ReadFirstNumber(path), folder, version1);
    }
  }
  return found;
}

// The resident pages of /proc/self/statm (under aFilesRoot), in bytes: all
// of them, or those of no file (less the field of shared pages); 0 if the
// file could not be read.
int64_t ResidentBytes(const char* aFilesRoot, bool aAnonymousOnly) {
  char path[kPathSize] = {};
  if (!AppendPath(path, aFilesRoot) || !AppendPath(path, "/proc/self/statm")) return 0;
  TLines lines(path);
  char* line = lines.Next();
  if (line == nullptr) return 0;
  // "size resident shared text lib data dt", in pages.
  int64_t fields[3] = {};
  for (int64_t& field : fields) {
    const char* text = NextField(line);
    if (text == nullptr) return 0;
    field = std::strtoll(text, nullptr, 10);
  }
  const int64_t pages = aAnonymousOnly ? std::max<int64_t>(0, fields[1] - fields[2]) : fields[1];
  return pages * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

TMemoryOfTheProcess::TMemoryOfTheProcess(const char* aFilesRoot) {
  char path[kPathSize] = {};
  int64_t memory = -1;
  if (AppendPath(path, aFilesRoot) && AppendPath(path, "/proc/meminfo")) memory = ReadFirstNumber(path, "MemTotal:");
  memory = memory > 0 && memory < std::numeric_limits<int64_t>::max() / 1024 ? memory * 1024
                                                                               : std::numeric_limits<int64_t>::max();
  const TLimitFound cgroups = CgroupLimit(aFilesRoot);
  fLimit = std::min(memory, cgroups.Limit);
  if (!AppendPath(fRoot, aFilesRoot)) return;
  // Each limited cgroup's usage is read with its statistics.
  for (size_t i = 0; i < cgroups.Count; ++i) {
    const TLimitFound::TLevel& found = cgroups.Levels[i];
    TLevel& level = fLevels[fLevelCount];
    level.Limit = found.Limit;
    level.Version1 = found.Version1;
    if (AppendPath(level.Usage, found.Folder) &&
        AppendPath(level.Usage, found.Version1 ? "/memory.usage_in_bytes" : "/memory.current") &&
        AppendPath(level.Statistics, found.Folder) && AppendPath(level.Statistics, "/memory.stat"))
      ++fLevelCount;
  }
}

int64_t TMemoryOfTheProcess::HeldByOthers() const {
  if (fLevelCount == 0) return 0;
  const int64_t own = ResidentBytes(fRoot, true);
  int64_t room = fLimit;
  for (size_t i = 0; i < fLevelCount; ++i) {
    const TLevel& level = fLevels[i];
    const int64_t usage = ReadFirstNumber(level.Usage);
    if (usage <= 0) continue;
    // (Version 1 gives the hierarchy's figure as "total_": the cgroup may
    // be an ancestor of the process's.)
    const int64_t cache = ReadFirstNumber(level.Statistics, level.Version1 ? "total_inactive_file " : "inactive_file ");
    const int64_t others = std::max<int64_t>(0, usage - std::max<int64_t>(0, cache) - own);
    room = std::min(room, level.Limit - others);
  }
  return fLimit - room;
}

int64_t MemoryLimitOfTheProcess(const char* aFilesRoot) { return TMemoryOfTheProcess(aFilesRoot).Limit(); }

int64_t HeapInUse() {
#if defined(QUILLANE_HEAP_OF_A_SANITIZER)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#else
  // No count of the heap: the resident pages (freed heap included).
  return ResidentBytes("", false);
#endif
}

}  // namespace quillane

#undef QUILLANE_HEAP_OF_A_SANITIZER
