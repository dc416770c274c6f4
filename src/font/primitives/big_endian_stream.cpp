/*
 * Turns numbers, tags, strings and small records into stream bytes and back. A few private helpers
 * fix the byte order: big-endian for font tables, little-endian for project and undo streams.
 * Plain value readers start from zeroed bytes and ignore how much arrived, while the readers of
 * counted strings and sized blocks measure the length against what the stream still holds. Nothing
 * is remembered between calls but the stream's own position, so values must be read in the order
 * they were written.
 */
#include "font/primitives/big_endian_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "rtl/code_page_1252.h"
#include "rtl/sysutils.h"
#include "rtl/utf.h"

namespace quillane {

namespace {

constexpr int64_t kCopyBuffer = 1048576;

// Reads N bytes; bytes the stream does not deliver stay 0.
template <size_t N>
std::array<uint8_t, N> ReadBytes(TStream& s) {
  // These zeros stand in for missing bytes, as the count Read returns is not looked at. If only
  // the byte 12 is left of a two-byte value, the big-endian result is 0x1200 and the little-endian
  // one 0x0012.
  std::array<uint8_t, N> b{};
  s.Read(b.data(), static_cast<int64_t>(N));
  return b;
}

template <size_t N>
uint64_t BigEndianValue(const std::array<uint8_t, N>& b) {
  uint64_t v = 0;
  for (uint8_t byte : b) v = (v << 8) | byte;
  return v;
}

template <size_t N>
uint64_t LittleEndianValue(const std::array<uint8_t, N>& b) {
  uint64_t v = 0;
  // Walks from the last byte down so that b[0] ends in the low bits: 34 12 gives 0x1234.
  for (size_t i = N; i-- > 0;) v = (v << 8) | b[i];
  return v;
}

// Fills the buffer from its end with the lowest byte first; bits above aBytes bytes are dropped,
// so 0x12345 in 2 bytes is stored as 23 45. The buffer limits aBytes to 8.
void WriteBigEndian(TStream& s, uint64_t aValue, int aBytes) {
  uint8_t b[8];
  for (int i = aBytes - 1; i >= 0; --i, aValue >>= 8) b[i] = static_cast<uint8_t>(aValue & 0xFF);
  s.WriteBuffer(b, aBytes);
}

void WriteLittleEndian(TStream& s, uint64_t aValue, int aBytes) {
  uint8_t b[8];
  for (int i = 0; i < aBytes; ++i, aValue >>= 8) b[i] = static_cast<uint8_t>(aValue & 0xFF);
  s.WriteBuffer(b, aBytes);
}

// A position beyond the end counts as nothing left, not as a negative size.
int64_t Remaining(TStream& s) { return std::max<int64_t>(0, s.Size() - s.Position()); }

// Reads up to aCount bytes, no more than the stream still holds.
std::string ReadAvailable(TStream& s, int64_t aCount) {
  if (aCount <= 0) return {};
  // The size is cut to what the stream holds before memory is taken, so a huge length in damaged
  // data cannot cause a huge allocation.
  std::string bytes(static_cast<size_t>(std::min(aCount, Remaining(s))), '\0');
  const int64_t n = bytes.empty() ? 0 : s.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Shrinks the text to the bytes delivered; a negative result of Read counts as none.
  bytes.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
  return bytes;
}

}  // namespace

// ---- font data, big-endian

uint8_t ReadUInt8(TStream& s) { return ReadBytes<1>(s)[0]; }
int8_t ReadInt8(TStream& s) { return static_cast<int8_t>(ReadBytes<1>(s)[0]); }
int16_t ReadInt16BE(TStream& s) { return static_cast<int16_t>(BigEndianValue(ReadBytes<2>(s))); }
int16_t ReadFWord(TStream& s) { return ReadInt16BE(s); }
uint16_t ReadUInt16BE(TStream& s) { return static_cast<uint16_t>(BigEndianValue(ReadBytes<2>(s))); }
uint16_t ReadUFWord(TStream& s) { return ReadUInt16BE(s); }
uint32_t ReadUInt24BE(TStream& s) { return static_cast<uint32_t>(BigEndianValue(ReadBytes<3>(s))); }
int32_t ReadInt32BE(TStream& s) { return static_cast<int32_t>(BigEndianValue(ReadBytes<4>(s))); }
uint32_t ReadUInt32BE(TStream& s) { return static_cast<uint32_t>(BigEndianValue(ReadBytes<4>(s))); }
int64_t ReadInt64BE(TStream& s) { return static_cast<int64_t>(BigEndianValue(ReadBytes<8>(s))); }

uint32_t ReadUIntBE(TStream& s, int32_t aCount) {
  // A count of 0 still reads one byte and a count of 9 reads four, the most that fit the result.
  const int count = std::clamp(aCount, 1, 4);
  std::array<uint8_t, 4> b{};
  s.Read(b.data(), count);
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | b[static_cast<size_t>(i)];
  return v;
}

double ReadF2Dot14(TStream& s) { return F2Dot14ToDouble(ReadInt16BE(s)); }

TTag ReadTag(TStream& s) {
  const auto b = ReadBytes<4>(s);
  // The length is given explicitly, so a zero byte inside the tag does not end its text.
  return TTag(std::string_view(reinterpret_cast<const char*>(b.data()), 4));
}

TPanose ReadPanose(TStream& s) {
  const auto b = ReadBytes<10>(s);
  // Filled by position: the field order of TPanose has to match the byte order WritePanose stores.
  return TPanose{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9]};
}

