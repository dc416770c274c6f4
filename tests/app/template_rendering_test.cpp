// Template pages drawn through the template preview: the geometry in
// 1/100 mm as a recording device logs it, the captions, the instruction
// page, the page recognition on the rasterised page, and a real print to
// PDF read back with poppler's tools.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPageLayout>
#include <QPageSize>
#include <cstring>
#include <functional>
#include <tuple>
#include <memory>

#include "app/controls/page_preview.h"
#include "app/main/template_rendering.h"
#include "font/primitives/value_formatting.h"
#include "platform/temp_dir.h"
#include "runtime/settings/application_settings.h"
#include "app/support/recording_paint_device.h"
#include "support/test_support.h"
#include "templates/built_in_templates.h"
#include "templates/font_template.h"
#include "templates/recognition/frame_corners.h"
#include "templates/recognition/page_frame.h"
#include "templates/support/recognition_worker.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TRecordedItem;
using testing::TRecordedKind;
using testing::TRecordingPaintDevice;

// Settings restored after every test.
class TemplateRendering : public ::testing::Test {
 protected:
  // Only what Copy lists is saved, together with the value display mode, which is global state of
  // its own. The printer is given Letter paper without margins before the preview gets it, so the
  // page size and margins that the expected coordinates rest on are settled by then.
  void SetUp() override {
    fSaved = std::make_unique<TAppSettings>();
    Copy(AppSettings(), *fSaved);
    fPreview.Units = mmHiMetric;
    fPrinter.setOutputFormat(QPrinter::PdfFormat);
    fPrinter.setPageSize(QPageSize(QPageSize::Letter));
    fPrinter.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    fPreview.SetPrinter(&fPrinter);
    fMode = ValueDisplayMode();
  }
  void TearDown() override {
    Copy(*fSaved, AppSettings());
    SetValueDisplayMode(fMode);
  }
  // Serves both directions: SetUp saves with it and TearDown restores with it. A test that changes
  // a setting not listed here would leak it into the tests that follow, so the setting must be
  // added here first.
  static void Copy(const TAppSettings& aFrom, TAppSettings& aTo) {
    aTo.TemplatePrintMarginTop = aFrom.TemplatePrintMarginTop;
    aTo.TemplatePrintMarginBottom = aFrom.TemplatePrintMarginBottom;
    aTo.TemplatePrintMarginLeft = aFrom.TemplatePrintMarginLeft;
    aTo.TemplatePrintMarginRight = aFrom.TemplatePrintMarginRight;
    aTo.TemplateHeaderFont = aFrom.TemplateHeaderFont;
    aTo.TemplateGuideLineBaselineInclude = aFrom.TemplateGuideLineBaselineInclude;
  }

  // One page drawn into the preview, then played onto the recording device.
  std::unique_ptr<TRecordingPaintDevice> Record(const TFontTemplate& aTemplate, int32_t aPage, int32_t aCount,
                                                int32_t aKind) {
    // Records a fresh document each time. Tests call this repeatedly on the same preview and page
    // 0 is what gets played, so the helper relies on BeginDoc starting over rather than appending
    // to the pages of the last call.
    fPreview.BeginDoc();
    RenderTemplatePage(fPreview, fPictures, aTemplate, aPage, aCount, aKind);
    fPreview.EndDoc();
    auto device = std::make_unique<TRecordingPaintDevice>();
    // The painter is still active at the return and ends in its destructor. That is in order
    // because moving the unique_ptr into the result leaves the device itself at the same address.
    QPainter painter(device.get());
    // The target is the whole Letter sheet in device units (8.5 x 2540 = 21590 by 11 x 2540 =
    // 27940), the same as the preview's page bounds. The page is therefore played at scale 1 and
    // logged coordinates can be compared with drawn ones directly.
    fPreview.PlayPage(0, painter, QRectF(0, 0, TRecordingPaintDevice::kWidth, TRecordingPaintDevice::kHeight));
    return device;
  }

  TPagePreview fPreview;
  QPrinter fPrinter{QPrinter::HighResolution};
  TTemplatePictures fPictures;
  std::unique_ptr<TAppSettings> fSaved;
  uint8_t fMode = 1;
};

