#include "rtl/datetime.h"

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <ctime>

namespace quillane {

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0) && ((y % 100 != 0) || (y % 400 == 0)); }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && IsLeapYear(y)) ? 29 : kDays[m - 1];
}

// Days from 0001-01-01 (day 1) as the run-time library counts them.
int64_t DaysFromCivil(int y, int m, int d) {
  int64_t days = 0;
  const int64_t yy = y - 1;
  days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  for (int i = 1; i < m; ++i) days += DaysInMonth(y, i);
  return days + d;
}

constexpr int64_t kDateDelta = 693594;  // days from 0001-01-01 to 1899-12-31

const char* const kShortDay[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDay[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kShortMonth[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonth[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

TDateTime FromTimePoint(std::chrono::system_clock::time_point tp, bool local) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
  int64_t secs = ms / 1000;
  int64_t rest = ms % 1000;
  if (rest < 0) {
    rest += 1000;
    --secs;
  }
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  if (local)
    localtime_r(&t, &tm);
  else
    gmtime_r(&t, &tm);
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                        static_cast<int>(rest));
}

}  // namespace

bool IsValidDate(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

TDateTime EncodeDateTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  const double date = static_cast<double>(DaysFromCivil(y, mo, d) - kDateDelta);
  const double time = (h * 3600000.0 + mi * 60000.0 + s * 1000.0 + ms) / kMSecsPerDay;
  // Before 1899-12-30 the fraction counts away from zero, as in the run-time library.
  return date < 0 ? date - time : date + time;
}

TDateTimeParts DecodeDateTime(TDateTime v) {
  TDateTimeParts p;
  // Only 0001-01-01 .. 9999-12-31 are dates: a value outside decodes as the
  // nearest end of that range, not a NaN as the base date, so that no
  // conversion below overflows.
  constexpr TDateTime kFirstDateTime = -693593.0;
  constexpr TDateTime kLastDateTime = 2958465.0 + 86399999.0 / kMSecsPerDay;
  if (std::isnan(v)) v = 0;
  v = std::clamp(v, kFirstDateTime, kLastDateTime);
  // Round to the millisecond first so that 0.999999 of a second does not
  // print as the previous second.
  const double whole = std::trunc(v);
  double frac = std::fabs(v - whole);
  int64_t msOfDay = static_cast<int64_t>(std::nearbyint(frac * kMSecsPerDay));
  int64_t days = static_cast<int64_t>(whole);
  if (msOfDay >= 86400000) {
    msOfDay -= 86400000;
    days += v < 0 ? -1 : 1;
  }
  int64_t n = days + kDateDelta;  // day number from 0001-01-01 = 1
  p.DayOfWeek = static_cast<int>(((n % 7) + 7) % 7) + 1;  // 0001-01-01 was a Monday: n=1 -> 2
  int y = 1;
  // 400-year cycles of 146097 days.
  int64_t d = n - 1;
  y += static_cast<int>(d / 146097) * 400;
  d %= 146097;
  int c = static_cast<int>(d / 36524);
  if (c == 4) c = 3;
  y += c * 100;
  d -= c * 36524;
  y += static_cast<int>(d / 1461) * 4;
  d %= 1461;
  int yr = static_cast<int>(d / 365);
  if (yr == 4) yr = 3;
  y += yr;
  d -= yr * 365;
  int m = 1;
  while (d >= DaysInMonth(y, m)) {
    d -= DaysInMonth(y, m);
    ++m;
  }
  p.Year = y;
  p.Month = m;
  p.Day = static_cast<int>(d) + 1;
  p.Hour = static_cast<int>(msOfDay / 3600000);
  p.Minute = static_cast<int>(msOfDay / 60000 % 60);
  p.Second = static_cast<int>(msOfDay / 1000 % 60);
  p.MilliSecond = static_cast<int>(msOfDay % 1000);
  return p;
}

TDateTime Now() { return FromTimePoint(std::chrono::system_clock::now(), true); }
TDateTime NowUTC() { return FromTimePoint(std::chrono::system_clock::now(), false); }

TDateTime UnixToDateTime(int64_t aSeconds) { return kUnixDateDelta + static_cast<double>(aSeconds) / 86400.0; }

int64_t DateTimeToUnix(TDateTime aValue) {
  // Held inside the 64-bit range (about 290 billion years either way), so
  // that no value converts with an overflow.
  constexpr double kLimit = 9.2e18;
  const double seconds = std::nearbyint((aValue - kUnixDateDelta) * 86400.0);
  if (std::isnan(seconds)) return 0;
  return static_cast<int64_t>(std::clamp(seconds, -kLimit, kLimit));
}

TDateTime UTCToLocal(TDateTime aValue) {
  const std::time_t t = static_cast<std::time_t>(DateTimeToUnix(aValue));
  std::tm tm{};
  localtime_r(&t, &tm);
  return aValue + static_cast<double>(tm.tm_gmtoff) / 86400.0;
}

TDateTime LocalToUTC(TDateTime aValue) {
  // The offset must be the one in force at the given local moment, not at the
  // UTC moment of the same digits: around a daylight-saving change those
  // differ by an hour. mktime with tm_isdst = -1 lets the time-zone rules
  // decide; in the repeated autumn hour glibc picks the first (summer-time)
  // occurrence, and a time inside the skipped spring hour is read with the
  // offset from before the change.
  const TDateTimeParts p = DecodeDateTime(aValue);
  std::tm tm{};
  tm.tm_year = p.Year - 1900;
  tm.tm_mon = p.Month - 1;
  tm.tm_mday = p.Day;
  tm.tm_hour = p.Hour;
  tm.tm_min = p.Minute;
  tm.tm_sec = p.Second;
  tm.tm_isdst = -1;
  errno = 0;
  const std::time_t utc = std::mktime(&tm);
  if (utc == static_cast<std::time_t>(-1) && errno != 0) {
    // Out of the C library's range: fall back to the offset of the UTC reading.
    const std::time_t t = static_cast<std::time_t>(DateTimeToUnix(aValue));
    std::tm near{};
    localtime_r(&t, &near);
    return aValue - static_cast<double>(near.tm_gmtoff) / 86400.0;
  }
  const int64_t wall = (DaysFromCivil(p.Year, p.Month, p.Day) - DaysFromCivil(1970, 1, 1)) * 86400 + p.Hour * 3600 + p.Minute * 60 + p.Second;
  const int64_t offset = wall - static_cast<int64_t>(utc);
  return aValue - static_cast<double>(offset) / 86400.0;
}

std::string FormatDateTime(std::string_view f, TDateTime v) {
  const TDateTimeParts p = DecodeDateTime(v);
  std::string out;
  size_t i = 0;
  const size_t n = f.size();
  bool lastWasHour = false;
  auto count = [&](char c) {
    size_t k = i;
    while (k < n && (f[k] | 0x20) == c) ++k;
    return k - i;
  };
  auto two = [](int x) { return (x < 10 ? "0" : "") + std::to_string(x); };
  bool hasAmPm = false;
  for (size_t k = 0; k + 4 < n + 1; ++k)
    if (f.substr(k, 5) == "am/pm" || f.substr(k, 5) == "AM/PM") hasAmPm = true;
  while (i < n) {
    const char c = f[i];
    const char lc = static_cast<char>(c | 0x20);
    if (c == '"' || c == '\'') {
      const size_t e = f.find(c, i + 1);
      const size_t end = e == std::string_view::npos ? n : e;
      out += f.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if ((c == 'a' || c == 'A') && (f.substr(i, 5) == "am/pm" || f.substr(i, 5) == "AM/PM")) {
      const bool upper = c == 'A';
      out += p.Hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
      i += 5;
      continue;
    }
    switch (lc) {
      case 'y': {
        const size_t k = count('y');
        out += k <= 2 ? two(p.Year % 100) : std::to_string(p.Year);
        i += k;
        break;
      }
      case 'm': {
        const size_t k = count('m');
        if (lastWasHour && k <= 2) {
          out += k == 1 ? std::to_string(p.Minute) : two(p.Minute);
        } else if (k == 1) {
          out += std::to_string(p.Month);
        } else if (k == 2) {
          out += two(p.Month);
        } else if (k == 3) {
          out += kShortMonth[p.Month - 1];
        } else {
          out += kLongMonth[p.Month - 1];
        }
        i += k;
        lastWasHour = false;
        continue;
      }
      case 'd': {
        const size_t k = count('d');
        if (k == 1)
          out += std::to_string(p.Day);
        else if (k == 2)
          out += two(p.Day);
        else if (k == 3)
          out += kShortDay[p.DayOfWeek - 1];
        else
          out += kLongDay[p.DayOfWeek - 1];
        i += k;
        break;
      }
      case 'h': {
        const size_t k = count('h');
        int h = p.Hour;
        if (hasAmPm) {
          h %= 12;
          if (h == 0) h = 12;
        }
        out += k == 1 ? std::to_string(h) : two(h);
        i += k;
        lastWasHour = true;
        continue;
      }
      case 'n': {
        const size_t k = count('n');
        out += k == 1 ? std::to_string(p.Minute) : two(p.Minute);
        i += k;
        break;
      }
      case 's': {
        const size_t k = count('s');
        out += k == 1 ? std::to_string(p.Second) : two(p.Second);
        i += k;
        break;
      }
      case 'z': {
        const size_t k = count('z');
        if (k >= 3) {
          std::string ms = std::to_string(p.MilliSecond);
          out += std::string(3 - ms.size(), '0') + ms;
        } else {
          out += std::to_string(p.MilliSecond);
        }
        i += k;
        break;
      }
      case '/':
        out += '-';
        ++i;
        break;
      default:
        out += c;
        ++i;
        break;
    }
    if (lc != ' ' && lc != ':') lastWasHour = false;
  }
  return out;
}

}  // namespace quillane
