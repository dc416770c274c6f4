// The template-to-font worker on generated completed pages: what it reports,
// which glyphs it adds for which cells, how it reads page files, its errors,
// its throttle and its cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/outline_base.h"
#include "platform/image_codecs.h"
#include "platform/image_test_support.h"
#include "runtime/settings/application_settings.h"
#include "templates/built_in_templates.h"
#include "templates/character_extension.h"
#include "templates/support/generation_run.h"
#include "templates/support/template_page_generator.h"
#include "templates/tracing/bitmap_to_contours.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using test_support::BasicPageGenerator;
using test_support::BasicPageWriting;
using test_support::CellOfCodepoint;
using test_support::FrameOfScan;
using test_support::RunGeneration;
using test_support::TGenerationEvents;
using test_support::TGenerationOptions;
using test_support::TScanDistortion;
using test_support::TShapeKind;
using test_support::TSteppingClock;
using test_support::TTemplatePageGenerator;
using test_support::TWrittenCell;

TFontContainer* NewFont() {
  auto* font = new TFontContainer();
  font->Init(false, 0);
  return font;
}

TOutlineBase& OutlineOf(TFontContainer& aFont, int32_t aCodepoint) {
  const int32_t index = aFont.GlyphIndexByCodepoint(aCodepoint);
  EXPECT_GE(index, 0) << aCodepoint;
  return aFont.Glyph(std::max(index, 0))->Layers().DefaultMaster()->Outline();
}

int32_t CountText(const TGenerationEvents& aEvents, const std::string& aText) {
  return static_cast<int32_t>(std::count_if(aEvents.Progress.begin(), aEvents.Progress.end(),
                                            [&](const auto& p) { return p.Text == aText; }));
}

