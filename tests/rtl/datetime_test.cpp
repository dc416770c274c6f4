#include "rtl/datetime.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

TEST(DateTime, EncodesAndFormatsAroundTheEpochs) {
  EXPECT_DOUBLE_EQ(EncodeDateTime(1970, 1, 1), 25569.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1904, 1, 1), 1462.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
  const TDateTime t = EncodeDateTime(2026, 12, 12, 4, 5, 6, 7);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss:zzz", t), "2026-12-12 04:05:06:007");
  EXPECT_EQ(FormatDateTime("yyyymmdd hhnnss zzz", t), "20261212 040506 007");
  EXPECT_EQ(FormatDateTime("dddd, mmmm d, yyyy", t), "Saturday, December 12, 2026");
  const TDateTimeParts p = DecodeDateTime(EncodeDateTime(2000, 2, 29, 23, 59, 59, 999));
  EXPECT_EQ(p.Year, 2000);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.MilliSecond, 999);
  EXPECT_EQ(DateTimeToUnix(UnixToDateTime(1700000000)), 1700000000);
}

}  // namespace
}  // namespace quillane
