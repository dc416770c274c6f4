/*
 * Lays out and paints the printed sheets of the template step: the page to fill in, its guideline
 * underlay and the instruction page. RenderTemplatePage turns the margin settings and the
 * template's ratios into a header band and a grid of whole-unit cells, then paints frame, header,
 * grid, captions and guide lines in that order, while RenderInstructionPage stacks its text and
 * picture downwards. Both need a page already open on the preview, since they return without
 * drawing when Canvas() is null. The helpers share the painter's current pen and font, so a step
 * sets its own before drawing.
 */
#include "app/main/template_rendering.h"

#include <QFont>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cmath>

#include "app/controls/font_helper.h"
#include "app/controls/page_preview.h"
#include "font/primitives/character_selection.h"
#include "font/primitives/single_byte_encodings.h"
#include "font/primitives/value_formatting.h"
#include "rtl/format.h"
#include "runtime/settings/application_settings.h"
#include "templates/font_template.h"

// The pictures live in a resource file of the static library.
static void InitTemplateImages() { Q_INIT_RESOURCE(images); }

namespace quillane {

namespace {

constexpr uint32_t kLeftLine = DT_NOPREFIX | DT_SINGLELINE;
constexpr uint32_t kRightLine = DT_NOPREFIX | DT_SINGLELINE | DT_RIGHT;
constexpr uint32_t kParagraph = DT_NOPREFIX | DT_WORDBREAK;
constexpr uint32_t kCentredCaption = DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_CENTER;

// The product name and the maker's address: the default template title.
constexpr const char* kProductTitle = "Quillane - www.orvanta.com";

// The text that measures the caption band: ascenders, descenders, signs.
constexpr const char* kCaptionMeasureText = "GFS!yYW4gv_@";

// Rounds to the nearest whole unit; under the default rounding mode a half goes to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t RoundPixel(double aValue) { return static_cast<int32_t>(std::nearbyint(aValue)); }

QString Text(const std::string& aText) { return QString::fromStdString(aText); }

// A font of aPoints points in the preview's unit: a pixel size, so that
// the painter's transform scales it once (a point size would be scaled by
// the device's density as well).
QFont TemplateFont(const TPagePreview& aPreview, const QString& aFamily, int32_t aPoints, bool aBold) {
  QFont font(aFamily);
  // One point is 2540/72, about 35.28 hundredths of a millimetre, so 9 points ask for 317.5. The
  // floor of 1 matters in a coarse unit, because Qt rejects a pixel size of zero.
  font.setPixelSize(std::max(1, aPreview.ConvertY(aPoints * 2540.0 / 72.0)));
  font.setBold(aBold);
  return font;
}

// The pixels of a picture are screen pixels: 96 per inch.
double UnitsPerPicturePixel(const TPagePreview& aPreview) { return aPreview.ConvertX(2540.0 * 1000 / 96) / 1000.0; }

void Line(QPainter& aCanvas, int32_t aX1, int32_t aY1, int32_t aX2, int32_t aY2) {
  aCanvas.drawLine(QLine(aX1, aY1, aX2, aY2));
}

// The height of one line of text in the canvas's font.
int32_t MeasureLine(QPainter& aCanvas, const QString& aText) {
  // The rectangle is merely a work area for the measurement: DT_CALCRECT asks for the size and
  // nothing is painted.
  QRect rect(0, 0, 100000, 0);
  return DrawTextInRect(aCanvas, aText, -1, rect, kLeftLine | DT_CALCRECT);
}

void DrawLine(QPainter& aCanvas, const TUnitRect& aRect, const QString& aText, uint32_t aFlags) {
  // Drawing works on a copy, so the caller's rectangle stays put and a second text can share the
  // same line.
  QRect rect = aRect.ToQRect();
  DrawTextInRect(aCanvas, aText, -1, rect, aFlags);
}

}  // namespace

TTemplatePictures BuiltInTemplatePictures() {
  // The resource has to be registered before the ":/images" paths are opened; a linker may
  // otherwise drop the resource's own initialiser from a static library, and the images would load
  // as null.
  InitTemplateImages();
  TTemplatePictures pictures;
  pictures.Logo = QImage(":/images/logo.png");
  // Template pages paint CustomLogo and the instruction page paints Logo, so a caller can replace
  // the first without changing the second.
  pictures.CustomLogo = pictures.Logo;
  pictures.Instruction = QImage(":/images/instruction.png");
  return pictures;
}

QColor ColorFromTColor(int32_t aColor) {
  // Red sits in the lowest byte: 0xFF8000 becomes red 0, green 128, blue 255. The unsigned copy
  // keeps the shifts free of sign bits, and the top byte is ignored.
  const auto value = static_cast<uint32_t>(aColor);
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

TTemplateBaseFont TemplateBaseFont() {
  // Windows' families first, then the ones a Linux system carries.
  for (const char* family : {"Verdana", "DejaVu Sans", "Arial", "Liberation Sans"})
    if (TFontHelper::FontExists(family, false, false)) return {QString::fromLatin1(family), 9, 8};
  for (const char* family : {"Times New Roman", "Liberation Serif"})
    if (TFontHelper::FontExists(family, false, false)) return {QString::fromLatin1(family), 8, 7};
  // Returned even when no listed family is installed; Qt then substitutes a face of its own
  // choosing when the font is used.
  return {QStringLiteral("Liberation Serif"), 8, 7};
}

QPen CreateTemplatePen(int32_t aWidth, const QColor& aColor) {
  // A width that converts to 0 remains a usable pen: Qt draws width 0 as a one-pixel line whatever
  // the painter's transform.
  QPen pen(QBrush(aColor), std::max(0, aWidth), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  return pen;
}

QPen CreateTemplatePenX(const TPagePreview& aPreview, int32_t aWidth, const QColor& aColor) {
  return CreateTemplatePen(aPreview.ConvertX(aWidth), aColor);
}

QPen CreateTemplatePenY(const TPagePreview& aPreview, int32_t aWidth, const QColor& aColor) {
  return CreateTemplatePen(aPreview.ConvertY(aWidth), aColor);
}

// Measures on a copy first, then draws in the unchanged rectangle, and finally moves Top alone.
// Calling it repeatedly with one rectangle therefore stacks texts downwards while Left, Right and
// Bottom stay fixed.
void DrawTextAdvancing(QPainter& aCanvas, TUnitRect& aRect, const QString& aText, uint32_t aFlags) {
  QRect measured = aRect.ToQRect();
  const int32_t height = DrawTextInRect(aCanvas, aText, -1, measured, aFlags | DT_CALCRECT);
  DrawLine(aCanvas, aRect, aText, aFlags);
  aRect.Top += height;
}

TUnitRect PaintGraphicEx2(QPainter& aCanvas, const QImage& aPicture, const TUnitRect& aRect, double aUnitsPerPixel,
                          bool aCenterVertically) {
  // Handled first because the sizes are divisors below. The empty result still carries the left
  // and top edges, so callers can place text from it without a special case.
  if (aPicture.isNull() || aPicture.width() <= 0 || aPicture.height() <= 0)
    return {aRect.Left, aRect.Top, aRect.Left, aRect.Top};
  const double width = aPicture.width() * aUnitsPerPixel;
  const double height = aPicture.height() * aUnitsPerPixel;
  const double roomX = std::max(0, aRect.Right - aRect.Left);
  const double roomY = std::max(0, aRect.Bottom - aRect.Top);
  // The 1.0 prevents enlarging, and the tighter direction decides for both. A picture of 10583 by
  // 2646 units in a room of 8000 by 1500 gets min(1, 0.756, 0.567), which gives about 6000 by
  // 1500. A rectangle without room gives scale 0, and nothing is drawn.
  const double scale = std::min({1.0, roomX / width, roomY / height});
  const int32_t w = RoundPixel(width * scale);
  const int32_t h = RoundPixel(height * scale);
  const int32_t top = aCenterVertically ? aRect.Top + (aRect.Bottom - aRect.Top - h) / 2 : aRect.Top;
  const TUnitRect covered{aRect.Left, top, aRect.Left + w, top + h};
  if (w > 0 && h > 0) aCanvas.drawImage(covered.ToQRect(), aPicture);
  return covered;
}

std::string CellCaptionText(const TFontTemplate& aTemplate, int32_t aPage, int32_t aColumn, int32_t aRow,
                            bool aCheckGlyphs, const QFont& aFont) {
  int32_t codepoint = TemplateCellCodepoint(aTemplate, aPage, aColumn, aRow);
  // Symbol templates number their cells by ANSI code, so the code is mapped to Unicode before it
  // is turned into text or looked up in the font.
  if (aTemplate.IsSymbol) codepoint = AnsiCodeToUnicode(codepoint);
  std::string text = CodepointToText(codepoint, false);
  // The range test comes before the cast to an unsigned character code. A code outside it keeps
  // the text from CodepointToText.
  if (aCheckGlyphs && codepoint >= 0 && codepoint <= 0x10FFFF) {
    // The face the font resolves to, without the fallback faces that
    // QFontMetrics::inFontUcs4 would count.
    const QRawFont raw = QRawFont::fromFont(aFont);
    // When the raw font cannot be obtained there is no evidence of a missing glyph, and the
    // character stays as the caption.
    if (raw.isValid() && !raw.supportsCharacter(static_cast<uint>(codepoint))) text = ValueToText(codepoint);
  }
  return text;
}

// The geometry is fixed first, in whole units, and everything painted afterwards derives from top,
// left, H, CH and CW. Change those and the printed grid moves as one; change a single drawing step
// and it no longer matches the others.
void RenderTemplatePage(TPagePreview& aPreview, const TTemplatePictures& aPictures, const TFontTemplate& aTemplate,
                        int32_t aPage, int32_t aPageCount, int32_t aKind) {
  // Passed on before the canvas is fetched, since the instruction page does its own check and uses
  // neither the template nor the margin settings.
  if (aKind == kRenderInstructionPage) {
    RenderInstructionPage(aPreview, aPictures, true);
    return;
  }
  QPainter* canvas = aPreview.Canvas();
  if (canvas == nullptr) return;
  const TAppSettings& settings = AppSettings();
  const bool underlay = aKind == kRenderGuidelineUnderlay;
  // A copy for this page: BaseSize is lowered below when the cells are small.
  TTemplateBaseFont base = TemplateBaseFont();

  // 1-2. The page less the margins, inside the printable area when printing.
  const QRect bounds = aPreview.PageBounds();
  // Margins are settings in inches, and 2540 hundredths of a millimetre make an inch: a margin of
  // 0.5 becomes 1270 before conversion to the preview's unit.
  int32_t top = bounds.top() + aPreview.ConvertY(std::nearbyint(settings.TemplatePrintMarginTop * 2540));
  int32_t bottom = bounds.top() + bounds.height() - aPreview.ConvertY(std::nearbyint(settings.TemplatePrintMarginBottom * 2540));
  int32_t left = bounds.left() + aPreview.ConvertX(std::nearbyint(settings.TemplatePrintMarginLeft * 2540));
  int32_t right = bounds.left() + bounds.width() - aPreview.ConvertX(std::nearbyint(settings.TemplatePrintMarginRight * 2540));
  if (aPreview.DirectPrint) {
    const QRect area = aPreview.PrinterPageBounds();
    // Keeps the edges 0.6 mm inside the printable area. The frame's pen is 0.3 mm wide and half of
    // it lies outside the line, so it would be clipped right at the border. The max and min below
    // can only move the edges inwards.
    const int32_t shrinkX = aPreview.ConvertX(3 * 20);
    const int32_t shrinkY = aPreview.ConvertY(3 * 20);
    top = std::max(top, area.top() + shrinkY);
    bottom = std::min(bottom, area.top() + area.height() - shrinkY);
    left = std::max(left, area.left() + shrinkX);
    right = std::min(right, area.left() + area.width() - shrinkX);
  }

  // 3-4. The header band and the cells.
  const int32_t columns = aTemplate.TableColumns;
  const int32_t rows = aTemplate.TableRows;
  // Both counts are divisors below; a template without columns or rows leaves the page blank.
  if (columns <= 0 || rows <= 0) return;
  const int32_t H = RoundPixel((bottom - top) * aTemplate.PageHeader());
  // Whole division makes all cells equal and drops the remainder. A width of 19000 in 7 columns
  // gives CW 2714, and R ends at left + 18998, so the frame's right side falls exactly on the last
  // column line instead of 2 units beyond it.
  const int32_t CH = (bottom - top - H) / rows;
  const int32_t CW = (right - left) / columns;
  const int32_t R = left + columns * CW;

  // 5-6.
  if (CH < aPreview.ConvertY(2500)) --base.BaseSize;
  if (CH < aPreview.ConvertY(1700)) --base.BaseSize;
  // The length of the guide ticks at the cell sides, 0.4 % of the usable width: 76 units for
  // 19000.
  const int32_t T = RoundPixel((right - left) * 0.004);

  const QColor black(Qt::black);
  canvas->setBrush(Qt::NoBrush);
  canvas->setBackgroundMode(Qt::TransparentMode);

  // 7. The frame, then the header band's top and sides.
  canvas->setPen(CreateTemplatePenX(aPreview, 30, black));
  // The first corner is repeated because drawPolyline does not close the shape by itself.
  const QPoint frame[] = {{left, top}, {R, top}, {R, bottom}, {left, bottom}, {left, top}};
  canvas->drawPolyline(frame, 5);
  canvas->setPen(CreateTemplatePenX(aPreview, 20, black));
  Line(*canvas, left, top, R, top);
  Line(*canvas, left, top, left, top + H);
  Line(*canvas, R, top, R, top + H);

  // 8-9. The header: logo, title, template and page.
  int32_t headerSize = base.HeaderSize;
  if (H < aPreview.ConvertY(1000)) --headerSize;
  canvas->setFont(TemplateFont(aPreview, base.Family, headerSize, true));
  canvas->setPen(black);
  const int32_t U = aPreview.ConvertY(254);
  // The logo is inset by U, 2.54 mm, above and below, so a band of twice that or less has no room
  // and the header stays empty.
  if (H > 2 * U) {
    const TUnitRect covered = PaintGraphicEx2(*canvas, aPictures.CustomLogo, {left + U, top + U, right - U, top + H - U},
                                              UnitsPerPicturePixel(aPreview), true);
    // The text begins one inset right of whatever the logo covered. With a null logo,
    // covered.Right is left + U and the text starts at left + 2 * U.
    TUnitRect text{covered.Right + U, top + H / 5, right - U, top + H};
    // DrawLine leaves the rectangle alone, so this right-aligned text and the left-aligned title
    // after it share a line; DrawTextAdvancing then steps down for the next pair.
    DrawLine(*canvas, text,
             Text(Format("%s (%dx%d)", {aTemplate.Name(), columns, rows})), kRightLine);
    DrawTextAdvancing(*canvas, text, Text(settings.TemplateTitle), kLeftLine);
    const std::string pageText =
        underlay ? std::string("Guidelines") : Format("%s %d %s %d", {std::string("Page"), aPage, std::string("of"), aPageCount});
    DrawLine(*canvas, text, Text(pageText), kRightLine);
    DrawTextAdvancing(*canvas, text, Text(settings.TemplateSubtitle), kLeftLine);
  }

  // 10. The grid: column lines (open through the signature cells of the
  // last row), then row lines.
  const int32_t G = top + H;
  const int32_t span = aTemplate.SignatureColSpan();
  canvas->setPen(CreateTemplatePenY(aPreview, 20, black));
  for (int32_t c = 0; c <= columns; ++c) {
    const int32_t part = aTemplate.PartOfSignature(aPage, c, rows - 1);
    const int32_t end = part > 0 && part < span ? G + (rows - 1) * CH : G + rows * CH;
    Line(*canvas, left + c * CW, G, left + c * CW, end);
  }
  canvas->setPen(CreateTemplatePenX(aPreview, 20, black));
  for (int32_t r = 0; r <= rows; ++r) Line(*canvas, left, G + r * CH, R, G + r * CH);

  // 11. The caption font, fitted to a top or bottom band.
  const bool headerFont = !settings.TemplateHeaderFont.empty();
  int32_t captionSize = base.BaseSize;
  QString captionFamily = base.Family;
  if (headerFont) {
    captionFamily = Text(settings.TemplateHeaderFont);
    // A font chosen in the settings starts from 7 points regardless of cell height. It also turns
    // off the missing-glyph check when the captions are made.
    captionSize = 7;
  }
  const int32_t position = aTemplate.CellCaptionPosition;
  if (position == kCaptionTop || position == kCaptionBottom) {
    // The band is a percentage of the cell height, and the text may fill nine tenths of it: a cell
    // of 2500 with a ratio of 20 gives a band of 500 and a limit of 450.
    const double band = CH * aTemplate.CellRatioCaption / 100;
    int32_t size = captionSize;
    int32_t lastHeight = -1;
    // Raised until the measuring text outgrows the band; also stopped when
    // the height stops growing (a font that cannot grow).
    for (int32_t step = 0; step < 1000; ++step) {
      ++size;
      canvas->setFont(TemplateFont(aPreview, captionFamily, size, true));
      const int32_t height = MeasureLine(*canvas, QString::fromLatin1(kCaptionMeasureText));
      if (height > 0.9 * band || height <= lastHeight) break;
      lastHeight = height;
    }
    // The loop ends on the first size that failed, so the one before it is used: starting at 9,
    // with 12 fitting and 13 too tall, the result is 12. If the first try already fails, the
    // starting size is kept.
    captionSize = size - 1;
  }
  // Built again because the search leaves its last, rejected font on the canvas. CellCaptionText
  // receives the same font, so glyphs are checked against the face that is printed.
  const QFont captionFont = TemplateFont(aPreview, captionFamily, captionSize, true);
  canvas->setFont(captionFont);

  // 12. The cells.
  const QPen cellPen = CreateTemplatePenX(aPreview, 20, black);
  // One horizontal guide: Fraction is its distance from the cell's top as a share of the cell
  // height, Ratio 0 switches it off, and Baseline marks the one the underlay emphasises.
  struct TGuide {
    int32_t Ratio;
    double Fraction;
    bool Include;
    int32_t Color;
    bool Baseline;
  };
  const TGuide guides[] = {
      {aTemplate.CellRatioHeaderAscender, aTemplate.HeightCap(), settings.TemplateGuideLineAscenderInclude,
       settings.TemplateGuideLineAscenderColor, false},
      {aTemplate.CellRatioAscenderxHeight, aTemplate.Heightx(), settings.TemplateGuideLinexHeightInclude,
       settings.TemplateGuideLinexHeightColor, false},
      {aTemplate.CellRatioxHeightBaseline, aTemplate.HeightBaseline(), settings.TemplateGuideLineBaselineInclude,
       settings.TemplateGuideLineBaselineColor, true},
      {aTemplate.CellRatioBaselineDescender, aTemplate.HeightDescent(), settings.TemplateGuideLineDescenderInclude,
       settings.TemplateGuideLineDescenderColor, false},
  };
  for (int32_t c = 0; c < columns; ++c) {
    for (int32_t r = 0; r < rows; ++r) {
      // A negative part is an ordinary cell, 0 is the signature's first cell, which stands for the
      // whole signature, and later parts are skipped because that first cell is widened over them.
      const int32_t part = aTemplate.PartOfSignature(aPage, c, r);
      TUnitRect cell{left + c * CW, G + r * CH, left + (c + 1) * CW, G + (r + 1) * CH};
      std::string caption;
      if (part < 0) {
        caption = CellCaptionText(aTemplate, aPage, c, r, !headerFont, captionFont);
      } else if (part == 0) {
        cell.Right = left + (c + span) * CW;
        caption = CodepointToText(static_cast<int32_t>(aTemplate.SignatureCodepoint), aTemplate.IsSymbol);
        // The side strips are narrow, so the suffix is added only to captions that are not placed
        // left or right, and its length follows the signature's width in cells.
        if (position != kCaptionLeft && position != kCaptionRight)
          caption += span == 1 ? " (s)" : span == 2 ? " (sig)" : " (signature)";
      } else {
        continue;
      }
      // Without a caption position the cell keeps just the grid: ticks and guide lines below are
      // passed over as well.
      if (position >= kCaptionNone || position < 0) continue;
      // Set again for each cell, since the previous one ends with the caption's or a guide's pen.
      canvas->setPen(cellPen);
      // L and E bound the guides. A caption at the side moves one of them to the strip's inner
      // edge, so that no guide runs through the caption.
      int32_t L = cell.Left;
      int32_t E = cell.Right;
      TUnitRect captionRect = cell;
      const int32_t bandY = RoundPixel(CH * aTemplate.CellRatioCaption / 100);
      // Taken from the width of a single column, so the signature's strip is as wide as that of
      // other cells although its cell spans several.
      const int32_t bandX = RoundPixel(CW * aTemplate.CellRatioCaption / 100);
      switch (position) {
        case kCaptionTop:
          captionRect.Bottom = cell.Top + bandY;
          Line(*canvas, cell.Left, captionRect.Bottom, cell.Right, captionRect.Bottom);
          captionRect.Top += aPreview.ConvertY(10);
          break;
        case kCaptionBottom:
          captionRect.Top = cell.Bottom - bandY;
          Line(*canvas, cell.Left, captionRect.Top, cell.Right, captionRect.Top);
          captionRect.Top += aPreview.ConvertY(10);
          break;
        case kCaptionLeft:
          captionRect.Right = cell.Left + bandX;
          Line(*canvas, captionRect.Right, cell.Top, captionRect.Right, cell.Bottom);
          L = captionRect.Right;
          break;
        default:
          captionRect.Left = cell.Right - bandX;
          Line(*canvas, captionRect.Left, cell.Top, captionRect.Left, cell.Bottom);
          E = captionRect.Left;
          break;
      }
      // The underlay keeps the caption's dividing line but leaves out the text.
      if (!underlay) {
        canvas->setPen(black);
        DrawLine(*canvas, captionRect, Text(caption), kCentredCaption);
      }
      for (const TGuide& guide : guides) {
        // A fraction of 1 would fall on the cell's bottom edge, where the grid already has a line.
        if (guide.Ratio == 0 || guide.Fraction == 1) continue;
        const int32_t y = cell.Top + RoundPixel(CH * guide.Fraction);
        canvas->setPen(cellPen);
        // Ticks are drawn on both sides before the choices below, so they appear even when the
        // guide itself is not included.
        Line(*canvas, L, y, L + T, y);
        Line(*canvas, E, y, E - T, y);
        // The underlay shows the baseline alone, 0.6 mm thick and whatever the include setting
        // says. The template page instead draws each included guide as a 0.1 mm line in its own
        // colour.
        if (underlay) {
          if (!guide.Baseline) continue;
          canvas->setPen(CreateTemplatePenX(aPreview, 60, black));
        } else {
          if (!guide.Include) continue;
          canvas->setPen(CreateTemplatePenX(aPreview, 10, ColorFromTColor(guide.Color)));
        }
        Line(*canvas, L + T, y, E - T, y);
      }
    }
  }
}

// The rectangle page doubles as the layout cursor: headings, paragraphs and the picture each move
// its Top down, so the order of the calls is the order on paper.
void RenderInstructionPage(TPagePreview& aPreview, const TTemplatePictures& aPictures, bool aFirstPrint) {
  QPainter* canvas = aPreview.Canvas();
  if (canvas == nullptr) return;
  const TTemplateBaseFont base = TemplateBaseFont();
  const QRect area = aPreview.PrinterPageBounds();
  // Insets are fixed, 25.4 mm at the left and top and 19.05 mm at the right and bottom, measured
  // from the printable area.
  TUnitRect page{area.left() + aPreview.ConvertX(2540), area.top() + aPreview.ConvertY(2540),
                 area.left() + area.width() - aPreview.ConvertX(1905),
                 area.top() + area.height() - aPreview.ConvertY(1905)};
  const int32_t H = RoundPixel((page.Bottom - page.Top) * 0.0625);
  const int32_t U = aPreview.ConvertY(254);
  const QColor black(Qt::black);
  canvas->setBrush(Qt::NoBrush);
  canvas->setBackgroundMode(Qt::TransparentMode);
  canvas->setPen(black);
  canvas->setFont(TemplateFont(aPreview, base.Family, base.BaseSize, true));

  const TUnitRect covered = PaintGraphicEx2(*canvas, aPictures.Logo, {page.Left + U, page.Top + U, page.Right - U, page.Top + H - U},
                                            UnitsPerPicturePixel(aPreview), true);
  TUnitRect text{covered.Right + U, page.Top + H / 5, page.Right - U, page.Top + H};
  // Copied before the title lines advance text, so that "Instructions" lands level with the
  // product title.
  const TUnitRect firstLine = text;
  DrawTextAdvancing(*canvas, text, QString::fromLatin1(kProductTitle), kLeftLine);
  DrawTextAdvancing(*canvas, text, QStringLiteral("Add a personal touch to your computer"), kLeftLine);
  DrawLine(*canvas, firstLine, QStringLiteral("Instructions"), kRightLine);

  page.Top += H;
  canvas->setPen(CreateTemplatePenY(aPreview, 20, black));
  Line(*canvas, page.Left, page.Top, page.Right, page.Top);
  canvas->setPen(black);
  page.Top += H / 3;

  const QFont heading = TemplateFont(aPreview, base.Family, base.BaseSize + 1, true);
  const QFont body = TemplateFont(aPreview, base.Family, base.BaseSize, false);
  // Captures page by reference; a copy would print every paragraph at the same height.
  auto paragraph = [&](const QFont& aFont, const char* aText) {
    canvas->setFont(aFont);
    DrawTextAdvancing(*canvas, page, QString::fromUtf8(aText), kParagraph);
  };
  paragraph(heading, "Welcome to the world of Quillane!\r\n");
  if (aFirstPrint)
    paragraph(body,
              "Because this is the first time you are printing an empty template, this instruction page is printed "
              "as well. If you need a new instruction page later, you can print it through the \"File\" menu.\r\n\r\n");
  paragraph(heading, "Step 1 - Filling in the template\r\n");
  paragraph(body, "Make sure you fill in the template the proper way:\r\n");
  // The picture's lower edge becomes the next paragraph's top. A null picture returns the same
  // Top, so the text simply closes up.
  page.Top = PaintGraphicEx2(*canvas, aPictures.Instruction, page, UnitsPerPicturePixel(aPreview), false).Bottom;
  paragraph(body,
            "You can use a guidelines underlay to help you write the characters at the right position. To print a "
            "guideline underlay for the selected template, choose \"File->Print guideline underlay\"\r\n\r\n");
  paragraph(heading, "Step 2 - Scan the template\r\n");
  paragraph(body,
            "After you have filled in the template, place the first page as straight as possible onto the scanner "
            "bed and click the \"Scan\" Button. If your scanner has an auto-feeder we recommend not to use it.\r\n\r\n");
  paragraph(heading, "Step 3 - Generating the font\r\n");
  paragraph(body,
            "Finally, press the \"Generate...\"  button, fill in your font name, wait, and enjoy your font!");
}

}  // namespace quillane
