/*
 * Checks the number lists and the byte layouts they are stored in. Lists are filled, converted or
 * written to a memory stream, and the outcome is compared with literal values or bytes. Tests that
 * read back first rewind the stream or build one from literal bytes. Failed loads are followed by
 * a look at the list, because a list must keep its old contents when the stream is too short.
 * Tuples and coordinates are compared with tolerances, so their cases lie just inside and just
 * outside the limits.
 */
#include "font/primitives/value_lists.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "font/primitives/big_endian_stream.h"
#include "rtl/format.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Copies the whole stream from its start, whatever its current position.
std::vector<uint8_t> Bytes(TMemoryStream& s) { return {s.Memory(), s.Memory() + s.Size()}; }

// The element type comes from indexing a const list, with reference and const removed, so one
// helper serves integer, float and double lists.
template <class List>
std::vector<typename std::decay_t<decltype(std::declval<List>()[0])>> Values(const List& aList) {
  return {aList.begin(), aList.end()};
}

TEST(ValueLists, IndexingOutsideTheListRaisesTheRangeError) {
  TIntegerList list;
  list.AddRange({1, 2});
  EXPECT_THROW(list[-1], EArgumentOutOfRangeException);
  EXPECT_THROW(list[2], EArgumentOutOfRangeException);
  EXPECT_THROW(list.Put(2, 0), EArgumentOutOfRangeException);
  EXPECT_THROW(list.Delete(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(list.Insert(3, 0), EArgumentOutOfRangeException);
  EXPECT_THROW(list.Swap(0, 2), EArgumentOutOfRangeException);
  try {
    list.Get(5);
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), "Argument out of range");
  }
  // Inserting at the index equal to the count appends, which is why 2 works here while 3 failed
  // above.
  list.Insert(2, 3);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3}));

  TSingleList singles;
  EXPECT_THROW(singles.Pop(), EArgumentOutOfRangeException);
  EXPECT_FALSE(singles.ValidIndex(0));
}

// The flag stays set until ResetChanges, so each step that expects it to be clear has to reset it
// first.
TEST(ValueLists, IntegerListChangeFlagFollowsEveryNotification) {
  TIntegerList list;
  EXPECT_FALSE(list.Changed());
  list.Clear();  // nothing removed
  EXPECT_FALSE(list.Changed());
  list.Add(5);
  EXPECT_TRUE(list.Changed());
  list.Add(7);
  list.ResetChanges();
  list.Swap(0, 1);  // moving reports nothing
  EXPECT_FALSE(list.Changed());
  EXPECT_EQ(Values(list), (std::vector<int32_t>{7, 5}));
  list.Put(0, 8);
  EXPECT_TRUE(list.Changed());
  list.ResetChanges();
  // 8 is already in the list after the Put, so nothing is added and nothing reported.
  list.AddUnique(8);
  EXPECT_FALSE(list.Changed());
  list.AddUnique(9);
  EXPECT_TRUE(list.Changed());
  list.ResetChanges();
  EXPECT_EQ(list.Extract(0), 8);
  EXPECT_TRUE(list.Changed());
}

TEST(ValueLists, IntegerListComparisonsAndTexts) {
  TIntegerList a;
  TIntegerList b;
  EXPECT_TRUE(a.AllZero());
  EXPECT_TRUE(a.Matches(b));
  a.AddRange({0, 0});
  EXPECT_TRUE(a.AllZero());
  // Both lists count as all zero, but their lengths differ.
  EXPECT_FALSE(a.Matches(b));
  a.Put(1, -3);
  EXPECT_FALSE(a.AllZero());
  b.Assign(a);
  EXPECT_TRUE(b.Matches(a));
  b.Swap(0, 1);
  EXPECT_FALSE(b.Matches(a));  // same values, other order
  EXPECT_EQ(b.ToCommaSeparated(), "-3,0");
  EXPECT_EQ(b.ToLogString(), "-3 | 0 | ");
  EXPECT_EQ(TIntegerList().ToCommaSeparated(), "");
}

