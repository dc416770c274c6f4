// TStreamGuard: wraps a stream and turns every read, write or seek beyond its
// end into an exception, so that a reader never silently works on short data.
#pragma once

#include <cstdint>

#include "rtl/exception.h"
#include "rtl/streams.h"

namespace quillane {

QUILLANE_EXCEPTION(EStreamGuardException, Exception);

class TStreamGuard : public TStream {
 public:
  // The wrapped stream is not owned and must outlive the guard.
  explicit TStreamGuard(TStream& aStream) : fStream(aStream) {}

  // Refused (EStreamGuardException "Stream index out of bounds") when the
  // read would pass the end of the wrapped stream.
  int64_t Read(void* aBuffer, int64_t aCount) override;
  // Refused when the write would reach the end: a write must end before the
  // last byte of the wrapped stream.
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  // From the beginning or the end: refused when aOffset exceeds the size.
  // From the current position: refused when a non-zero move reaches or passes
  // the end ("Stream index out of bounds "<offset>"").
  int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
  int64_t GetSize() override { return fStream.Size(); }

 private:
  TStream& fStream;
};

}  // namespace quillane
