/*
 * Checks the in-place stream compressor and the gzip helpers in three ways: round trips, reading
 * their output with Python's zlib and gzip modules, and input damaged on purpose. A packed stream
 * is the plain size in four little-endian bytes followed by a zlib stream, so tests cut at offset
 * 4 or rewrite the first four bytes to forge a size. Decompression is expected either to replace
 * the stream's content or to raise and leave bytes and position as they were. The sample text
 * comes from a fixed seed, so its bytes are the same on each run.
 */
#include "runtime/streams/compression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/temp_dir.h"
#include "rtl/work_meter.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::string Content(TMemoryStream& aStream) {
  return std::string(reinterpret_cast<const char*>(aStream.Memory()), static_cast<size_t>(aStream.Size()));
}

void SetContent(TMemoryStream& aStream, const std::string& aBytes) {
  aStream.Clear();
  aStream.WriteBuffer(aBytes);
}

// Several MiB of text that compresses, so that every copy spans blocks.
std::string LargeSample() {
  std::string s;
  uint32_t x = 12345;
  while (s.size() < 3 * 1048576 + 17) {
    // Unsigned arithmetic wraps at 32 bits, which keeps the sequence well defined and repeatable.
    // Bit 16 of x decides whether the word ends with a line break or a space.
    x = x * 1103515245u + 12345u;
    s += "glyph " + std::to_string(x % 1000) + (x & 0x10000 ? "\n" : " ");
  }
  return s;
}

