/*
 * Draws a template page as if printed and filled in by hand, then turns it into an imitation scan.
 * The constructor fixes a whole-pixel layout, and printing, writing and the reported corners are
 * computed from it, so that they agree to the pixel. Rendering puts down frame, header, grid and
 * cell marks first and the written shapes last. Distortion works backwards from scan pixels to
 * page positions, while the point mapping goes forwards with the same formula, so tests can tell
 * where a printed corner must appear; a change to one needs the matching change in the other.
 */
#include "templates/support/template_page_generator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/image_codecs.h"
#include "templates/tracing_support.h"

namespace quillane::test_support {

namespace {

constexpr TColor32 kInk = Color32(25, 35, 110);            // a blue ball-point pen
constexpr TColor32 kGuideLineColor = Color32(255, 255, 153);  // the default guide-line colour

// Millimetres to whole pixels, at least 1 so that thin lines survive low resolutions. At 150 dpi,
// 0.30 mm is 1.77 and gives 2, while 0.10 mm is 0.59 and gives 1.
int32_t Px(double aMillimetres, double aDpi) {
  return std::max(1, static_cast<int32_t>(std::nearbyint(aMillimetres / 25.4 * aDpi)));
}

// A line of width aPen centred on the given row or column, square ends.
void HLine(TBitmap32& aBitmap, int32_t aX1, int32_t aX2, int32_t aY, int32_t aPen, TColor32 aColor) {
  // Halving in integers puts the odd row of an even pen above the centre: pen 2 on row 10 covers
  // rows 9 and 10, pen 3 covers 9 to 11. The ends overshoot by the same rule, so lines meeting at
  // a corner close it.
  const int32_t y = aY - aPen / 2;
  aBitmap.FillRectS(std::min(aX1, aX2) - aPen / 2, y, std::max(aX1, aX2) - aPen / 2 + aPen, y + aPen, aColor);
}

void VLine(TBitmap32& aBitmap, int32_t aX, int32_t aY1, int32_t aY2, int32_t aPen, TColor32 aColor) {
  const int32_t x = aX - aPen / 2;
  aBitmap.FillRectS(x, std::min(aY1, aY2) - aPen / 2, x + aPen, std::max(aY1, aY2) - aPen / 2 + aPen, aColor);
}

void Stamp(TBitmap32& aBitmap, double aX, double aY, int32_t aPen, TColor32 aColor) {
  // Rounds down before the cast, because a bare cast would move negative positions towards zero
  // and bend a stroke that crosses the bitmap's edge.
  const int32_t x = static_cast<int32_t>(std::floor(aX)) - aPen / 2;
  const int32_t y = static_cast<int32_t>(std::floor(aY)) - aPen / 2;
  aBitmap.FillRectS(x, y, x + aPen, y + aPen, aColor);
}

void Stroke(TBitmap32& aBitmap, double aX1, double aY1, double aX2, double aY2, int32_t aPen, TColor32 aColor) {
  // Two steps per pixel of length keep neighbouring stamps half a pixel apart, so the line has no
  // gaps: 100 pixels take 200 steps. The minimum of 1 keeps the division below valid for a stroke
  // of no length.
  const int steps = std::max(1, static_cast<int>(std::hypot(aX2 - aX1, aY2 - aY1) * 2));
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    Stamp(aBitmap, aX1 + (aX2 - aX1) * t, aY1 + (aY2 - aY1) * t, aPen, aColor);
  }
}

// A small caption mark (an outlined box) centred in the band.
void CaptionMark(TBitmap32& aBitmap, int32_t aLeft, int32_t aTop, int32_t aRight, int32_t aBottom, int32_t aPen) {
  // The box takes 40 percent of the band's shorter side; in a band too thin for 2 pixels it is
  // left out.
  const double size = 0.4 * std::min(aRight - aLeft, aBottom - aTop);
  if (size < 2) return;
  const double cx = (aLeft + aRight) / 2.0;
  const double cy = (aTop + aBottom) / 2.0;
  const int32_t x1 = static_cast<int32_t>(cx - size / 2);
  const int32_t x2 = static_cast<int32_t>(cx + size / 2);
  const int32_t y1 = static_cast<int32_t>(cy - size / 2);
  const int32_t y2 = static_cast<int32_t>(cy + size / 2);
  HLine(aBitmap, x1, x2, y1, aPen, clBlack32);
  HLine(aBitmap, x1, x2, y2, aPen, clBlack32);
  VLine(aBitmap, x1, y1, y2, aPen, clBlack32);
  VLine(aBitmap, x2, y1, y2, aPen, clBlack32);
}

// Weighs the four pixels around a fractional position: at column 10.25, column 10 counts three
// quarters and column 11 one quarter. Positions beyond the edge are read through PixelS, so the
// bitmap's outer colour decides what lies there.
TColor32 SampleBilinear(const TBitmap32& aPage, double aX, double aY) {
  const double fx = std::floor(aX);
  const double fy = std::floor(aY);
  const int32_t x = static_cast<int32_t>(fx);
  const int32_t y = static_cast<int32_t>(fy);
  const double tx = aX - fx;
  const double ty = aY - fy;
  const TColor32 c00 = aPage.PixelS(x, y);
  const TColor32 c10 = aPage.PixelS(x + 1, y);
  const TColor32 c01 = aPage.PixelS(x, y + 1);
  const TColor32 c11 = aPage.PixelS(x + 1, y + 1);
  auto mix = [&](int aShift) {
    auto ch = [aShift](TColor32 c) { return static_cast<double>((c >> aShift) & 0xFFu); };
    const double top = ch(c00) * (1 - tx) + ch(c10) * tx;
    const double bottom = ch(c01) * (1 - tx) + ch(c11) * tx;
    return static_cast<uint8_t>(std::clamp(std::nearbyint(top * (1 - ty) + bottom * ty), 0.0, 255.0));
  };
  return Color32(mix(16), mix(8), mix(0));
}

// A face through FreeType, opened for one rendering.
class TLetterFont {
 public:
  // A failed step leaves its pointer null or the cap height 0. The other methods test for that, so
  // a font that cannot be opened maps nothing and draws nothing.
  explicit TLetterFont(const std::string& aPath) {
    if (FT_Init_FreeType(&fLibrary) != 0) fLibrary = nullptr;
    if (fLibrary && FT_New_Face(fLibrary, aPath.c_str(), 0, &fFace) != 0) fFace = nullptr;
    // Cap height in font units: the height of "H".
    if (fFace && FT_Load_Char(fFace, 'H', FT_LOAD_NO_SCALE) == 0) fCapHeight = fFace->glyph->metrics.height;
  }
  // The face has to go first: closing the library also destroys the faces opened from it.
  ~TLetterFont() {
    if (fFace) FT_Done_Face(fFace);
    if (fLibrary) FT_Done_FreeType(fLibrary);
  }
  TLetterFont(const TLetterFont&) = delete;
  TLetterFont& operator=(const TLetterFont&) = delete;