std::string ReadUTF16BEString(TStream& s, int32_t aByteLength) {
  // The cast keeps 16 bits, so 65536 asks for nothing; a length of 7 asks for 3 units.
  const int64_t units = static_cast<uint16_t>(aByteLength) / 2;
  const std::string bytes = ReadAvailable(s, units * 2);
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // Testing i + 1 drops half a code unit when the stream ended in the middle of one.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>((static_cast<uint8_t>(bytes[i]) << 8) | static_cast<uint8_t>(bytes[i + 1]));
  return Utf16ToUtf8(text);
}

std::string ReadUTF16BEStringPrefixed(TStream& s) { return ReadUTF16BEString(s, ReadUInt16BE(s)); }

std::string ReadAnsiChars(TStream& s, int32_t aLength) { return Cp1252ToUtf8(ReadAvailable(s, aLength)); }

std::string ReadPascalString(TStream& s) { return ReadAnsiChars(s, ReadUInt8(s)); }

void ReadSizedStream(TStream& s, TMemoryStream& aTarget) {
  // Cleared before the length is known, so an empty or refused block leaves the target empty
  // rather than with its former content.
  aTarget.Clear();
  const int64_t length = ReadUInt32BE(s);
  // Must return here: to CopyFrom a count of 0 means the whole source, which WriteSizedStream
  // makes use of.
  if (length == 0) return;
  if (length > Remaining(s)) throw EReadError("Stream read error");
  aTarget.CopyFrom(s, length, kCopyBuffer);
}

void WriteUInt8(TStream& s, int64_t v) { WriteBigEndian(s, static_cast<uint64_t>(v), 1); }
void WriteInt8(TStream& s, int64_t v) { WriteBigEndian(s, static_cast<uint64_t>(v), 1); }
// Signed and unsigned forms share the same bits: -1 and 65535 both come out as FF FF. Callers that
// want a limit instead of a cut use ClampInt16 or ClampUInt16 first.
void WriteInt16BE(TStream& s, int64_t v) { WriteBigEndian(s, static_cast<uint64_t>(v), 2); }
void WriteFWord(TStream& s, int64_t v) { WriteInt16BE(s, v); }
void WriteUInt16BE(TStream& s, int64_t v) { WriteBigEndian(s, static_cast<uint64_t>(v), 2); }
void WriteUFWord(TStream& s, int64_t v) { WriteUInt16BE(s, v); }
void WriteUInt24BE(TStream& s, int64_t v) { WriteBigEndian(s, static_cast<uint64_t>(v), 3); }
void WriteInt32BE(TStream& s, int64_t v) { WriteBigEndian(s, static_cast<uint64_t>(v), 4); }
void WriteUInt32BE(TStream& s, int64_t v) { WriteBigEndian(s, static_cast<uint64_t>(v), 4); }
void WriteInt64BE(TStream& s, int64_t v) { WriteBigEndian(s, static_cast<uint64_t>(v), 8); }

void WriteUIntBE(TStream& s, uint32_t aValue, int32_t aCount) { WriteBigEndian(s, aValue, std::clamp(aCount, 1, 4)); }

void WriteF2Dot14(TStream& s, double aValue) { WriteInt16BE(s, DoubleToF2Dot14(aValue)); }

void WriteFixed(TStream& s, double aValue) { WriteInt32BE(s, DoubleToFixed(aValue)); }

void WriteTag(TStream& s, const TTag& aTag) { s.WriteBuffer(PadTag(aTag).Bytes()); }

void WritePanose(TStream& s, const TPanose& p) {
  const uint8_t b[10] = {p.FamilyType, p.SerifStyle, p.Weight,     p.Proportion, p.Contrast,
                         p.StrokeVariation, p.ArmStyle, p.Letterform, p.Midline, p.XHeight};
  s.WriteBuffer(b, 10);
}

