/*
 * Turns integers, floats and argument lists into text. Finite doubles pass through FloatToDecimal,
 * which reduces them to rounded decimal digits and an exponent; FloatToText lays those out in a
 * named style, and FormatFloat lays them out along a "0/#" pattern. Format parses "%" specifiers,
 * checks the kind of each argument and hands the number to these routines. Calls without settings
 * use the fixed defaults, so the user's separators take effect where a caller passes
 * UserFormatSettings(). That last value is the one piece of mutable shared state here, and it is
 * guarded by a mutex.
 */
#include "rtl/format.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "rtl/utf.h"

namespace quillane {

TVarRec::TVarRec(char16_t v) : fKind(Kind::Char), fStr(CodePointToUtf8(v)) {}
TVarRec::TVarRec(const std::u16string& v) : fKind(Kind::String), fStr(Utf16ToUtf8(v)) {}

// The function-local static is built once, on first use and thread-safely, so the reference stays
// good for the rest of the run.
const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings kSettings;
  return kSettings;
}

std::string IntToStr(int64_t aValue) { return std::to_string(aValue); }

// aDigits is a minimum, not a limit: 255 with 4 gives "00FF", with 1 still "FF".
std::string IntToHex(uint64_t aValue, int aDigits) {
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  // The body runs before the test so that zero yields "0" and not an empty string.
  do {
    s.insert(s.begin(), kHex[aValue & 15]);
    aValue >>= 4;
  } while (aValue != 0);
  if (static_cast<int>(s.size()) < aDigits) s.insert(0, aDigits - s.size(), '0');
  return s;
}

// The result reads as 0.DIGITS times ten to the Exponent, without trailing zeros: 1234.5 is Digits
// "12345", Exponent 4, and 0.05 is "5", Exponent -1. Empty Digits mean zero. aPrecision limits
// significant digits, aDecimals the places after the point; 9999 stands for no limit on places.
TFloatRec FloatToDecimal(double aValue, int aPrecision, int aDecimals) {
  TFloatRec r;
  if (std::isnan(aValue)) {
    r.IsNan = true;
    return r;
  }
  if (std::isinf(aValue)) {
    r.IsInf = true;
    r.Negative = aValue < 0;
    return r;
  }
  // Zero leaves before the sign bit is read, so minus zero is treated as plain zero.
  if (aValue == 0) return r;
  r.Negative = std::signbit(aValue);
  // 17 significant digits identify every double; the run-time library rounds
  // from these, so ties are decided on the decimal digits.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.16e", std::fabs(aValue));
  std::string digits;
  const char* p = buf;
  // Picking out digits alone skips the radix character, whichever one the C locale makes snprintf
  // write.
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  // printf puts one digit before the point while Digits has none, hence the extra 1.
  int exponent = std::atoi(p + 1) + 1;

  int precision = aPrecision;
  if (precision > 17) precision = 17;
  if (precision < 1) precision = 1;
  int keep = precision;
  // The tighter of the two limits wins. 1234.567 with two decimals has exponent 4, so 6 digits are
  // kept: "123456", and the dropped 7 rounds them to "123457".
  if (aDecimals != 9999 && exponent + aDecimals < keep) keep = exponent + aDecimals;
  // Here the value is below a tenth of the last wanted place, so it cannot round up to anything:
  // 0.0005 at two decimals has exponent -3 and keep -1.
  if (keep < 0) return TFloatRec{0, false, false, false, {}};
  bool roundUp = keep < static_cast<int>(digits.size()) && digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) {
    int i = keep - 1;
    while (i >= 0 && digits[i] == '9') {
      digits[i] = '0';
      --i;
    }
    // The carry ran off the front, so the number gains a digit: 9.996 at two decimals goes from
    // "999" to "100" and the exponent from 1 to 2. With keep 0 there was no digit to carry into,
    // and 0.005 at two decimals becomes "1" with exponent -1, which is 0.01.
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      if (digits.empty()) digits = "1";
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // A value rounded away entirely comes back without its sign, so -0.001 at two decimals does not
  // print as minus zero.
  if (digits.empty()) return TFloatRec{0, false, false, false, {}};
  r.Digits = digits;
  r.Exponent = exponent;
  return r;
}

