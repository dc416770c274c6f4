// The stored forms of glyph outlines and their contour streams, then the SVG
// path, which orders the contours by nesting (curve crossings and
// point-in-contour tests on whatever coordinates were read).
//
// The first byte picks the form (its low two bits) and the version (the rest):
//   0  the export copy (PreciseLoadFromStreamEx, current version 9)
//   1  its older forms, versions 1 to 8
//   2  the project form, versions 1 to 5
//   3  the universal form
#include <cmath>

#include "font/geometry/outline_contours.h"
#include "font/glyph/outline_base.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  using namespace quillane;
  if (aSize == 0) return 0;
  const uint8_t selector = aData[0];
  TBytesStream stream = fuzz::InputStream(aData + 1, aSize - 1);
  TOutlineBase outline(nullptr);
  try {
    switch (selector & 3) {
      case 0: outline.PreciseLoadFromStreamEx(stream, 9); break;
      case 1: outline.PreciseLoadFromStreamEx(stream, 1 + (selector >> 2) % 8); break;
      case 2: outline.LoadFromProjectStream(stream, 1 + (selector >> 2) % 5); break;
      default: outline.LoadFromUniversalStream(stream, 1); break;
    }
  } catch (const Exception& e) {
    fuzz::Refused(e);
    return 0;
  }
  for (const TContour* contour : outline.Elements().OutlineContours()) {
    fuzz::Require(contour->BezierCurve() == bcQuadraticTTF || contour->BezierCurve() == bcCubicCFF,
                  "a contour of an unknown curve kind");
    for (int32_t i = 0; i < contour->Count(); ++i) {
      const TCoordinatePoint& p = contour->Get(i)->Coordinate;
      fuzz::Require(std::isfinite(p.X) && std::isfinite(p.Y), "a point that is not a finite number");
    }
  }
  try {
    outline.ToPath(false, "");
  } catch (const Exception& e) {
    fuzz::Refused(e);
  }
  return 0;
}