// Values up to 252 are their own single byte; 253, 254 and 255 are lead codes. 255 adds 253 to the
// byte after it, 254 adds 506, and 253 announces a full 16-bit word. So 253 becomes 255 0, 508
// becomes 255 255, 509 becomes 254 3 and 762 becomes 253 2 250. The branches run from the shortest
// form up.
void Write255UInt16(TStream& s, int64_t aValue) {
  const auto v = static_cast<uint16_t>(aValue);
  if (v <= 252) {
    WriteUInt8(s, v);
  } else if (v <= 508) {
    const uint8_t b[2] = {255, static_cast<uint8_t>(v - 253)};
    s.WriteBuffer(b, 2);
  } else if (v <= 761) {
    const uint8_t b[2] = {254, static_cast<uint8_t>(v - 506)};
    s.WriteBuffer(b, 2);
  } else {
    const uint8_t b[3] = {253, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)};
    s.WriteBuffer(b, 3);
  }
}

// Splits the value into groups of 7 bits, lowest first, then writes them in reverse with the high
// bit set on all but the last. 300 is 2 * 128 + 44 and becomes 82 2C. Five groups are enough for
// 32 bits.
void WriteUIntBase128(TStream& s, uint32_t aValue) {
  uint8_t groups[5];
  int n = 0;
  // The body runs at least once, so 0 still yields one byte; stopping when nothing is left avoids
  // leading zero groups.
  do {
    groups[n++] = static_cast<uint8_t>(aValue & 0x7F);
    aValue >>= 7;
  } while (aValue != 0);
  uint8_t out[5];
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(groups[n - 1 - i] | (i < n - 1 ? 0x80 : 0));
  s.WriteBuffer(out, n);
}

void WriteUTF16BEChars(TStream& s, std::string_view aText) {
  const std::u16string units = Utf8ToUtf16(aText);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  // A character outside the basic plane is two units here, hence four bytes.
  for (char16_t u : units) {
    bytes += static_cast<char>(u >> 8);
    bytes += static_cast<char>(u & 0xFF);
  }
  s.WriteBuffer(bytes);
}

void WriteUTF16BEStringPrefixed(TStream& s, std::string_view aText) {
  const size_t units = Utf16Length(aText);
  // 32767 units take 65534 bytes, the largest even length 16 bits can hold. The test comes before
  // the first write, so a refused text leaves the stream untouched.
  if (units > 32767) RaiseFontException("A UTF-16 string with a 16-bit length holds at most 32767 code units");
  WriteUInt16BE(s, static_cast<int64_t>(units * 2));
  WriteUTF16BEChars(s, aText);
}

void WriteAnsiChars(TStream& s, std::string_view aText) { s.WriteBuffer(Utf8ToCp1252(aText)); }

void WritePascalString(TStream& s, std::string_view aText) {
  const std::string bytes = Utf8ToCp1252(aText);
  // Measured after the conversion, since the length byte counts code page bytes: an accented
  // letter may take two bytes in UTF-8 but one here.
  if (bytes.size() > 255) RaiseFontException("A Pascal string holds at most 255 characters");
  WriteUInt8(s, static_cast<int64_t>(bytes.size()));
  s.WriteBuffer(bytes);
}

void WriteSizedStream(TStream& s, TStream& aSource) {
  const int64_t size = aSource.Size();
  if (size > int64_t{0xFFFFFFFF}) RaiseFontException("A sized block holds at most 4294967295 bytes");
  WriteUInt32BE(s, size);
  // The 0 asks for the whole source; an empty one has nothing after its length.
  if (size > 0) s.CopyFrom(aSource, 0, kCopyBuffer);
}

// ---- conversions

double FixedToDouble(int32_t aValue) {
  // The shift rounds the integer part down and the fraction is always added: -1.5 is stored as
  // FFFE 8000, giving -2 + 0.5.
  return (aValue >> 16) + static_cast<double>(static_cast<uint32_t>(aValue) & 0xFFFFu) / 65536.0;
}

// Takes the fraction from the rounded product, then subtracts it so that the rest is close to a
// whole number and rounds to the matching integer word. For -1.5 the fraction is 8000 and -1.5 -
// 0.5 gives -2, stored as FFFE 8000. For 0.999999 the product rounds to 65536, the fraction is 0
// and the integer becomes 1, so the carry is not lost.
int32_t DoubleToFixed(double aValue) {
  const int64_t r = Round(aValue * 65536.0);
  const uint32_t fraction = static_cast<uint32_t>(r) & 0xFFFFu;
  const int64_t integer = Round(aValue - fraction / 65536.0);
  return static_cast<int32_t>((static_cast<uint32_t>(integer) << 16) | fraction);
}