TEST(TemplateToFont, BasicPageBecomesGlyphsOfTheWrittenCells) {
  const auto t = CreateBuiltInTemplate(0);
  ASSERT_EQ(t->SignatureCodepoint, 0x5E);
  const TTemplatePageGenerator generator = BasicPageGenerator(*t, 150);
  const TBitmap32 printed = generator.Render();
  TScanDistortion turned;
  turned.RotationDegrees = 2;
  turned.JpegQuality = 80;
  for (const bool upright : {true, false}) {
    SCOPED_TRACE(upright ? "upright" : "turned");
    TBitmap32 scan = upright ? printed : TTemplatePageGenerator::Distort(printed, turned);
    const TTemplateFrame frame = FrameOfScan(scan, *t);
    ASSERT_TRUE(frame.Found);
    const double multiplier = 1.5 * CellTraceScale(*t, frame, 100);

    std::unique_ptr<TFontContainer> font(NewFont());
    TSteppingClock clock(1000);
    // The traced glyphs, before the finishing steps move and widen them.
    bool traced = false;
    TGenerationOptions options;
    options.AtSpotRemoval = [&] {
      traced = true;
      // .notdef and space, the written cells and the signature; blank cells
      // add nothing.
      EXPECT_EQ(font->GlyphCount(), 2 + static_cast<int32_t>(BasicPageWriting().size()) + 1);
      for (const TWrittenCell& w : BasicPageWriting()) {
        SCOPED_TRACE(std::string(1, static_cast<char>(w.Codepoint)));
        EXPECT_EQ(OutlineOf(*font, w.Codepoint).NumberOfContours(), w.Contours);
      }
      EXPECT_EQ(OutlineOf(*font, 0x5E).NumberOfContours(), 1);
      EXPECT_EQ(font->GlyphIndexByCodepoint('A'), -1);
      EXPECT_EQ(font->GlyphIndexByCodepoint('z'), -1);

      // The box reaches from the cap line to the baseline of a cell 5376
      // units tall, its ink ending on y = 0.
      const TDoubleRect box = OutlineOf(*font, 'I').BoundingBox();
      if (upright) {
        EXPECT_NEAR(box.Top, 0, 2 * multiplier);
        EXPECT_NEAR(box.Bottom - box.Top, (t->HeightBaseline() - t->HeightCap()) * 5376, 2 * multiplier);
      }
      // Letters sit on the baseline; only the g's tail goes below it (by
      // about 0.28 of the cap height in DejaVu Sans).
      const double capHeight = (t->HeightBaseline() - t->HeightCap()) * 5376;
      EXPECT_NEAR(OutlineOf(*font, 'g').BoundingBox().Top, -0.28 * capHeight, 0.05 * capHeight);
      EXPECT_NEAR(OutlineOf(*font, 'B').BoundingBox().Top, 0, 2 * multiplier);
      EXPECT_NEAR(OutlineOf(*font, 'B').BoundingBox().Bottom, capHeight, 2 * multiplier);
    };
    const TGenerationEvents events = RunGeneration(*font, *t, &scan, {}, options);
    EXPECT_TRUE(traced);

    EXPECT_TRUE(events.OnMainThread);
    ASSERT_TRUE(events.Errors.empty()) << events.Errors[0].Code << " " << events.Errors[0].Message;
    EXPECT_EQ(events.Finished, 1);
    ASSERT_FALSE(events.Progress.empty());
    EXPECT_EQ(events.Progress.front().Text, "Initializing font");
    EXPECT_EQ(events.Progress.front().Current, 0);
    EXPECT_EQ(events.Progress.back().Text, "Done");
    EXPECT_EQ(events.Progress.back().Current, 100);
    int32_t previous = 0;
    for (const auto& p : events.Progress) {
      EXPECT_EQ(p.Total, 100);
      if (p.Text == "Calculating metrics") {
        // The optical stages of punctuation overlap, so the percentage may
        // step back; with basic Latin letters only no stage passes 88.
        EXPECT_GE(p.Current, 50);
        EXPECT_LE(p.Current, 88);
        continue;
      }
      EXPECT_GE(p.Current, previous) << p.Text;
      previous = p.Current;
      if (p.Text == "Processing individual characters" || p.Text == "Processing signature") {
        EXPECT_GE(p.Current, 10);
        EXPECT_LE(p.Current, 45);
      }
    }
    // 106 characters and the span, each shown once and traced once.
    EXPECT_EQ(CountText(events, "Processing individual characters"), 106);
    EXPECT_EQ(CountText(events, "Processing signature"), 1);
    EXPECT_EQ(CountText(events, "Analyzing template"), 1);
    EXPECT_EQ(events.Cells, 107);
    EXPECT_FALSE(font->IsUpdating());
    // The spot removal: its start and a report per glyph, all in one run
    // (the noisy cell's tests count them against the glyphs).
    size_t first = 0;
    while (first < events.Progress.size() && events.Progress[first].Text != "Removing unwanted spots") ++first;
    size_t k = first;
    while (k + 1 < events.Progress.size() && events.Progress[k + 1].Text == "Removing unwanted spots") ++k;
    EXPECT_EQ(CountText(events, "Removing unwanted spots"), static_cast<int32_t>(k - first + 1));
    EXPECT_GT(k - first, 3u);
    // The finishing block: naming, metrics and the optical run's reports.
    ASSERT_LT(k + 4, events.Progress.size());
    EXPECT_EQ(events.Progress[k + 1].Text, "Set font naming fields");
    EXPECT_EQ(events.Progress[k + 1].Current, 47);
    EXPECT_EQ(events.Progress[k + 2].Text, "Calculating font metrics");
    EXPECT_EQ(events.Progress[k + 2].Current, 50);
    EXPECT_EQ(events.Progress[k + 3].Text, "Calculating metrics");
    EXPECT_EQ(events.Progress[k + 3].Current, 50);
    for (size_t m = k + 3; m + 1 < events.Progress.size(); ++m)
      EXPECT_EQ(events.Progress[m].Text, "Calculating metrics") << m;
    // The glyphs follow .notdef and space in code-point order; the font
    // carries the template's ranges and the vendor.
    ASSERT_GT(font->GlyphCount(), 3);
    EXPECT_EQ(font->Glyph(0)->FirstCodePoint(), -1);
    EXPECT_EQ(font->Glyph(1)->FirstCodePoint(), 0x20);
    for (int32_t g = 2; g < font->GlyphCount(); ++g)
      EXPECT_LT(font->Glyph(g - 1)->FirstCodePoint(), font->Glyph(g)->FirstCodePoint()) << g;
    const TGlobalMetrics& metrics = font->GlobalMetrics();
    EXPECT_EQ(metrics.UnicodeRange1, t->ulUnicodeRange1);
    EXPECT_EQ(metrics.UnicodeRange2, t->ulUnicodeRange2);
    EXPECT_EQ(metrics.CodePageRange1, t->ulCodePageRange1);
    EXPECT_EQ(metrics.VendID, TTag("OV  "));
    // Letters written in one case serve the other.
    EXPECT_EQ(font->GlyphIndexByCodepoint('A'), font->GlyphIndexByCodepoint('a'));
    EXPECT_EQ(font->GlyphIndexByCodepoint('b'), font->GlyphIndexByCodepoint('B'));
  }
}

TEST(TemplateToFont, GenerationScaleDoublesEveryGlyph) {
  const auto t = CreateBuiltInTemplate(0);
  TTemplatePageGenerator generator(*t, 1, 100);
  int32_t column = 0, row = 0;
  ASSERT_TRUE(CellOfCodepoint(*t, 'I', column, row));
  generator.AddShape(column, row, TShapeKind::Box);
  ASSERT_TRUE(CellOfCodepoint(*t, 'O', column, row));
  generator.AddShape(column, row, TShapeKind::Ring);
  ASSERT_TRUE(CellOfCodepoint(*t, 'X', column, row));
  generator.AddShape(column, row, TShapeKind::Cross);
  TBitmap32 page = generator.Render();
  const double multiplier = 1.5 * CellTraceScale(*t, FrameOfScan(page, *t), 100);

  std::map<double, TDoubleRect> boxes;
  for (const double scale : {100.0, 200.0}) {
    const double saved = AppSettings().FontGenerationScale;
    AppSettings().FontGenerationScale = scale;
    std::unique_ptr<TFontContainer> font(NewFont());
    TSteppingClock clock(1000);
    TGenerationOptions options;
    options.AtSpotRemoval = [&] { boxes[scale] = OutlineOf(*font, 'I').BoundingBox(); };
    const TGenerationEvents events = RunGeneration(*font, *t, &page, {}, options);
    AppSettings().FontGenerationScale = saved;
    ASSERT_EQ(events.Finished, 1);
    ASSERT_EQ(boxes.count(scale), 1u);
  }
  const TDoubleRect& single = boxes[100.0];
  const TDoubleRect& twice = boxes[200.0];
  EXPECT_NEAR(twice.Right - twice.Left, 2 * (single.Right - single.Left), 2 * multiplier);
  EXPECT_NEAR(twice.Bottom - twice.Top, 2 * (single.Bottom - single.Top), 2 * multiplier);
  EXPECT_NEAR(twice.Left, 2 * single.Left, 2 * multiplier);
}

