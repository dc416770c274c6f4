/*
 * Checks the big-endian readers and writers, and the little-endian native project forms, against
 * exact bytes. Written runs a writer on an empty stream and hands back what it produced, while
 * ByteStream feeds known bytes to a reader. Each read advances the stream's one position, so reads
 * have to follow the order of the writes, and a case that inserts a read shifts the ones after it.
 * Values at the edges of a form are paired with their neighbours, to pin down whether a function
 * clamps, wraps, substitutes or throws there.
 */
#include "font/primitives/big_endian_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "rtl/sysutils.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using Bytes = std::vector<uint8_t>;

Bytes Written(const std::function<void(TStream&)>& aWrite) {
  TMemoryStream s;
  aWrite(s);
  // Copies the bytes out, because the stream and its memory end with this function.
  return Bytes(s.Memory(), s.Memory() + s.Size());
}

// A memory stream holding the bytes, positioned at its start.
struct ByteStream : TMemoryStream {
  // An empty vector's data() may be null, so nothing is written for it. The rewind is needed
  // because writing leaves the position behind the last byte.
  explicit ByteStream(const Bytes& aBytes) {
    if (!aBytes.empty()) WriteBuffer(aBytes.data(), static_cast<int64_t>(aBytes.size()));
    SetPosition(0);
  }
};

// The stored integer is the value times 16384, rounded and then held to 16 signed bits. 1.5 /
// 16384 gives 2, the even neighbour, while 2.0 would give 32768 and is held to 0x7FFF. The last
// case scales to about 0.999997 and so must round up to 1, not be cut to 0.
TEST(BigEndianStream, F2Dot14RoundsHalvesToEvenAndClamps) {
  const struct {
    double value;
    Bytes bytes;
  } cases[] = {
      {1.0, {0x40, 0x00}},          {-1.0, {0xC0, 0x00}},         {2.0, {0x7F, 0xFF}},
      {-3.0, {0x80, 0x00}},         {-2.5, {0x80, 0x00}},         {0.5 / 16384, {0x00, 0x00}},
      {1.5 / 16384, {0x00, 0x02}},  {-0.5 / 16384, {0x00, 0x00}}, {1e300, {0x7F, 0xFF}},
      {0.000061035, {0x00, 0x01}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](TStream& s) { WriteF2Dot14(s, c.value); }), c.bytes) << c.value;
  }
  ByteStream s({0x7F, 0xFF, 0x80, 0x00});
  EXPECT_EQ(ReadF2Dot14(s), 1.99993896484375);
  EXPECT_EQ(ReadF2Dot14(s), -2.0);
  EXPECT_THROW(DoubleToF2Dot14(std::nan("")), EInvalidOp);
  // The limit applies after rounding: 1.99996 * 16384 is about 32767.34 and rounds to 32767, which
  // fits, but 1.99997 gives about 32767.51 and rounds to 32768.
  EXPECT_TRUE(IsF2Dot14Value(1.99996));
  EXPECT_FALSE(IsF2Dot14Value(1.99997));
  EXPECT_FALSE(IsF2Dot14Value(std::nan("")));
}

// The high half is the signed integer part and the low half a fraction that counts upwards, so
// -0.5 is -1 (0xFFFF) plus 0x8000 / 65536. Unlike F2Dot14, a finite value that is too large wraps:
// 40000 is 0x9C40, read back as 40000 - 65536 = -25536.
TEST(BigEndianStream, FixedIsTwoHalvesAndWrapsOutsideItsRange) {
  const struct {
    double value;
    Bytes bytes;
  } cases[] = {
      {-0.5, {0xFF, 0xFF, 0x80, 0x00}},
      {1.5, {0x00, 0x01, 0x80, 0x00}},
      {40000.0, {0x9C, 0x40, 0x00, 0x00}},
      {-32768.0, {0x80, 0x00, 0x00, 0x00}},
      {0.5 / 65536, {0x00, 0x00, 0x00, 0x00}},
      {1.5 / 65536, {0x00, 0x00, 0x00, 0x02}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](TStream& s) { WriteFixed(s, c.value); }), c.bytes) << c.value;
  }
  EXPECT_EQ(FixedToDouble(DoubleToFixed(40000.0)), -25536.0);
  EXPECT_EQ(FixedToDouble(static_cast<int32_t>(0xFFFF8000u)), -0.5);
  EXPECT_TRUE(SameFixedValue(0x00018000, 0x00018000));
  // Only the integer halves differ here (1.5 and 2.5), so comparing fractions alone would not
  // pass.
  EXPECT_FALSE(SameFixedValue(0x00018000, 0x00028000));
  EXPECT_THROW(DoubleToFixed(INFINITY), EInvalidOp);
}

