/*
 * Trims, folds, compares and parses UTF-8 text, and supplies rounding, a millisecond clock and
 * environment lookups. The ordered comparisons share one loop that decodes code points, folds them
 * and compares UTF-16 order keys, so they differ in the fold passed in; AnsiCompareStr adds a
 * second pass for ties. Integer texts go from a raising or defaulting wrapper through a Try
 * function to one template that serves both widths. Floating-point texts are rewritten in C syntax
 * before conversion. The replaceable clock is the one piece of changeable state kept here, and a
 * mutex guards it.
 */
#include "rtl/sysutils.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <mutex>

#include "rtl/utf.h"

namespace quillane {

namespace {

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, pass the test
// and be trimmed off the ends of a text.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 0x20; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Orders code points as their UTF-16 code units order: supplementary
// characters (surrogate pairs) sort between U+D7FF and U+E000.
uint32_t Utf16OrderKey(uint32_t cp) {
  // U+1F600 gives 0xD83DDE00, which is below the 0xFF210000 of U+FF21 although its code point is
  // higher.
  if (cp >= 0x10000) return ((0xD800u + ((cp - 0x10000u) >> 10)) << 16) | (0xDC00u + (cp & 0x3FFu));
  return cp << 16;
}

template <class Fold>
int CompareFolded(std::string_view a, std::string_view b, Fold fold) {
  // The positions advance separately because letters that fold alike can differ in byte length:
  // the Kelvin sign takes three bytes and k takes one.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const uint32_t ca = Utf16OrderKey(fold(NextCodePoint(a, i)));
    const uint32_t cb = Utf16OrderKey(fold(NextCodePoint(b, j)));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // Everything compared so far was equal, so the text with characters left over is the longer one
  // and sorts last.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

uint32_t AsciiUpperCp(uint32_t cp) { return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp; }
uint32_t Identity(uint32_t cp) { return cp; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// S is the result type and U its unsigned counterpart, in which digits are gathered so that no
// step overflows a signed type. On failure the value gathered so far is still returned: "12a"
// gives 12 with aCode 3, so callers must look at aCode first.
template <class S, class U>
S ValImpl(std::string_view s, int32_t& aCode) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && s[i] == '-') {
    negative = true;
    ++i;
  } else if (i < n && s[i] == '+') {
    ++i;
  }
  bool empty = true;
  U acc = 0;
  const bool hex = i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X' ||
                             (s[i] == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')));
  if (hex) {
    i += s[i] == '0' ? 2 : 1;
    // Every bit of the type may be used; a digit more is out of range.
    while (i < n) {
      const int d = HexDigit(s[i]);
      // Tested before the shift, so no set bits are pushed out. With 32 bits acc may be at most
      // 0x0FFFFFFF here, which stops a ninth significant digit but lets extra leading zeros
      // through.
      if (d < 0 || acc > (std::numeric_limits<U>::max() >> 4)) break;
      acc = static_cast<U>((acc << 4) | static_cast<U>(d));
      empty = false;
      ++i;
    }
  } else {
    // The negative range reaches one further than the positive one: 2147483648 against 2147483647
    // for 32 bits.
    const U limit = static_cast<U>(std::numeric_limits<S>::max()) + (negative ? 1 : 0);
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      const U d = static_cast<U>(s[i] - '0');
      // Tested before multiplying, so acc cannot wrap. At the last digit of "2147483648" acc is
      // 214748364 but only 214748363 is allowed, so aCode becomes 10; after a minus sign the
      // higher limit lets the digit in.
      if (acc > (limit - d) / 10) break;
      acc = acc * 10 + d;
      empty = false;
      ++i;
    }
  }
  // Unsigned negation wraps by definition, so 2147483648 keeps its bits and becomes the lowest
  // int32_t, where negating the signed value would overflow.
  if (negative) acc = static_cast<U>(U{0} - acc);
  // A trailing blank is an unused character too: "12 " reports 3. A prefix without digits fails
  // through the empty flag, so "$" reports 2.
  aCode = (i < n || empty) ? static_cast<int32_t>(i + 1) : 0;
  return static_cast<S>(acc);
}

[[noreturn]] void InvalidInteger(std::string_view aText) {
  throw EConvertError("'" + std::string(aText) + "' is not a valid integer value");
}

// Creates the locale handle on the first call and shares it for the rest of the process; it must
// not be freed by a caller.
locale_t CLocale() {
  static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return kLocale;
}

}  // namespace

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsTrimmed(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsTrimmed(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  // Folding ASCII letters never changes the byte length, so texts of different lengths cannot
  // match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

int CompareStr(std::string_view a, std::string_view b) { return CompareFolded(a, b, Identity); }
int CompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, AsciiUpperCp); }
bool SameStr(std::string_view a, std::string_view b) { return a == b; }

// Maps one code point to one code point, mostly capital to small letter. AnsiCompareStr also
// relies on small letters mapping to themselves to tell the cases apart.
uint32_t SimpleCaseFold(uint32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c < 0x100) {
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0xB5) return 0x3BC;  // micro sign folds to Greek mu
    return c;
  }
  if (c <= 0x17F) {
    if (c == 0x130) return 'i';
    if (c == 0x178) return 0xFF;
    // In these ranges the capital is even and its small letter follows, so U+0100 becomes U+0101.
    // In the ranges of the next test the capital is odd: U+0139 becomes U+013A.
    if ((c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c % 2 == 0) ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    return c;
  }
  if (c >= 0x370 && c <= 0x3FF) {
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if ((c >= 0x391 && c <= 0x3A1) || (c >= 0x3A3 && c <= 0x3AB)) return c + 32;
    if (c == 0x3C2) return 0x3C3;  // final sigma
    return c;
  }
  if (c >= 0x400 && c <= 0x52F) {
    if (c <= 0x40F) return c + 80;
    if (c <= 0x42F) return c + 32;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
      return (c % 2 == 0) ? c + 1 : c;
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 1) ? c + 1 : c;
    return c;
  }
  if (c == 0x212A) return 'k';     // Kelvin sign
  if (c == 0x212B) return 0xE5;    // Angstrom sign
  return c;
}

int AnsiCompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, SimpleCaseFold); }

int AnsiCompareStr(std::string_view a, std::string_view b) {
  const int folded = AnsiCompareText(a, b);
  if (folded != 0) return folded;
  // Equal but for case: the first differing letter decides, lower case first.
  size_t i = 0, j = 0;
  // Reached only when both texts fold alike, so they run in step. "a" sorts before "A", but "Ab"
  // still sorts after "aa" because the folded comparison has already decided. K and the Kelvin
  // sign are both capitals of k, so their order keys decide.
  while (i < a.size() && j < b.size()) {
    const uint32_t ca = NextCodePoint(a, i);
    const uint32_t cb = NextCodePoint(b, j);
    if (ca == cb) continue;
    const bool lowerA = SimpleCaseFold(ca) == ca;
    const bool lowerB = SimpleCaseFold(cb) == cb;
    if (lowerA != lowerB) return lowerA ? -1 : 1;
    return Utf16OrderKey(ca) < Utf16OrderKey(cb) ? -1 : 1;
  }
  return 0;
}

bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

int32_t Val(std::string_view aText, int32_t& aCode) { return ValImpl<int32_t, uint32_t>(aText, aCode); }
int64_t Val64(std::string_view aText, int32_t& aCode) { return ValImpl<int64_t, uint64_t>(aText, aCode); }

// aValue is written only on success, so a caller's earlier value survives a failed parse.
bool TryStrToInt(std::string_view aText, int32_t& aValue) {
  int32_t code = 0;
  const int32_t v = Val(aText, code);
  if (code != 0) return false;
  aValue = v;
  return true;
}

bool TryStrToInt64(std::string_view aText, int64_t& aValue) {
  int32_t code = 0;
  const int64_t v = Val64(aText, code);
  if (code != 0) return false;
  aValue = v;
  return true;
}