  bool Maps(int32_t aCodepoint) const {
    // FreeType answers glyph index 0 for a character the font does not have.
    return fFace && FT_Get_Char_Index(fFace, static_cast<FT_ULong>(aCodepoint)) != 0;
  }

  // The letter centred on aCentreX, its baseline below row aBaselineRow, caps
  // aCapPixels tall; grey levels darken what is there. Nothing for a code
  // point the font cannot draw.
  void Draw(TBitmap32& aBitmap, int32_t aCodepoint, double aCentreX, int32_t aBaselineRow, double aCapPixels) const {
    if (!fFace || fCapHeight <= 0 || aCapPixels <= 0) return;
    // Scales the em so that "H" comes out aCapPixels tall. With 2048 units per em and an "H" of
    // 1024 units, caps of 40 pixels need 80 pixels per em, passed as 5120 because FreeType counts
    // in 64ths; at 72 dpi a point equals a pixel.
    const double ppem = aCapPixels * fFace->units_per_EM / static_cast<double>(fCapHeight);
    if (FT_Set_Char_Size(fFace, 0, static_cast<FT_F26Dot6>(std::nearbyint(ppem * 64)), 72, 72) != 0) return;
    if (FT_Load_Char(fFace, static_cast<FT_ULong>(aCodepoint), FT_LOAD_RENDER) != 0) return;
    const FT_Bitmap& bitmap = fFace->glyph->bitmap;
    // The loop below reads one coverage byte per pixel, which holds for this pixel mode but not
    // for one-bit or colour bitmaps.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const int32_t width = static_cast<int32_t>(bitmap.width);
    const int32_t x0 = static_cast<int32_t>(std::nearbyint(aCentreX - width / 2.0));
    // bitmap_top counts the rows from the baseline up to the bitmap's first row. With baseline row
    // 100 and a top of 30 the letter starts on row 71, and its thirtieth row is row 100.
    const int32_t y0 = aBaselineRow + 1 - fFace->glyph->bitmap_top;
    for (int32_t y = 0; y < static_cast<int32_t>(bitmap.rows); ++y) {
      // Rows are pitch bytes apart, which may be more than the width.
      const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      for (int32_t x = 0; x < width; ++x) {
        if (row[x] == 0 || !aBitmap.InClip(x0 + x, y0 + y)) continue;
        const TColor32 old = aBitmap.Pixel(x0 + x, y0 + y);
        const auto grey = static_cast<uint8_t>(255 - row[x]);
        // Takes the darker value per channel, so soft letter edges never lighten what is printed:
        // coverage 55 gives grey 200, which leaves a channel of 153 as it is and lowers one of 255
        // to 200.
        aBitmap.SetPixel(x0 + x, y0 + y,
                         Color32(std::min(grey, RedComponent(old)), std::min(grey, GreenComponent(old)),
                                 std::min(grey, BlueComponent(old))));
      }
    }
  }

