// The boolean operations checked against an independent judge: the test's
// own winding numbers of the inputs decide, at every pixel centre away
// from the input outlines, whether the result must cover the pixel, and
// FreeType's monochrome non-zero raster of the result must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contour_test_support.h"
#include "font/geometry/contour_boolean.h"
#include "rtl/exception.h"
#include "support/freetype_raster.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::MakeContour;
using testing_support::P;

// A pixel is half a unit wide, so the centres fall a quarter unit either side of the half units.
// Straight horizontal or vertical outlines on whole coordinates therefore never run through a
// centre.
constexpr double kPixelsPerUnit = 2;
// This is one and a half pixels. It absorbs the rounding of points to 1/64 pixel and the raster's
// own choice for pixels on an outline, neither of which says anything about the boolean operation.
constexpr double kClearance = 0.75;  // units from every input edge
// Together with the control polygon's length this sets the number of pieces, so a straight side of
// 100 units becomes about 2500 edges. A smaller value slows Windings in proportion.
constexpr double kChord = 0.04;      // the flattening's longest chord

using TShape = std::vector<std::unique_ptr<TContour>>;

// ---- shapes (clockwise with Y up)

std::unique_ptr<TContour> Polygon(const std::vector<TCoordinatePoint>& aPoints, TBezierCurve aCurve) {
  // Every point goes in as an on-curve node and in the given order, so the caller's order alone
  // decides the direction of the ring.
  std::vector<P> points;
  for (const TCoordinatePoint& p : aPoints) points.push_back({p.X, p.Y, true});
  return MakeContour(aCurve, points);
}

std::unique_ptr<TContour> Rect(double x0, double y0, double x1, double y1, TBezierCurve aCurve) {
  // The ring goes up the left side first, which is clockwise only while x0 < x1 and y0 < y1.
  // Swapping one pair would reverse it and turn its winding from +1 to -1.
  return Polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, aCurve);
}

// A bar of width w from a to b.
std::unique_ptr<TContour> Bar(TCoordinatePoint a, TCoordinatePoint b, double w, TBezierCurve aCurve) {
  const double length = std::hypot(b.X - a.X, b.Y - a.Y);
  // (nx, ny) is the direction turned a quarter to the left and scaled to half the width. From (0,
  // 0) to (100, 100) with width 20 it is about (-7.07, 7.07). The ends a and b must differ, since
  // the length is a divisor.
  const double nx = -(b.Y - a.Y) / length * w / 2;
  const double ny = (b.X - a.X) / length * w / 2;
  // Left of the direction a -> b first, so the ring runs clockwise.
  return Polygon({{a.X + nx, a.Y + ny}, {b.X + nx, b.Y + ny}, {b.X - nx, b.Y - ny}, {a.X - nx, a.Y - ny}}, aCurve);
}

std::unique_ptr<TContour> Circle(double cx, double cy, double r, TBezierCurve aCurve) {
  std::vector<P> points;
  if (aCurve == bcQuadraticTTF) {
    // Eight controls, the nodes implied between them.
    const double rc = r / std::cos(M_PI / 8);
    // The controls start at 67.5 degrees and step 45 degrees clockwise. Two neighbours are 22.5
    // degrees off their midpoint, which lies at rc * cos(22.5 degrees) = r, so the implied nodes
    // are exactly on the circle. For r = 80, rc is about 86.59.
    for (int k = 0; k < 8; ++k) {
      const double a = M_PI / 2 - M_PI / 8 - k * M_PI / 4;
      points.push_back({cx + rc * std::cos(a), cy + rc * std::sin(a), false});
    }
  } else {
    // This is the usual handle length, 4/3 * (sqrt(2) - 1) of the radius, with which a cubic
    // quarter arc meets the circle at its middle too. The points run clockwise from the top, like
    // the other shapes.
    const double c = 0.5522847498 * r;
    points = {{cx, cy + r, true},  {cx + c, cy + r, false}, {cx + r, cy + c, false}, {cx + r, cy, true},
              {cx + r, cy - c, false}, {cx + c, cy - r, false}, {cx, cy - r, true},  {cx - c, cy - r, false},
              {cx - r, cy - c, false}, {cx - r, cy, true},     {cx - r, cy + c, false}, {cx - c, cy + r, false}};
  }
  return MakeContour(aCurve, points);
}

