/*
 * Turns a picture and its traced contours into masks that can be compared pixel by pixel. A
 * picture built from text rows or from FreeType letters goes through TraceLikeTemplates, which
 * runs the tracer, maps its contours back to pixel polygons and fills those into a mask. InkMask
 * gives the mask to hold against it: XorCount measures the difference, and ExpectedTopology
 * derives the outline and hole counts from the ink alone, without running the tracer. The
 * functions keep no state between calls.
 */
#include "tracing_support.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/services/utilities.h"
#include "templates/tracing/bitmap_to_contours.h"

namespace quillane::tracing_test {

TBitmap32 PictureFromRows(const std::vector<std::string>& aRows) {
  const int32_t height = static_cast<int32_t>(aRows.size());
  // The first row fixes the width, and no rows give a 0 by 0 picture. Longer rows are cut at that
  // width, but shorter ones are not padded.
  const int32_t width = height == 0 ? 0 : static_cast<int32_t>(aRows[0].size());
  TBitmap32 picture(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      picture.SetPixel(x, y, aRows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#' ? clBlack32 : clWhite32);
  return picture;
}

TBitmap32 GreyPicture(int32_t aWidth, int32_t aHeight, uint8_t aGrey) {
  TBitmap32 picture(aWidth, aHeight);
  picture.Clear(Color32(aGrey, aGrey, aGrey));
  return picture;
}

// Searches instead of inverting the formula, because its rounding makes levels collide: by the
// header's formula both 254 and 255 read as 255, and the lowest g, 254, is returned. Level 160
// comes from g = 159.
TColor32 ColourOfGreyLevel(uint8_t aLevel) {
  for (int32_t g = 0; g <= 255; ++g) {
    const TColor32 colour = Color32(static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g));
    if (AlphaColorToGray(colour) == aLevel) return colour;
  }
  // Reached when no opaque grey reads as aLevel. By the same formula black already reads as 1, so
  // level 0 ends here.
  return Color32(aLevel, aLevel, aLevel);
}

// Counts bytes equal to 1, not merely non-zero ones, so a mask must hold just 0 and 1 for this to
// be its ink count.
int64_t TMask::Count() const { return std::count(Bits.begin(), Bits.end(), uint8_t{1}); }

TMask InkMask(const TBitmap32& aPicture, uint8_t aThreshold) {
  TMask mask(aPicture.Width(), aPicture.Height());
  for (int32_t y = 0; y < mask.Height; ++y)
    for (int32_t x = 0; x < mask.Width; ++x) mask.Set(x, y, AlphaColorToGray(aPicture.Pixel(x, y)) <= aThreshold);
  return mask;
}

int64_t XorCount(const TMask& a, const TMask& b) {
  int64_t count = 0;
  // Masks of different sizes are compared over the larger extent. At gives 0 outside a mask, so
  // ink beyond the smaller one counts as a difference: full rows of 2 and 3 pixels differ by 1.
  const int32_t width = std::max(a.Width, b.Width);
  const int32_t height = std::max(a.Height, b.Height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) count += a.At(x, y) != b.At(x, y);
  return count;
}

std::vector<TPolygon> GlyphContoursToPixelPolygons(const TOutlineContours& aContours, double aMultiplier,
                                                   int32_t aHeight) {
  constexpr int kCurveSteps = 16;
  std::vector<TPolygon> polygons;
  for (const TContour* contour : aContours) {
    TPolygon polygon;
    if (contour->Count() > 0) {
      contour->IterateSegments(
          [](const TContourSegment& aSegment, TPolygon& aPolygon, bool&) {
            // Each segment adds its start point but not its end, which the next segment supplies
            // as its own start. Adding both would double every vertex.
            aPolygon.push_back(aSegment.Point1());
            if (aSegment.SegmentType == stQuadratic) {
              // Runs k from 1 to 15, the points strictly inside the curve; t = 0 was pushed above
              // and t = 1 belongs to the next segment.
              for (int k = 1; k < kCurveSteps; ++k)
                aPolygon.push_back(PointOnQuadratic(aSegment.Point1(), aSegment.Point2(), aSegment.Point3(),
                                                    static_cast<double>(k) / kCurveSteps));
            }
          },
          polygon);
    }
    // Undoes the multiplier and turns y from up to down. With multiplier 2 and height 10, the
    // point (6, 4) becomes (3, 8). The multiplier must not be zero.
    for (TCoordinatePoint& point : polygon) point = {point.X / aMultiplier, aHeight - point.Y / aMultiplier};
    // An empty contour still adds an empty polygon, so polygon i always belongs to contour i.
    polygons.push_back(std::move(polygon));
  }
  return polygons;
}

// For each pixel row, collects where the polygon edges cross the line through the pixel centres,
// sorts the crossings by x and fills the spans whose winding sum is not zero.
TMask RasterisePolygons(const std::vector<TPolygon>& aPolygons, int32_t aWidth, int32_t aHeight) {
  struct TCrossing {
    double X;
    int Winding;
  };
  TMask mask(aWidth, aHeight);
  std::vector<TCrossing> crossings;
  for (int32_t y = 0; y < aHeight; ++y) {
    const double yc = y + 0.5;
    crossings.clear();
    for (const TPolygon& polygon : aPolygons) {
      const size_t n = polygon.size();
      for (size_t i = 0; i < n; ++i) {
        const TCoordinatePoint& p = polygon[i];
        const TCoordinatePoint& q = polygon[(i + 1) % n];
        if (p.Y == q.Y) continue;
        const bool down = q.Y > p.Y;
        const double low = down ? p.Y : q.Y;
        const double high = down ? q.Y : p.Y;
        // The lower end is included and the upper one is not, so a vertex lying exactly on the
        // scanline is counted once where two edges pass through it. Counting it twice would upset
        // the winding for the rest of the row.
        if (yc < low || yc >= high) continue;
        crossings.push_back({p.X + (yc - p.Y) * (q.X - p.X) / (q.Y - p.Y), down ? 1 : -1});
      }
    }
    std::sort(crossings.begin(), crossings.end(), [](const TCrossing& a, const TCrossing& b) { return a.X < b.X; });
    int winding = 0;
    // The last crossing only closes a span. Writing k + 1 < size() also keeps an empty list from
    // wrapping the unsigned size.
    for (size_t k = 0; k + 1 < crossings.size(); ++k) {
      winding += crossings[k].Winding;
      if (winding == 0) continue;
      // Pixels whose centre lies in [x_k, x_k+1).
      const int32_t from = std::max(0, static_cast<int32_t>(std::ceil(crossings[k].X - 0.5)));
      // Crossings at 1.5 and 3.5 give from = 1 and to = 3, filling pixels 1 and 2 (centres 1.5 and
      // 2.5). Since both ends round alike, adjoining spans neither overlap nor leave a gap.
      const int32_t to = std::min(aWidth, static_cast<int32_t>(std::ceil(crossings[k + 1].X - 0.5)));
      for (int32_t x = from; x < to; ++x) mask.Set(x, y, 1);
    }
  }
  return mask;
}

// The square (0,0), (1,0), (1,1), (0,1), clockwise on the screen, sums to 2 and gives +1; the
// reverse order gives -1. An empty polygon gives 0.
double SignedArea(const TPolygon& aPolygon) {
  double sum = 0;
  const size_t n = aPolygon.size();
  for (size_t i = 0; i < n; ++i) {
    const TCoordinatePoint& p = aPolygon[i];
    const TCoordinatePoint& q = aPolygon[(i + 1) % n];
    sum += p.X * q.Y - q.X * p.Y;
  }
  return sum / 2;
}

namespace {

// The sizes of the regions of one kind of pixel, connected through sides
// (and corners when aDiagonal); regions that reach the border are reported
// with a negative size.
std::vector<int64_t> RegionSizes(const TMask& aMask, uint8_t aKind, bool aDiagonal) {
  std::vector<int64_t> sizes;
  std::vector<uint8_t> seen(aMask.Bits.size(), 0);
  std::vector<std::pair<int32_t, int32_t>> stack;
  auto index = [&](int32_t x, int32_t y) { return static_cast<size_t>(y) * static_cast<size_t>(aMask.Width) + x; };
  for (int32_t y0 = 0; y0 < aMask.Height; ++y0) {
    for (int32_t x0 = 0; x0 < aMask.Width; ++x0) {
      if (aMask.At(x0, y0) != aKind || seen[index(x0, y0)]) continue;
      int64_t size = 0;
      bool border = false;
      seen[index(x0, y0)] = 1;
      stack.assign(1, {x0, y0});
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++size;
        if (x == 0 || y == 0 || x == aMask.Width - 1 || y == aMask.Height - 1) border = true;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            if ((dx == 0 && dy == 0) || (!aDiagonal && dx != 0 && dy != 0)) continue;
            const int32_t nx = x + dx;
            const int32_t ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= aMask.Width || ny >= aMask.Height) continue;
            if (aMask.At(nx, ny) != aKind || seen[index(nx, ny)]) continue;
            // Marked when pushed, not when popped; otherwise several neighbours could push the
            // same pixel and it would be counted more than once.
            seen[index(nx, ny)] = 1;
            stack.push_back({nx, ny});
          }
      }
      sizes.push_back(border ? -size : size);
    }
  }
  return sizes;
}

}  // namespace

