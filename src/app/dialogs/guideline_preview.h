// The two schematic previews of the positioning dialog as plain geometry:
// the page with its header band, and a cell with its caption band and the
// four guide lines. The dialog paints what these functions compute; lines
// run from their first point to their last, both drawn, so a line across
// a rectangle ends one pixel before its right (or bottom) edge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/types.h"

namespace quillane {

struct TPreviewLine {
  int32_t X1 = 0;
  int32_t Y1 = 0;
  int32_t X2 = 0;
  int32_t Y2 = 0;
  bool operator==(const TPreviewLine&) const = default;
};

// A label centred on one line in Band.
struct TPreviewLabel {
  std::string Text;
  TRect Band;
};

// "Caption" centred at (X, Y), turned Angle degrees counter-clockwise.
struct TPreviewCaption {
  std::string Text;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Angle = 0;
};

struct TGuidelinePreview {
  // Outlined: its right and bottom edges lie on Right - 1 and Bottom - 1.
  TRect Frame;
  std::vector<TPreviewLine> Lines;
  std::vector<TPreviewLabel> Labels;
  bool HasCaption = false;
  TPreviewCaption Caption;
};

// The cell values the cell preview needs; CaptionPosition as the
// template's (kCaptionTop .. kCaptionNone).
struct TCellPreviewRatios {
  int32_t CaptionPosition = 0;
  double Caption = 20.0;
  int32_t HeaderAscender = 24;
  int32_t AscenderxHeight = 12;
  int32_t xHeightBaseline = 20;
  int32_t BaselineDescender = 14;
  int32_t DescenderBottom = 10;
};

// The page on a paint box of aWidth x aHeight: the frame inset 6 and 5,
// with the "Header" line at the share of aTopHeader in both values.
TGuidelinePreview PagePreview(int32_t aWidth, int32_t aHeight, int32_t aTopHeader, int32_t aHeaderBottom);
// The cell: the caption band cut off at its rounded percentage, then the
// guide lines in the rest; a value of 0 draws neither line nor label.
TGuidelinePreview CellPreview(int32_t aWidth, int32_t aHeight, const TCellPreviewRatios& aRatios);

// Where the top-left corner of a text of aTextWidth x aTextHeight goes
// (before turning) so that the turned text is centred at (aX, aY); angles
// 0, 90, 180 and 270.
TPoint RotatedTextOrigin(int32_t aX, int32_t aY, int32_t aAngle, int32_t aTextWidth, int32_t aTextHeight);

}  // namespace quillane