namespace {

// Pads the exponent to aMinDigits after the sign: 5 with three digits is "E005", or "E+005" when
// the plus is wanted; -4 is "E-004".
std::string ExponentText(int aExp, int aMinDigits, bool aPlusSign) {
  std::string s = "E";
  if (aExp < 0)
    s += '-';
  else if (aPlusSign)
    s += '+';
  std::string d = std::to_string(std::abs(aExp));
  if (static_cast<int>(d.size()) < aMinDigits) d.insert(0, aMinDigits - d.size(), '0');
  return s + d;
}

// Integer and fraction digits of a fixed-point rendering with aDecimals places.
std::string FixedBody(const TFloatRec& r, int aDecimals, const TFormatSettings& fs, bool aGroup) {
  std::string intPart;
  // An exponent of 0 or less means the value is below 1, which still shows one integer digit.
  if (r.Exponent <= 0 || r.Digits.empty()) {
    intPart = "0";
  } else {
    // Positions past the stored digits are zeros that were trimmed: "12" with exponent 4 is 1200.
    for (int i = 0; i < r.Exponent; ++i)
      intPart += i < static_cast<int>(r.Digits.size()) ? r.Digits[i] : '0';
  }
  if (aGroup && intPart.size() > 3) {
    std::string grouped;
    const int n = static_cast<int>(intPart.size());
    for (int i = 0; i < n; ++i) {
      // A separator goes in wherever the digits left to write are a multiple of three; 1234567
      // gets one before the 2 and one before the 5.
      if (i > 0 && (n - i) % 3 == 0) grouped += fs.ThousandSeparator;
      grouped += intPart[i];
    }
    intPart = grouped;
  }
  if (aDecimals <= 0) return intPart;
  std::string frac;
  for (int k = 0; k < aDecimals; ++k) {
    // A negative index is a zero between the point and the first digit: for "5" with exponent -1
    // the indexes are -1 and 0, giving "05".
    const int idx = r.Exponent + k;  // digit index of the k-th decimal
    frac += (idx >= 0 && idx < static_cast<int>(r.Digits.size())) ? r.Digits[idx] : '0';
  }
  return intPart + fs.DecimalSeparator + frac;
}

// body comes without a sign; the chosen pattern places the minus or the parentheses. Numbers
// outside the listed cases fall to pattern 0, which for a negative 1.50 in "$" is "($1.50)".
std::string CurrencyText(const std::string& body, bool negative, const TFormatSettings& fs) {
  const std::string& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 1: return body + c;
      case 2: return c + " " + body;
      case 3: return body + " " + c;
      default: return c + body;
    }
  }
  switch (fs.NegCurrFormat) {
    case 1: return "-" + c + body;
    case 2: return c + "-" + body;
    case 3: return c + body + "-";
    case 4: return "(" + body + c + ")";
    case 5: return "-" + body + c;
    case 6: return body + "-" + c;
    case 7: return body + c + "-";
    case 8: return "-" + body + " " + c;
    case 9: return "-" + c + " " + body;
    case 10: return body + " " + c + "-";
    case 11: return c + " " + body + "-";
    case 12: return c + " -" + body;
    case 13: return body + "- " + c;
    case 14: return "(" + c + " " + body + ")";
    case 15: return "(" + body + " " + c + ")";
    default: return "(" + c + body + ")";
  }
}

}  // namespace