TEST(Compression, RoundTripsAndKeepsThePositionRules) {
  for (const std::string& sample : {std::string(), std::string("a"), LargeSample()}) {
    TMemoryStream s;
    SetContent(s, sample);
    CompressMemoryStream(s);
    EXPECT_EQ(s.Position(), s.Size());
    const std::string packed = Content(s);
    // The smallest result is the 4-byte size plus 8 bytes of zlib: two of header, two for an empty
    // deflate block and four of checksum. The assertion also makes the indexing below valid.
    ASSERT_GE(packed.size(), 4u + 8u);
    // Each byte goes through uint8_t so that values from 0x80 up are not sign-extended. A size of
    // 100000, or 0x000186A0, is stored as A0 86 01 00.
    const uint32_t size = static_cast<uint8_t>(packed[0]) | static_cast<uint8_t>(packed[1]) << 8 |
                          static_cast<uint8_t>(packed[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(packed[3])) << 24;
    EXPECT_EQ(size, sample.size());
    EXPECT_EQ(static_cast<uint8_t>(packed[4]), 0x78);  // zlib, deflate with a 32 KiB window
    EXPECT_EQ(static_cast<uint8_t>(packed[5]), 0x01);  // fastest level
    if (sample.size() > 1000) {
      EXPECT_LT(packed.size(), sample.size() / 2);
    }

    DecompressMemoryStream(s);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_TRUE(Content(s) == sample) << "size " << sample.size();
  }
}

// Every byte inflated is charged, also those past a stored size smaller
// than the data (read to the end, for its checksum, and kept out).
TEST(Compression, DecompressingChargesEveryByteInflated) {
  const std::string sample = LargeSample().substr(0, 100000);
  TMemoryStream s;
  SetContent(s, sample);
  CompressMemoryStream(s);
  std::string packed = Content(s);
  for (const uint32_t stored : {100000u, 1000u}) {
    SCOPED_TRACE(stored);
    // Writes the size lowest byte first, so 1000, or 0x3E8, becomes E8 03 00 00 while the zlib
    // data behind it still holds 100000 bytes.
    for (int i = 0; i < 4; ++i) packed[static_cast<size_t>(i)] = static_cast<char>(stored >> (8 * i));
    SetContent(s, packed);
    const TWorkMeter work(TWorkMeter::Unbounded());
    DecompressMemoryStream(s);
    EXPECT_EQ(s.Size(), stored);
    EXPECT_EQ(work.CountOf(wkInflatedByte, TWorkStep::BytesInflated), 100000);
  }
}

TEST(Compression, PythonReadsTheZlibStream) {
  testing::TTempDir dir;
  const std::string sample = LargeSample().substr(0, 200000);
  TMemoryStream s;
  SetContent(s, sample);
  CompressMemoryStream(s);
  // Python's zlib expects its own header first, so the four size bytes are dropped.
  const std::string packed = dir.Write("packed.bin", Content(s).substr(4));
  const std::string out = dir / "plain.bin";
  const std::string command = "/usr/bin/python3 -c \"import sys, zlib; "
                              "open(sys.argv[2], 'wb').write(zlib.decompress(open(sys.argv[1], 'rb').read()))\" '" +
                              packed + "' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(testing::ReadWholeFile(out) == sample);
}

TEST(Compression, DamagedDataRaisesAndLeavesTheStream) {
  TMemoryStream s;
  SetContent(s, LargeSample().substr(0, 100000));
  CompressMemoryStream(s);
  const std::string packed = Content(s);

  // EZDecompressionError is expected for data that zlib rejects and EReadError for data that ends
  // too early. The forged size FF FF 01 00 is 131071, more than the 100000 bytes packed.
  struct {
    const char* what;
    std::string bytes;
    std::string error;
  } const cases[] = {
      {"garbage after the size", packed.substr(0, 4) + std::string(40, '\xA5'), "EZDecompressionError"},
      {"flipped checksum", packed.substr(0, packed.size() - 1) + static_cast<char>(packed.back() ^ 0xFF),
       "EZDecompressionError"},
      {"cut short", packed.substr(0, packed.size() / 2), "EReadError"},
      {"size larger than the data", std::string("\xFF\xFF\x01\x00", 4) + packed.substr(4), "EReadError"},
      // Twelve bytes that claim 4 GiB: refused once the data ends, with no
      // memory taken for the claim.
      {"a tiny input claiming 4 GiB", std::string("\xFF\xFF\xFF\xFF\x78\x01\x03\x00\x00\x00\x00\x01", 12),
       "EReadError"},
      {"no size", std::string("\x01\x02", 2), "EReadError"},
  };
  for (const auto& c : cases) {
    SetContent(s, c.bytes);
    // Position 3 is neither the start nor, for these inputs, the end, so a rewind or a full read
    // that is not undone shows up below.
    s.SetPosition(3);
    std::string raised = "nothing";
    try {
      DecompressMemoryStream(s);
    } catch (const Exception& e) {
      raised = e.ClassName();
      EXPECT_FALSE(e.Message().empty());
    }
    EXPECT_EQ(raised, c.error) << c.what;
    EXPECT_TRUE(Content(s) == c.bytes) << c.what;
    EXPECT_EQ(s.Position(), 3) << c.what;
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

std::string GZip(const std::string& aPlain) {
  const std::vector<uint8_t> packed = GZipCompress(aPlain.data(), aPlain.size());
  return std::string(packed.begin(), packed.end());
}

std::string GUnzip(const std::string& aPacked, size_t aMax) {
  const std::vector<uint8_t> plain = GZipDecompress(aPacked.data(), aPacked.size(), aMax);
  return std::string(plain.begin(), plain.end());
}

TEST(GZip, RoundTripsThroughPythonsGzip) {
  testing::TTempDir dir;
  const std::string sample = LargeSample().substr(0, 300000);
  const std::string packed = GZip(sample);
  ASSERT_GT(packed.size(), 10u);
  EXPECT_EQ(packed.substr(0, 3), std::string("\x1F\x8B\x08", 3));
  EXPECT_EQ(static_cast<uint8_t>(packed[8]), 2);  // extra flags: best compression
  // A limit equal to the plain size is enough, and so is zero for empty data. The damaged-data
  // test takes one byte less to reach the failing side.
  EXPECT_EQ(GUnzip(packed, sample.size()), sample);
  EXPECT_EQ(GUnzip(GZip(""), 0), "");

  const std::string file = dir.Write("packed.gz", packed);
  const std::string out = dir / "plain.bin";
  const std::string command = "/usr/bin/python3 -c \"import sys, gzip; "
                              "open(sys.argv[2], 'wb').write(gzip.decompress(open(sys.argv[1], 'rb').read()))\" '" +
                              file + "' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(testing::ReadWholeFile(out) == sample);
}

TEST(GZip, DamagedTruncatedAndOversizedDataRaise) {
  const std::string sample = LargeSample().substr(0, 100000);
  const std::string packed = GZip(sample);
  std::string damaged = packed;
  // XOR with a non-zero value changes the byte whatever compression put there.
  damaged[packed.size() / 2] = static_cast<char>(damaged[packed.size() / 2] ^ 0x55);
  EXPECT_THROW(GUnzip(damaged, 1 << 20), EZDecompressionError);
  // A gzip file ends with eight bytes of checksum and length, so dropping ten also removes two
  // bytes of compressed data.
  EXPECT_THROW(GUnzip(packed.substr(0, packed.size() - 10), 1 << 20), EZDecompressionError);
  EXPECT_THROW(GUnzip(packed, sample.size() - 1), EZDecompressionError);
  EXPECT_THROW(GUnzip(std::string("\x1F\x8B\x08", 3), 1 << 20), EZDecompressionError);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
