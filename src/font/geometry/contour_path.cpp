// SVG path data of a contour.
#include <string>

#include "font/geometry/contour.h"
#include "font/primitives/geometry.h"

namespace quillane {

namespace {

// Appends a number; a blank goes before it when asked, unless the text
// starts with a minus sign.
void AppendNumber(std::string& aPath, int64_t aValue, bool aBlank) {
  if (aBlank && aValue >= 0) aPath += ' ';
  aPath += std::to_string(aValue);
}

}  // namespace

void TContour::PathSegmentProc(const TContourSegment& aSegment, TContourIterationPath& aData, bool& /*Abort*/) const {
  // Coordinates are rounded (halves to even) before use.
  const TPoint start = aSegment.fPoint1.AsPoint();
  std::string& path = aData.Path;
  if (aSegment.fIsFirst) {
    path += 'M';
    AppendNumber(path, start.X, false);
    AppendNumber(path, start.Y, true);
  }

  char command = 0;
  int32_t pointCount = 0;
  switch (aSegment.SegmentType) {
    case stLine:
      command = 'l';
      pointCount = 1;
      break;
    case stQuadratic:
      command = 'q';
      pointCount = 2;
      break;
    case stCubic:
      command = 'c';
      pointCount = 3;
      break;
    default:
      break;
  }
  if (pointCount > 0) {
    // A command repeated from the previous segment leaves out its letter.
    const bool repeated = aSegment.SegmentType == aData.PreviousSegmentType;
    if (!repeated) path += command;
    const TCoordinatePoint* points[] = {&aSegment.fPoint2, &aSegment.fPoint3, &aSegment.fPoint4};
    for (int32_t i = 0; i < pointCount; ++i) {
      const TPoint p = points[i]->AsPoint();
      AppendNumber(path, int64_t{p.X} - start.X, i > 0 || repeated);
      AppendNumber(path, int64_t{p.Y} - start.Y, true);
    }
  }

  if (aSegment.fIsLast && fClosed) path += " z";
  aData.PreviousSegmentType = aSegment.SegmentType;
}

std::string TContour::ToPath(bool aSingleLine) const {
  TContourIterationPath state;
  state.RoundFloats = true;
  state.Closed = !aSingleLine || fClosed;
  IterateSegments(
      [this](const TContourSegment& aSegment, TContourIterationPath& aData, bool& Abort) {
        PathSegmentProc(aSegment, aData, Abort);
      },
      state);
  return state.Path;
}

}  // namespace quillane