TEST(BigEndianStream, Woff2VariableLengthForms) {
  // Bytes 253 to 255 are markers, so a single byte reaches only 252. Marker 255 adds 253 to the
  // next byte (508 is 255, 255), marker 254 adds 506 (509 is 254, 3), and marker 253 precedes a
  // full 16-bit value (762 is 0x02FA, so 2, 250).
  const struct {
    int64_t value;
    Bytes bytes;
  } forms255[] = {
      {0, {0}},          {252, {252}},         {253, {255, 0}},     {508, {255, 255}}, {509, {254, 3}},
      {761, {254, 255}}, {762, {253, 2, 250}}, {65535, {253, 255, 255}}, {65536 + 5, {5}},  // low 16 bits
  };
  for (const auto& c : forms255) {
    EXPECT_EQ(Written([&](TStream& s) { Write255UInt16(s, c.value); }), c.bytes) << c.value;
  }
  // Seven bits go in each byte, highest group first, with the top bit set on every byte but the
  // last. The largest value needs five bytes, the first carrying just its top four bits: 0x80 +
  // 0x0F = 143.
  const struct {
    uint32_t value;
    Bytes bytes;
  } base128[] = {
      {0, {0}}, {127, {127}}, {128, {129, 0}}, {16383, {255, 127}}, {4294967295u, {143, 255, 255, 255, 127}},
  };
  for (const auto& c : base128) {
    EXPECT_EQ(Written([&](TStream& s) { WriteUIntBase128(s, c.value); }), c.bytes) << c.value;
  }
}

TEST(BigEndianStream, IntegersRoundTripAndWritersKeepTheLowBits) {
  const Bytes bytes = Written([](TStream& s) {
    WriteUInt8(s, 0x1FF);
    WriteInt8(s, -2);
    WriteInt16BE(s, -2);
    WriteUInt16BE(s, 0x12345);
    WriteUInt24BE(s, 0xABCDEF);
    WriteInt32BE(s, -1);
    WriteUInt32BE(s, 0xDEADBEEF);
    WriteInt64BE(s, -3);
    WriteUIntBE(s, 0x010203, 3);
  });
  EXPECT_EQ(bytes, (Bytes{0xFF, 0xFE, 0xFF, 0xFE, 0x23, 0x45, 0xAB, 0xCD, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDE,
                          0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0x01, 0x02, 0x03}));
  ByteStream s(bytes);
  EXPECT_EQ(ReadUInt8(s), 0xFF);
  EXPECT_EQ(ReadInt8(s), -2);
  EXPECT_EQ(ReadFWord(s), -2);
  EXPECT_EQ(ReadUInt16BE(s), 0x2345);
  EXPECT_EQ(ReadUInt24BE(s), 0xABCDEFu);
  EXPECT_EQ(ReadInt32BE(s), -1);
  EXPECT_EQ(ReadUInt32BE(s), 0xDEADBEEFu);
  EXPECT_EQ(ReadInt64BE(s), -3);
  EXPECT_EQ(ReadUIntBE(s, 3), 0x010203u);
}

