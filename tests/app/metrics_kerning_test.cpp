// The metrics dialog and the font step's metrics and kerning commands, with
// the real optical engine and workers under the progress dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <cmath>
#include <functional>
#include <fstream>

#include "app/dialogs/adjust_metrics_form.h"
#include "app/dialogs/progress_form.h"
#include "app/support/font_step_support.h"
#include "app/support/main_form_fixture.h"
#include "font/container/font_container.h"
#include "font/files/export/open_type_exporter.h"
#include "font/files/export/true_type_font_exporter_options.h"
#include "font/files/test_font.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/context/context_lookup.h"
#include "font/layout/context/context_rule.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/model/glyph_class.h"
#include "font/lookups/gpos/pair_pos.h"
#include "font/variation/font_masters.h"
#include "rtl/streams.h"
#include "runtime/settings/application_settings.h"
#include "support/font_data_fixture.h"
#include "support/test_support.h"
#include "templates/metrics/optical_metrics.h"
#include "templates/metrics/optical_side_bearings.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing_support::RunCommandTrimmed;

// The three settings of the metrics dialog, restored at the end.
struct TSavedMetricsSettings {
  TSavedMetricsSettings()
      : Factor(AppSettings().AutoMetricsOpticalFactor),
        Figures(AppSettings().AutoMetricsOpticalFigures),
        Preview(AppSettings().AutoMetricsOpticalPreview) {}
  ~TSavedMetricsSettings() {
    AppSettings().AutoMetricsOpticalFactor = Factor;
    AppSettings().AutoMetricsOpticalFigures = Figures;
    AppSettings().AutoMetricsOpticalPreview = Preview;
  }
  int32_t Factor;
  int32_t Figures;
  std::string Preview;
};

// Bars: A and V as two vertical bars each, so their ink is easy to find.
void MakeBarFont(TFontContainer& aFont) {
  test_font::MakeTestFont(aFont);
  aFont.BeginUpdate();
  aFont.GlobalMetrics().UnitsPerEm = 2048;
  aFont.FontMasters().DefaultMaster()->Metrics().SetWinAscent(2400);
  for (const auto& [name, cp] : {std::pair{"V", 0x56}, {"T", 0x54}, {"o", 0x6F}}) {
    TGlyphContainer& glyph = test_font::AddGlyph(aFont, name, cp, 1200);
    test_font::Outline(glyph).Elements().AddPath(test_font::Contour({{100, 0}, {100, 1400}, {400, 1400}, {400, 0}}));
    test_font::Outline(glyph).Elements().AddPath(test_font::Contour({{800, 0}, {800, 1400}, {1100, 1400}, {1100, 0}}));
  }
  aFont.EndUpdate(false);
}

// V as a wedge standing on its point, so the A's slope against it gives a
// pair that tightens.
void MakeWedgeV(TFontContainer& aFont) {
  TGlyphContainer* v = nullptr;
  ASSERT_TRUE(aFont.GlyphByCodepoint('V', v));
  test_font::Outline(*v).Elements().Clear();
  test_font::Outline(*v).Elements().AddPath(test_font::Contour({{50, 700}, {550, 700}, {300, 0}}));
}

// Another hand: the glyphs of the bar font in another order, narrower, V
// already a wedge.
void MakeOtherHand(TFontContainer& aFont) {
  test_font::MakeTestFont(aFont);
  aFont.BeginUpdate();
  aFont.GlobalMetrics().UnitsPerEm = 2048;
  aFont.FontMasters().DefaultMaster()->Metrics().SetWinAscent(2400);
  for (const auto& [name, cp] : {std::pair{"o", 0x6F}, {"T", 0x54}, {"V", 0x56}}) {
    TGlyphContainer& glyph = test_font::AddGlyph(aFont, name, cp, 900);
    test_font::Outline(glyph).Elements().AddPath(test_font::Contour({{100, 0}, {100, 1400}, {700, 1400}, {700, 0}}));
  }
  aFont.EndUpdate(false);
  MakeWedgeV(aFont);
}

