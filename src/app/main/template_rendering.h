// Drawing of the printable pages of the empty-template step: a template
// page (the sheet the user fills in), the guideline underlay and the
// instruction page. Everything is drawn onto the open page of a page
// preview in its unit (1/100 mm for the template preview); the geometry is
// what the page recognition later finds on a scan: the frame, the header
// band and a grid of equal cells.
#pragma once

#include <QColor>
#include <QImage>
#include <QPen>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>

class QPainter;
class QFont;

namespace quillane {

class TFontTemplate;
class TPagePreview;

// The pictures a page may show: the logo printed on templates, the
// built-in logo (instruction page) and the instruction picture.
struct TTemplatePictures {
  QImage CustomLogo;
  QImage Logo;
  QImage Instruction;
};

// The program's own pictures: the logo (also as the template logo) and the
// instruction picture.
TTemplatePictures BuiltInTemplatePictures();

// The kinds of RenderTemplatePage.
inline constexpr int32_t kRenderTemplatePage = 0;
inline constexpr int32_t kRenderGuidelineUnderlay = 1;
inline constexpr int32_t kRenderInstructionPage = 2;

// A rectangle by its edges (right and bottom outside it).
struct TUnitRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
};

// Kind 0: page aPage of aPageCount of the template; kind 1: its guideline
// underlay (pass page and count 0); kind 2: the instruction page with its
// first-print paragraph.
void RenderTemplatePage(TPagePreview& aPreview, const TTemplatePictures& aPictures, const TFontTemplate& aTemplate,
                        int32_t aPage, int32_t aPageCount, int32_t aKind);
void RenderInstructionPage(TPagePreview& aPreview, const TTemplatePictures& aPictures, bool aFirstPrint);

// Draws the text with the format flags, then moves the rectangle's top down
// by the text's measured height.
void DrawTextAdvancing(QPainter& aCanvas, TUnitRect& aRect, const QString& aText, uint32_t aFlags);

// A solid pen aWidth units wide with square caps and mitre joins.
QPen CreateTemplatePen(int32_t aWidth, const QColor& aColor);
// The same with a width in 1/100 mm converted horizontally or vertically.
QPen CreateTemplatePenX(const TPagePreview& aPreview, int32_t aWidth, const QColor& aColor);
QPen CreateTemplatePenY(const TPagePreview& aPreview, int32_t aWidth, const QColor& aColor);

// The caption of a cell: its character, or with aCheckGlyphs its number
// (ValueToText) when aFont lacks the character.
std::string CellCaptionText(const TFontTemplate& aTemplate, int32_t aPage, int32_t aColumn, int32_t aRow,
                            bool aCheckGlyphs, const QFont& aFont);

// Paints the picture at its natural size (a picture pixel is aUnitsPerPixel
// units), shrunk proportionally only when it does not fit, aligned left and
// either centred vertically or aligned top; returns what it covered (an
// empty rectangle at the top-left corner for a null picture).
TUnitRect PaintGraphicEx2(QPainter& aCanvas, const QImage& aPicture, const TUnitRect& aRect, double aUnitsPerPixel,
                          bool aCenterVertically);

// The caption font's family and sizes: the first installed of the sans
// families at 9 points (headers 8), else a serif at 8 (headers 7).
struct TTemplateBaseFont {
  QString Family;
  int32_t BaseSize = 9;
  int32_t HeaderSize = 8;
};
TTemplateBaseFont TemplateBaseFont();

// A colour setting ($00BBGGRR) as a QColor.
QColor ColorFromTColor(int32_t aColor);

}  // namespace quillane
