/*
 * Collects the name, style and conversion choices for generating a font and checks the name before
 * closing with OK. The constructor stacks groups of fixed height, which lets cbShowAdvancedClick
 * work out how far the form must shrink or grow. Initialize and Finalize exchange the choices,
 * though not the name, with the application settings. The getters turn list positions into the
 * values a caller needs, so the order of the list items and the switches must agree.
 */
#include "app/dialogs/font_setup_form.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/controls/form_helpers.h"
#include "app/main/application.h"
#include "app/main/help.h"
#include "font/files/install/installed_fonts.h"
#include "font/primitives/text_helpers.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "runtime/settings/application_settings.h"
#include "translation/message_dialog.h"

namespace quillane {

namespace {

// The fixed heights add up to a form of 368 pixels with the advanced groups shown: 328 for the
// four blocks and five gaps of 8.
constexpr int kFormWidth = 380;
constexpr int kNameGroupHeight = 64;
constexpr int kStyleGroupHeight = 64;
constexpr int kConversionGroupHeight = 124;
constexpr int kBottomHeight = 76;
constexpr int kGap = 8;

// Adds one labelled list to a group. The label is the list's buddy, so its Alt key moves the focus
// to the list.
QComboBox* AddList(QWidget* aGroup, QFormLayout* aLayout, const char* aName, const char* aLabel,
                   const QStringList& aItems, QObject* aForm) {
  auto* list = Named(new QComboBox(aGroup), aName, aForm);
  list->addItems(aItems);
  auto* label = new QLabel(aLabel, aGroup);
  label->setBuddy(list);
  aLayout->addRow(label, list);
  return list;
}

}  // namespace

std::string CutToUtf16Units(const std::string& aName, int32_t aCount) {
  QString text = QString::fromStdString(aName);
  // A name that fits is returned byte for byte, without the trip through QString, which would
  // replace invalid UTF-8.
  if (text.size() <= aCount) return aName;
  // The count is in UTF-16 units, not bytes or characters. A count of zero or less leaves an empty
  // text, hence the test before back() below.
  text.truncate(aCount);
  // Thirty letters followed by an emoji make 32 units. Cut to 31 they end in a high surrogate,
  // which is removed, and 30 remain.
  if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
  return text.toStdString();
}

TFontGenerateSetupForm::TFontGenerateSetupForm(QWidget* aOwner) : TOVBaseForm(aOwner) {
  setObjectName("FontGenerateSetupForm");
  setWindowTitle("Font Setup");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kGap, kGap, kGap, kGap);
  layout->setSpacing(kGap);
  // With the default constraint the layout would impose its minimum size on the window, and the
  // form could not shrink while the advanced groups are still visible.
  layout->setSizeConstraint(QLayout::SetNoConstraint);

  gbFontSettings = Named(new QGroupBox(" Font Settings ", this), "gbFontSettings", this);
  gbFontSettings->setFixedHeight(kNameGroupHeight);
  auto* nameRows = new QFormLayout(gbFontSettings);
  edFontName = Named(new QLineEdit("<your name>", gbFontSettings), "edFontName", this);
  // The edit accepts more than the 31 units that btnOkClick keeps; the cut happens when OK is
  // pressed.
  edFontName->setMaxLength(50);
  auto* nameLabel = new QLabel("&Name", gbFontSettings);
  nameLabel->setBuddy(edFontName);
  nameRows->addRow(nameLabel, edFontName);
  layout->addWidget(gbFontSettings);

  gbAdvFontSettings = Named(new QGroupBox(" Font Classification  ", this), "gbAdvFontSettings", this);
  gbAdvFontSettings->setFixedHeight(kStyleGroupHeight);
  auto* styleRows = new QFormLayout(gbAdvFontSettings);
  // The positions are those FontStyle and SetFontStyle switch on, and Finalize stores the position
  // itself.
  cbFontStyle = AddList(gbAdvFontSettings, styleRows, "cbFontStyle", "&Style",
                        {"Regular", "Italic", "Bold", "Bold Italic"}, this);
  layout->addWidget(gbAdvFontSettings);

