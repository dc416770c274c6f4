/*
 * Checks the packed forms of point numbers and deltas in three ways: exact bytes for chosen
 * inputs, reading of hand-written bytes with the exceptions for damaged ones, and agreement with
 * fontTools on 500 random sets. The helpers turn a list into hex, or hex into a stream set back to
 * its start. Points are stored as differences from the point before and deltas as plain values,
 * both cut into runs led by a control byte. A delta reader asked for n points takes 2n numbers,
 * the X values and then the Y values.
 */
#include "font/variation/packed_data.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "font/primitives/font_records.h"
#include "variation_check_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using variation_check::Hex;

std::string PointBytes(const std::vector<int32_t>& aPoints, bool aUseAll = false) {
  TPackedPointNumbers points;
  for (int32_t p : aPoints) points.Add(p);
  points.SetUseAll(aUseAll);
  TMemoryStream stream;
  points.SaveToFontStream(stream);
  // The size worked out beforehand must equal the bytes really written, for each list that gets
  // this far without an exception.
  EXPECT_EQ(points.CalcDataSize(), stream.Size());
  return Hex(stream);
}

std::string DeltaBytes(const std::vector<int32_t>& aDeltas) {
  TPackedDeltas deltas;
  for (int32_t d : aDeltas) deltas.Add(d);
  TMemoryStream stream;
  deltas.SaveToStream(stream);
  return Hex(stream);
}

// Two hex digits make one byte; a single digit left over at the end is ignored. The stream is left
// at position 0, ready for a reader.
void FillFromHex(TMemoryStream& aStream, const std::string& aHex) {
  for (size_t i = 0; i + 1 < aHex.size(); i += 2) {
    const uint8_t b = static_cast<uint8_t>(std::stoi(aHex.substr(i, 2), nullptr, 16));
    aStream.Write(&b, 1);
  }
  aStream.SetPosition(0);
}

TEST(PackedData, WriterRunChoices) {
  // Count 3, control byte 02 for three byte values, then the differences 0, 1, 1.
  EXPECT_EQ(PointBytes({0, 1, 2}), "0302000101");
  // The step of 200 is too large for the byte run, so a second run opens: 80 is one 16-bit value,
  // 00c8.
  EXPECT_EQ(PointBytes({0, 200}), "0200008000c8");
  EXPECT_EQ(PointBytes({}), "00");
  // With use-all set the listed points are not written; the single zero byte stands for every
  // point.
  EXPECT_EQ(PointBytes({4, 5}, true), "00");
  std::vector<int32_t> many;
  for (int32_t i = 0; i < 300; ++i) many.push_back(i);
  // A count above 127 takes two bytes with the top bit set: 300 is 0x012c, written as 812c.
  EXPECT_EQ(PointBytes(many).substr(0, 4), "812c");
  // A difference of exactly 128 still fits the byte run.
  EXPECT_EQ(PointBytes({128, 257}), "020080800081");

  EXPECT_EQ(DeltaBytes({0, 0, 0}), "82");
  // A lone zero stays inside the byte run, 4 bytes in place of the 5 that three runs would take.
  // Two zeros, as in the next case, do get a run of their own.
  EXPECT_EQ(DeltaBytes({1, 0, 1}), "02010001");
  EXPECT_EQ(DeltaBytes({1, 0, 0, 1}), "00018100" "01");
  // Control byte 42 means three 16-bit values. The 5 would fit a byte but stays in the word run: 7
  // bytes in all, where splitting would take 8.
  EXPECT_EQ(DeltaBytes({300, 5, 400}), "42012c00050190");
  // The control byte keeps the run length minus one in six bits, so a run ends at 64 values: 3f is
  // 63 and 05 is 5.
  const std::string seventy = DeltaBytes(std::vector<int32_t>(70, 3));
  EXPECT_EQ(seventy.substr(0, 2), "3f");               // 64 values
  EXPECT_EQ(seventy.substr(2 + 128, 2), "05");         // then 6
  EXPECT_EQ(seventy.size(), size_t{2 * (1 + 64 + 1 + 6)});
}

TEST(PackedData, ReadingRunsAndErrors) {
  TMemoryStream zero;
  // C0 has both bits: a run of one zero, no value bytes.
  FillFromHex(zero, "c0c0");
  TPackedDeltas deltas;
  // One point means two values, X and Y, so both one-zero runs are used up.
  deltas.LoadFromStream(zero, 1);
  EXPECT_EQ(deltas.ToCommaSeparated(), "0,0");
  EXPECT_EQ(zero.Position(), 2);

  TMemoryStream all;
  FillFromHex(all, "00");
  TPackedPointNumbers points;
  points.LoadFromFontStream(all);
  EXPECT_TRUE(points.UseAll());
  EXPECT_FALSE(points.IsEmpty());

  // A count that the data does not hold is an error, not a run of zeros.
  TMemoryStream torn;
  FillFromHex(torn, "0502000101");
  TPackedPointNumbers tornPoints;
  // The count promises 5 points, but the run 02 holds three values and the stream ends after it.
  EXPECT_THROW(tornPoints.LoadFromFontStream(torn), FontException);
  TMemoryStream tornDeltas;
  FillFromHex(tornDeltas, "4301");
  TPackedDeltas d2;
  // Two points need four values. 43 announces four 16-bit values, 8 bytes, and a single byte
  // follows.
  EXPECT_THROW(d2.LoadFromStream(tornDeltas, 2), FontException);

  // The message must match in full. An exception of another type is not caught here and fails the
  // test as well.
  const auto raises = [](auto aWrite, const std::string& aMessage) {
    try {
      aWrite();
      ADD_FAILURE() << "no exception for " << aMessage;
    } catch (const FontException& e) {
      EXPECT_EQ(e.Message(), aMessage);
    }
  };
  raises([] { DeltaBytes({5, 40000}); }, "Packed delta out of range (40000)");
  raises([] { DeltaBytes({-32769}); }, "Packed delta out of range (-32769)");
  raises([] { PointBytes({3, 2}); }, "Packed point numbers not ascending");
  // The count field has 15 bits, so 32767 points is the most it can hold.
  raises([] { PointBytes(std::vector<int32_t>(32768, 1)); }, "Too many packed point numbers (32768)");
}

