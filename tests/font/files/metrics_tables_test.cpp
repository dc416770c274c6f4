/*
 * Checks the glyph metrics tables hmtx and vmtx and the glyph offset table loca by filling them in
 * memory or from hand-built bytes, then comparing what they report, save or refuse. The two
 * metrics tables go through one set of typed tests: a traits struct for each maps common names to
 * that table's own methods, so a rule is written once and run twice. Tests that concern hmtx or
 * loca alone follow as plain tests. Each test makes its own table, so no state passes between
 * them.
 */
#include "font/files/tables/metrics_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table_test_support.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using namespace table_testing;

// hmtx and vmtx share their layout and their rules: every test below runs
// for both.
struct THorizontalTraits {
  using TTable = TTableHmtx;
  // Compared whole with the exception's message, so a change of wording in the table must be
  // repeated here.
  static constexpr const char* kZeroMessage = "hmtx numberOfHMetrics is zero while numGlyphs>0 !!";
  static constexpr const char* kGetAdvance = "GetHorizontalMetricsWidth";
  static void Add(TTable& t, int16_t aBearing, uint16_t aAdvance) { t.AddHorizontalMetrics(aBearing, aAdvance); }
  static uint16_t Advance(const TTable& t, int32_t i) { return t.GetHorizontalMetricsWidth(i); }
  static int16_t Bearing(const TTable& t, int32_t i) { return t.GetHorizontalMetricsLeftSide(i); }
  static void SetAdvance(TTable& t, int32_t i, int32_t v) { t.SetHorizontalMetricsWidth(i, v); }
  static void SetLong(TTable& t, uint16_t n) { t.SetnumberOfHMetrics(n); }
  // Recounts before reading, so a value given to SetLong does not survive this call.
  static uint16_t Long(TTable& t) {
    t.UpdateNumberOfHMetrics();
    return t.numberOfHMetrics();
  }
};

struct TVerticalTraits {
  using TTable = TTableVmtx;
  static constexpr const char* kZeroMessage = "vmtx numOfLongVerMetrics is zero while numGlyphs>0 !!";
  static constexpr const char* kGetAdvance = "GetVerticalMetricsHeight";
  static void Add(TTable& t, int16_t aBearing, uint16_t aAdvance) { t.AddVerticalMetrics(aBearing, aAdvance); }
  static uint16_t Advance(const TTable& t, int32_t i) { return t.GetVerticalMetricsHeight(i); }
  static int16_t Bearing(const TTable& t, int32_t i) { return t.GetVerticalMetricsTopSide(i); }
  static void SetAdvance(TTable& t, int32_t i, int32_t v) { t.SetVerticalMetricsHeight(i, v); }
  static void SetLong(TTable& t, uint16_t n) { t.fNumOfLongVerMetrics = n; }
  static uint16_t Long(TTable& t) {
    t.UpdateNumberOfVMetrics();
    return t.fNumOfLongVerMetrics;
  }
};

template <class T>
class LongMetricsTable : public ::testing::Test {};
using TTraits = ::testing::Types<THorizontalTraits, TVerticalTraits>;
TYPED_TEST_SUITE(LongMetricsTable, TTraits);

TYPED_TEST(LongMetricsTable, LongCountStopsAtTheTrailingRunButNeverBelowTwo) {
  using T = TypeParam;
  // The last long advance also serves the entries after it, so a trailing run of equal advances
  // needs one long entry: 500, 600, 600, 600 gives 2. In 600, 500, 600, 600 the leading 600 is
  // outside that run, hence 3. Two equal advances still give 2, where one would carry the same
  // data.
  const struct {
    std::vector<uint16_t> Advances;
    uint16_t Long;
  } cases[] = {{{}, 0}, {{500}, 1}, {{500, 600, 600, 600}, 2}, {{500, 600, 700}, 3}, {{600, 600}, 2},
               {{600, 600, 600}, 2}, {{600, 500, 600, 600}, 3}};
  for (const auto& c : cases) {
    typename T::TTable table;
    for (const uint16_t advance : c.Advances) T::Add(table, 0, advance);
    EXPECT_EQ(T::Long(table), c.Long) << c.Advances.size();
  }
}