 private:
  FT_Library fLibrary = nullptr;
  FT_Face fFace = nullptr;
  FT_Pos fCapHeight = 0;
};

}  // namespace

TScanDistortion TScanDistortion::FromSeed(uint32_t aSeed) {
  // The values come from one generator in sequence, so adding or moving a draw changes what the
  // same seed gives from there on, and with it results recorded for that seed.
  std::mt19937 random(aSeed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  TScanDistortion d;
  d.Seed = aSeed;
  // Ranges: rotation from -2 to 2 degrees, scale from 0.9 to 1.1, keystone from -0.01 to 0.01.
  d.RotationDegrees = -2.0 + 4.0 * unit(random);
  d.Scale = 0.9 + 0.2 * unit(random);
  d.Keystone = -0.01 + 0.02 * unit(random);
  d.SpeckleDensity = 0.0005;
  d.NoiseAmplitude = 6;
  d.Tint = Color32(static_cast<uint8_t>(235 + 20 * unit(random)), static_cast<uint8_t>(230 + 25 * unit(random)),
                   static_cast<uint8_t>(205 + 50 * unit(random)));
  d.JpegQuality = 80;
  return d;
}

TTemplatePageGenerator::TTemplatePageGenerator(const TFontTemplate& aTemplate, int32_t aPage, double aDpi)
    : fTemplate(aTemplate), fPage(aPage), fDpi(aDpi) {
  TPageLayout& l = fLayout;
  // US Letter paper; at 150 dpi the page is 1275 x 1650 pixels.
  l.PageWidth = static_cast<int32_t>(std::nearbyint(8.5 * aDpi));
  l.PageHeight = static_cast<int32_t>(std::nearbyint(11 * aDpi));
  // The default print margins: 1 inch top and bottom, 0.75 inch left and right.
  l.Left = static_cast<int32_t>(std::nearbyint(0.75 * aDpi));
  l.Top = static_cast<int32_t>(std::nearbyint(1.0 * aDpi));
  const int32_t right = l.PageWidth - l.Left;
  l.Bottom = l.PageHeight - l.Top;
  // At least one row and column, so that the divisions below hold for an empty template, for which
  // Render returns a blank page.
  const int32_t columns = std::max(1, aTemplate.TableColumns);
  const int32_t rows = std::max(1, aTemplate.TableRows);
  l.HeaderHeight = static_cast<int32_t>(std::nearbyint((l.Bottom - l.Top) * aTemplate.PageHeader()));
  // Uses the bottom margin as it stands here; Bottom is moved up to the last whole row further
  // down, so the order matters.
  l.CellHeight = (l.Bottom - l.Top - l.HeaderHeight) / rows;
  l.CellWidth = (right - l.Left) / columns;
  // The cell width was rounded down, so the frame may end short of the right margin. At 150 dpi
  // the printable width is 1051 pixels; ten columns get 105 each, and the frame spans 1050.
  l.Right = l.Left + columns * l.CellWidth;
  l.GridTop = l.Top + l.HeaderHeight;
  // Whole-pixel cells: the frame closes on the last row line, as it does on
  // the right on the last column line, so that the cell grid recognition
  // takes from the frame is the grid that was drawn.
  l.Bottom = l.GridTop + rows * l.CellHeight;
  l.FramePen = Px(0.30, aDpi);
  l.GridPen = Px(0.20, aDpi);
}

TQuadCorners TTemplatePageGenerator::FrameCorners() const {
  const TPageLayout& l = fLayout;
  // The frame lines are centred on their rows and columns, as HLine and VLine draw them.
  const double lead = -(l.FramePen / 2);
  // Together these give the outermost inked pixels of a line: pen 2 reaches from -1 to 0 around
  // its centre, pen 3 from -1 to 1. They must follow the halving in HLine and VLine.
  const double trail = l.FramePen - 1 - l.FramePen / 2;
  // The order is top left, top right, bottom left, bottom right, not around the frame.
  return {{l.Left + lead, l.Top + lead}, {l.Right + trail, l.Top + lead}, {l.Left + lead, l.Bottom + trail},
          {l.Right + trail, l.Bottom + trail}};
}

TQuadCorners TTemplatePageGenerator::CellGridCorners() const {
  const TQuadCorners f = FrameCorners();
  const double header = fTemplate.PageHeader();
  auto at = [&f](double aU, double aV) {
    // The frame is an upright rectangle on the undistorted page.
    return TPointD{f.TopLeft.X + (f.TopRight.X - f.TopLeft.X) * aU, f.TopLeft.Y + (f.BottomLeft.Y - f.TopLeft.Y) * aV};
  };
  // The grid begins where the header's share of the frame height ends. The sides lie 0.001 of the
  // frame width inside, about one pixel on a frame 1050 wide.
  return {at(0.001, header), at(0.999, header), at(0.001, 1.0), at(0.999, 1.0)};
}

TBitmap32 TTemplatePageGenerator::Render() const {
  const TPageLayout& l = fLayout;
  TBitmap32 page(l.PageWidth, l.PageHeight);
  page.Clear(clWhite32);
  if (fTemplate.TableColumns <= 0 || fTemplate.TableRows <= 0) return page;
  const int32_t columns = fTemplate.TableColumns;
  const int32_t rows = fTemplate.TableRows;

  // The frame, then the sides of the header band.
  HLine(page, l.Left, l.Right, l.Top, l.FramePen, clBlack32);
  HLine(page, l.Left, l.Right, l.Bottom, l.FramePen, clBlack32);
  VLine(page, l.Left, l.Top, l.Bottom, l.FramePen, clBlack32);
  VLine(page, l.Right, l.Top, l.Bottom, l.FramePen, clBlack32);
  VLine(page, l.Left, l.Top, l.GridTop, l.GridPen, clBlack32);
  VLine(page, l.Right, l.Top, l.GridTop, l.GridPen, clBlack32);

  // The header: a logo block and two lines of "text", clear of the frame.
  const int32_t u = static_cast<int32_t>(std::nearbyint(0.1 * fDpi));
  // The logo is a square with a tenth of an inch free above and below; a header too low for that
  // stays empty.
  if (l.HeaderHeight > 2 * u) {
    const int32_t logo = l.HeaderHeight - 2 * u;
    page.FillRectS(l.Left + u, l.Top + u, l.Left + u + logo, l.Top + u + logo, clBlack32);
    const int32_t textLeft = l.Left + 2 * u + logo;
    // The first line starts at a fifth of the header height and the second two line heights lower,
    // ending at about 0.7 of it, so both stay inside the band.
    const int32_t lineHeight = std::max(1, l.HeaderHeight / 6);
    for (int line = 0; line < 2; ++line) {
      const int32_t y = l.Top + l.HeaderHeight / 5 + line * 2 * lineHeight;
      // Words are four line heights long with gaps of two, and the row stops before a word would
      // come within the margin u of the right frame line.
      for (int32_t x = textLeft, word = 0; x + 4 * lineHeight < l.Right - u; x += 6 * lineHeight, ++word) {
        if (word % 4 == 3) continue;  // the gap between left and right texts
        page.FillRectS(x, y, x + 4 * lineHeight, y + lineHeight, clBlack32);
      }
    }
  }

  // Column lines (stopping above the merged signature cells) and row lines.
  const int32_t span = fTemplate.SignatureColSpan();
  for (int32_t c = 0; c <= columns; ++c) {
    const int32_t x = l.Left + c * l.CellWidth;
    const int32_t part = fTemplate.PartOfSignature(fPage, c, rows - 1);
    const int32_t bottom = (part > 0 && part < span) ? l.GridTop + (rows - 1) * l.CellHeight : l.GridTop + rows * l.CellHeight;
    VLine(page, x, l.GridTop, bottom, l.GridPen, clBlack32);
  }
  for (int32_t r = 0; r <= rows; ++r) HLine(page, l.Left, l.Right, l.GridTop + r * l.CellHeight, l.GridPen, clBlack32);

  for (int32_t c = 0; c < columns; ++c) {
    for (int32_t r = 0; r < rows; ++r) DrawCell(page, c, r);
  }
  DrawShapes(page);
  return page;
}

TBitmap32 TTemplatePageGenerator::RenderOver(const TBitmap32& aPrintedPage) const {
  // Draws on a copy. The shapes are placed by this generator's own layout, so they land in the
  // right cells only if the given page was printed with the same template and resolution.
  TBitmap32 page(aPrintedPage);
  DrawShapes(page);
  return page;
}

TBitmap32 TTemplatePageGenerator::RenderShapesOnly() const {
  TBitmap32 page(fLayout.PageWidth, fLayout.PageHeight);
  page.Clear(clWhite32);
  DrawShapes(page);
  return page;
}

// Letters and boxes both take their lower edge from here, so they stand on the same row. In a cell
// 100 high with the baseline at 0.75, that is 75 rows below the cell's top.
int32_t TTemplatePageGenerator::BaselineRow(int32_t aRow) const {
  return fLayout.GridTop + aRow * fLayout.CellHeight +
         static_cast<int32_t>(std::nearbyint(fLayout.CellHeight * fTemplate.HeightBaseline()));
}

void TTemplatePageGenerator::DrawShapes(TBitmap32& aBitmap) const {
  // Both fonts are opened at the first letter that needs them and closed when the call ends, so a
  // page without letters opens no font.
  std::unique_ptr<TLetterFont> chosen;
  std::unique_ptr<TLetterFont> dejaVu;
  for (const TWrittenShape& shape : fShapes) {
    if (shape.Kind != TShapeKind::Letter) {
      DrawShape(aBitmap, shape);
      continue;
    }
    if (!chosen && !fLetterFontPath.empty()) chosen = std::make_unique<TLetterFont>(fLetterFontPath);
    const TLetterFont* font = chosen.get();
    // The fallback is decided letter by letter: one the chosen font lacks comes from DejaVu Sans,
    // and the next may use the chosen font again.
    if (font == nullptr || !font->Maps(shape.Codepoint)) {
      if (!dejaVu) dejaVu = std::make_unique<TLetterFont>(tracing_test::DejaVuSansPath());
      font = dejaVu.get();
    }
    double left = 0;
    double right = 0;
    ShapeColumns(shape, left, right);
    const int32_t capRow = fLayout.GridTop + shape.Row * fLayout.CellHeight +
                           static_cast<int32_t>(std::nearbyint(fLayout.CellHeight * fTemplate.HeightCap()));
    const int32_t baseline = BaselineRow(shape.Row);
    // The cap size is the distance between the two guide rows, so capitals fill the cell from cap
    // line to baseline: rows 25 and 75 of a cell give 50 pixels.
    font->Draw(aBitmap, shape.Codepoint, (left + right) / 2, baseline, baseline - capRow);
  }
}

void TTemplatePageGenerator::ShapeColumns(const TWrittenShape& aShape, double& aLeft, double& aRight) const {
  const TPageLayout& l = fLayout;
  const double x0 = l.Left + aShape.Column * l.CellWidth;
  // The first cell of the signature stands for the whole merged span, and its shapes take the
  // middle 80 percent of it. Other cells give the middle 40 percent: 30 to 70 in a cell 100 wide.
  if (fTemplate.PartOfSignature(fPage, aShape.Column, aShape.Row) == 0) {
    const double width = fTemplate.SignatureColSpan() * l.CellWidth;
    aLeft = x0 + 0.1 * width;
    aRight = x0 + 0.9 * width;
  } else {
    aLeft = x0 + 0.3 * l.CellWidth;
    aRight = x0 + 0.7 * l.CellWidth;
  }
}

void TTemplatePageGenerator::DrawCell(TBitmap32& aBitmap, int32_t aColumn, int32_t aRow) const {
  const TPageLayout& l = fLayout;
  const int32_t part = fTemplate.PartOfSignature(fPage, aColumn, aRow);
  // The later cells of the signature span are covered by its first cell, which is drawn across the
  // full width.
  if (part > 0) return;
  const int32_t cells = part == 0 ? fTemplate.SignatureColSpan() : 1;
  const int32_t x0 = l.Left + aColumn * l.CellWidth;
  const int32_t y0 = l.GridTop + aRow * l.CellHeight;
  const int32_t x1 = x0 + cells * l.CellWidth;
  const int32_t y1 = y0 + l.CellHeight;
  const int32_t position = fTemplate.CellCaptionPosition;
  // Without a caption the cell gets no guide marks either, since this returns before them.
  if (position < 0 || position >= kCaptionNone) return;
  int32_t guideLeft = x0;
  int32_t guideRight = x1;
  // The caption ratio is a percentage, of the cell height for a band at the top or bottom and of
  // the width for one at the side: 20 in a cell 90 high gives 18 rows.
  const int32_t band = static_cast<int32_t>(std::nearbyint(l.CellHeight * fTemplate.CellRatioCaption / 100));
  const int32_t sideBand = static_cast<int32_t>(std::nearbyint(l.CellWidth * fTemplate.CellRatioCaption / 100));
  switch (position) {
    case kCaptionTop:
      HLine(aBitmap, x0, x1, y0 + band, l.GridPen, clBlack32);
      CaptionMark(aBitmap, x0, y0, x1, y0 + band, l.GridPen);
      break;
    case kCaptionBottom:
      HLine(aBitmap, x0, x1, y1 - band, l.GridPen, clBlack32);
      CaptionMark(aBitmap, x0, y1 - band, x1, y1, l.GridPen);
      break;
    case kCaptionLeft:
      VLine(aBitmap, x0 + sideBand, y0, y1, l.GridPen, clBlack32);
      CaptionMark(aBitmap, x0, y0, x0 + sideBand, y1, l.GridPen);
      // The guide marks start beside the caption band, so that they do not run through it.
      guideLeft = x0 + sideBand;
      break;
    default:
      VLine(aBitmap, x1 - sideBand, y0, y1, l.GridPen, clBlack32);
      CaptionMark(aBitmap, x1 - sideBand, y0, x1, y1, l.GridPen);
      guideRight = x1 - sideBand;
      break;
  }
  // Guide-line ticks at both edges, and the guide line itself when asked for.
  const int32_t tick = static_cast<int32_t>(std::nearbyint((l.PageWidth - 2 * l.Left) * 0.004));
  const struct {
    int32_t Ratio;
    double Fraction;
  } guides[] = {{fTemplate.CellRatioHeaderAscender, fTemplate.HeightCap()},
                {fTemplate.CellRatioAscenderxHeight, fTemplate.Heightx()},
                {fTemplate.CellRatioxHeightBaseline, fTemplate.HeightBaseline()},
                {fTemplate.CellRatioBaselineDescender, fTemplate.HeightDescent()}};
  for (const auto& guide : guides) {
    // A ratio of 0 switches the guide off, and a fraction of 1 would fall on the cell's own bottom
    // line.
    if (guide.Ratio == 0 || guide.Fraction == 1) continue;
    const int32_t y = y0 + static_cast<int32_t>(std::nearbyint(l.CellHeight * guide.Fraction));
    HLine(aBitmap, guideLeft, guideLeft + tick, y, l.GridPen, clBlack32);
    HLine(aBitmap, guideRight - tick, guideRight, y, l.GridPen, clBlack32);
    if (fGuideLines) HLine(aBitmap, guideLeft + tick + 1, guideRight - tick - 1, y, Px(0.10, fDpi), kGuideLineColor);
  }
}

void TTemplatePageGenerator::DrawShape(TBitmap32& aBitmap, const TWrittenShape& aShape) const {
  const TPageLayout& l = fLayout;
  const double x0 = l.Left + aShape.Column * l.CellWidth;
  const double y0 = l.GridTop + aShape.Row * l.CellHeight;
  // The writing area: between the cap line and the baseline, clear of the cell's edges.
  const double top = y0 + l.CellHeight * std::max(fTemplate.HeightCap(), 0.2);
  // The limits hold the shape between 0.2 and 0.8 of the cell height whatever the guides say: a
  // cap line at 0.1 is drawn from 0.2, a baseline at 0.9 down to 0.8.
  const double bottom = y0 + l.CellHeight * std::min(fTemplate.HeightBaseline(), 0.8);
  double left = 0;
  double right = 0;
  ShapeColumns(aShape, left, right);
  const int32_t pen = Px(0.6, fDpi);
  const double cx = (left + right) / 2;
  const double cy = (top + bottom) / 2;
  switch (aShape.Kind) {
    case TShapeKind::Ring:
      // Half a degree per stamp: on a radius of 50 pixels the stamps lie about 0.44 pixels apart,
      // so the ring closes without gaps.
      for (int i = 0; i < 720; ++i) {
        const double a = i * std::numbers::pi / 360;
        Stamp(aBitmap, cx + (right - left) / 2 * std::cos(a), cy + (bottom - top) / 2 * std::sin(a), pen, kInk);
      }
      break;
    case TShapeKind::Bar:
      Stroke(aBitmap, cx, top, cx, bottom, pen, kInk);
      break;
    case TShapeKind::Cross:
      Stroke(aBitmap, left, top, right, bottom, pen, kInk);
      Stroke(aBitmap, right, top, left, bottom, pen, kInk);
      break;
    case TShapeKind::Hook:
      Stroke(aBitmap, left, top, left, bottom, pen, kInk);
      Stroke(aBitmap, left, bottom, right, bottom, pen, kInk);
      break;
    case TShapeKind::Box: {
      // The box goes by the exact guide rows instead of the limited writing area, so that its
      // height is known: it fills from the cap row through the baseline row, and the 1 added below
      // includes that last row.
      const int32_t capRow = static_cast<int32_t>(y0) +
                             static_cast<int32_t>(std::nearbyint(l.CellHeight * fTemplate.HeightCap()));
      aBitmap.FillRectS(static_cast<int32_t>(std::nearbyint(left)), capRow,
                        static_cast<int32_t>(std::nearbyint(right)), BaselineRow(aShape.Row) + 1, kInk);
      break;
    }
    case TShapeKind::Stroke:
      // The end points are fractions of the cell measured from its top left corner, so 0.5 is the
      // middle, and values outside 0 to 1 reach into neighbouring cells.
      Stroke(aBitmap, x0 + aShape.X1 * l.CellWidth, y0 + aShape.Y1 * l.CellHeight, x0 + aShape.X2 * l.CellWidth,
             y0 + aShape.Y2 * l.CellHeight, pen, kInk);
      break;
    case TShapeKind::Noise:
      DrawNoise(aBitmap, aShape);
      break;
    // DrawShapes handles letters itself, because they need a font.
    case TShapeKind::Letter:
      break;
  }
}

void TTemplatePageGenerator::DrawNoise(TBitmap32& aBitmap, const TWrittenShape& aShape) const {
  const TPageLayout& l = fLayout;
  int32_t x0 = l.Left + aShape.Column * l.CellWidth;
  int32_t y0 = l.GridTop + aShape.Row * l.CellHeight;
  int32_t x1 = x0 + l.CellWidth;
  int32_t y1 = y0 + l.CellHeight;
  const int32_t band = static_cast<int32_t>(std::nearbyint(l.CellHeight * fTemplate.CellRatioCaption / 100));
  const int32_t sideBand = static_cast<int32_t>(std::nearbyint(l.CellWidth * fTemplate.CellRatioCaption / 100));
  switch (fTemplate.CellCaptionPosition) {
    case kCaptionTop: y0 += band; break;
    case kCaptionBottom: y1 -= band; break;
    case kCaptionLeft: x0 += sideBand; break;
    case kCaptionNone: break;
    default: x1 -= sideBand; break;
  }
  // Clear of the printed lines by half a millimetre.
  const int32_t inset = l.GridPen + Px(0.5, fDpi);
  // The seed depends on the cell alone, so its noise is the same whatever else is drawn and in
  // whatever order: row 2, column 5 gives 2006.
  std::mt19937 random(static_cast<uint32_t>(1000 * aShape.Row + aShape.Column + 1));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> graphite(40, 120);
  for (int32_t y = y0 + inset; y < y1 - inset; ++y)
    for (int32_t x = x0 + inset; x < x1 - inset; ++x) {
      // The draw lies from 0 up to but not including 1, so a density of 0 marks nothing and a
      // density of 1 marks each pixel inside the inset.
      if (unit(random) >= aShape.Density) continue;
      const auto grey = static_cast<uint8_t>(graphite(random));
      const TColor32 old = aBitmap.PixelS(x, y);
      // As with letters, the darker value stays, so noise does not lighten ink or print beneath
      // it.
      aBitmap.SetPixelS(x, y,
                        Color32(std::min(grey, RedComponent(old)), std::min(grey, GreenComponent(old)),
                                std::min(grey, BlueComponent(old))));
    }
}

TPointD TTemplatePageGenerator::MapPoint(const TScanDistortion& aDistortion, int32_t aWidth, int32_t aHeight,
                                         TPointD aPoint) {
  const double cx = aWidth / 2.0;
  const double cy = aHeight / 2.0;
  const double rx = aPoint.X - cx;
  const double ry = aPoint.Y - cy;
  // The share ry / aHeight runs from -0.5 at the top to 0.5 at the bottom, so a keystone of 0.01
  // narrows the top edge to 0.99 and widens the bottom edge to 1.01 of its width.
  const double widen = 1 + 2 * aDistortion.Keystone * (ry / aHeight);
  const double kx = rx * widen;
  const double angle = aDistortion.RotationDegrees * std::numbers::pi / 180;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  // Keystone first, then rotation and scale about the page centre; Distort undoes them in the
  // reverse order. As y grows downwards, a positive angle turns the page clockwise.
  return {cx + aDistortion.Scale * (c * kx - s * ry), cy + aDistortion.Scale * (s * kx + c * ry)};
}

TPointD TTemplatePageGenerator::MapPixel(const TScanDistortion& aDistortion, int32_t aWidth, int32_t aHeight,
                                         TPointD aPixel) {
  // MapPoint works on positions where pixel 0 has its centre at 0.5; the half is added before and
  // taken off after, so that without distortion a pixel maps to itself.
  const TPointD p = MapPoint(aDistortion, aWidth, aHeight, {aPixel.X + 0.5, aPixel.Y + 0.5});
  return {p.X - 0.5, p.Y - 0.5};
}

TQuadCorners TTemplatePageGenerator::MapCorners(const TScanDistortion& aDistortion, int32_t aWidth, int32_t aHeight,
                                                const TQuadCorners& aCorners) {
  return {MapPixel(aDistortion, aWidth, aHeight, aCorners.TopLeft),
          MapPixel(aDistortion, aWidth, aHeight, aCorners.TopRight),
          MapPixel(aDistortion, aWidth, aHeight, aCorners.BottomLeft),
          MapPixel(aDistortion, aWidth, aHeight, aCorners.BottomRight)};
}

TBitmap32 TTemplatePageGenerator::Distort(const TBitmap32& aPage, const TScanDistortion& aDistortion) {
  const int32_t width = aPage.Width();
  const int32_t height = aPage.Height();
  // A copy, because the white outer colour must not be set on the caller's page. It makes the area
  // around a turned or shrunken page read as blank paper.
  TBitmap32 source(aPage);
  source.SetOuterColor(clWhite32);
  TBitmap32 scan(width, height);
  const double cx = width / 2.0;
  const double cy = height / 2.0;
  const double angle = aDistortion.RotationDegrees * std::numbers::pi / 180;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  std::mt19937 random(aDistortion.Seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The amplitude is cut to a whole number and must not be negative, or the range below would be
  // reversed.
  const int noise = static_cast<int>(aDistortion.NoiseAmplitude);
  std::uniform_int_distribution<int> noiseValue(-noise, noise);
  std::uniform_int_distribution<int> speckleGrey(20, 90);
  for (int32_t y = 0; y < height; ++y) {
    // Going over the scan and looking up the page gives each scan pixel exactly one value; drawing
    // page pixels forwards would leave holes where the page is enlarged.
    for (int32_t x = 0; x < width; ++x) {
      // Back from the scan to the printed page, through pixel centres.
      const double qx = (x + 0.5 - cx) / aDistortion.Scale;
      const double qy = (y + 0.5 - cy) / aDistortion.Scale;
      const double kx = c * qx + s * qy;
      // The page row comes out of the rotation alone, since keystone moves points only sideways.
      // It has to be known before the next line, where the widening to divide out depends on it.
      const double ry = -s * qx + c * qy;
      const double rx = kx / (1 + 2 * aDistortion.Keystone * (ry / height));
      TColor32 pixel = SampleBilinear(source, cx + rx - 0.5, cy + ry - 0.5);
      auto finish = [&](uint8_t aChannel, uint8_t aTint) {
        // The tint works like coloured paper: white 255 under a tint of 240 becomes 240, and black
        // stays 0. Noise comes on top, and the clamp keeps the sum within a byte.
        int v = aChannel * aTint / 255;
        if (noise > 0) v += noiseValue(random);
        return static_cast<uint8_t>(std::clamp(v, 0, 255));
      };
      pixel = Color32(finish(RedComponent(pixel), RedComponent(aDistortion.Tint)),
                      finish(GreenComponent(pixel), GreenComponent(aDistortion.Tint)),
                      finish(BlueComponent(pixel), BlueComponent(aDistortion.Tint)));
      // A speckle replaces the finished pixel, so neither tint nor noise changes it. At a density
      // of 0.0005, about one pixel in 2000 becomes a dark dot.
      if (aDistortion.SpeckleDensity > 0 && unit(random) < aDistortion.SpeckleDensity) {
        const auto grey = static_cast<uint8_t>(speckleGrey(random));
        pixel = Color32(grey, grey, grey);
      }
      scan.SetPixel(x, y, pixel);
    }
  }
  // Compression comes last, so that its artefacts also cover noise and speckles; the decoded
  // picture replaces the scan. A quality of 0 leaves this step out.
  if (aDistortion.JpegQuality > 0) {
    auto decoder = TImageDecoder::Create(EncodeJpeg(scan, aDistortion.JpegQuality, -1), "scan");
    decoder->DecodeFrame(0, scan);
  }
  return scan;
}

}  // namespace quillane::test_support