TEST(ValueLists, FromCommaSeparatedFollowsDelimitedTextRules) {
  // In the first case the blank after a comma is skipped, the empty item between two commas gives
  // 0, "$10" gives 16 and "x" gives 0. An item must be a number as a whole: "12abc" gives 0 and
  // not 12.
  const struct {
    const char* text;
    std::vector<int32_t> values;
  } cases[] = {
      {"1, 2,,$10, x", {1, 2, 0, 16, 0}},
      {"1 2", {1, 2}},                  // a blank ends an item too
      {"1,", {1, 0}},                   // an empty item after a final comma counts
      {"\"1 2\",3", {0, 3}},            // a quoted item keeps its blank (and is no number)
      {"0x1F,-7,$ff,\" 12 \"", {31, -7, 255, 12}},
      {"x10,12abc,-", {0, 0, 0}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TIntegerList list;
    // The old values must vanish even for an empty text, which leaves an empty list.
    list.AddRange({99, 98});
    list.FromCommaSeparated(c.text);
    EXPECT_EQ(Values(list), c.values) << c.text;
  }
}

TEST(ValueLists, IntegerListStreams) {
  TIntegerList list;
  list.AddRange({1, -2, 0x01020304});
  TMemoryStream s;
  list.SaveToStream(s);
  // A 32-bit count and then the values, all with the low byte first, so -2 is FE FF FF FF.
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{3, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
  s.SetPosition(0);
  TIntegerList back;
  back.Add(42);
  back.LoadFromStream(s);
  EXPECT_TRUE(back.Matches(list));

  // This layout has the high byte first: count 2, then 0x00000100 = 256 and 0xFFFFFFFE = -2.
  TBytesStream ll13(TBytes{0, 0, 0, 2, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFE});
  back.LoadFromStreamLL13(ll13);
  EXPECT_EQ(Values(back), (std::vector<int32_t>{256, -2}));

  // Counts that the stream cannot hold fail and leave the list alone.
  for (const std::vector<uint8_t>& bad : {std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0},
                                          std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}}) {
    TBytesStream bs(bad);
    EXPECT_THROW(back.LoadFromStream(bs), EReadError);
    EXPECT_EQ(Values(back), (std::vector<int32_t>{256, -2}));
  }
  TBytesStream bs(TBytes{0x7F, 0xFF, 0xFF, 0xFF});
  EXPECT_THROW(back.LoadFromStreamLL13(bs), EReadError);
  EXPECT_EQ(back.Count(), 2);
}

TEST(ValueLists, OffsetsChooseTheShortFormWithPadding) {
  // Each piece is padded to an even length so that its offset can be halved. The lengths 3, 5 and
  // 3 become 4, 6 and 4, which moves the offsets to 0, 4, 10 and 14. They are written as 0, 2, 5
  // and 7.
  TOffsets offsets;
  offsets.AddRange({0, 3, 8, 11});
  offsets.Finalize();
  EXPECT_EQ(offsets.Format(), ofuint16);
  EXPECT_EQ(Values(offsets.Offsets16()), (std::vector<int32_t>{0, 4, 10, 14}));
  EXPECT_EQ(offsets.Size(), 8);
  TMemoryStream s;
  offsets.SaveToFontStream(s);
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0, 0, 0, 2, 0, 5, 0, 7}));

  // The last offset itself is too large for halved 16-bit values.
  offsets.Clear();
  // Half of 131072 is 65536, one more than an unsigned 16-bit value holds.
  offsets.AddRange({0, 100, 131072});
  offsets.Finalize();
  EXPECT_EQ(offsets.Format(), ofuint32);
  EXPECT_EQ(offsets.Size(), 12);
  EXPECT_EQ(offsets.Offsets16().Count(), 0);
  TMemoryStream s32;
  offsets.SaveToFontStream(s32);
  EXPECT_EQ(Bytes(s32), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 100, 0, 2, 0, 0}));

  // Only the accumulated padding pushes it over.
  offsets.Clear();
  // One byte of padding turns 131071 into 131072, whose half no longer fits.
  offsets.AddRange({1, 131071});
  offsets.Finalize();
  EXPECT_EQ(offsets.Format(), ofuint32);
  EXPECT_EQ(offsets.Offsets16().Count(), 0);

  // An offset out of order that is too large is not cut to 16 bits.
  offsets.Clear();
  // The last offset is small, so a check of that one alone would wrongly choose the short form.
  offsets.AddRange({0, 200000, 10});
  offsets.Finalize();
  EXPECT_EQ(offsets.Format(), ofuint32);

  // Back to the 16-bit form when finalised again.
  offsets.Clear();
  offsets.Finalize();
  EXPECT_EQ(offsets.Format(), ofuint16);
  EXPECT_EQ(offsets.Size(), 0);
}

