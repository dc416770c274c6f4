// The finishing steps of a generated font: names and style, the
// signature's fit, default and optical side bearings, the space, and the
// whole block with its reports, ranges and vendor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/global_metrics.h"
#include "font/glyph/glyph_layers.h"
#include "font/glyph/layer_kinds.h"
#include "font/glyph/outline_base.h"
#include "font/glyph/outline_metrics.h"
#include "font/variation/font_masters.h"
#include "font/variation/var_instances.h"
#include "rtl/datetime.h"
#include "runtime/services/utilities.h"
#include "support/font_data_fixture.h"
#include "templates/font_finishing.h"
#include "templates/font_template.h"
#include "templates/metrics/optical_side_bearings.h"
#include "templates/metrics/spaced_font.h"
#include "templates/spot_removal.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::TSpacedFont;

// A font of boxes, its template and the context of the finishing steps.
class TFinishedFont : public TSpacedFont {
 public:
  // Context keeps raw pointers to the Font and Template members, and the report callback captures
  // this, so a copied or moved fixture would still refer to the original object. The fixed date
  // and digit make the generated names repeatable: the date comes back as "December 10, 2026" in
  // the version name.
  TFinishedFont() {
    Context.FontContainer = &Font;
    Context.FontTemplate = &Template;
    Context.FontName = "My Hand";
    Context.Today = [] { return EncodeDateTime(2026, 12, 10); };
    Context.RandomDigit = [] { return 3; };
    Context.ProgressReport = [this](const std::string& aText, int32_t aPercentage) {
      Reports.push_back({aText, aPercentage});
    };
  }
  TVarInstance& Instance() { return *Font.GetDefaultVarInstance(); }
  TFontMaster& Master() { return *Font.FontMasters().DefaultMaster(); }
  // Dereferences the glyph lookup unchecked, so a test must have added the code point, for
  // instance with AddBox, before asking for its outline or metrics.
  TOutlineBase& Outline(int32_t aCodepoint) { return GlyphOf(aCodepoint)->Layers().DefaultMaster()->Outline(); }
  TOutlineMetrics& Metrics(int32_t aCodepoint) { return *GlyphOf(aCodepoint)->DefaultMetrics(); }

  TFontTemplate Template;
  TFontGenerationContext Context;
  std::vector<std::pair<std::string, int32_t>> Reports;
};