// Makers are passed instead of finished contours because the elements of an initializer_list are
// const, and a unique_ptr cannot be moved out of one.
TShape Shape(std::initializer_list<std::function<std::unique_ptr<TContour>()>> aMakers) {
  TShape shape;
  for (const auto& make : aMakers) shape.push_back(make());
  return shape;
}

// ---- the test's own geometry

struct TEdge {
  TCoordinatePoint A;
  TCoordinatePoint B;
};

// Appends the curve aAt as a chain of edges at equal steps of the parameter. The control polygon
// is at least as long as its Bezier curve, so its length gives enough pieces without measuring the
// curve itself.
void AddFlattened(std::vector<TEdge>& aEdges, const std::vector<TCoordinatePoint>& aControl,
                  const std::function<TCoordinatePoint(double)>& aAt) {
  double length = 0;
  for (size_t i = 1; i < aControl.size(); ++i)
    length += std::hypot(aControl[i].X - aControl[i - 1].X, aControl[i].Y - aControl[i - 1].Y);
  // The minimum of 1 keeps a segment of zero length from giving n = 0. It then yields a single
  // degenerate edge, which Windings skips as a crossing and DistanceToEdge treats as a point.
  const int n = std::max(1, static_cast<int>(std::ceil(length / kChord)));
  TCoordinatePoint previous = aAt(0);
  for (int i = 1; i <= n; ++i) {
    const TCoordinatePoint next = aAt(static_cast<double>(i) / n);
    aEdges.push_back({previous, next});
    // The next edge starts at exactly the value where this one ended. The crossing test in
    // Windings relies on that: with a gap, a row could slip between two edges and lose a crossing.
    previous = next;
  }
}

std::vector<TEdge> Flatten(const std::vector<const TContour*>& aContours) {
  std::vector<TEdge> edges;
  for (const TContour* contour : aContours) {
    // The callback captures nothing from outside; the edges reach it through the extra argument
    // handed to IterateSegments. It leaves the bool reference untouched.
    contour->IterateSegments(
        [](const TContourSegment& s, std::vector<TEdge>& aEdges, bool&) {
          const TCoordinatePoint p1 = s.Point1();
          const TCoordinatePoint p2 = s.Point2();
          const TCoordinatePoint p3 = s.Point3();
          const TCoordinatePoint p4 = s.Point4();
          switch (s.SegmentType) {
            case stLine:
              AddFlattened(aEdges, {p1, p2}, [&](double t) {
                return TCoordinatePoint{p1.X + (p2.X - p1.X) * t, p1.Y + (p2.Y - p1.Y) * t};
              });
              break;
            case stQuadratic:
              AddFlattened(aEdges, {p1, p2, p3}, [&](double t) { return PointOnQuadratic(p1, p2, p3, t); });
              break;
            case stCubic:
              AddFlattened(aEdges, {p1, p2, p3, p4}, [&](double t) { return PointOnCubic(p1, p2, p3, p4, t); });
              break;
            // Any other segment type adds no edges and so has no part in the winding numbers.
            default:
              break;
          }
        },
        edges);
  }
  return edges;
}

// Left and Bottom are in units, Width and Height in pixels. Row 0 is the top row although Y points
// up, and Windings and Raster must both keep to that order because Check compares them index by
// index.
struct TGrid {
  double Left = 0;
  double Bottom = 0;
  int Width = 0;
  int Height = 0;
  TCoordinatePoint Centre(int col, int row) const {
    // For a square from 0 to 100 the grid has Bottom -4 and Height 216, so row 0 has its centres
    // at Y = -4 + 215.5 / 2 = 103.75 and row 215 at -3.75.
    return {Left + (col + 0.5) / kPixelsPerUnit, Bottom + (Height - row - 0.5) / kPixelsPerUnit};
  }
};

TGrid GridAround(const std::vector<TEdge>& aEdges) {
  // The start values are replaced by the first edge, so at least one edge is required, and
  // coordinates have to stay well within 1e9.
  double left = 1e9, bottom = 1e9, right = -1e9, top = -1e9;
  for (const TEdge& e : aEdges) {
    for (const TCoordinatePoint& p : {e.A, e.B}) {
      left = std::min(left, p.X);
      right = std::max(right, p.X);
      bottom = std::min(bottom, p.Y);
      top = std::max(top, p.Y);
    }
  }
  TGrid grid;
  // The margin of 4 units exceeds kClearance and leaves empty pixels all round, so stray coverage
  // just outside the shapes is seen as well. Rounding to whole units keeps the centres at their
  // quarter positions.
  grid.Left = std::floor(left) - 4;
  grid.Bottom = std::floor(bottom) - 4;
  grid.Width = static_cast<int>((std::ceil(right) + 4 - grid.Left) * kPixelsPerUnit);
  grid.Height = static_cast<int>((std::ceil(top) + 4 - grid.Bottom) * kPixelsPerUnit);
  return grid;
}

