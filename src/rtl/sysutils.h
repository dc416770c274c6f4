// Text and number helpers with the run-time library's rules: integer texts
// with "$", "0x" and "x" prefixes, Trim of every character up to U+0020,
// ASCII-only SameText/UpperCase, and the case-insensitive comparison that
// string lists use by default.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rtl/exception.h"
#include "rtl/format.h"

namespace quillane {

QUILLANE_EXCEPTION(EEncodingError, Exception);
QUILLANE_EXCEPTION(EMathError, Exception);
QUILLANE_EXCEPTION(EInvalidOp, EMathError);
QUILLANE_EXCEPTION(EZeroDivide, EMathError);

// The value of an environment variable; empty when it is not set.
std::string EnvironmentValue(const char* aName);

// Trimming removes every character <= U+0020 (controls included).
std::string Trim(std::string_view aText);
std::string TrimLeft(std::string_view aText);
std::string TrimRight(std::string_view aText);

// ASCII letters only; every other character is kept as it is.
std::string UpperCase(std::string_view aText);
std::string LowerCase(std::string_view aText);
bool SameText(std::string_view a, std::string_view b);
// Ordinal comparisons in UTF-16 code-unit order (CompareText after folding
// ASCII letters); the result is negative, 0 or positive.
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameStr(std::string_view a, std::string_view b);

// The comparisons string lists make "with the user's locale". There is no
// linguistic collation underneath: letters are compared after a simple
// Unicode case fold that covers Latin-1, Latin Extended-A, Greek and
// Cyrillic (other letters compare as they are), in code-point order.
// AnsiCompareStr orders texts that differ only in case lower case first.
uint32_t SimpleCaseFold(uint32_t aCodePoint);
int AnsiCompareText(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// Integer texts: optional leading blanks, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X". A
// hexadecimal text may use all 32 (64) bits: "$FFFFFFFF" is -1. aCode is 0
// on success, else the 1-based position of the first character that could
// not be used (one past the end for an empty text).
int32_t Val(std::string_view aText, int32_t& aCode);
int64_t Val64(std::string_view aText, int32_t& aCode);
bool TryStrToInt(std::string_view aText, int32_t& aValue);
bool TryStrToInt64(std::string_view aText, int64_t& aValue);
// Raise EConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view aText);
int64_t StrToInt64(std::string_view aText);
int32_t StrToIntDef(std::string_view aText, int32_t aDefault);
int64_t StrToInt64Def(std::string_view aText, int64_t aDefault);

// Floating-point texts: optional blanks around, a sign, digits with the
// settings' decimal separator, an exponent "E"/"e" with a sign. No thousands
// separators. The C locale plays no part.
bool TryStrToFloat(std::string_view aText, double& aValue,
                   const TFormatSettings& aSettings = DefaultFormatSettings());
// Raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view aText, const TFormatSettings& aSettings = DefaultFormatSettings());
double StrToFloatDef(std::string_view aText, double aDefault,
                     const TFormatSettings& aSettings = DefaultFormatSettings());

// Round to the nearest integer with halves to even. A value that is no
// number or lies outside the 64-bit range raises EInvalidOp.
int64_t Round(double aValue);

// The millisecond tick count: 32 bits of a monotonic clock, wrapping after
// about 49.7 days. Throttles and time-outs compare differences of it in
// unsigned arithmetic.
uint32_t GetTickCount();
// Tests replace the clock; an empty function restores the real one.
void SetTickCountOverride(std::function<uint32_t()> aClock);

}  // namespace quillane