TYPED_TEST(LongMetricsTable, WritesLongEntriesThenBearings) {
  using T = TypeParam;
  typename T::TTable table;
  T::Add(table, 10, 500);
  T::Add(table, -20, 600);
  T::Add(table, 30, 600);
  T::Add(table, 40, 600);
  // The advances end in a run of 600, so two entries are written as advance and bearing, and the
  // last two glyphs keep only their bearings, 30 and 40.
  EXPECT_EQ(Saved(table), Bytes({U16(500), U16(10), U16(600), U16(-20), U16(30), U16(40)}));
}

TYPED_TEST(LongMetricsTable, ShortEntriesRepeatTheLastLongAdvance) {
  using T = TypeParam;
  typename T::TTable table;
  // Both counts must be set before loading, because the bytes hold neither: with 3 glyphs and 1
  // long entry, the 8 bytes split into one advance with its bearing and two lone bearings.
  table.InitializeNumGlyphs(3);
  T::SetLong(table, 1);
  Load(table, Bytes({U16(700), U16(-5), U16(6), U16(7)}));
  ASSERT_EQ(table.NumGlyphs(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(T::Advance(table, i), 700);
  EXPECT_EQ(T::Bearing(table, 0), -5);
  EXPECT_EQ(T::Bearing(table, 2), 7);
}

TYPED_TEST(LongMetricsTable, ZeroLongMetricsWithGlyphsRaises) {
  using T = TypeParam;
  typename T::TTable table;
  T::Add(table, 1, 1);
  table.InitializeNumGlyphs(2);
  T::SetLong(table, 0);
  try {
    Load(table, Bytes({U16(1), U16(2)}));
    ADD_FAILURE() << "must raise";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), T::kZeroMessage);
  }
  // The long count is still zero here; without glyphs that is no error.
  table.InitializeNumGlyphs(0);
  Load(table, "");  // nothing to read
}

TYPED_TEST(LongMetricsTable, AccessorsCheckTheIndexAndClampTheAdvance) {
  using T = TypeParam;
  typename T::TTable table;
  T::Add(table, 0, 100);
  T::SetAdvance(table, 0, -3);
  EXPECT_EQ(T::Advance(table, 0), 0);
  T::SetAdvance(table, 0, 70000);
  EXPECT_EQ(T::Advance(table, 0), 65535);
  // With one entry only index 0 is valid, so these are the nearest indexes on either side.
  for (const int32_t index : {1, -1}) {
    try {
      T::Advance(table, index);
      ADD_FAILURE() << index;
    } catch (const FontException& e) {
      EXPECT_EQ(e.Message(), T::kGetAdvance);
    }
  }
}

TEST(HmtxTable, AveragesOverAllEntriesAndOverTheNonZeroOnes) {
  TTableHmtx table;
  EXPECT_EQ(table.CalculatedAvgCharWidthVersion3(), 0);
  EXPECT_EQ(table.CalculatedAvgCharWidthVersion012(), 0);
  for (const uint16_t advance : {0, 500, 600}) table.AddHorizontalMetrics(0, advance);
  // The sum is 1100: over the two non-zero advances that is 550, over all three it is 366.67, cut
  // to 366. The empty table above must give 0 and not divide by zero.
  EXPECT_EQ(table.CalculatedAvgCharWidthVersion3(), 550);
  EXPECT_EQ(table.CalculatedAvgCharWidthVersion012(), 366);
}

TEST(HmtxTable, InsertDeleteAndSwapKeepTheGlyphCount) {
  TTableHmtx table;
  table.AddHorizontalMetrics(1, 100);
  table.AddHorizontalMetrics(2, 200);
  table.InitializeNumGlyphs(2);
  table.Insert(1);
  EXPECT_EQ(table.NumGlyphs(), 3);
  EXPECT_EQ(table.GetHorizontalMetricsWidth(1), 0);
  // A swap moves advance and bearing together, and the inserted zero entry stays in the middle,
  // where the delete below removes it.
  table.Swap(0, 2);
  EXPECT_EQ(table.GetHorizontalMetricsWidth(0), 200);
  EXPECT_EQ(table.GetHorizontalMetricsLeftSide(2), 1);
  table.Delete(1);
  EXPECT_EQ(table.NumGlyphs(), 2);
  EXPECT_EQ(table.HmtxMetricsList.Count(), 2);
  EXPECT_TRUE(table.AllowRepeatLastWidth());
}

