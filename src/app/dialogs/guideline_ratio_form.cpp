/*
 * Edits the page and cell ratios of a font template beside two live previews. Initialize loads the
 * template into the edits and Finalize writes them back; in between, changes stay in the form. A
 * changed edit only asks its paint box to repaint, and the paint callback then builds the geometry
 * afresh from the current values. The caption size is also kept outside its edit, because the edit
 * rounds to two decimals and would otherwise alter a finer stored value.
 */
#include "app/dialogs/guideline_ratio_form.h"

#include "app/controls/flow_layout.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "app/controls/form_helpers.h"
#include "app/main/help.h"
#include "templates/font_template.h"
#include "translation/message_dialog.h"

namespace quillane {

void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Without a callback the box stays unpainted by this method.
  if (OnPaint) OnPaint(painter);
}

// Draws in layers: white ground, frame and lines, then the labels over the lines, and the turned
// caption last. The outer save and restore give the caller its painter back with pen, brush and
// background mode as they were.
void PaintGuidelinePreview(QPainter& aPainter, int32_t aWidth, int32_t aHeight, const TGuidelinePreview& aPreview) {
  aPainter.save();
  aPainter.setRenderHint(QPainter::Antialiasing, false);
  aPainter.fillRect(0, 0, aWidth, aHeight, Qt::white);
  aPainter.setPen(QPen(Qt::black, 0));
  aPainter.setBrush(Qt::NoBrush);
  const TRect& f = aPreview.Frame;
  // drawRect covers one pixel more than the given width and height, so the - 1 puts the edges on
  // Right - 1 and Bottom - 1.
  aPainter.drawRect(QRect(f.Left, f.Top, f.Right - f.Left - 1, f.Bottom - f.Top - 1));
  for (const TPreviewLine& line : aPreview.Lines) aPainter.drawLine(line.X1, line.Y1, line.X2, line.Y2);
  // A label sits on its line over an opaque ground, the line broken
  // behind the text rather than striking it through.
  aPainter.setBackgroundMode(Qt::OpaqueMode);
  // In opaque mode this brush fills the ground behind the text; it has to match the white fill
  // above, or the labels would show as coloured boxes.
  aPainter.setBackground(Qt::white);
  for (const TPreviewLabel& label : aPreview.Labels) {
    const TRect& b = label.Band;
    aPainter.drawText(QRect(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top), Qt::AlignCenter | Qt::TextSingleLine,
                      QString::fromStdString(label.Text));
  }
  if (aPreview.HasCaption) {
    const TPreviewCaption& caption = aPreview.Caption;
    const QString text = QString::fromStdString(caption.Text);
    const QFontMetrics metrics(aPainter.font());
    const TPoint origin =
        RotatedTextOrigin(caption.X, caption.Y, caption.Angle, metrics.horizontalAdvance(text), metrics.height());
    // The origin is the text's top-left corner; Qt writes from the baseline
    // and turns clockwise.
    aPainter.save();
    // The translation must come before the rotation, so that the text turns about its own corner
    // and not about the corner of the paint box.
    aPainter.translate(origin.X, origin.Y);
    aPainter.rotate(-caption.Angle);
    // The text's top is at 0 in the turned system, which puts its baseline one ascent further
    // down.
    aPainter.drawText(QPoint(0, metrics.ascent()), text);
    aPainter.restore();
  }
  aPainter.restore();
}

namespace {

QSpinBox* RatioEdit(QWidget* aParent, const char* aName, QObject* aOwner) {
  auto* edit = Named(new QSpinBox(aParent), aName, aOwner);
  // No negative values, so the running sums of the preview never fall and its lines stay within
  // the frame. setValue clamps to this range too, so a larger template value is shown as 1000.
  edit->setRange(0, 1000);
  return edit;
}

}  // namespace