  gbConversionSettings = Named(new QGroupBox(" Conversion Settings ", this), "gbConversionSettings", this);
  gbConversionSettings->setFixedHeight(kConversionGroupHeight);
  auto* conversionRows = new QFormLayout(gbConversionSettings);
  cbThreshold = AddList(gbConversionSettings, conversionRows, "cbThreshold", "&Threshold",
                        {"Auto", "Low (Light)", "Medium (Regular)", "High (Bold)"}, this);
  cbFilter = AddList(gbConversionSettings, conversionRows, "cbFilter", "&Filter",
                     {"None", "Smooth", "Super", "Extreme"}, this);
  cbWeight = AddList(gbConversionSettings, conversionRows, "cbWeight", "&Weight",
                     {"Extra Thin", "Thin", "Normal", "Bold", "Extra Bold"}, this);
  layout->addWidget(gbConversionSettings);

  pnlBottom = Named(new QWidget(this), "pnlBottom", this);
  pnlBottom->setFixedHeight(kBottomHeight);
  auto* bottom = new QVBoxLayout(pnlBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  cbShowAdvanced = Named(new QCheckBox("Show advanced settings", pnlBottom), "cbShowAdvanced", this);
  bottom->addWidget(cbShowAdvanced);
  auto* buttons = new QHBoxLayout;
  btnCancel = Named(new QPushButton("Cancel", pnlBottom), "btnCancel", this);
  btnHelp = Named(new QPushButton("&Help", pnlBottom), "btnHelp", this);
  btnOk = Named(new QPushButton("OK", pnlBottom), "btnOk", this);
  btnOk->setDefault(true);
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  bottom->addLayout(buttons);
  layout->addWidget(pnlBottom);
  // Takes up any height left over, so the groups stay together at the top.
  layout->addStretch(1);

  resize(kFormWidth, kGap + kNameGroupHeight + kGap + kStyleGroupHeight + kGap + kConversionGroupHeight + kGap +
                         kBottomHeight + kGap);

  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  // Qt does not support exceptions leaving a slot, so they are caught here and not in btnOkClick.
  connect(btnOk, &QPushButton::clicked, this, [this] {
    // A failing look-up of the installed fonts is shown; the dialog stays.
    try {
      btnOkClick();
    } catch (const std::exception& e) {
      HandleApplicationException(e);
    }
  });
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  // The handler reads the box itself rather than the signal's argument, so DoCreate and Initialize
  // can call it directly.
  connect(cbShowAdvanced, &QCheckBox::toggled, this, [this] { cbShowAdvancedClick(); });
}

void TFontGenerateSetupForm::DoCreate() {
  ApplyMessageFont(this, 0);
  cbFontStyle->setCurrentIndex(0);
  // The box starts unchecked, so this call hides the advanced groups until Initialize loads the
  // stored state.
  cbShowAdvancedClick();
}

std::string TFontGenerateSetupForm::FontName() const { return Trim(edFontName->text().toStdString()); }

void TFontGenerateSetupForm::SetFontName(const std::string& aValue) {
  edFontName->setText(QString::fromStdString(Trim(aValue)));
}

TFontSubfamilyStyle TFontGenerateSetupForm::FontStyle() const {
  switch (cbFontStyle->currentIndex()) {
    case 1: return fsfsItalic;
    case 2: return fsfsBold;
    case 3: return fsfsBoldItalic;
    // Also taken when nothing is selected and the index is -1.
    default: return fsfsRegular;
  }
}

void TFontGenerateSetupForm::SetFontStyle(TFontSubfamilyStyle aValue) {
  switch (aValue) {
    case fsfsItalic: cbFontStyle->setCurrentIndex(1); break;
    case fsfsBold: cbFontStyle->setCurrentIndex(2); break;
    case fsfsBoldItalic: cbFontStyle->setCurrentIndex(3); break;
    default: cbFontStyle->setCurrentIndex(0); break;
  }
}

int32_t TFontGenerateSetupForm::Boldening() const {
  const int index = cbWeight->currentIndex();
  // The middle item is zero: "Extra Thin" at 0 gives -2, "Bold" at 3 gives 1. No selection counts
  // as "Normal".
  return index >= 0 && index <= 4 ? index - 2 : 0;
}

int32_t TFontGenerateSetupForm::Threshold() const {
  switch (cbThreshold->currentIndex()) {
    case 1: return 130;
    case 2: return 170;
    case 3: return 200;
    // Stands for "Auto" as well as for an empty selection.
    default: return -1;
  }
}

TSmoothType TFontGenerateSetupForm::Filter() const {
  switch (cbFilter->currentIndex()) {
    case 1: return stSmooth;
    case 2: return stSuper;
    case 3: return stExtreme;
    default: return stNone;
  }
}

void TFontGenerateSetupForm::Initialize() {
  const TAppSettings& settings = AppSettings();
  // The weight is stored as its value, not as a list position, so it is mapped back here; an
  // unknown value selects "Normal".
  switch (settings.FontGenerateBoldening) {
    case -2: cbWeight->setCurrentIndex(0); break;
    case -1: cbWeight->setCurrentIndex(1); break;
    case 1: cbWeight->setCurrentIndex(3); break;
    case 2: cbWeight->setCurrentIndex(4); break;
    default: cbWeight->setCurrentIndex(2); break;
  }
  // These three settings hold list positions and go into the lists unconverted.
  cbThreshold->setCurrentIndex(settings.FontGenerateThreshold);
  cbFilter->setCurrentIndex(settings.FontGenerateFilter);
  cbFontStyle->setCurrentIndex(settings.FontGenerateStyle);
  // The toggle follows the box even when its state does not change.
  {
    // Without the blocker setChecked would run the handler on a change of state, in addition to
    // the explicit call below.
    const QSignalBlocker block(cbShowAdvanced);
    cbShowAdvanced->setChecked(settings.FontGenerateAdvanced);
  }
  cbShowAdvancedClick();
}

void TFontGenerateSetupForm::Finalize() {
  TAppSettings& settings = AppSettings();
  settings.FontGenerateBoldening = Boldening();
  // Stores the position and not the result of Threshold(): "Medium (Regular)" is kept as 2, not
  // 170.
  settings.FontGenerateThreshold = cbThreshold->currentIndex();
  settings.FontGenerateFilter = cbFilter->currentIndex();
  settings.FontGenerateAdvanced = cbShowAdvanced->isChecked();
  settings.FontGenerateStyle = cbFontStyle->currentIndex();
}

void TFontGenerateSetupForm::cbShowAdvancedClick() {
  const bool checked = cbShowAdvanced->isChecked();
  // Asks isHidden, not isVisible: as long as the form itself is not on the screen, isVisible is
  // false for its children whatever their own state.
  const bool shown = !gbAdvFontSettings->isHidden() && !gbConversionSettings->isHidden();
  const bool hidden = gbAdvFontSettings->isHidden() && gbConversionSettings->isHidden();
  // Both groups and one gap: 64 + 124 + 8 = 196, so a form of 368 shrinks to 172.
  const int delta = gbAdvFontSettings->height() + gbConversionSettings->height() + kGap;
  // The form is resized only when the groups really change state, so calling this twice with the
  // same box state does not shrink or grow it again.
  if (shown && !checked)
    resize(width(), height() - delta);
  else if (hidden && checked)
    resize(width(), height() + delta);
  gbAdvFontSettings->setVisible(checked);
  gbConversionSettings->setVisible(checked);
}

void TFontGenerateSetupForm::btnOkClick() {
  // FontName trims first, so leading spaces do not use up the 31 units.
  const std::string cut = CutToUtf16Units(FontName(), 31);
  // Shows the user the trimmed and cut name that is checked below. Should the cut leave a space at
  // the end, FontName drops it again.
  if (edFontName->text().toStdString() != cut) edFontName->setText(QString::fromStdString(cut));
  if (FontName().empty()) {
    TranslatedMessageDlg(kNameMissing, mtError, {mbOK}, 0);
    return;
  }
  std::string file;
  // The look-up uses the name with its style suffix. The question asks whether to enter another
  // name, so "No" goes on with this one, and any other answer keeps the dialog open.
  if (GetInstalledFontFileName(AppendStyleSuffix(FontName(), FontStyle()), file) &&
      TranslatedMessageDlg(Format(kNameInstalled, {FontName()}), mtWarning, {mbYes, mbNo}, 0) != mrNo)
    return;
  done(mrOk);
}

void TFontGenerateSetupForm::btnHelpClick() { ShowHelpContext(kHelpContext); }

}  // namespace quillane
