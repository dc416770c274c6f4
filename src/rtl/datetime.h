// TDateTime: days (and fractions of a day) since 1899-12-30 00:00.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillane {

using TDateTime = double;

constexpr TDateTime kUnixDateDelta = 25569.0;  // 1970-01-01
constexpr double kMSecsPerDay = 86400000.0;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  int DayOfWeek = 7;  // 1 = Sunday .. 7 = Saturday
};

// Local time, as the run-time library's Now gives it.
TDateTime Now();
TDateTime NowUTC();
TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour = 0, int aMinute = 0, int aSecond = 0,
                         int aMilliSecond = 0);
TDateTimeParts DecodeDateTime(TDateTime aValue);
bool IsValidDate(int aYear, int aMonth, int aDay);
TDateTime UnixToDateTime(int64_t aSeconds);
int64_t DateTimeToUnix(TDateTime aValue);
// Converts a UTC date-time to local time and back with the machine's time zone.
TDateTime UTCToLocal(TDateTime aValue);
TDateTime LocalToUTC(TDateTime aValue);

// FormatDateTime with the patterns the system uses: yyyy yy mm m dd d hh h
// nn n ss s zzz z, ddd dddd mmm mmmm (English names), am/pm, "/" and ":"
// (date and time separators "-" and ":"), quoted literals.
std::string FormatDateTime(std::string_view aFormat, TDateTime aValue);

}  // namespace quillane
