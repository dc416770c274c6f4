#include "rtl/file_placement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

namespace quillane {

namespace {

constexpr std::string_view kHiddenPrefix = ".qln-";
constexpr size_t kHiddenLetters = 6;

std::mutex& FileFaultLock() {
  static auto* const kLock = new std::mutex;
  return *kLock;
}
TFileFaultHook& FileFaultHook() {
  static auto* const kHook = new TFileFaultHook;
  return *kHook;
}
// Set only while a test holds a hook: the operations of a running program
// pay one load.
std::atomic<bool> gFileFaultHookSet{false};

int InjectedFault(TFileOp aOp, const std::string& aPath, const std::string& aFrom = std::string()) {
  if (!gFileFaultHookSet.load(std::memory_order_acquire)) return 0;
  TFileFaultHook hook;
  {
    const std::lock_guard<std::mutex> guard(FileFaultLock());
    hook = FileFaultHook();
  }
  return hook ? hook(aOp, aPath, aFrom) : 0;
}

std::string SysErrorText(int aError) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not be buf.
  return std::string(strerror_r(aError, buf, sizeof buf));
}

bool Exists(const std::string& aPath) {
  struct stat st{};
  return ::lstat(aPath.c_str(), &st) == 0;
}

// A file the person saves that could not be written, in their words:
// which file, why, and what became of the file they had under its name.
[[noreturn]] void RaiseNotSaved(const std::string& aFileName, int aError, bool aWriting, std::string aCause = {},
                                std::string aUndo = {}) {
  if (aCause.empty()) aCause = FileErrorText(aError);
  std::string message = "\"" + aFileName + "\" was not saved: " + aCause + ".";
  if (!aUndo.empty())
    message += " " + aUndo;
  else if (Exists(aFileName))
    message += " The file you had under this name is kept as it was.";
  TFileFailure failure{aError, aFileName, std::move(aCause), std::move(aUndo)};
  if (aWriting) throw EFileWriteError(message, std::move(failure));
  throw EFileCreateError(message, std::move(failure));
}

// A failure of the file layer raised again for aTarget (the file the
// person meant), keeping its error number and cause.
[[noreturn]] void RaiseAgainFor(const std::exception& aError, const std::string& aTarget, std::string aCause = {}) {
  const TFileFailure* failure = FileFailureOf(aError);
  const int error = failure != nullptr ? failure->Error : EIO;
  if (aCause.empty() && failure != nullptr) aCause = failure->Cause;
  RaiseNotSaved(aTarget, error, dynamic_cast<const EWriteError*>(&aError) != nullptr, std::move(aCause));
}

// Why the old file cannot stay beside the new one under aKeptName.
std::string TooLongToKeep(const std::string& aKeptName) {
  return "The file you had cannot be kept beside the new one: its name \"" + aKeptName + "\" would be too long";
}

std::string FolderOf(const std::string& aFileName) {
  const size_t slash = aFileName.rfind('/');
  return slash == std::string::npos ? std::string("./") : aFileName.substr(0, slash + 1);
}

std::string HiddenNameIn(const std::string& aFolder) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  uint64_t r = (static_cast<uint64_t>(rd()) << 32) | rd();
  std::string name = aFolder + std::string(kHiddenPrefix);
  for (size_t i = 0; i < kHiddenLetters; ++i, r /= 62) name += kLetters[r % 62];
  return name;
}

// Closes a file handle however its scope is left.
struct TCloseOnExit {
  int Handle;
  ~TCloseOnExit() {
    if (Handle >= 0) ::close(Handle);
  }
};

// Removes what a save that ended without cleaning up left in aFolder: a
// regular file of the hidden pattern, this user's, that no writer holds
// (locked without waiting) and that is still the file under its name.
void RemoveLeftovers(const std::string& aFolder) {
  DIR* dir = ::opendir(aFolder.c_str());
  if (dir == nullptr) return;
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsPlacementName(entry->d_name)) continue;
    const std::string path = aFolder + entry->d_name;
    struct stat named{};
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != user) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    const TCloseOnExit close{fd};
    struct stat opened{};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0) continue;
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
      ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// 0666 less the umask, read as the kernel reports it: setting the umask to