TEST(LocaTable, ChoosesTheShortFormatOnlyForEvenOffsetsBelow128K) {
  const struct {
    std::vector<uint32_t> Offsets;
    // The short format stores half the offset in 16 bits, so 131070 (65535 doubled) is the largest
    // that fits, and an odd offset such as 3 would lose its last bit.
    int16_t Format;
  } cases[] = {{{0, 4, 130000}, 0}, {{0, 3}, 1}, {{0, 131072}, 1}, {{0, 131070}, 0}, {{}, 0}};
  for (const auto& c : cases) {
    TTableLoca loca;
    // Starts at the long format, so a result of 0 shows that the update chose it.
    loca.indexToLocFormat = 1;
    for (const uint32_t offset : c.Offsets) loca.AddOffset(offset);
    loca.UpdateIndexToLocFormat();
    EXPECT_EQ(loca.indexToLocFormat, c.Format) << c.Offsets.size();
  }
}

TEST(LocaTable, ReadsAndWritesBothFormats) {
  TTableLoca loca;
  loca.NumGlyphs = 2;
  loca.indexToLocFormat = 0;
  // Two glyphs take three offsets, one more than the glyph count; the fourth value, 99, must stay
  // unread.
  Load(loca, Bytes({U16(0), U16(3), U16(10), U16(99)}));
  ASSERT_EQ(loca.Count(), 3);
  EXPECT_EQ(loca.Get(1).Offset, 6u);  // stored halved; not a multiple of 4, used as read
  EXPECT_EQ(loca.Get(2).Offset, 20u);
  EXPECT_EQ(Saved(loca), Bytes({U16(0), U16(3), U16(10)}));

  // Offsets are held in full, so changing the format alone rewrites the same entries as 0, 6 and
  // 20 in 32 bits.
  loca.indexToLocFormat = 1;
  EXPECT_EQ(Saved(loca), Bytes({U32(0), U32(6), U32(20)}));
  Load(loca, Bytes({U32(0), U32(70000), U32(0x12345678)}));
  EXPECT_EQ(loca.Get(2).Offset, 0x12345678u);
}

TEST(LocaTable, RefusesWhatItCannotWriteBeforeWriting) {
  // Returns the message of the refused save, or an empty text if nothing was raised, and checks
  // that not one byte reached the stream.
  const auto refused = [](TTableLoca& aLoca) {
    TMemoryStream stream;
    std::string message;
    try {
      aLoca.SaveToStream(stream);
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(stream.Size(), 0);
    return message;
  };
  TTableLoca loca;
  loca.AddOffset(0);
  EXPECT_EQ(refused(loca), "Can't save loca table to stream when numglyphs is zero!");
  loca.NumGlyphs = 1;
  EXPECT_EQ(refused(loca), "Argument out of range");  // one offset for two entries
  loca.AddOffset(0x20000);
  loca.indexToLocFormat = 2;
  EXPECT_EQ(refused(loca), "Wrong indexToLocFormat value 2");
  loca.indexToLocFormat = 0;  // 0x20000 halved does not fit 16 bits
  EXPECT_EQ(refused(loca), "Offset 131072 does not fit the short loca format");

  loca.indexToLocFormat = -1;
  try {
    Load(loca, Bytes({U32(0), U32(0)}));
    ADD_FAILURE() << "an unknown format must not be read";
  } catch (const FontException& e) {
    EXPECT_EQ(e.Message(), "Wrong indexToLocFormat value -1");
  }
  // The two offsets added earlier are gone as well: a refused load leaves the table empty.
  EXPECT_EQ(loca.Count(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
