// TSubStream: a read-only window onto a part of another stream, so that a
// table or a structure inside a font file can be read as a stream of its own.
#pragma once

#include <cstdint>

#include "rtl/streams.h"

namespace quillane {

class TSubStream : public TStream {
 public:
  // The window covers aSize bytes of aParentStream from aOffset; the parent is
  // not owned and must outlive the sub-stream. Raises Exception "Substream
  // offset is out of range" when the window does not lie inside the parent.
  TSubStream(TStream& aParentStream, int32_t aOffset, int32_t aSize);

  // Reads are clamped to the window. The parent's position is moved to the
  // bytes read and is not restored.
  int64_t Read(void* aBuffer, int64_t aCount) override;
  // Always raises Exception "Substream writing is not supported".
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  // The new position, clamped to 0 .. the window's size. From the end the
  // offset counts as from any stream's end: 0 gives the size, -n n bytes
  // before it.
  int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
  int64_t GetSize() override { return fSize; }

 private:
  TStream& fParent;
  int32_t fOffset = 0;
  int32_t fSize = 0;
  int32_t fPosition = 0;
};

}  // namespace quillane