// The glyphs of a laid-out line and where each stands, from the line's
// first glyph.
struct TLineGlyphs {
  std::vector<quint32> Glyphs;
  std::vector<double> X;
  qreal PixelSize = 0;
};

TLineGlyphs GlyphsOfLine(const QTextLine& aLine) {
  TLineGlyphs line;
  for (const QGlyphRun& run : aLine.glyphRuns()) {
    line.PixelSize = run.rawFont().pixelSize();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      line.Glyphs.push_back(glyphs[i]);
      line.X.push_back(positions[i].x());
    }
  }
  for (size_t i = line.X.size(); i-- > 0;) line.X[i] -= line.X[0];
  return line;
}

// aText laid out in the font of aBytes at aPixelSize, shaped as the font
// says (its kerning included).
TLineGlyphs DrawnWithBytes(const QByteArray& aBytes, qreal aPixelSize, const QString& aText) {
  QTextLayout layout(aText);
  layout.setRawFont(QRawFont(aBytes, aPixelSize));
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  return GlyphsOfLine(line);
}

// The leftmost and rightmost ink columns of rows aTop..aBottom (-1 when
// there is none).
std::pair<int, int> InkColumns(const QImage& aImage, int aTop, int aBottom) {
  int left = -1;
  int right = -1;
  for (int y = aTop; y <= aBottom && y < aImage.height(); ++y)
    for (int x = 0; x < aImage.width(); ++x)
      if (qGray(aImage.pixel(x, y)) < 128) {
        if (left < 0 || x < left) left = x;
        right = std::max(right, x);
      }
  return {left, right};
}

class AdjustMetricsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeBarFont(fFont);
  }
  void TearDown() override {
    fForm.reset();
  }
  void Open(const std::string& aText, int32_t aFactor = 25) {
    AppSettings().AutoMetricsOpticalFactor = aFactor;
    AppSettings().AutoMetricsOpticalFigures = 1;
    AppSettings().AutoMetricsOpticalPreview = aText;
    fForm.reset(CreateForm<TAdjustMetricsForm>(nullptr, nullptr, &fFont, fFont.FontMasters().DefaultMaster()));
    fForm->Initialize();
  }
  QImage Preview() const { return fForm->imPreview->pixmap().toImage(); }

  TSavedMetricsSettings fSaved;
  TFontContainer fFont;
  std::unique_ptr<TAdjustMetricsForm> fForm;
};

TEST_F(AdjustMetricsDialog, TheFactorReachesTheEngineAndTheSettingsOnlyOnFinalize) {
  Open("");
  EXPECT_EQ(fForm->lblPreviewInfo->text().toStdString(), "Preview based on glyph spacing factor 25");
  EXPECT_EQ(fForm->cbFigures->currentIndex(), 1);
  // The engine's target share is clamped at both ends.
  for (const auto& [factor, upem] : {std::pair{50, 0.5}, {0, 0.05}, {20, 0.22}}) {
    fForm->seOpticalFactor->setValue(factor);
    fForm->btnUpdatePreview->click();
    EXPECT_NEAR(fForm->OpticalMetrics().UpemPerc(), upem, 1e-9) << factor;
    EXPECT_EQ(fForm->OpticalMetrics().FaultFactor1(), factor);
  }
  // Changing the factor alone does not redraw; OK stores it anyway.
  fForm->seOpticalFactor->setValue(31);
  EXPECT_EQ(fForm->lblPreviewInfo->text().toStdString(), "Preview based on glyph spacing factor 20");
  fForm->cbFigures->setCurrentIndex(0);
  fForm->Finalize();
  EXPECT_EQ(AppSettings().AutoMetricsOpticalFactor, 31);
  EXPECT_EQ(AppSettings().AutoMetricsOpticalFigures, 0);
  // The empty text previewed "Preview Text" and is stored empty.
  EXPECT_EQ(AppSettings().AutoMetricsOpticalPreview, "");

  // Cancel: nothing stored.
  Open("AV", 25);
  fForm->seOpticalFactor->setValue(40);
  QTimer::singleShot(0, fForm.get(), [this] { fForm->btnCancel->click(); });
  EXPECT_EQ(fForm->ShowModal(), mrCancel);
  EXPECT_EQ(AppSettings().AutoMetricsOpticalFactor, 25);
}