// aDigits changes meaning with the format: the least number of exponent digits for ffGeneral and
// ffExponent, the number of decimals for the other three.
std::string FloatToText(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits,
                        const TFormatSettings& fs) {
  if (std::isnan(aValue)) return "NAN";
  if (std::isinf(aValue)) return aValue < 0 ? "-INF" : "INF";
  switch (aFormat) {
    case TFloatFormat::ffGeneral: {
      const TFloatRec r = FloatToDecimal(aValue, aPrecision, 9999);
      if (r.Digits.empty()) return "0";
      std::string s = r.Negative ? "-" : "";
      const int e = r.Exponent;
      int precision = aPrecision > 17 ? 17 : (aPrecision < 1 ? 1 : aPrecision);
      // Plain notation holds while the integer part fits the precision and at most three zeros
      // follow the point: 0.0001 has exponent -3 and stays plain, 0.00001 has -4 and becomes
      // "1E-5".
      if (e > precision || e < -3) {
        s += r.Digits[0];
        if (r.Digits.size() > 1) s += fs.DecimalSeparator + r.Digits.substr(1);
        // One digit now stands before the point, so the printed exponent is one less than the
        // record's.
        return s + ExponentText(e - 1, aDigits, false);
      }
      if (e <= 0) {
        s += "0";
        s += fs.DecimalSeparator;
        s += std::string(-e, '0') + r.Digits;
        return s;
      }
      for (int i = 0; i < e; ++i) s += i < static_cast<int>(r.Digits.size()) ? r.Digits[i] : '0';
      if (static_cast<int>(r.Digits.size()) > e) s += fs.DecimalSeparator + r.Digits.substr(e);
      return s;
    }
    case TFloatFormat::ffExponent: {
      int precision = aPrecision > 17 ? 17 : (aPrecision < 1 ? 1 : aPrecision);
      TFloatRec r = FloatToDecimal(aValue, precision, 9999);
      std::string digits = r.Digits;
      int e = r.Exponent;
      // Zero has no digits and exponent 0; setting 1 makes the printed exponent 0, and the resize
      // below supplies the "0" that digits[0] needs.
      if (digits.empty()) e = 1;
      digits.resize(precision, '0');
      std::string s = r.Negative ? "-" : "";
      s += digits[0];
      if (precision > 1) s += fs.DecimalSeparator + digits.substr(1);
      return s + ExponentText(e - 1, aDigits, true);
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
      const int decimals = aDigits < 0 ? 0 : (aDigits > 18 ? 18 : aDigits);
      const TFloatRec r = FloatToDecimal(aValue, aPrecision, decimals);
      const int precision = aPrecision > 17 ? 17 : aPrecision;
      // Integer digits beyond the precision would be made-up zeros, so ffFixed switches to
      // general: 1E17 at precision 18 has exponent 18 against the cap of 17 and prints "1E017".
      // ffNumber and ffCurrency keep writing zeros.
      if (r.Exponent > precision && aFormat == TFloatFormat::ffFixed)
        return FloatToText(aValue, TFloatFormat::ffGeneral, aPrecision, 3, fs);
      const std::string body = FixedBody(r, decimals, fs, aFormat != TFloatFormat::ffFixed);
      if (aFormat == TFloatFormat::ffCurrency) return CurrencyText(body, r.Negative && !r.Digits.empty(), fs);
      return (r.Negative && !r.Digits.empty() ? "-" : "") + body;
    }
  }
  return {};
}

// Fifteen digits hide binary noise: the sum of 0.1 and 0.2 prints as "0.3".
std::string FloatToStr(double aValue) { return FloatToText(aValue, TFloatFormat::ffGeneral, 15, 0); }

std::string FloatToStrF(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits) {
  return FloatToText(aValue, aFormat, aPrecision, aDigits);
}

namespace {

[[noreturn]] void InvalidFormat(std::string_view fmt) {
  throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

[[noreturn]] void ArgumentMissing(std::string_view fmt) {
  throw EConvertError("No argument for format '" + std::string(fmt) + "'");
}

// Width is counted in UTF-16 units, not bytes, so an accented letter of two UTF-8 bytes fills one
// column. The -1 of an absent width adds nothing.
std::string PadText(std::string s, int width, bool left) {
  const int len = static_cast<int>(Utf16Length(s));
  if (width > len) {
    if (left)
      s.append(width - len, ' ');
    else
      s.insert(0, width - len, ' ');
  }
  return s;
}

// Works on digits without a sign, so the caller's minus stays outside the zeros: -5 with precision
// 3 is "-005". A precision of -1 adds nothing.
std::string MinDigits(std::string digits, int prec) {
  if (prec > static_cast<int>(digits.size())) digits.insert(0, prec - digits.size(), '0');
  return digits;
}

}  // namespace

std::string Format(std::string_view fmt, const TConstArray& args) {
  return Format(fmt, args, DefaultFormatSettings());
}

std::string Format(std::string_view fmt, const TConstArray& args, const TFormatSettings& fs) {
  std::string out;
  out.reserve(fmt.size() + 16);
  size_t argIndex = 0;
  size_t i = 0;
  const size_t n = fmt.size();

  // Arguments are used up in order from argIndex, which "n:" can move; running past the end
  // raises.
  auto nextArg = [&]() -> const TVarRec& {
    if (argIndex >= args.size()) ArgumentMissing(fmt);
    return args[argIndex++];
  };
  // A number or "*" (taken from the arguments); -1 when absent.
  auto readNumber = [&]() -> int {
    if (i < n && fmt[i] == '*') {
      ++i;
      const TVarRec& a = nextArg();
      if (a.GetKind() != TVarRec::Kind::Integer) InvalidFormat(fmt);
      return static_cast<int>(a.AsInt());
    }
    if (i >= n || fmt[i] < '0' || fmt[i] > '9') return -1;
    int v = 0;
    while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
      v = v * 10 + (fmt[i] - '0');
      // Checking after each digit stops a long run of digits before v could overflow an int.
      if (v > 1000000) InvalidFormat(fmt);
      ++i;
    }
    return v;
  };

