// Bytes whose every read is charged, a visit a byte, to the step named when
// they were made. The bytes are held, not inherited: the only way to them is
// through what this class charges (Read, which every read through a TStream
// reference reaches, and Memory), so that no reference to a base reads
// around the charge.
#pragma once

#include <cstdint>

#include "rtl/streams.h"
#include "rtl/work_meter.h"

namespace quillane {

class TReadCountedBytes final : public TStream {
 public:
  explicit TReadCountedBytes(TWorkStep aStep) : fWhat(aStep) {}

  int64_t Read(void* aBuffer, int64_t aCount) override {
    const int64_t read = fBytes.Read(aBuffer, aCount);
    TWorkMeter::Charge(wkVisit, read, fWhat);
    return read;
  }
  int64_t Write(const void* aBuffer, int64_t aCount) override { return fBytes.Write(aBuffer, aCount); }
  int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override { return fBytes.Seek(aOffset, aOrigin); }
  int64_t GetSize() override { return fBytes.Size(); }
  void SetSize(int64_t aNewSize) override { fBytes.SetSize(aNewSize); }

  // Every byte, read: charged whole.
  const uint8_t* Memory() const {
    TWorkMeter::Charge(wkVisit, ByteCount(), fWhat);
    return fBytes.Memory();
  }
  // The size, read without reading the bytes.
  int64_t ByteCount() const { return const_cast<TMemoryStream&>(fBytes).Size(); }

 private:
  TWorkStep fWhat;
  TMemoryStream fBytes;
};

}  // namespace quillane
