// The design axes of a project and, after them, its masters (which are read
// against those axes), then what the project does with them: coordinates,
// tuples, names and both written again.
#include <cmath>

#include "font/variation/font_masters.h"
#include "font/variation/variation_axes.h"
#include "fuzz_support.h"

// Reads axes and then masters from one stream, so the masters start where the axes ended. A
// refused axis block ends the run, while accepted axes must hold only finite numbers before
// anything is calculated from them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  TBytesStream stream = fuzz::InputStream(aData, aSize);
  TVariationAxes axes;
  try {
    axes.LoadFromProjectStream(stream);
  } catch (const Exception& e) {
    fuzz::Refused(e);
    return 0;
  }
  // Checked before the calculations below, so a NaN or infinity is reported as accepted by the
  // reader and not as a later failure.
  for (int32_t i = 0; i < axes.Count(); ++i) {
    const TVariationAxis& axis = axes.Items(i);
    fuzz::Require(std::isfinite(axis.minValue) && std::isfinite(axis.defaultValue) && std::isfinite(axis.maxValue),
                  "an axis value that is not a finite number");
    for (int32_t k = 0; k < axis.AxisValueMaps.Count(); ++k) {
      const TAxisValueMap& map = axis.AxisValueMaps.Get(k);
      fuzz::Require(std::isfinite(map.fromCoordinate) && std::isfinite(map.toCoordinate),
                    "an axis map that is not a finite number");
    }
  }
  try {
    TVarCoordinates coordinates;
    axes.DefaultCoordinates(coordinates);
    TVarTuple tuple;
    axes.SetTuple(tuple, coordinates);
    axes.DisplayName(tuple);
    axes.CalcCombinedProperties();
    TMemoryStream saved;
    axes.SaveToProjectStream(saved);

    TFontMasters masters(&axes);
    // The stream is not rewound: its position after the axes is where the masters begin. Their
    // saved form likewise follows the axes in the output.
    masters.LoadFromProjectStream(stream);
    for (int32_t i = 0; i < masters.Count(); ++i) axes.DisplayName(masters.Items(i));
    masters.CalcCombinedProperties();
    masters.SaveToProjectStream(saved);
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
