// Fixed-layout tables list their fields once, in file order, and pass that
// list either to TFieldReader or to TFieldWriter: the field's C++ type gives
// its width and signedness in the file, so reading and writing cannot drift
// apart.
//
//   template <class Io> void TTableX::Fields(Io& aIo) { aIo(Version, Count, Flags); }
#pragma once

#include <cstdint>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/font_records.h"
#include "rtl/streams.h"

namespace quillane {

class TFieldReader {
 public:
  explicit TFieldReader(TStream& aStream) : fStream(aStream) {}

  template <class... T>
  void operator()(T&... aFields) {
    (Read(aFields), ...);
  }

 private:
  void Read(uint16_t& aValue) { aValue = ReadUInt16BE(fStream); }
  void Read(int16_t& aValue) { aValue = ReadInt16BE(fStream); }
  void Read(uint32_t& aValue) { aValue = ReadUInt32BE(fStream); }
  void Read(int64_t& aValue) { aValue = ReadInt64BE(fStream); }
  void Read(TFixedRec& aValue) {
    aValue.Major = ReadInt16BE(fStream);
    aValue.Minor = ReadUInt16BE(fStream);
  }
  void Read(TPanose& aValue) { aValue = ReadPanose(fStream); }
  void Read(TTag& aValue) { aValue = ReadTag(fStream); }

  TStream& fStream;
};

class TFieldWriter {
 public:
  explicit TFieldWriter(TStream& aStream) : fStream(aStream) {}

  template <class... T>
  void operator()(const T&... aFields) {
    (Write(aFields), ...);
  }

 private:
  void Write(uint16_t aValue) { WriteUInt16BE(fStream, aValue); }
  void Write(int16_t aValue) { WriteInt16BE(fStream, aValue); }
  void Write(uint32_t aValue) { WriteUInt32BE(fStream, aValue); }
  void Write(int64_t aValue) { WriteInt64BE(fStream, aValue); }
  void Write(const TFixedRec& aValue) {
    WriteInt16BE(fStream, aValue.Major);
    WriteUInt16BE(fStream, aValue.Minor);
  }
  void Write(const TPanose& aValue) { WritePanose(fStream, aValue); }
  void Write(const TTag& aValue) { WriteTag(fStream, aValue); }

  TStream& fStream;
};

}  // namespace quillane