bool IsBlack(const TRecordedItem& aItem) { return aItem.Color() == QColor(Qt::black); }

// With aCharacters empty the character set stays as the template's constructor leaves it, so a
// test can fill it afterwards through AssignCharactersEx, which takes a list of codes instead of
// plain text.
std::unique_ptr<TFontTemplate> Grid(int32_t aColumns, int32_t aRows, const std::string& aCharacters = "") {
  auto t = std::make_unique<TFontTemplate>();
  t->SetName("Test");
  t->TableColumns = aColumns;
  t->TableRows = aRows;
  if (!aCharacters.empty()) t->Characters().AssignStringEx(aCharacters);
  return t;
}

TEST_F(TemplateRendering, BasicCharacterSetOnLetterWithTheDefaultMargins) {
  const auto t = CreateBuiltInTemplate(0);
  ASSERT_EQ(t->Name(), "Basic Character Set");
  const auto page = Record(*t, 1, 1, kRenderTemplatePage);

  // The frame, 0.30 mm.
  const auto polylines = page->OfKind(TRecordedKind::Polyline);
  ASSERT_EQ(polylines.size(), 1u);
  // Margins of 0.75 inch (1905) at the sides and 1 inch (2540) above and below leave a frame of
  // 17780 x 22860. The outline is closed by repeating its first point, hence five points and the
  // kind Polyline.
  EXPECT_EQ(polylines[0].Points, (std::vector<QPointF>{{1905, 2540}, {19685, 2540}, {19685, 25400}, {1905, 25400},
                                                        {1905, 2540}}));
  EXPECT_EQ(polylines[0].PenWidth(), 30);
  EXPECT_EQ(polylines[0].Pen.capStyle(), Qt::SquareCap);
  EXPECT_EQ(polylines[0].Pen.joinStyle(), Qt::MiterJoin);
  // The header band (1429 high) and the grid below it, cells 1948 x 1778.
  ASSERT_NE(page->FindLine({1905, 2540}, {1905, 3969}), nullptr);
  EXPECT_EQ(page->FindLine({1905, 2540}, {1905, 3969})->PenWidth(), 20);
  EXPECT_NE(page->FindLine({19685, 2540}, {19685, 3969}), nullptr);
  EXPECT_NE(page->FindLine({1905, 3969}, {19685, 3969}), nullptr);
  EXPECT_NE(page->FindLine({1905, 3969 + 1948}, {19685, 3969 + 1948}), nullptr);
  // Column lines run to the grid's foot, except through the signature.
  for (int c = 0; c <= 10; ++c) {
    // Cell sizes are whole units: 17780 / 10 = 1778 and (22860 - 1429) / 11 = 1948, the fraction
    // dropped. Eleven rows thus end at 3969 + 11 * 1948 = 25397, three units above the frame's
    // bottom line.
    const double x = 1905 + 1778 * c;
    // Columns 7 to 9 have their left edges inside the signature cell, so these lines stop at the
    // top of the last row, 3969 + 10 * 1948 = 23449. Column 6 is the signature's own left edge and
    // runs on to the foot.
    const double end = c >= 7 && c <= 9 ? 23449 : 25397;
    EXPECT_NE(page->FindLine({x, 3969}, {x, end}), nullptr) << c;
  }
  // Cell (0, 0): its caption "A" above the band's line, the four guide
  // lines' ticks.
  EXPECT_NE(page->FindLine({1905, 4359}, {3683, 4359}), nullptr);
  // The pointer leads into page->Items, so it is valid only while page lives and its log is left
  // unchanged.
  const TRecordedItem* a = page->FindText("A");
  ASSERT_NE(a, nullptr);
  EXPECT_GT(a->Rect.left(), 1905);
  EXPECT_LT(a->Rect.right(), 3683);
  EXPECT_GT(a->Rect.center().y(), 3969);
  EXPECT_LT(a->Rect.center().y(), 4359);
  // Ticks are 71 units long and point inwards from both cell edges: 1905 to 1976 on the left, 3683
  // back to 3612 on the right. The casts are needed because y is a variable, and braces do not
  // allow the narrowing from int to the double coordinates of a QPointF.
  for (int y : {4826, 5060, 5449, 5722}) {
    EXPECT_NE(page->FindLine({1905, double(y)}, {1976, double(y)}), nullptr) << y;
    EXPECT_NE(page->FindLine({3683, double(y)}, {3612, double(y)}), nullptr) << y;
  }
  // The signature cell spans columns 6 to 9 of the last row.
  const TRecordedItem* signature = page->FindText("^ (signature)");
  ASSERT_NE(signature, nullptr);
  // The signature starts at 1905 + 6 * 1778 = 12573 and ends at the frame's right side, 19685, so
  // its text is centred on 16129. Five units of play allow for the rounding of text widths.
  EXPECT_NEAR(signature->Rect.center().x(), (1905 + 6 * 1778 + 19685) / 2.0, 5);
  EXPECT_GT(signature->Rect.top(), 3969 + 10 * 1948);
  // Captions: bold, 8 points (282 units) in the first installed sans family.
  EXPECT_EQ(a->Font.pixelSize(), 282);
  EXPECT_TRUE(a->Font.bold());
  EXPECT_EQ(a->Font.family(), TemplateBaseFont().Family);
  EXPECT_EQ(TemplateBaseFont().Family, "DejaVu Sans");  // no Verdana here
  // The header's texts.
  for (const char* text : {"Quillane - www.orvanta.com", "Basic Character Set (10x11)",
                           "Add a personal touch to your computer", "Page 1 of 1"})
    EXPECT_NE(page->FindText(text), nullptr) << text;
  // Guide lines are included by none of the settings: nothing coloured.
  for (const TRecordedItem& item : page->OfKind(TRecordedKind::Line)) EXPECT_TRUE(IsBlack(item));
}

