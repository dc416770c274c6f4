// Format with the directives, flags and errors of the run-time library the
// system's texts were written for (see FormatSettings for the separators).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/exception.h"
#include "rtl/var_rec.h"

namespace quillane {

// Separators and currency conventions. Files always use "." whatever the
// user's locale; the defaults are the invariant ones.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char TimeSeparator = ':';
  char DateSeparator = '-';
  std::string CurrencyString = "$";
  uint8_t CurrencyFormat = 0;     // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  uint8_t NegCurrFormat = 0;      // 0 "($1)", 1 "-$1", ... as the run-time library numbers them
  uint8_t CurrencyDecimals = 2;
};

const TFormatSettings& DefaultFormatSettings();

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Raises EConvertError "Format '<fmt>' invalid or incompatible with argument"
// for an unknown directive or an argument of the wrong kind, and
// "No argument for format '<fmt>'" when the arguments run out.
std::string Format(std::string_view aFormat, const TConstArray& aArgs);
std::string Format(std::string_view aFormat, const TConstArray& aArgs, const TFormatSettings& aSettings);

// Never raises for a bad format or argument list: the failure becomes the text.
std::string SafeFormat(std::string_view aFormat, const TConstArray& aArgs);

// Floating-point text as the run-time library's FloatToText makes it: the
// value is taken to 17 significant digits, then rounded half away from zero
// to the digits asked for.
std::string FloatToText(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits,
                        const TFormatSettings& aSettings = DefaultFormatSettings());
std::string FloatToStr(double aValue);
std::string FloatToStrF(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits);

// Decimal digits of a value: Digits holds up to 18 digits without leading or
// trailing zeros, Exponent places the decimal point (value = 0.Digits * 10^Exponent).
struct TFloatRec {
  int Exponent = 0;
  bool Negative = false;
  bool IsNan = false;
  bool IsInf = false;
  std::string Digits;
};
// Rounds to aPrecision significant digits and, unless aDecimals is 9999, to at
// most aDecimals digits after the decimal point, halves away from zero.
TFloatRec FloatToDecimal(double aValue, int aPrecision, int aDecimals);

// FormatFloat patterns: up to three sections "positive;negative;zero";
// "0" (a digit always shown) and "#" (a digit shown when significant), "."
// (the decimal separator, shown only when a fraction digit follows), ","
// anywhere before it (thousands grouping), "E+"/"E-"/"e+"/"e-" with "0"s
// (scientific notation), quoted text and other characters copied as they
// are. The value is taken to 17 significant digits and rounded half away
// from zero on those digits; a value that rounds to zero shows no sign and
// takes the zero section when there is one. An empty pattern gives
// FloatToStr.
std::string FormatFloat(std::string_view aFormat, double aValue);
std::string FormatFloat(std::string_view aFormat, double aValue, const TFormatSettings& aSettings);

// The number settings of the user's locale (LC_ALL, LC_NUMERIC, LANG; a
// locale the system does not know, or a separator that is not a single
// ASCII character, leaves the invariant one), read once. Set replaces them
// for the whole process.
TFormatSettings UserFormatSettings();
void SetUserFormatSettings(const TFormatSettings& aSettings);

std::string IntToStr(int64_t aValue);
std::string IntToHex(uint64_t aValue, int aDigits);

}  // namespace quillane
