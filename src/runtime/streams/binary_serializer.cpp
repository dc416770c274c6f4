/*
 * Turns single values into a flat run of tagged bytes and back. A typed write passes through
 * WriteValue, which frames the payload: BeginValue puts a one-character tag (and a 4-byte length
 * for sized kinds), EndValue closes with '|'. A typed read does the reverse from fPos, which moves
 * forward with every read, so values must be read back in the order they were written. The stored
 * tag decides how the payload is decoded, and the read raises if that tag cannot serve the type
 * asked for. Numbers are copied as they lie in memory, so the byte order is the machine's.
 */
#include "runtime/streams/binary_serializer.h"

#include <cstring>

#include "rtl/code_page_1252.h"
#include "rtl/utf.h"

namespace quillane {

const ExceptionClass& TCustomWriterClass::GetExceptionClass() const { return ExceptionClassOf<EWriteException>(); }
const ExceptionClass& TCustomReaderClass::GetExceptionClass() const { return ExceptionClassOf<EReadException>(); }

namespace {

// Both BeginValue methods ask this, so a tag added or removed here changes the layout written and
// the layout expected together. The writers here store UTF-16 text as 'U'; 'W' matters only for
// reading.
bool IsSizedTag(char aType) {
  return aType == 'A' || aType == 'U' || aType == 'W' || aType == 'r' || aType == 'x';
}

}  // namespace

// --- writers ----------------------------------------------------------------

TBinaryWriter::TBinaryWriter() : fData(kGrowStep, 0), fMaxSize(kGrowStep) {}

// Only the first fSize bytes are data; the rest of fData is zeroed spare room.
std::vector<uint8_t> TBinaryWriter::GetBytes() const { return {fData.begin(), fData.begin() + fSize}; }

std::string TBinaryWriter::AsRawByteString() const {
  return {reinterpret_cast<const char*>(fData.data()), static_cast<size_t>(fSize)};
}

// Keeps fSize <= fMaxSize, with fMaxSize the length of fData. Adding the larger of aSize and
// kGrowStep is always enough, because the old fMaxSize already covers fSize. The early return lets
// WriteNull pass a null pointer with size 0.
void TBinaryWriter::InternalWrite(const void* aData, int64_t aSize) {
  if (aSize <= 0) return;
  if (fSize + aSize > fMaxSize) {
    fMaxSize += aSize >= kGrowStep ? aSize : kGrowStep;
    fData.resize(static_cast<size_t>(fMaxSize), 0);
  }
  std::memcpy(fData.data() + fSize, aData, static_cast<size_t>(aSize));
  fSize += aSize;
}

void TBinaryWriter::WriteValue(char aType, const void* aData, int64_t aSize) {
  BeginValue(aType, aSize);
  InternalWrite(aData, aSize);
  EndValue(aType);
}

void TBinaryWriter::WriteNull() { WriteValue('0', nullptr, 0); }
void TBinaryWriter::WriteAnsiChar(char aValue) { WriteValue('a', &aValue, 1); }
void TBinaryWriter::WriteAnsiString(const std::string& aValue) {
  WriteValue('A', aValue.data(), static_cast<int64_t>(aValue.size()));
}
void TBinaryWriter::WriteBoolean(bool aValue) {
  const uint8_t b = aValue ? 1 : 0;
  WriteValue('b', &b, 1);
}
void TBinaryWriter::WriteByte(uint8_t aValue) { WriteValue('B', &aValue, 1); }
void TBinaryWriter::WriteCardinal(uint32_t aValue) { WriteValue('c', &aValue, 4); }
void TBinaryWriter::WriteBlock(const void* aData, int64_t aSize) { WriteValue('x', aData, aSize); }
// Stored as an 8-byte double, which is what ReadNumber takes for 'E'.
void TBinaryWriter::WriteExtended(double aValue) { WriteValue('E', &aValue, 8); }
void TBinaryWriter::WriteInteger(int32_t aValue) { WriteValue('i', &aValue, 4); }
void TBinaryWriter::WriteInt64(int64_t aValue) { WriteValue('I', &aValue, 8); }
void TBinaryWriter::WriteRawByteString(const std::string& aValue) {
  WriteValue('r', aValue.data(), static_cast<int64_t>(aValue.size()));
}
void TBinaryWriter::WriteShortInt(int8_t aValue) { WriteValue('S', &aValue, 1); }
void TBinaryWriter::WriteSingle(float aValue) { WriteValue('f', &aValue, 4); }
void TBinaryWriter::WriteSmallInt(int16_t aValue) { WriteValue('s', &aValue, 2); }
void TBinaryWriter::WriteChar(char16_t aValue) { WriteValue('w', &aValue, 2); }
// The stored length counts bytes, not characters: u"abc" is written with length 6, and ReadUtf16
// halves it again.
void TBinaryWriter::WriteString(const std::u16string& aValue) {
  // char16_t is stored little-endian on every machine this builds for.
  WriteValue('U', aValue.data(), static_cast<int64_t>(aValue.size()) * 2);
}
void TBinaryWriter::WriteWord(uint16_t aValue) { WriteValue('m', &aValue, 2); }
void TBinaryWriter::WriteUInt64(uint64_t aValue) { WriteValue('C', &aValue, 8); }

// On a little-endian machine WriteAnsiString("Hi") gives 'A', 02 00 00 00, 'H', 'i', '|', eight
// bytes; WriteByte(7) has no length and gives 'B', 07, '|'.
void TBinarySerializer::BeginValue(char aType, int64_t aSize) {
  InternalWrite(&aType, 1);
  if (IsSizedTag(aType)) {
    const auto length = static_cast<uint32_t>(aSize);
    InternalWrite(&length, 4);
  }
}

void TBinarySerializer::EndValue(char) {
  const char separator = '|';
  InternalWrite(&separator, 1);
}

// --- readers ----------------------------------------------------------------

struct TBinaryReader::TNumber {
  // The tag found in the data, which may differ from the one the caller expected.
  char Tag = 0;
  uint64_t Unsigned = 0;  // the stored bits, zero-extended
  int64_t Signed = 0;     // the stored value, extended by the stored kind's sign
  bool IsSigned = false;
  double Real = 0;        // set for "f" and "E"
};

// A negative size counts as empty, so the first read raises.
TBinaryReader::TBinaryReader(const void* aData, int64_t aSize)
    : fData(static_cast<const uint8_t*>(aData), static_cast<const uint8_t*>(aData) + (aSize > 0 ? aSize : 0)) {}

// Compares with the bytes that remain instead of adding to fPos, so a huge count cannot overflow
// the sum. The check comes first: a failed read leaves fPos where it was.
void TBinaryReader::InternalRead(void* aDest, int64_t aCount) {
  if (aCount < 0 || aCount > Size() - fPos) RaiseError("InternalRead: Insufficient data available");
  if (aCount > 0) std::memcpy(aDest, fData.data() + fPos, static_cast<size_t>(aCount));
  fPos += aCount;
}

void TBinaryReader::InternalPeek(void* aDest, int64_t aCount) const {
  if (aCount < 0 || aCount > Size() - fPos) RaiseError("InternalPeek: Insufficient data available");
  if (aCount > 0) std::memcpy(aDest, fData.data() + fPos, static_cast<size_t>(aCount));
}

void TBinaryReader::RaiseConvert(char aStored, char aExpected) const {
  RaiseError("Unable to convert \"%s\" to \"%s\"", {std::string(1, aStored), std::string(1, aExpected)});
}

// Reads any stored number and keeps it as raw bits, signed value and double, so each typed reader
// picks the form it needs. aAccepted lists the stored tags the caller can take.
TBinaryReader::TNumber TBinaryReader::ReadNumber(char aExpected, const char* aAccepted) {
  char tag = aExpected;
  int64_t size = 0;
  BeginValue(tag, size);
  // strchr also finds the terminating zero of aAccepted, so a zero tag would pass without its own
  // test.
  if (std::strchr(aAccepted, tag) == nullptr || tag == 0) RaiseConvert(tag, aExpected);
  TNumber n;
  n.Tag = tag;
  switch (tag) {
    case 'f': {
      float v = 0;
      InternalRead(&v, 4);
      n.Real = v;
      break;
    }
    case 'E':
      InternalRead(&n.Real, 8);
      break;
    case 'B': case 'S': {
      uint8_t v = 0;
      InternalRead(&v, 1);
      n.Unsigned = v;
      // The byte FF gives Signed -1 under 'S' but 255 under 'B'; Unsigned is 255 for both.
      n.Signed = tag == 'S' ? static_cast<int8_t>(v) : v;
      break;
    }
    case 'm': case 's': {
      uint16_t v = 0;
      InternalRead(&v, 2);
      n.Unsigned = v;
      n.Signed = tag == 's' ? static_cast<int16_t>(v) : v;
      break;
    }
    case 'c': case 'i': {
      uint32_t v = 0;
      InternalRead(&v, 4);
      n.Unsigned = v;
      n.Signed = tag == 'i' ? static_cast<int32_t>(v) : v;
      break;
    }
    default: {  // 'C', 'I'
      uint64_t v = 0;
      InternalRead(&v, 8);
      n.Unsigned = v;
      n.Signed = static_cast<int64_t>(v);
      break;
    }
  }
  n.IsSigned = tag == 'S' || tag == 's' || tag == 'i' || tag == 'I';
  // Unsigned kinds convert from Unsigned, so a 'C' value above the int64_t maximum stays positive
  // as a double.
  if (tag != 'f' && tag != 'E') n.Real = n.IsSigned ? static_cast<double>(n.Signed) : static_cast<double>(n.Unsigned);
  EndValue(aExpected);
  return n;
}

void TBinaryReader::ReadNull() {
  char tag = '0';
  int64_t size = 0;
  BeginValue(tag, size);
  if (tag != '0') RaiseConvert(tag, '0');
  EndValue('0');
}

char TBinaryReader::ReadAnsiChar() {
  char tag = 'a';
  int64_t size = 0;
  BeginValue(tag, size);
  if (tag != 'a') RaiseConvert(tag, 'a');
  char v = 0;
  InternalRead(&v, 1);
  EndValue('a');
  return v;
}

std::string TBinaryReader::ReadAnsiString() {
  char tag = 'A';
  int64_t size = 0;
  BeginValue(tag, size);
  std::string v;
  if (tag == 'A') {
    // Tested before resize, so a damaged length raises instead of first allocating up to 4 GB.
    if (size > Size() - fPos) RaiseError("InternalRead: Insufficient data available");
    v.resize(static_cast<size_t>(size));
    InternalRead(v.data(), size);
  } else if (tag == 'a') {
    v.resize(1);
    InternalRead(v.data(), 1);
  } else {
    RaiseConvert(tag, 'A');
  }
  EndValue('A');
  return v;
}

bool TBinaryReader::ReadBoolean() {
  char tag = 'b';
  int64_t size = 0;
  BeginValue(tag, size);
  if (tag != 'b') RaiseConvert(tag, 'b');
  uint8_t v = 0;
  InternalRead(&v, 1);
  EndValue('b');
  return v != 0;
}

// The accepted tags let a narrower stored number be read as a wider type, while a wider one
// raises: ReadWord takes a 'B' but refuses an 'i'. Equal widths of the other sign keep their bits,
// so a 'B' of 200 read by ReadShortInt gives -56.
uint8_t TBinaryReader::ReadByte() { return static_cast<uint8_t>(ReadNumber('B', "BS").Unsigned); }
int8_t TBinaryReader::ReadShortInt() { return static_cast<int8_t>(ReadNumber('S', "BS").Unsigned); }
uint16_t TBinaryReader::ReadWord() { return static_cast<uint16_t>(ReadNumber('m', "BSms").Unsigned); }
int16_t TBinaryReader::ReadSmallInt() { return static_cast<int16_t>(ReadNumber('s', "BSms").Signed); }
uint32_t TBinaryReader::ReadCardinal() { return static_cast<uint32_t>(ReadNumber('c', "BSmsci").Unsigned); }
int32_t TBinaryReader::ReadInteger() { return static_cast<int32_t>(ReadNumber('i', "BSmsci").Signed); }
uint64_t TBinaryReader::ReadUInt64() { return ReadNumber('C', "BSmsciCI").Unsigned; }
int64_t TBinaryReader::ReadInt64() { return ReadNumber('I', "BSmsciCI").Signed; }
// A stored 'E' is refused here, while ReadExtended takes an 'f'.
float TBinaryReader::ReadSingle() { return static_cast<float>(ReadNumber('f', "fBmcCSsiI").Real); }
double TBinaryReader::ReadExtended() { return ReadNumber('E', "EfBmcCSsiI").Real; }

// aSize is the room in aData. A shorter stored block is accepted; it fills only the start and
// leaves the remaining bytes untouched.
void TBinaryReader::ReadBlock(void* aData, int64_t aSize) {
  char tag = 'x';
  int64_t size = aSize;
  BeginValue(tag, size);
  if (tag != 'x') RaiseConvert(tag, 'x');
  // A stored block longer than the caller's buffer would overrun it.
  if (size > aSize) RaiseError("Block of %d bytes does not fit into %d bytes", {size, aSize});
  InternalRead(aData, size);
  EndValue('x');
}

std::string TBinaryReader::ReadRawByteString() {
  char tag = 'r';
  int64_t size = 0;
  BeginValue(tag, size);
  if (tag != 'r') RaiseConvert(tag, 'r');
  if (size > Size() - fPos) RaiseError("InternalRead: Insufficient data available");
  std::string v(static_cast<size_t>(size), '\0');
  InternalRead(v.data(), size);
  EndValue('r');
  return v;
}

// Also takes a stored 'a', whose byte becomes the code unit of the same number: 41 hex gives u'A'.
char16_t TBinaryReader::ReadWideChar() {
  char tag = 'w';
  int64_t size = 0;
  BeginValue(tag, size);
  char16_t v = 0;
  if (tag == 'w') {
    InternalRead(&v, 2);
  } else if (tag == 'a') {
    uint8_t b = 0;
    InternalRead(&b, 1);
    v = b;
  } else {
    RaiseConvert(tag, 'w');
  }
  EndValue('w');
  return v;
}

std::u16string TBinaryReader::ReadUtf16(int64_t aSize) {
  // The writer always stores whole code units; half of one is damage.
  if (aSize % 2 != 0) RaiseError("Odd byte count %d in a UTF-16 string", {aSize});
  if (aSize > Size() - fPos) RaiseError("InternalRead: Insufficient data available");
  std::u16string v(static_cast<size_t>(aSize / 2), u'\0');
  InternalRead(v.data(), aSize);
  return v;
}

// Takes every text kind except 'r'. Single characters become strings of length one, and the 8-bit
// kinds are decoded as code page 1252, so byte 80 hex becomes U+20AC.
std::u16string TBinaryReader::ReadString() {
  char tag = 'U';
  int64_t size = 0;
  BeginValue(tag, size);
  std::u16string v;
  switch (tag) {
    case 'U': case 'W':
      v = ReadUtf16(size);
      break;
    case 'A': {
      if (size > Size() - fPos) RaiseError("InternalRead: Insufficient data available");
      std::string bytes(static_cast<size_t>(size), '\0');
      InternalRead(bytes.data(), size);
      v = Utf8ToUtf16(Cp1252ToUtf8(bytes));
      break;
    }
    case 'a': {
      char b = 0;
      InternalRead(&b, 1);
      v = Utf8ToUtf16(Cp1252ToUtf8(std::string(1, b)));
      break;
    }
    case 'w': {
      char16_t c = 0;
      InternalRead(&c, 2);
      v.assign(1, c);
      break;
    }
    default:
      RaiseConvert(tag, 'U');
  }
  EndValue('U');
  return v;
}

// aSize changes only for sized tags; otherwise the caller's value stays. The length is unsigned,
// so it never arrives negative.
void TBinaryDeSerializer::BeginValue(char& aType, int64_t& aSize) {
  InternalRead(&aType, 1);
  if (IsSizedTag(aType)) {
    uint32_t length = 0;
    InternalRead(&length, 4);
    aSize = length;
  }
}

// A missing separator shows that the payload read did not match the one stored, and stops the
// reader before it takes stray bytes for the next tag.
void TBinaryDeSerializer::EndValue(char) {
  char separator = 0;
  InternalRead(&separator, 1);
  if (separator != '|') RaiseError("Expecting \"|\"");
}

// Leaves fPos alone, so the caller can choose the fitting read method by tag. Raises at the end of
// the data.
char TBinaryDeSerializer::NextTokenType() const {
  char tag = 0;
  InternalPeek(&tag, 1);
  return tag;
}

}  // namespace quillane
