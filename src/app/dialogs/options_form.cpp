/*
 * Builds the options dialog page by page and moves the application settings into its controls and
 * back. The constructor creates the controls, Initialize fills them before the form is shown, and
 * Finalize writes them to the settings when the caller asks for it. The unit, the margins in
 * inches and the guide line colours live in members, because the controls show them only rounded
 * or as a button. Language and logo are the exception: they change the settings at once. Showing
 * the form switches on the user mode, in which a newly chosen guide line colour is checked for
 * darkness after a short delay.
 */
#include "app/dialogs/options_form.h"

#include "app/controls/flow_layout.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <filesystem>
#include <memory>

#include "app/controls/file_dialogs.h"
#include "app/controls/form_helpers.h"
#include "app/main/preview_font.h"
#include "app/controls/preview_frame.h"
#include "app/dialogs/naming_field_editor.h"
#include "app/main/data_modules.h"
#include "app/main/help.h"
#include "platform/image_codecs.h"
#include "rtl/sysutils.h"
#include "runtime/services/system_utils.h"
#include "runtime/settings/application_settings.h"
#include "templates/measurement_units.h"
#include "templates/recognition/mp_pages.h"
#include "translation/language_manager.h"
#include "translation/message_dialog.h"
#include "translation/qt/window_frames.h"
#include "app/controls/qt_text.h"