TEST(ValueLists, OffsetsNotFinalisedAreNotWrittenInTheShortForm) {
  TOffsets offsets;
  offsets.AddRange({0, 4});
  TMemoryStream s;
  EXPECT_THROW(offsets.SaveToFontStream(s), FontException);
  offsets.Finalize();
  // Finalize covers only the values present when it ran. The refusal must come before the first
  // byte is written, as the empty stream below confirms.
  offsets.Add(6);  // stale again
  EXPECT_THROW(offsets.SaveToFontStream(s), FontException);
  EXPECT_EQ(s.Size(), 0);
}

TEST(ValueLists, OffsetsLoadFromFontStreamAppends) {
  TOffsets offsets;
  offsets.Add(7);
  // A count of n reads n + 1 entries, so 2 takes all three. Short entries are doubled and must be
  // read as unsigned: 0x8000 becomes 0x10000. The 7 stays in front because loading appends.
  TBytesStream s16(TBytes{0, 1, 0, 2, 0x80, 0});
  offsets.LoadFromFontStream(s16, 2, 0);
  EXPECT_EQ(Values(offsets), (std::vector<int32_t>{7, 2, 4, 0x10000}));
  TBytesStream s32(TBytes{0, 0, 0, 9, 0, 1, 0, 0});
  offsets.LoadFromFontStream(s32, 1, 1);
  EXPECT_EQ(Values(offsets), (std::vector<int32_t>{7, 2, 4, 0x10000, 9, 0x10000}));
  TBytesStream other(TBytes{0, 1});
  offsets.LoadFromFontStream(other, 0, 2);  // unknown format reads nothing
  EXPECT_EQ(other.Position(), 0);
  EXPECT_EQ(offsets.Count(), 6);

  // Two entries are too few for a count of 2, which needs three. A count of -1 is refused too,
  // although n + 1 would be 0.
  TBytesStream shortStream(TBytes{0, 1, 0, 2});
  EXPECT_THROW(offsets.LoadFromFontStream(shortStream, 2, 0), FontException);
  EXPECT_THROW(offsets.LoadFromFontStream(shortStream, -1, 0), FontException);
  EXPECT_EQ(offsets.Count(), 6);
}

TEST(ValueLists, SingleList) {
  TSingleList list;
  // AddUnique returns the index of the value, whether it was just added or already there.
  EXPECT_EQ(list.AddUnique(0.1f), 0);
  EXPECT_EQ(list.AddUnique(2.0f), 1);
  EXPECT_EQ(list.AddUnique(0.1f), 0);
  EXPECT_EQ(list.AddUnique(2.0000002f), 2);  // exact comparison
  EXPECT_EQ(list[0], 0.1f);
  EXPECT_NE(static_cast<double>(list[0]), 0.1);  // kept in single precision
  TSingleList copy;
  copy.Assign(list);
  EXPECT_EQ(copy.Pop(), 2.0000002f);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_TRUE(copy.ValidIndex(1));
  EXPECT_FALSE(copy.ValidIndex(2));
  EXPECT_FALSE(copy.ValidIndex(-1));
}