TGuidelineRatioForm::TGuidelineRatioForm(QWidget* aOwner) : TOVBaseForm(aOwner) {
  setObjectName("GuidelineRatioForm");
  setWindowTitle("Positioning");
  auto* main = new QVBoxLayout(this);
  // The two groups scroll on a screen smaller than they are; the buttons
  // stay.
  auto* groupsPanel = new QWidget;
  auto* groups = new QHBoxLayout(groupsPanel);
  groups->setContentsMargins(0, 0, 0, 0);
  main->addWidget(new TPanelScrollArea(groupsPanel, this, Qt::Horizontal | Qt::Vertical), 1);

  auto* page = Named(new QGroupBox(" Page Ratios ", this), "gbPageRatios", this);
  auto* pageLayout = new QGridLayout(page);
  edPageRatioTopHeader = RatioEdit(page, "edPageRatioTopHeader", this);
  edPageRatioHeaderBottom = RatioEdit(page, "edPageRatioHeaderBottom", this);
  pageLayout->addWidget(new QLabel("Top", page), 0, 0);
  pageLayout->addWidget(edPageRatioTopHeader, 1, 1);
  pageLayout->addWidget(new QLabel("Header", page), 2, 0);
  pageLayout->addWidget(edPageRatioHeaderBottom, 3, 1);
  pageLayout->addWidget(new QLabel("Bottom", page), 4, 0);
  pbPagePreview = Named(new TPaintBox(page), "pbPagePreview", this);
  pbPagePreview->setFixedSize(kPreviewWidth, kPreviewHeight);
  // The preview spans rows 0 to 5. The empty row 5 takes the spare height, which keeps the labels
  // and edits together at the top.
  pageLayout->addWidget(pbPagePreview, 0, 2, 6, 1);
  pageLayout->setRowStretch(5, 1);
  groups->addWidget(page);

  auto* cell = Named(new QGroupBox(" Cell Ratios ", this), "gbCellRatios", this);
  auto* cellLayout = new QGridLayout(cell);
  auto* captionLabel = new QLabel("Caption", cell);
  cbCaptionPosition = Named(new QComboBox(cell), "cbCaptionPosition", this);
  // The index is used directly as the template's CellCaptionPosition, so the items must stay in
  // the order of the kCaption constants.
  cbCaptionPosition->addItems({"Top", "Left", "Bottom", "Right", "None"});
  captionLabel->setBuddy(cbCaptionPosition);
  edRatioCaption = Named(new QDoubleSpinBox(cell), "edRatioCaption", this);
  edRatioCaption->setRange(0, 100);
  edRatioCaption->setDecimals(2);
  cellLayout->addWidget(captionLabel, 0, 0);
  cellLayout->addWidget(cbCaptionPosition, 0, 1);
  cellLayout->addWidget(edRatioCaption, 0, 2);
  edRatioHeaderAscender = RatioEdit(cell, "edRatioHeaderAscender", this);
  edRatioAscenderxHeight = RatioEdit(cell, "edRatioAscenderxHeight", this);
  edRatioxHeightBaseline = RatioEdit(cell, "edRatioxHeightBaseline", this);
  edRatioBaselineDescender = RatioEdit(cell, "edRatioBaselineDescender", this);
  edRatioDescenderBottom = RatioEdit(cell, "edRatioDescenderBottom", this);
  const char* names[] = {"Top", "Ascender", "x-Height", "Baseline", "Descender", "Bottom"};
  QSpinBox* edits[] = {edRatioHeaderAscender, edRatioAscenderxHeight, edRatioxHeightBaseline,
                       edRatioBaselineDescender, edRatioDescenderBottom};
  // Names take the odd rows 1 to 11 and edits the even rows 2 to 10, so each value stands between
  // the two lines whose distance it sets: the first edit lies between "Top" and "Ascender". There
  // is one name more than edits, hence the test for i < 5.
  for (int i = 0; i < 6; ++i) {
    cellLayout->addWidget(new QLabel(names[i], cell), 1 + 2 * i, 0);
    if (i < 5) cellLayout->addWidget(edits[i], 2 + 2 * i, 1);
  }
  pbCellPreview = Named(new TPaintBox(cell), "pbCellPreview", this);
  pbCellPreview->setFixedSize(kPreviewWidth, kPreviewHeight);
  cellLayout->addWidget(pbCellPreview, 1, 3, 12, 1);
  groups->addWidget(cell);

  auto* buttons = new QHBoxLayout();
  btnHelp = Named(new QPushButton("&Help", this), "btnHelp", this);
  btnDefault = Named(new QPushButton("&Revert to Default", this), "btnDefault", this);
  btnOk = Named(new QPushButton("OK", this), "btnOk", this);
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel", this);
  btnOk->setDefault(true);
  buttons->addWidget(btnHelp);
  buttons->addWidget(btnDefault);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  main->addLayout(buttons);

  // The callbacks read the edits when painting happens, so a repaint request needs to carry no
  // values.
  pbPagePreview->OnPaint = [this](QPainter& aPainter) {
    PaintGuidelinePreview(aPainter, pbPagePreview->width(), pbPagePreview->height(), PagePreviewNow());
  };
  pbCellPreview->OnPaint = [this](QPainter& aPainter) {
    PaintGuidelinePreview(aPainter, pbCellPreview->width(), pbCellPreview->height(), CellPreviewNow());
  };
  // QWidget::update is overloaded; qOverload<>() picks the form without arguments, which lets the
  // connection drop the new value.
  for (QSpinBox* edit : {edPageRatioTopHeader, edPageRatioHeaderBottom})
    connect(edit, &QSpinBox::valueChanged, pbPagePreview, qOverload<>(&QWidget::update));
  for (QSpinBox* edit : edits) connect(edit, &QSpinBox::valueChanged, pbCellPreview, qOverload<>(&QWidget::update));
  connect(cbCaptionPosition, &QComboBox::currentIndexChanged, pbCellPreview, qOverload<>(&QWidget::update));
  connect(edRatioCaption, &QDoubleSpinBox::valueChanged, this, [this](double aValue) {
    // valueChanged also fires when code sets the value. Only a change made outside SetCaptionSize
    // counts as an edit and replaces the exact size with the rounded one from the box.
    if (!fSettingCaption) {
      fCaptionEdited = true;
      fCaptionSize = aValue;
    }
    pbCellPreview->update();
  });
  // Neither this handler nor the one for Cancel copies the edits into the template; that is left
  // to Finalize.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
  connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
}