// ---- page files

// A template of 3 x 2 cells a page, no signature, with these characters.
std::unique_ptr<TFontTemplate> SmallTemplate(const char* aCharacters) {
  auto t = std::make_unique<TFontTemplate>();
  t->TableColumns = 3;
  t->TableRows = 2;
  t->Characters().AssignCharactersEx(aCharacters);
  t->SignatureCodepoint = 0;
  return t;
}

// Three pages: page p holds the characters 'A' + 6 (p - 1) onwards.
std::unique_ptr<TFontTemplate> ThreePageTemplate() { return SmallTemplate("65-82"); }

// Page aPage of the template with three written cells: the first three
// characters of the page.
TBitmap32 WrittenPage(const TFontTemplate& aTemplate, int32_t aPage) {
  TTemplatePageGenerator generator(aTemplate, aPage, 72);
  generator.AddShape(0, 0, TShapeKind::Ring);
  generator.AddShape(1, 0, TShapeKind::Box);
  generator.AddShape(2, 0, TShapeKind::Cross);
  return generator.Render();
}

std::string MappedLetters(TFontContainer& aFont) {
  std::string letters;
  for (int32_t c = 'A'; c <= 'Z'; ++c)
    if (aFont.GlyphIndexByCodepoint(c) >= 0) letters += static_cast<char>(c);
  return letters;
}

// A template read from a document gives its cells from its runs: a list
// made of them by a look at its characters is not kept past a run. A list
// the person changed is the template's own: it stays through a run, and its
// cells are what it says.
TEST(TemplateToFontFiles, ARunKeepsAChangedListAndNoListMadeOfRuns) {
  TMemoryStream document;
  ThreePageTemplate()->SaveToStream(document);
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    TFontTemplate t;
    document.SetPosition(0);
    t.LoadFromStream(document);
    ASSERT_FALSE(t.CharactersMade());
    if (changed)
      t.Characters().Put(0, 'Z');
    else
      EXPECT_EQ(std::as_const(t).Characters().Count(), 18);
    ASSERT_TRUE(t.CharactersMade());
    const TBitmap32 page = WrittenPage(t, 1);
    std::unique_ptr<TFontContainer> font(NewFont());
    const TGenerationEvents events = RunGeneration(*font, t, const_cast<TBitmap32*>(&page), {});
    EXPECT_TRUE(events.Errors.empty());
    EXPECT_EQ(MappedLetters(*font), changed ? "BCZ" : "ABC");
    EXPECT_EQ(t.CharactersMade(), changed);
    EXPECT_EQ(t.CharacterCount(), 18);
    EXPECT_EQ(TemplateCellCodepoint(t, 1, 0, 0), changed ? 'Z' : 'A');
    if (changed) {
      EXPECT_EQ(t.Characters().Items().front(), 'Z');
    }
  }
}

TEST(TemplateToFontFiles, PngAndJpegPagesAreRead) {
  const auto t = ThreePageTemplate();
  ASSERT_EQ(t->NumPages(), 3);
  test_support::TTempFolder folder;
  WriteFileBytes(folder.File("PAGE.PNG"), EncodePng(WrittenPage(*t, 1)));
  WriteFileBytes(folder.File("two.jpg"), EncodeJpeg(WrittenPage(*t, 2), 85, 72));
  std::unique_ptr<TFontContainer> font(NewFont());
  const TGenerationEvents events =
      RunGeneration(*font, *t, nullptr, {folder.File("PAGE.PNG"), folder.File("two.jpg")});
  EXPECT_TRUE(events.Errors.empty());
  EXPECT_EQ(events.Finished, 1);
  EXPECT_EQ(MappedLetters(*font), "ABCGHI");
}

TEST(TemplateToFontFiles, OneTiffFillsThePagesAndAFourthFrameIsNotRead) {
  const auto t = ThreePageTemplate();
  test_support::TTempFolder folder;
  TBitmap32 blank(100, 100);
  blank.Clear(clWhite32);
  // The fourth frame would be error 2, were it read.
  test_support::WriteTiff(folder.File("pages.TIFF"), {{WrittenPage(*t, 1), false},
                                                      {WrittenPage(*t, 2), false},
                                                      {WrittenPage(*t, 3), true},
                                                      {blank, false}});
  std::unique_ptr<TFontContainer> font(NewFont());
  TSteppingClock clock(1000);
  const TGenerationEvents events = RunGeneration(*font, *t, nullptr, {folder.File("pages.TIFF")});
  EXPECT_TRUE(events.Errors.empty());
  EXPECT_EQ(events.Finished, 1);
  EXPECT_EQ(MappedLetters(*font), "ABCGHIMNO");
  EXPECT_EQ(CountText(events, "Analyzing template page 3"), 1);
}