// The preview's segments take their scripts from the Unicode script table.
class AdjustMetricsPreviewShaping : public AdjustMetricsDialog {
 protected:
  static void SetUpTestSuite() { testing_support::EnsureFontData(); }
  static void TearDownTestSuite() { testing_support::ReleaseFontData(); }
};

TEST_F(AdjustMetricsPreviewShaping, TheFirstLineIsKernedAndFeatureSwitchesLastOnePreview) {
  // An (A, V) pair of -400 units under latn/kern: about 7 pixels at this
  // size, so the move is unmistakable.
  TGlyphContainer* a = nullptr;
  TGlyphContainer* v = nullptr;
  ASSERT_TRUE(fFont.GlyphByCodepoint('A', a));
  ASSERT_TRUE(fFont.GlyphByCodepoint('V', v));
  TOpenTypeFeatureSet& set = fFont.GetFeatureSet();
  auto* lookup = static_cast<TGPOSPairLookup*>(set.AddLookup(2));
  auto* sub = static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
  TGPOSPair& pair = sub->AddPair(set.GlyphClasses().ForceByGlyph(a), set.GlyphClasses().ForceByGlyph(v));
  pair.LayersFirst().SetEmpty();
  pair.LayersFirst().Items(0).Value().SetXAdvance(-400);
  pair.LayersSecond().SetEmpty();
  set.AddLookupToFeature(TOpenTypeScriptTag(LayoutTagValue("latn")), FeatureTag("kern"), lookup, false);

  const double scale = 28.0 * 96 / (2048 * 72);
  const int top1 = 12;
  const int bottom1 = top1 + static_cast<int>(std::lround(2400 * scale));
  // The switch leaves only 'liga' for this preview: no kerning.
  Open("/otsettings=liga AV");
  const auto plain = InkColumns(Preview(), top1, bottom1);
  // The next preview has the dialog's kern again.
  fForm->edPreview->setText("AV");
  fForm->btnUpdatePreview->click();
  const auto kerned = InkColumns(Preview(), top1, bottom1);
  EXPECT_EQ(kerned.first, plain.first);
  EXPECT_NEAR(plain.second - kerned.second, 400 * scale, 1.5);
  fForm->edPreview->setText("/otsettings=liga AV");
  fForm->btnUpdatePreview->click();
  EXPECT_EQ(InkColumns(Preview(), top1, bottom1), plain);
}

TEST_F(AdjustMetricsPreviewShaping, AContextLookupCallingItselfEndlesslyStillPreviews) {
  // A rule at A that calls its own lookup twice asks for 2^100
  // applications: the preview's shaping stops at its budget and draws the
  // text as it stands.
  TGlyphContainer* a = nullptr;
  ASSERT_TRUE(fFont.GlyphByCodepoint('A', a));
  TOpenTypeFeatureSet& set = fFont.GetFeatureSet();
  TAbstractFeatureSetLookup* lookup = set.AddLookup(TGSUBContextLookup::Class());
  auto* sub = static_cast<TAbstractContextBaseLookupSub*>(lookup->AddSubTable());
  TContextRule& rule = sub->Rules().AddRule();
  rule.Input().Add(set.GlyphClasses().ForceByGlyph(a));
  rule.SubstTables().Add(lookup, 0);
  rule.SubstTables().Add(lookup, 0);
  set.AddLookupToFeature(TOpenTypeScriptTag(LayoutTagValue("latn")), FeatureTag("kern"), lookup, false);
  Open("AV");
  const double scale = 28.0 * 96 / (2048 * 72);
  const auto ink = InkColumns(Preview(), 12, 12 + static_cast<int>(std::lround(2400 * scale)));
  EXPECT_GE(ink.first, 16);
  EXPECT_GT(ink.second, ink.first);
}

