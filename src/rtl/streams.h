// Byte streams with the run-time library's behaviour: a position that may be
// moved past the end, Read that returns fewer bytes at the end, ReadBuffer
// and WriteBuffer that raise, and CopyFrom with a count of 0 copying the
// whole source from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exception.h"
#include "rtl/file_placement.h"
#include "rtl/types.h"

namespace quillane {

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  TStream() = default;
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to aCount bytes; returns how many were read (0 at the end).
  virtual int64_t Read(void* aBuffer, int64_t aCount) = 0;
  // Writes up to aCount bytes; returns how many were written.
  virtual int64_t Write(const void* aBuffer, int64_t aCount) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) = 0;
  // By default found by seeking to the end and back.
  virtual int64_t GetSize();
  // Does nothing by default (streams that cannot change their size).
  virtual void SetSize(int64_t aNewSize);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t aPosition) { Seek(aPosition, soBeginning); }
  int64_t Size() { return GetSize(); }

  // Raise EReadError "Stream read error" / EWriteError "Stream write error"
  // when fewer bytes than aCount could be moved.
  void ReadBuffer(void* aBuffer, int64_t aCount);
  void WriteBuffer(const void* aBuffer, int64_t aCount);
  void WriteBuffer(std::string_view aBytes) { WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size())); }

  // Copies aCount bytes from the source's position; a count of 0 or less
  // copies the whole source from position 0. The source must deliver every
  // byte (EReadError otherwise). Returns the number of bytes copied.
  int64_t CopyFrom(TStream& aSource, int64_t aCount = 0, int64_t aBufferSize = 0);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  int64_t Read(void* aBuffer, int64_t aCount) override;
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
  int64_t GetSize() override { return static_cast<int64_t>(fData.size()); }
  // New bytes are zero; a position beyond the new size moves to the end.
  void SetSize(int64_t aNewSize) override;

  uint8_t* Memory() { return fData.data(); }
  const uint8_t* Memory() const { return fData.data(); }
  void Clear();
  // Replaces the content with the whole source (read from its position 0).
  void LoadFromStream(TStream& aSource);
  void LoadFromFile(const std::string& aFileName);
  // Writes the whole content; the own position does not change.
  void SaveToStream(TStream& aTarget) const;
  // Through a new file put in place (SaveToFileAtomically).
  void SaveToFile(const std::string& aFileName) const;

 protected:
  std::vector<uint8_t> fData;
  int64_t fPosition = 0;
};

// A memory stream made from (and giving back) a byte array. Bytes() holds
// exactly Size() bytes.
class TBytesStream : public TMemoryStream {
 public:
  TBytesStream() = default;
  explicit TBytesStream(TBytes aBytes) { fData = std::move(aBytes); }
  const TBytes& Bytes() const { return fData; }
};

// Open modes; the share modes are accepted and have no effect on Linux.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
 public:
  // fmCreate creates or empties the file (EFCreateError "Cannot create file
  // "<name>". <reason>"); the open modes need an existing file (EFOpenError
  // "Cannot open file "<name>". <reason>").
  TFileStream(const std::string& aFileName, uint16_t aMode);
  ~TFileStream() override;

  int64_t Read(void* aBuffer, int64_t aCount) override;
  int64_t Write(const void* aBuffer, int64_t aCount) override;
  // Returns -1 when the system refuses the position (a negative one).
  int64_t Seek(int64_t aOffset, TSeekOrigin aOrigin) override;
  int64_t GetSize() override;
  // Truncates or extends the file and leaves the position at the new size;
  // raises EStreamError when the system refuses.
  void SetSize(int64_t aNewSize) override;

  const std::string& FileName() const { return fFileName; }

 private:
  std::string fFileName;
  int fHandle = -1;
};

// The whole content of a file (EFOpenError when it cannot be read).
std::string LoadFileBytes(const std::string& aFileName);

}  // namespace quillane
