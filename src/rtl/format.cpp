#include "rtl/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "rtl/utf.h"

namespace quillane {

TVarRec::TVarRec(char16_t v) : fKind(Kind::Char), fStr(CodePointToUtf8(v)) {}
TVarRec::TVarRec(const std::u16string& v) : fKind(Kind::String), fStr(Utf16ToUtf8(v)) {}

const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings kSettings;
  return kSettings;
}

std::string IntToStr(int64_t aValue) { return std::to_string(aValue); }

std::string IntToHex(uint64_t aValue, int aDigits) {
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kHex[aValue & 15]);
    aValue >>= 4;
  } while (aValue != 0);
  if (static_cast<int>(s.size()) < aDigits) s.insert(0, aDigits - s.size(), '0');
  return s;
}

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
  if (aValue == 0) return r;
  r.Negative = std::signbit(aValue);
  // 17 significant digits identify every double; the run-time library rounds
  // from these, so ties are decided on the decimal digits.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.16e", std::fabs(aValue));
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  int exponent = std::atoi(p + 1) + 1;

  int precision = aPrecision;
  if (precision > 17) precision = 17;
  if (precision < 1) precision = 1;
  int keep = precision;
  if (aDecimals != 9999 && exponent + aDecimals < keep) keep = exponent + aDecimals;
  if (keep < 0) return TFloatRec{0, false, false, false, {}};
  bool roundUp = keep < static_cast<int>(digits.size()) && digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) {
    int i = keep - 1;
    while (i >= 0 && digits[i] == '9') {
      digits[i] = '0';
      --i;
    }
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
  if (digits.empty()) return TFloatRec{0, false, false, false, {}};
  r.Digits = digits;
  r.Exponent = exponent;
  return r;
}

namespace {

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
  if (r.Exponent <= 0 || r.Digits.empty()) {
    intPart = "0";
  } else {
    for (int i = 0; i < r.Exponent; ++i)
      intPart += i < static_cast<int>(r.Digits.size()) ? r.Digits[i] : '0';
  }
  if (aGroup && intPart.size() > 3) {
    std::string grouped;
    const int n = static_cast<int>(intPart.size());
    for (int i = 0; i < n; ++i) {
      if (i > 0 && (n - i) % 3 == 0) grouped += fs.ThousandSeparator;
      grouped += intPart[i];
    }
    intPart = grouped;
  }
  if (aDecimals <= 0) return intPart;
  std::string frac;
  for (int k = 0; k < aDecimals; ++k) {
    const int idx = r.Exponent + k;  // digit index of the k-th decimal
    frac += (idx >= 0 && idx < static_cast<int>(r.Digits.size())) ? r.Digits[idx] : '0';
  }
  return intPart + fs.DecimalSeparator + frac;
}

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
      if (e > precision || e < -3) {
        s += r.Digits[0];
        if (r.Digits.size() > 1) s += fs.DecimalSeparator + r.Digits.substr(1);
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
      if (r.Exponent > precision && aFormat == TFloatFormat::ffFixed)
        return FloatToText(aValue, TFloatFormat::ffGeneral, aPrecision, 3, fs);
      const std::string body = FixedBody(r, decimals, fs, aFormat != TFloatFormat::ffFixed);
      if (aFormat == TFloatFormat::ffCurrency) return CurrencyText(body, r.Negative && !r.Digits.empty(), fs);
      return (r.Negative && !r.Digits.empty() ? "-" : "") + body;
    }
  }
  return {};
}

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
    int number = readNumber();
    if (i < n && fmt[i] == ':') {
      ++i;
      if (number < 0) number = 0;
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
      if (prec < 0) prec = 0;
    }
    if (i >= n) InvalidFormat(fmt);
    const char type = static_cast<char>(fmt[i] | 0x20);
    ++i;
    const TVarRec& a = nextArg();
    std::string text;
    switch (type) {
      case 'd': {
        if (!a.IsInteger()) InvalidFormat(fmt);
        if (a.GetKind() == TVarRec::Kind::UInt64) {
          text = MinDigits(std::to_string(static_cast<uint64_t>(a.AsInt())), prec);
        } else {
          const int64_t v = a.AsInt();
          const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
          text = (v < 0 ? "-" : "") + MinDigits(std::to_string(mag), prec);
        }
        break;
      }
      case 'u': {
        if (!a.IsInteger()) InvalidFormat(fmt);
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
        if (a.GetKind() != TVarRec::Kind::Extended) InvalidFormat(fmt);
        const double v = a.AsFloat();
        if (type == 'e' || type == 'g') {
          const int p = (prec < 0 || prec > 15) ? 15 : (prec == 0 ? 1 : prec);
          text = FloatToText(v, type == 'e' ? TFloatFormat::ffExponent : TFloatFormat::ffGeneral, p, 3, fs);
        } else {
          int d = prec;
          if (d < 0) d = type == 'm' ? fs.CurrencyDecimals : 2;
          if (d > 18) d = 18;
          const TFloatFormat f = type == 'f'   ? TFloatFormat::ffFixed
                                 : type == 'n' ? TFloatFormat::ffNumber
                                               : TFloatFormat::ffCurrency;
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

std::string SafeFormat(std::string_view aFormat, const TConstArray& aArgs) {
  try {
    return Format(aFormat, aArgs);
  } catch (const EConvertError& e) {
    return "Format raised an EConvertError exception for " + std::string(aFormat) + " Message: " + e.Message();
  } catch (const Exception& e) {
    return "Format raised an Exception for " + std::string(aFormat) + " Message: " + e.Message();
  }
}

}  // namespace quillane