double DistanceToEdge(const TCoordinatePoint& p, const TEdge& e) {
  const double dx = e.B.X - e.A.X;
  const double dy = e.B.Y - e.A.Y;
  const double l2 = dx * dx + dy * dy;
  // A degenerate edge has no direction to project on; t = 0 then measures the distance to its
  // point A and avoids dividing by zero.
  double t = l2 > 0 ? ((p.X - e.A.X) * dx + (p.Y - e.A.Y) * dy) / l2 : 0;
  // Without the clamp the distance would be to the endless line through the edge, and pixels far
  // beyond its ends would count as close.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.X - (e.A.X + t * dx), p.Y - (e.A.Y + t * dy));
}

// The winding number of every pixel centre (row-major), and whether the
// centre lies clear of every edge.
struct TWindingMap {
  std::vector<int> Winding;
  // Starts out true for each pixel and is only ever switched off, so the order of the edges does
  // not matter.
  std::vector<bool> Clear;
};

TWindingMap Windings(const std::vector<TEdge>& aEdges, const TGrid& aGrid) {
  const size_t size = static_cast<size_t>(aGrid.Width) * static_cast<size_t>(aGrid.Height);
  TWindingMap map{std::vector<int>(size, 0), std::vector<bool>(size, true)};
  for (const TEdge& e : aEdges) {
    // The box is rounded outwards and only narrows the search; the exact distance decides
    // afterwards. Without it every edge would be measured against every pixel.
    const int c0 = static_cast<int>(std::floor((std::min(e.A.X, e.B.X) - kClearance - aGrid.Left) * kPixelsPerUnit));
    const int c1 = static_cast<int>(std::ceil((std::max(e.A.X, e.B.X) + kClearance - aGrid.Left) * kPixelsPerUnit));
    const double yTop = std::max(e.A.Y, e.B.Y) + kClearance;
    const double yBottom = std::min(e.A.Y, e.B.Y) - kClearance;
    // A higher Y means a smaller row, so the top of the box gives the first row. For a horizontal
    // edge at Y = 0 with Bottom -4 and Height 216 the rows are 206 to 210, of which 206 to 209
    // (0.75 down to -0.75) pass the distance test.
    const int r0 = static_cast<int>(std::floor(aGrid.Height - (yTop - aGrid.Bottom) * kPixelsPerUnit));
    const int r1 = static_cast<int>(std::ceil(aGrid.Height - (yBottom - aGrid.Bottom) * kPixelsPerUnit));
    for (int row = std::max(0, r0); row <= std::min(aGrid.Height - 1, r1); ++row)
      for (int col = std::max(0, c0); col <= std::min(aGrid.Width - 1, c1); ++col)
        if (DistanceToEdge(aGrid.Centre(col, row), e) <= kClearance)
          map.Clear[static_cast<size_t>(row) * static_cast<size_t>(aGrid.Width) + static_cast<size_t>(col)] = false;
  }
  // Each edge crosses the rows of the centres between its ends only (a
  // letter flattens to a few hundred thousand edges): it is looked at in
  // those rows, a row more on either side, each row with the same test.
  std::vector<std::vector<std::pair<double, int>>> rowCrossings(static_cast<size_t>(aGrid.Height));
  for (const TEdge& e : aEdges) {
    const double top = std::max(e.A.Y, e.B.Y);
    const double bottom = std::min(e.A.Y, e.B.Y);
    // This is Centre solved for the row, which is where the extra 0.5 comes from.
    const int r0 = static_cast<int>(std::floor(aGrid.Height - (top - aGrid.Bottom) * kPixelsPerUnit - 0.5)) - 1;
    const int r1 = static_cast<int>(std::ceil(aGrid.Height - (bottom - aGrid.Bottom) * kPixelsPerUnit - 0.5)) + 1;
    for (int row = std::max(0, r0); row <= std::min(aGrid.Height - 1, r1); ++row) {
      const double y = aGrid.Centre(0, row).Y;
      // An end exactly on the row counts as below it. A corner the outline passes through is thus
      // counted once, a peak twice or not at all, and a horizontal edge is skipped, which also
      // keeps the next division away from zero.
      if ((e.A.Y <= y) == (e.B.Y <= y)) continue;
      const double x = e.A.X + (y - e.A.Y) * (e.B.X - e.A.X) / (e.B.Y - e.A.Y);
      // Upward edges count +1 and downward ones -1, so the inside of a clockwise ring, entered
      // over its rising left side, has winding +1.
      rowCrossings[static_cast<size_t>(row)].push_back({x, e.B.Y > e.A.Y ? 1 : -1});
    }
  }
  // Sweeps each row from left to right, adding the crossings already passed. For squares at 0 and
  // (50, 50) the row at Y = 75.25 crosses at 0, 50, 100 and 150 with +1, +1, -1, -1, so the
  // winding runs 1, 2, 1, 0.
  for (int row = 0; row < aGrid.Height; ++row) {
    std::vector<std::pair<double, int>>& crossings = rowCrossings[static_cast<size_t>(row)];
    std::sort(crossings.begin(), crossings.end());
    size_t next = 0;
    int w = 0;
    for (int col = 0; col < aGrid.Width; ++col) {
      const double x = aGrid.Centre(col, row).X;
      while (next < crossings.size() && crossings[next].first < x) w += crossings[next++].second;
      map.Winding[static_cast<size_t>(row) * static_cast<size_t>(aGrid.Width) + static_cast<size_t>(col)] = w;
    }
  }
  return map;
}

