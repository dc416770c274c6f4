/*
 * Pins down the byte format of a tagged binary serializer and the checks its reader makes. A value
 * is a one-byte tag, its little-endian data and a closing 0x7C, with a four-byte length before the
 * data of strings and blocks. Tests either read back what the writer produced, in the same order,
 * or feed handmade bytes to the reader to reach conversions and refusals. Refusals arrive as
 * EReadException and are compared by text. A plain writer and reader, which handle bare values
 * without tags, come last.
 */
#include "runtime/streams/binary_serializer.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// Returns the message of the refusal, or an empty string if the read succeeded. Other exception
// types pass through and fail the test.
std::string ReadError(const Bytes& aBytes, const std::function<void(TBinaryDeSerializer&)>& aRead) {
  TBinaryDeSerializer reader(aBytes);
  try {
    aRead(reader);
  } catch (const EReadException& e) {
    return e.Message();
  }
  return "";
}

TEST(BinarySerializer, WritesTaggedValuesWithLengthsAndSeparators) {
  TBinarySerializer w;
  w.WriteInteger(2);
  w.WriteString(u"ab");
  w.WriteString(u"");
  // The integer takes 6 bytes: tag, four value bytes, separator. The length of "ab" counts bytes,
  // not characters, so it is 4 and the string takes 10. The empty string keeps its tag, length and
  // separator, another 6, which makes 22.
  EXPECT_EQ(w.GetBytes(), (Bytes{0x69, 2, 0, 0, 0, 0x7C, 0x55, 4, 0, 0, 0, 0x61, 0, 0x62, 0, 0x7C,
                                 0x55, 0, 0, 0, 0, 0x7C}));
  EXPECT_EQ(w.AsRawByteString().size(), 22u);
}

TEST(BinarySerializer, EveryKindReadsBackAsWritten) {
  TBinarySerializer w;
  w.WriteNull();
  w.WriteAnsiChar('q');
  w.WriteAnsiString("xyz");
  w.WriteBoolean(true);
  w.WriteByte(200);
  w.WriteCardinal(4000000000u);
  const uint8_t block[3] = {1, 2, 3};
  w.WriteBlock(block, 3);
  w.WriteExtended(1.25);
  w.WriteInteger(-7);
  w.WriteInt64(-(int64_t{1} << 40));
  // The explicit length 2 is needed because the text starts with a zero byte, where a plain
  // literal would end.
  w.WriteRawByteString(std::string("\0\1", 2));
  w.WriteShortInt(-3);
  w.WriteSingle(0.5f);
  w.WriteSmallInt(-300);
  w.WriteChar(u'\u20AC');
  // U+1F600 needs two UTF-16 units, so this also checks that a surrogate pair survives.
  w.WriteString(u"\u00E9\U0001F600");
  w.WriteWord(65000);
  w.WriteUInt64(~uint64_t{0});
  // The reads below must follow the order of the writes, since each expects its own kind of value
  // at the current position.
  TBinaryDeSerializer r(w.GetBytes());
  r.ReadNull();
  EXPECT_EQ(r.ReadAnsiChar(), 'q');
  EXPECT_EQ(r.ReadAnsiString(), "xyz");
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadByte(), 200);
  EXPECT_EQ(r.ReadCardinal(), 4000000000u);
  uint8_t got[3] = {};
  r.ReadBlock(got, 3);
  EXPECT_EQ(got[2], 3);
  EXPECT_EQ(r.ReadExtended(), 1.25);
  EXPECT_EQ(r.ReadInteger(), -7);
  EXPECT_EQ(r.ReadInt64(), -(int64_t{1} << 40));
  EXPECT_EQ(r.ReadRawByteString(), std::string("\0\1", 2));
  EXPECT_EQ(r.ReadShortInt(), -3);
  EXPECT_EQ(r.ReadSingle(), 0.5f);
  EXPECT_EQ(r.ReadSmallInt(), -300);
  EXPECT_EQ(r.ReadWideChar(), u'\u20AC');
  EXPECT_EQ(r.ReadString(), u"\u00E9\U0001F600");
  EXPECT_EQ(r.ReadWord(), 65000);
  EXPECT_EQ(r.ReadUInt64(), ~uint64_t{0});
  EXPECT_EQ(r.Position(), r.Size());
}

