// An 'avar' table (version 1.0 header, then one segment map per axis) read
// into axes of fixed ranges, then the maps used and written again.
#include <iterator>

#include "font/primitives/big_endian_stream.h"
#include "font/variation/variation_axis.h"
#include "fuzz_support.h"

namespace {

struct TRange {
  const char* Tag;
  double Min, Def, Max;
};
// A weight axis, an axis with its default at the minimum (a side of no
// width), and a narrow one with fractional values.
constexpr TRange kRanges[] = {{"wght", 100, 400, 900}, {"wdth", 100, 100, 200}, {"opsz", 8, 9.5, 12}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  try {
    TBytesStream stream = fuzz::InputStream(aData, aSize);
    ReadUInt16BE(stream);  // major version
    ReadUInt16BE(stream);  // minor version
    ReadUInt16BE(stream);  // reserved
    const uint16_t axisCount = ReadUInt16BE(stream);
    for (size_t i = 0; i < axisCount && i < std::size(kRanges); ++i) {
      TVariationAxis axis;
      axis.InitByTag(kRanges[i].Tag);
      axis.minValue = kRanges[i].Min;
      axis.defaultValue = kRanges[i].Def;
      axis.maxValue = kRanges[i].Max;
      axis.LoadValueMapsFromStream(stream);
      for (double value : {axis.minValue, axis.defaultValue, axis.maxValue, 0.0, 1e6}) {
        axis.UserToNormalized(value);
        axis.NormalizedToUserRounded(axis.UserToNormalized(value));
      }
      axis.MappingsString();
      TMemoryStream saved;
      axis.SaveValueMapsToStream(saved);
      axis.SubSet(axis.minValue, axis.defaultValue, (axis.defaultValue + axis.maxValue) / 2);
      axis.AxisValueMaps.Optimize();
    }
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