TEST_F(TemplateRendering, AnIncludedGuideLineIsDrawnInItsColour) {
  // The setting has to be changed before Record, because the page is rendered there. TearDown puts
  // it back.
  AppSettings().TemplateGuideLineBaselineInclude = true;
  const auto page = Record(*CreateBuiltInTemplate(0), 1, 1, kRenderTemplatePage);
  // The coloured line fills the gap between the two ticks, from 1976 to 3612, so that ticks and
  // guide line do not overlap.
  const TRecordedItem* line = page->FindLine({1976, 5449}, {3612, 5449});
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->PenWidth(), 10);
  EXPECT_EQ(line->Color(), QColor(255, 255, 153));
  int coloured = 0;
  for (const TRecordedItem& item : page->OfKind(TRecordedKind::Line)) coloured += IsBlack(item) ? 0 : 1;
  EXPECT_EQ(coloured, 10 * 11 - 3);  // every cell but the three covered by the signature
}

TEST_F(TemplateRendering, TheUnderlayHasGuidelinesAndBaselinesOnly) {
  const auto page = Record(*CreateBuiltInTemplate(0), 0, 0, kRenderGuidelineUnderlay);
  EXPECT_NE(page->FindText("Guidelines"), nullptr);
  EXPECT_EQ(page->FindText("A"), nullptr);
  EXPECT_EQ(page->Texts().size(), 4u);  // the header's four
  // The baseline of cell (0, 0), 0.60 mm black, although not included.
  const TRecordedItem* baseline = page->FindLine({1976, 5449}, {3612, 5449});
  ASSERT_NE(baseline, nullptr);
  EXPECT_EQ(baseline->PenWidth(), 60);
  EXPECT_TRUE(IsBlack(*baseline));
  // A width of 10 is what an included guide line has on a normal page. Allowing only 20 and 60
  // shows that no such line gets onto the underlay.
  for (const TRecordedItem& item : page->OfKind(TRecordedKind::Line)) {
    EXPECT_TRUE(IsBlack(item));
    EXPECT_TRUE(item.PenWidth() == 20 || item.PenWidth() == 60) << item.PenWidth();
  }
  // Page 0 has no signature: every column line runs to the foot.
  EXPECT_NE(page->FindLine({1905 + 8 * 1778, 3969}, {1905 + 8 * 1778, 25397}), nullptr);
}