TEST_F(AdjustMetricsDialog, TheSecondLineMovesEachPairToItsOpticalDistance) {
  // Pixel size 28 at 96 ppi: 28 * 96 / (2048 * 72) pixels per unit; line 2
  // starts R(2400 * 1.25 * scale) = 55 rows below line 1.
  ASSERT_EQ(fForm, nullptr);
  Open("V");
  const double scale = 28.0 * 96 / (2048 * 72);
  const int lineStep = 55;
  const int top1 = 12;
  const int bottom1 = top1 + static_cast<int>(std::lround(2400 * scale));
  QImage image = Preview();
  // One character: the same ink on both lines.
  const auto line1 = InkColumns(image, top1, bottom1);
  const auto line2 = InkColumns(image, top1 + lineStep, bottom1 + lineStep);
  ASSERT_GE(line1.first, 16);
  EXPECT_EQ(line1, line2);

  // Two characters: the second glyph moves by the optical correction.
  Open("TV");
  image = Preview();
  TKernPair* pair = fForm->OpticalMetrics().KernValueOfChars('T', 'V');
  ASSERT_NE(pair, nullptr);
  ASSERT_TRUE(pair->Found);
  TGlyphContainer* t = nullptr;
  TGlyphContainer* v = nullptr;
  ASSERT_TRUE(fFont.GlyphByCodepoint('T', t));
  ASSERT_TRUE(fFont.GlyphByCodepoint('V', v));
  const int32_t change = pair->Value - static_cast<int32_t>(std::nearbyint(t->DefaultMetrics()->ValueRSB())) -
                         static_cast<int32_t>(std::nearbyint(v->DefaultMetrics()->ValueLSB()));
  // A visible move, so the comparison below means something.
  EXPECT_GT(std::abs(change * scale), 2) << change;
  const auto first = InkColumns(image, top1, bottom1);
  const auto second = InkColumns(image, top1 + lineStep, bottom1 + lineStep);
  EXPECT_EQ(first.first, second.first);
  EXPECT_NEAR(second.second - first.second, change * scale, 1.5) << change;
}

// ---- the commands in the main window

class MetricsCommands : public testing::TMainFormFixture {
 protected:
  void SetUp() override {
    testing::TMainFormFixture::SetUp();
    testing::UseAppFontconfig();
    fForm->ProgressService = &fProgress;
    fPresenter = std::make_shared<testing::TRecordingPresenter>(mrOk);
    SetMessageDialogPresenter(fPresenter);
    fForm->fFontContainer = std::make_unique<TFontContainer>();
    MakeBarFont(*fForm->fFontContainer);
    fForm->fKernAutoKernSettings = {25, true, true, false, true, 20};
  }
  void TearDown() override {
    fForm.reset();
    SetMessageDialogPresenter(nullptr);
    testing::TMainFormFixture::TearDown();
  }
  TFontContainer& Font() { return *fForm->fFontContainer; }
  TOpenTypeFeatureSet& Set() { return Font().GetFeatureSet(); }
  TOutlineMetrics& MetricsOf(int32_t aCodepoint) {
    TGlyphContainer* glyph = nullptr;
    EXPECT_TRUE(Font().GlyphByCodepoint(aCodepoint, glyph));
    return *glyph->DefaultMetrics();
  }
  // The metrics dialog answers with aFactor and OK.
  void AnswerMetricsDialog(int32_t aFactor) {
    QTimer::singleShot(0, fForm.get(), [aFactor] {
      auto* dialog = qobject_cast<TAdjustMetricsForm*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->seOpticalFactor->setValue(aFactor);
      dialog->btnOk->click();
    });
  }

