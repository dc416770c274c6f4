#include "rtl/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <utility>

namespace quillane {

namespace {

std::string SysErrorMessage(int aError) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not be buf.
  return std::string(strerror_r(aError, buf, sizeof buf));
}

[[noreturn]] void RaiseCreateError(const std::string& aFileName, int aError) {
  throw EFileCreateError("Cannot create file \"" + aFileName + "\". " + FileErrorText(aError), aError);
}

// A file the person saves that could not be written, in their words:
// which file, why, and that what they had under its name is still there
// (every step before the last rename leaves it untouched).
[[noreturn]] void RaiseNotSaved(const std::string& aFileName, int aError, bool aWriting, bool aOldKept = true) {
  std::string message = "\"" + aFileName + "\" was not saved: " + FileErrorText(aError) + ".";
  struct stat st{};
  if (aOldKept && ::lstat(aFileName.c_str(), &st) == 0)
    message += " The file you had under this name is kept as it was.";
  if (aWriting) throw EFileWriteError(message, aError);
  throw EFileCreateError(message, aError);
}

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

// Closes a file handle however its scope is left.
struct TCloseOnExit {
  int Handle;
  ~TCloseOnExit() { ::close(Handle); }
};

// Hands the bytes of aFrom, piece by piece, to aWrite, after its mode to
// aMode. A source that is not a regular file (a named pipe would be waited
// on for ever) is refused before it is opened for reading.
template <class TWrite, class TMode>
void CopyBytes(const std::string& aFrom, TWrite&& aWrite, TMode&& aMode) {
  const auto cannot = [&](const char* aWhat, int aError) {
    throw EFileCreateError("Cannot " + std::string(aWhat) + " file \"" + aFrom + "\". " + FileErrorText(aError),
                           aError);
  };
  const int in = ::open(aFrom.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) cannot("open", errno);
  const TCloseOnExit closeIn{in};
  struct stat st{};
  if (::fstat(in, &st) != 0) cannot("open", errno);
  if (!S_ISREG(st.st_mode)) cannot("copy", EINVAL);
  aMode(st.st_mode);
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cannot("read", errno);
    if (n == 0) break;
    aWrite(buffer.data(), static_cast<size_t>(n));
  }
}

// A new file beside a target, under a name of its own: written in full and
// synced before it takes any name the person sees, and removed when it is
// not kept. Every error names the target.
class TSiblingFile {
 public:
  explicit TSiblingFile(const std::string& aTarget) : fTarget(aTarget) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && fHandle < 0; ++attempt) {
      static const char* kHex = "0123456789abcdef";
      uint32_t r = rd();
      fName = aTarget + ".tmp";
      for (int i = 0; i < 8; ++i, r >>= 4) fName += kHex[r & 15];
      if (const int fault = InjectedFault(TFileOp::Create, aTarget)) RaiseNotSaved(aTarget, fault, false);
      fHandle = ::open(fName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fHandle < 0 && errno != EEXIST) RaiseNotSaved(aTarget, errno, false);
    }
    if (fHandle < 0) RaiseNotSaved(aTarget, EEXIST, false);
  }
  ~TSiblingFile() {
    if (fHandle >= 0) ::close(fHandle);
    if (!fName.empty()) ::unlink(fName.c_str());
  }
  TSiblingFile(const TSiblingFile&) = delete;
  TSiblingFile& operator=(const TSiblingFile&) = delete;

  const std::string& Name() const { return fName; }
  void SetMode(mode_t aMode) { ::fchmod(fHandle, aMode & 07777); }
  void Write(const void* aData, size_t aSize) {
    int error = InjectedFault(TFileOp::Write, fTarget);
    if (error == 0) error = WriteAllBytes(fHandle, aData, aSize);
    if (error != 0) RaiseNotSaved(fTarget, error, true);
  }
  // Synced and closed: what a crash or a full disk would lose is known now.
  void Finish() {
    int error = InjectedFault(TFileOp::Sync, fTarget);
    if (error == 0 && ::fsync(fHandle) != 0) error = errno;
    const int closed = ::close(fHandle);
    if (error == 0 && closed != 0) error = errno;
    fHandle = -1;
    if (error != 0) RaiseNotSaved(fTarget, error, true);
  }
  // Hands the file over: it is no longer removed.
  std::string Keep() {
    if (fHandle >= 0) ::close(fHandle);
    fHandle = -1;
    return std::exchange(fName, std::string());
  }
  void PutInPlace() {
    if (const int error = RenameFile(fName, fTarget)) RaiseNotSaved(fTarget, error, false);
    fName.clear();
  }
  // Copies the whole of aFrom, with its permissions.
  void CopyFrom(const std::string& aFrom) {
    CopyBytes(aFrom, [this](const void* aData, size_t aSize) { Write(aData, aSize); },
              [this](mode_t aMode) { SetMode(aMode); });
    Finish();
  }

 private:
  std::string fTarget;
  std::string fName;
  int fHandle = -1;
};

