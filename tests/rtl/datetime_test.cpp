#include "rtl/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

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

// Values no date has decode as the nearest end of the calendar's range,
// without overflow: far outside it, infinite or not a number.
TEST(DateTime, DecodesAnyDoubleWithoutOverflow) {
  struct TCase {
    double Value;
    int Year, Month, Day, Hour;
  };
  const double headModified = UnixToDateTime(int64_t{25600000000000000} - 2082844800);
  for (const TCase& c : {TCase{headModified, 9999, 12, 31, 23}, TCase{1e300, 9999, 12, 31, 23},
                         TCase{HUGE_VAL, 9999, 12, 31, 23}, TCase{-1e300, 1, 1, 1, 0},
                         TCase{-HUGE_VAL, 1, 1, 1, 0}, TCase{std::nan(""), 1899, 12, 30, 0},
                         TCase{2958466.5, 9999, 12, 31, 23}}) {
    SCOPED_TRACE(c.Value);
    const TDateTimeParts p = DecodeDateTime(c.Value);
    EXPECT_EQ(p.Year, c.Year);
    EXPECT_EQ(p.Month, c.Month);
    EXPECT_EQ(p.Day, c.Day);
    EXPECT_EQ(p.Hour, c.Hour);
    EXPECT_FALSE(FormatDateTime("yyyy-mm-dd hh:nn:ss", c.Value).empty());
  }
  EXPECT_EQ(DateTimeToUnix(1e300), static_cast<int64_t>(9.2e18));
  EXPECT_EQ(DateTimeToUnix(-1e300), -static_cast<int64_t>(9.2e18));
  EXPECT_EQ(DateTimeToUnix(std::nan("")), 0);
}

// The offset applied is the one in force at the local moment given, on both
// change days of Europe/Berlin (last Sunday of March and of October 2026).
TEST(DateTime, LocalToUTCTakesTheOffsetOfTheLocalMoment) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  struct Case {
    int month, day, hour, minute;
    int utcDay, utcHour, utcMinute;
  };
  const Case cases[] = {
      {3, 28, 12, 0, 28, 11, 0},   // winter time, the day before
      {3, 29, 1, 30, 29, 0, 30},   // last hour before the change
      {3, 29, 2, 30, 29, 1, 30},   // the skipped hour reads with the winter offset
      {3, 29, 3, 30, 29, 1, 30},   // first hour of summer time
      {10, 25, 1, 30, 24, 23, 30}, // summer time
      {10, 25, 2, 30, 25, 0, 30},  // the repeated hour maps to its first, summer-time occurrence
      {10, 25, 3, 30, 25, 2, 30},  // winter time again
  };
  for (const Case& c : cases) {
    const TDateTime utc = LocalToUTC(EncodeDateTime(2026, c.month, c.day, c.hour, c.minute, 0, 250));
    const TDateTimeParts p = DecodeDateTime(utc);
    EXPECT_EQ(p.Day, c.utcDay) << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
    EXPECT_EQ(p.Hour, c.utcHour) << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
    EXPECT_EQ(p.Minute, c.utcMinute);
    EXPECT_EQ(p.MilliSecond, 250);
    // A local time that exists both ways round-trips through UTCToLocal.
    if (!(c.month == 3 && c.hour == 2)) {
      EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", UTCToLocal(utc)),
                FormatDateTime("hh:nn:ss.zzz", EncodeDateTime(2026, c.month, c.day, c.hour, c.minute, 0, 250)));
    }
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