// FreeType's monochrome non-zero raster of aContours on aGrid.
std::vector<bool> Raster(const TOutlineContours& aContours, const TGrid& aGrid) {
  testing_support::TFreeTypeOutline outline;
  for (const TContour* contour : aContours) {
    // An empty contour would repeat the previous end index, or give -1 as the first one, so it is
    // left out.
    if (contour->Count() == 0) continue;
    for (const TTrueTypePoint* p : *contour) {
      // FreeType takes whole numbers in 1/64 pixel, measured from the grid's corner. X = 0 with
      // Left = -4 becomes 4 * 2 * 64 = 512.
      outline.Points.push_back({std::lrint((p->Coordinate.X - aGrid.Left) * kPixelsPerUnit * 64),
                                std::lrint((p->Coordinate.Y - aGrid.Bottom) * kPixelsPerUnit * 64)});
      const char off = contour->BezierCurve() == bcQuadraticTTF ? FT_CURVE_TAG_CONIC : FT_CURVE_TAG_CUBIC;
      outline.Tags.push_back(p->OnCurve ? FT_CURVE_TAG_ON : off);
    }
    // The end is the index of the contour's last point, counted over the whole outline: two
    // rectangles give 3 and 7. It has to fit a short.
    outline.Ends.push_back(static_cast<short>(outline.Points.size() - 1));
  }
  return testing_support::FreeTypeMonoCoverage(std::move(outline), aGrid.Width, aGrid.Height);
}

// Translates a winding number into coverage. The absolute value matters for the bow-tie, whose
// left lobe winds -1 and right lobe +1: union and exclusion must cover both lobes, intersection
// neither.
bool Wanted(TMSIOperation aOperation, int w) {
  switch (aOperation) {
    case opUnion:
      return w != 0;
    case opIntersection:
      return std::abs(w) >= 2;
    default:
      return std::abs(w) == 1;
  }
}

const char* OperationName(TMSIOperation aOperation) {
  return aOperation == opUnion ? "union" : aOperation == opIntersection ? "intersection" : "exclusion";
}

