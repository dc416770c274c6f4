// Small value types of the run-time layer: integer and single-precision
// points and rectangles, ARGB colours and byte arrays.
#pragma once

#include <cstdint>
#include <vector>

namespace quillane {

using TBytes = std::vector<uint8_t>;

// $AARRGGBB: alpha in the high byte, blue in the low byte.
using TAlphaColor = uint32_t;

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TPointF {
  float X = 0;
  float Y = 0;
  bool operator==(const TPointF&) const = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// A rectangle of single-precision canvas coordinates.
struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  bool operator==(const TRectF&) const = default;
};

}  // namespace quillane
