// Completed template pages for the recognition tests: the frame, header band,
// cell grid, caption bands with caption marks and guide-line ticks of a
// template page, drawn where the printed sheet has them (Letter paper, the
// default print margins), with written shapes in chosen cells; and a scan
// simulation (rotation, scale, keystone, tint, speckles, JPEG) with a fixed seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap32.h"
#include "templates/font_template.h"

namespace quillane::test_support {

// Where the printed template lies on the undistorted page, in pixels. The
// frame runs from (Left, Top) to (Right, Bottom); Right and Bottom are the
// grid's right and bottom edges. The cell grid starts at GridTop.
struct TPageLayout {
  int32_t PageWidth = 0;
  int32_t PageHeight = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t HeaderHeight = 0;
  int32_t GridTop = 0;
  int32_t CellWidth = 0;
  int32_t CellHeight = 0;
  int32_t FramePen = 1;  // line widths in pixels
  int32_t GridPen = 1;
};

// Ring, bar, cross and hook lie between the cap line and the baseline, clear
// of the cell's sides. A box is a filled rectangle from the cap line down to
// the printed baseline row, its last ink row. A letter is a code point of the
// letter face (DejaVu Sans unless chosen; DejaVu Sans for a code point the
// chosen face lacks) drawn by FreeType in anti-aliased grey, its caps
// reaching from the baseline to the cap line. A stroke runs between two points given in
// fractions of the cell (x across, y down) and may cross the printed lines.
// In the first cell of a signature span a shape spans the whole span. Noise
// is pencil shading over the whole cell inside its printed lines and clear of
// its caption band: each pixel turns graphite grey with the given density,
// drawn from a seed fixed by the cell, over whatever the cell holds.
enum class TShapeKind { Ring, Bar, Cross, Hook, Box, Letter, Stroke, Noise };

struct TWrittenShape {
  int32_t Column = 0;
  int32_t Row = 0;
  TShapeKind Kind = TShapeKind::Ring;
  int32_t Codepoint = 0;  // Letter
  double X1 = 0;          // Stroke
  double Y1 = 0;
  double X2 = 0;
  double Y2 = 0;
  double Density = 0;     // Noise
};

struct TPointD {
  double X = 0;
  double Y = 0;
};

// Four corner points, in page pixels (the centre of pixel (x, y) is (x, y)).
struct TQuadCorners {
  TPointD TopLeft;
  TPointD TopRight;
  TPointD BottomLeft;
  TPointD BottomRight;
};

// How a scan differs from the printed page.
struct TScanDistortion {
  double RotationDegrees = 0;  // about the page centre, clockwise on screen
  double Scale = 1.0;
  double Keystone = 0;         // the top edge is (1 - Keystone) times, the bottom (1 + Keystone) times as wide
  double SpeckleDensity = 0;   // share of pixels that get a dark speckle
  double NoiseAmplitude = 0;   // uniform noise added to every channel
  TColor32 Tint = clWhite32;   // the paper colour everything is multiplied by
  int JpegQuality = 0;         // 0: no JPEG round trip
  uint32_t Seed = 1;

  // Rotation within 2 degrees, scale 0.9..1.1, keystone within 1 %, light tint,
  // speckles and noise, JPEG quality 80: all chosen from the seed.
  static TScanDistortion FromSeed(uint32_t aSeed);
};

class TTemplatePageGenerator {
 public:
  // Page aPage (from 1) of the template on Letter paper at aDpi.
  TTemplatePageGenerator(const TFontTemplate& aTemplate, int32_t aPage, double aDpi);

  const TPageLayout& Layout() const { return fLayout; }
  void AddShape(int32_t aColumn, int32_t aRow, TShapeKind aKind) { fShapes.push_back({aColumn, aRow, aKind}); }
  void AddLetter(int32_t aColumn, int32_t aRow, int32_t aCodepoint) {
    fShapes.push_back({aColumn, aRow, TShapeKind::Letter, aCodepoint});
  }
  void AddStroke(int32_t aColumn, int32_t aRow, double aX1, double aY1, double aX2, double aY2) {
    fShapes.push_back({aColumn, aRow, TShapeKind::Stroke, 0, aX1, aY1, aX2, aY2});
  }
  void AddNoise(int32_t aColumn, int32_t aRow, double aDensity) {
    TWrittenShape shape{aColumn, aRow, TShapeKind::Noise};
    shape.Density = aDensity;
    fShapes.push_back(shape);
  }
  // The face file the letters are written with.
  void SetLetterFont(const std::string& aPath) { fLetterFontPath = aPath; }
  // Draw the coloured guide lines between the ticks as well (off by default,
  // as in the program's settings).
  void SetGuideLines(bool aOn) { fGuideLines = aOn; }

  // The outermost pixel of the printed frame at each of its corners, on the
  // undistorted page.
  TQuadCorners FrameCorners() const;
  // The corners of the cell grid as recognition takes them from the frame's
  // corners: the points (0.001, PageHeader), (0.999, PageHeader), (0.001, 1)
  // and (0.999, 1) of the frame, u across and v down, on the undistorted page.
  TQuadCorners CellGridCorners() const;

  // The row of the printed baseline of cell row aRow, on the undistorted page.
  int32_t BaselineRow(int32_t aRow) const;

  // The printed page with the written shapes, undistorted.
  TBitmap32 Render() const;
  // The written shapes over aPrintedPage, a page of this template printed
  // by other means (the program's own page image) at the generator's size.
  TBitmap32 RenderOver(const TBitmap32& aPrintedPage) const;
  // The written shapes alone on white, undistorted: with Distort (without
  // tint, noise, speckles and JPEG) and luminance below 128 it gives the ink
  // that was written on a scan.
  TBitmap32 RenderShapesOnly() const;

  // The scanned page: aPage seen through aDistortion.
  static TBitmap32 Distort(const TBitmap32& aPage, const TScanDistortion& aDistortion);
  // Where a point of the undistorted page (of the given size) lands on the scan.
  static TPointD MapPoint(const TScanDistortion& aDistortion, int32_t aWidth, int32_t aHeight, TPointD aPoint);
  // Where the centre of a pixel of the undistorted page lands on the scan, in
  // the same pixel terms (in MapPoint's terms pixel (x, y) covers x..x+1).
  static TPointD MapPixel(const TScanDistortion& aDistortion, int32_t aWidth, int32_t aHeight, TPointD aPixel);
  static TQuadCorners MapCorners(const TScanDistortion& aDistortion, int32_t aWidth, int32_t aHeight,
                                 const TQuadCorners& aCorners);

 private:
  void DrawCell(TBitmap32& aBitmap, int32_t aColumn, int32_t aRow) const;
  void DrawShape(TBitmap32& aBitmap, const TWrittenShape& aShape) const;
  void DrawShapes(TBitmap32& aBitmap) const;
  void DrawNoise(TBitmap32& aBitmap, const TWrittenShape& aShape) const;
  // Left and right edge of the area a shape of the cell may use.
  void ShapeColumns(const TWrittenShape& aShape, double& aLeft, double& aRight) const;

  const TFontTemplate& fTemplate;
  int32_t fPage;
  double fDpi;
  TPageLayout fLayout;
  bool fGuideLines = false;
  std::string fLetterFontPath;
  std::vector<TWrittenShape> fShapes;
};

}  // namespace quillane::test_support