// Runs the operation and compares; the text says what went wrong (empty
// when everything agrees).
std::string Check(const TShape& aShape, TMSIOperation aOperation) {
  // The judge measures the caller's contours while the operation gets duplicates, so nothing it
  // does to its source can influence the expected result.
  std::vector<const TContour*> inputs;
  TOutlineContours source;
  for (const auto& contour : aShape) {
    inputs.push_back(contour.get());
    source.AddDuplicateFrom(*contour);
  }
  const std::vector<TEdge> edges = Flatten(inputs);
  const TGrid grid = GridAround(edges);
  const TWindingMap map = Windings(edges, grid);
  // The shape must not be empty, because its first contour supplies the curve type. The second
  // argument is the time limit in milliseconds.
  TContourMSIManager manager(aShape.front()->BezierCurve(), 5000);
  // A thrown message is returned as text, so one failing case is reported and the remaining ones
  // still run.
  try {
    if (!manager.OverlapAdd(source, aOperation)) return "the operation answered false";
  } catch (const Exception& e) {
    return e.Message();
  }
  // The raster alone would not reveal this: with the non-zero rule a ring that crosses itself can
  // still cover the right pixels.
  for (const TContour* contour : manager.OutlineContours) {
    TCoordinateList crossings;
    if (contour->SelfIntersecting(crossings)) return "a result contour crosses itself";
  }
  const std::vector<bool> covered = Raster(manager.OutlineContours, grid);
  int wrong = 0;
  for (size_t i = 0; i < covered.size(); ++i)
    if (map.Clear[i] && covered[i] != Wanted(aOperation, map.Winding[i])) ++wrong;
  return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ";
}

// Make builds new contours on each call, since a TShape holds unique_ptrs and cannot be copied
// from a table.
struct TCase {
  std::string Name;
  std::function<TShape(TBezierCurve)> Make;
  bool Crossing;  // exclusion is judged only where the outlines cross
};

std::vector<TCase> Cases() {
  // The offsets are captured by value because the returned maker outlives this call. (30, 60)
  // gives an overlap of 70 by 40, (100, 0) only a common side and (100, 100) only a common corner.
  auto squares = [](double dx, double dy) {
    return [dx, dy](TBezierCurve c) {
      return Shape({[=] { return Rect(0, 0, 100, 100, c); }, [=] { return Rect(dx, dy, dx + 100, dy + 100, c); }});
    };
  };
  return {
      {"X of bars",
       [](TBezierCurve c) {
         return Shape({[=] { return Bar({0, 0}, {100, 100}, 20, c); }, [=] { return Bar({0, 100}, {100, 0}, 20, c); }});
       },
       true},
      {"+ of bars",
       [](TBezierCurve c) {
         return Shape({[=] { return Rect(0, 40, 100, 60, c); }, [=] { return Rect(40, 0, 60, 100, c); }});
       },
       true},
      {"T of bars",
       [](TBezierCurve c) {
         // The stem ends at 90, halfway into the crossbar, so the two overlap by 20 by 10 instead
         // of merely touching.
         return Shape({[=] { return Rect(0, 80, 100, 100, c); }, [=] { return Rect(40, 0, 60, 90, c); }});
       },
       true},
      {"squares at (50, 50)", squares(50, 50), true},
      {"squares at (30, 60)", squares(30, 60), true},
      {"squares at (60, 20)", squares(60, 20), true},
      {"squares sharing an edge", squares(100, 0), true},
      {"squares touching at a corner", squares(100, 100), true},
      {"nested squares",
       [](TBezierCurve c) {
         // Both rings are clockwise, so the inner square has winding 2: the union must be the
         // whole outer square and the intersection the inner one.
         return Shape({[=] { return Rect(0, 0, 300, 300, c); }, [=] { return Rect(100, 100, 200, 200, c); }});
       },
       false},
      {"bow-tie",
       [](TBezierCurve c) { return Shape({[=] { return Polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}}, c); }}); },
       true},
      {"circle crossed by a bar",
       [](TBezierCurve c) {
         return Shape({[=] { return Circle(100, 100, 80, c); }, [=] { return Rect(0, 90, 200, 110, c); }});
       },
       true},
  };
}

TEST(ContourBooleanFreeType, AgreesWithTheWindingNumbers) {
  for (const TCase& c : Cases()) {
    for (const TBezierCurve curve : {bcQuadraticTTF, bcCubicCFF}) {
      for (const TMSIOperation operation : {opUnion, opIntersection, opExclusion}) {
        // Only the nested squares are passed over here. The other ten cases run six times and that
        // one four times, 64 checks in all.
        if (operation == opExclusion && !c.Crossing) continue;
        EXPECT_EQ(Check(c.Make(curve), operation), "")
            << c.Name << (curve == bcQuadraticTTF ? ", quadratic, " : ", cubic, ") << OperationName(operation);
      }
    }
  }
}

