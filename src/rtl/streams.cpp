/*
 * Moves bytes through one interface over memory and files. The base class builds its exact
 * transfers and CopyFrom on the virtual Read, Write and Seek, which the memory and file streams
 * supply. Read and Write report trouble as a short count, and ReadBuffer and WriteBuffer turn that
 * into exceptions. Each stream has a single position shared by reading, writing and seeking, so
 * interleaved users of one stream disturb each other.
 */
#include "rtl/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace quillane {

namespace {

// The text is copied into a string before buf goes out of scope, as the returned pointer may point
// into it.
std::string SysErrorMessage(int aError) {
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not be buf.
  return std::string(strerror_r(aError, buf, sizeof buf));
}

// The error number arrives by value, so allocations made while the message is put together cannot
// change it.
[[noreturn]] void RaiseCreateError(const std::string& aFileName, int aError) {
  throw EFileCreateError("Cannot create file \"" + aFileName + "\". " + FileErrorText(aError), aError);
}

[[noreturn]] void RaiseOpenError(const std::string& aFileName, int aError) {
  throw EFOpenError("Cannot open file \"" + aFileName + "\". " + SysErrorMessage(aError));
}

constexpr int64_t kMaxCopyBuffer = 0x100000;
constexpr int64_t kDefaultCopyBuffer = 0xF000;

}  // namespace

// ---- TStream

int64_t TStream::GetSize() {
  // The position is taken first because the seek to the end moves it; a stream at 10 of 100 bytes
  // goes to 100 and back to 10.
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
    // A short Read is no error as long as it moves something: 10 bytes may come as 6 and 4. If 6
    // are followed by 0 this raises, with the 6 already in the buffer and the source moved past
    // them.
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
    // Bytes accepted before the failure stay in the target; nothing is rolled back.
    if (n <= 0) throw EWriteError("Stream write error");
    done += n;
  }
}

int64_t TStream::CopyFrom(TStream& aSource, int64_t aCount, int64_t aBufferSize) {
  if (aCount <= 0) {
    // Rewinding matters only for a whole copy; a positive count goes on from where the source
    // stands.
    aSource.SetPosition(0);
    aCount = aSource.Size();
  }
  const int64_t result = aCount;
  if (aBufferSize <= 0) aBufferSize = kDefaultCopyBuffer;
  // The lower bound of 1 keeps the buffer valid when the source is empty. With the default size,
  // 100000 bytes use a buffer of 61440 and go in pieces of 61440 and 38560.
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
  // Seek may have left the position negative or past the end; ruling that out first keeps the
  // subtraction below positive. With 10 bytes, position 8 and a count of 5, 2 bytes are read.
  if (fPosition < 0 || aCount <= 0 || fPosition >= size) return 0;
  const int64_t n = std::min(aCount, size - fPosition);
  std::memcpy(aBuffer, fData.data() + fPosition, static_cast<size_t>(n));
  fPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* aBuffer, int64_t aCount) {
  if (fPosition < 0 || aCount <= 0) return 0;
  // Checked by subtraction, since the sum itself would overflow a signed integer, which is
  // undefined.
  if (fPosition > INT64_MAX - aCount) throw EStreamError("Out of memory while expanding memory stream");
  const int64_t end = fPosition + aCount;
  // The gap between the old end and a position beyond it is zero-filled.
  if (end > static_cast<int64_t>(fData.size())) SetSize(end);
  // The data pointer is taken after SetSize, which may have moved the storage.
  std::memcpy(fData.data() + fPosition, aBuffer, static_cast<size_t>(aCount));
  fPosition = end;
  return aCount;
}

// No range is enforced here: a negative position is kept, and Read and Write then return 0. From
// the end, an offset of -4 on 10 bytes gives 6.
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
    // Thrown as length_error so that it leaves through the same handler as the vector's own
    // failures.
    if (static_cast<uint64_t>(aNewSize) > fData.max_size()) throw std::length_error("size");
    // Grow geometrically so that writing byte by byte stays linear.
    if (static_cast<size_t>(aNewSize) > fData.capacity())
      fData.reserve(std::max(static_cast<size_t>(aNewSize), fData.capacity() + fData.capacity() / 2));
    // The capacity suffices by now (100 grown for 101 bytes becomes 150), so this only sets the
    // length and zeroes added bytes.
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
  // SetSize(0) would keep the capacity; this asks the vector to give it back.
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
  // A failed open throws before the present content is touched.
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
  // fmCreate is several bits, so the whole mask is compared. The other modes are told apart by
  // their lowest two bits, which leaves the share bits out.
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
    // Linux lets a directory be opened for reading, so the type is checked here. The handle is
    // closed by hand because a destructor does not run when its constructor throws.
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
    // A signal that interrupts the call before any byte has moved is no failure; the same piece is
    // asked for again.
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
    // An error stops the loop and shows as a short count, which WriteBuffer raises as EWriteError.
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
  // Asking the system for the size leaves the position alone, unlike the inherited seek to the end
  // and back.
  if (::fstat(fHandle, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void TFileStream::SetSize(int64_t aNewSize) {
  // ftruncate does not move the position, so it is set separately.
  Seek(aNewSize, soBeginning);
  if (aNewSize < 0 || ::ftruncate(fHandle, static_cast<off_t>(aNewSize)) != 0)
    throw EStreamError("Cannot change the size of \"" + fFileName + "\". " +
                       SysErrorMessage(aNewSize < 0 ? EINVAL : errno));
}

// ---- files

std::string LoadFileBytes(const std::string& aFileName) {
  TFileStream file(aFileName, fmOpenRead | fmShareDenyWrite);
  std::string bytes;
  char buf[65536];
  // Reads until nothing comes instead of asking for the size, so files that report a size of 0, as
  // many under /proc do, are read too.
  for (;;) {
    const int64_t n = file.Read(buf, sizeof buf);
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace quillane