// The bytes that exist keep their high places: a lone 0x12 read as 16 bits becomes 0x1200, not
// 0x0012. No exception marks the short read.
TEST(BigEndianStream, ShortReadsTakeMissingBytesAsZero) {
  ByteStream s({0x12});
  EXPECT_EQ(ReadUInt16BE(s), 0x1200);
  EXPECT_EQ(ReadUInt16BE(s), 0);  // nothing left at all
  EXPECT_EQ(ReadInt32BE(s), 0);

  ByteStream counts({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(ReadUIntBE(counts, 0), 1u);  // held to one byte
  EXPECT_EQ(ReadUIntBE(counts, 7), 0x02030405u);  // and to four
}

// The first field is the largest power of two not above the count, times the entry size; then come
// its exponent and the bytes left over. For 39 entries of 16 bytes that is 32 * 16 = 512, 5 and 7
// * 16 = 112. A count of zero has no such power and gives all zeros.
TEST(BigEndianStream, BinarySearchHeaderChecksumAndPadding) {
  EXPECT_EQ(CalcBinarySearchHeader(0, 16), (TBinarySearchHeader{0, 0, 0}));
  EXPECT_EQ(CalcBinarySearchHeader(1, 16), (TBinarySearchHeader{16, 0, 0}));
  EXPECT_EQ(CalcBinarySearchHeader(39, 16), (TBinarySearchHeader{512, 5, 112}));
  EXPECT_EQ(CalcBinarySearchHeader(10, 6), (TBinarySearchHeader{48, 3, 12}));

  ByteStream s({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x77, 0x77});
  EXPECT_EQ(CalcTableChecksum(s, 0, 10), 1u);  // wraps; the last two bytes are not summed
  EXPECT_EQ(s.Position(), 8);
  EXPECT_EQ(CalcTableChecksum(s, 4, 6), 2u);  // six bytes: only the first word

  // Padding fills up to the next multiple of its argument, counted from the stream's start, so
  // three zeros follow each of the first two values. An alignment of 1, or one whose low 8 bits
  // are 0, adds nothing.
  const Bytes padded = Written([](TStream& out) {
    WriteUInt8(out, 1);
    WritePadding(out, 4);
    WriteUInt8(out, 2);
    WritePadding(out, 0x104);  // only the low 8 bits count: 4
    WriteUInt8(out, 3);
    WritePadding(out, 1);
    WritePadding(out, 0x100);
  });
  EXPECT_EQ(padded, (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3}));
}

// The file form counts seconds from 1904-01-01, which is day 1462 of TDateTime. Reading replaces a
// value out of range with that start day; the first one refused at the top, 255485145600, is
// exactly 2957004 days. Writing has no such lower limit, so a date before 1904 does not survive
// the round trip.
TEST(BigEndianStream, LongDateTime) {
  EXPECT_EQ(LongDateTimeToDateTime(0), 1462);
  EXPECT_EQ(LongDateTimeToDateTime(-5), 1462);
  EXPECT_EQ(LongDateTimeToDateTime(86400), 1463);
  EXPECT_EQ(LongDateTimeToDateTime(255485145599), 1462 + 255485145599 / 86400.0);
  EXPECT_EQ(LongDateTimeToDateTime(255485145600), 1462);
  EXPECT_EQ(DateTimeToLongDateTime(1463.5), 129600);
  EXPECT_EQ(DateTimeToLongDateTime(1461), -86400);  // before 1904: negative, not clamped
  const TDateTime t = EncodeDateTime(2024, 2, 29, 13, 14, 15);
  // The time of day is not an exact binary fraction, hence the tolerance, which is under a tenth
  // of a millisecond.
  EXPECT_NEAR(LongDateTimeToDateTime(DateTimeToLongDateTime(t)), t, 1e-9);
}

TEST(BigEndianStream, TagsPanoseAndStrings) {
  const TPanose panose{2, 11, 6, 4, 2, 2, 2, 2, 2, 4};
  const Bytes bytes = Written([&](TStream& s) {
    WriteTag(s, "cvt");
    WritePanose(s, panose);
    WriteUTF16BEStringPrefixed(s, "A\xF0\x9F\x98\x80");
    // The euro sign has a single-byte code, 0x80, but the Chinese character has none and becomes a
    // question mark, which is also what reads back. No length is stored, so the reader must be
    // given the count.
    WriteAnsiChars(s, "\xE2\x82\xAC\xE4\xB8\xAD");
    WritePascalString(s, "ab");
  });
  EXPECT_EQ(bytes, (Bytes{'c', 'v', 't', ' ', 2, 11, 6, 4, 2, 2, 2, 2, 2, 4, 0, 6, 0, 'A', 0xD8, 0x3D, 0xDE,
                          0x00, 0x80, '?', 2, 'a', 'b'}));
  ByteStream s(bytes);
  EXPECT_EQ(ReadTag(s), TTag("cvt "));
  EXPECT_EQ(ReadPanose(s), panose);
  EXPECT_EQ(ReadUTF16BEStringPrefixed(s), "A\xF0\x9F\x98\x80");
  EXPECT_EQ(ReadAnsiChars(s, 2), "\xE2\x82\xAC?");
  EXPECT_EQ(ReadPascalString(s), "ab");

  // An odd byte length leaves the last byte; a string cut by the stream's
  // end keeps what was there.
  ByteStream odd({0, 'x', 0, 'y', 0});
  EXPECT_EQ(ReadUTF16BEString(odd, 3), "x");
  EXPECT_EQ(odd.Position(), 2);
  EXPECT_EQ(ReadUTF16BEString(odd, 0x10006), "y");  // the length is taken as 16 bits
  EXPECT_EQ(ReadAnsiChars(odd, 1000000), "");

  EXPECT_THROW(WritePascalString(s, std::string(256, 'x')), FontException);
  // The prefix counts bytes in 16 bits: 32768 units need 65536 and do not fit, while 32767 need
  // 65534 and do.
  EXPECT_THROW(WriteUTF16BEStringPrefixed(s, std::string(32768, 'x')), FontException);
  EXPECT_NO_THROW(WriteUTF16BEStringPrefixed(s, std::string(32767, 'x')));
}

TEST(BigEndianStream, SizedBlocks) {
  ByteStream source({1, 2, 3});
  source.SetPosition(2);  // the writer copies from the start anyway
  TMemoryStream s;
  WriteSizedStream(s, source);
  WriteUInt32BE(s, 0);
  WriteUInt32BE(s, 5);
  s.WriteBuffer("ab", 2);
  s.SetPosition(0);

  // The target starts with other, shorter content, to show that reading a block replaces it.
  ByteStream target({9, 9});
  ReadSizedStream(s, target);
  EXPECT_EQ(Bytes(target.Memory(), target.Memory() + target.Size()), (Bytes{1, 2, 3}));
  ReadSizedStream(s, target);
  EXPECT_EQ(target.Size(), 0);  // an empty block, not the whole stream
  EXPECT_THROW(ReadSizedStream(s, target), EReadError);  // promises 5, holds 2
}

TEST(ProjectStream, NativeFormsRoundTrip) {
  const TCM matrix{{{1, 2, 3}, {4, 5, 6}, {0, 0, 1}}};
  TMemoryStream s;
  WriteBoolean(s, true);
  WriteUInt16(s, 0xBEEF);
  WriteInt32(s, -7);
  WriteInt64(s, int64_t{1} << 40);
  WriteSingle(s, 0.1f);
  WriteDouble(s, -2.5);
  WriteCoordinatePoint(s, {1.25, -3});
  WriteMatrix(s, matrix);
  WriteUnicodeString(s, "\xC3\xA9\xF0\x9F\x98\x80");
  // Byte 0 is the boolean, so byte 1 is the low half of 0xBEEF.
  EXPECT_EQ(s.Memory()[1], 0xEF);  // little-endian
  s.SetPosition(0);
  EXPECT_TRUE(ReadBoolean(s));
  EXPECT_EQ(ReadUInt16(s), 0xBEEF);
  EXPECT_EQ(ReadInt32(s), -7);
  EXPECT_EQ(ReadInt64(s), int64_t{1} << 40);
  EXPECT_EQ(ReadSingle(s), 0.1f);
  EXPECT_EQ(ReadDouble(s), -2.5);
  EXPECT_EQ(ReadCoordinatePoint(s), (TCoordinatePoint{1.25, -3}));
  EXPECT_EQ(ReadMatrix(s), matrix);
  // Looks at the stored count, then goes back, since the string reader needs to read that count
  // itself.
  const int64_t at = s.Position();
  EXPECT_EQ(ReadInt32(s), 3);  // three UTF-16 code units
  s.SetPosition(at);
  EXPECT_EQ(ReadUnicodeString(s), "\xC3\xA9\xF0\x9F\x98\x80");

  TMemoryStream rect;
  for (double v : {1.0, 2.0, 3.0, 4.0}) WriteDouble(rect, v);
  rect.SetPosition(0);
  EXPECT_EQ(ReadDoubleRect(rect), (TDoubleRect{1, 2, 3, 4}));
}

TEST(ProjectStream, UnicodeStringsRefuseCountsTheStreamCannotHold) {
  const Bytes cases[] = {
      {0x02, 0x00},                          // the count itself is cut
      {0xFF, 0xFF, 0xFF, 0xFF},              // negative
      {0x03, 0x00, 0x00, 0x00, 'a', 0x00},   // three promised, one there
      {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0x00},   // two thousand million promised
  };
  // The exception type matters: a failed allocation for the huge count would not satisfy this
  // check.
  for (const Bytes& c : cases) {
    ByteStream s(c);
    EXPECT_THROW(ReadUnicodeString(s), EReadError);
  }
}

TEST(BigEndianStream, RangeTestsSwapsAndStreamComparison) {
  EXPECT_EQ(ClampUInt16(-1), 0);
  EXPECT_EQ(ClampUInt16(70000), 65535);
  EXPECT_EQ(ClampInt16(-40000), -32768);
  EXPECT_TRUE(IsInt8Value(-128));
  EXPECT_FALSE(IsInt8Value(128));
  EXPECT_TRUE(IsInt16Value(32767));
  EXPECT_FALSE(IsUInt16Value(-1));
  EXPECT_TRUE(IsUInt32Value(4294967295));
  EXPECT_FALSE(IsUInt32Value(4294967296));
  EXPECT_EQ(SwapUInt16(0x1234), 0x3412);
  EXPECT_EQ(SwapInt32(0x12345678), 0x78563412);
  EXPECT_EQ(SwapInt64(0x0102030405060708), 0x0807060504030201);

  ByteStream a({1, 2}), b({1, 2}), c({1, 3}), d({1});
  EXPECT_TRUE(SameStreamContent(a, b));
  EXPECT_FALSE(SameStreamContent(a, c));
  // The shorter stream is a prefix of the other, so the sizes have to be compared as well as the
  // bytes.
  EXPECT_FALSE(SameStreamContent(a, d));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
