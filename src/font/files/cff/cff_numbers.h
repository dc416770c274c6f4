// The building blocks that CFF and CFF2 data share: a bounds-checked reader
// over the bytes of a table, the DICT and Type 2 number encodings, the
// offsets and INDEXes, and the 391 standard strings.
//
// Every read that would leave the bytes raises Exception "Unexpected end of
// CFF data"; an INDEX whose offsets do not fit its bytes raises Exception
// "Invalid CFF INDEX". Nothing is allocated from a count before the bytes it
// promises are known to exist.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/streams.h"
#include "rtl/work_meter.h"

namespace quillane {

constexpr int32_t kCFFStandardStringCount = 391;
extern const std::array<std::string_view, kCFFStandardStringCount> kCFFStandardStrings;
// The SID of a standard string (exact, case-sensitive), or -1.
int32_t CFFStandardStringIndex(std::string_view aText);

[[noreturn]] void RaiseCFFEndOfData();

// A read position over bytes that the reader does not own.
class TCFFReader {
 public:
  TCFFReader(const uint8_t* aData, int64_t aSize) : fData(aData), fSize(aSize) {}
  explicit TCFFReader(const std::vector<uint8_t>& aBytes)
      : fData(aBytes.data()), fSize(static_cast<int64_t>(aBytes.size())) {}

  int64_t Position() const { return fPosition; }
  int64_t Size() const { return fSize; }
  const uint8_t* Data() const { return fData; }
  bool AtEnd() const { return fPosition >= fSize; }
  // A position outside 0 .. Size raises.
  void Seek(int64_t aPosition);
  // Raises unless aCount more bytes exist from the position. (Inline with
  // Byte and UInt16: a charstring reads its numbers byte by byte.)
  void Require(int64_t aCount) const {
    if (aCount < 0 || aCount > fSize - fPosition) [[unlikely]]
      RaiseCFFEndOfData();
  }

  uint8_t Byte() {
    Require(1);
    return fData[fPosition++];
  }
  uint16_t UInt16() {
    Require(2);
    const uint16_t value = static_cast<uint16_t>((fData[fPosition] << 8) | fData[fPosition + 1]);
    fPosition += 2;
    return value;
  }
  int16_t Int16() { return static_cast<int16_t>(UInt16()); }
  int32_t Int32();
  // Big-endian of 1 to 4 bytes; any other size counts as 4.
  uint32_t Offset(int32_t aOffSize);

 private:
  const uint8_t* fData;
  int64_t fSize;
  int64_t fPosition = 0;
};

// DICT integer after its first byte b0: 28 (16 bits), 29 (32 bits), 32..246,
// 247..254; any other b0 raises FontException "Wrong DICT byte %d".
int32_t ReadDictInteger(uint8_t aFirstByte, TCFFReader& aReader);
// A DICT real after its byte 30; text that is no number gives 0.
double ReadDictReal(TCFFReader& aReader);
// The text of a DICT real after its byte 30 ("E-" for nibble C).
std::string ReadDictRealText(TCFFReader& aReader);
// Signed 16-bit integer part and unsigned 16-bit fraction.
double ReadFixed16Dot16(TCFFReader& aReader);

void WriteOffset(TStream& aStream, int32_t aOffSize, uint32_t aValue);
void WriteDictInteger(TStream& aStream, int32_t aValue);
// As WriteDictInteger without the 32-bit form: a value outside
// -32768..32767 raises Exception "Can't store this value %d".
void WriteCharStringInteger(TStream& aStream, int32_t aValue);
// Byte 30 and the packed nibbles of the value's general text (15
// significant digits, at most 11 characters; a cut keeps the exponent).
void WriteDictReal(TStream& aStream, double aValue);
// The text WriteDictReal packs.
std::string DictRealText(double aValue);

// One item of an INDEX: where its bytes lie in the reader's data.
struct TCFFIndexItem {
  int64_t Offset = 0;
  int64_t Size = 0;
};

// Reads an INDEX at the reader's position (a 16-bit count, or a 32-bit one
// for CFF2) and leaves the reader after its data. Offsets below 1, offsets
// that decrease and data past the end raise Exception "Invalid CFF INDEX".
std::vector<TCFFIndexItem> ReadCFFIndex(TCFFReader& aReader, bool aCount32 = false);

// offSize for items totalling aDataSize bytes in aCount items.
int32_t CFFIndexOffSize(int64_t aDataSize, int64_t aCount);
// Writes an INDEX of the given items; more than 65535 items raise
// FontException "Too many items to store".
void WriteCFFIndex(TStream& aStream, const std::vector<std::string_view>& aItems);

// Charges the operators a charstring ran (a shared subroutine's once per
// call: what ran, not the bytes the glyph's own charstring holds).
void ChargeCharStringOperators(int64_t aOperators);

// Runs a glyph's charstring with aRun, whose operators are counted in
// aOperators, and charges them whether the glyph ends or fails part way: a
// tree of empty subroutines that fails at its last call ran all the others.
// A spent budget passes as it is: charged again, the spent meter would
// refuse once more and name the operators, not the step that spent it.
template <class TRun>
void RunChargedCharString(const int32_t& aOperators, TRun&& aRun) {
  try {
    aRun();
  } catch (const EWorkBudgetSpent&) {
    throw;
  } catch (...) {
    ChargeCharStringOperators(aOperators);
    throw;
  }
  ChargeCharStringOperators(aOperators);
}

}  // namespace quillane
