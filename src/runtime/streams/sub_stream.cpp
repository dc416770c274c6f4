#include "runtime/streams/sub_stream.h"

#include <algorithm>

namespace quillane {

TSubStream::TSubStream(TStream& aParentStream, int32_t aOffset, int32_t aSize)
    : fParent(aParentStream), fOffset(aOffset), fSize(aSize) {
  const int64_t parentSize = fParent.Size();
  // Computed in 64 bits: offset plus size may pass the 32-bit range. A
  // negative offset or size describes no window either.
  if (aOffset < 0 || aSize < 0 || parentSize < aOffset || parentSize < int64_t{aOffset} + aSize)
    throw Exception("Substream offset is out of range");
}

int64_t TSubStream::Read(void* aBuffer, int64_t aCount) {
  if (int64_t{fPosition} + aCount > fSize) aCount = int64_t{fSize} - fPosition;
  if (aCount <= 0) return 0;
  fParent.SetPosition(int64_t{fOffset} + fPosition);
  const int64_t n = fParent.Read(aBuffer, aCount);
  if (n > 0) fPosition += static_cast<int32_t>(n);
  return n > 0 ? n : 0;
}

int64_t TSubStream::Write(const void*, int64_t) { throw Exception("Substream writing is not supported"); }

int64_t TSubStream::Seek(int64_t aOffset, TSeekOrigin aOrigin) {
  // Far beyond any 32-bit window either way; keeps the sums below in range.
  aOffset = std::clamp<int64_t>(aOffset, -(int64_t{1} << 40), int64_t{1} << 40);
  int64_t target = 0;
  switch (aOrigin) {
    case soBeginning: target = aOffset; break;
    case soCurrent: target = int64_t{fPosition} + aOffset; break;
    case soEnd: target = int64_t{fSize} + aOffset; break;
  }
  fPosition = static_cast<int32_t>(std::clamp<int64_t>(target, 0, fSize));
  return fPosition;
}

}  // namespace quillane
