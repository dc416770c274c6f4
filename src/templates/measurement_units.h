// The units in which the page margins of printed templates are shown and
// edited: 0 inches, 1 centimetres, 2 millimetres; any other value is unknown.
#pragma once

#include <cstdint>
#include <string>

namespace quillane {

inline constexpr int32_t kUnitInches = 0;
inline constexpr int32_t kUnitCentimeters = 1;
inline constexpr int32_t kUnitMillimeters = 2;

// "in", "cm", "mm", or "?" for an unknown unit.
std::string MeasurementUnitName(int32_t aUnit);
// The step of an edit field: 1.0 for millimetres, 0.1 otherwise.
double MeasurementUnitStep(int32_t aUnit);
// The decimals of an edit field: 1 for millimetres, 2 otherwise.
int32_t MeasurementUnitDecimals(int32_t aUnit);
// aValue in unit aFrom expressed in unit aTo; unchanged when either unit is unknown.
double ConvertMeasurement(double aValue, int32_t aFrom, int32_t aTo);

}  // namespace quillane
