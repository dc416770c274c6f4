/*
 * Converts between the bytes of CFF data and C++ values: big-endian offsets, DICT integers and
 * reals, charstring integers, 16.16 fixed-point numbers and INDEX tables. Reading goes through
 * TCFFReader, whose position each call advances, while writing appends to a TStream. The integer
 * and real writers produce encodings that the matching readers here decode. A table of standard
 * strings and the charge for interpreted charstring operators complete the set.
 */
#include "font/files/cff/cff_numbers.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "font/primitives/big_endian_stream.h"
#include "font/primitives/font_records.h"
#include "rtl/format.h"
#include "rtl/work_meter.h"

namespace quillane {

int32_t CFFStandardStringIndex(std::string_view aText) {
  // Built once, on the first call. The keys are views into kCFFStandardStrings, so no text is
  // copied, and emplace keeps the lowest index should a text occur twice.
  static const std::unordered_map<std::string_view, int32_t> kLookup = [] {
    std::unordered_map<std::string_view, int32_t> lookup;
    for (int32_t i = 0; i < kCFFStandardStringCount; ++i) lookup.emplace(kCFFStandardStrings[i], i);
    return lookup;
  }();
  const auto it = kLookup.find(aText);
  return it == kLookup.end() ? -1 : it->second;
}

void RaiseCFFEndOfData() { throw Exception("Unexpected end of CFF data"); }

void TCFFReader::Seek(int64_t aPosition) {
  // A position equal to fSize is accepted, because ReadCFFIndex seeks just past its last item,
  // which may be where the data ends.
  if (aPosition < 0 || aPosition > fSize) RaiseCFFEndOfData();
  fPosition = aPosition;
}

int32_t TCFFReader::Int32() { return static_cast<int32_t>(Offset(4)); }

uint32_t TCFFReader::Offset(int32_t aOffSize) {
  // A width outside 1 to 4 is taken as 4; WriteOffset applies the same rule, so both sides agree
  // on the byte count.
  if (aOffSize < 1 || aOffSize > 4) aOffSize = 4;
  Require(aOffSize);
  uint32_t value = 0;
  for (int32_t i = 0; i < aOffSize; ++i) value = (value << 8) | fData[fPosition++];
  return value;
}

// The first byte, already consumed by the caller, selects the form: 247 followed by 0 gives 108,
// and 251 followed by 0 gives -108. Byte 30, which starts a real, raises here, so a caller must
// send it to ReadDictReal first.
int32_t ReadDictInteger(uint8_t aFirstByte, TCFFReader& aReader) {
  const int32_t b0 = aFirstByte;
  if (b0 == 28) return aReader.Int16();
  if (b0 == 29) return aReader.Int32();
  if (b0 >= 32 && b0 <= 246) return b0 - 139;
  if (b0 >= 247 && b0 <= 250) return (b0 - 247) * 256 + aReader.Byte() + 108;
  if (b0 >= 251 && b0 <= 254) return -(b0 - 251) * 256 - aReader.Byte() - 108;
  RaiseFontExceptionFmt("Wrong DICT byte %d", {b0});
}

std::string ReadDictRealText(TCFFReader& aReader) {
  std::string text;
  for (;;) {
    const uint8_t b = aReader.Byte();
    bool end = false;
    // The high nibble comes first. An 0xF there ends the number and leaves the low nibble unread;
    // 0xD adds nothing to the text.
    for (const int nibble : {b >> 4, b & 0x0F}) {
      if (nibble <= 9) {
        text += static_cast<char>('0' + nibble);
      } else if (nibble == 0xA) {
        text += '.';
      } else if (nibble == 0xB) {
        text += 'E';
      } else if (nibble == 0xC) {
        text += "E-";
      } else if (nibble == 0xE) {
        text += '-';
      } else if (nibble == 0xF) {
        end = true;
        break;
      }
    }
    if (end) break;
  }
  return text;
}

double ReadDictReal(TCFFReader& aReader) {
  const std::string text = ReadDictRealText(aReader);
  double value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // Malformed, partly parsed or out-of-range text yields 0 instead of an exception. The reader
  // already stands after the number, so the rest of the DICT can still be read.
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return 0;
  return value;
}

double ReadFixed16Dot16(TCFFReader& aReader) {
  const int16_t integer = aReader.Int16();
  const uint16_t fraction = aReader.UInt16();
  // The fraction is unsigned and always adds: integer -2 with fraction 0x8000 gives -1.5.
  return integer + fraction / 65536.0;
}

void WriteOffset(TStream& aStream, int32_t aOffSize, uint32_t aValue) {
  if (aOffSize < 1 || aOffSize > 4) aOffSize = 4;
  for (int32_t i = aOffSize - 1; i >= 0; --i) WriteUInt8(aStream, (aValue >> (8 * i)) & 0xFF);
}

namespace {

// Expects a value within 16 bits, which both callers ensure. The shortest form is chosen: 1000 -
// 108 = 892 = 3 * 256 + 124 is written as 250, 124, and -1000 as 254, 124.
void WriteSmallInteger(TStream& aStream, int32_t v) {
  if (v >= -107 && v <= 107) {
    WriteUInt8(aStream, v + 139);
  } else if (v >= 108 && v <= 1131) {
    WriteUInt8(aStream, 247 + (v - 108) / 256);
    WriteUInt8(aStream, (v - 108) % 256);
  } else if (v >= -1131 && v <= -108) {
    WriteUInt8(aStream, 251 + (-v - 108) / 256);
    WriteUInt8(aStream, (-v - 108) % 256);
  } else {
    WriteUInt8(aStream, 28);
    WriteInt16BE(aStream, v);
  }
}

}  // namespace

void WriteDictInteger(TStream& aStream, int32_t aValue) {
  if (aValue < -32768 || aValue > 32767) {
    WriteUInt8(aStream, 29);
    WriteInt32BE(aStream, aValue);
    return;
  }
  WriteSmallInteger(aStream, aValue);
}

void WriteCharStringInteger(TStream& aStream, int32_t aValue) {
  // Byte 29 is an operator in Type 2 charstrings, not the 32-bit integer prefix it is in a DICT,
  // so larger values have no form here and raise before anything is written.
  if (aValue < -32768 || aValue > 32767) throw Exception(Format("Can't store this value %d", {aValue}));
  WriteSmallInteger(aStream, aValue);
}

// Limits the text to 11 characters by cutting, not rounding: "1.23456789012345E-20" keeps its four
// exponent characters and seven of the mantissa, giving "1.23456E-20".
std::string DictRealText(double aValue) {
  constexpr size_t kMaxLength = 11;
  std::string text = FloatToText(aValue, TFloatFormat::ffGeneral, 15, 0, TFormatSettings{});
  if (text.size() <= kMaxLength) return text;
  // A cut never takes exponent characters: mantissa digits go instead.
  const size_t e = text.find('E');
  if (e == std::string::npos) return text.substr(0, kMaxLength);
  const std::string exponent = text.substr(e);
  if (exponent.size() >= kMaxLength) return text.substr(0, kMaxLength);
  std::string mantissa = text.substr(0, std::min(e, kMaxLength - exponent.size()));
  if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  return mantissa + exponent;
}

void WriteDictReal(TStream& aStream, double aValue) {
  const std::string text = DictRealText(aValue);
  std::vector<uint8_t> nibbles;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-') {
      nibbles.push_back(0xE);
    } else if (c == '.') {
      nibbles.push_back(0xA);
    } else if (c == 'E') {
      // The pair "E-" has a single nibble of its own, so the minus sign is skipped here.
      if (i + 1 < text.size() && text[i + 1] == '-') {
        nibbles.push_back(0xC);
        ++i;
      } else {
        nibbles.push_back(0xB);
      }
    } else if (c >= '0' && c <= '9') {
      nibbles.push_back(static_cast<uint8_t>(c - '0'));
    }
  }
  WriteUInt8(aStream, 30);
  // At least one 0xF must end the number and the nibbles must fill whole bytes: "1.5" becomes 1A
  // 5F, "15" becomes 15 FF.
  if (nibbles.size() % 2 == 0) {
    nibbles.push_back(0xF);
    nibbles.push_back(0xF);
  } else {
    nibbles.push_back(0xF);
  }
  for (size_t i = 0; i < nibbles.size(); i += 2) WriteUInt8(aStream, (nibbles[i] << 4) | nibbles[i + 1]);
}

