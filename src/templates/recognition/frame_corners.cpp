#include "templates/recognition/frame_corners.h"

#include <algorithm>
#include <cmath>

#include "font/geometry/intersecting.h"
#include "rtl/format.h"
#include "rtl/types.h"

namespace quillane {

namespace {

constexpr double kCornerDegreesPerRadian = 57.29577951308232;

TCoordinatePoint CornerPoint(const TCornerHit& aCorner) {
  return {static_cast<double>(aCorner.X), static_cast<double>(aCorner.Y)};
}

TCoordinatePoint Along(const TCoordinatePoint& aFrom, const TCoordinatePoint& aTo, double aT) {
  return {aFrom.X + (aTo.X - aFrom.X) * aT, aFrom.Y + (aTo.Y - aFrom.Y) * aT};
}

double EdgeDegrees(const TCornerHit& aFrom, const TCornerHit& aTo) {
  return IntPointAngle(TPoint{aFrom.X, aFrom.Y}, TPoint{aTo.X, aTo.Y}) * kCornerDegreesPerRadian;
}

TCornerHit RoundedCorner(const TCoordinatePoint& aPoint) {
  return {true, RoundToInt(aPoint.X), RoundToInt(aPoint.Y)};
}

// The grid's pixels are white or black, and the outer colour is one more:
// each is dark or not once for the threshold, and a row's window inside the
// grid is counted by its white bits.
int64_t CountBlackAround(const TBlackAndWhiteGrid& aGrid, int64_t aX, int64_t aY, int32_t aRadius,
                         int32_t aThreshold) {
  if (aRadius < 0) return 0;
  const bool whiteDark = Luminance(clWhite32) < aThreshold;
  const bool blackDark = Luminance(clBlack32) < aThreshold;
  const bool outerDark = Luminance(aGrid.OuterColor()) < aThreshold;
  const int64_t side = 2 * int64_t{aRadius} + 1;
  const int64_t top = std::max<int64_t>(aY - aRadius, 0);
  const int64_t bottom = std::min<int64_t>(aY + aRadius, int64_t{aGrid.Height()} - 1);
  const int64_t left = std::max<int64_t>(aX - aRadius, 0);
  const int64_t right = std::min<int64_t>(aX + aRadius, int64_t{aGrid.Width()} - 1);
  const int64_t rowsInside = std::max<int64_t>(bottom - top + 1, 0);
  const int64_t columnsInside = std::max<int64_t>(right - left + 1, 0);
  int64_t count = outerDark ? side * side - rowsInside * columnsInside : 0;
  if (columnsInside == 0 || (!whiteDark && !blackDark)) return count;
  for (int64_t y = top; y <= bottom; ++y) {
    const int64_t white = aGrid.CountWhiteInRow(static_cast<int32_t>(y), static_cast<int32_t>(left),
                                                static_cast<int32_t>(right));
    if (whiteDark) count += white;
    if (blackDark) count += columnsInside - white;
  }
  return count;
}

// The walk below with one-pixel windows where only black pixels are dark
// (not white, not the outer colour): its hit is the first black pixel of
// the nearest diagonal that has one, a diagonal counted from the kind's
// corner (pixels across from its side plus rows down from its edge) and
// walked from the grid's top or bottom edge, so of one diagonal the pixel
// fewest rows down. The rows are read a word at a time, each only as far
// as a pixel could still beat the best so far.
TCornerHit FirstBlackOnCornerDiagonals(TFrameCornerKind aKind, const TBlackAndWhiteGrid& aGrid, int64_t aMaxDiagonal) {
  const bool fromRight = aKind == TFrameCornerKind::TopRight || aKind == TFrameCornerKind::BottomRight;
  const bool fromBottom = aKind == TFrameCornerKind::BottomLeft || aKind == TFrameCornerKind::BottomRight;
  const int64_t width = aGrid.Width();
  const int64_t height = aGrid.Height();
  int64_t bestDiagonal = aMaxDiagonal + 1;
  TCornerHit best;
  for (int64_t down = 0; down < height && down < bestDiagonal; ++down) {
    const auto y = static_cast<int32_t>(fromBottom ? height - 1 - down : down);
    const int64_t reach = std::min(bestDiagonal - 1 - down, width - 1);
    const int32_t across = aGrid.FirstBlackFromSide(y, static_cast<int32_t>(reach), fromRight);
    if (across < 0) continue;
    bestDiagonal = across + down;
    best = {true, static_cast<int32_t>(fromRight ? width - 1 - across : across), y};
  }
  return best;
}

}  // namespace

int64_t WindowArea(int32_t aRadius) {
  const int64_t side = 2 * int64_t{aRadius} + 1;
  return side * side;
}

int64_t CountBlackInWindow(const TBlackAndWhiteGrid& aGrid, int32_t aX, int32_t aY, int32_t aRadius,
                           int32_t aThreshold) {
  return CountBlackAround(aGrid, aX, aY, aRadius, aThreshold);
}

TCornerHit FindCornerOnDiagonals(TFrameCornerKind aKind, const TBlackAndWhiteGrid& aGrid, int32_t aRadius,
                                 int32_t aDepth, int32_t aThreshold) {
  // Walked in 64 bits: a diagonal may run far outside the grid.
  const int64_t lastX = int64_t{aGrid.Width()} - 1;
  const int64_t lastY = int64_t{aGrid.Height()} - 1;
  const double hitCount = 0.8 * static_cast<double>(WindowArea(aRadius));
  int64_t d = 0;
  int64_t x = 0;
  int64_t y = 0;
  switch (aKind) {
    case TFrameCornerKind::TopLeft: break;
    case TFrameCornerKind::BottomLeft: y = lastY; break;
    case TFrameCornerKind::TopRight: x = lastX; break;
    case TFrameCornerKind::BottomRight:
      x = lastX;
      y = lastY;
      break;
    default: return TCornerHit{};
  }

  TCornerHit result;
  int64_t hitDiagonal = -1;
  int64_t keptCount = 0;
  // A window of one pixel inside the grid is its bit.
  const int64_t whiteDark = Luminance(clWhite32) < aThreshold;
  const int64_t blackDark = Luminance(clBlack32) < aThreshold;
  if (aRadius == 0 && blackDark && !whiteDark && Luminance(aGrid.OuterColor()) >= aThreshold && lastX >= 0 &&
      lastY >= 0 && aKind >= TFrameCornerKind::TopLeft && aKind <= TFrameCornerKind::BottomRight) {
    // The walk visits diagonals 0 to aDepth (diagonal 0, the corner pixel
    // alone, also below a depth of 0).
    return FirstBlackOnCornerDiagonals(aKind, aGrid, std::max<int64_t>(aDepth, 0));
  }
  do {
    const int64_t count =
        aRadius == 0 && x >= 0 && y >= 0 && x <= lastX && y <= lastY
            ? (aGrid.IsWhite(static_cast<int32_t>(x), static_cast<int32_t>(y)) ? whiteDark : blackDark)
            : CountBlackAround(aGrid, x, y, aRadius, aThreshold);
    if (static_cast<double>(count) > hitCount) {
      // Of the hits on the first diagonal that has any, the darkest window
      // wins; of equal ones the first met.
      if (!result.Found || count > keptCount) {
        result = {true, static_cast<int32_t>(x), static_cast<int32_t>(y)};
        keptCount = count;
        if (hitDiagonal < 0) hitDiagonal = d;
      }
    }
    // Along the diagonal towards the inner side, or on to the next one. A
    // diagonal longer than the grid runs partly outside it, where the outer
    // colour is read.
    switch (aKind) {
      case TFrameCornerKind::TopLeft:
        if (x > 0) {
          --x;
          ++y;
        } else {
          ++d;
          x = d;
          y = 0;
        }
        break;
      case TFrameCornerKind::BottomLeft:
        if (x > 0) {
          --x;
          --y;
        } else {
          ++d;
          x = d;
          y = lastY;
        }
        break;
      case TFrameCornerKind::TopRight:
        if (x < lastX) {
          ++x;
          ++y;
        } else {
          ++d;
          x = lastX - d;
          y = 0;
        }
        break;
      case TFrameCornerKind::BottomRight:
        if (x < lastX) {
          ++x;
          --y;
        } else {
          ++d;
          x = lastX - d;
          y = lastY;
        }
        break;
    }
  } while ((!result.Found || d == hitDiagonal) && d <= aDepth);
  return result;
}

TTemplateFrame FindFrameCorners(IPageRecognitionWorker* aWorker, TBlackAndWhiteGrid& aGrid, double aHeaderFraction,
                                int32_t aThreshold) {
  TTemplateFrame frame;
  // A new grid's outer colour is 0, which reads as black: the diagonals that
  // run past the grid's edges would hit at once.
  aGrid.SetOuterColor(clWhite32);
  if (aGrid.Width() < 1 || aGrid.Height() < 1) return frame;

  const int32_t depth = RoundToInt(0.7 * std::max(aGrid.Width(), aGrid.Height()));
  frame.TopLeft = FindCornerOnDiagonals(TFrameCornerKind::TopLeft, aGrid, 0, depth, aThreshold);
  frame.BottomLeft = FindCornerOnDiagonals(TFrameCornerKind::BottomLeft, aGrid, 0, depth, aThreshold);
  frame.TopRight = FindCornerOnDiagonals(TFrameCornerKind::TopRight, aGrid, 0, depth, aThreshold);
  frame.BottomRight = FindCornerOnDiagonals(TFrameCornerKind::BottomRight, aGrid, 0, depth, aThreshold);
  if (!frame.TopLeft.Found || !frame.BottomLeft.Found || !frame.TopRight.Found || !frame.BottomRight.Found) {
    return frame;
  }

  // The direction of every edge; the top and bottom ones turned by 90 degrees
  // so that all four agree for any rotated rectangle.
  const double left = EdgeDegrees(frame.TopLeft, frame.BottomLeft);
  const double right = EdgeDegrees(frame.TopRight, frame.BottomRight);
  const double top = EdgeDegrees(frame.TopLeft, frame.TopRight) - 90;
  const double bottom = EdgeDegrees(frame.BottomLeft, frame.BottomRight) - 90;
  const double mean = (left + right + top + bottom) / 4;
  frame.Deviation = std::max({std::abs(mean - top), std::abs(mean - bottom), std::abs(mean - right),
                              std::abs(mean - left)});

  // The cell grid below the header band, 0.1 % inside the frame's sides; all
  // four are mapped on the frame's corners before any corner is replaced.
  TCoordinatePoint a;
  TCoordinatePoint b;
  TCoordinatePoint c;
  TCoordinatePoint d;
  if (!MapTemplatePoint(aWorker, frame, 0.001, aHeaderFraction, a) ||
      !MapTemplatePoint(aWorker, frame, 0.999, aHeaderFraction, b) ||
      !MapTemplatePoint(aWorker, frame, 0.001, 1.0, c) || !MapTemplatePoint(aWorker, frame, 0.999, 1.0, d)) {
    // The error has been reported; a frame whose cell grid has no corners
    // must not pass for a found one.
    return frame;
  }
  frame.TopLeft = RoundedCorner(a);
  frame.TopRight = RoundedCorner(b);
  frame.BottomLeft = RoundedCorner(c);
  frame.BottomRight = RoundedCorner(d);
  frame.Found = true;
  return frame;
}

bool MapTemplatePoint(IPageRecognitionWorker* aWorker, const TTemplateFrame& aFrame, double aU, double aV,
                      TCoordinatePoint& aPoint) {
  const TCoordinatePoint topLeft = CornerPoint(aFrame.TopLeft);
  const TCoordinatePoint topRight = CornerPoint(aFrame.TopRight);
  const TCoordinatePoint bottomLeft = CornerPoint(aFrame.BottomLeft);
  const TCoordinatePoint bottomRight = CornerPoint(aFrame.BottomRight);
  const TLineDouble atHeight{Along(topLeft, bottomLeft, aV), Along(topRight, bottomRight, aV)};
  const TLineDouble atWidth{Along(topLeft, topRight, aU), Along(bottomLeft, bottomRight, aU)};
  TCoordinatePoint cross;
  bool sameLine = false;
  // Lines that coincide, or a line of no length, have no single crossing.
  if (TIntersecting::IntersectingFullLines(atHeight, atWidth, cross, sameLine) && !sameLine &&
      std::isfinite(cross.X) && std::isfinite(cross.Y)) {
    aPoint = cross;
    return true;
  }
  if (aWorker == nullptr) {
    throw ETemplateRecognitionError(kErrorTemplatePointNotMapped, -1, TemplatePointNotMappedMessage(-1, 1));
  }
  const int32_t page = aWorker->WorkerPageIndex();
  aWorker->WorkerReportError(kErrorTemplatePointNotMapped, page,
                             TemplatePointNotMappedMessage(page, aWorker->WorkerPageCount()));
  return false;
}

TCoordinatePoint MapTemplatePoint(const TTemplateFrame& aFrame, double aU, double aV) {
  TCoordinatePoint point;
  MapTemplatePoint(nullptr, aFrame, aU, aV, point);
  return point;
}

std::string TemplatePointNotMappedMessage(int32_t aPage, int32_t aPageCount) {
  if (aPageCount <= 1) return "Unable to process the template. Please make sure it is valid.";
  return Format("Unable to process template page %d. Please make sure it is valid.", {aPage});
}

}  // namespace quillane