TEST(PackedData, MatchesEx) {
  TPackedPointNumbers all, list, other;
  all.SetUseAll(true);
  list.Add(1);
  other.Add(1);
  EXPECT_TRUE(list.MatchesEx(other));
  EXPECT_FALSE(all.MatchesEx(list));
  other.SetUseAll(true);
  EXPECT_TRUE(all.MatchesEx(other));
  EXPECT_TRUE(list.MatchesEx(other));  // the other's UseAll is not looked at
}

// fontTools' decoders read what we write, and we read what its encoders
// write (its point runs switch to 16 bits at 255, ours at 128: values, not
// bytes, are compared).
TEST(PackedDataFontTools, BothWaysAgree) {
  // The fixed seed gives the same number sequence on each run.
  std::mt19937 random(57);
  nlohmann::json request;
  std::vector<std::vector<int32_t>> pointSets, deltaSets;
  for (int32_t i = 0; i < 500; ++i) {
    std::vector<int32_t> points;
    int32_t p = 0;
    const int32_t n = 1 + static_cast<int32_t>(random() % 300);
    for (int32_t j = 0; j < n; ++j) {
      p += static_cast<int32_t>(random() % (random() % 3 == 0 ? 200 : 4));
      // A step of 0 would repeat the last point, so it becomes 1 and the set stays strictly
      // ascending.
      if (!points.empty() && p == points.back()) ++p;
      points.push_back(p);
    }
    std::vector<int32_t> deltas;
    const int32_t m = 1 + static_cast<int32_t>(random() % 200);
    for (int32_t j = 0; j < m; ++j) {
      const uint32_t kind = random() % 4;
      const int32_t value = kind == 0   ? 0
                            : kind == 1 ? static_cast<int32_t>(random() % 256) - 128
                            : kind == 2 ? static_cast<int32_t>(random() % 65536) - 32768
                                        : static_cast<int32_t>(random() % 5) - 2;
      deltas.push_back(value);
    }
    pointSets.push_back(points);
    deltaSets.push_back(deltas);
    TPackedPointNumbers packedPoints;
    for (int32_t v : points) packedPoints.Add(v);
    TMemoryStream ps;
    packedPoints.SaveToFontStream(ps);
    // 100000 lies above every generated point: 300 steps of at most 199 reach 59700.
    request["points"].push_back({100000, Hex(ps)});
    TPackedDeltas packedDeltas;
    for (int32_t v : deltas) packedDeltas.Add(v);
    TMemoryStream ds;
    packedDeltas.SaveToStream(ds);
    request["deltas"].push_back({static_cast<int32_t>(deltas.size()), Hex(ds)});
    request["encodePoints"].push_back(points);
    // Our reader wants X and Y: the set doubled.
    std::vector<int32_t> doubled = deltas;
    doubled.insert(doubled.end(), deltas.begin(), deltas.end());
    request["encodeDeltas"].push_back(doubled);
  }
  const nlohmann::json answer = variation_check::Ask("packed", request);
  ASSERT_EQ(answer["points"].size(), 500u);
  for (size_t i = 0; i < 500; ++i) {
    EXPECT_EQ(answer["points"][i].get<std::vector<int32_t>>(), pointSets[i]) << i;
    EXPECT_EQ(answer["deltas"][i].get<std::vector<int32_t>>(), deltaSets[i]) << i;

    TMemoryStream theirPoints;
    FillFromHex(theirPoints, answer["encodedPoints"][i].get<std::string>());
    TPackedPointNumbers read;
    read.LoadFromFontStream(theirPoints);
    EXPECT_EQ(std::vector<int32_t>(read.begin(), read.begin() + static_cast<int64_t>(pointSets[i].size())),
              pointSets[i])
        << i;
    TMemoryStream theirDeltas;
    FillFromHex(theirDeltas, answer["encodedDeltas"][i].get<std::string>());
    TPackedDeltas readDeltas;
    readDeltas.LoadFromStream(theirDeltas, static_cast<int32_t>(deltaSets[i].size()));
    std::vector<int32_t> expected = deltaSets[i];
    expected.insert(expected.end(), deltaSets[i].begin(), deltaSets[i].end());
    EXPECT_EQ(std::vector<int32_t>(readDeltas.begin(), readDeltas.end()), expected) << i;
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