[[noreturn]] void RaiseOpenError(const std::string& aFileName, int aError) {
  throw EFOpenError("Cannot open file \"" + aFileName + "\". " + SysErrorMessage(aError));
}

constexpr int64_t kMaxCopyBuffer = 0x100000;
constexpr int64_t kDefaultCopyBuffer = 0xF000;

}  // namespace

// ---- TStream

int64_t TStream::GetSize() {
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* aBuffer, int64_t aCount) {
  if (aCount <= 0) return;
  auto* p = static_cast<uint8_t*>(aBuffer);
  int64_t done = 0;
  while (done < aCount) {
    const int64_t n = Read(p + done, aCount - done);
    if (n <= 0) throw EReadError("Stream read error");
    done += n;
  }
}

void TStream::WriteBuffer(const void* aBuffer, int64_t aCount) {
  if (aCount <= 0) return;
  const auto* p = static_cast<const uint8_t*>(aBuffer);
  int64_t done = 0;
  while (done < aCount) {
    const int64_t n = Write(p + done, aCount - done);
    if (n <= 0) throw EWriteError("Stream write error");
    done += n;
  }
}

int64_t TStream::CopyFrom(TStream& aSource, int64_t aCount, int64_t aBufferSize) {
  if (aCount <= 0) {
    aSource.SetPosition(0);
    aCount = aSource.Size();
  }
  const int64_t result = aCount;
  if (aBufferSize <= 0) aBufferSize = kDefaultCopyBuffer;
  const int64_t bufSize = std::min({aBufferSize, kMaxCopyBuffer, std::max<int64_t>(aCount, 1)});
  std::vector<uint8_t> buffer(static_cast<size_t>(bufSize));
  while (aCount > 0) {
    const int64_t n = std::min(aCount, bufSize);
    aSource.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    aCount -= n;
  }
  return result;
}

// ---- TMemoryStream

int64_t TMemoryStream::Read(void* aBuffer, int64_t aCount) {
  const int64_t size = static_cast<int64_t>(fData.size());
  if (fPosition < 0 || aCount <= 0 || fPosition >= size) return 0;
  const int64_t n = std::min(aCount, size - fPosition);
  std::memcpy(aBuffer, fData.data() + fPosition, static_cast<size_t>(n));
  fPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* aBuffer, int64_t aCount) {
  if (fPosition < 0 || aCount <= 0) return 0;
  if (fPosition > INT64_MAX - aCount) throw EStreamError("Out of memory while expanding memory stream");
  const int64_t end = fPosition + aCount;
  // The gap between the old end and a position beyond it is zero-filled.
  if (end > static_cast<int64_t>(fData.size())) SetSize(end);
  std::memcpy(fData.data() + fPosition, aBuffer, static_cast<size_t>(aCount));
  fPosition = end;
  return aCount;
}

int64_t TMemoryStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  switch (aOrigin) {
    case soBeginning: fPosition = aOffset; break;
    case soCurrent: fPosition += aOffset; break;
    case soEnd: fPosition = static_cast<int64_t>(fData.size()) + aOffset; break;
  }
  return fPosition;
}

