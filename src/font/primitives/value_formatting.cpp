/*
 * Turns integers and floating-point values into text and back. The integer functions consult one
 * process-wide display mode, so a text should be read in the mode it was written in: "41" is 65 in
 * mode 3 but 41 in mode 0. The floating-point functions ignore that mode and differ only in the
 * format settings they pass on.
 */
#include "font/primitives/value_formatting.h"

#include <atomic>

#include "rtl/sysutils.h"

namespace quillane {

namespace {

// Accessed with relaxed ordering: the mode is a single independent value and publishes no other
// data.
std::atomic<uint8_t> gDisplayMode{1};

}  // namespace

uint8_t ValueDisplayMode() { return gDisplayMode.load(std::memory_order_relaxed); }
void SetValueDisplayMode(uint8_t aMode) { gDisplayMode.store(aMode, std::memory_order_relaxed); }

bool IsHexDisplay() { return ValueDisplayMode() != 0; }

std::string HexPrefix() {
  switch (ValueDisplayMode()) {
    case 1: return "$";
    case 2: return "0x";
    default: return {};
  }
}

std::string ValueToText(int32_t aValue) {
  if (!IsHexDisplay()) return std::to_string(aValue);
  // In mode 1, 255 gives "$FF", 256 gives "$0100" and -1 gives "$FFFFFFFF".
  return HexPrefix() + IntToHex(static_cast<uint32_t>(aValue), aValue >= 256 || aValue < 0 ? 4 : 2);
}

std::string RangeToText(int32_t aFirst, int32_t aLast) {
  if (aFirst < aLast) return ValueToText(aFirst) + "-" + ValueToText(aLast);
  return ValueToText(aFirst);
}

std::string NonNegativeToText(int32_t aValue) { return aValue < 0 ? std::string() : std::to_string(aValue); }

int32_t TextToValue(std::string_view aText) {
  std::string text = Trim(aText);
  if (ValueDisplayMode() == 3 && !text.starts_with("$") && !text.starts_with("0x")) text.insert(0, "$");
  int32_t value = 0;
  // The result -1 is ambiguous, since the text "-1" gives it too.
  return TryStrToInt(text, value) ? value : -1;
}

TFormatSettings InvariantFormatSettings() {
  // Initialised at the first call and kept, so later changes to the user's settings do not reach
  // the invariant ones.
  static const TFormatSettings kInvariant = [] {
    TFormatSettings fs = UserFormatSettings();
    fs.DecimalSeparator = '.';
    return fs;
  }();
  return kInvariant;
}

std::string FloatToInvariantText(double aValue) {
  return FormatFloat("0.##########", aValue, InvariantFormatSettings());
}

std::string FloatToDisplayText(double aValue, bool aPrecise) {
  return FormatFloat(aPrecise ? "0.#####" : "0.##", aValue, UserFormatSettings());
}

bool TryTextToFloat(std::string_view aText, double& aValue) {
  return TryStrToFloat(aText, aValue, UserFormatSettings());
}

bool TryStrToFloatInvariant(std::string_view aText, double& aValue) {
  return TryStrToFloat(aText, aValue, InvariantFormatSettings());
}

double StrToFloatInvariant(std::string_view aText) { return StrToFloat(aText, InvariantFormatSettings()); }

double StrToFloatDefInvariant(std::string_view aText, double aDefault) {
  return StrToFloatDef(aText, aDefault, InvariantFormatSettings());
}

}  // namespace quillane