// Runs the naming and style steps on a fresh font for each style, so no value can be left over
// from the row before.
TEST(FontFinishing, NamesAndStyleAttributes) {
  // Selection holds the fsSelection bits of the OS/2 table: 64 regular, 1 italic, 32 bold, and 33
  // = 32 + 1 for both. In the slanted rows the caret runs 7 for a rise of 24, about 16.26 degrees,
  // close to the italic angle of -16.33; upright rows have a vertical caret, rise 1 and run 0.
  const struct {
    TFontSubfamilyStyle Style;
    const char* Style_;
    const char* Full;
    const char* PostScript;
    int32_t Selection, Weight;
    uint8_t Panose;
    double Angle;
    int32_t Rise, Run;
  } cases[] = {
      {fsfsRegular, "Regular", "My Hand", "MyHand", 64, 400, 6, 0, 1, 0},
      {fsfsItalic, "Italic", "My Hand Italic", "MyHand-Italic", 1, 400, 6, -16.33, 24, 7},
      {fsfsBold, "Bold", "My Hand Bold", "MyHand-Bold", 32, 700, 8, 0, 1, 0},
      {fsfsBoldItalic, "Bold Italic", "My Hand Bold Italic", "MyHand-BoldItalic", 33, 700, 8, -16.33, 24, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Full);
    TFinishedFont f;
    f.Context.FontStyle = c.Style;
    f.Context.Copyright = "  (c) 2026 Me \t";
    f.Context.Settings.NumberOfStoredFonts = 2;
    f.Context.Settings.FontTrademark = "TM";
    f.Context.Settings.FontDesigner = "Me";
    f.Context.Settings.FontDesignerLink = "https://me.example";
    f.Context.Settings.FontLicenseAgreement = "Free";
    f.Context.Settings.FontLicenseAgreementLink = "https://license.example";
    // Set beforehand to show that the style changes the PANOSE weight and leaves the family type
    // alone.
    f.Instance().fPanose.FamilyType = 2;
    SetFontNamingFields(f.Context);
    ApplyFontStyle(f.Context);

    TGlobalMetrics& g = f.Font.GlobalMetrics();
    TVarInstance& i = f.Instance();
    EXPECT_EQ(g.FontName.DefaultName(), "My Hand");
    EXPECT_EQ(i.fNameTypographicSubfamily.DefaultName(), c.Style_);
    EXPECT_EQ(i.fNameFullFontName.DefaultName(), c.Full);
    EXPECT_EQ(i.fNamePostScript.DefaultName(), c.PostScript);
    EXPECT_EQ(g.NameCopyright.DefaultName(), "(c) 2026 Me");
    // The unique ID contains the program's own version, so the expected text is built from it and
    // survives a version change.
    const TFileVersionInfo& version = ProgramFileVersionInfo();
    EXPECT_EQ(i.fNameUniqueFontID.DefaultName(), version.ShortVersion + "." + version.Build +
                                                     ";S1000;OV;310014;" + c.Full + ":Version 1.00");
    EXPECT_EQ(i.fNameVersion.DefaultName(), "Version 1.00 December 10, 2026, initial release");
    EXPECT_EQ(g.NameDescription.DefaultName(), "This font was created using Quillane from www.orvanta.com");
    EXPECT_EQ(g.NameTrademark.DefaultName(), "TM");
    EXPECT_EQ(g.NameDesigner.DefaultName(), "Me");
    EXPECT_EQ(g.NameDesignerURL.DefaultName(), "https://me.example");
    EXPECT_EQ(g.NameLicense.DefaultName(), "Free");
    EXPECT_EQ(g.NameLicenseURL.DefaultName(), "https://license.example");

    EXPECT_EQ(i.fSelection, c.Selection);
    EXPECT_EQ(i.fWeightClass, c.Weight);
    EXPECT_EQ(i.fPanose.Weight, c.Panose);
    EXPECT_EQ(i.fPanose.FamilyType, 2);
    EXPECT_DOUBLE_EQ(f.Master().MetricsEx().ItalicAngle(), c.Angle);
    EXPECT_EQ(f.Master().Metrics().CaretSlopeRise(), c.Rise);
    EXPECT_EQ(f.Master().Metrics().CaretSlopeRun(), c.Run);
  }
  // Months count from 1, and a number past December gives an empty string.
  EXPECT_EQ(EnglishMonthName(1), "January");
  EXPECT_EQ(EnglishMonthName(13), "");

  // No copyright; a symbol template keeps its PANOSE.
  TFinishedFont symbol;
  // Here the flag sits on the template, not on the font. Bold still raises the weight class to
  // 700, while the PANOSE weight, 8 for bold in an ordinary font, has to stay 0.
  symbol.Template.IsSymbol = true;
  symbol.Context.FontStyle = fsfsBold;
  symbol.Instance().fPanose = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const TPanose before = symbol.Instance().fPanose;
  SetFontNamingFields(symbol.Context);
  ApplyFontStyle(symbol.Context);
  EXPECT_EQ(symbol.Font.GlobalMetrics().NameCopyright.DefaultName(), "");
  EXPECT_EQ(symbol.Instance().fPanose, before);
  EXPECT_EQ(symbol.Instance().fWeightClass, 700);
}

// A name of another script gets a PostScript name of its own code points:
// two such names of one length get two names, each valid; names with Latin
// letters keep theirs.
TEST(FontFinishing, NamesOfOtherScriptsGetPostScriptNamesOfTheirOwn) {
  // A name with no Latin letters becomes "uni" and four uppercase hex digits for each code point,
  // so the first two rows differ only in the final 0442 and 0434. In the mixed name the space is
  // dropped, the hyphen stays and the Cyrillic letter turns into a question mark. The style suffix
  // follows in either form.
  const struct {
    const char* Name;
    TFontSubfamilyStyle Style;
    const char* PostScript;
  } cases[] = {
      {"\u0428\u0440\u0438\u0444\u0442", fsfsRegular, "uni04280440043804440442"},
      {"\u0428\u0440\u0438\u0444\u0434", fsfsRegular, "uni04280440043804440434"},
      {"\u0428\u0440\u0438\u0444\u0442", fsfsBoldItalic, "uni04280440043804440442-BoldItalic"},
      {"\u624b\u66f8\u304d", fsfsItalic, "uni624B66F8304D-Italic"},
      {"My-Hand \u0428", fsfsBold, "My-Hand?-Bold"},
  };
  for (const auto& c : cases) {
    TFinishedFont f;
    f.Context.FontName = c.Name;
    f.Context.FontStyle = c.Style;
    SetFontNamingFields(f.Context);
    EXPECT_EQ(f.Instance().fNamePostScript.DefaultName(), c.PostScript) << c.Name;
    EXPECT_EQ(f.Font.GlobalMetrics().FontName.DefaultName(), c.Name);
  }
}