TEST(TemplateToFontFiles, AnEmptyNameLeavesItsPageOut) {
  const auto t = ThreePageTemplate();
  test_support::TTempFolder folder;
  WriteFileBytes(folder.File("one.png"), EncodePng(WrittenPage(*t, 1)));
  WriteFileBytes(folder.File("three.png"), EncodePng(WrittenPage(*t, 3)));
  std::unique_ptr<TFontContainer> font(NewFont());
  TSteppingClock clock(1000);
  const TGenerationEvents events =
      RunGeneration(*font, *t, nullptr, {folder.File("one.png"), "", folder.File("three.png")});
  EXPECT_TRUE(events.Errors.empty());
  EXPECT_EQ(MappedLetters(*font), "ABCMNO");
  EXPECT_EQ(CountText(events, "Analyzing template page 1"), 1);
  EXPECT_EQ(CountText(events, "Analyzing template page 2"), 0);
  EXPECT_EQ(CountText(events, "Analyzing template page 3"), 1);
}

// ---- errors

std::string Describe(const TGenerationEvents& aEvents) {
  std::string text;
  for (const auto& e : aEvents.Errors)
    text += std::to_string(e.Code) + " " + std::to_string(e.Page) + " " + e.Message + "\n";
  return text;
}

TEST(TemplateToFontErrors, EachIsReportedOnceWithItsPageAndText) {
  const auto basic = CreateBuiltInTemplate(0);
  const auto three = ThreePageTemplate();
  test_support::TTempFolder folder;
  WriteFileBytes(folder.File("page.png"), EncodePng(WrittenPage(*three, 1)));
  WriteFileBytes(folder.File("broken.png"), {0x89, 'P', 'N', 'G', 1, 2, 3});
  WriteFileBytes(folder.File("broken.tif"), {'I', 'I', 42, 0, 1, 2, 3});
  // The decoder's message of the broken file, as loading it gives it.
  std::string decoderMessage;
  try {
    TBitmap32 ignored;
    LoadPictureFile(folder.File("broken.png"), ignored);
  } catch (const Exception& e) {
    decoderMessage = e.Message();
  }
  ASSERT_FALSE(decoderMessage.empty());

  const std::string page = folder.File("page.png");
  const struct {
    const char* Name;
    const TFontTemplate* Template;
    std::vector<std::string> Files;
    std::string Expected;
    int32_t Analyzed;  // pages analysed before the error
  } cases[] = {
      {"four files for three pages", three.get(), {page, page, page, page},
       "5 -1 Wrong number of pages; expecting 3 but received 4.\n", 0},
      {"no page", basic.get(), {}, "6 -1 No pages; expecting 1.\n", 0},
      {"unreadable first file", basic.get(), {folder.File("broken.png")},
       "7 1 Could not load template page number 1 " + folder.File("broken.png") + ". " + decoderMessage + "\n", 0},
      // A TIFF whose frames cannot be counted is reported once.
      {"unreadable TIFF", basic.get(), {folder.File("broken.tif")},
       "7 1 Could not load template page number 1 " + folder.File("broken.tif") + ". Invalid image\n", 0},
      {"missing file", three.get(), {page, folder.File("missing.png")},
       "7 2 Could not load template page number 2 " + folder.File("missing.png") + ".", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TFontContainer> font(NewFont());
    TSteppingClock clock(1000);
    const TGenerationEvents events = RunGeneration(*font, *c.Template, nullptr, c.Files);
    if (std::string(c.Name) == "missing file")
      EXPECT_EQ(Describe(events).substr(0, c.Expected.size()), c.Expected);
    else
      EXPECT_EQ(Describe(events), c.Expected);
    EXPECT_EQ(events.Errors.size(), 1u);
    EXPECT_EQ(events.Finished, 0);
    EXPECT_EQ(CountText(events, "Done"), 0);
    EXPECT_EQ(CountText(events, "Analyzing template page 1") + CountText(events, "Analyzing template"),
              c.Analyzed);
    EXPECT_FALSE(font->IsUpdating());
    EXPECT_EQ(font->GlyphCount(), 2 + 3 * c.Analyzed);
  }
}

TEST(TemplateToFontErrors, PagesThatAreNoTemplates) {
  const auto basic = CreateBuiltInTemplate(0);
  const auto three = ThreePageTemplate();
  TBitmap32 narrow(9, 2000);
  narrow.Clear(clWhite32);
  TBitmap32 blank(800, 1000);
  blank.Clear(clWhite32);
  TScanDistortion keystone;
  keystone.Keystone = 0.03;
  test_support::TTempFolder folder;
  WriteFileBytes(folder.File("one.png"), EncodePng(WrittenPage(*three, 1)));
  WriteFileBytes(folder.File("two.png"), EncodePng(TTemplatePageGenerator::Distort(WrittenPage(*three, 2), keystone)));

  const struct {
    const char* Name;
    const TFontTemplate* Template;
    TBitmap32* Page;
    std::vector<std::string> Files;
    std::string Expected;
  } cases[] = {
      {"narrow", basic.get(), &narrow, {}, "1 1 Invalid template. Reason: too small.\n"},
      {"blank", basic.get(), &blank, {}, "2 1 Could not detect template. Please make sure it is valid.\n"},
      {"keystone", three.get(), nullptr, {folder.File("one.png"), folder.File("two.png")},
       "8 2 Unable to process template page 2. Please make sure it is a rectangular shape that is clearly visible "
       "and not interrupted.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TFontContainer> font(NewFont());
    const TGenerationEvents events = RunGeneration(*font, *c.Template, c.Page, c.Files);
    EXPECT_EQ(Describe(events), c.Expected);
    EXPECT_EQ(events.Finished, 0);
    EXPECT_FALSE(font->IsUpdating());
  }
}

TEST(TemplateToFontErrors, FourGlyphsOrFewerAreAnEmptyTemplate) {
  const auto t = CreateBuiltInTemplate(0);
  for (const int32_t written : {2, 3}) {
    SCOPED_TRACE(written);
    TTemplatePageGenerator generator(*t, 1, 100);
    for (int32_t column = 0; column < written; ++column) generator.AddShape(column, 0, TShapeKind::Ring);
    TBitmap32 page = generator.Render();
    std::unique_ptr<TFontContainer> font(NewFont());
    const TGenerationEvents events = RunGeneration(*font, *t, &page, {});
    EXPECT_EQ(font->GlyphCount(), 2 + written);
    if (written == 2) {
      EXPECT_EQ(Describe(events),
                "4 -1 Empty template; could not detect outlines. Please make sure you've written letters in the "
                "predefined boxes.\n");
      EXPECT_EQ(events.Finished, 0);
    } else {
      EXPECT_TRUE(events.Errors.empty());
      EXPECT_EQ(events.Finished, 1);
    }
  }
}

TEST(TemplateToFont, ARepeatedCodePointBelongsToTheLaterCell) {
  // U+0041 in the first and the fourth cell, U+0020 (mapped by Init) in the
  // second; every cell written.
  const auto t = SmallTemplate("65,32,66,65,67,68");
  TTemplatePageGenerator generator(*t, 1, 72);
  generator.AddShape(0, 0, TShapeKind::Ring);
  generator.AddShape(1, 0, TShapeKind::Box);
  generator.AddShape(2, 0, TShapeKind::Ring);
  generator.AddShape(0, 1, TShapeKind::Cross);
  generator.AddShape(1, 1, TShapeKind::Ring);
  generator.AddShape(2, 1, TShapeKind::Ring);
  TBitmap32 page = generator.Render();
  std::unique_ptr<TFontContainer> font(NewFont());
  TSteppingClock clock(1000);
  bool traced = false;
  TGenerationOptions options;
  options.AtSpotRemoval = [&] {
    traced = true;
    // .notdef, the old space (now unmapped) and one glyph per cell.
    EXPECT_EQ(font->GlyphCount(), 2 + 6);
    EXPECT_EQ(font->Characters().Count(), 6);  // U+00A0 stays with the old space
    EXPECT_EQ(OutlineOf(*font, 'A').NumberOfContours(), 1);  // the cross
    EXPECT_EQ(font->GlyphIndexByCodepoint('A'), 2 + 3);
    EXPECT_EQ(font->GlyphIndexByCodepoint(' '), 2 + 1);
    EXPECT_EQ(font->GlyphIndexByCodepoint(0xA0), 1);
  };
  const TGenerationEvents events = RunGeneration(*font, *t, &page, {}, options);
  EXPECT_TRUE(events.Errors.empty());
  EXPECT_TRUE(traced);
}

// ---- throttle and cancellation

TEST(TemplateToFontProgress, ReportsCloserThan200MsAreDroppedUntilAnErrorOccurs) {
  const auto t = CreateBuiltInTemplate(0);
  TBitmap32 blank(800, 1000);
  blank.Clear(clWhite32);
  // Every reading of the clock 100 ms after the one before: each report
  // reads it twice (before and after its handler), so the next report comes
  // 100 ms after the last stamp.
  TSteppingClock clock(100);
  std::unique_ptr<TFontContainer> font(NewFont());
  const TGenerationEvents events = RunGeneration(*font, *t, &blank, {});
  // "Analyzing template" follows "Initializing font" 100 ms later: dropped.
  ASSERT_EQ(events.Progress.size(), 1u);
  EXPECT_EQ(events.Progress[0].Text, "Initializing font");
  EXPECT_EQ(events.Errors.size(), 1u);
}

TEST(TemplateToFontProgress, AReportIsDueAfter200MsOrOnceAnErrorOccurred) {
  const struct {
    uint32_t Now;
    uint32_t Last;
    bool Error;
    bool Due;
  } cases[] = {
      {5, 0, false, true},            // the first report
      {1100, 1000, false, false},     // 100 ms after the last
      {1200, 1000, false, false},     // 200 ms: still dropped
      {1201, 1000, false, true},
      {1100, 1000, true, true},       // after an error nothing is throttled
      {0x40, 0xFFFFFFC0u, false, false},  // 128 ms across the wrap of the clock
      {0x100, 0xFFFFFFC0u, false, true},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressReportDue(c.Now, c.Last, c.Error), c.Due) << c.Now << " " << c.Last;
}

TEST(TemplateToFontProgress, CancellingDuringACellSendsNothingMoreAndClosesTheUpdate) {
  const auto t = CreateBuiltInTemplate(0);
  const TTemplatePageGenerator generator = BasicPageGenerator(*t, 100);
  TBitmap32 page = generator.Render();
  std::unique_ptr<TFontContainer> font(NewFont());
  TSteppingClock clock(1000);
  int32_t eventsAfterCancel = 0;
  bool cancelled = false;
  TGenerationOptions options;
  options.AfterEvent = [&](TTemplateToFontThread& aWorker, const TGenerationEvents& aEvents) {
    if (cancelled) {
      ++eventsAfterCancel;
    } else if (aEvents.Cells == 12) {
      cancelled = true;
      aWorker.Terminate();
    }
  };
  const TGenerationEvents events = RunGeneration(*font, *t, &page, {}, options);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(eventsAfterCancel, 0);
  EXPECT_EQ(events.Cells, 12);
  EXPECT_EQ(events.Finished, 0);
  EXPECT_TRUE(events.Errors.empty());
  EXPECT_FALSE(font->IsUpdating());
  EXPECT_EQ(font->UpdateCount(), 0u);
}

TEST(TemplateToFont, StrokesIntoTheBandAreKeptWholeAndStopAtThePrintedLine) {
  const auto t = CreateBuiltInTemplate(0);
  TTemplatePageGenerator generator(*t, 1, 150);
  int32_t band = 0, line = 0, ring = 0, row = 0;
  ASSERT_TRUE(CellOfCodepoint(*t, 'D', band, row));
  ASSERT_TRUE(CellOfCodepoint(*t, 'E', line, row));
  ASSERT_TRUE(CellOfCodepoint(*t, 'A', ring, row));
  // Ending 6 pixels before the line: further than the frame search joins.
  generator.AddStroke(band, 0, 0.5, 0.6, 0.93, 0.6);
  generator.AddStroke(line, 0, 0.5, 0.6, 1.0, 0.6);  // runs over the printed line
  generator.AddShape(ring, 0, TShapeKind::Ring);
  TBitmap32 page = generator.Render();
  const TTemplateFrame frame = FrameOfScan(page, *t);
  const double multiplier = 1.5 * CellTraceScale(*t, frame, 100);
  std::unique_ptr<TFontContainer> font(NewFont());
  TSteppingClock clock(1000);
  TDoubleRect kept, stopped;
  TGenerationOptions options;
  options.AtSpotRemoval = [&] {
    kept = OutlineOf(*font, 'D').BoundingBox();
    stopped = OutlineOf(*font, 'E').BoundingBox();
  };
  const TGenerationEvents events = RunGeneration(*font, *t, &page, {}, options);
  ASSERT_EQ(events.Finished, 1);

  // The band stroke's last ink column, from the ink alone: past the inner
  // quadrilateral.
  const TBitmap32 shapes = generator.RenderShapesOnly();
  const auto& l = generator.Layout();
  const int32_t strokeRow = l.GridTop + static_cast<int32_t>(0.6 * l.CellHeight);
  int32_t bandEnd = 0;
  for (int32_t x = l.Left + band * l.CellWidth; x < l.Left + (band + 1) * l.CellWidth; ++x)
    if (Luminance(shapes.Pixel(x, strokeRow)) < 128) bandEnd = x;
  const TCellGeometry bandCell = TemplateCellGeometry(*t, frame, 1, band, 0, CellMargin(0), nullptr);
  ASSERT_GT(bandEnd, bandCell.Inner.TopRight.X + 2);
  EXPECT_NEAR(kept.Right, (bandEnd + 1 - bandCell.Box.Left) * multiplier, 2 * multiplier);

  // The other stroke touches the line, so the frame search took it for part
  // of the frame: it keeps what lies in the inner quadrilateral, and nothing
  // of the line joins it (the glyph is as tall as the stroke).
  const TCellGeometry lineCell = TemplateCellGeometry(*t, frame, 1, line, 0, CellMargin(0), nullptr);
  EXPECT_NEAR(stopped.Right, (lineCell.Inner.TopRight.X - lineCell.Box.Left) * multiplier, 2 * multiplier);
  EXPECT_NEAR(stopped.Bottom - stopped.Top, kept.Bottom - kept.Top, multiplier);
}

TEST(TemplateToFont, AFailingHandlerEndsTheRunAsError999) {
  const auto t = CreateBuiltInTemplate(0);
  const TTemplatePageGenerator generator = BasicPageGenerator(*t, 100);
  const TBitmap32 printed = generator.Render();
  const struct {
    const char* Name;
    std::function<void(const TGenerationEvents&)> Fail;
    std::string Expected;
  } cases[] = {
      {"no exception object in a cell",
       [](const TGenerationEvents& e) {
         if (e.Cells == 3 && e.Errors.empty()) throw 42;
       },
       "999 -1 An error occured while processing the template. Please try again.\n"},
      {"an exception in a cell",
       [](const TGenerationEvents& e) {
         if (e.Cells == 3 && e.Errors.empty()) throw std::runtime_error("boom");
       },
       "999 -1 Synchronize (ReportCellContent) raised an exception: boom\n"},
      {"no exception object while the page is prepared",
       [](const TGenerationEvents& e) {
         if (e.Errors.empty() && !e.Progress.empty() && e.Progress.back().Text == "Analyzing template") throw 42;
       },
       "999 1 An error occured while processing the template. Please try again.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 page = printed;
    std::unique_ptr<TFontContainer> font(NewFont());
    TSteppingClock clock(1000);
    TGenerationOptions options;
    options.AfterEvent = [&](TTemplateToFontThread&, const TGenerationEvents& aEvents) { c.Fail(aEvents); };
    const TGenerationEvents events = RunGeneration(*font, *t, &page, {}, options);
    EXPECT_EQ(Describe(events), c.Expected);
    EXPECT_EQ(events.Finished, 0);
    EXPECT_EQ(CountText(events, "Done"), 0);
    EXPECT_FALSE(font->IsUpdating());
  }
}

// The first page of a small template with a ring written in each of its
// six cells.
TBitmap32 RingInEveryCell(const TFontTemplate& aTemplate) {
  TTemplatePageGenerator generator(aTemplate, 1, 72);
  for (int32_t column = 0; column < 3; ++column)
    for (int32_t row = 0; row < 2; ++row) generator.AddShape(column, row, TShapeKind::Ring);
  return generator.Render();
}

TEST(TemplateToFont, CellsWithoutACharacterAreShownButAddNoGlyph) {
  // Three characters in six cells: cells 4 to 6 carry no code point.
  const auto t = SmallTemplate("65-67");
  TBitmap32 page = RingInEveryCell(*t);
  std::unique_ptr<TFontContainer> font(NewFont());
  const TGenerationEvents events = RunGeneration(*font, *t, &page, {});
  EXPECT_EQ(events.Cells, 6);
  EXPECT_EQ(font->GlyphCount(), 2 + 3);
  EXPECT_EQ(events.Finished, 1);
}

// A cell whose trace fails gives no glyph; the run goes on, and its warnings
// name the characters of those cells in one line with what the font does
// for them (the tracer's own warning knows no character).
TEST(TemplateToFont, CellsThatCannotBeTracedAreNamedInTheWarnings) {
  const auto t = SmallTemplate("65-70");
  TBitmap32 page = RingInEveryCell(*t);
  // The cells are traced row by row: the second and the fourth are B and D.
  int32_t traces = 0;
  TBitmapToContours::SetTestProbe([&traces](const TBitmap32&) {
    ++traces;
    if (traces == 2 || traces == 4) throw EBitmapTracingError("The picture traces into too many boundary points");
  });
  std::unique_ptr<TFontContainer> font(NewFont());
  std::vector<std::string> lines;
  TGenerationOptions options;
  options.AfterEvent = [&lines](TTemplateToFontThread& aWorker, const TGenerationEvents& aEvents) {
    if (aEvents.Finished == 1) lines = aWorker.Warnings().Lines();
  };
  const TGenerationEvents events = RunGeneration(*font, *t, &page, {}, options);
  TBitmapToContours::SetTestProbe({});
  EXPECT_EQ(events.Finished, 1);
  EXPECT_TRUE(events.Errors.empty());
  EXPECT_EQ(lines, std::vector<std::string>{
                       "The cells of B and D held writing but gave no glyph; B and D are not in the font"});
  for (const int32_t traced : {'A', 'C', 'E', 'F'}) EXPECT_GE(font->GlyphIndexByCodepoint(traced), 0) << traced;
  for (const int32_t failed : {'B', 'D'}) EXPECT_EQ(font->GlyphIndexByCodepoint(failed), -1) << failed;
}

// Fills the writing area of cells aColumn .. aLastColumn of row aRow with a
// checkerboard of single pixels, as a cell scribbled over with fine hatching
// looks to the filter.
void HatchCells(TBitmap32& aPage, const test_support::TPageLayout& aLayout, int32_t aColumn, int32_t aLastColumn,
                int32_t aRow) {
  const int32_t left = aLayout.Left + aColumn * aLayout.CellWidth + aLayout.CellWidth / 6;
  const int32_t right = aLayout.Left + (aLastColumn + 1) * aLayout.CellWidth - aLayout.CellWidth / 6;
  const int32_t top = aLayout.GridTop + aRow * aLayout.CellHeight + aLayout.CellHeight * 2 / 5;
  const int32_t bottom = aLayout.GridTop + (aRow + 1) * aLayout.CellHeight - aLayout.CellHeight / 6;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x)
      if ((x + y) % 2 == 0) aPage.SetPixel(x, y, clBlack32);
}

// A blank cell as a scanner leaves it: five specks of one pixel, which
// the tracer drops.
void SpeckCells(TBitmap32& aPage, const test_support::TPageLayout& aLayout, int32_t aColumn, int32_t aRow) {
  const int32_t x = aLayout.Left + aColumn * aLayout.CellWidth + aLayout.CellWidth / 3;
  const int32_t y = aLayout.GridTop + aRow * aLayout.CellHeight + aLayout.CellHeight / 2;
  for (int32_t i = 0; i < 5; ++i) aPage.SetPixel(x + 9 * i, y + 7 * (i % 2), clBlack32);
}

// A cell with writing that gives no glyph, whatever emptied it, is named
// with what the font shows instead; a written cell that gives its glyph and
// a blank cell with scanner specks are not. Row 0 holds G g C A, row 1 B D,
// the signature the last two cells of row 2.
TEST(TemplateToFont, WrittenCellsThatGaveNoGlyphAreNamed) {
  auto t = SmallTemplate("71,103,67,65,66,68");
  t->TableColumns = 4;
  t->TableRows = 3;
  t->SignatureCodepoint = 0xE000;
  t->SetSignatureColSpan(2);
  ASSERT_EQ(t->PartOfSignature(1, 2, 2), 0);
  TTemplatePageGenerator generator(*t, 1, 150);
  const std::tuple<int32_t, int32_t, int32_t> letters[] = {
      {0, 0, 'G'}, {2, 0, 'C'}, {3, 0, 'A'}, {0, 1, 'B'}, {1, 1, 'D'}};
  for (const auto& [column, row, letter] : letters) generator.AddLetter(column, row, letter);
  const TBitmap32 printed = generator.Render();
  const std::string kNamed = "The cells of g and the signature held writing but gave no glyph; g uses the glyph of G";
  const struct {
    const char* Name;
    bool Spoiled;
    TSmoothType Filter;
    std::vector<std::string> Warnings;
  } cases[] = {
      {"hatched", true, stNone, {kNamed}},
      {"hatched, smoothed", true, stSmooth, {kNamed}},
      {"specks", false, stNone, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 page = printed;
    if (c.Spoiled) {
      HatchCells(page, generator.Layout(), 1, 1, 0);
      HatchCells(page, generator.Layout(), 2, 3, 2);
    } else {
      SpeckCells(page, generator.Layout(), 1, 0);
      SpeckCells(page, generator.Layout(), 2, 2);
    }
    std::unique_ptr<TFontContainer> font(NewFont());
    std::vector<std::string> lines;
    TGenerationOptions options;
    options.Filter = c.Filter;
    options.AfterEvent = [&lines](TTemplateToFontThread& aWorker, const TGenerationEvents& aEvents) {
      if (aEvents.Finished == 1) lines = aWorker.Warnings().Lines();
    };
    const TGenerationEvents events = RunGeneration(*font, *t, &page, {}, options);
    ASSERT_EQ(events.Finished, 1);
    EXPECT_EQ(lines, c.Warnings);
    EXPECT_EQ(font->GlyphIndexByCodepoint('g'), font->GlyphIndexByCodepoint('G'));
    EXPECT_EQ(font->GlyphIndexByCodepoint(0xE000), -1);
  }
}

// ---- cleaning and widening

TEST(TemplateToFont, CapitalsAndAFullStopGainLowerCaseAndAnEllipsis) {
  const auto t = SmallTemplate("65,66,46");
  TTemplatePageGenerator generator(*t, 1, 72);
  generator.AddShape(0, 0, TShapeKind::Box);
  generator.AddShape(1, 0, TShapeKind::Cross);
  generator.AddShape(2, 0, TShapeKind::Ring);
  TBitmap32 page = generator.Render();
  std::unique_ptr<TFontContainer> font(NewFont());
  const TGenerationEvents events = RunGeneration(*font, *t, &page, {});
  ASSERT_EQ(Describe(events), "");
  EXPECT_EQ(events.Finished, 1);
  EXPECT_EQ(font->GlyphIndexByCodepoint('a'), font->GlyphIndexByCodepoint('A'));
  EXPECT_EQ(font->GlyphIndexByCodepoint('b'), font->GlyphIndexByCodepoint('B'));
  EXPECT_EQ(font->GlyphIndexByCodepoint('c'), -1);
  // Three rings of two contours each.
  ASSERT_EQ(OutlineOf(*font, '.').NumberOfContours(), 2);
  EXPECT_EQ(OutlineOf(*font, 0x2026).NumberOfContours(), 6);
  EXPECT_EQ(font->GlyphCount(), 2 + 3 + 1);
}

TEST(TemplateToFont, ThePredefinedMarksAreAdded) {
  const auto t = SmallTemplate("65-67");
  TTemplatePageGenerator generator(*t, 1, 72);
  for (int32_t column = 0; column < 3; ++column) generator.AddShape(column, 0, TShapeKind::Ring);
  TBitmap32 page = generator.Render();
  std::unique_ptr<TFontContainer> font(NewFont());
  TGenerationOptions options;
  options.IncludePredefinedDiacriticalMarks = true;
  const TGenerationEvents events = RunGeneration(*font, *t, &page, {}, options);
  EXPECT_EQ(Describe(events), "");
  EXPECT_EQ(events.Finished, 1);
  for (const int32_t codepoint : kPredefinedDiacritics) EXPECT_GE(font->GlyphIndexByCodepoint(codepoint), 0);
  EXPECT_FALSE(font->IsUpdating());
  EXPECT_TRUE(AppSettings().IncludePredefinedDiacriticalMarks);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
