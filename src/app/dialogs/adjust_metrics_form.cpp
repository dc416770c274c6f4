/*
 * Paints a spacing preview and passes three choices between the application settings and the
 * controls. Initialize loads the controls and draws once; Finalize writes them back. UpdatePreview
 * gives the current factor and figure choice to fOpticalMetrics, fills a bitmap and passes it to
 * DrawPreviewRuns. That method shapes the text once, lays it out as it is, then changes the
 * advances of the same glyphs from the optical pair values and lays them out again below. The
 * first line must therefore be drawn before the advances are touched.
 */
#include "app/dialogs/adjust_metrics_form.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>

#include "app/controls/form_helpers.h"
#include "app/controls/preview_frame.h"
#include "app/main/help.h"
#include "font/container/font_container.h"
#include "font/container/glyph_container.h"
#include "font/glyph/bitmap_pool.h"
#include "font/glyph/outline_metrics.h"
#include "font/layout/model/feature_set.h"
#include "font/layout/shaping/glyph_run.h"
#include "font/primitives/font_records.h"
#include "font/primitives/opentype_registries.h"
#include "font/variation/font_masters.h"
#include "platform/bitmap32.h"
#include "rtl/sysutils.h"
#include "runtime/settings/application_settings.h"
#include "templates/metrics/optical_metrics.h"
#include "translation/message_dialog.h"

