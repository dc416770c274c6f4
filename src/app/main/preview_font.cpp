#include "app/main/preview_font.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace quillane {

namespace {

// The private fonts registered and not yet removed, each with the memory file
// it is read from.
class TPrivateFontFiles {
 public:
  ~TPrivateFontFiles() {
    for (const auto& [id, fd] : fFiles) ::close(fd);
  }
  std::map<int32_t, int> fFiles;
  // The lowest descriptor number the next font's file may take.
  int fNextNumber = 0;
  std::mutex fLock;
};

TPrivateFontFiles& PrivateFonts() {
  static TPrivateFontFiles fonts;
  return fonts;
}

std::string PathOfDescriptor(int aFd) { return "/proc/self/fd/" + std::to_string(aFd); }

// aFd moved to the next number of a rising cycle in the upper half of the
// descriptor table (below 1024): a font's path names its face in Qt's cache,
// and a font that took the number of the one removed before it would show
// that font's glyphs in text still laid out in it. aFd itself when it cannot
// be moved.
int MoveToNextNumber(TPrivateFontFiles& aFonts, int aFd) {
  rlimit limit{};
  const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 1024) : 1024;
  const int base = static_cast<int>(top / 2);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (aFonts.fNextNumber < base || aFonts.fNextNumber >= static_cast<int>(top)) aFonts.fNextNumber = base;
    const int moved = ::fcntl(aFd, F_DUPFD_CLOEXEC, aFonts.fNextNumber);
    if (moved >= 0 && moved < static_cast<int>(top)) {
      ::close(aFd);
      aFonts.fNextNumber = moved + 1;
      return moved;
    }
    if (moved >= 0) ::close(moved);
    // The cycle's end: it starts again from below.
    aFonts.fNextNumber = base;
  }
  return aFd;
}

// A memory file holding aData, -1 with aReason when none could be made.
int MemoryFontFile(const uint8_t* aData, size_t aSize, std::string& aReason) {
  const int fd = ::memfd_create("quillane-preview-font", MFD_CLOEXEC);
  if (fd < 0) {
    aReason = std::string("no memory file could be made: ") + std::strerror(errno);
    return -1;
  }
  size_t written = 0;
  while (written < aSize) {
    const ssize_t n = ::write(fd, aData + written, aSize - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      aReason = std::string("the font could not be kept in memory: ") + std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      return -1;
    }
    written += static_cast<size_t>(n);
  }
  return fd;
}

}  // namespace

int32_t AddPrivateFont(const uint8_t* aData, size_t aSize, std::string* aReason) {
  std::string reason;
  const int32_t id = [&]() -> int32_t {
    if (aData == nullptr || aSize == 0) {
      reason = "the font is empty";
      return -1;
    }
    int fd = MemoryFontFile(aData, aSize, reason);
    if (fd < 0) return -1;
    TPrivateFontFiles& fonts = PrivateFonts();
    const std::lock_guard<std::mutex> guard(fonts.fLock);
    fd = MoveToNextNumber(fonts, fd);
    const int32_t added = QFontDatabase::addApplicationFont(QString::fromStdString(PathOfDescriptor(fd)));
    if (added < 0) {
      ::close(fd);
      reason = "the font could not be read";
      return -1;
    }
    fonts.fFiles[added] = fd;
    return added;
  }();
  if (aReason != nullptr) *aReason = id < 0 ? reason : std::string();
  return id;
}

bool RemovePrivateFont(int32_t aId) {
  if (aId < 0) return false;
  TPrivateFontFiles& fonts = PrivateFonts();
  const std::lock_guard<std::mutex> guard(fonts.fLock);
  // The database lets go of the file first: removing a font reads the
  // remaining ones again.
  const bool removed = QFontDatabase::removeApplicationFont(aId);
  const auto found = fonts.fFiles.find(aId);
  if (found != fonts.fFiles.end()) {
    ::close(found->second);
    fonts.fFiles.erase(found);
  }
  return removed;
}

std::string PrivateFontFamily(int32_t aId) {
  const QStringList families = QFontDatabase::applicationFontFamilies(aId);
  return families.isEmpty() ? std::string() : families.first().toStdString();
}

std::string PrivateFontFile(int32_t aId) {
  TPrivateFontFiles& fonts = PrivateFonts();
  const std::lock_guard<std::mutex> guard(fonts.fLock);
  const auto found = fonts.fFiles.find(aId);
  return found != fonts.fFiles.end() ? PathOfDescriptor(found->second) : std::string();
}

std::vector<std::string> UserFontFamilies() {
  QStringList hidden;
  {
    TPrivateFontFiles& fonts = PrivateFonts();
    const std::lock_guard<std::mutex> guard(fonts.fLock);
    for (const auto& [id, fd] : fonts.fFiles) hidden << QFontDatabase::applicationFontFamilies(id);
  }
  std::vector<std::string> families;
  for (const QString& family : QFontDatabase::families())
    if (!hidden.contains(family)) families.push_back(family.toStdString());
  return families;
}

}  // namespace quillane