// Two glyphs of DejaVu Sans in font units, the second moved by aDx.
TShape Letters(char a, char b, double aDx) {
  TShape shape;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // An empty shape is the sign that FreeType did not start or the font could not be opened;
  // HarderCases asserts against it before calling Check.
  if (FT_Init_FreeType(&library) != 0) return shape;
  if (FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) == 0) {
    for (const auto& [letter, dx] : {std::pair{a, 0.0}, std::pair{b, aDx}}) {
      // Without scaling the points come in font units, so aDx is in font units too. A glyph that
      // does not load is left out and the other one kept.
      if (FT_Load_Glyph(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(letter)),
                        FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        continue;
      const FT_Outline& outline = face->glyph->outline;
      // FreeType stores the index of each contour's last point, so a contour runs from first up to
      // and including contours[k], and the next starts one later.
      int first = 0;
      for (int k = 0; k < outline.n_contours; ++k) {
        auto contour = std::make_unique<TContour>(bcQuadraticTTF);
        for (int i = first; i <= outline.contours[k]; ++i) {
          contour->AddCopy(TTrueTypePoint(
              {static_cast<double>(outline.points[i].x) + dx, static_cast<double>(outline.points[i].y)},
              FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_ON));
        }
        first = outline.contours[k] + 1;
        shape.push_back(std::move(contour));
      }
    }
    // The face belongs to the library and is released before it. The library is released even when
    // the face did not open.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return shape;
}

TEST(ContourBooleanFreeType, HarderCases) {
  // These report what happens, count it and require every case to agree.
  std::vector<std::pair<std::string, TShape>> cases;
  for (const TBezierCurve curve : {bcQuadraticTTF, bcCubicCFF}) {
    const std::string kind = curve == bcQuadraticTTF ? " (quadratic)" : " (cubic)";
    // The centres are about 63.2 apart, between the difference (10) and the sum (150) of the
    // radii, so the circles cross at two points.
    cases.emplace_back("two circles" + kind, Shape({[=] { return Circle(100, 100, 80, curve); },
                                                    [=] { return Circle(160, 120, 70, curve); }}));
    // The centres are 100 apart and the radii add up to 100, so the circles meet only at (150,
    // 100).
    cases.emplace_back("tangent circles" + kind, Shape({[=] { return Circle(100, 100, 50, curve); },
                                                        [=] { return Circle(200, 100, 50, curve); }}));
    cases.emplace_back("square with a hole crossed by a bar" + kind,
                       Shape({[=] { return Rect(0, 0, 200, 200, curve); },
                              [=] {
                                auto hole = Rect(60, 60, 140, 140, curve);
                                // Reversed, the hole winds -1 and cancels the square's +1. The bar
                                // then has winding 1 across the hole and 2 where it crosses the
                                // solid part.
                                hole->ChangeDirection();
                                return hole;
                              },
                              [=] { return Rect(-20, 90, 220, 110, curve); }}));
  }
  cases.emplace_back("DejaVu Sans O and X overlapped", Letters('O', 'X', 500));
  int agreed = 0;
  int differed = 0;
  int failed = 0;
  for (const auto& [name, shape] : cases) {
    // Stops the test here, because Check reads the first contour of the shape.
    ASSERT_FALSE(shape.empty()) << name;
    for (const TMSIOperation operation : {opUnion, opIntersection, opExclusion}) {
      const std::string outcome = Check(shape, operation);
      // The outcomes are told apart by their words: a refusal contains "false", a self-crossing
      // "crosses" and a numbered exception "Error", while a pixel count has none of these.
      // Rewording Check's texts would move cases between the counters.
      const bool error = outcome.find("Error") != std::string::npos || outcome.find("false") != std::string::npos ||
                         outcome.find("crosses") != std::string::npos;
      if (outcome.empty()) {
        ++agreed;
      } else if (error) {
        ++failed;
      } else {
        ++differed;
      }
      std::cout << name << ", " << OperationName(operation) << ": " << (outcome.empty() ? "true" : outcome) << "\n";
    }
  }
  std::cout << "harder cases: " << agreed << " agree, " << differed << " differ, " << failed << " fail\n";
  RecordProperty("agree", agreed);
  RecordProperty("differ", differed);
  RecordProperty("fail", failed);
  // Every one of these cases now agrees with FreeType: a case that comes to
  // differ or fail is a regression, not a note.
  EXPECT_EQ(differed, 0);
  EXPECT_EQ(failed, 0);
  // Seven cases with three operations make 21 agreements. The exact number also catches a run that
  // was left out, which the two zero checks would miss.
  EXPECT_EQ(agreed, static_cast<int>(cases.size()) * 3);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