double F2Dot14ToDouble(int16_t aValue) { return aValue / 16384.0; }

int16_t DoubleToF2Dot14(double aValue) {
  // Must come first: a NaN fails both comparisons below and would reach the integer cast.
  if (std::isnan(aValue)) throw EInvalidOp("Invalid floating point operation");
  const double v = aValue * 16384.0;
  // Clamped before the cast, which is undefined for values outside the type; 2.0 scales to 32768
  // and is held at 32767.
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<int16_t>(std::nearbyint(v));
}

bool SameFixedValue(int32_t a, int32_t b) {
  const auto ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  return (ua >> 16) == (ub >> 16) && (ua & 0xFFFFu) == (ub & 0xFFFFu);
}

TDateTime LongDateTimeToDateTime(int64_t aSeconds) {
  // Everything outside the range collapses to one date, which DateTimeToLongDateTime turns back
  // into 0, so such values do not survive a round trip.
  if (aSeconds <= 0 || aSeconds > 255485145599) return 1462;
  return 1462 + aSeconds / 86400.0;
}

// Rounding to whole seconds absorbs the small error of a date held as a fraction of days.
int64_t DateTimeToLongDateTime(TDateTime aValue) { return Round((aValue - 1462) * 86400); }

// ---- stream utilities

void WritePadding(TStream& s, int32_t aAlignment) {
  const int64_t alignment = aAlignment & 0xFF;
  if (alignment <= 1) return;
  const int64_t pos = s.Position();
  // The outer remainder turns a full step into none: with alignment 4, position 10 needs 2 bytes
  // and position 8 needs 0. The result is at most 254, so the zero block suffices.
  const int64_t pad = (alignment - pos % alignment) % alignment;
  static const uint8_t kZeros[255] = {};
  if (pad > 0) s.WriteBuffer(kZeros, pad);
}

uint32_t CalcTableChecksum(TStream& s, int64_t aPosition, uint32_t aLength) {
  s.SetPosition(aPosition);
  uint32_t sum = 0;
  // Words beyond the stream's end read as 0 and leave the sum as it is.
  for (uint32_t i = 0; i < aLength / 4; ++i) sum += ReadUInt32BE(s);
  return sum;
}

TBinarySearchHeader CalcBinarySearchHeader(uint32_t aCount, uint32_t aEntrySize) {
  // With no entries there is no power of two to take, so all three fields are 0.
  if (aCount == 0) return {};
  // The largest power of two not above the count. For 10 entries of 16 bytes it is 8, giving a
  // search range of 128, a selector of 3 and a range shift of 160 - 128 = 32.
  const uint64_t p = std::bit_floor(aCount);
  const uint64_t searchRange = uint64_t{aEntrySize} * p;
  const uint64_t rangeShift = uint64_t{aEntrySize} * aCount - searchRange;
  return {static_cast<uint16_t>(searchRange), static_cast<uint16_t>(std::countr_zero(p)),
          static_cast<uint16_t>(rangeShift)};
}

bool SameStreamContent(TMemoryStream& a, TMemoryStream& b) {
  const int64_t size = a.Size();
  if (size != b.Size()) return false;
  // The size test keeps memcmp away from the memory pointers of empty streams.
  return size == 0 || std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(size)) == 0;
}

void CheckStreamCount(TStream& s, int64_t aCount, int64_t aItemSize) {
  // Counts from the current position, so the count itself must already have been read. With 5
  // bytes left, 2 items of 2 bytes pass and 3 raise.
  if (aCount < 0 || aCount * aItemSize > Remaining(s)) throw EReadError("Stream read error");
}

// Holds at the limit where WriteUInt16BE would cut: 70000 becomes 65535, not 4464.
uint16_t ClampUInt16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }
int16_t ClampInt16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
bool IsInt8Value(int64_t v) { return v >= -128 && v <= 127; }
bool IsInt16Value(int64_t v) { return v >= -32768 && v <= 32767; }
bool IsUInt16Value(int64_t v) { return v >= 0 && v <= 65535; }
bool IsUInt32Value(int64_t v) { return v >= 0 && v <= int64_t{0xFFFFFFFF}; }

bool IsF2Dot14Value(double x) {
  // Rounded before the comparison, as DoubleToF2Dot14 rounds: a product of 32767.4 passes, while
  // 2.0 gives 32768 and fails.
  const double r = std::nearbyint(x * 16384.0);
  return r >= -32768.0 && r <= 32767.0;  // false for a value that is no number
}