namespace quillane {

namespace {

// Days between checks, in the order of the entries of cbUpdateInterval; 0 stands for "Never" and
// must stay last, because Initialize falls back to the last index.
constexpr std::array<int32_t, 6> kUpdateIntervals{1, 7, 30, 182, 365, 0};
// One help context for each tab, in the order in which the constructor adds the tabs; moving a tab
// means moving its number too.
constexpr std::array<int32_t, 6> kPageHelpContexts{1150, 1160, 1188, 1183, 1184, 1170};
constexpr const char* kTooDark =
    "This color is probably too dark. Quillane can enlighten the color. Press the Yes button to enlighten the "
    "color.";
constexpr const char* kLogoFilter =
    "All Image Files|*.gif;*.tif;*.tiff;*.jpeg;*.jpe;*.jpg;*.jfif;*.bmp;*.png|Windows Bitmap (*.bmp)|*.bmp|"
    "Graphics Interchange Format (*.gif)|*.gif|JPEG File Format (*.jpg,*.jpeg,*.jfif,*.jpe)|*.jpg;*.jpeg;*.jfif;*.jpe|"
    "Portable Network Graphics (*.png)|*.png|Tagged Image File Format (*.tif,*.tiff)|*.tif;*.tiff|"
    "All Files (*.*)|*.*";

// A TColor holds red in its lowest byte, the reverse of the usual RRGGBB notation: 0x80FF10 gives
// red 16, green 255 and blue 128.
QColor ToQColor(TColor aColor) {
  return QColor(aColor & 0xFF, (aColor >> 8) & 0xFF, (aColor >> 16) & 0xFF);
}

TColor FromQColor(const QColor& aColor) { return RGBColor(aColor.red(), aColor.green(), aColor.blue()); }

// aParent is the widget that contains the box, while aOwner is the form handed to Named with the
// object name; the two differ for the controls inside a page.
QGroupBox* Group(const char* aTitle, const char* aName, QWidget* aParent, QObject* aOwner) {
  return Named(new QGroupBox(aTitle, aParent), aName, aOwner);
}

QLabel* Note(const char* aText, const char* aName, QWidget* aParent, QObject* aOwner) {
  QLabel* label = Named(new QLabel(aText, aParent), aName, aOwner);
  // Without wrapping, a note of several sentences would be laid out on one line and force the page
  // to that width.
  label->setWordWrap(true);
  return label;
}

}  // namespace

// The tabs are added in the order that kPageHelpContexts expects. fSamples is set up in the
// initializer list, so it exists before the sample page receives it.
TOptionsForm::TOptionsForm(QWidget* aOwner) : TOVBaseForm(aOwner), fSamples(TAppTarget::atQuillane) {
  setObjectName("OptionsForm");
  setWindowTitle("Options");
  tcOptions = Named(new QTabWidget(this), "tcOptions", this);
  tcOptions->addTab(BuildGeneralPage(), "General");
  tcOptions->addTab(BuildTemplatePage(), "Template");
  tcOptions->addTab(BuildRebrandPage(), "Rebrand");
  tcOptions->addTab(BuildPersonalizePage(), "Personalize");
  SamplePage = new TSampleTextPage(fSamples, tcOptions, this);
  tcOptions->addTab(SamplePage, "Sample");
  tcOptions->addTab(BuildWarningsPage(), "Warnings");
  SetFormRowBuddies(this);

  btnOK = Named(new QPushButton("OK", this), "btnOK", this);
  btnCancel = Named(new QPushButton("Cancel", this), "btnCancel", this);
  btnHelp = Named(new QPushButton("&Help", this), "btnHelp", this);
  btnOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* layout = new QVBoxLayout(this);
  // The pages scroll on a screen lower than they are; the buttons stay.
  layout->addWidget(new TPanelScrollArea(tcOptions, this), 1);
  layout->addLayout(buttons);
  // Neither button touches the settings: the form just ends with a result, and the caller decides
  // on it whether to run Finalize.
  connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  // The tab is looked up at the click, so help follows the page in view.
  connect(btnHelp, &QPushButton::clicked, this,
          [this] { ShowHelpContext(PageHelpContext(tcOptions->currentIndex())); });

  // The darkness question waits 100 ms and comes from the event loop, not from inside the menu
  // action that picked the colour. Each new choice restarts the wait, so quick changes lead to one
  // check.
  tmColor = new QTimer(this);
  tmColor->setSingleShot(true);
  tmColor->setInterval(100);
  connect(tmColor, &QTimer::timeout, this, [this] { CheckColorDarkness(); });
}

QWidget* TOptionsForm::BuildGeneralPage() {
  auto* page = Named(new QWidget(tcOptions), "tsGeneral", this);
  auto* general = Group(" General ", "gbGeneral", page, this);
  cbMeasurementUnits = Named(new QComboBox(general), "cbMeasurementUnits", this);
  // The index of an entry is stored as the measurement unit itself, so the order here must match
  // the unit numbers that ConvertMeasurement receives.
  cbMeasurementUnits->addItems({"Inches", "Centimeters", "Millimeters"});
  cbTemplateCaptions = Named(new QComboBox(general), "cbTemplateCaptions", this);
  // The index goes into the settings as TemplateCaptionFormat, so entries can't be reordered
  // without changing the meaning of stored values.
  cbTemplateCaptions->addItems({"Decimal", "Hexadecimal"});
  cbOnStartupShowWelcome = Named(new QCheckBox("&On start show Welcome dialog", general), "cbOnStartupShowWelcome", this);
  auto* generalLayout = new QFormLayout(general);
  generalLayout->addRow(Named(new QLabel("&Measurement units", general), "lblMeasurementUnits", this),
                        cbMeasurementUnits);
  generalLayout->addRow(Named(new QLabel("&Code-point format", general), "lblTemplateCaptions", this),
                        cbTemplateCaptions);
  generalLayout->addRow(cbOnStartupShowWelcome);
  // Both lists show the margins again from their inch values.
  connect(cbMeasurementUnits, &QComboBox::activated, this, [this] { UnitSelected(); });
  // The signal activated comes from a user's choice and not from setCurrentIndex. Here
  // UnitSelected reads the unit list again, finds the same unit and just redraws the margins.
  connect(cbTemplateCaptions, &QComboBox::activated, this, [this] { UnitSelected(); });

  auto* generation = Group(" Font Generation ", "gbFontGeneration", page, this);
  edFontScale = Named(new QDoubleSpinBox(generation), "edFontScale", this);
  // The spin box clamps to this range, so a stored scale of 300 would show as 200 and be written
  // back as 200 by Finalize.
  edFontScale->setRange(50, 200);
  edFontScale->setDecimals(2);
  edFontScale->setSuffix(" %");
  cbIncludePredefinedDiacriticalMarks = Named(new QCheckBox("Include predefined &diacritical marks", generation),
                                              "cbIncludePredefinedDiacriticalMarks", this);
  auto* generationLayout = new QFormLayout(generation);
  generationLayout->addRow(Named(new QLabel("&Scale", generation), "lblFontScale", this), edFontScale);
  generationLayout->addRow(cbIncludePredefinedDiacriticalMarks);

  auto* print = Group(" Print Options ", "gbPrintOptions", page, this);
  cbPrintGuideLine = Named(new QCheckBox("Automatically &print guideline template underlay", print),
                           "cbPrintGuideLine", this);
  (new QVBoxLayout(print))->addWidget(cbPrintGuideLine);

  auto* interface = Group(" Interface ", "gbInterface", page, this);
  cbLanguage = Named(new QComboBox(interface), "cbLanguage", this);
  auto* interfaceLayout = new QFormLayout(interface);
  interfaceLayout->addRow(Named(new QLabel("&Language", interface), "lblLanguage", this), cbLanguage);
  // The choice takes effect at once through LanguageSelected and doesn't wait for OK.
  connect(cbLanguage, &QComboBox::activated, this, [this](int aIndex) { LanguageSelected(aIndex); });

  auto* layout = new QVBoxLayout(page);
  for (QWidget* group : {static_cast<QWidget*>(general), static_cast<QWidget*>(generation),
                         static_cast<QWidget*>(print), static_cast<QWidget*>(interface)})
    layout->addWidget(group);
  // The stretch takes the spare height, which keeps the groups at their own size at the top of the
  // page.
  layout->addStretch();
  return page;
}

QWidget* TOptionsForm::BuildTemplatePage() {
  auto* page = Named(new QWidget(tcOptions), "tsTemplate", this);
  auto* colors = Group(" Guide Line Colors ", "gbGuideLineColors", page, this);
  // Captions, names, check boxes, buttons, menus and colours share one index; Finalize reads them
  // through the gl constants, so the order here must agree with those.
  static constexpr std::array<const char*, kGuideLineCount> kCaptions{"&Ascender", "&x-Height", "&Baseline",
                                                                      "&Descender"};
  static constexpr std::array<const char*, kGuideLineCount> kNames{"Ascender", "xHeight", "Baseline", "Descender"};
  auto* colorsLayout = new QGridLayout(colors);
  for (int i = 0; i < kGuideLineCount; ++i) {
    const std::string name = kNames[static_cast<size_t>(i)];
    cbGuideLines[i] = Named(new QCheckBox(kCaptions[static_cast<size_t>(i)], colors),
                            ("cbGuideLine" + name).c_str(), this);
    if (i == glxHeight) cbGuideLines[i]->setObjectName("cbGuideLinexHeight");
    btnColorGuideLines[i] = Named(new TGuidelineColorButton(colors), ("btnColorGuideLine2" + name).c_str(), this);
    btnColorGuideLines[i]->setFixedSize(60, 24);
    // The button is the menu's parent and deletes it with itself; setMenu alone would not take
    // ownership.
    QMenu* menu = Named(new QMenu(btnColorGuideLines[i]), ("pm" + name).c_str(), this);
    for (size_t c = 0; c < kGuideLineMenuColors.size(); ++c) {
      // The separator before the second entry sets the first colour apart; that first one is also
      // made the default action below.
      if (c == 1) menu->addSeparator();
      QAction* item = menu->addAction(kGuideLineMenuColors[c].Caption);
      item->setObjectName(Q("mi" + name + std::to_string(c)));
      item->setCheckable(true);
      // The colour travels in the action's data, where both the click handler and MenuAboutToShow
      // read it back.
      item->setData(static_cast<int>(kGuideLineMenuColors[c].Color));
      if (c == 0) menu->setDefaultAction(item);
      // The line index and the action are captured by value, because the loop variables are gone
      // by the time the user clicks.
      connect(item, &QAction::triggered, this, [this, i, item] { SetGuideLineColor(i, item->data().toInt()); });
    }
    menu->addSeparator();
    QAction* more = menu->addAction("More Colors...");
    more->setObjectName(Q("mi" + name + "MoreColors"));
    connect(more, &QAction::triggered, this, [this, i] { MoreColors(i); });
    // The check marks are worked out each time the menu opens, so they needn't be updated when a
    // colour changes elsewhere.
    connect(menu, &QMenu::aboutToShow, this, [this, i] { MenuAboutToShow(i); });
    pmGuideLines[i] = menu;
    btnColorGuideLines[i]->setMenu(menu);
    // The signal clicked doesn't come from setChecked, which is why Initialize calls
    // UpdateColorButtons itself after loading the boxes.
    connect(cbGuideLines[i], &QCheckBox::clicked, this, [this] { UpdateColorButtons(); });
    colorsLayout->addWidget(cbGuideLines[i], i, 0);
    colorsLayout->addWidget(btnColorGuideLines[i], i, 1);
  }
  // The note fills the third column and spans the rows of all guide lines, so its height doesn't
  // stretch a single row.
  colorsLayout->addWidget(
      Note("Note: Only use light colors, as Quillane can't distinguish guide lines from drawn letters when the "
           "lines are too dark. Best colors are light yellow or light green. We suggest to use a smooth or super "
           "filter to remove the guide lines.",
           "lblGuideLineNote", colors, this),
      0, 2, kGuideLineCount, 1);

  auto* margins = Group(" Margins ", "gbMargins", page, this);
  // The order top, bottom, left, right is also that of fMargins, which Initialize fills and
  // Finalize reads by position.
  static constexpr std::array<const char*, kMarginCount> kMarginCaptions{"&Top:", "&Bottom:", "&Left:", "&Right:"};
  static constexpr std::array<const char*, kMarginCount> kMarginNames{"Top", "Bottom", "Left", "Right"};
  auto* marginsLayout = new QGridLayout(margins);
  for (int i = 0; i < kMarginCount; ++i) {
    const std::string name = kMarginNames[static_cast<size_t>(i)];
    edMargins[i] = Named(new QDoubleSpinBox(margins), ("edMargin" + name).c_str(), this);
    // The limit is the same number in every unit, so it is a different length in each: 500 mm is
    // about 19.7 inches.
    edMargins[i]->setRange(0, 500);
    lblMarginUnits[i] = Named(new QLabel("in", margins), ("lblMarginUnit" + name).c_str(), this);
    auto* label = Named(new QLabel(kMarginCaptions[static_cast<size_t>(i)], margins), ("lblMargin" + name).c_str(), this);
    label->setBuddy(edMargins[i]);
    // Two margins share a row, each taking label, field and unit. For "Right", index 3, the row is
    // 3 / 2 = 1 and the columns are 3, 4 and 5.
    marginsLayout->addWidget(label, i / 2, (i % 2) * 3);
    marginsLayout->addWidget(edMargins[i], i / 2, (i % 2) * 3 + 1);
    marginsLayout->addWidget(lblMarginUnits[i], i / 2, (i % 2) * 3 + 2);
    // Focus loss and Enter both hand the value over: Enter also presses OK.
    connect(edMargins[i], &QDoubleSpinBox::editingFinished, this, [this, i] { MarginEdited(i); });
  }
  // The note lies in the row below the two margin rows and spans the six columns that both margins
  // of a row use.
  marginsLayout->addWidget(
      Note("Note: The margins will be adjusted, when you set margins ouside the printer's printable area. So if you "
           "want to set the margin settings as narrow as possible, change all margins to 0.",
           "lblMarginNote", margins, this),
      2, 0, 1, 6);

  auto* header = Group(" Header ", "gbHeader", page, this);
  cbSamples = Named(new QComboBox(header), "cbSamples", this);
  // Being editable, the box can hold the name of a header font that is not in the list, such as
  // one no longer installed.
  cbSamples->setEditable(true);
  auto* headerLayout = new QFormLayout(header);
  headerLayout->addRow(Named(new QLabel("&Font", header), "lblHeaderFont", this), cbSamples);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(colors);
  layout->addWidget(margins);
  layout->addWidget(header);
  layout->addStretch();
  return page;
}

QWidget* TOptionsForm::BuildRebrandPage() {
  auto* page = Named(new QWidget(tcOptions), "tsRebrand", this);
  auto* group = Group(" Template Rebranding ", "gbTemplateRebranding", page, this);
  edTemplateTitle = Named(new QLineEdit(group), "edTemplateTitle", this);
  edTemplateSubtitle = Named(new QLineEdit(group), "edTemplateSubtitle", this);
  Image1 = Named(new QLabel(group), "Image1", this);
  // The picture is neither scaled nor centred: one larger than 160 by 80 shows its upper left
  // part.
  Image1->setFixedSize(160, 80);
  Image1->setScaledContents(false);
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A QLabel has no double-click signal, so the form watches its events and opens the logo dialog
  // from eventFilter.
  Image1->installEventFilter(this);
  btnTemplateLogoLoad = Named(new QPushButton("&Load...", group), "btnTemplateLogoLoad", this);
  btnTemplateLogoClear = Named(new QPushButton("&Reset", group), "btnTemplateLogoClear", this);
  auto* logoButtons = new QVBoxLayout;
  logoButtons->addWidget(btnTemplateLogoLoad);
  logoButtons->addWidget(btnTemplateLogoClear);
  logoButtons->addStretch();
  auto* logo = new QHBoxLayout;
  logo->addWidget(Image1);
  logo->addLayout(logoButtons);
  logo->addStretch();
  auto* form = new QFormLayout(group);
  form->addRow(Named(new QLabel("&Title", group), "lblTemplateTitle", this), edTemplateTitle);
  form->addRow(Named(new QLabel("&Subtitle", group), "lblTemplateSubtitle", this), edTemplateSubtitle);
  form->addRow(Named(new QLabel("&Logo", group), "lblTemplateLogo", this), logo);
  connect(btnTemplateLogoLoad, &QPushButton::clicked, this, [this] { LoadLogoClick(); });
  connect(btnTemplateLogoClear, &QPushButton::clicked, this, [this] { ResetLogoClick(); });
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(group);
  layout->addStretch();
  return page;
}

QWidget* TOptionsForm::BuildPersonalizePage() {
  auto* page = Named(new QWidget(tcOptions), "tsPersonalize", this);
  auto* group = Group(" Font Settings ", "gbFontSettings", page, this);
  auto* form = new QFormLayout(group);
  // These fields share the group as parent and the form as owner, so just the name differs.
  auto edit = [&](const char* aName) { return Named(new QLineEdit(group), aName, this); };
  edNamingCopyright = edit("edNamingCopyright");
  edNamingTrademark = edit("edNamingTrademark");
  edNamingFontDesigner = edit("edNamingFontDesigner");
  edNamingFontDesignerLink = edit("edNamingFontDesignerLink");
  edNamingLicenseAgreement = edit("edNamingLicenseAgreement");
  edNamingLicenseAgreementLink = edit("edNamingLicenseAgreementLink");
  // Describes one line of the form; whether EditorTitle is set decides between a button that opens
  // the text editor and one that opens the link.
  struct TRow {
    const char* Caption;
    QLineEdit* Edit;
    const char* EditorTitle;  // nullptr: a link row
  };
  const std::array<TRow, 6> rows{{{"Copyright Notice", edNamingCopyright, "Copyright Notice"},
                                  {"Trademark", edNamingTrademark, "Trademark"},
                                  {"Designer", edNamingFontDesigner, "Font Designer"},
                                  {"Designer URL", edNamingFontDesignerLink, nullptr},
                                  {"License Agreement", edNamingLicenseAgreement, "License Agreement"},
                                  {"License URL", edNamingLicenseAgreementLink, nullptr}}};
  // Each kind of button fills its own array from the start. The designer row is the third editor
  // and gets index 2; the licence text follows at 3, although a link row lies between them.
  size_t editors = 0, links = 0;
  for (const TRow& row : rows) {
    auto* line = new QHBoxLayout;
    line->addWidget(row.Edit, 1);
    // Dropping the leading "ed" gives the shared part of the names: "edNamingCopyright" leads to
    // "btnNamingCopyright" here and to "lblNamingCopyright" for the label.
    auto* button = Named(new QToolButton(group), ("btn" + row.Edit->objectName().mid(2).toStdString()).c_str(), this);
    if (row.EditorTitle != nullptr) {
      button->setText("...");
      // Row data is local to this method, so the handler gets its own copy of the title and of the
      // field pointer.
      const std::string title = row.EditorTitle;
      QLineEdit* target = row.Edit;
      connect(button, &QToolButton::clicked, this, [this, target, title] { EditNamingField(target, title); });
      btnNamingEdit[editors++] = button;
    } else {
      button->setText("Open link");
      button->setToolTip("Open link");
      QLineEdit* target = row.Edit;
      // The address is read at the click, so the button opens what the field shows now, even if it
      // hasn't been stored yet.
      connect(button, &QToolButton::clicked, this,
              [target] { TSystemUtils::LaunchFile(target->text().toStdString()); });
      btnNamingLink[links++] = button;
    }
    line->addWidget(button);
    form->addRow(Named(new QLabel(row.Caption, group), ("lbl" + row.Edit->objectName().mid(2).toStdString()).c_str(), this),
                 line);
  }
  cbFontEmbedding = Named(new QComboBox(group), "cbFontEmbedding", this);
  // The position in this list is what the settings keep as FontEmbeddingItemIndex, so new entries
  // belong at the end.
  cbFontEmbedding->addItems({"Installable (no embedding restrictions)", "Editable (read-write)",
                             "Preview & Print (read-only)", "Restricted (embedding is not allowed)"});
  form->addRow(Named(new QLabel("E&mbedding Lic. Rights", group), "lblFontEmbedding", this), cbFontEmbedding);
  form->addRow(Note("Note: On generating your font, the above settings will be added to the font. In the Copyright "
                    "Notice <year> will automatically be replaced with the current year. The embedding Licensing "
                    "Rights define if and how a font can be embedded in documents and/or on the Web.",
                    "lblPersonalizeNote", group, this));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(group);
  layout->addStretch();
  return page;
}

QWidget* TOptionsForm::BuildWarningsPage() {
  auto* page = Named(new QWidget(tcOptions), "tsWarnings", this);
  auto* selection = Group(" Template Selection ", "gbTemplateSelection", page, this);
  auto box = [&](const char* aCaption, const char* aName) { return Named(new QCheckBox(aCaption, selection), aName, this); };
  cbWarnBeforeTemplateSelection = box("W&arn when another template is selected", "cbWarnBeforeTemplateSelection");
  cbWarnBeforeReplacePage =
      box("Wa&rn when a loaded/scanned page is going to be replaced", "cbWarnBeforeReplacePage");
  cbWarnBeforeTemplatePageTooSmall =
      box("&Warn when a template page is too small", "cbWarnBeforeTemplatePageTooSmall");
  cbWarnMissingPages = box("War&n when not all template pages are loaded", "cbWarnMissingPages");
  cbWarnInformLoad = box("Inform about using the load template feature", "cbWarnInformLoad");
  auto* selectionLayout = new QVBoxLayout(selection);
  for (QCheckBox* check : {cbWarnBeforeTemplateSelection, cbWarnBeforeReplacePage, cbWarnBeforeTemplatePageTooSmall,
                           cbWarnMissingPages, cbWarnInformLoad})
    selectionLayout->addWidget(check);
  auto* updates = Group(" Update Checker ", "gbUpdateChecker", page, this);
  cbUpdateInterval = Named(new QComboBox(updates), "cbUpdateInterval", this);
  // Position for position the captions of kUpdateIntervals; both must be changed together.
  cbUpdateInterval->addItems({"Every day", "Once a week (recommended)", "Once a month", "Twice a year",
                              "Once a year", "Never"});
  auto* updatesLayout = new QFormLayout(updates);
  updatesLayout->addRow(Named(new QLabel("&Check for updates", updates), "lblUpdateInterval", this),
                        cbUpdateInterval);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(selection);
  layout->addWidget(updates);
  layout->addStretch();
  return page;
}

// User mode is switched off so that the colours set by Initialize start no darkness check.
// Clearing fCreating at the end lets a later change of screen reload the images.
void TOptionsForm::DoCreate() {
  ApplyMessageFont(this, 0);
  ApplyScaledImages();
  InUserInteractionMode = false;
  tcOptions->setCurrentIndex(0);
  fCreating = false;
}

void TOptionsForm::ApplyScaledImages() {
  Tdm* icons = dm();
  if (icons == nullptr) return;
  // A percentage of the 96 dpi base: 120 dpi gives 125 and 144 dpi gives 150. Multiplying first
  // matters, since 120 / 96 in whole numbers is 1 and the result would be 100.
  const int32_t scale = WidgetPPI(this) * 100 / 96;
  ApplyImageLists(this, icons->GetScaledIcons(scale, true), icons->GetScaledIcons(scale, false));
}

void TOptionsForm::showEvent(QShowEvent* aEvent) {
  TOVBaseForm::showEvent(aEvent);
  // From here on a new colour counts as the user's choice, so Initialize has to run before the
  // form is shown.
  InUserInteractionMode = true;
  // A widget may have no native window before it is first shown, so the connection can't be made
  // in the constructor. The flag prevents a second connection when the form is shown again.
  if (!fScreenWatched && windowHandle() != nullptr) {
    fScreenWatched = true;
    connect(windowHandle(), &QWindow::screenChanged, this, [this] {
      if (!fCreating) ApplyScaledImages();
    });
  }
}

// Returning true ends the handling of the double click; everything else goes on to the base class.
bool TOptionsForm::eventFilter(QObject* aWatched, QEvent* aEvent) {
  if (aWatched == Image1 && aEvent->type() == QEvent::MouseButtonDblClick) {
    LoadLogoClick();
    return true;
  }
  return TOVBaseForm::eventFilter(aWatched, aEvent);
}

int32_t TOptionsForm::PageHelpContext(int aPage) {
  // A tab widget without a current page reports -1; that and an index past the table lead to the
  // help of the first page.
  if (aPage < 0 || aPage >= static_cast<int>(kPageHelpContexts.size())) return kPageHelpContexts[0];
  return kPageHelpContexts[static_cast<size_t>(aPage)];
}

// --- Initialize / Finalize ---

void TOptionsForm::FillLanguages() {
  const QSignalBlocker blocker(cbLanguage);
  cbLanguage->clear();
  TLanguageManager* manager = LanguageManager();
  // Without a language manager the list stays empty and the rest of the dialog still works.
  if (manager == nullptr) return;
  const std::string current = manager->Lang();
  const TTranslations& translations = manager->Translations();
  for (int32_t i = 0; i < translations.Count(); ++i) {
    const TTranslation& translation = translations.Items(i);
    // The description is what the user sees; the language code goes along as item data, where
    // LanguageSelected picks it up.
    cbLanguage->addItem(Q(translation.Description()), Q(translation.Lang()));
    // The list was emptied above and gets one item per translation, so the translation's index is
    // also the item's.
    if (translation.Lang() == current) cbLanguage->setCurrentIndex(i);
  }
}

void TOptionsForm::Initialize() {
  // The settings are edited through a reference to the shared object. Nothing is written to it
  // here, so opening the dialog changes no setting.
  TAppSettings& s = AppSettings();
  FillLanguages();
  {
    const QSignalBlocker b1(cbMeasurementUnits), b2(cbTemplateCaptions), b3(cbUpdateInterval), b4(cbFontEmbedding),
        b5(cbSamples);
    // The unit must be known before ShowMargins runs below, as it decides how the inch values
    // appear.
    fUnit = s.MeasurementUnit;
    cbMeasurementUnits->setCurrentIndex(fUnit);
    cbTemplateCaptions->setCurrentIndex(s.TemplateCaptionFormat);
    cbOnStartupShowWelcome->setChecked(s.OptionsOnStartupShowWelcome);
    edFontScale->setValue(s.FontGenerationScale);
    cbIncludePredefinedDiacriticalMarks->setChecked(s.IncludePredefinedDiacriticalMarks);
    cbPrintGuideLine->setChecked(s.PrintGuideLinesPage);

    const std::array<bool, kGuideLineCount> includes{s.TemplateGuideLineAscenderInclude,
                                                     s.TemplateGuideLinexHeightInclude,
                                                     s.TemplateGuideLineBaselineInclude,
                                                     s.TemplateGuideLineDescenderInclude};
    const std::array<TColor, kGuideLineCount> colors{s.TemplateGuideLineAscenderColor, s.TemplateGuideLinexHeightColor,
                                                     s.TemplateGuideLineBaselineColor,
                                                     s.TemplateGuideLineDescenderColor};
    for (int i = 0; i < kGuideLineCount; ++i) {
      cbGuideLines[i]->setChecked(includes[static_cast<size_t>(i)]);
      // Goes through the same setter as a user's choice, so member and button stay equal; the mode
      // flag keeps the timer from starting.
      SetGuideLineColor(i, colors[static_cast<size_t>(i)]);
    }
    // The settings hold the margins in inches, and so does fMargins whatever unit is shown.
    fMargins = {s.TemplatePrintMarginTop, s.TemplatePrintMarginBottom, s.TemplatePrintMarginLeft,
                s.TemplatePrintMarginRight};
    ShowMargins();
    cbSamples->clear();
    for (const std::string& family : UserFontFamilies()) cbSamples->addItem(Q(family));
    // Set after the list is filled, because the first item added to an empty combo box becomes
    // current and puts its own name into the edit field.
    cbSamples->setEditText(Q(s.TemplateHeaderFont));

    edTemplateTitle->setText(Q(s.TemplateTitle));
    edTemplateSubtitle->setText(Q(s.TemplateSubtitle));
    std::error_code missing;
    // With the error code, an unreachable path counts as no file instead of throwing out of
    // Initialize.
    if (!s.TemplateLogoFilename.empty() && std::filesystem::is_regular_file(s.TemplateLogoFilename, missing)) {
      const QPixmap logo(Q(s.TemplateLogoFilename));
      // A file that Qt can't decode leaves the picture already in the label.
      if (!logo.isNull()) Image1->setPixmap(logo);
    }

    edNamingCopyright->setText(Q(s.FontCopyright));
    edNamingTrademark->setText(Q(s.FontTrademark));
    edNamingFontDesigner->setText(Q(s.FontDesigner));
    edNamingFontDesignerLink->setText(Q(s.FontDesignerLink));
    edNamingLicenseAgreement->setText(Q(s.FontLicenseAgreement));
    edNamingLicenseAgreementLink->setText(Q(s.FontLicenseAgreementLink));
    cbFontEmbedding->setCurrentIndex(s.FontEmbeddingItemIndex);

    cbWarnBeforeTemplateSelection->setChecked(s.WarnBeforeEmptyTemplateChange);
    cbWarnBeforeReplacePage->setChecked(s.WarnBeforeReplacePage);
    cbWarnBeforeTemplatePageTooSmall->setChecked(s.WarnBeforeTemplatePageTooSmall);
    cbWarnMissingPages->setChecked(s.WarnAboutMissingPages);
    cbWarnInformLoad->setChecked(s.WarnInformLoad);
    // The search starts from the last entry, so an interval missing from the table shows as
    // "Never": 30 selects index 2, while 14 stays at 5.
    int interval = static_cast<int>(kUpdateIntervals.size()) - 1;  // "Never"
    for (size_t i = 0; i < kUpdateIntervals.size(); ++i)
      if (kUpdateIntervals[i] == s.UpdateCheckInterval && kUpdateIntervals[i] != 0) interval = static_cast<int>(i);
    cbUpdateInterval->setCurrentIndex(interval);
  }
  SamplePage->ShowSamples();
  // Needed once the check boxes have their stored state, so that the colour buttons of unused
  // lines start disabled.
  UpdateColorButtons();
}

// Takes each value from where it is held exactly: colours, unit and margins from the members, the
// rest from the controls. Language and logo file are absent because their handlers have already
// stored them.
void TOptionsForm::Finalize() {
  TAppSettings& s = AppSettings();
  s.MeasurementUnit = fUnit;
  s.TemplateCaptionFormat = cbTemplateCaptions->currentIndex();
  s.OptionsOnStartupShowWelcome = cbOnStartupShowWelcome->isChecked();
  s.FontGenerationScale = edFontScale->value();
  s.IncludePredefinedDiacriticalMarks = cbIncludePredefinedDiacriticalMarks->isChecked();
  s.PrintGuideLinesPage = cbPrintGuideLine->isChecked();

  s.TemplateGuideLineAscenderInclude = cbGuideLines[glAscender]->isChecked();
  s.TemplateGuideLinexHeightInclude = cbGuideLines[glxHeight]->isChecked();
  s.TemplateGuideLineBaselineInclude = cbGuideLines[glBaseline]->isChecked();
  s.TemplateGuideLineDescenderInclude = cbGuideLines[glDescender]->isChecked();
  s.TemplateGuideLineAscenderColor = fColors[glAscender];
  s.TemplateGuideLinexHeightColor = fColors[glxHeight];
  s.TemplateGuideLineBaselineColor = fColors[glBaseline];
  s.TemplateGuideLineDescenderColor = fColors[glDescender];
  // The inch values are stored rather than the spin box contents, so a margin whose field never
  // reported an edit keeps its full precision.
  s.TemplatePrintMarginTop = fMargins[0];
  s.TemplatePrintMarginBottom = fMargins[1];
  s.TemplatePrintMarginLeft = fMargins[2];
  s.TemplatePrintMarginRight = fMargins[3];
  s.TemplateHeaderFont = cbSamples->currentText().toStdString();

  s.TemplateTitle = edTemplateTitle->text().toStdString();
  s.TemplateSubtitle = edTemplateSubtitle->text().toStdString();

  // Blanks around the naming texts are cut off here, whereas the title and subtitle above are
  // stored exactly as typed.
  s.FontCopyright = Trim(edNamingCopyright->text().toStdString());
  s.FontTrademark = Trim(edNamingTrademark->text().toStdString());
  s.FontDesigner = Trim(edNamingFontDesigner->text().toStdString());
  s.FontDesignerLink = Trim(edNamingFontDesignerLink->text().toStdString());
  s.FontLicenseAgreement = Trim(edNamingLicenseAgreement->text().toStdString());
  s.FontLicenseAgreementLink = Trim(edNamingLicenseAgreementLink->text().toStdString());
  s.FontEmbeddingItemIndex = cbFontEmbedding->currentIndex();

  s.WarnBeforeEmptyTemplateChange = cbWarnBeforeTemplateSelection->isChecked();
  s.WarnBeforeReplacePage = cbWarnBeforeReplacePage->isChecked();
  s.WarnBeforeTemplatePageTooSmall = cbWarnBeforeTemplatePageTooSmall->isChecked();
  s.WarnAboutMissingPages = cbWarnMissingPages->isChecked();
  s.WarnInformLoad = cbWarnInformLoad->isChecked();
  const int interval = cbUpdateInterval->currentIndex();
  // An empty selection reports index -1, which must not reach the table; it is stored as 0, the
  // value for "Never".
  s.UpdateCheckInterval = interval >= 0 ? kUpdateIntervals[static_cast<size_t>(interval)] : 0;
}

// --- Language ---

void TOptionsForm::LanguageSelected(int aIndex) {
  // Index -1 means no entry, so there is no code to read and the language stays.
  if (aIndex < 0) return;
  const std::string locale = cbLanguage->itemData(aIndex).toString().toStdString();
  // Stored right away and not in Finalize, so the setting and the language passed to the manager
  // below change together. Without a manager only the setting changes.
  AppSettings().Language = locale;
  if (TLanguageManager* manager = LanguageManager()) manager->TrySetLang(locale, false);
}

// --- Margins ---

void TOptionsForm::ShowMargins() {
  for (int i = 0; i < kMarginCount; ++i) {
    // The new decimals, step and value are display changes; with signals off they can't be taken
    // for input.
    const QSignalBlocker blocker(edMargins[i]);
    // The decimals must come before the value, because the spin box rounds to the decimals in
    // force when it is set.
    edMargins[i]->setDecimals(MeasurementUnitDecimals(fUnit));
    edMargins[i]->setSingleStep(MeasurementUnitStep(fUnit));
    // The conversion starts from the stored inches each time, so switching units back and forth
    // adds no rounding: 1 inch shows as 25.4 mm and as 2.54 cm.
    edMargins[i]->setValue(ConvertMeasurement(fMargins[static_cast<size_t>(i)], kUnitInches, fUnit));
    lblMarginUnits[i]->setText(Q(MeasurementUnitName(fUnit)));
  }
}

void TOptionsForm::UnitSelected() {
  // The old unit isn't needed, because the margins are kept in inches and are shown again from
  // there.
  fUnit = cbMeasurementUnits->currentIndex();
  ShowMargins();
}

void TOptionsForm::MarginEdited(int aIndex) {
  // The typed number is in the unit on display, so 25.4 with millimetres selected is kept as 1
  // inch. The field's rounding becomes part of the stored value at this point.
  fMargins[static_cast<size_t>(aIndex)] = ConvertMeasurement(edMargins[aIndex]->value(), fUnit, kUnitInches);
}

// --- Guide line colours ---

void TOptionsForm::SetGuideLineColor(int aLine, TColor aColor) {
  // The member is what Finalize stores and what the menu compares with; the button just displays
  // it. Both are set before the mode is tested, so loading and choosing differ only in the later
  // check.
  fColors[static_cast<size_t>(aLine)] = aColor;
  TGuidelineColorButton* button = btnColorGuideLines[aLine];
  button->SetColor(aColor);
  // Loading the settings never questions a colour.
  if (!InUserInteractionMode) return;
  // The timer carries no argument, so the button is remembered for CheckColorDarkness. If two
  // lines change within the interval, the later one is checked.
  btnColorGuideLine = button;
  tmColor->start();
}

void TOptionsForm::UpdateColorButtons() {
  // The colour of a line that is switched off is kept and stored all the same; it just can't be
  // changed until the line is on again.
  for (int i = 0; i < kGuideLineCount; ++i) btnColorGuideLines[i]->setEnabled(cbGuideLines[i]->isChecked());
}

// Finds the line of the remembered button, asks when its colour is below the minimum brightness
// and lightens it on Yes. Any other answer keeps the dark colour, so the minimum is advice and not
// a limit.
void TOptionsForm::CheckColorDarkness() {
  tmColor->stop();
  int line = -1;
  for (int i = 0; i < kGuideLineCount; ++i)
    if (btnColorGuideLines[i] == btnColorGuideLine) line = i;
  // With no remembered button the colour is taken as white, the brightest there is, so no question
  // appears.
  const TColor color = line >= 0 ? fColors[static_cast<size_t>(line)] : RGBColor(255, 255, 255);
  if (ColorBrightness(color) >= kMinGuideLineBrightness) return;
  if (TranslatedMessageDlg(kTooDark, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0) != mrYes) return;
  // The lightened colour goes through SetGuideLineColor, which starts the timer again; a result
  // still below the minimum would therefore be asked about once more.
  if (line >= 0) SetGuideLineColor(line, LightenColor(color));
}

void TOptionsForm::MenuAboutToShow(int aLine) {
  // Separators and "More Colors..." aren't checkable and are passed over. Clicking a checkable
  // action toggles its mark, so the marks are set afresh from the colour; a colour not in the menu
  // leaves them all off.
  for (QAction* item : pmGuideLines[aLine]->actions())
    if (item->isCheckable()) item->setChecked(item->data().toInt() == fColors[static_cast<size_t>(aLine)]);
}

void TOptionsForm::MoreColors(int aLine) {
  QColorDialog dialog(ToQColor(fColors[static_cast<size_t>(aLine)]), this);
  dialog.setObjectName("ColorDialog1");
  KeepFrameInScreen(&dialog);
  // Cancel leaves the colour alone and starts no darkness check.
  if (dialog.exec() == QDialog::Accepted) SetGuideLineColor(aLine, FromQColor(dialog.selectedColor()));
}

// --- Logo ---

std::string TOptionsForm::CustomLogoFileName() {
  // Loading writes to this path and resetting compares with it to recognise the dialog's own file,
  // so both must take the path from here.
  return TSystemUtils::GetUserAppDataFolder() + "/Quillane/" + kLogoFileName;
}

// Converts the chosen picture to a PNG in the user's data folder and makes that copy the logo, so
// the original may be moved or deleted later. Returns false when the picture is empty or a step
// throws.
bool TOptionsForm::LoadLogo(const std::string& aFileName) {
  try {
    TBitmap32 picture;
    LoadPictureFile(aFileName, picture);
    if (picture.Empty()) return false;
    const std::string target = CustomLogoFileName();
    // The folder may not exist yet on first use; one that is already there is no error.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    SaveBitmapAs(picture, target, kSaveFormatPng, -1);
    // The label and the setting change only after the file has been written, so a failed save
    // leaves both with the former logo.
    Image1->setPixmap(QPixmap::fromImage(BitmapToImage(picture)));
    AppSettings().TemplateLogoFilename = target;
    return true;
  } catch (const std::exception&) {
    // An unreadable picture or an unwritable folder leaves the logo as it was.
    return false;
  }
}

void TOptionsForm::LoadLogoClick() {
  TFileDialog dialog(TFileDialogKind::Open, this);
  dialog.Filter = kLogoFilter;
  dialog.Options = TOpenOptions{ofHideReadOnly, ofFileMustExist, ofEnableSizing};
  // Also reached by a double click on the picture. The new logo is stored at once, not on OK.
  if (dialog.Execute()) LoadLogo(dialog.FileName);
}

void TOptionsForm::ResetLogoClick() {
  // A freshly constructed settings object supplies the default title. Both texts change just in
  // their fields and reach the settings with Finalize, while the logo below is reset immediately.
  edTemplateTitle->setText(Q(TAppSettings().TemplateTitle));
  edTemplateSubtitle->setText(kDefaultSubtitle);
  TAppSettings& s = AppSettings();
  // Only the dialog's own file is deleted; another path is only forgotten.
  if (!s.TemplateLogoFilename.empty() && s.TemplateLogoFilename == CustomLogoFileName()) {
    // The error code form doesn't throw, so a file that is locked or already gone doesn't stop the
    // reset.
    std::error_code error;
    std::filesystem::remove(s.TemplateLogoFilename, error);
  }
  // Cleared after the comparison and the removal, which both still need the old name.
  s.TemplateLogoFilename.clear();
  if (DefaultLogo != nullptr) Image1->setPixmap(DefaultLogo->pixmap());
}

// --- Naming texts ---

void TOptionsForm::EditNamingField(QLineEdit* aEdit, const std::string& aTitle) {
  // The form is the editor's parent, yet the pointer deletes it at the end of this method, so
  // editors don't pile up until the dialog closes.
  std::unique_ptr<TAdvancedEditForm> editor(CreateForm<TAdvancedEditForm>(nullptr, this));
  editor->setWindowTitle(Q("Edit Naming Field: " + aTitle));
  editor->SetText(aEdit->text().toStdString());
  // OK puts the text into the field and not into the settings, so it still depends on Finalize. An
  // unedited text comes back from the editor exactly as it was given.
  if (editor->ShowModal() == mrOk) aEdit->setText(Q(editor->Text()));
}

}  // namespace quillane