// Ink joins through sides and background through corners too, so ink that meets only at corners
// encloses nothing. Four ink pixels in a diamond around one white pixel give no outline, each
// being a region of 1, and no hole, since the centre reaches the outside diagonally.
TTopology ExpectedTopology(const TMask& aMask) {
  TTopology topology;
  for (int64_t size : RegionSizes(aMask, 1, false))
    if (size >= 2 || size <= -2) ++topology.Outlines;
  for (int64_t size : RegionSizes(aMask, 0, true))
    if (size >= 2) ++topology.Holes;
  return topology;
}

std::string DejaVuSansPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

// Tries 18 letters at 5 sizes, so at most 90 cells. A size or letter that fails is skipped, and
// the face is released before the library that owns it.
std::vector<TGlyphCell> MakeFidelityCells(const std::string& aFontFile) {
  std::vector<TGlyphCell> cells;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return cells;
  FT_Face face = nullptr;
  if (FT_New_Face(library, aFontFile.c_str(), 0, &face) == 0) {
    constexpr int32_t kMargin = 4;
    const std::string letters = "AaBeGgkMOQRsWx&@%8";
    for (int32_t size : {22, 34, 52, 80, 120}) {
      if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) continue;
      for (char letter : letters) {
        if (FT_Load_Char(face, static_cast<FT_ULong>(static_cast<unsigned char>(letter)), FT_LOAD_RENDER) != 0)
          continue;
        // This bitmap belongs to the face's glyph slot and is replaced by the next FT_Load_Char,
        // so its pixels are copied out within this pass.
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) continue;
        const int32_t width = static_cast<int32_t>(bitmap.width);
        const int32_t height = static_cast<int32_t>(bitmap.rows);
        TGlyphCell cell;
        cell.Name = std::string(1, letter) + "@" + std::to_string(size);
        cell.Picture.SetSize(width + 2 * kMargin, height + 2 * kMargin);
        cell.Picture.Clear(clWhite32);
        for (int32_t y = 0; y < height; ++y) {
          // Rows are pitch bytes apart, which may be more than the width.
          const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
          for (int32_t x = 0; x < width; ++x) {
            // FreeType gives coverage, 255 for full ink, so it is inverted to get black on white.
            const uint8_t grey = static_cast<uint8_t>(255 - row[x]);
            cell.Picture.SetPixel(x + kMargin, y + kMargin, Color32(grey, grey, grey));
          }
        }
        cells.push_back(std::move(cell));
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return cells;
}

TTraceResult TraceLikeTemplates(const TBitmap32& aPicture, double aMultiplier) {
  TBitmapToContours tracer;
  tracer.SetThreshold(159);
  tracer.SetSmoothFilter(0);
  tracer.SetPixelTrace(false);
  tracer.SetInvertBitmap(false);
  tracer.SetMultiplier(aMultiplier);
  tracer.SetGlyphPosition({0, 0});
  tracer.SetBitmapPositionOrigin(bpoLeftBottom);
  tracer.SetBitmapPositionType(bptImage);
  // The settings and the bitmap must be in place before the tracer is executed below.
  tracer.ConversionBitmapOrg().Assign(aPicture);
  tracer.ExecuteWithoutMultiThreadingEx();

  TTraceResult result;
  // The tracer is local to this call, so the contours go into a collection that the result owns.
  result.Contours = std::make_unique<TOutlineContours>();
  result.Contours->AddContours(tracer.Contours());
  // Must get the same multiplier as the tracer, or the polygons would not line up with the
  // picture's pixels.
  result.Polygons = GlyphContoursToPixelPolygons(*result.Contours, aMultiplier, aPicture.Height());
  result.Traced = RasterisePolygons(result.Polygons, aPicture.Width(), aPicture.Height());
  return result;
}

}  // namespace quillane::tracing_test
