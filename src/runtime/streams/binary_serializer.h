// Typed writers that append values to a growing memory buffer and typed
// readers that take them back from a memory block, with conversions between
// the numeric kinds on reading. The serializer and deserializer frame every
// value as a self-describing token: a one-letter tag, a 32-bit byte length
// for sized kinds ("A", "U", "W", "r", "x"), the data, and the separator "|".
// Every multi-byte value is little-endian.
//
// Tags: null "0", AnsiChar "a", AnsiString "A", Boolean "b", Byte "B",
// ShortInt "S", Word "m", SmallInt "s", Cardinal "c", Integer "i", UInt64 "C",
// Int64 "I", Single "f", Extended "E", Char "w", string "U", WideString "W"
// (read only), RawByteString "r", block "x".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/threads/object_ex.h"

namespace quillane {

QUILLANE_EXCEPTION(EWriteException, Exception);
QUILLANE_EXCEPTION(EReadException, Exception);

class TCustomWriterClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  const ExceptionClass& GetExceptionClass() const override;
};

class TCustomReaderClass : public TObjectExClass {
 public:
  using TObjectExClass::TObjectExClass;
  const ExceptionClass& GetExceptionClass() const override;
};

// Writes bare values (no tags): the base of the serializer.
class TBinaryWriter : public TObjectEx {
  QUILLANE_CLASS(TBinaryWriter, TCustomWriterClass)

 public:
  static constexpr int64_t kGrowStep = 65536;

  // A zero-filled buffer of 65536 bytes; size 0.
  TBinaryWriter();

  int64_t Size() const { return fSize; }
  // The buffer's capacity: grows by the value's size when that is 65536 or
  // more, else by 65536, whenever a value does not fit.
  int64_t MaxSize() const { return fMaxSize; }
  std::vector<uint8_t> GetBytes() const;
  std::string AsRawByteString() const;

  void WriteNull();
  void WriteAnsiChar(char aValue);
  // An 8-bit string, byte for byte.
  void WriteAnsiString(const std::string& aValue);
  void WriteBoolean(bool aValue);
  void WriteByte(uint8_t aValue);
  void WriteCardinal(uint32_t aValue);
  void WriteBlock(const void* aData, int64_t aSize);
  void WriteExtended(double aValue);
  void WriteInteger(int32_t aValue);
  void WriteInt64(int64_t aValue);
  void WriteRawByteString(const std::string& aValue);
  void WriteShortInt(int8_t aValue);
  void WriteSingle(float aValue);
  void WriteSmallInt(int16_t aValue);
  void WriteChar(char16_t aValue);
  // UTF-16 code units; the length is twice their count.
  void WriteString(const std::u16string& aValue);
  void WriteWord(uint16_t aValue);
  void WriteUInt64(uint64_t aValue);

 protected:
  virtual void BeginValue(char /*aType*/, int64_t /*aSize*/) {}
  virtual void EndValue(char /*aType*/) {}
  void InternalWrite(const void* aData, int64_t aSize);

 private:
  void WriteValue(char aType, const void* aData, int64_t aSize);

  std::vector<uint8_t> fData;
  int64_t fSize = 0;
  int64_t fMaxSize = 0;
};

// Tag, length for the sized kinds, data, "|".
class TBinarySerializer : public TBinaryWriter {
  QUILLANE_CLASS(TBinarySerializer, TCustomWriterClass)

 protected:
  void BeginValue(char aType, int64_t aSize) override;
  void EndValue(char aType) override;
};

// Reads values from a block that it copies (the bytes need not outlive it).
// Every failure raises EReadException: data cut off ("InternalRead:
// Insufficient data available"), a stored kind that cannot become the
// expected one ("Unable to convert "E" to "f""), a missing separator
// ("Expecting "|""), a string of an odd byte length and a block longer than
// the caller's buffer. After a failure the reader is not used further.
class TBinaryReader : public TObjectEx {
  QUILLANE_CLASS(TBinaryReader, TCustomReaderClass)

 public:
  TBinaryReader(const void* aData, int64_t aSize);
  explicit TBinaryReader(const std::vector<uint8_t>& aBytes) : TBinaryReader(aBytes.data(), static_cast<int64_t>(aBytes.size())) {}

  int64_t Position() const { return fPos; }
  int64_t Size() const { return static_cast<int64_t>(fData.size()); }

  void ReadNull();
  char ReadAnsiChar();
  std::string ReadAnsiString();
  bool ReadBoolean();
  uint8_t ReadByte();
  uint32_t ReadCardinal();
  // Copies the stored block into aData, which holds aSize bytes.
  void ReadBlock(void* aData, int64_t aSize);
  double ReadExtended();
  int32_t ReadInteger();
  int64_t ReadInt64();
  std::string ReadRawByteString();
  int8_t ReadShortInt();
  float ReadSingle();
  int16_t ReadSmallInt();
  char16_t ReadWideChar();
  std::u16string ReadString();
  uint16_t ReadWord();
  uint64_t ReadUInt64();

 protected:
  // The deserializer replaces the expected tag by the stored one and reads
  // the stored length; the plain reader leaves both.
  virtual void BeginValue(char& /*aType*/, int64_t& /*aSize*/) {}
  virtual void EndValue(char /*aType*/) {}
  void InternalRead(void* aDest, int64_t aCount);
  void InternalPeek(void* aDest, int64_t aCount) const;

 private:
  struct TNumber;
  // Reads a stored numeric value that the expected kind accepts.
  TNumber ReadNumber(char aExpected, const char* aAccepted);
  [[noreturn]] void RaiseConvert(char aStored, char aExpected) const;
  std::u16string ReadUtf16(int64_t aSize);

  std::vector<uint8_t> fData;
  int64_t fPos = 0;
};

class TBinaryDeSerializer : public TBinaryReader {
  QUILLANE_CLASS(TBinaryDeSerializer, TCustomReaderClass)

 public:
  using TBinaryReader::TBinaryReader;
  // The tag of the next value, without consuming it.
  char NextTokenType() const;

 protected:
  void BeginValue(char& aType, int64_t& aSize) override;
  void EndValue(char aType) override;
};

}  // namespace quillane