  while (i < n) {
    const char c = fmt[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i < n && fmt[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // The first number may be an argument index or a width, and the character after it decides. In
    // "%2:-5d" the 2 is an index and the width is read later; in "%5d" the 5 is the width itself.
    int number = readNumber();
    if (i < n && fmt[i] == ':') {
      ++i;
      if (number < 0) number = 0;
      // Later specifiers go on from here: "%1:s %s" takes arguments 1 and 2, counted from 0.
      argIndex = static_cast<size_t>(number);
      number = -1;
    }
    bool left = false;
    if (number < 0 && i < n && fmt[i] == '-') {
      left = true;
      ++i;
    }
    int width = number >= 0 ? number : readNumber();
    int prec = -1;
    if (i < n && fmt[i] == '.') {
      ++i;
      prec = readNumber();
      // A point without a number means precision 0, so "%.s" gives an empty string while "%s"
      // gives the whole text.
      if (prec < 0) prec = 0;
    }
    if (i >= n) InvalidFormat(fmt);
    // Setting this bit lowercases an ASCII letter, so "%D" and "%d" are the same.
    const char type = static_cast<char>(fmt[i] | 0x20);
    ++i;
    // The value is fetched after any "*" arguments, so "%*.*f" expects width, precision, value in
    // that order.
    const TVarRec& a = nextArg();
    std::string text;
    switch (type) {
      case 'd': {
        if (!a.IsInteger()) InvalidFormat(fmt);
        if (a.GetKind() == TVarRec::Kind::UInt64) {
          text = MinDigits(std::to_string(static_cast<uint64_t>(a.AsInt())), prec);
        } else {
          const int64_t v = a.AsInt();
          // Negating in unsigned arithmetic keeps the lowest int64_t defined; its magnitude,
          // 9223372036854775808, does not fit the signed type.
          const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
          text = (v < 0 ? "-" : "") + MinDigits(std::to_string(mag), prec);
        }
        break;
      }
      case 'u': {
        if (!a.IsInteger()) InvalidFormat(fmt);
        // A 32-bit argument is cut to its own width before widening: -1 prints as 4294967295, not
        // as twenty digits. "%x" below does the same and gives FFFFFFFF.
        const uint64_t v = a.GetKind() == TVarRec::Kind::Integer
                               ? static_cast<uint32_t>(a.AsInt())
                               : static_cast<uint64_t>(a.AsInt());
        text = MinDigits(std::to_string(v), prec);
        break;
      }
      case 'x': {
        if (!a.IsInteger()) InvalidFormat(fmt);
        const uint64_t v = a.GetKind() == TVarRec::Kind::Integer
                               ? static_cast<uint32_t>(a.AsInt())
                               : static_cast<uint64_t>(a.AsInt());
        text = IntToHex(v, prec < 0 ? 0 : prec);
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        // Integers are not converted: "%f" with an integer argument raises.
        if (a.GetKind() != TVarRec::Kind::Extended) InvalidFormat(fmt);
        const double v = a.AsFloat();
        if (type == 'e' || type == 'g') {
          // Absent or larger precisions become 15 and zero becomes 1, since at least one
          // significant digit is needed.
          const int p = (prec < 0 || prec > 15) ? 15 : (prec == 0 ? 1 : prec);
          text = FloatToText(v, type == 'e' ? TFloatFormat::ffExponent : TFloatFormat::ffGeneral, p, 3, fs);
        } else {
          int d = prec;
          if (d < 0) d = type == 'm' ? fs.CurrencyDecimals : 2;
          if (d > 18) d = 18;
          const TFloatFormat f = type == 'f'   ? TFloatFormat::ffFixed
                                 : type == 'n' ? TFloatFormat::ffNumber
                                               : TFloatFormat::ffCurrency;
          // The high precision leaves the decimals in charge of rounding; FloatToDecimal caps it
          // at 17.
          text = FloatToText(v, f, 18, d, fs);
        }
        break;
      }
      case 'p': {
        if (a.GetKind() != TVarRec::Kind::Pointer) InvalidFormat(fmt);
        text = IntToHex(static_cast<uint64_t>(a.AsInt()), 16);
        break;
      }
      case 's': {
        if (a.GetKind() != TVarRec::Kind::String && a.GetKind() != TVarRec::Kind::Char) InvalidFormat(fmt);
        text = a.AsString();
        // For strings the precision is a maximum length in UTF-16 units, the same measure PadText
        // uses.
        if (prec >= 0) text = Utf16Left(text, static_cast<size_t>(prec));
        break;
      }
      default:
        InvalidFormat(fmt);
    }
    out += PadText(std::move(text), width, left);
  }
  return out;
}

// For texts where a bad format must not stop the caller: the two exception types caught here come
// back as a message. Others, such as std::bad_alloc, pass through.
std::string SafeFormat(std::string_view aFormat, const TConstArray& aArgs) {
  try {
    return Format(aFormat, aArgs);
  } catch (const EConvertError& e) {
    return "Format raised an EConvertError exception for " + std::string(aFormat) + " Message: " + e.Message();
  } catch (const Exception& e) {
    return "Format raised an Exception for " + std::string(aFormat) + " Message: " + e.Message();
  }
}

// ---- FormatFloat

namespace {

// Positions count placeholders, not characters. "#,##0.00" has DigitCount 6, DecimalIndex 4,
// FirstZero 3 and LastZero 6. Text is a view into the caller's pattern, which must outlive the
// section.
struct TFloatSection {
  std::string_view Text;
  int DigitCount = 0;        // "0" and "#" placeholders
  int DecimalIndex = -1;     // placeholders before the decimal point
  int FirstZero = INT_MAX;   // index of the first "0" placeholder
  int LastZero = 0;          // index after the last "0" placeholder
  bool Thousands = false;
  bool Scientific = false;
};

// Semicolons inside quotes do not split, and empty sections are kept so that their positions hold:
// "0.0;;'none'" gives three, the middle one empty. The result has at least one entry.
std::vector<std::string_view> SplitSections(std::string_view f) {
  std::vector<std::string_view> sections;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.push_back(f.substr(start, i - start));
      start = i + 1;
    }
  }
  sections.push_back(f.substr(start));
  return sections;
}

// An E without a sign after it is ordinary text; the bounds test lets it stand last in the
// pattern.
bool IsExponentAt(std::string_view s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Quotes and exponents must be skipped just as ApplySection skips them, or its placeholder numbers
// would no longer match these counts.
TFloatSection ScanSection(std::string_view s) {
  TFloatSection r;
  r.Text = s;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const size_t end = s.find(c, i + 1);
      // A quote left open runs to the end of the section.
      i = end == std::string_view::npos ? s.size() : end;
    } else if (c == '0' || c == '#') {
      if (c == '0') {
        r.FirstZero = std::min(r.FirstZero, r.DigitCount);
        r.LastZero = r.DigitCount + 1;
      }
      ++r.DigitCount;
    } else if (c == '.') {
      if (r.DecimalIndex < 0) r.DecimalIndex = r.DigitCount;
    } else if (c == ',') {
      r.Thousands = true;
    } else if (!r.Scientific && IsExponentAt(s, i)) {
      r.Scientific = true;
      ++i;
      while (i + 1 < s.size() && s[i + 1] == '0') ++i;  // exponent digits are not mantissa digits
    }
  }
  // Without a point all placeholders belong to the integer part.
  if (r.DecimalIndex < 0) r.DecimalIndex = r.DigitCount;
  return r;
}