namespace quillane {

namespace {

// The label is fixed to this size and the bitmap takes its size from the label, so the pixmap is
// shown unscaled. With the margins of 16 and 12 the text area is 408 x 126.
constexpr int kImageWidth = 440;
constexpr int kImageHeight = 150;

// Round half to even, as the layout of the second line expects.
int32_t RoundEven(double aValue) { return static_cast<int32_t>(std::nearbyint(aValue)); }

// Cuts a 32-bit sum to the 16-bit range before narrowing, so that 40000 becomes 32767 instead of
// wrapping to a negative advance.
int16_t Clamp16(int32_t aValue) {
  return static_cast<int16_t>(aValue < -32768 ? -32768 : (aValue > 32767 ? 32767 : aValue));
}

}  // namespace

// Creates the controls without their values, which Initialize loads. fOpticalMetrics must exist
// before the first UpdatePreview, which uses it without a check.
TAdjustMetricsForm::TAdjustMetricsForm(QWidget* aOwner, TFontContainer* aFontContainer, TBaseLayer* aLayer)
    : TOVBaseForm(aOwner), fFontContainer(aFontContainer), fLayer(aLayer) {
  setObjectName("AdjustMetricsForm");
  setWindowTitle("Adjust Metrics");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* main = new QVBoxLayout(this);
  auto* factorLine = new QHBoxLayout();
  auto* factorLabel = new QLabel("Glyph spacing &factor (usually between 20 and 30)", this);
  seOpticalFactor = Named(new QSpinBox(this), "seOpticalFactor", this);
  // The spin box also limits what Initialize loads: a stored 80 is shown as 50, and Finalize then
  // stores 50.
  seOpticalFactor->setRange(0, 50);
  factorLabel->setBuddy(seOpticalFactor);
  factorLine->addWidget(factorLabel);
  factorLine->addWidget(seOpticalFactor);
  main->addLayout(factorLine);
  auto* figuresLine = new QHBoxLayout();
  auto* figuresLabel = new QLabel("Set character width for &digits as", this);
  cbFigures = Named(new QComboBox(this), "cbFigures", this);
  // The item's position is what gets stored in the settings and handed to fOpticalMetrics as
  // Figures, so reordering the items changes the meaning of stored values.
  cbFigures->addItems({"Tabular figures", "Proportional figures"});
  figuresLabel->setBuddy(cbFigures);
  figuresLine->addWidget(figuresLabel);
  figuresLine->addWidget(cbFigures);
  main->addLayout(figuresLine);

  gbPreview = Named(new QGroupBox(" Preview ", this), "gbPreview", this);
  auto* previewLayout = new QVBoxLayout(gbPreview);
  auto* textLine = new QHBoxLayout();
  auto* textLabel = new QLabel("&Preview Text:", gbPreview);
  edPreview = Named(new QLineEdit(gbPreview), "edPreview", this);
  // The limit applies to text set by Initialize too; a longer stored sample is cut to 20.
  edPreview->setMaxLength(20);
  textLabel->setBuddy(edPreview);
  btnUpdatePreview = Named(new QPushButton("Update", gbPreview), "btnUpdatePreview", this);
  textLine->addWidget(textLabel);
  textLine->addWidget(edPreview, 1);
  textLine->addWidget(btnUpdatePreview);
  previewLayout->addLayout(textLine);
  lblPreviewInfo = Named(new QLabel(gbPreview), "lblPreviewInfo", this);
  previewLayout->addWidget(lblPreviewInfo);
  imPreview = Named(new QLabel(gbPreview), "imPreview", this);
  imPreview->setFixedSize(kImageWidth, kImageHeight);
  imPreview->setScaledContents(true);
  previewLayout->addWidget(imPreview);
  lblNote = Named(new QLabel("In the preview, the first line shows the current metrics, while the second line is a "
                             "rough preview based on the provided spacing factor.",
                             gbPreview),
                  "lblNote", this);
  lblNote->setWordWrap(true);
  previewLayout->addWidget(lblNote);
  main->addWidget(gbPreview);

  auto* buttons = new QHBoxLayout();
  btnHelp = Named(new QPushButton("&Help", this), "btnHelp", this);
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel", this);
  btnOk = Named(new QPushButton("OK", this), "btnOk", this);
  btnOk->setDefault(true);
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  main->addLayout(buttons);
  // The form keeps the size its layout asks for and cannot be resized by the user.
  main->setSizeConstraint(QLayout::SetFixedSize);

  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
  // Changing the factor, the figures or the text does not redraw by itself; after Initialize the
  // preview waits for this button.
  connect(btnUpdatePreview, &QPushButton::clicked, this, [this] { UpdatePreview(); });

  fOpticalMetrics = std::make_unique<TOpticalMetrics>(fFontContainer, fLayer);
  fFeatureTags = std::make_unique<TOpenTypeFeatureTagRecList>();
  fFeatureTags->AddKernFeature();
}

// Defined here because the header merely declares the two owned types, and deleting them needs
// their full definitions.
TAdjustMetricsForm::~TAdjustMetricsForm() {
  fFeatureTags.reset();
  fOpticalMetrics.reset();
}

// Falls back to 96 when the widget reports no resolution, so that the sizes derived from it never
// become zero.
int32_t TAdjustMetricsForm::PixelsPerInch() const { return logicalDpiY() > 0 ? logicalDpiY() : 96; }

void TAdjustMetricsForm::Initialize() {
  const TAppSettings& settings = AppSettings();
  seOpticalFactor->setValue(settings.AutoMetricsOpticalFactor);
  cbFigures->setCurrentIndex(settings.AutoMetricsOpticalFigures);
  edPreview->setText(QString::fromStdString(settings.AutoMetricsOpticalPreview));
  // Comes last because it reads the three controls set above.
  UpdatePreview();
}

void TAdjustMetricsForm::Finalize() {
  TAppSettings& settings = AppSettings();
  settings.AutoMetricsOpticalFactor = Factor();
  settings.AutoMetricsOpticalFigures = cbFigures->currentIndex();
  // The edit's text is stored as typed. The default sample is put in at drawing time, so an empty
  // edit stays empty in the settings.
  settings.AutoMetricsOpticalPreview = edPreview->text().toStdString();
}

void TAdjustMetricsForm::UpdatePreview() {
  const int32_t factor = Factor();
  lblPreviewInfo->setText(QString::fromStdString(kPreviewInfo + std::to_string(factor)));
  fOpticalMetrics->SetRasterHeight(100);
  // The factor as a share of the em, raised by a tenth: 25 gives 0.275.
  fOpticalMetrics->SetUpemPerc(factor / 100.0 * 1.1);
  fOpticalMetrics->SetFaultFactor1(factor);
  fOpticalMetrics->Figures = cbFigures->currentIndex();
  // Comes after the new parameters are set and before DrawPreviewRuns asks for pair values.
  fOpticalMetrics->Clear();

  TBitmap32 image(imPreview->width(), imPreview->height());
  const QColor window = palette().color(QPalette::Base);
  image.Clear(Color32(static_cast<uint8_t>(window.red()), static_cast<uint8_t>(window.green()),
                      static_cast<uint8_t>(window.blue())));
  // A flat separator along the top edge.
  image.LineS(0, 0, image.Width(), 0, Color32(160, 160, 160));
  DrawPreviewRuns(image, factor);
  imPreview->setPixmap(QPixmap::fromImage(BitmapToImage(image)));
  // Paints at once instead of waiting for the event loop.
  imPreview->repaint();
}

void TAdjustMetricsForm::DrawPreviewRuns(TBitmap32& aImage, int32_t /*aFactor*/) {
  TFontMaster* master = fFontContainer->FontMasters().DefaultMaster();
  // Without a default master or a positive em size the preview stays at its background and
  // separator. The em size is also the divisor of the scale below.
  if (master == nullptr || fFontContainer->GlobalMetrics().UnitsPerEm <= 0) return;
  const int32_t ppi = PixelsPerInch();
  TOutlineDrawOptions options = InitOutlineDrawOptions(ppi);
  options.DrawLine = false;
  options.PenWidth = 1.0f;
  TRunDrawColors colors;
  InitRunDrawColors(colors);

  std::string text = edPreview->text().toStdString();
  if (Trim(text).empty()) text = kDefaultPreviewText;
  // Integer arithmetic: 28 at 96 dpi, 35 at 120 dpi, 42 at 144 dpi.
  const int32_t pixelSize = 28 * ppi / 96;
  // Pixels per font unit. At 96 dpi and 1000 units per em this is 28 * 96 / 72000, about 0.0373,
  // so the em is about 37 pixels high, which is 28 points.
  const double scale = pixelSize * 96.0 / (fFontContainer->GlobalMetrics().UnitsPerEm * 72.0);
  const TRect rect{16, 12, aImage.Width() - 16, aImage.Height() - 12};
  const TVariationMetrics& metrics = master->Metrics();

  TGlyphRun run(fFontContainer);
  // The preview draws the glyphs; nobody reads its trace.
  run.SetTraceEnabled(false);
  run.AddText(text, nullptr, master);
  // A copy of the dialog's tags for this preview, shared by its segments:
  // feature switches in the text change the list they are given and carry
  // on to the following segments, but must not reach the next preview.
  TOpenTypeFeatureTagRecList featureTags;
  featureTags.Assign(*fFeatureTags);
  TOpenTypeFeatureSet& featureSet = fFontContainer->GetFeatureSet();
  // No time limit here: each segment's shaping is bounded by its budget of
  // glyphs and lookup applications, and stops at it with the text whole, so
  // that a font's layout tables cannot stall the dialog.
  for (int32_t s = 0; s < run.Count(); ++s) featureSet.ApplyToRun(run.Items(s), featureTags, 0, false);
  // Both lines go through this one function, so they differ in their origin and in the advances
  // the glyphs hold at the time of the call.
  auto lay = [&](TPointF aOrigin) {
    run.CalcPositions(rect, scale, aOrigin, true, false, wmHorizontalTB, metrics, true, true, gdmMonochrome);
    DrawGlyphRunOnBitmap(aImage, run, nullptr, scale, options, colors);
  };
  lay({16, 12});

  run.ResetPositions();
  for (int32_t s = 0; s < run.Count(); ++s) {
    TScriptSegment& segment = run.Items(s);
    // Pairs are formed inside a segment, so its last glyph keeps its advance. Written as i + 1 <
    // Count, the test also covers segments with no glyph or a single one.
    for (int32_t i = 0; i + 1 < segment.Count(); ++i) {
      TGlyphPositioning& left = segment.Items(i);
      TGlyphPositioning& right = segment.Items(i + 1);
      if (left.Glyph() == nullptr || right.Glyph() == nullptr) continue;
      TKernPair* pair = fOpticalMetrics->KernValueOfChars(left.OriginalCodepoint(), right.OriginalCodepoint());
      // A pair without an optical value keeps the advance that shaping gave it.
      if (pair == nullptr || !pair->Found) continue;
      const TOutlineMetrics* leftMetrics = left.Glyph()->DefaultMetrics();
      const TOutlineMetrics* rightMetrics = right.Glyph()->DefaultMetrics();
      if (leftMetrics == nullptr || rightMetrics == nullptr) continue;
      // The space between two outlines is the left one's right bearing plus the right one's left
      // bearing; the change replaces that sum by the pair's value. With bearings of 60 and 50 and
      // a value of 80 the change is -30 units. The bearings are rounded one by one.
      const int32_t change = pair->Value - RoundEven(leftMetrics->ValueRSB()) - RoundEven(rightMetrics->ValueLSB());
      left.SetXAdvance(Clamp16(int32_t{left.XAdvance()} + change));
    }
  }
  // The second line starts 1.25 times the Windows ascent below the first. An ascent of 1000 at a
  // scale of 0.0373 gives 47 pixels, so y is 59.
  lay({16, static_cast<float>(12 + RoundEven(metrics.WinAscent() * 1.25 * scale))});
}

}  // namespace quillane