TEST_F(TemplateRendering, SignaturesHaveALeftBandAndBaselineTicksOnly) {
  const auto t = CreateBuiltInTemplate(2);
  ASSERT_EQ(t->Name(), "Signatures");
  const auto page = Record(*t, 1, 1, kRenderTemplatePage);
  const int band = 1905 + 622;  // 7 % of the 8890 wide cell
  const int top = 3969;
  // Two columns make each cell 17780 / 2 = 8890 wide. Nine rows give 21431 / 9 = 2381 units, the
  // integer division dropping the fraction just as the expected grid does.
  const int ch = (22860 - 1429) / 9;
  EXPECT_NE(page->FindLine({double(band), double(top)}, {double(band), double(top + ch)}), nullptr);
  int ticks = 0;
  for (const TRecordedItem& item : page->OfKind(TRecordedKind::Line)) {
    // Ticks are recognised by their shape alone: horizontal and exactly 71 long. Borders and full
    // guide lines are longer, so they are passed over.
    if (item.Points[0].y() != item.Points[1].y() || std::abs(item.Points[1].x() - item.Points[0].x()) != 71) continue;
    ++ticks;
    // Picks the left ticks of the first column. Its right ticks run from 10795 to 10724 and the
    // second column begins at 10795, all beyond 10000. A left tick must start at the band's edge,
    // 2527, not at the cell's edge, 1905.
    if (item.Points[0].x() < 10000 && item.Points[1].x() < 10000) {
      EXPECT_EQ(item.Points[0].x(), band);
    }
  }
  EXPECT_EQ(ticks, 2 * 9 * 2);  // one guide line per cell, a tick at each end
}

TEST_F(TemplateRendering, GridEdgeCases) {
  // No cells: nothing at all.
  EXPECT_TRUE(Record(*Grid(0, 11), 1, 1, kRenderTemplatePage)->Items.empty());
  EXPECT_TRUE(Record(*Grid(10, 0), 1, 1, kRenderTemplatePage)->Items.empty());
  // 9 columns: the grid ends left of the right margin.
  const auto nine = Record(*Grid(9, 11), 1, 1, kRenderTemplatePage);
  // 17780 / 9 is 1975.6 and is cut to 1975, so the grid and its frame end at 1905 + 9 * 1975 =
  // 19680, five units short of the right margin at 19685.
  EXPECT_EQ(nine->OfKind(TRecordedKind::Polyline).at(0).Points[1], QPointF(19680, 2540));
  // A header band of 5.08 mm gets its sides but no texts.
  for (const auto& [ratio, height, texts] : {std::tuple{44, 508, false}, {43, 520, true}}) {
    auto t = Grid(10, 11);
    // The band takes one part of ratio + 1: 22860 / 45 = 508 for a ratio of 44, and 22860 / 44 =
    // 519.5, rounded to 520, for 43. The two cases lie on either side of the height at which the
    // header's texts appear.
    t->PageRatioHeaderBottom = ratio;
    const auto page = Record(*t, 1, 1, kRenderTemplatePage);
    EXPECT_NE(page->FindLine({1905, 2540}, {1905, 2540.0 + height}), nullptr) << ratio;
    EXPECT_EQ(page->FindText("Page 1 of 1") != nullptr, texts) << ratio;
  }
}

TEST_F(TemplateRendering, LeftCaptionsDropAPointBelowCellsOf25mm) {
  // No header band; the margins leave 10 rows of 2500 or 2499 units.
  for (const auto& [bottom, size] : {std::pair{1470, 318}, {1480, 282}}) {
    // Margins are stored in inches, hence the division by 2540. With 1470 at top and bottom the
    // rows share 27940 - 2940 = 25000 units, 2500 each. A bottom margin of 1480 leaves 24990, so
    // 2499 each, and the caption falls from 9 points (318) to 8 (282).
    AppSettings().TemplatePrintMarginTop = 1470 / 2540.0;
    AppSettings().TemplatePrintMarginBottom = bottom / 2540.0;
    auto t = Grid(10, 10, "A");
    // Without a header band the full height between the margins goes to the rows, which makes the
    // row height easy to steer from the margins.
    t->PageRatioTopHeader = 0;
    t->CellCaptionPosition = kCaptionLeft;
    const auto page = Record(*t, 1, 1, kRenderTemplatePage);
    ASSERT_NE(page->FindText("A"), nullptr);
    EXPECT_EQ(page->FindText("A")->Font.pixelSize(), size) << bottom;
  }
}

