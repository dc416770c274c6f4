// Where a glyph lands on a canvas, and how its elements become path data.
//
// TOutlinePositionScaleTransformData places a glyph: the design-space layer
// whose outlines are drawn, the canvas point of the glyph origin and the
// canvas units per font unit. Its Matrix maps a font point (x, y) to
// (Origin.X + Scale x, Origin.Y - Scale y): font y grows upwards, canvas y
// downwards.
//
// The elements add themselves to two path sinks (path_sink.h) with
// AddToPath (TOutlineElement, TOutlineElements): closed contours, and open
// ones when the options' OpenContourMode is ocmClose, go to the closed sink
// and end with ClosePath; the other open contours go to the open sink, also
// under ocmExclude (not drawing them is the painter's part). Every point
// passes through TransformToPointF: mapped and rounded to whole canvas units
// like every TransformPoint, then narrowed to single precision.
// Quadratic contours are traced backwards from their last point, which
// reverses their direction on the canvas, cubic ones forwards: a painter
// that fills with the non-zero rule relies on the contours' directions.
// A component draws the points a decomposed copy of its glyph at the list's
// base layer would hold, transformed by its member (reversed with
// OppositeDirection); they are traced straight from the glyph and from its
// own components (TOutlineBase::VisitSimpleContours), without a copy.
#pragma once

#include "font/primitives/font_records.h"
#include "font/primitives/geometry.h"
#include "rtl/types.h"

namespace quillane {

class TBaseLayer;

struct TOutlinePositionScaleTransformData {
  TBaseLayer* Layer = nullptr;
  TPointF Origin;
  double Scale = 0;

  // The identity, then a translation by Origin, then a scale by
  // (Scale, -Scale).
  TCM Matrix() const;
};

// aPoint mapped by aMatrix (TransformPoint: rounded to whole numbers, halves
// to even), both coordinates narrowed to float.
inline TPointF TransformToPointF(const TCoordinatePoint& aPoint, const TCM& aMatrix) {
  return TransformPoint(aMatrix, aPoint).AsPointF();
}

}  // namespace quillane