  // Presses Cancel on the next progress dialog as soon as it is shown,
  // which is the worker's first moments.
  void CancelNextProgress() {
    auto* timer = new QTimer(fForm.get());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
      auto* dialog = qobject_cast<TProgressDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      dialog->btnCancel->click();
    });
    timer->start();
  }

  // The window's font as Save Font would write it.
  QByteArray FontBytes() {
    TCustomTTFExportOptions options;
    fForm->SetExportOptions(options);
    TOpenTypeExporter exporter(Font(), options, nullptr);
    TMemoryStream stream;
    exporter.ExportToStream(stream);
    return QByteArray(reinterpret_cast<const char*>(stream.Memory()), static_cast<qsizetype>(stream.Size()));
  }
  // The first line of the preview memo as it was drawn.
  TLineGlyphs MemoFirstLine(QString& aText) {
    QPlainTextEdit& memo = *fForm->mmFontPreview;
    memo.viewport()->grab();
    const QTextBlock block = memo.document()->firstBlock();
    const QTextLine line = block.layout()->lineAt(0);
    aText = block.text().mid(line.textStart(), line.textLength());
    return GlyphsOfLine(line);
  }

  TSavedMetricsSettings fSaved;
  TApplicationProgress fProgress;
  std::shared_ptr<testing::TRecordingPresenter> fPresenter;
};

TEST_F(MetricsCommands, ASymbolFontIsRefusedByBothComputations) {
  TOutlineMetrics& a = MetricsOf('A');
  const double lsb = a.ValueLSB();
  Font().SetIsSymbol(true);
  fForm->btnFontAdjustMetricsClick();
  fForm->btnFontAutoKernClick();
  EXPECT_EQ(fPresenter->Messages, (std::vector<std::string>(2, "This feature works with Unicode fonts only.")));
  EXPECT_EQ(a.ValueLSB(), lsb);
  EXPECT_EQ(Set().Lookups().Count(), 0);
}

TEST_F(MetricsCommands, ApplyingMetricsSetsBearingsAndSkipsMissingCodePoints) {
  TCharMetricsObjectList list;
  list.SetLSB('A', 11);
  list.SetRSB('A', 23);
  list.SetLSB(0x4E00, 5);  // not in the font
  list.SetRSB('V', 7);
  const double inkA = MetricsOf('A').ValueAW() - MetricsOf('A').ValueLSB() - MetricsOf('A').ValueRSB();
  fForm->ApplyCharMetrics(list);
  EXPECT_EQ(MetricsOf('A').IntValueLSB(), 11);
  EXPECT_EQ(MetricsOf('A').IntValueRSB(), 23);
  EXPECT_NEAR(MetricsOf('A').ValueAW(), 11 + inkA + 23, 1e-6);
  EXPECT_EQ(MetricsOf('V').IntValueLSB(), 0);
  EXPECT_EQ(MetricsOf('V').IntValueRSB(), 7);
}

TEST_F(MetricsCommands, AdjustMetricsStoresTheFactorForTheNextKerning) {
  AppSettings().AutoMetricsOpticalFigures = 1;
  const double before = MetricsOf('V').ValueLSB();
  AnswerMetricsDialog(30);
  fForm->btnFontAdjustMetricsClick();
  EXPECT_EQ(AppSettings().AutoMetricsOpticalFactor, 30);
  EXPECT_EQ(fForm->fKernAutoKernSettings.SpacingFactor, 30);
  EXPECT_FALSE(fForm->fKernAutoKernSettings.ExcludeDigits);
  EXPECT_NE(MetricsOf('V').ValueLSB(), before);
  EXPECT_EQ(Font().UpdateCount(), 0);
}