TEST_F(TemplateRendering, CaptionTexts) {
  auto t = Grid(3, 2);
  // Characters fill the grid row by row, so these three take up row 0 and the cell at column 0 of
  // row 1 has none left.
  t->Characters().AssignCharactersEx("$378,$85,$41");
  t->SetSignatureColSpan(1);
  QFont font(TemplateBaseFont().Family);
  font.setPixelSize(282);
  // A character the caption font lacks shows its number.
  SetValueDisplayMode(1);
  EXPECT_EQ(CellCaptionText(*t, 1, 0, 0, true, font), "$0378");
  // U+0085 is a control character and gets its number as well, here with two digits, while $0378
  // is padded to four.
  EXPECT_EQ(CellCaptionText(*t, 1, 1, 0, true, font), "$85");
  EXPECT_EQ(CellCaptionText(*t, 1, 2, 0, true, font), "A");
  EXPECT_EQ(CellCaptionText(*t, 1, 0, 1, true, font), " ");  // past the characters
  // Mode 0 writes the number in decimal: hexadecimal 378 is 888.
  SetValueDisplayMode(0);
  EXPECT_EQ(CellCaptionText(*t, 1, 0, 0, true, font), "888");
  // With the check switched off the caption is the character itself, even if the font lacks it.
  // U+0378 is the two bytes CD B8 in UTF-8.
  EXPECT_EQ(CellCaptionText(*t, 1, 0, 0, false, font), "\xCD\xB8");
  // A symbol template shows the ANSI character of each code.
  auto symbol = Grid(2, 1);
  symbol->IsSymbol = true;
  symbol->Characters().AssignCharactersEx("$F041,$F080");
  EXPECT_EQ(CellCaptionText(*symbol, 1, 0, 0, true, font), "A");
  // The low byte of the code is what counts: F041 gives 41, the letter A, and F080 gives 80, which
  // is the euro sign in the Windows ANSI code page, E2 82 AC in UTF-8.
  EXPECT_EQ(CellCaptionText(*symbol, 1, 1, 0, true, font), "\xE2\x82\xAC");
}

TEST_F(TemplateRendering, AHeaderFontDrawsTheCharacterUnchecked) {
  AppSettings().TemplateHeaderFont = "DejaVu Sans";
  auto t = Grid(2, 2);
  t->Characters().AssignCharactersEx("$378");
  t->CellCaptionPosition = kCaptionLeft;
  const auto page = Record(*t, 1, 1, kRenderTemplatePage);
  // With the check on, this same code came out as a number in CaptionTexts. Finding the character
  // itself in the log shows that a page with a header font set takes the unchecked path.
  const TRecordedItem* caption = page->FindText(QString(QChar(0x378)));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Font.pixelSize(), 247);  // 7 points
}

TEST_F(TemplateRendering, SignatureSuffixFollowsItsSpan) {
  // The wider the signature cell, the longer the suffix that is written behind the signature
  // character. A span of 3 gives the full word, and so does the built-in template's span of 4.
  for (const auto& [span, suffix] : {std::pair{1, " (s)"}, {2, " (sig)"}, {3, " (signature)"}}) {
    auto t = Grid(4, 2, "ab");
    t->SignatureCodepoint = '^';
    t->SetSignatureColSpan(span);
    const auto page = Record(*t, 1, 1, kRenderTemplatePage);
    EXPECT_NE(page->FindText(QString("^") + suffix), nullptr) << span;
  }
}

