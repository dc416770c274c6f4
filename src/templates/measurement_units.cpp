/*
 * Names the margin units, gives their edit-field settings and converts values between them,
 * without keeping state or rejecting an unknown unit.
 */
#include "templates/measurement_units.h"

namespace quillane {

namespace {

// Relies on the unit constants being consecutive, 0 to 2; a unit numbered outside them would pass
// through conversion unchanged.
bool KnownUnit(int32_t aUnit) { return aUnit >= kUnitInches && aUnit <= kUnitMillimeters; }

}  // namespace

std::string MeasurementUnitName(int32_t aUnit) {
  switch (aUnit) {
    case kUnitInches: return "in";
    case kUnitCentimeters: return "cm";
    case kUnitMillimeters: return "mm";
    default: return "?";
  }
}

double MeasurementUnitStep(int32_t aUnit) { return aUnit == kUnitMillimeters ? 1.0 : 0.1; }

int32_t MeasurementUnitDecimals(int32_t aUnit) { return aUnit == kUnitMillimeters ? 1 : 2; }

double ConvertMeasurement(double aValue, int32_t aFrom, int32_t aTo) {
  // Past this check the units are known and differ, so each case below has just two targets left.
  if (!KnownUnit(aFrom) || !KnownUnit(aTo) || aFrom == aTo) return aValue;
  // The exact factors, each applied once, so that 25.4 mm is exactly 1 inch.
  switch (aFrom) {
    case kUnitInches: return aTo == kUnitCentimeters ? aValue * 2.54 : aValue * 25.4;
    case kUnitCentimeters: return aTo == kUnitInches ? aValue / 2.54 : aValue * 10;
    // Only millimetres get here: 50 mm to centimetres gives 50 / 10 = 5.
    default: return aTo == kUnitInches ? aValue / 25.4 : aValue / 10;
  }
}

}  // namespace quillane
