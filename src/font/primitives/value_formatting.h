// How integers (code points, glyph values) and floating-point values are
// shown and read back everywhere: lists, logs, character selections and
// dialogs. Integers follow the process-wide value display mode; floating-
// point texts use either the invariant settings ("." as decimal separator)
// or the user's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/format.h"

namespace quillane {

// 0 decimal; 1 hexadecimal after "$" (the mode from start-up on); 2
// hexadecimal after "0x"; 3 hexadecimal without prefix.
uint8_t ValueDisplayMode();
void SetValueDisplayMode(uint8_t aMode);

bool IsHexDisplay();
std::string HexPrefix();

// Decimal in mode 0; otherwise the prefix and upper-case hexadecimal with at
// least 4 digits from 256 on and at least 2 below (a negative value shows
// the 8 digits of its 32-bit two's complement).
std::string ValueToText(int32_t aValue);
// "first-last" when first < last, otherwise the first value alone.
std::string RangeToText(int32_t aFirst, int32_t aLast);
// The decimal text; empty for a negative value.
std::string NonNegativeToText(int32_t aValue);
// Reads a value shown by ValueToText (decimal, or hexadecimal after "$" or
// "0x"; mode 3 reads plain hexadecimal); -1 for a text that is no number.
int32_t TextToValue(std::string_view aText);

// The invariant settings: the user's, made once, with "." as the decimal
// separator.
TFormatSettings InvariantFormatSettings();

// "0.##########" with the invariant settings.
std::string FloatToInvariantText(double aValue);
// "0.#####" when aPrecise, else "0.##", with the user's settings.
std::string FloatToDisplayText(double aValue, bool aPrecise);
bool TryTextToFloat(std::string_view aText, double& aValue);
bool TryStrToFloatInvariant(std::string_view aText, double& aValue);
// Raises EConvertError for a text that is no number.
double StrToFloatInvariant(std::string_view aText);
double StrToFloatDefInvariant(std::string_view aText, double aDefault);

}  // namespace quillane