std::vector<TCFFIndexItem> ReadCFFIndex(TCFFReader& aReader, bool aCount32) {
  const int64_t count = aCount32 ? static_cast<int64_t>(aReader.Offset(4)) : aReader.UInt16();
  std::vector<TCFFIndexItem> items;
  // An empty INDEX is the count alone, with no offset size or offsets after it, so reading must
  // stop here.
  if (count == 0) return items;
  const int32_t offSize = aReader.Byte();
  if (offSize < 1 || offSize > 4) throw Exception("Invalid CFF INDEX");
  // The offsets must exist before anything is allocated for them.
  if ((count + 1) * offSize > aReader.Size() - aReader.Position()) throw Exception("Invalid CFF INDEX");
  const int64_t dataStart = aReader.Position() + (count + 1) * offSize;
  // The largest valid offset. Offsets count from 1, so with 10 bytes left for data the end offset
  // may be at most 11.
  const int64_t available = aReader.Size() - dataStart + 1;
  items.reserve(static_cast<size_t>(count));
  int64_t previous = aReader.Offset(offSize);
  if (previous < 1 || previous > available) throw Exception("Invalid CFF INDEX");
  for (int64_t i = 0; i < count; ++i) {
    const int64_t next = aReader.Offset(offSize);
    if (next < previous || next > available) throw Exception("Invalid CFF INDEX");
    // Items are positions and sizes within the reader's data, not copies. Offsets 1, 4, 6 give
    // sizes 3 and 2, starting at dataStart and dataStart + 3.
    items.push_back({dataStart + previous - 1, next - previous});
    previous = next;
  }
  // Leaves the reader just behind the last item, ready for whatever follows the INDEX.
  aReader.Seek(dataStart + previous - 1);
  return items;
}