// A saved font that a command changes is unsaved again: closing asks, as
// it does for a font never saved.
TEST_F(MetricsCommands, EveryChangeAfterASaveAsksAgainOnClosing) {
  fForm->TheFullFontName2 = "Bars Regular";
  AppSettings().AutoMetricsOpticalFigures = 1;
  const std::vector<std::pair<const char*, std::function<void()>>> commands = {
      {"Add Kerning", [this] { fForm->btnFontAutoKernClick(); }},
      {"Remove Kerning", [this] { fForm->btnFontRemoveKernClick(); }},
      {"Adjust Metrics", [this] {
         AnswerMetricsDialog(30);
         fForm->btnFontAdjustMetricsClick();
       }},
  };
  for (const auto& [name, command] : commands) {
    fForm->FIsNewGeneratedFont = false;  // as a save leaves it
    fPresenter->Messages.clear();
    fPresenter->Answer = mrCancel;
    command();
    EXPECT_TRUE(fForm->FIsNewGeneratedFont) << name;
    EXPECT_FALSE(fForm->close()) << name;
    EXPECT_EQ(fPresenter->Messages, std::vector<std::string>{"Do you want to save the font 'Bars Regular'?"}) << name;
  }
  // Remove Kerning with no kerning left changes nothing.
  fForm->FIsNewGeneratedFont = false;
  fForm->btnFontRemoveKernClick();
  EXPECT_FALSE(fForm->FIsNewGeneratedFont);
}

// Add Kerning asks nothing, so its label has no ellipsis; once done, the
// status bar counts the pairs it kerned (and the template's line returns).
TEST_F(MetricsCommands, AddKerningSaysWhatItAddedInTheStatusBar) {
  EXPECT_EQ(fForm->btnFontAutoKern->text().toStdString(), "Add &Kerning");
  MakeWedgeV(Font());
  fForm->btnFontAutoKernClick();
  ASSERT_EQ(Set().Lookups().Count(), 1);
  const int32_t pairs = Set().Lookups().Items(0)->FullItemCount();
  EXPECT_GT(pairs, 0);
  EXPECT_EQ(fForm->sb->currentMessage().toStdString(), "Kerning added: " + std::to_string(pairs) + " pairs");
  EXPECT_TRUE(fPresenter->Messages.empty());
  // A cancelled run says nothing.
  fForm->sb->clearMessage();
  CancelNextProgress();
  EXPECT_FALSE(fForm->AddKerning(fForm->fKernAutoKernSettings));
  EXPECT_TRUE(fForm->sb->currentMessage().isEmpty());
}

TEST_F(MetricsCommands, ACancelledWorkerChangesNothing) {
  ASSERT_TRUE(fForm->AddKerning(fForm->fKernAutoKernSettings));
  ASSERT_EQ(Set().Lookups().Count(), 1);
  TAbstractFeatureSetLookup* kept = Set().Lookups().Items(0);
  const double lsb = MetricsOf('V').ValueLSB();
  const double rsb = MetricsOf('V').ValueRSB();
  fForm->FIsNewGeneratedFont = false;  // saved: a cancelled command leaves it so

  CancelNextProgress();
  EXPECT_FALSE(fForm->AddKerning({40, true, true, false, true, 20}));
  EXPECT_EQ(Set().Lookups().Count(), 1);
  EXPECT_EQ(Set().Lookups().Items(0), kept);
  EXPECT_EQ(Font().UpdateCount(), 0);

  AppSettings().AutoMetricsOpticalFigures = 1;
  AnswerMetricsDialog(30);
  CancelNextProgress();
  fForm->btnFontAdjustMetricsClick();
  EXPECT_EQ(MetricsOf('V').ValueLSB(), lsb);
  EXPECT_EQ(MetricsOf('V').ValueRSB(), rsb);
  EXPECT_EQ(fForm->fKernAutoKernSettings.SpacingFactor, 25);
  EXPECT_EQ(Font().UpdateCount(), 0);
  EXPECT_FALSE(fForm->FIsNewGeneratedFont);
}