TEST(BinarySerializer, ReadingConvertsBetweenNumericKinds) {
  // A signed target extends FF FF to -1, while an unsigned one takes the stored bits as they are,
  // giving 65535 even in 64 bits. The one-byte value below behaves alike: -1 as a SmallInt, 255 as
  // a Word.
  const Bytes smallIntMinusOne{0x73, 0xFF, 0xFF, 0x7C};
  EXPECT_EQ(TBinaryDeSerializer(smallIntMinusOne).ReadCardinal(), 65535u);
  EXPECT_EQ(TBinaryDeSerializer(smallIntMinusOne).ReadInteger(), -1);
  EXPECT_EQ(TBinaryDeSerializer(smallIntMinusOne).ReadInt64(), -1);
  EXPECT_EQ(TBinaryDeSerializer(smallIntMinusOne).ReadUInt64(), 65535u);
  const Bytes shortIntMinusOne{0x53, 0xFF, 0x7C};
  EXPECT_EQ(TBinaryDeSerializer(shortIntMinusOne).ReadSmallInt(), -1);
  EXPECT_EQ(TBinaryDeSerializer(shortIntMinusOne).ReadWord(), 255);
  EXPECT_EQ(TBinaryDeSerializer(shortIntMinusOne).ReadSingle(), -1.0f);
  TBinarySerializer w;
  w.WriteSingle(0.1f);
  // Widening keeps the rounding of the 32-bit value, so the result equals 0.1f and not the double
  // 0.1.
  EXPECT_EQ(TBinaryDeSerializer(w.GetBytes()).ReadExtended(), static_cast<double>(0.1f));
  // A one-byte AnsiChar read as text goes through code page 1252.
  EXPECT_EQ(TBinaryDeSerializer(Bytes{0x61, 0x80, 0x7C}).ReadString(), u"\u20AC");
}

TEST(BinarySerializer, RefusedValuesRaiseTheReaderError) {
  TBinarySerializer w;
  w.WriteExtended(1);
  EXPECT_EQ(ReadError(w.GetBytes(), [](auto& r) { r.ReadSingle(); }), "Unable to convert \"E\" to \"f\"");
  EXPECT_EQ(ReadError(Bytes{0x42, 1, 0x7C}, [](auto& r) { r.ReadBoolean(); }), "Unable to convert \"B\" to \"b\"");
  EXPECT_EQ(ReadError(Bytes{0x62, 1, 0x7C}, [](auto& r) { r.ReadByte(); }), "Unable to convert \"b\" to \"B\"");
  // The four value bytes are present; the missing separator is what makes the data insufficient.
  EXPECT_EQ(ReadError(Bytes{0x69, 2, 0, 0, 0}, [](auto& r) { r.ReadInteger(); }),
            "InternalRead: Insufficient data available");
  EXPECT_EQ(ReadError(Bytes{0x69, 2, 0, 0, 0, 0x7D}, [](auto& r) { r.ReadInteger(); }), "Expecting \"|\"");
  // A declared length beyond the data, an odd string length and a block
  // longer than the caller's buffer are refused before anything is copied.
  EXPECT_EQ(ReadError(Bytes{0x55, 0xFE, 0xFF, 0xFF, 0x7F, 0x61, 0}, [](auto& r) { r.ReadString(); }),
            "InternalRead: Insufficient data available");
  // All three declared bytes are there, so the odd count itself is refused, not a lack of data.
  EXPECT_EQ(ReadError(Bytes{0x55, 3, 0, 0, 0, 0x61, 0, 0x62, 0x7C}, [](auto& r) { r.ReadString(); }),
            "Odd byte count 3 in a UTF-16 string");
  EXPECT_EQ(ReadError(Bytes{0x78, 4, 0, 0, 0, 1, 2, 3, 4, 0x7C},
                      [](auto& r) {
                        uint8_t buffer[2] = {};
                        r.ReadBlock(buffer, 2);
                      }),
            "Block of 4 bytes does not fit into 2 bytes");
}

TEST(BinarySerializer, NextTokenTypePeeks) {
  TBinarySerializer w;
  w.WriteInteger(5);
  TBinaryDeSerializer r(w.GetBytes());
  EXPECT_EQ(r.NextTokenType(), 'i');
  EXPECT_EQ(r.Position(), 0);
  EXPECT_EQ(r.ReadInteger(), 5);
  // At the end of the data there is no tag to peek at, so the call raises.
  EXPECT_THROW(r.NextTokenType(), EReadException);
}

TEST(BinaryWriter, GrowsInSteps) {
  TBinaryWriter w;
  EXPECT_EQ(w.MaxSize(), 65536);
  // The cast keeps the low 8 bits, so the bytes run from 0 to 255 and start over. The count passes
  // the first 65536, and the capacity grows by as much again.
  for (int i = 0; i < 70000; ++i) w.WriteByte(static_cast<uint8_t>(i));
  EXPECT_EQ(w.Size(), 70000);
  EXPECT_EQ(w.MaxSize(), 131072);
  const std::vector<uint8_t> big(100000, 7);
  w.WriteBlock(big.data(), static_cast<int64_t>(big.size()));
  // The block brings the size to 170000, more than 131072 can hold, and the capacity grows by the
  // block's own 100000.
  EXPECT_EQ(w.MaxSize(), 231072);
  // The plain reader reads bare values as their expected kind.
  TBinaryReader r(w.GetBytes());
  EXPECT_EQ(r.ReadByte(), 0);
  // Bytes 1 and 2 follow the byte just read; with the low byte first they form 0x0201.
  EXPECT_EQ(r.ReadWord(), 0x0201);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