// Shows a size without marking it as edited, and keeps it in full: 33.333 appears as 33.33 while
// fCaptionSize holds 33.333. The flag must be up during setValue, because the signal arrives
// within that call. The last assignment is needed even when the box already shows the same rounded
// value and sends no signal.
void TGuidelineRatioForm::SetCaptionSize(double aValue) {
  fSettingCaption = true;
  edRatioCaption->setValue(aValue);
  fSettingCaption = false;
  fCaptionSize = aValue;
}

void TGuidelineRatioForm::Initialize() {
  if (TheFontTemplate == nullptr) return;
  const TFontTemplate& t = *TheFontTemplate;
  // A read-only template can still be viewed: the edits and the revert button are disabled, while
  // OK, Cancel and Help stay usable.
  const bool editable = !t.ReadOnly;
  for (QWidget* control : std::initializer_list<QWidget*>{
           edPageRatioTopHeader, edPageRatioHeaderBottom, cbCaptionPosition, edRatioCaption, edRatioHeaderAscender,
           edRatioAscenderxHeight, edRatioxHeightBaseline, edRatioBaselineDescender, edRatioDescenderBottom,
           btnDefault})
    control->setEnabled(editable);
  edPageRatioTopHeader->setValue(t.PageRatioTopHeader);
  edPageRatioHeaderBottom->setValue(t.PageRatioHeaderBottom);
  // A position outside the known range falls back to the top caption, and Finalize would then
  // store that.
  cbCaptionPosition->setCurrentIndex(t.CellCaptionPosition >= kCaptionTop && t.CellCaptionPosition <= kCaptionNone
                                         ? t.CellCaptionPosition
                                         : kCaptionTop);
  SetCaptionSize(t.CellRatioCaption);
  // Clears the mark of an earlier session, so that an untouched caption size is not written back.
  fCaptionEdited = false;
  edRatioHeaderAscender->setValue(t.CellRatioHeaderAscender);
  edRatioAscenderxHeight->setValue(t.CellRatioAscenderxHeight);
  edRatioxHeightBaseline->setValue(t.CellRatioxHeightBaseline);
  edRatioBaselineDescender->setValue(t.CellRatioBaselineDescender);
  edRatioDescenderBottom->setValue(t.CellRatioDescenderBottom);
  // Setting an edit to the value it already has sends no signal, and the exact caption size can
  // change behind an equal rounded one, so both previews are repainted explicitly.
  pbPagePreview->update();
  pbCellPreview->update();
}