// read it would change it for every thread for a moment.
mode_t NewFileMode() {
  if (const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC); fd >= 0) {
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n > 0) {
      buf[n] = '\0';
      if (const char* line = std::strstr(buf, "\nUmask:"))
        return 0666 & ~static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8));
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

// Opens a regular file to be copied. A source that is not a regular file
// (a named pipe would be waited on for ever) is refused before it is read.
int OpenSource(const std::string& aFrom) {
  const auto cannot = [&](const char* aWhat, int aError) {
    throw EFileWriteError("Cannot " + std::string(aWhat) + " file \"" + aFrom + "\". " + FileErrorText(aError),
                          TFileFailure{aError, aFrom, FileErrorText(aError), {}});
  };
  const int in = ::open(aFrom.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) cannot("open", errno);
  struct stat st{};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(in);
    cannot("copy", error);
  }
  return in;
}

}  // namespace

// ---- errors

int FileErrorOf(const std::exception& aError) noexcept {
  const TFileFailure* failure = FileFailureOf(aError);
  return failure != nullptr ? failure->Error : 0;
}

const TFileFailure* FileFailureOf(const std::exception& aError) noexcept {
  if (const auto* create = dynamic_cast<const EFileCreateError*>(&aError)) return &create->Failure();
  if (const auto* write = dynamic_cast<const EFileWriteError*>(&aError)) return &write->Failure();
  return nullptr;
}

std::string FileErrorText(int aError) {
  switch (aError) {
    case EROFS: return "The folder is read-only";
    case EACCES:
    case EPERM: return "Permission denied";
    default: return SysErrorText(aError);
  }
}