TEST_F(MetricsCommands, KerningIsReplacedOnAddAndEverythingGoesOnRemove) {
  MakeWedgeV(Font());
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(fForm->AddKerning(fForm->fKernAutoKernSettings)) << round;
    fForm->UpdateGUIAdvanced();
  }
  int32_t named = 0;
  for (int32_t i = 0; i < Set().Lookups().Count(); ++i) named += Set().Lookups().Items(i)->Name() == "latn_kern";
  EXPECT_EQ(named, 1);
  EXPECT_EQ(Set().Lookups().Count(), 1);
  TOpenTypeFeature* kern = nullptr;
  for (TOpenTypeFeature* feature : Set().Features())
    if (feature->Tag() == FeatureTag("kern")) kern = feature;
  ASSERT_NE(kern, nullptr);
  ASSERT_EQ(kern->Lookups().Count(), 1);
  EXPECT_EQ(kern->Lookups().Items(0), Set().Lookups().Items(0));
  EXPECT_EQ(Font().UpdateCount(), 0);
  EXPECT_TRUE(fForm->btnFontRemoveKern->isEnabled());

  // The saved font: one pair lookup under latn/kern, and none after Remove.
  const std::string file = fFolder / "kerned.ttf";
  ASSERT_TRUE(fForm->ExportFontToFile(file).Succeeded());
  const std::string script =
      "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
      "if 'GPOS' not in f: print('none'); sys.exit()\n"
      "g = f['GPOS'].table\n"
      "print([l.LookupType for l in g.LookupList.Lookup],"
      " [(s.ScriptTag, r.FeatureTag) for s in g.ScriptList.ScriptRecord for r in g.FeatureList.FeatureRecord])\n";
  const std::string py = fFolder / "gpos.py";
  std::ofstream(py) << script;
  EXPECT_EQ(RunCommandTrimmed("/usr/bin/python3 '" + py + "' '" + file + "' 2>&1"), "[2] [('latn', 'kern')]");
  EXPECT_EQ(RunCommandTrimmed("ots-sanitize '" + file + "' >/dev/null 2>&1; echo $?"), "0");

  // HarfBuzz applies the pair fontTools reads: with kern, A advances by its
  // hmtx width plus the (A, V) adjustment; without, every glyph by hmtx.
  const std::string shape =
      "import sys, json, subprocess\nfrom fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1]); order = f.getGlyphOrder(); cmap = f.getBestCmap()\n"
      "names = [cmap[ord(c)] for c in 'AVTo']; hmtx = [f['hmtx'][n][0] for n in names]\n"
      "pair = None\n"
      "for l in f['GPOS'].table.LookupList.Lookup:\n"
      " for st in l.SubTable:\n"
      "  if st.Format == 1:\n"
      "   cov = st.Coverage.glyphs\n"
      "   if names[0] in cov:\n"
      "    for r in st.PairSet[cov.index(names[0])].PairValueRecord:\n"
      "     if r.SecondGlyph == names[1] and pair is None: pair = getattr(r.Value1, 'XAdvance', 0)\n"
      "  elif names[0] in st.Coverage.glyphs and pair is None:\n"
      "   c1 = st.ClassDef1.classDefs.get(names[0], 0); c2 = st.ClassDef2.classDefs.get(names[1], 0)\n"
      "   pair = getattr(st.Class1Record[c1].Class2Record[c2].Value1, 'XAdvance', 0)\n"
      "def run(feat, text='AVTo'):\n"
      " out = subprocess.run(['hb-shape', '--features=' + feat, '-O', 'json', sys.argv[1], text],"
      " capture_output=True, text=True, check=True).stdout\n"
      " return [g['ax'] for g in json.loads(out)]\n"
      "kern = run('kern'); plain = run('-kern')\n"
      "print('pair<0' if pair is not None and pair < 0 else 'pair=%s' % pair,"
      " 'kern-ok' if pair is not None and kern[0] == hmtx[0] + pair else 'kern=%s hmtx=%s' % (kern, hmtx),"
      " 'plain-ok' if plain == hmtx else 'plain=%s hmtx=%s' % (plain, hmtx), sum(run('kern', 'AV')))\n";
  const std::string shapePy = fFolder / "shape.py";
  std::ofstream(shapePy) << shape;
  const std::string shaped = RunCommandTrimmed("/usr/bin/python3 '" + shapePy + "' '" + file + "' 2>&1");
  const size_t lastBlank = shaped.rfind(' ');
  ASSERT_NE(lastBlank, std::string::npos) << shaped;
  EXPECT_EQ(shaped.substr(0, lastBlank), "pair<0 kern-ok plain-ok");

  // The preview font Add Kerning refreshed is laid out the same way: at a
  // pixel size of one unit per em, "AV" is as wide as HarfBuzz shapes it
  // with kerning.
  ASSERT_TRUE(fForm->FontPreview.Active);
  QFont qfont(QString::fromStdString(fForm->FontPreview.Family));
  qfont.setPixelSize(Font().GlobalMetrics().UnitsPerEm);
  ASSERT_EQ(QFontInfo(qfont).family(), QString::fromStdString(fForm->FontPreview.Family));
  EXPECT_DOUBLE_EQ(QFontMetricsF(qfont).horizontalAdvance("AV"), std::stod(shaped.substr(lastBlank + 1)));

  fForm->btnFontRemoveKernClick();
  EXPECT_TRUE(Set().IsEmpty());
  EXPECT_FALSE(fForm->btnFontRemoveKern->isEnabled());
  ASSERT_TRUE(fForm->ExportFontToFile(file, true).Succeeded());
  EXPECT_EQ(RunCommandTrimmed("/usr/bin/python3 '" + py + "' '" + file + "' 2>&1"), "none");
}