std::string ApplySection(const TFloatSection& sec, double aAbsValue, const TFormatSettings& fs, bool& aIsZero) {
  // Placeholders between the outermost "0" and the point are compulsory, "#" among them: "#0.0#"
  // needs one integer and one fraction digit, "0##" needs three integer digits.
  const int minInt = sec.FirstZero < sec.DecimalIndex ? sec.DecimalIndex - sec.FirstZero : 0;
  const int minFrac = std::max(0, sec.LastZero - sec.DecimalIndex);
  std::string intDigits, fracDigits;
  int exponent = 0;
  if (sec.Scientific) {
    const TFloatRec r = FloatToDecimal(aAbsValue, std::max(sec.DigitCount, 1), 9999);
    aIsZero = r.Digits.empty();
    std::string d = r.Digits;
    if (static_cast<int>(d.size()) < sec.DigitCount) d.resize(sec.DigitCount, '0');
    // The integer placeholders take that many leading digits, and the exponent drops by the same
    // number: 1234 in "0.00E+00" has digits "123" and exponent 4 - 1 = 3, giving "1.23E+03".
    if (!aIsZero) exponent = r.Exponent - sec.DecimalIndex;
    intDigits = d.substr(0, std::min<size_t>(d.size(), sec.DecimalIndex));
    if (sec.DecimalIndex < static_cast<int>(d.size())) fracDigits = d.substr(sec.DecimalIndex);
    while (static_cast<int>(intDigits.size()) > minInt && !intDigits.empty() && intDigits[0] == '0')
      intDigits.erase(0, 1);
  } else {
    const int decimals = sec.DigitCount - sec.DecimalIndex;
    const TFloatRec r = FloatToDecimal(aAbsValue, 18, decimals);
    aIsZero = r.Digits.empty();
    for (int k = 0; k < r.Exponent; ++k) intDigits += k < static_cast<int>(r.Digits.size()) ? r.Digits[k] : '0';
    for (int k = 0; k < decimals; ++k) {
      const int idx = r.Exponent + k;
      fracDigits += (idx >= 0 && idx < static_cast<int>(r.Digits.size())) ? r.Digits[idx] : '0';
    }
  }
  // Values below 1 have no integer digits yet: 0.5 prints as "0.5" in "0.0" but as ".5" in "#.0".
  if (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(0, minInt - intDigits.size(), '0');
  while (static_cast<int>(fracDigits.size()) > minFrac && fracDigits.back() == '0') fracDigits.pop_back();

  const std::string_view s = sec.Text;
  const int len = static_cast<int>(intDigits.size());
  std::string out;
  auto emitIntDigit = [&](int pos) {  // pos counts from the right, 0-based
    out += intDigits[len - 1 - pos];
    // The separator follows the digit that has a multiple of three digits to its right, so literal
    // text in the pattern does not disturb the grouping.
    if (sec.Thousands && pos > 0 && pos % 3 == 0) out += fs.ThousandSeparator;
  };
  int placeholder = 0;
  bool pointDone = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      const size_t end = s.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? s.size() : end;
      out.append(s.substr(i + 1, stop - i - 1));
      i = stop;
    } else if (c == '0' || c == '#') {
      if (placeholder < sec.DecimalIndex) {
        const int pos = sec.DecimalIndex - 1 - placeholder;
        // The first placeholder also takes the digits the pattern has no room for: 1234 in "0-0"
        // prints "123-4".
        if (placeholder == 0)
          for (int p = len - 1; p > pos; --p) emitIntDigit(p);
        // A "#" to the left of the number's first digit writes nothing.
        if (pos < len) emitIntDigit(pos);
      } else {
        const int k = placeholder - sec.DecimalIndex;
        if (k < static_cast<int>(fracDigits.size())) out += fracDigits[k];
      }
      ++placeholder;
    } else if (c == '.') {
      if (pointDone) continue;
      pointDone = true;
      // With no placeholder before the point the integer digits would be lost, so they go out
      // here: 12.5 in ".00" is "12.50".
      if (sec.DecimalIndex == 0)
        for (int p = len - 1; p >= 0; --p) emitIntDigit(p);
      // The point goes when no fraction is left: 5 in "0.##" is "5".
      if (!fracDigits.empty()) out += fs.DecimalSeparator;
    } else if (c == ',') {
      // grouping, handled with the digits
    } else if (sec.Scientific && IsExponentAt(s, i)) {
      out += c;
      const bool plus = s[i + 1] == '+';
      ++i;
      int minDigits = 0;
      // The zeros after the sign set the least number of exponent digits and are consumed here so
      // they do not count as placeholders.
      while (i + 1 < s.size() && s[i + 1] == '0') {
        ++i;
        ++minDigits;
      }
      if (exponent < 0)
        out += '-';
      else if (plus)
        out += '+';
      std::string e = std::to_string(std::abs(exponent));
      if (static_cast<int>(e.size()) < minDigits) e.insert(0, minDigits - e.size(), '0');
      out += e;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string FormatFloat(std::string_view aFormat, double aValue) {
  return FormatFloat(aFormat, aValue, DefaultFormatSettings());
}

std::string FormatFloat(std::string_view aFormat, double aValue, const TFormatSettings& fs) {
  if (aFormat.empty()) return FloatToText(aValue, TFloatFormat::ffGeneral, 15, 0, fs);
  if (std::isnan(aValue)) return "NAN";
  if (std::isinf(aValue)) return aValue < 0 ? "-INF" : "INF";
  const std::vector<std::string_view> sections = SplitSections(aFormat);
  const int wanted = aValue > 0 ? 0 : (aValue < 0 ? 1 : 2);
  // Sections stand for positive, negative and zero values; a missing or empty one falls back to
  // the first.
  int used = (wanted < static_cast<int>(sections.size()) && !sections[wanted].empty()) ? wanted : 0;
  const double absValue = std::fabs(aValue);
  TFloatSection sec = ScanSection(sections[used]);
  if (!sec.Scientific) {
    // Beyond 18 integer digits the pattern gives way to the general format.
    const TFloatRec r = FloatToDecimal(absValue, 18, sec.DigitCount - sec.DecimalIndex);
    if (r.Exponent > 18) return FloatToText(aValue, TFloatFormat::ffGeneral, 15, 0, fs);
  }
  bool isZero = false;
  std::string body = ApplySection(sec, absValue, fs, isZero);
  // A value can round to zero under its own section, and then the zero section takes over: 0.001
  // in "0.00;-0.00;'zero'" prints "zero".
  if (isZero && used != 2 && sections.size() > 2 && !sections[2].empty()) {
    used = 2;
    sec = ScanSection(sections[2]);
    body = ApplySection(sec, 0.0, fs, isZero);
  }
  // A negative section brings its own sign, so the minus is added for the first section alone: -5
  // is "-5.0" in "0.0" but "(5.0)" in "0.0;(0.0)". -0.01 in "0.0" has rounded to zero and gets
  // none.
  if (aValue < 0 && used == 0 && !isZero) body.insert(0, 1, '-');
  return body;
}

// ---- the user's number settings

namespace {

std::mutex gUserSettingsLock;
// Empty until first asked for or set; read and written under gUserSettingsLock.
std::optional<TFormatSettings> gUserSettings;

// A separate locale object is read from the environment, so the process's own locale, which other
// threads may be using, is not switched. If it cannot be made, the defaults stand.
TFormatSettings ReadLocaleSettings() {
  TFormatSettings fs;
  const locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return fs;
  const char* dec = nl_langinfo_l(RADIXCHAR, loc);
  const char* thou = nl_langinfo_l(THOUSEP, loc);
  // Only a single ASCII byte is accepted; a multi-byte separator, such as a no-break space in
  // UTF-8, leaves the default in place.
  if (dec && std::strlen(dec) == 1 && static_cast<unsigned char>(dec[0]) < 0x80) fs.DecimalSeparator = dec[0];
  if (thou && std::strlen(thou) == 1 && static_cast<unsigned char>(thou[0]) < 0x80) fs.ThousandSeparator = thou[0];
  // The strings above belong to the locale, so it is freed after their characters are copied.
  freelocale(loc);
  return fs;
}

}  // namespace

// The locale is read once, under the lock, and later calls reuse it. The result is a copy, so a
// later SetUserFormatSettings does not change what a caller holds.
TFormatSettings UserFormatSettings() {
  std::lock_guard<std::mutex> lock(gUserSettingsLock);
  if (!gUserSettings) gUserSettings = ReadLocaleSettings();
  return *gUserSettings;
}

// When this comes before the first UserFormatSettings call, the locale is not read at all.
void SetUserFormatSettings(const TFormatSettings& aSettings) {
  std::lock_guard<std::mutex> lock(gUserSettingsLock);
  gUserSettings = aSettings;
}

}  // namespace quillane