uint16_t SwapUInt16(uint16_t v) { return __builtin_bswap16(v); }
// The bits are swapped unsigned and then read as signed: 255 is 00FF and becomes FF00, which is
// -256.
int16_t SwapInt16(int16_t v) { return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(v))); }
int32_t SwapInt32(int32_t v) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))); }
uint32_t SwapUInt32(uint32_t v) { return __builtin_bswap32(v); }
int64_t SwapInt64(int64_t v) { return static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(v))); }

// ---- project and undo streams, native little-endian

bool ReadBoolean(TStream& s) { return ReadBytes<1>(s)[0] != 0; }
void WriteBoolean(TStream& s, bool aValue) { WriteLittleEndian(s, aValue ? 1 : 0, 1); }
uint16_t ReadUInt16(TStream& s) { return static_cast<uint16_t>(LittleEndianValue(ReadBytes<2>(s))); }
void WriteUInt16(TStream& s, uint16_t aValue) { WriteLittleEndian(s, aValue, 2); }
int32_t ReadInt32(TStream& s) { return static_cast<int32_t>(LittleEndianValue(ReadBytes<4>(s))); }
void WriteInt32(TStream& s, int32_t aValue) { WriteLittleEndian(s, static_cast<uint32_t>(aValue), 4); }
int64_t ReadInt64(TStream& s) { return static_cast<int64_t>(LittleEndianValue(ReadBytes<8>(s))); }
void WriteInt64(TStream& s, int64_t aValue) { WriteLittleEndian(s, static_cast<uint64_t>(aValue), 8); }

float ReadSingle(TStream& s) {
  // The bit pattern is carried over, not the number converted, so what WriteSingle stored comes
  // back bit for bit.
  return std::bit_cast<float>(static_cast<uint32_t>(LittleEndianValue(ReadBytes<4>(s))));
}
void WriteSingle(TStream& s, float aValue) { WriteLittleEndian(s, std::bit_cast<uint32_t>(aValue), 4); }

double ReadDouble(TStream& s) { return std::bit_cast<double>(LittleEndianValue(ReadBytes<8>(s))); }
void WriteDouble(TStream& s, double aValue) { WriteLittleEndian(s, std::bit_cast<uint64_t>(aValue), 8); }

TCoordinatePoint ReadCoordinatePoint(TStream& s) {
  // X has to leave the stream before Y, the order WriteCoordinatePoint stores.
  const double x = ReadDouble(s);
  return {x, ReadDouble(s)};
}

void WriteCoordinatePoint(TStream& s, const TCoordinatePoint& p) {
  WriteDouble(s, p.X);
  WriteDouble(s, p.Y);
}

TDoubleRect ReadDoubleRect(TStream& s) {
  TDoubleRect r;
  r.Left = ReadDouble(s);
  r.Top = ReadDouble(s);
  r.Right = ReadDouble(s);
  r.Bottom = ReadDouble(s);
  return r;
}

TCM ReadMatrix(TStream& s) {
  TCM m{};
  // Row by row, matching WriteMatrix.
  for (auto& row : m)
    for (double& v : row) v = ReadDouble(s);
  return m;
}

void WriteMatrix(TStream& s, const TCM& m) {
  for (const auto& row : m)
    for (double v : row) WriteDouble(s, v);
}

std::string ReadUnicodeString(TStream& s) {
  uint8_t countBytes[4];
  // ReadBuffer raises on a short stream, where ReadInt32 would quietly take missing bytes as 0.
  s.ReadBuffer(countBytes, 4);
  const int32_t count = static_cast<int32_t>(countBytes[0] | (countBytes[1] << 8) | (countBytes[2] << 16) |
                                             (static_cast<uint32_t>(countBytes[3]) << 24));
  // Has to precede the allocations below, whose sizes come from this count.
  CheckStreamCount(s, count, 2);
  std::string bytes(static_cast<size_t>(count) * 2, '\0');
  s.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  std::u16string text(static_cast<size_t>(count), u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return Utf16ToUtf8(text);
}

void WriteUnicodeString(TStream& s, std::string_view aText) {
  const std::u16string units = Utf8ToUtf16(aText);
  if (units.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    RaiseFontException("A string of the project stream holds at most 2147483647 code units");
  // Counts code units, not characters or UTF-8 bytes, as the reader takes two bytes for each.
  WriteInt32(s, static_cast<int32_t>(units.size()));
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  s.WriteBuffer(bytes);
}

}  // namespace quillane