TEST_F(TemplateRendering, InstructionPageParagraphsFollowEachOther) {
  // The fixture's pictures start out empty. They are loaded here because the test needs the logo
  // and the instruction picture on the page.
  fPictures = BuiltInTemplatePictures();
  for (const bool firstPrint : {true, false}) {
    fPreview.BeginDoc();
    RenderInstructionPage(fPreview, fPictures, firstPrint);
    fPreview.EndDoc();
    TRecordingPaintDevice device;
    {
      // The inner block ends the painter before the log is read.
      QPainter painter(&device);
      fPreview.PlayPage(0, painter, QRectF(0, 0, TRecordingPaintDevice::kWidth, TRecordingPaintDevice::kHeight));
    }
    const std::vector<QString> texts = device.Texts();
    ASSERT_GE(texts.size(), 8u);
    EXPECT_EQ(texts[0], "Quillane - www.orvanta.com");
    EXPECT_EQ(texts[1], "Add a personal touch to your computer");
    EXPECT_EQ(texts[2], "Instructions");
    EXPECT_EQ(texts[3], "Welcome to the world of Quillane!");
    EXPECT_EQ(texts[4].startsWith("Because this is the first time"), firstPrint) << texts[4].toStdString();
    // Lines come one below the other, each starting where the last ended.
    std::vector<QString> headings;
    double lastBottom = 0;
    // This index counts logged items of every kind, unlike the indices into texts above, so
    // pictures and lines are passed over inside the loop. Starting with lastBottom at 0 lets the
    // first text pass.
    for (size_t i = 3; i < device.Items.size(); ++i) {
      const TRecordedItem& item = device.Items[i];
      if (item.Kind != TRecordedKind::Text) continue;
      // Headings are told from body text by size alone: 10 points are 10 * 2540 / 72 = 353 units.
      // Another text in that size would turn up in the list and break the comparison below.
      if (item.Font.pixelSize() == 353) headings.push_back(item.Text);
      // A text's rectangle reaches from ascent to descent, and consecutive ones may overlap
      // slightly, so 40 units (0.4 mm) are allowed.
      EXPECT_GE(item.Rect.top(), lastBottom - 40) << item.Text.toStdString();
      lastBottom = item.Rect.bottom();
    }
    // The logo beside the header's texts; the instruction picture at its
    // natural size (96 per inch) between the two paragraphs of step 1.
    const auto pictures = device.OfKind(TRecordedKind::Picture);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_LT(pictures[0].Rect.right(), device.FindText("Quillane - www.orvanta.com")->Rect.left());
    const QRectF instruction = pictures[1].Rect;
    EXPECT_NEAR(instruction.width(), fPictures.Instruction.width() * 2540.0 / 96, 1);
    EXPECT_GE(instruction.top(), device.FindText("Make sure you fill in the template the proper way:")->Rect.bottom() - 40);
    EXPECT_LE(instruction.bottom(), device.FindText("Step 2 - Scan the template")->Rect.top());
    EXPECT_EQ(headings, (std::vector<QString>{"Welcome to the world of Quillane!", "Step 1 - Filling in the template",
                                              "Step 2 - Scan the template", "Step 3 - Generating the font"}));
  }
}