void TMemoryStream::SetSize(int64_t aNewSize) {
  if (aNewSize < 0) aNewSize = 0;
  try {
    if (static_cast<uint64_t>(aNewSize) > fData.max_size()) throw std::length_error("size");
    // Grow geometrically so that writing byte by byte stays linear.
    if (static_cast<size_t>(aNewSize) > fData.capacity())
      fData.reserve(std::max(static_cast<size_t>(aNewSize), fData.capacity() + fData.capacity() / 2));
    fData.resize(static_cast<size_t>(aNewSize));
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  } catch (const std::length_error&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
  if (fPosition > aNewSize) fPosition = aNewSize;
}

void TMemoryStream::Clear() {
  fData.clear();
  fData.shrink_to_fit();
  fPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& aSource) {
  aSource.SetPosition(0);
  const int64_t size = aSource.Size();
  SetSize(size);
  if (size > 0) aSource.ReadBuffer(fData.data(), size);
}

void TMemoryStream::LoadFromFile(const std::string& aFileName) {
  TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream& aTarget) const {
  if (!fData.empty()) aTarget.WriteBuffer(fData.data(), static_cast<int64_t>(fData.size()));
}

void TMemoryStream::SaveToFile(const std::string& aFileName) const {
  SaveToFileAtomically(aFileName, fData.data(), fData.size());
}

// ---- TFileStream

TFileStream::TFileStream(const std::string& aFileName, uint16_t aMode) : fFileName(aFileName) {
  if ((aMode & fmCreate) == fmCreate) {
    fHandle = ::open(aFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fHandle < 0) RaiseCreateError(aFileName, errno);
  } else {
    int flags = O_RDONLY;
    if ((aMode & 3) == fmOpenWrite) flags = O_WRONLY;
    if ((aMode & 3) == fmOpenReadWrite) flags = O_RDWR;
    fHandle = ::open(aFileName.c_str(), flags | O_CLOEXEC);
    if (fHandle < 0) RaiseOpenError(aFileName, errno);
    struct stat st {};
    if (::fstat(fHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fHandle);
      fHandle = -1;
      RaiseOpenError(aFileName, EISDIR);
    }
  }
}

TFileStream::~TFileStream() {
  if (fHandle >= 0) ::close(fHandle);
}

int64_t TFileStream::Read(void* aBuffer, int64_t aCount) {
  if (aCount <= 0) return 0;
  auto* p = static_cast<uint8_t*>(aBuffer);
  int64_t done = 0;
  while (done < aCount) {
    const ssize_t n = ::read(fHandle, p + done, static_cast<size_t>(std::min<int64_t>(aCount - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* aBuffer, int64_t aCount) {
  if (aCount <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(aBuffer);
  int64_t done = 0;
  while (done < aCount) {
    const ssize_t n = ::write(fHandle, p + done, static_cast<size_t>(std::min<int64_t>(aCount - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  const int whence = aOrigin == soBeginning ? SEEK_SET : (aOrigin == soCurrent ? SEEK_CUR : SEEK_END);
  return static_cast<int64_t>(::lseek(fHandle, static_cast<off_t>(aOffset), whence));
}

int64_t TFileStream::GetSize() {
  struct stat st {};
  if (::fstat(fHandle, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void TFileStream::SetSize(int64_t aNewSize) {
  Seek(aNewSize, soBeginning);
  if (aNewSize < 0 || ::ftruncate(fHandle, static_cast<off_t>(aNewSize)) != 0)
    throw EStreamError("Cannot change the size of \"" + fFileName + "\". " +
                       SysErrorMessage(aNewSize < 0 ? EINVAL : errno));
}

// ---- files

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

int FileErrorOf(const std::exception& aError) noexcept {
  if (const auto* create = dynamic_cast<const EFileCreateError*>(&aError)) return create->Error();
  if (const auto* write = dynamic_cast<const EFileWriteError*>(&aError)) return write->Error();
  return 0;
}

std::string FileErrorText(int aError) {
  switch (aError) {
    case EROFS: return "The folder is read-only";
    case EACCES:
    case EPERM: return "Permission denied";
    default: return SysErrorMessage(aError);
  }
}

void SetFileFaultHook(TFileFaultHook aHook) {
  const std::lock_guard<std::mutex> guard(FileFaultLock());
  gFileFaultHookSet.store(static_cast<bool>(aHook), std::memory_order_release);
  FileFaultHook() = std::move(aHook);
}

int RenameFile(const std::string& aFrom, const std::string& aTo) {
  if (const int fault = InjectedFault(TFileOp::Rename, aTo, aFrom)) return fault;
  return ::rename(aFrom.c_str(), aTo.c_str()) == 0 ? 0 : errno;
}

void SaveToFileAtomically(const std::string& aFileName, const void* aData, size_t aSize) {
  TSiblingFile file(aFileName);
  struct stat old{};
  if (::stat(aFileName.c_str(), &old) == 0 && S_ISREG(old.st_mode)) file.SetMode(old.st_mode);
  file.Write(aData, aSize);
  file.Finish();
  file.PutInPlace();
}

std::string MoveFileBeside(const std::string& aFrom, const std::string& aTarget) {
  // The name is taken first, so that the rename can claim no file of
  // anyone else's.
  TSiblingFile file(aTarget);
  const int error = RenameFile(aFrom, file.Name());
  if (error == 0) return file.Keep();
  if (error != EXDEV) RaiseNotSaved(aTarget, error, false);
  // std::filesystem::copy_file reports a short write as an I/O error; the
  // person is told of the full disk instead.
  file.CopyFrom(aFrom);
  ::unlink(aFrom.c_str());
  return file.Keep();
}

void CopyFileInPlace(const std::string& aFrom, const std::string& aTo) {
  const int out = ::open(aTo.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) RaiseNotSaved(aTo, errno, false);
  const TCloseOnExit closeOut{out};
  // The file was emptied: a failure cannot say that it is kept.
  const auto write = [&](const void* aData, size_t aSize) {
    int error = InjectedFault(TFileOp::Write, aTo);
    if (error == 0) error = WriteAllBytes(out, aData, aSize);
    if (error != 0) RaiseNotSaved(aTo, error, true, false);
  };
  CopyBytes(aFrom, write, [](mode_t) {});
  int error = InjectedFault(TFileOp::Sync, aTo);
  if (error == 0 && ::fsync(out) != 0) error = errno;
  if (error != 0) RaiseNotSaved(aTo, error, true, false);
}

void CopyFileAtomically(const std::string& aFrom, const std::string& aTo) {
  TSiblingFile file(aTo);
  file.CopyFrom(aFrom);
  file.PutInPlace();
}

std::string LoadFileBytes(const std::string& aFileName) {
  TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
  std::string bytes;
  char buf[65536];
  for (;;) {
    const int64_t n = file.Read(buf, sizeof buf);
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace quillane