TEST(FontFinishing, TheSignatureIsFittedIntoTheLetters) {
  // The letters added below span -200 to 1500, a height of 1700. The first signature is 3400 tall,
  // so it is halved, width 1000 to 500, and set on -200. The other two are 300 tall and fit
  // already: they keep their size and only move, down by 400 or up by 300, to the nearer edge.
  const struct {
    const char* Name;
    double Bottom, Top;                // the signature as drawn
    double FitBottom, FitTop, Width;  // after the fit
  } cases[] = {
      {"twice as tall", 100, 3500, -200, 1500, 500},
      {"short, above", 1600, 1900, 1200, 1500, 1000},
      {"short, below", -500, -200, -200, 100, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFinishedFont f;
    f.Template.SignatureCodepoint = 0xE000;
    // Taller than the .notdef box.
    f.AddBox('H', 0, 0, 600, 1500);
    // The descender supplies the lower limit of -200, as the H supplies the upper one.
    f.AddBox('g', 0, -200, 500, 1000);
    f.AddBox(0xE000, 0, c.Bottom, 1000, c.Top);
    FitSignatureGlyph(f.Context);
    const TDoubleRect box = f.Outline(0xE000).BoundingBox();
    // Font coordinates grow upwards, so the rectangle's Top holds the smallest y and is compared
    // with the fitted bottom.
    EXPECT_NEAR(box.Top, c.FitBottom, 1e-6);
    EXPECT_NEAR(box.Bottom, c.FitTop, 1e-6);
    EXPECT_NEAR(box.Right - box.Left, c.Width, 1e-6);
  }
}

class FontFinishingMetrics : public testing_support::FontDataTest {};

TEST_F(FontFinishingMetrics, OpticalBearingsAreWrittenIntoTheLetters) {
  TFinishedFont f;
  f.AddBox('n', 0, 0, 420, 500);
  // A stem 100 wide with an arm at the top reaching to 300, which leaves the lower right side
  // open, unlike the plain boxes.
  f.AddPolygon('r', {{0, 0}, {0, 500}, {300, 500}, {300, 400}, {100, 400}, {100, 0}});
  f.AddBox('H', 0, 0, 600, 700);
  f.AddBox(0x3B1, 0, 0, 400, 500);
  // Gives the left bearing of n an expression, so that the check near the end can show that it is
  // gone once the bearings are set as numbers.
  f.Metrics('n').SetTargetLSB(etLayer);
  f.Metrics('n').SetExpressionLSB("lsb(o)");

  // The same run on its own, after the default bearings.
  SetDefaultSideBearings(f.Font);
  TCharMetricsObjectList expected;
  {
    // The thread object borrows the engine and the list by pointer. It is declared after the
    // engine, so its owner is destroyed first, and the list lives outside the block to be read
    // later.
    TOpticalMetrics engine(&f.Font, nullptr);
    engine.SetUpemPerc(kGenerationUpemPerc);
    engine.SetFaultFactor1(kGenerationFaultFactor1);
    TThreadExPtr<TOpticalMetricsThread> thread = CreateThreadEx<TOpticalMetricsThread>();
    thread->OpticalMetrics = &engine;
    thread->vCharMetricsList = &expected;
    thread->ExecuteByQuillane();
  }
  // The entries are n, r and H; the alpha gets none. Stopping here on another count keeps the loop
  // below from passing on an empty list.
  ASSERT_EQ(expected.Count(), 3);

  CalculateFontMetrics(f.Context);
  for (int32_t k = 0; k < expected.Count(); ++k) {
    const TCharMetrics& entry = expected.Items(k);
    EXPECT_EQ(f.Metrics(entry.CodePoint).IntValueLSB(), entry.lsb) << entry.CodePoint;
    EXPECT_EQ(f.Metrics(entry.CodePoint).IntValueRSB(), entry.rsb) << entry.CodePoint;
  }
  EXPECT_EQ(f.Metrics('n').ExpressionLSB(), "");
  // Not a Latin letter: the default bearings.
  EXPECT_EQ(f.Metrics(0x3B1).IntValueLSB(), 60);
  EXPECT_EQ(f.Metrics(0x3B1).IntValueRSB(), 80);
  ASSERT_FALSE(f.Reports.empty());
  for (const auto& [text, percentage] : f.Reports) {
    EXPECT_EQ(text, "Calculating metrics");
    EXPECT_GE(percentage, 50);
    EXPECT_LE(percentage, 100);
  }
}

// Without an optical run there is no "Calculating metrics" report, so the empty report list shows
// that the step was left out and not merely without effect.
TEST(FontFinishing, ASymbolFontGetsOnlyTheDefaultBearings) {
  TFinishedFont f;
  f.Font.SetIsSymbol(true);
  f.AddBox(0xF041, 0, 0, 600, 700);
  f.AddBox(0xF042, 0, 0, 300, 700);
  CalculateFontMetrics(f.Context);
  for (const int32_t c : {0xF041, 0xF042}) {
    EXPECT_EQ(f.Metrics(c).IntValueLSB(), 60);
    EXPECT_EQ(f.Metrics(c).IntValueRSB(), 80);
  }
  EXPECT_TRUE(f.Reports.empty());
}

// The space grows to 0.725 of the average advance, but to no more than 0.8 of 2048, which is
// 1638.4 and is stored as 1638. The cap applies once the average exceeds about 2260. A space that
// is already wider is never narrowed: 2000 stays, although it lies above the cap.
TEST(FontFinishing, TheSpaceIsWidenedToTheAverageAdvance) {
  const struct {
    double Space;
    double LetterWidth;
    bool Widened;
    bool Capped;
  } cases[] = {
      {100, 600, true, false},
      {2000, 600, false, false},
      {100, 12000, true, true},
  };
  for (const auto& c : cases) {
    TFinishedFont f;
    f.AddBox('n', 0, 0, c.LetterWidth, 500);
    SetDefaultSideBearings(f.Font);
    f.Metrics(' ').InitAW(c.Space);
    // Measured after the space gets its starting advance and before the step changes it, so the
    // average describes the same font that the step sees.
    const double reference = f.Font.CalculateAvgCharWidth();
    AdjustSpaceGlyph(f.Font);
    // Checks the row itself: if the measured average fell on the other side of the cap, the row
    // would no longer test the case it names.
    EXPECT_EQ(0.725 * reference > 0.8 * 2048, c.Capped);
    const int32_t expected = !c.Widened ? static_cast<int32_t>(c.Space)
                             : c.Capped ? 1638
                                        : static_cast<int32_t>(std::nearbyint(0.725 * reference));
    EXPECT_EQ(f.Metrics(' ').IntValueAW(), expected) << c.Space << " " << c.LetterWidth;
  }
}

TEST_F(FontFinishingMetrics, TheWholeBlockSortsNamesSpacesAndMarksTheFont) {
  TFinishedFont f;
  // Each field gets a different value, so a range copied into the wrong field shows. The second
  // Unicode range is not set here and must come out as 0.
  f.Template.ulUnicodeRange1 = 0x80000003;
  f.Template.ulUnicodeRange4 = 4;
  f.Template.ulCodePageRange1 = 0x20000001;
  f.Template.ulCodePageRange2 = 0x8;
  // Added out of code point order, so that the sorted order checked below cannot come from
  // insertion alone.
  f.AddBox('n', 0, 0, 420, 500);
  f.AddBox('H', 0, 0, 600, 700);
  f.AddBox('a', 0, 0, 400, 500);
  f.Context.FontStyle = fsfsBold;
  FinishGeneratedFont(f.Context);

  std::vector<int32_t> order;
  for (int32_t i = 0; i < f.Font.GlyphCount(); ++i) order.push_back(f.Font.Glyph(i)->FirstCodePoint());
  // The leading -1 is the glyph without a code point, which sorts before the space.
  EXPECT_EQ(order, (std::vector<int32_t>{-1, ' ', 'H', 'a', 'n'}));
  // Guards the three indexed reads that follow. Only the opening reports are pinned: the naming at
  // 47, then the metrics step at 50, then the first report of the optical run, also at 50.
  ASSERT_GE(f.Reports.size(), 3u);
  EXPECT_EQ(f.Reports[0], (std::pair<std::string, int32_t>{"Set font naming fields", 47}));
  EXPECT_EQ(f.Reports[1], (std::pair<std::string, int32_t>{"Calculating font metrics", 50}));
  EXPECT_EQ(f.Reports[2], (std::pair<std::string, int32_t>{"Calculating metrics", 50}));
  EXPECT_EQ(f.Instance().fNameFullFontName.DefaultName(), "My Hand Bold");
  EXPECT_GT(f.Master().Metrics().CapHeight(), 0);
  const TGlobalMetrics& g = f.Font.GlobalMetrics();
  EXPECT_EQ(g.UnicodeRange1, 0x80000003u);
  EXPECT_EQ(g.UnicodeRange2, 0u);
  EXPECT_EQ(g.UnicodeRange4, 4u);
  EXPECT_EQ(g.CodePageRange1, 0x20000001u);
  EXPECT_EQ(g.CodePageRange2, 0x8u);
  // A tag has four characters, so the two-letter vendor is padded with spaces.
  EXPECT_EQ(g.VendID, TTag("OV  "));
  EXPECT_GT(f.Metrics(' ').IntValueAW(), 0);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