TEST_F(TemplateRendering, PicturesKeepTheirNaturalSizeUnlessTooLarge) {
  // 96 x 48 picture pixels are 2540 x 1270 units (1 x 0.5 inch).
  QImage logo(96, 48, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  // Room is given as left, top, right and bottom, so the first case is 2800 high. Centring acts on
  // the height only: the picture moves down by (2800 - 1270) / 2 = 765 while its left edge stays
  // at 100.
  struct TCase {
    TUnitRect Room;
    bool Centre;
    QRectF Covered;
  };
  for (const TCase& c : {
           TCase{{100, 200, 10000, 3000}, true, QRectF(100, 200 + (2800 - 1270) / 2, 2540, 1270)},
           TCase{{100, 200, 10000, 3000}, false, QRectF(100, 200, 2540, 1270)},
           // Too low: shrunk to the height, still aligned left.
           TCase{{100, 200, 10000, 835}, true, QRectF(100, 200, 1270, 635)},
       }) {
    TRecordingPaintDevice device;
    QPainter painter(&device);
    // 2540 / 96 is the number of units one picture pixel takes. In the last case the room is 635
    // high, half of the natural 1270, so the width is halved too and the proportions are kept.
    const TUnitRect covered = PaintGraphicEx2(painter, logo, c.Room, 2540.0 / 96, c.Centre);
    painter.end();
    EXPECT_EQ(covered.ToQRect(), c.Covered.toRect());
    ASSERT_EQ(device.OfKind(TRecordedKind::Picture).size(), 1u);
    EXPECT_EQ(device.OfKind(TRecordedKind::Picture)[0].Rect, c.Covered);
  }
  // This painter is never begun on a device. An empty image has to come back as an empty rectangle
  // at the room's top left corner, without needing anything to paint on.
  QPainter painter;
  EXPECT_EQ(PaintGraphicEx2(painter, QImage(), {5, 6, 100, 100}, 1, true).ToQRect(), QRect(5, 6, 0, 0));
}

TEST_F(TemplateRendering, ThePreviewRecordsAndReplacesPages) {
  EXPECT_EQ(fPreview.Canvas(), nullptr);
  fPreview.BeginDoc();
  EXPECT_EQ(fPreview.State(), psCreating);
  // The refused call must leave the running document alone: the canvas is used right after it, and
  // both pages are still counted at the end.
  EXPECT_THROW(fPreview.BeginDoc(), Exception);  // busy
  fPreview.Canvas()->drawLine(0, 0, 100, 0);
  fPreview.NewPage();
  fPreview.Canvas()->drawLine(0, 0, 200, 0);
  fPreview.EndDoc();
  EXPECT_EQ(fPreview.State(), psReady);
  ASSERT_EQ(fPreview.PageCount(), 2);
  // Valid page numbers are 0 and 1 here. The failed call does not leave the preview in the editing
  // state, since the next BeginEdit succeeds.
  EXPECT_THROW(fPreview.BeginEdit(2), EListError);
  fPreview.BeginEdit(0);
  EXPECT_EQ(fPreview.State(), psEditing);
  fPreview.Canvas()->drawLine(0, 0, 300, 0);
  fPreview.EndEdit();
  // The drawn lines start at x = 0 and differ in their far end, so that end's x tells which line a
  // page holds. Only the first logged line is looked at.
  auto lineOf = [this](int aPage) {
    TRecordingPaintDevice device;
    QPainter painter(&device);
    fPreview.PlayPage(aPage, painter, QRectF(0, 0, TRecordingPaintDevice::kWidth, TRecordingPaintDevice::kHeight));
    painter.end();
    return device.OfKind(TRecordedKind::Line).at(0).Points[1].x();
  };
  // Getting 300 and not 100 shows that editing replaces the page's content instead of drawing on
  // top of it. Page 1 keeps its own line.
  EXPECT_EQ(lineOf(0), 300);
  EXPECT_EQ(lineOf(1), 200);
  // Letter in 1/100 mm; the printer's printable area with no margins.
  EXPECT_EQ(fPreview.PageBounds(), QRect(0, 0, 21590, 27940));
  EXPECT_EQ(fPreview.PrinterPageBounds(), QRect(0, 0, 21590, 27940));
  fPreview.Clear();
  EXPECT_EQ(fPreview.PageCount(), 0);
}

using TWorker = test_support::TRecognitionWorker;

// The recognition finds the frame of a 300 dpi page and the grid's corners
// within 3 pixels of where they were drawn.
void ExpectRecognised(const QImage& aPage, double aHeaderFraction) {
  // 8.5 x 11 inches at 300 dpi. A failed ASSERT returns from this helper only, so a caller's loop
  // goes on with its next page.
  ASSERT_EQ(aPage.size(), QSize(2550, 3300));
  // The copy below moves four bytes per pixel, so the image must first be in a 32 bit format. It
  // goes row by row because the two bitmaps need not pad their rows alike.
  const QImage argb = aPage.convertToFormat(QImage::Format_ARGB32);
  TBitmap32 bitmap(argb.width(), argb.height());
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(bitmap.ScanLine(y), argb.constScanLine(y), static_cast<size_t>(argb.width()) * 4);
  TWorker worker;
  TBlackAndWhiteGrid grid;
  grid.SetSize(bitmap.Width(), bitmap.Height());
  // The frame detection has to come first, as the corner search then works on the same grid.
  ASSERT_GT(DetectTemplateFrame(worker, bitmap, grid).Count, 0);
  const TTemplateFrame frame = FindFrameCorners(&worker, grid, aHeaderFraction, worker.BlackThresholdCorners());
  EXPECT_EQ(worker.Errors, "");
  ASSERT_TRUE(frame.Found);
  EXPECT_EQ(frame.Deviation, 0.0);
  for (const TCornerHit* hit : {&frame.TopLeft, &frame.TopRight, &frame.BottomLeft, &frame.BottomRight}) {
    // Expected positions are the drawn ones times 300 / 2540: 1905 gives 225 and 19685 gives 2325.
    // Vertically it is the grid below the header band that counts, not the outer frame: 3969 gives
    // 468.8 and 25397 gives 2999.6.
    const double x = hit == &frame.TopLeft || hit == &frame.BottomLeft ? 225 : 2325;
    const double y = hit == &frame.TopLeft || hit == &frame.TopRight ? 468.8 : 2999.6;
    EXPECT_NEAR(hit->X, x, 3);
    EXPECT_NEAR(hit->Y, y, 3);
  }
}

TEST_F(TemplateRendering, PagesOfTheBuiltInTemplatesAreRecognised) {
  // Pairs of template index and page number. The template with index 1 is tried on two pages, and
  // the trace names the pair when a check inside the helper fails.
  for (const auto& [index, page] : {std::pair{0, 1}, {1, 1}, {1, 2}, {2, 1}}) {
    SCOPED_TRACE(std::to_string(index) + "/" + std::to_string(page));
    const auto t = CreateBuiltInTemplate(index);
    fPreview.BeginDoc();
    RenderTemplatePage(fPreview, fPictures, *t, page, t->NumPages(), kRenderTemplatePage);
    fPreview.EndDoc();
    ExpectRecognised(fPreview.RenderPage(0, 2550, 3300), t->PageHeader());
  }
}

TEST_F(TemplateRendering, PrintedToPdf) {
  testing::TTempDir dir;
  const std::string pdf = dir / "template.pdf";
  // The file name must be set before BeginDoc, since QPrinter accepts no new one while it is
  // printing.
  fPrinter.setOutputFileName(QString::fromStdString(pdf));
  const auto t = CreateBuiltInTemplate(0);
  fPictures = BuiltInTemplatePictures();
  ASSERT_FALSE(fPictures.Logo.isNull());
  ASSERT_FALSE(fPictures.Instruction.isNull());
  fPreview.DirectPrint = true;
  fPreview.BeginDoc();
  RenderTemplatePage(fPreview, fPictures, *t, 1, 1, kRenderTemplatePage);
  // NewPage stands between pages only. One more after the last would add a sheet, and pdfinfo has
  // to report exactly three.
  fPreview.NewPage();
  RenderTemplatePage(fPreview, fPictures, *t, 0, 0, kRenderGuidelineUnderlay);
  fPreview.NewPage();
  RenderTemplatePage(fPreview, fPictures, *t, 0, 0, kRenderInstructionPage);
  fPreview.EndDoc();
  EXPECT_EQ(fPreview.State(), psReady);
  EXPECT_EQ(fPreview.PageCount(), 0);  // printed, not recorded

  using testing_support::RunCommand;
  const std::string info = RunCommand("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info;
  const std::string text = RunCommand("pdftotext -layout '" + pdf + "' -");
  for (const char* expected : {"Basic Character Set (10x11)", "Page 1 of 1", "Guidelines", "Instructions"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // pdftoppm pads page numbers to the number of digits in the document's page count. With three
  // pages that is one digit, hence page-1.png below.
  RunCommand("pdftoppm -r 300 -f 1 -l 1 -png '" + pdf + "' '" + (dir / "page") + "'");
  const QImage page(QString::fromStdString(dir / "page-1.png"));
  // The printed page must meet the same corner positions as the preview's own rendering, so both
  // paths are held to one geometry.
  ExpectRecognised(page, t->PageHeader());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