void TGuidelineRatioForm::Finalize() {
  if (TheFontTemplate == nullptr) return;
  TFontTemplate& t = *TheFontTemplate;
  t.PageRatioTopHeader = edPageRatioTopHeader->value();
  t.PageRatioHeaderBottom = edPageRatioHeaderBottom->value();
  t.CellCaptionPosition = cbCaptionPosition->currentIndex();
  // An untouched size is left alone in the template. Writing the box's value instead would turn
  // 33.333 into 33.33 just by confirming the dialog.
  if (fCaptionEdited) t.CellRatioCaption = fCaptionSize;
  t.CellRatioHeaderAscender = edRatioHeaderAscender->value();
  t.CellRatioAscenderxHeight = edRatioAscenderxHeight->value();
  t.CellRatioxHeightBaseline = edRatioxHeightBaseline->value();
  t.CellRatioBaselineDescender = edRatioBaselineDescender->value();
  t.CellRatioDescenderBottom = edRatioDescenderBottom->value();
}

// Changes only the edits; the template keeps its values until Finalize.
void TGuidelineRatioForm::btnDefaultClick() {
  edPageRatioTopHeader->setValue(1);
  edPageRatioHeaderBottom->setValue(15);
  cbCaptionPosition->setCurrentIndex(kCaptionTop);
  SetCaptionSize(20);
  // SetCaptionSize does not count as an edit, so the mark is set by hand. Without it Finalize
  // would skip the size and the template would keep its old one.
  fCaptionEdited = true;
  edRatioHeaderAscender->setValue(24);
  edRatioAscenderxHeight->setValue(12);
  edRatioxHeightBaseline->setValue(20);
  edRatioBaselineDescender->setValue(14);
  edRatioDescenderBottom->setValue(10);
  pbPagePreview->update();
  pbCellPreview->update();
}

TGuidelinePreview TGuidelineRatioForm::PagePreviewNow() const {
  return PagePreview(pbPagePreview->width(), pbPagePreview->height(), edPageRatioTopHeader->value(),
                     edPageRatioHeaderBottom->value());
}

TGuidelinePreview TGuidelineRatioForm::CellPreviewNow() const {
  TCellPreviewRatios ratios;
  ratios.CaptionPosition = cbCaptionPosition->currentIndex();
  // The exact size is passed, not the one in the box, as rounding twice can give another
  // percentage: 20.501 rounds to 21, but the 20.50 shown for it would round to 20.
  ratios.Caption = fCaptionSize;
  ratios.HeaderAscender = edRatioHeaderAscender->value();
  ratios.AscenderxHeight = edRatioAscenderxHeight->value();
  ratios.xHeightBaseline = edRatioxHeightBaseline->value();
  ratios.BaselineDescender = edRatioBaselineDescender->value();
  ratios.DescenderBottom = edRatioDescenderBottom->value();
  return CellPreview(pbCellPreview->width(), pbCellPreview->height(), ratios);
}

}  // namespace quillane