TVarTuple Tuple(std::initializer_list<double> aValues) {
  TVarTuple t;
  t.AddRange(aValues);
  return t;
}

TEST(ValueLists, VarTupleComparisons) {
  // A difference of about 0.00003 still counts as equal, one of about 0.00006 doesn't.
  EXPECT_TRUE(Tuple({0.5}).Equals(Tuple({0.5 + 0.5 / 16384})));
  EXPECT_FALSE(Tuple({0.5}).Equals(Tuple({0.5 + 1.0 / 16384})));
  EXPECT_FALSE(Tuple({0.5}).Equals(Tuple({0.5, 0})));
  EXPECT_FALSE(Tuple({}).Equals(nullptr));
  EXPECT_TRUE(Tuple({}).Equals(Tuple({})));

  // A tuple is on an axis when at most one value differs from zero. 0.00005 counts as zero, and an
  // empty tuple qualifies.
  EXPECT_TRUE(Tuple({0, 0.00005, 1}).OnAxis());
  EXPECT_FALSE(Tuple({0.3, 0, -0.2}).OnAxis());
  EXPECT_TRUE(Tuple({}).OnAxis());
  EXPECT_TRUE(Tuple({0.0001, -0.0001}).IsDefault());
  EXPECT_FALSE(Tuple({0.00011}).IsDefault());

  EXPECT_DOUBLE_EQ(Tuple({0.6, 0.8}).DistanceToDefault(), 1.0);
  // The receiver's length decides: the differences 0.6 and 0.8 give 1.0 and the extra 7 is
  // ignored. A shorter argument raises the range error.
  EXPECT_DOUBLE_EQ(Tuple({1, 1}).Distance(Tuple({0.4, 0.2, 7})), 1.0);
  EXPECT_THROW(Tuple({1, 1}).Distance(Tuple({0})), EArgumentOutOfRangeException);

  // Counts are compared first. After that the first difference that matters is returned,
  // multiplied by 100000 and cut to an integer: 0.3 - 0.2 gives 10000, while 0.0000001 gives 0.
  // Differences too large for 32 bits stop at the limit instead of wrapping to the wrong sign.
  EXPECT_EQ(CompareVarTuples(Tuple({0.1, 0.2}), Tuple({0.1, 0.2000001})), 0);
  EXPECT_EQ(CompareVarTuples(Tuple({0.5}), Tuple({0.5, 0})), -1);
  EXPECT_EQ(CompareVarTuples(Tuple({0.1, 0.3}), Tuple({0.1, 0.2})), 10000);
  EXPECT_EQ(CompareVarTuples(Tuple({-1e10}), Tuple({1e10})), std::numeric_limits<int32_t>::min());

  TVarTuple copy;
  copy.Assign(Tuple({1, -1}));
  EXPECT_EQ(Values(copy), (std::vector<double>{1, -1}));

  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  SetUserFormatSettings(comma);
  EXPECT_EQ(Tuple({0.5, -1, 0.123456}).ToLogString(), "0,5 | -1 | 0,12346 | ");
}

