/*
 * Each call is checked against the wrapped stream's position and size before it is passed on, so a
 * refused one throws before any bytes are transferred.
 */
#include "runtime/streams/stream_guard.h"

#include "rtl/format.h"

namespace quillane {

namespace {

[[noreturn]] void OutOfBounds() { throw EStreamGuardException("Stream index out of bounds"); }

// a + b > limit without overflowing for any count the caller may pass.
bool Exceeds(int64_t aPosition, int64_t aCount, int64_t aLimit) {
  // At position 8 with a limit of 10, a count of 3 gives 8 > 7 and is refused, while 2 passes.
  return aCount > 0 && aPosition > aLimit - aCount;
}

}  // namespace

int64_t TStreamGuard::Read(void* aBuffer, int64_t aCount) {
  if (Exceeds(fStream.Position(), aCount, fStream.Size())) OutOfBounds();
  return fStream.Read(aBuffer, aCount);
}

// With 10 bytes and position 6, 3 bytes pass and 4 are refused.
int64_t TStreamGuard::Write(const void* aBuffer, int64_t aCount) {
  // "reaches or exceeds": position + count >= size.
  if (Exceeds(fStream.Position(), aCount, fStream.Size() - 1)) OutOfBounds();
  return fStream.Write(aBuffer, aCount);
}

int64_t TStreamGuard::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  const int64_t size = fStream.Size();
  if (aOrigin == soCurrent) {
    if (aOffset != 0 && Exceeds(fStream.Position(), aOffset, size - 1))
      throw EStreamGuardException(SafeFormat("Stream index out of bounds \"%u\"", {aOffset}));
  } else if (aOffset > size) {
    OutOfBounds();
  }
  return fStream.Seek(aOffset, aOrigin);
}

}  // namespace quillane