int32_t StrToInt(std::string_view aText) {
  int32_t v = 0;
  if (!TryStrToInt(aText, v)) InvalidInteger(aText);
  return v;
}

int64_t StrToInt64(std::string_view aText) {
  int64_t v = 0;
  if (!TryStrToInt64(aText, v)) InvalidInteger(aText);
  return v;
}

// The default also replaces a partly usable number: "12 " with its trailing blank gives aDefault,
// not 12.
int32_t StrToIntDef(std::string_view aText, int32_t aDefault) {
  int32_t v = 0;
  return TryStrToInt(aText, v) ? v : aDefault;
}

int64_t StrToInt64Def(std::string_view aText, int64_t aDefault) {
  int64_t v = 0;
  return TryStrToInt64(aText, v) ? v : aDefault;
}

bool TryStrToFloat(std::string_view s, double& aValue, const TFormatSettings& fs) {
  const size_t n = s.size();
  size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  // Collects the number in the form strtod expects, with "." for the settings' separator and
  // without a plus sign or blanks. With a comma as separator, "+1,5" becomes "1.5".
  std::string buf;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') buf += '-';
    ++i;
  }
  int digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') {
    buf += s[i++];
    ++digits;
  }
  if (i < n && s[i] == fs.DecimalSeparator) {
    buf += '.';
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      buf += s[i++];
      ++digits;
    }
  }
  // Digits on either side of the separator are enough, so ".5" and "5." pass while a lone
  // separator fails.
  if (digits == 0) return false;
  if (i < n && (s[i] == 'E' || s[i] == 'e')) {
    buf += 'e';
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) buf += s[i++];
    int expDigits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
      buf += s[i++];
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  while (i < n && s[i] == ' ') ++i;
  if (i != n) return false;
  // strtod_l sets errno only on an error, so a value left by an earlier call must be cleared
  // before the test below.
  errno = 0;
  char* end = nullptr;
  const double v = strtod_l(buf.c_str(), &end, CLocale());
  if (end != buf.c_str() + buf.size()) return false;
  // ERANGE is also reported for results too small to represent, and those are accepted: "1e-400"
  // yields a value at or near zero, while "1e400" is refused.
  if (errno == ERANGE && std::isinf(v)) return false;
  aValue = v;
  return true;
}

double StrToFloat(std::string_view aText, const TFormatSettings& aSettings) {
  double v = 0;
  if (!TryStrToFloat(aText, v, aSettings))
    throw EConvertError("'" + std::string(aText) + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(std::string_view aText, double aDefault, const TFormatSettings& aSettings) {
  double v = 0;
  return TryStrToFloat(aText, v, aSettings) ? v : aDefault;
}

int64_t Round(double aValue) {
  // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(aValue);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw EInvalidOp("Invalid floating point operation");
  // The range test must come first, since converting a double that does not fit is undefined. NaN
  // fails both of its comparisons, so the negated condition refuses it as well.
  return static_cast<int64_t>(r);
}

namespace {

std::mutex& TickCountLock() {
  static std::mutex lock;
  return lock;
}

std::function<uint32_t()>& TickCountOverride() {
  static std::function<uint32_t()> clock;
  return clock;
}

}  // namespace

uint32_t GetTickCount() {
  {
    std::lock_guard<std::mutex> guard(TickCountLock());
    // The replacement clock runs with the lock held, so it must not call GetTickCount or
    // SetTickCountOverride itself.
    if (TickCountOverride()) return TickCountOverride()();
  }
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits. Across a wrap, 0x10 minus 0xFFFFFFF0 in uint32_t still gives
  // the true distance of 32 ms.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickCountOverride(std::function<uint32_t()> aClock) {
  std::lock_guard<std::mutex> guard(TickCountLock());
  TickCountOverride() = std::move(aClock);
}

std::string EnvironmentValue(const char* aName) {
  // getenv returns null for an unset variable, which must not reach the std::string constructor.
  // The result is copied because later changes to the environment may invalidate the pointer.
  const char* v = std::getenv(aName);
  return v ? std::string(v) : std::string();
}

}  // namespace quillane