TEST(ValueLists, VarTupleStreams) {
  TMemoryStream font;
  Tuple({1.0, -0.5, 0}).SaveToStream(font);
  // Signed 16-bit values in units of 1/16384, high byte first: 1.0 is 0x4000 and -0.5 is 0xE000.
  // No count is stored, so the reader has to pass it.
  EXPECT_EQ(Bytes(font), (std::vector<uint8_t>{0x40, 0, 0xE0, 0, 0, 0}));
  font.SetPosition(0);
  TVarTuple t = Tuple({9});
  t.LoadFromStream(font, 3);
  EXPECT_EQ(Values(t), (std::vector<double>{1.0, -0.5, 0}));
  // Only four bytes remain from here, enough for two values but not three.
  font.SetPosition(2);
  EXPECT_THROW(t.LoadFromStream(font, 3), FontException);
  EXPECT_THROW(t.LoadFromStream(font, -1), FontException);
  EXPECT_EQ(t.Count(), 3);

  TMemoryStream project;
  Tuple({0.25, -1}).SaveToStreamEx2(project);
  EXPECT_EQ(project.Size(), 4 + 16);
  project.SetPosition(0);
  t.LoadFromStreamEx2(project);
  EXPECT_EQ(Values(t), (std::vector<double>{0.25, -1}));

  // The count has its low byte first, but the values have their high byte first: 0x2000 / 16384 =
  // 0.5 and 0xC000 is -1.
  TBytesStream old(TBytes{2, 0, 0, 0, 0x20, 0, 0xC0, 0});
  t.LoadFromStreamExOld(old);
  EXPECT_EQ(Values(t), (std::vector<double>{0.5, -1}));
  TBytesStream bad(TBytes{3, 0, 0, 0, 0x20, 0, 0xC0, 0});
  EXPECT_THROW(t.LoadFromStreamExOld(bad), EReadError);
  EXPECT_EQ(t.Count(), 2);
}

TVarCoordinates Coordinates(std::initializer_list<float> aValues) {
  TVarCoordinates c;
  c.AddRange(aValues);
  return c;
}

TEST(ValueLists, VarCoordinates) {
  EXPECT_TRUE(Coordinates({100, 400}).Equals(Coordinates({100.00005f, 400})));
  EXPECT_FALSE(Coordinates({100, 400}).Equals(Coordinates({100.001f, 400})));
  EXPECT_FALSE(Coordinates({100}).Equals(Coordinates({100, 400})));
  EXPECT_FALSE(Coordinates({100}).Equals(nullptr));

  // Not a lexicographic order: both can hold, and different counts give
  // both.
  const TVarCoordinates a = Coordinates({1, 3});
  const TVarCoordinates b = Coordinates({2, 2});
  EXPECT_TRUE(a.Less(b));
  EXPECT_TRUE(a.More(b));
  EXPECT_FALSE(a.Less(a));
  EXPECT_FALSE(a.More(a));
  EXPECT_TRUE(Coordinates({1}).Less(Coordinates({1, 1})));
  EXPECT_TRUE(Coordinates({1}).More(Coordinates({1, 1})));
  // The literal rounds to 1.0f in single precision, so both sides hold the same value.
  EXPECT_FALSE(Coordinates({1}).Less(Coordinates({1.00000005f})));

  EXPECT_EQ(CompareVarCoordinates(Coordinates({0.1f}), Coordinates({0.100001f})), 0);
  EXPECT_EQ(CompareVarCoordinates(Coordinates({400, 1}), Coordinates({400, 2})), -100000);
  EXPECT_EQ(CompareVarCoordinates(Coordinates({1, 2}), Coordinates({1})), 1);

  TMemoryStream fvar;
  Coordinates({1.5f, -0.5f}).SaveToFontStream(fvar);
  // Signed 16.16 fixed point, high byte first: 1.5 is 0x00018000 and -0.5 is 0xFFFF8000.
  EXPECT_EQ(Bytes(fvar), (std::vector<uint8_t>{0, 1, 0x80, 0, 0xFF, 0xFF, 0x80, 0}));

  TMemoryStream ll14;
  Coordinates({100, 0.1f}).SaveToStreamLL14(ll14);
  EXPECT_EQ(ll14.Size(), 4 + 8);
  ll14.SetPosition(0);
  TVarCoordinates back;
  back.LoadFromStreamLL14(ll14);
  EXPECT_EQ(Values(back), (std::vector<float>{100, 0.1f}));
  // The count announces two values, but only one float, 1.0, follows.
  TBytesStream bad(TBytes{2, 0, 0, 0, 0, 0, 0x80, 0x3F});
  EXPECT_THROW(back.LoadFromStreamLL14(bad), EReadError);
  EXPECT_EQ(back.Count(), 2);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