int WriteAllBytes(int aFd, const void* aData, size_t aSize) {
  const auto* p = static_cast<const uint8_t*>(aData);
  size_t done = 0;
  while (done < aSize) {
    const ssize_t n = ::write(aFd, p + done, std::min<size_t>(aSize - done, 1 << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

void SetFileFaultHook(TFileFaultHook aHook) {
  const std::lock_guard<std::mutex> guard(FileFaultLock());
  gFileFaultHookSet.store(static_cast<bool>(aHook), std::memory_order_release);
  FileFaultHook() = std::move(aHook);
}

bool IsPlacementName(std::string_view aFileName) {
  if (aFileName.size() != kHiddenPrefix.size() + kHiddenLetters ||
      aFileName.substr(0, kHiddenPrefix.size()) != kHiddenPrefix)
    return false;
  return std::all_of(aFileName.begin() + kHiddenPrefix.size(), aFileName.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// ---- the new file

TNewFile::TNewFile(const std::string& aTarget) : fTarget(aTarget) {
  const std::string folder = FolderOf(aTarget);
  RemoveLeftovers(folder);
  for (int attempt = 0; attempt < 100 && fHandle < 0; ++attempt) {
    fName = HiddenNameIn(folder);
    if (const int fault = InjectedFault(TFileOp::Create, aTarget)) {
      fName.clear();
      RaiseNotSaved(aTarget, fault, false);
    }
    const int fd = ::open(fName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      const int error = errno;
      fName.clear();
      RaiseNotSaved(aTarget, error, false);
    }
    // Another save's cleanup may have taken the name between the open and
    // the lock: then another one.
    struct stat opened{}, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(fName.c_str(), &named) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
      fHandle = fd;
    } else {
      ::close(fd);
    }
  }
  if (fHandle < 0) {
    fName.clear();
    RaiseNotSaved(aTarget, EEXIST, false);
  }
}

TNewFile::~TNewFile() {
  // A file taken by a rename goes back where it came from.
  if (!fName.empty() && (fTakenFrom.empty() || ::rename(fName.c_str(), fTakenFrom.c_str()) != 0))
    ::unlink(fName.c_str());
  if (fHandle >= 0) ::close(fHandle);
}

void TNewFile::Write(const void* aData, size_t aSize) {
  int error = InjectedFault(TFileOp::Write, fTarget);
  if (error == 0) error = WriteAllBytes(fHandle, aData, aSize);
  if (error != 0) RaiseNotSaved(fTarget, error, true);
}

void TNewFile::CopyFrom(const std::string& aFrom) {
  const TCloseOnExit in{OpenSource(aFrom)};
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.Handle, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      throw EFileWriteError("Cannot read file \"" + aFrom + "\". " + FileErrorText(error),
                            TFileFailure{error, aFrom, FileErrorText(error), {}});
    }
    if (n == 0) break;
    Write(buffer.data(), static_cast<size_t>(n));
  }
}

void TNewFile::TakeFrom(const std::string& aFrom) {
  const int source = OpenSource(aFrom);
  // The lock goes with the file to its new name.
  ::flock(source, LOCK_EX | LOCK_NB);
  int error = InjectedFault(TFileOp::Rename, fName, aFrom);
  if (error == 0 && ::rename(aFrom.c_str(), fName.c_str()) != 0) error = errno;
  if (error == 0) {
    ::close(fHandle);
    fHandle = source;
    fTakenFrom = aFrom;
    return;
  }
  ::close(source);
  if (error != EXDEV) RaiseNotSaved(fTarget, error, false);
  // std::filesystem::copy_file reports a short write as an I/O error; the
  // person is told of the full disk instead.
  CopyFrom(aFrom);
  fCopiedFrom = aFrom;
}

// ---- placing

class TPlacer {
 public:
  explicit TPlacer(const std::vector<TPlacement>& aPlacements) : fPlacements(aPlacements), fOld(aPlacements.size()) {}
  ~TPlacer() {
    for (TOld& old : fOld) {
      if (!old.Backup.empty()) ::unlink(old.Backup.c_str());
      if (old.BackupCopy) old.BackupCopy->fName.clear();
      if (old.Lock >= 0) ::close(old.Lock);
    }
  }
  TPlacer(const TPlacer&) = delete;
  TPlacer& operator=(const TPlacer&) = delete;

  std::string Place() {
    for (size_t i = 0; i < fPlacements.size(); ++i) Prepare(i);
    const bool several = fPlacements.size() > 1;
    try {
      for (size_t i = 0; i < fPlacements.size(); ++i)
        if (fOld[i].Had && (!fPlacements[i].KeepAs.empty() || several)) KeepOld(i);
      for (size_t i = 0; i < fPlacements.size(); ++i) Rename(i);
    } catch (const std::exception& e) {
      const std::string undo = Undo();
      const TFileFailure* failure = FileFailureOf(e);
      if (failure == nullptr) throw;
      RaiseNotSaved(failure->FileName, failure->Error, dynamic_cast<const EWriteError*>(&e) != nullptr,
                    failure->Cause, undo);
    }
    return SyncFolders();
  }

 private:
  struct TOld {
    bool Had = false;
    struct stat St{};
    bool Kept = false;          // KeepAs made
    std::string Backup;         // a hidden name of the old file, for the undo
    std::unique_ptr<TNewFile> BackupCopy;
    int Lock = -1;              // holds a linked backup against another save's cleanup
    bool Placed = false;
  };

  // The mode the new file is to have, set on it while it is still hidden,
  // and its bytes synced.
  void Prepare(size_t aIndex) {
    const TPlacement& p = fPlacements[aIndex];
    TOld& old = fOld[aIndex];
    const int fd = p.File->fHandle;
    old.Had = ::stat(p.Target.c_str(), &old.St) == 0 && S_ISREG(old.St.st_mode);
    if (old.Had) {
      // The group first: a change of group may clear mode bits. Allowed
      // only where the process belongs to the group; a file of another
      // user becomes the saver's.
      if (old.St.st_gid != ::getegid()) (void)::fchown(fd, static_cast<uid_t>(-1), old.St.st_gid);
      ::fchmod(fd, old.St.st_mode & 0777);
    } else {
      ::fchmod(fd, NewFileMode());
    }
    int error = InjectedFault(TFileOp::Sync, p.Target);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (error != 0) RaiseNotSaved(p.Target, error, true);
  }

  // The old file also under KeepAs (or, for the undo, a hidden name): a
  // hard link, or where the file system refuses one a copy with its mode
  // and times. The old file never leaves its name.
  void KeepOld(size_t aIndex) {
    const TPlacement& p = fPlacements[aIndex];
    TOld& old = fOld[aIndex];
    const bool hidden = p.KeepAs.empty();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = hidden ? HiddenNameIn(FolderOf(p.Target)) : p.KeepAs;
      int error = InjectedFault(TFileOp::Link, name, p.Target);
      if (error == 0 && ::link(p.Target.c_str(), name.c_str()) != 0) error = errno;
      if (error == EEXIST && hidden) continue;
      if (error == 0) {
        if (hidden) {
          old.Backup = name;
          old.Lock = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
          if (old.Lock >= 0) ::flock(old.Lock, LOCK_EX | LOCK_NB);
        } else {
          old.Kept = true;
        }
        return;
      }
      if (error == ENAMETOOLONG) RaiseNotSaved(p.Target, error, false, TooLongToKeep(name));
      if (error == EEXIST || error == EROFS || error == ENOENT) RaiseNotSaved(p.Target, error, false);
      CopyOld(aIndex);
      return;
    }
    RaiseNotSaved(p.Target, EEXIST, false);
  }

  void CopyOld(size_t aIndex) {
    const TPlacement& p = fPlacements[aIndex];
    TOld& old = fOld[aIndex];
    const bool hidden = p.KeepAs.empty();
    try {
      auto copy = std::make_unique<TNewFile>(hidden ? p.Target : p.KeepAs);
      copy->CopyFrom(p.Target);
      const int fd = copy->fHandle;
      if (old.St.st_gid != ::getegid()) (void)::fchown(fd, static_cast<uid_t>(-1), old.St.st_gid);
      ::fchmod(fd, old.St.st_mode & 0777);
      const struct timespec times[2] = {old.St.st_atim, old.St.st_mtim};
      ::futimens(fd, times);
      int error = InjectedFault(TFileOp::Sync, copy->Target());
      if (error == 0 && ::fsync(fd) != 0) error = errno;
      if (error != 0) RaiseNotSaved(copy->Target(), error, true);
      if (hidden) {
        old.Backup = copy->Name();
        old.BackupCopy = std::move(copy);
        return;
      }
      error = InjectedFault(TFileOp::Rename, p.KeepAs, copy->Name());
      if (error == 0 && ::rename(copy->Name().c_str(), p.KeepAs.c_str()) != 0) error = errno;
      if (error != 0) RaiseNotSaved(p.KeepAs, error, false);
      copy->fName.clear();
      old.Kept = true;
    } catch (const std::exception& e) {
      const int error = FileErrorOf(e);
      if (error == ENOSPC || error == EDQUOT)
        RaiseAgainFor(e, p.Target, "There is no room to keep the old file beside the new one (" +
                                       FileErrorText(error) + ")");
      if (error == ENAMETOOLONG) RaiseAgainFor(e, p.Target, TooLongToKeep(p.KeepAs));
      RaiseAgainFor(e, p.Target, "The file you had cannot be kept beside the new one: " + FileErrorText(error));
    }
  }

  void Rename(size_t aIndex) {
    const TPlacement& p = fPlacements[aIndex];
    int error = InjectedFault(TFileOp::Rename, p.Target, p.File->fName);
    if (error == 0 && ::rename(p.File->fName.c_str(), p.Target.c_str()) != 0) error = errno;
    if (error != 0) RaiseNotSaved(p.Target, error, false);
    p.File->fName.clear();
    fOld[aIndex].Placed = true;
    if (!p.File->fCopiedFrom.empty()) ::unlink(std::exchange(p.File->fCopiedFrom, std::string()).c_str());
  }

  // Every old file back under its name, in the reverse order; the words
  // for any that could not be, with the file that holds its bytes.
  std::string Undo() noexcept {
    std::string undo;
    for (size_t i = fPlacements.size(); i-- > 0;) {
      const TPlacement& p = fPlacements[i];
      TOld& old = fOld[i];
      const std::string& copy = old.Kept ? p.KeepAs : old.Backup;
      if (old.Placed) {
        if (!old.Had) {
          ::unlink(p.Target.c_str());
          continue;
        }
        int error = InjectedFault(TFileOp::Rename, p.Target, copy);
        if (error == 0 && ::rename(copy.c_str(), p.Target.c_str()) != 0) error = errno;
        if (error == 0) {
          if (old.Kept) old.Kept = false;
          else old.Backup.clear();
          continue;
        }
        // It holds the only copy now: under a hidden name the next save's
        // cleanup would take it, so it is given a name of its own where
        // the folder allows.
        std::string holder = copy;
        if (!old.Kept) {
          const std::string visible = p.Target + ".old";
          int moved = InjectedFault(TFileOp::Rename, visible, copy);
          if (moved == 0 && !Exists(visible) && ::rename(copy.c_str(), visible.c_str()) != 0) moved = errno;
          if (moved == 0 && !Exists(copy)) holder = visible;
          old.Backup.clear();
          if (old.BackupCopy) old.BackupCopy->fName.clear();
        }
        if (!undo.empty()) undo += " ";
        undo += "The file you had as \"" + p.Target + "\" could not be put back under its name (" +
                FileErrorText(error) + "): its bytes are in \"" + holder + "\".";
        continue;
      }
      if (old.Kept) ::unlink(p.KeepAs.c_str());
    }
    return undo;
  }

  // The renames made durable; a folder that cannot tell (EINVAL, EROFS) is
  // no failure, another error is said as what it is: saved, not confirmed.
  std::string SyncFolders() {
    std::vector<std::string> folders;
    std::string unconfirmed;
    for (const TPlacement& p : fPlacements) {
      const std::string folder = FolderOf(p.Target);
      if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
      folders.push_back(folder);
      int error = InjectedFault(TFileOp::SyncFolder, folder);
      if (error == 0) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) error = errno;
        if (fd >= 0) ::close(fd);
      }
      if (error == 0 || error == EINVAL || error == EROFS) continue;
      if (!unconfirmed.empty()) unconfirmed += " ";
      unconfirmed += "\"" + p.Target + "\" was saved, but the system did not confirm that it is on the disk: " +
                     FileErrorText(error) + ".";
    }
    return unconfirmed;
  }

  const std::vector<TPlacement>& fPlacements;
  std::vector<TOld> fOld;
};

std::string PlaceFiles(const std::vector<TPlacement>& aPlacements) {
  TPlacer placer(aPlacements);
  return placer.Place();
}

namespace {

void PlaceOne(TNewFile& aFile, const std::string& aTarget) {
  const std::string unconfirmed = PlaceFiles({TPlacement{&aFile, aTarget, {}}});
  if (!unconfirmed.empty()) throw EFileNotConfirmed(unconfirmed, TFileFailure{EIO, aTarget, unconfirmed, {}});
}

}  // namespace

void SaveToFileAtomically(const std::string& aFileName, const void* aData, size_t aSize) {
  TNewFile file(aFileName);
  file.Write(aData, aSize);
  PlaceOne(file, aFileName);
}

void CopyFileAtomically(const std::string& aFrom, const std::string& aTo) {
  TNewFile file(aTo);
  file.CopyFrom(aFrom);
  PlaceOne(file, aTo);
}

void MoveFileOver(const std::string& aFrom, const std::string& aTo) {
  TNewFile file(aTo);
  file.TakeFrom(aFrom);
  PlaceOne(file, aTo);
}

}  // namespace quillane