// The largest offset to store is aDataSize + 1, which these bounds cover for one item or more: 250
// bytes in 5 items take 1-byte offsets, in 6 items 2-byte ones.
int32_t CFFIndexOffSize(int64_t aDataSize, int64_t aCount) {
  if (aDataSize + aCount < 256) return 1;
  if (aDataSize + 2 * aCount < 65536) return 2;
  if (aDataSize + 3 * aCount < 16777216) return 3;
  return 4;
}

void WriteCFFIndex(TStream& aStream, const std::vector<std::string_view>& aItems) {
  const int64_t count = static_cast<int64_t>(aItems.size());
  if (count > 65535) RaiseFontException("Too many items to store");
  WriteUInt16BE(aStream, count);
  if (count == 0) return;
  int64_t total = 0;
  for (const std::string_view item : aItems) total += static_cast<int64_t>(item.size());
  const int32_t offSize = CFFIndexOffSize(total, count);
  WriteUInt8(aStream, offSize);
  uint32_t offset = 1;
  // One offset more than there are items is written; the last marks the end of the data, from
  // which a reader gets the final item's size.
  WriteOffset(aStream, offSize, offset);
  for (const std::string_view item : aItems) {
    offset += static_cast<uint32_t>(item.size());
    WriteOffset(aStream, offSize, offset);
  }
  for (const std::string_view item : aItems) aStream.WriteBuffer(item);
}

// An operator (an empty subroutine's call and return among them) is charged
// as five elements visited, what its time weighs (measured on trees of
// empty subroutines: bench/README.md), so that a file of glyphs that run
// nothing else reaches its budget in the time any other work does.
constexpr int64_t kVisitsPerOperator = 5;

void ChargeCharStringOperators(int64_t aOperators) {
  TWorkMeter::Charge(wkVisit, kVisitsPerOperator * aOperators, TWorkStep::CharstringOperators);
}

}  // namespace quillane