// The preview memo of several lines draws the font the window holds after
// every change: its first line stands glyph for glyph where the same text
// set in that font's bytes stands.
TEST_F(MetricsCommands, ThePreviewDrawsTheCurrentFontAfterEveryChange) {
  struct TRestoreCount {
    int32_t Saved = AppSettings().NumberOfGeneratedFonts;
    ~TRestoreCount() { AppSettings().NumberOfGeneratedFonts = Saved; }
  } restoreCount;
  fForm->show();
  fForm->ShowFontStep();
  fForm->seFontSize->setValue(48);
  fForm->mmFontPreview->setPlainText("AVTo VAT\nTo AV\nVAT");
  fForm->RefreshFontPreview();
  fForm->UpdateGUI();
  ASSERT_TRUE(fForm->mmFontPreview->isVisible());
  AppSettings().AutoMetricsOpticalFigures = 1;

  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"the first font", [] {}},
      {"Adjust Metrics", [this] {
         AnswerMetricsDialog(6);
         fForm->btnFontAdjustMetricsClick();
       }},
      {"a second font", [this] {
         fForm->fFontContainer = std::make_unique<TFontContainer>();
         MakeOtherHand(Font());
         fForm->FontGenerated("Other Hand", fsfsRegular);
       }},
      {"Add Kerning", [this] {
         fForm->btnFontAutoKernClick();
         ASSERT_EQ(Set().Lookups().Count(), 1);
       }},
  };
  TLineGlyphs last;
  for (const auto& [name, change] : changes) {
    change();
    QString text;
    const TLineGlyphs shown = MemoFirstLine(text);
    ASSERT_EQ(text, "AVTo VAT") << name;
    ASSERT_GT(shown.PixelSize, 40) << name;
    const TLineGlyphs font = DrawnWithBytes(FontBytes(), shown.PixelSize, text);
    // Each change moves the line, or the comparison would prove nothing.
    EXPECT_NE(font.X, last.X) << name;
    EXPECT_EQ(shown.Glyphs, font.Glyphs) << name;
    ASSERT_EQ(shown.X.size(), font.X.size()) << name;
    for (size_t i = 0; i < font.X.size(); ++i) EXPECT_NEAR(shown.X[i], font.X[i], 0.5) << name << " glyph " << i;
    last = font;
  }
  // The line holds a kerned pair: set without kerning, some glyph would
  // stand clearly elsewhere.
  const QList<quint32> glyphs(last.Glyphs.begin(), last.Glyphs.end());
  const QList<QPointF> advances = QRawFont(FontBytes(), last.PixelSize).advancesForGlyphIndexes(glyphs);
  double unkerned = 0;
  double moved = 0;
  for (size_t i = 0; i < last.X.size(); ++i) {
    moved = std::max(moved, std::abs(last.X[i] - unkerned));
    unkerned += advances[static_cast<qsizetype>(i)].x();
  }
  EXPECT_GT(moved, 4);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
