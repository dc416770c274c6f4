/*
 * Builds the main window in code and runs its three steps: an empty template to print, a completed
 * template to take in, and the font made from it. The constructor creates and connects the
 * widgets; DoCreate then loads settings and language, AfterConstruction places the window, and the
 * first show refreshes the previews. UpdateGUI derives the controls' state from the page counts,
 * the template picture and the font container, so it has to run after these change. Idle turns
 * take up a postponed close, the first idle work and queued files. Settings are stored on closing
 * and once more on destruction.
 */
#include "app/main/main_form.h"

#include <QAbstractEventDispatcher>
#include <QActionGroup>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QMimeData>
#include <QPainter>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "app/controls/flow_layout.h"
#include "app/controls/form_helpers.h"
#include "app/controls/print_dialog.h"
#include "app/controls/window_placement.h"
#include "app/main/application.h"
#include "app/main/data_modules.h"
#include "app/main/operation_warnings.h"
#include "font/container/font_container.h"
#include "font/layout/model/feature_set.h"
#include "font/primitives/font_records.h"
#include "font/primitives/geometry.h"
#include "font/primitives/value_formatting.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "runtime/settings/application_settings.h"
#include "runtime/threads/unit_initializer.h"
#include "templates/font_template.h"
#include "templates/font_templates.h"
#include "templates/recognition/mp_pages.h"
#include "translation/message_dialog.h"
#include "app/controls/qt_text.h"
#include "app/main/settings_messages.h"

namespace quillane {

// Each record pairs a key with its default text. The spaces around the preview captions belong to
// the text. BuildFontPage reads MainTextPreview.Text directly, because the page is built before
// DoCreate registers the snippets; UpdateGUI replaces that title later.
const TSnippetRec MainTextPreview{"MainText.Preview", " Preview "};
const TSnippetRec MainTextPreviewEmpty{"MainText.PreviewEmpty", " Preview - Empty "};
const TSnippetRec MainTextPreviewClipboard{"MainText.PreviewClipboard", " Preview - Clipboard "};
const TSnippetRec MainTextPreviewScanner{"MainText.PreviewScanner", " Preview - Scanner "};
const TSnippetRec MainTextPreviewNotAvailable{"MainText.PreviewNotAvailable", " Preview not available - %s "};
const TSnippetRec MainTextNoFontGenerate{"MainText.NoFontGenerate", "No font generated. Click Generate button."};
const TSnippetRec MainTextNoFontAdd{"MainText.NoFontAdd", "No font generated. First add a completed template."};
const TSnippetRec MainTextKerningAdded{"MainText.KerningAdded", "Kerning added: %d pairs"};

namespace {

// Runs one step whose failure must not stop the start-up.
template <class F>
void Guarded(F&& aStep) {
  // A throw skips the rest of the step but nothing after it, so work that must run regardless
  // needs a Guarded of its own. Only exceptions derived from std::exception are caught.
  try {
    aStep();
  } catch (const std::exception&) {
  }
}

// DoCreate calls this before it loads a language, so the texts are registered by the time
// translations arrive. A new snippet constant has to be added to this list as well.
void RegisterMainFormSnippets() {
  for (const TSnippetRec* snippet : {&MainTextPreview, &MainTextPreviewEmpty, &MainTextPreviewClipboard,
                                     &MainTextPreviewScanner, &MainTextPreviewNotAvailable, &MainTextNoFontGenerate,
                                     &MainTextNoFontAdd, &MainTextKerningAdded})
    RegisterSnippet(*snippet);
  RegisterSettingsMessageSnippets();
}

// The clipboard holds a picture the completed template can take.
bool ClipboardHasBitmap() {
  // The clipboard may hand out a null pointer, which counts as no picture. hasImage tells that a
  // picture is offered, not that it can be decoded.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data != nullptr && data->hasImage();
}

}  // namespace

// Creates the widgets in the order they depend on each other: the Connect calls dereference the
// controls, so they come after the Build calls. Settings, samples and templates are not loaded
// yet; DoCreate does that on the finished widgets.
TMainFormQuillane::TMainFormQuillane(QWidget* aParent) : TOVBaseMainForm(aParent) {
  setObjectName("MainFormQuillane");
  // The preview frame first: the design places it.
  FPreviewFrame = CreateFrame<TFramePreview>(this, nullptr, this);
  FPreviewFrame->setObjectName("FramePreview");

  setWindowTitle("Quillane");
  // The minimum comes from the layouts: the step bar scrolls and the rows
  // of buttons wrap, so the window fits small and magnified screens.
  resize(1164, 696);
  BuildMenus();

  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  pnlLeft = Named(new QWidget, "pnlLeft", this);
  fStepScroller = new TPanelScrollArea(pnlLeft, central);
  // The viewport's resize events reach eventFilter, which fits the step buttons to the new height.
  fStepScroller->viewport()->installEventFilter(this);
  row->addWidget(fStepScroller);
  pcMain = Named(new QTabWidget(central), "pcMain", this);
  pcMain->setDocumentMode(true);
  row->addWidget(pcMain, 1);
  setCentralWidget(central);
  BuildStepBar();

  BuildEmptyTemplatePage();
  BuildCompletedTemplatePages();
  BuildFontPage();
  BuildDialogs();
  ConnectHandlers();
  ConnectFontHandlers();

  sb = Named(new QStatusBar(this), "sb", this);
  sbpInfo = Named(new QLabel(sb), "sbpInfo", this);
  sbpInfo->setToolTip("Character name");
  sb->addWidget(sbpInfo, 1);
  setStatusBar(sb);

  // The pictures of the printed pages, never shown.
  pnlInternal = Named(new QWidget(this), "pnlInternal", this);
  pnlInternal->hide();
  // The hidden labels serve as picture stores: TemplatePictures and LoadCustomLogo read the
  // pixmaps back from them. imCustomLogo stays empty until LoadCustomLogo runs during start-up.
  const TTemplatePictures pictures = BuiltInTemplatePictures();
  Image1 = Named(new QLabel(pnlInternal), "Image1", this);
  Image1->setPixmap(QPixmap::fromImage(pictures.Logo));
  Image3 = Named(new QLabel(pnlInternal), "Image3", this);
  Image3->setPixmap(QPixmap::fromImage(pictures.Instruction));
  imCustomLogo = Named(new QLabel(pnlInternal), "imCustomLogo", this);

  // Files are dropped on the window; text controls would take them as text.
  setAcceptDrops(true);
  // The search sees only editors that exist by now, so it must stay behind the Build calls. It is
  // recursive and so also reaches the line edits inside the spin box and the editable zoom box.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->setAcceptDrops(false);
  for (QPlainTextEdit* edit : findChildren<QPlainTextEdit*>()) edit->setAcceptDrops(false);

  // The clipboard viewer: the Paste buttons follow the clipboard.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    // While fCreating is set, a clipboard change must not refresh controls whose settings and
    // samples are still being loaded.
    if (!fCreating) UpdateGUI();
  });
}

// Two local lambdas create the menus and entries, name them and give them an owner. Exit and the
// three views are connected here; the two print entries follow in ConnectHandlers, where
// exceptions are passed to the application's handler.
void TMainFormQuillane::BuildMenus() {
  tbMenuBar = Named(new QMenuBar(this), "tbMenuBar", this);
  setMenuBar(tbMenuBar);
  auto menu = [this](const char* aName, const char* aCaption) {
    auto* item = Named(new QMenu(aCaption, tbMenuBar), aName, this);
    tbMenuBar->addMenu(item);
    return item;
  };
  // The defaults let simple entries pass only a name and a caption: an empty key sequence sets no
  // shortcut, and a null hint leaves the status tip unset.
  auto item = [this](QMenu* aMenu, const char* aName, const char* aCaption, QKeySequence aShortcut = {},
                     const char* aHint = nullptr) {
    auto* action = Named(new TAction(aCaption, this), aName, this);
    action->setShortcut(aShortcut);
    if (aHint != nullptr) action->setStatusTip(aHint);
    aMenu->addAction(action);
    return action;
  };
  QMenu* file = menu("miFile", "&File");
  miPrintInstrPage = item(file, "miPrintInstrPage", "Print &Instruction Page...");
  miPrintGuidePage = item(file, "miPrintGuidePage", "Print &Guideline Underlay...");
  file->addSeparator();
  miFileExit = item(file, "miFileExit", "E&xit");
  QMenu* view = menu("miView", "&View");
  miViewEmptyTemplate = item(view, "miViewEmptyTemplate", "&Empty Template", Qt::Key_F5);
  miViewCompletedTemplate = item(view, "miViewCompletedTemplate", "&Completed Template", Qt::Key_F6);
  miViewFont = item(view, "miViewFont", "&Font", Qt::Key_F7);
  QMenu* tools = menu("miTools", "&Tools");
  miToolsTemplateEditor = item(tools, "miToolsTemplateEditor", "&Template Editor...", QKeySequence(Qt::CTRL | Qt::Key_T),
                               "Opens the template editor");
  tools->addSeparator();
  miToolsOptions = item(tools, "miToolsOptions", "&Options...", {}, "Quillane options");
  QMenu* help = menu("miHelp", "&Help");
  help->menuAction()->setStatusTip("Help commands");
  miHelpContents = item(help, "miHelpContents", "&Contents and Index", Qt::Key_F1, "Show helpfile");
  miHelpUserManual = item(help, "miHelpUserManual", "&User Manual");
  help->addSeparator();
  miCheckUpdate = item(help, "miCheckUpdate", "C&heck for Updates");
  miOrvantaWebSite = item(help, "miOrvantaWebSite", "&Orvanta Web Site", {}, "Visit our web site");
  miOnlineSupport = item(help, "miOnlineSupport", "&Online Support", {}, "Go to our online forum for support");
  help->addSeparator();
  miHelpAbout = item(help, "miHelpAbout", "&About");

  connect(miFileExit, &QAction::triggered, this, [this] { close(); });
  connect(miViewEmptyTemplate, &QAction::triggered, this, [this] { ShowEmptyTemplateStep(); });
  connect(miViewCompletedTemplate, &QAction::triggered, this, [this] { ShowCompletedTemplateStep(); });
  connect(miViewFont, &QAction::triggered, this, [this] { ShowFontStep(); });
}

// The steps are checkable actions in an exclusive group, so checking one unchecks the others. The
// connections use triggered, which setChecked does not emit; the Show methods can therefore check
// their own action without being called again.
void TMainFormQuillane::BuildStepBar() {
  auto* layout = new QVBoxLayout(pnlLeft);
  layout->setContentsMargins(4, 4, 4, 4);
  tbSteps = Named(new QToolBar(pnlLeft), "tbSteps", this);
  tbSteps->setOrientation(Qt::Vertical);
  tbSteps->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  tbSteps->setMovable(false);
  // Its full height always: on a low screen the step bar scrolls rather
  // than hiding a step behind the tool bar's extension button.
  tbSteps->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  layout->addWidget(tbSteps);
  layout->addStretch(1);
  auto* group = new QActionGroup(this);
  group->setExclusive(true);
  auto step = [&](const char* aName, const char* aCaption) {
    auto* action = Named(new TAction(aCaption, this), aName, this);
    action->setCheckable(true);
    group->addAction(action);
    tbSteps->addAction(action);
    // This minimum is only the starting size; FitStepButtons lowers the height later when the bar
    // is short of room.
    if (QWidget* button = tbSteps->widgetForAction(action)) button->setMinimumSize(kStepButtonSize);
    return action;
  };
  btnProjectEmptyTemplate = step("btnProjectEmptyTemplate", "Empty Template");
  btnProjectCompletedTemplate = step("btnProjectCompletedTemplate", "Completed Template");
  btnProjectFont = step("btnProjectFont", "Font");
  btnProjectEmptyTemplate->setChecked(true);
  connect(btnProjectEmptyTemplate, &QAction::triggered, this, [this] { ShowEmptyTemplateStep(); });
  connect(btnProjectCompletedTemplate, &QAction::triggered, this, [this] { ShowCompletedTemplateStep(); });
  connect(btnProjectFont, &QAction::triggered, this, [this] { ShowFontStep(); });
}

// Adds a tab with a coloured header band and returns its page. Through aHeader it hands back the
// inner button row, not the band. The space below the header is left to the caller, who adds to
// the page's QVBoxLayout; the builders cast to that type, so it must not change here alone.
QWidget* TMainFormQuillane::AddPage(const char* aName, const char* aHeaderName, const char* aTitle,
                                    QWidget** aHeader) {
  auto* page = Named(new QWidget, aName, this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* header = Named(new QFrame(page), aHeaderName, this);
  // A child widget paints no background of its own by default, so the palette colour set below
  // would not show without this.
  header->setAutoFillBackground(true);
  QPalette palette = header->palette();
  palette.setColor(QPalette::Window, QColor(166, 202, 240));
  header->setPalette(palette);
  auto* headerLayout = new QVBoxLayout(header);
  auto* title = new QLabel(aTitle, header);
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  font.setBold(true);
  title->setFont(font);
  headerLayout->addWidget(title);
  auto* buttons = new QWidget(header);
  // Buttons that do not fit the width go onto the next line.
  new TFlowLayout(buttons);
  headerLayout->addWidget(buttons);
  layout->addWidget(header);
  pcMain->addTab(page, aTitle);
  *aHeader = buttons;
  return page;
}

// aHeader must already have a layout, as the row from AddPage does. Buttons appear in the order of
// the calls.
QPushButton* TMainFormQuillane::AddButton(QWidget* aHeader, const char* aName, const char* aCaption) {
  auto* button = Named(new QPushButton(aCaption, aHeader), aName, this);
  aHeader->layout()->addWidget(button);
  return button;
}

// Builds the template chooser, the page tool bar and the preview. The chooser stays empty until
// InitializeMainForm fills it, and the page and zoom boxes get their text from UpdateGUI.
void TMainFormQuillane::BuildEmptyTemplatePage() {
  QWidget* header = nullptr;
  tsEmptyTemplate = AddPage("tsEmptyTemplate", "pnlEmptyTemplateHeader", "Empty Template", &header);
  cbTemplateEmpty = Named(new QComboBox(header), "cbTemplateEmpty", this);
  cbTemplateEmpty->setMinimumWidth(320);
  header->layout()->addWidget(cbTemplateEmpty);
  btnEmptyTemplatePrint = AddButton(header, "btnEmptyTemplatePrint", "&Print...");
  btnEmptyTemplateSaveAs = AddButton(header, "btnEmptyTemplateSaveAs", "&Save As...");

  tbPrintPreview = Named(new QToolBar(tsEmptyTemplate), "tbPrintPreview", this);
  auto action = [&](const char* aName, const char* aCaption) {
    auto* item = Named(new TAction(aCaption, this), aName, this);
    tbPrintPreview->addAction(item);
    return item;
  };
  btnPrintPreviewFirst = action("btnPrintPreviewFirst", "First Page");
  btnPrintPreviewPrevious = action("btnPrintPreviewPrevious", "Previous Page");
  edPrintPreviewPages = Named(new QLineEdit(tbPrintPreview), "edPrintPreviewPages", this);
  edPrintPreviewPages->setAlignment(Qt::AlignCenter);
  edPrintPreviewPages->setFixedWidth(64);
  tbPrintPreview->addWidget(edPrintPreviewPages);
  btnPrintPreviewNext = action("btnPrintPreviewNext", "Next Page");
  btnPrintPreviewLast = action("btnPrintPreviewLast", "Last Page");
  tbPrintPreview->addSeparator();
  btnPrintPreviewFitWidth = action("btnPrintPreviewFitWidth", "Fit Width");
  btnPrintPreviewFitWidth->setCheckable(true);
  btnPrintPreviewFitPage = action("btnPrintPreviewFitPage", "Fit Page");
  btnPrintPreviewFitPage->setCheckable(true);
  cbPrintPreviewZoom = Named(new QComboBox(tbPrintPreview), "cbPrintPreviewZoom", this);
  cbPrintPreviewZoom->setEditable(true);
  // A zoom typed by hand, such as 75%, must not join the list: the handler receives the index of
  // the chosen entry, so the entries have to keep their number and order.
  cbPrintPreviewZoom->setInsertPolicy(QComboBox::NoInsert);
  cbPrintPreviewZoom->addItems({"400%", "200%", "100%", "50%", "10%", "Fit Width", "Fit Page"});
  // No entry is current, since the box shows the preview's actual zoom, which may match none of
  // them.
  cbPrintPreviewZoom->setCurrentIndex(-1);
  tbPrintPreview->addWidget(cbPrintPreviewZoom);
  tsEmptyTemplate->layout()->addWidget(tbPrintPreview);

  ppTemplate = Named(new TPagePreview(tsEmptyTemplate), "ppTemplate", this);
  ppTemplate->Units = mmHiMetric;
  // The limits equal the smallest and largest percentage in the zoom list, so each percentage
  // offered there lies within them.
  ppTemplate->ZoomMin = 10;
  ppTemplate->ZoomMax = 400;
  ppTemplate->ZoomStep = 25;
  // Whatever changes the zoom, the box and the two Fit buttons follow. UpdateGUI only reads the
  // zoom of this preview, so the event does not set itself off again.
  ppTemplate->OnZoomChange = [this] { UpdateGUI(); };
  // The cast reaches the addWidget overload with a stretch factor, which the QLayout base lacks;
  // AddPage creates the layout with this type.
  static_cast<QVBoxLayout*>(tsEmptyTemplate->layout())->addWidget(ppTemplate, 1);
}

// Builds the single-page and the multi-page variant of the step with the same four buttons. Both
// Paste buttons share one action, created first, so enabling it once serves both. There is only
// one preview frame: it starts on the single page, and ShowCompletedTemplateStep moves it between
// the two panels.
void TMainFormQuillane::BuildCompletedTemplatePages() {
  actPasteFromClipBoard = Named(new TAction("&Paste", this), "actPasteFromClipBoard", this);
  auto buttons = [this](QWidget* aHeader, const char* aSuffix, QPushButton** aScan, QPushButton** aLoad,
                        QToolButton** aPaste, QPushButton** aSaveAs) {
    const std::string suffix(aSuffix);
    *aScan = AddButton(aHeader, ("btnCompletedTemplateScan" + suffix).c_str(), "S&can...");
    *aLoad = AddButton(aHeader, ("btnCompletedTemplateLoad" + suffix).c_str(), "&Load...");
    *aPaste = Named(new QToolButton(aHeader), ("btnCompletedTemplatePaste" + suffix).c_str(), this);
    (*aPaste)->setDefaultAction(actPasteFromClipBoard);
    (*aPaste)->setToolButtonStyle(Qt::ToolButtonTextOnly);
    aHeader->layout()->addWidget(*aPaste);
    *aSaveAs = AddButton(aHeader, ("btnCompletedTemplateSaveAs" + suffix).c_str(), "Save &As...");
  };
  QWidget* header = nullptr;
  tsCompletedTemplateSP =
      AddPage("tsCompletedTemplateSP", "pnlCompletedTemplateSPHeader", "Completed Template - Single Page", &header);
  buttons(header, "SP", &btnCompletedTemplateScanSP, &btnCompletedTemplateLoadSP, &btnCompletedTemplatePasteSP,
          &btnCompletedTemplateSaveAsSP);
  pnlCompletedTemplateSP = Named(new QWidget(tsCompletedTemplateSP), "pnlCompletedTemplateSP", this);
  (new QVBoxLayout(pnlCompletedTemplateSP))->setContentsMargins(0, 0, 0, 0);
  static_cast<QVBoxLayout*>(tsCompletedTemplateSP->layout())->addWidget(pnlCompletedTemplateSP, 1);
  FPreviewFrame->setParent(pnlCompletedTemplateSP);
  pnlCompletedTemplateSP->layout()->addWidget(FPreviewFrame);

  tsCompletedTemplateMP =
      AddPage("tsCompletedTemplateMP", "pnlCompletedTemplateMPHeader", "Completed Template - Multi Page", &header);
  buttons(header, "MP", &btnCompletedTemplateScanMP, &btnCompletedTemplateLoadMP, &btnCompletedTemplatePasteMP,
          &btnCompletedTemplateSaveAsMP);
  auto* content = new QWidget(tsCompletedTemplateMP);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  lbCompletedTemplate = Named(new QListView(content), "lbCompletedTemplate", this);
  // The list view owns the model, so the model goes when the view does.
  lbCompletedTemplateLines = new QStringListModel(lbCompletedTemplate);
  lbCompletedTemplate->setModel(lbCompletedTemplateLines);
  // Items of a QStringListModel are editable by default; without this a double click would let the
  // user overwrite a line.
  lbCompletedTemplate->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lbCompletedTemplate->setSelectionMode(QAbstractItemView::SingleSelection);
  lbCompletedTemplate->setFixedWidth(220);
  row->addWidget(lbCompletedTemplate);
  pnlCompletedTemplateMP = Named(new QWidget(content), "pnlCompletedTemplateMP", this);
  (new QVBoxLayout(pnlCompletedTemplateMP))->setContentsMargins(0, 0, 0, 0);
  row->addWidget(pnlCompletedTemplateMP, 1);
  static_cast<QVBoxLayout*>(tsCompletedTemplateMP->layout())->addWidget(content, 1);
}

// Lays out the font commands above a preview group. OrvPanel1 holds both the text editor and the
// note for a missing font; UpdateGUI shows one or the other, depending on fFontContainer.
void TMainFormQuillane::BuildFontPage() {
  QWidget* header = nullptr;
  tsFont = AddPage("tsFont", "pnlFontHeader", "Font", &header);
  btnFontGenerate = AddButton(header, "btnFontGenerate", "&Generate...");
  btnFontAdjustMetrics = AddButton(header, "btnFontAdjustMetrics", "Adjust &Metrics...");
  btnFontAutoKern = AddButton(header, "btnFontAutoKern", "Add &Kerning");
  btnFontRemoveKern = AddButton(header, "btnFontRemoveKern", "&Remove Kerning");
  btnFontSaveAs = AddButton(header, "btnFontSaveAs", "&Save Font...");
  btnFontSaveWebFont = AddButton(header, "btnFontSaveWebFont", "Save &Web Font...");
  btnFontInstall = AddButton(header, "btnFontInstall", "&Install");
  btnFontEditWithLetterloom = AddButton(header, "btnFontEditWithLetterloom", "&Edit with Letterloom");

  gbFontPreview = Named(new QGroupBox(Q(MainTextPreview.Text), tsFont), "gbFontPreview", this);
  auto* box = new QVBoxLayout(gbFontPreview);
  auto* row = new QHBoxLayout;
  auto* sizeLabel = new QLabel("Font Size", gbFontPreview);
  seFontSize = Named(new QSpinBox(gbFontPreview), "seFontSize", this);
  // The range also limits the stored setting: ApplyStartupSettings passes it to setValue, which
  // clamps, so a stored 1000 would become 512.
  seFontSize->setRange(4, 512);
  seFontSize->setValue(18);
  cbSampleText2 = Named(new QComboBox(gbFontPreview), "cbSampleText2", this);
  row->addWidget(sizeLabel);
  row->addWidget(seFontSize);
  row->addWidget(cbSampleText2, 1);
  box->addLayout(row);
  OrvPanel1 = Named(new QWidget(gbFontPreview), "OrvPanel1", this);
  auto* panel = new QVBoxLayout(OrvPanel1);
  panel->setContentsMargins(0, 0, 0, 0);
  mmFontPreview = Named(new QPlainTextEdit(OrvPanel1), "mmFontPreview", this);
  // Stands only until FillSampleCombo puts in the current sample.
  mmFontPreview->setPlainText("This is a preview of your font.\n\nJust type your text to see how it looks!");
  panel->addWidget(mmFontPreview);
  // Placed by CenterSamplesInfo, outside the layout.
  lblSamplesInfo = Named(new QLabel(OrvPanel1), "lblSamplesInfo", this);
  // Only the y of 24 lasts: CenterSamplesInfo works out x anew and keeps y. The event filter below
  // calls it whenever the panel changes size.
  lblSamplesInfo->move(0, 24);
  OrvPanel1->installEventFilter(this);
  box->addWidget(OrvPanel1, 1);
  static_cast<QVBoxLayout*>(tsFont->layout())->addWidget(gbFontPreview, 1);
}

// Creates the file and print dialogs once, for use by the handlers. FilterIndex counts the pairs
// of caption and pattern from 1: index 3 of SaveDialog1 is the JPEG pair and index 2 of sdWebFont
// is woff2, each in line with the default extension. Reordering a filter means changing its index
// too.
void TMainFormQuillane::BuildDialogs() {
  const TOpenOptions saveOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing};
  auto save = [&](const char* aName, const char* aExt, const char* aFilter, int32_t aIndex) {
    auto* dialog = Named(new TFileDialog(TFileDialogKind::Save, this), aName, this);
    dialog->DefaultExt = aExt;
    dialog->Filter = aFilter;
    dialog->FilterIndex = aIndex;
    dialog->Options = saveOptions;
    return dialog;
  };
  sdFont = save("sdFont", "ttf", "Font (*.ttf)|*.ttf", 1);
  SaveDialog1 = save("SaveDialog1", "jpg",
                     "Bitmap (*.bmp)|*.bmp|CompuServe GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg,*.jpeg)|*.jpg|"
                     "Portable Network Graphics (*.png)|*.png",
                     3);
  sdWebFont = save("sdWebFont", "woff2",
                   "Web Open Font Format 1 (*.woff)|*.woff|Web Open Font Format 2 (*.woff2)|*.woff2", 2);
  dlgOpenPicture = Named(new TFileDialog(TFileDialogKind::Open, this), "dlgOpenPicture", this);
  dlgOpenPicture->Options = TOpenOptions{ofAllowMultiSelect, ofFileMustExist, ofHideReadOnly, ofEnableSizing};
  dlgPrint = Named(new TPrintDialog(this), "dlgPrint", this);
  // The three save dialogs share one handler, which is told by its argument which dialog changed
  // its type.
  for (TFileDialog* dialog : {sdFont, SaveDialog1, sdWebFont})
    dialog->OnTypeChange = [this](TFileDialog& aDialog) { SaveDialog1TypeChange(aDialog); };
}

// Connects the controls to member functions, mostly through the guarded wrapper. The controls must
// all exist by now, as the calls dereference them.
void TMainFormQuillane::ConnectHandlers() {
  // Handlers run inside the event loop: their exceptions go to the
  // application's handler.
  auto guarded = [this](auto aHandler) {
    // The parameter pack takes whatever the signal carries, such as the bool of clicked or the int
    // of currentIndexChanged, and drops it, so handlers without parameters fit each of these
    // signals.
    return [this, aHandler](auto&&...) {
      try {
        (this->*aHandler)();
      } catch (const std::exception& e) {
        HandleApplicationException(e);
      }
    };
  };
  connect(miPrintInstrPage, &QAction::triggered, this, guarded(&TMainFormQuillane::miPrintInstrPageClick));
  connect(miPrintGuidePage, &QAction::triggered, this, guarded(&TMainFormQuillane::miPrintGuidePageClick));
  // This signal is also emitted when code changes the index, which is why InitializeMainForm
  // blocks it while filling the list.
  connect(cbTemplateEmpty, &QComboBox::currentIndexChanged, this, guarded(&TMainFormQuillane::SelectEmptyTemplate));
  connect(btnEmptyTemplatePrint, &QPushButton::clicked, this, guarded(&TMainFormQuillane::btnEmptyTemplatePrintClick));
  connect(btnEmptyTemplateSaveAs, &QPushButton::clicked, this,
          guarded(&TMainFormQuillane::btnEmptyTemplateSaveAsClick));
  connect(btnPrintPreviewFirst, &QAction::triggered, this, guarded(&TMainFormQuillane::btnPrintPreviewFirstClick));
  connect(btnPrintPreviewPrevious, &QAction::triggered, this,
          guarded(&TMainFormQuillane::btnPrintPreviewPreviousClick));
  connect(btnPrintPreviewNext, &QAction::triggered, this, guarded(&TMainFormQuillane::btnPrintPreviewNextClick));
  connect(btnPrintPreviewLast, &QAction::triggered, this, guarded(&TMainFormQuillane::btnPrintPreviewLastClick));
  connect(btnPrintPreviewFitWidth, &QAction::triggered, this,
          guarded(&TMainFormQuillane::btnPrintPreviewFitWidthClick));
  connect(btnPrintPreviewFitPage, &QAction::triggered, this, guarded(&TMainFormQuillane::btnPrintPreviewFitPageClick));
  // activated is emitted only for a choice by the user, not for setCurrentIndex or setEditText, so
  // UpdateGUI can rewrite the box without starting a zoom.
  connect(cbPrintPreviewZoom, &QComboBox::activated, this, [this](int aIndex) { cbPrintPreviewZoomClick(aIndex); });
  // lineEdit() is null unless the box is editable, so this depends on setEditable in
  // BuildEmptyTemplatePage. The filter handles Return in both boxes.
  cbPrintPreviewZoom->lineEdit()->installEventFilter(this);
  edPrintPreviewPages->installEventFilter(this);
  ppTemplate->OnKeyDown = [this](QKeyEvent* aEvent) { ppTemplateKeyDown(aEvent); };
  for (QPushButton* button : {btnCompletedTemplateScanSP, btnCompletedTemplateScanMP})
    connect(button, &QPushButton::clicked, this, guarded(&TMainFormQuillane::btnCompletedTemplateScanClick));
  for (QPushButton* button : {btnCompletedTemplateLoadSP, btnCompletedTemplateLoadMP})
    connect(button, &QPushButton::clicked, this, guarded(&TMainFormQuillane::btnCompletedTemplateLoadClick));
  for (QPushButton* button : {btnCompletedTemplateSaveAsSP, btnCompletedTemplateSaveAsMP})
    connect(button, &QPushButton::clicked, this, guarded(&TMainFormQuillane::btnCompletedTemplateSaveAsClick));
  connect(actPasteFromClipBoard, &QAction::triggered, this, guarded(&TMainFormQuillane::actPasteFromClipBoardExecute));
  // The selection model comes into being with setModel. Giving the list another model later would
  // replace it, and this connection would stay with the old one.
  connect(lbCompletedTemplate->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, handler = guarded(&TMainFormQuillane::lbCompletedTemplateClick)] {
            // While fSelectingLine is set, a change of the current line does not run the handler,
            // so code can move the selection without setting it off.
            if (!fSelectingLine) handler();
          });
}

void TMainFormQuillane::btnEmptyTemplatePrintClick() {
  PrintEmptyTemplate();
  RefreshEmptyTemplatePreview();
}

// Runs here because the child widgets still exist: Qt deletes them in the base destructor, and
// FormDestroy reads the font size and the preview zooms from them.
TMainFormQuillane::~TMainFormQuillane() { FormDestroy(); }

// The order matters: the snippets are registered before translations load, the settings are read
// before their Language is applied, and the widgets from the constructor are filled last. The
// start-up work sits in Guarded steps, so a failing one still leaves a window.
void TMainFormQuillane::DoCreate() {
  RegisterMainFormSnippets();
  AppSettings().LoadFromFile();
  TLanguageManager* manager = LanguageManager();
  if (manager != nullptr) {
    manager->InitCollect("", "");
    std::string folder;
    // When LangFolder reports no folder, an empty name is passed on, whatever the variable holds
    // by then.
    manager->Load(LangFolder(folder) ? folder : std::string());
    manager->TrySetLang(AppSettings().Language, false);
  }
  // Told in the person's language, before anything else asks them.
  ShowSettingsLoadProblem(AppSettings());
  fFactoryDefaults = false;
  // Holding Ctrl during the start offers a reset. Here only the answer is kept, and just Yes
  // counts; AfterConstruction then resets the window's position instead of restoring it.
  if (KeyboardModifiersNow().testFlag(Qt::ControlModifier)) {
    raise();
    fFactoryDefaults = TranslatedMessageDlg(kResetQuestion, mtWarning, {mbYes, mbNo}, 0) == mrYes;
  }
  SetAllTabsVisible(pcMain, false);
  // Tab 0 is the empty template, the first page added, and matches the step that BuildStepBar
  // checked.
  pcMain->setCurrentIndex(0);
  ApplyMessageFont(this, 0);
  // The list must exist before InitializeMainForm, whose LoadTextSamples fills it. The step
  // pictures come after that call, because StepImage reads ShowStepHints, which
  // ApplyStartupSettings sets.
  fSamples = std::make_unique<TSampleList>(TAppTarget::atQuillane);
  Guarded([this] { InitializeMainForm(); });
  ApplyScaledImages();
}

// Clears fCreating last: until then idle turns, clipboard refreshes and density changes are held
// back, so none of them meets a window without its final position.
void TMainFormQuillane::AfterConstruction() {
  TTopLevelComponent::AfterConstruction();
  if (fFactoryDefaults)
    ResetFormPosition(this);
  else
    RestoreFormPosition(this, kPlacementKey, true, true);
  fCreating = false;
}

// UpdateGUI writes the note and the preview caption afresh from the snippets, which brings them
// into the new language. The language's name is not needed for that.
void TMainFormQuillane::LanguageChanged(const std::string& /*aLang*/) { UpdateGUI(); }

// Each block has its own guard, so templates that cannot be loaded, for example, do not keep the
// settings, the logo or the idle handler from being set up. Inside a block a throw skips what
// follows, so the containers are created before the template file is read.
void TMainFormQuillane::InitializeMainForm() {
  Guarded([] {
    const TFileVersionInfo& info = ProgramFileVersionInfo();
    SetApplicationTitleText(info.ProductName + " " + info.ProductVersion);
    ++AppSettings().RunCounter;
  });
  Guarded([this] {
    FMPPages = std::make_unique<TMPPages>();
    FilesToBeOpened = std::make_unique<TStringList>();
    IsFirstTime = true;
    FIsNewGeneratedFont = false;
    FTemplateImage.SetSize(0, 0);
    TheImageNames = std::make_unique<TStringList>();
    fFontContainer.reset();
    TheFontName2.clear();
    FontPreview.Active = false;
    TheFontTemplates = std::make_unique<TFontTemplates>();
    TWarningList warnings;
    {
      // Warnings raised during the load gather in the list. The inner block ends the scope first,
      // so collecting is over before the message is shown.
      const TWarningScope scope(warnings);
      TheFontTemplates->LoadFromFile();
    }
    ShowOperationWarnings(kTemplatesWarnings, warnings);
    // Filling the box and setting its index would emit currentIndexChanged and run
    // SelectEmptyTemplate on a half-filled list. It is called once instead, in the last block
    // below.
    const QSignalBlocker block(cbTemplateEmpty);
    cbTemplateEmpty->clear();
    for (int32_t i = 0; i < TheFontTemplates->Count(); ++i)
      cbTemplateEmpty->addItem(QString::fromStdString(TheFontTemplates->GetItem(i).Title()));
    // A stored index beyond the list, as after templates were removed, leaves the box without a
    // current item.
    cbTemplateEmpty->setCurrentIndex(AppSettings().LastTemplateUsed);
  });
  Guarded([this] { ApplyStartupSettings(); });
  Guarded([this] { ClearTemplatePreview(); });
  Guarded([this] {
    // Cleared before the handler is installed, since IdleWorkWaits reads it.
    AlreadyInOnIdle = false;
    InstallIdleHandler();
    LoadCustomLogo();
    SelectEmptyTemplate();
    SetCurrentPage(1);
  });
}

void TMainFormQuillane::ApplyStartupSettings() {
  // The same path HelpFileName falls back to when no help file is set.
  ApplicationHelpFile() = TSystemUtils::AppPath() + "Quillane.chm";
  TAppSettings& settings = AppSettings();
  // The date is stamped once: the cleared flag is written with the other settings when they are
  // saved, so the next start skips this.
  if (settings.FirstRun) {
    settings.FirstRun = false;
    settings.FirstRunDate = AppNow();
  }
  // InitializeMainForm has already counted this run. A stored count of 9 becomes 10 and still
  // shows the step numbers; a stored 10 becomes 11 and does not.
  ShowStepHints = settings.RunCounter <= 10;
  seFontSize->setValue(settings.PreviewFontSize);
  LoadTextSamples();
}

// The setting holds the samples as Base64 text, written by StoreWindowSettings from Serialize2.
// Decoding is strict: one stray character rejects the whole text, where lenient decoding would
// pass damaged bytes on to DeSerialize2.
void TMainFormQuillane::LoadTextSamples() {
  Guarded([this] {
    const QByteArray text = QByteArray::fromStdString(AppSettings().SampleText);
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && !decoded.decoded.isEmpty())
      fSamples->DeSerialize2(std::vector<uint8_t>(decoded.decoded.begin(), decoded.decoded.end()));
  });
  // Reached alike after an empty setting, a failed decoding and an exception, since the guard ends
  // above. If no samples came in, the defaults take their place.
  if (fSamples->Count() == 0) fSamples->RestoreDefaults();
  fInSetSampleText = false;
  FillSampleCombo();
}

// Adds the titles in the order of fSamples, so an index in the box is also the sample's index, and
// puts the custom entry behind them. The box's signals are blocked, because clearing and filling
// it would look like choices.
void TMainFormQuillane::FillSampleCombo() {
  const QSignalBlocker block(cbSampleText2);
  cbSampleText2->clear();
  for (int32_t i = 0; i < fSamples->Count(); ++i)
    cbSampleText2->addItem(QString::fromStdU16String(fSamples->TextSample(i).Title()));
  cbSampleText2->addItem(kCustomSampleText);
  // A custom text (no sample chosen) shows as the last item, as it does
  // once typed.
  const int32_t index = fSamples->ItemIndex();
  // With five samples, entries 0 to 4 are samples and entry 5 is the custom text. An ItemIndex of
  // -1, or one past the samples, therefore selects 5.
  cbSampleText2->setCurrentIndex(index >= 0 && index < fSamples->Count() ? index : cbSampleText2->count() - 1);
  // With its signals blocked the editor emits no textChanged, so putting in a sample is not taken
  // for typing.
  const QSignalBlocker blockMemo(mmFontPreview);
  mmFontPreview->setPlainText(QString::fromStdU16String(fSamples->CurrentText()));
}

// Fills imCustomLogo, from which TemplatePictures takes the custom logo. Image1 is the fallback,
// so the constructor must have filled it first.
void TMainFormQuillane::LoadCustomLogo() {
  const std::string& name = AppSettings().TemplateLogoFilename;
  std::error_code error;
  // With an error_code the test does not throw: a path that cannot be examined counts as missing.
  if (!name.empty() && std::filesystem::is_regular_file(name, error)) {
    const QPixmap logo(QString::fromStdString(name));
    if (!logo.isNull()) {
      imCustomLogo->setPixmap(logo);
      return;
    }
  }
  // Missing or unreadable: the built-in logo, without a message.
  imCustomLogo->setPixmap(Image1->pixmap());
}

// Nothing is drawn between BeginDoc and EndDoc, so the preview gets a document without content.
// DirectPrint is switched off before the document begins.
void TMainFormQuillane::ClearTemplatePreview() {
  ppTemplate->DirectPrint = false;
  ppTemplate->BeginDoc();
  ppTemplate->EndDoc();
}

// The result is filled by position: custom logo, built-in logo, instruction picture. The order
// must match the members of TTemplatePictures.
TTemplatePictures TMainFormQuillane::TemplatePictures() const {
  return {imCustomLogo->pixmap().toImage(), Image1->pixmap().toImage(), Image3->pixmap().toImage()};
}

// Reduces the setting to two modes: 0 stays 0, and any other value, such as 2 or -1, becomes 1.
void TMainFormQuillane::ApplyCaptionFormat() {
  SetValueDisplayMode(AppSettings().TemplateCaptionFormat == 0 ? 0 : 1);
}

int32_t TMainFormQuillane::CurrentPPI() const { return WidgetPPI(this); }

// Works out the scale in percent of 96 ppi and picks pictures by it. 144 ppi gives 150, which is
// not above 150 and keeps the small steps; 192 ppi gives 200 and takes the large ones; 384 ppi
// gives 400 and takes the doubles. The two properties must be set before ApplyStepImages, because
// StepImage reads them.
void TMainFormQuillane::ApplyScaledImages() {
  const int32_t ppi = CurrentPPI();
  const int32_t scale = MulDivRound(100, ppi, 96);
  tbSteps->setProperty("largeSteps", scale > 150);
  tbSteps->setProperty("doubleSteps", scale > 300);
  ApplyStepImages();
  // dm() may return null; the tool bars then keep the icons they have, while the step pictures and
  // the page box are still scaled.
  if (Tdm* icons = dm()) {
    TIconList* list = icons->GetScaledIcons(scale, true);
    SetIconList(tbMenuBar, list);
    SetIconList(tbPrintPreview, list);
    SetIconList(FPreviewFrame->tbCompletedTemplate, list);
  }
  // 64 is the width at 96 ppi, so 120 ppi gives 80. Multiplying before dividing keeps the fraction
  // until the end.
  edPrintPreviewPages->setFixedWidth(64 * ppi / 96);
}

// A change during creation can be ignored: DoCreate and the first show apply the scaled images
// themselves.
void TMainFormQuillane::FormAfterMonitorDpiChanged() {
  if (!fCreating) ApplyScaledImages();
}

QImage TMainFormQuillane::StepImage(int32_t aStep) const {
  const bool large = tbSteps->property("largeSteps").toBool();
  // Above 300 % (large steps on a screen of device pixel ratio 2) the large
  // picture's own double.
  const bool double_ = large && tbSteps->property("doubleSteps").toBool();
  QImage image(QString(":/images/step%1%2.png").arg(aStep).arg(double_ ? "l@2x" : large ? "l" : "s"));
  // The picture is chosen by device pixels (the large one is the small one's
  // double): on a dense screen it is shown at its own pixels, not enlarged.
  image.setDevicePixelRatio(std::max<qreal>(devicePixelRatioF(), 1.0));
  // A picture that could not be loaded is returned as it is, since a painter cannot work on a null
  // image.
  if (!ShowStepHints || image.isNull()) return image;
  // The step's number over the picture, in the window's font half as large
  // again.
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QFont hint("Comic Sans MS");
  const QFont windowFont = font();
  // A QFont holds either a pixel size or a point size and reports -1 for pixels when points were
  // set, so the one in use is scaled. 16 pixels become 24; 11 points give 16.5, which nearbyint
  // rounds to the even 16.
  if (windowFont.pixelSize() > 0)
    hint.setPixelSize(static_cast<int>(std::nearbyint(windowFont.pixelSize() * 1.5)));
  else
    hint.setPointSize(static_cast<int>(std::nearbyint(windowFont.pointSizeF() * 1.5)));
  hint.setBold(true);
  painter.setFont(hint);
  painter.setPen(QColor(255, 0, 0));
  painter.setBackgroundMode(Qt::TransparentMode);
  // The painter works in logical units once the image has a device pixel ratio: a picture 128
  // pixels wide at ratio 2 offers 64 units, and centring on 128 would push the text to the right.
  const QSize logical = image.deviceIndependentSize().toSize();
  painter.drawText(QRect(0, 2, logical.width(), logical.height() - 2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   Q(Format("%s %d", {std::string("Step"), aStep})));
  return image;
}

// Shares the height of the step bar out among the buttons. It runs after the pictures change, as
// they alter the buttons' own height, and whenever the scroller's viewport is resized.
void TMainFormQuillane::FitStepButtons() {
  if (fStepScroller == nullptr) return;
  std::vector<QWidget*> buttons;
  for (TAction* step : {btnProjectEmptyTemplate, btnProjectCompletedTemplate, btnProjectFont})
    if (QWidget* button = tbSteps->widgetForAction(step)) buttons.push_back(button);
  if (buttons.empty()) return;
  // The steps take the design's height where the bar has room for it; on a
  // low or magnified screen they shrink towards their own height first, so
  // that all three show before the bar scrolls.
  int taken = 0;
  int natural = 0;
  // taken adds up what the buttons claim now, including a minimum set by an earlier call; natural
  // is the tallest height any of them needs for itself.
  for (const QWidget* button : buttons) {
    taken += button->sizeHint().expandedTo(button->minimumSize()).height();
    natural = std::max(natural, button->sizeHint().height());
  }
  const QMargins margins = pnlLeft->layout()->contentsMargins();
  // Taking the buttons' share from the tool bar's hint leaves the bar's own spacing and frame, to
  // which the panel's margins are added. This part cannot be given to the buttons.
  const int around = tbSteps->sizeHint().height() - taken + margins.top() + margins.bottom();
  // Until the bar is on screen its room is not known: the design's height.
  const int room = fStepScroller->isVisible()
                       ? (fStepScroller->viewport()->height() - around) / static_cast<int>(buttons.size())
                       : kStepButtonSize.height();
  // Say the design height is 100, the natural height 70 and 20 is lost around the buttons. A
  // viewport of 320 leaves 100 for each of three; 260 leaves 80, which is used; 200 leaves 60,
  // which is raised to 70, and the bar scrolls.
  const int height = std::max(natural, std::min(room, kStepButtonSize.height()));
  // The minimum is written only where it differs: setting it starts a new layout, and a resize
  // from that can lead back here.
  for (QWidget* button : buttons)
    if (button->minimumHeight() != height) button->setMinimumHeight(height);
}

// Sets the three icons, then the tool bar's icon size to the largest picture in logical units, so
// none is shrunk. Fitting the buttons comes last, because their size hints depend on the icon
// size.
void TMainFormQuillane::ApplyStepImages() {
  const TAction* steps[] = {btnProjectEmptyTemplate, btnProjectCompletedTemplate, btnProjectFont};
  QSize size;
  for (int32_t i = 0; i < 3; ++i) {
    const QImage image = StepImage(i + 1);
    size = size.expandedTo(image.deviceIndependentSize().toSize());
    const_cast<TAction*>(steps[i])->setIcon(QIcon(QPixmap::fromImage(image)));
  }
  if (size.isValid()) tbSteps->setIconSize(size);
  FitStepButtons();
}

// The menu and the first show come through here as well as the step button, so the button is
// checked explicitly; its group unchecks the others.
void TMainFormQuillane::ShowEmptyTemplateStep() {
  btnProjectEmptyTemplate->setChecked(true);
  pcMain->setCurrentWidget(tsEmptyTemplate);
}

void TMainFormQuillane::ShowFontStep() {
  btnProjectFont->setChecked(true);
  pcMain->setCurrentWidget(tsFont);
}

// Exactly one logical page uses the single-page view; none or several use the one with the list.
// The shared preview frame is moved into the panel of the chosen view.
void TMainFormQuillane::ShowCompletedTemplateStep() {
  btnProjectCompletedTemplate->setChecked(true);
  QWidget* panel = pnlCompletedTemplateMP;
  if (LogicalTotalPages == 1) {
    pcMain->setCurrentWidget(tsCompletedTemplateSP);
    panel = pnlCompletedTemplateSP;
  } else {
    pcMain->setCurrentWidget(tsCompletedTemplateMP);
  }
  // Moving the frame lays it out anew in its new parent.
  if (FPreviewFrame->parentWidget() != panel) {
    // setParent hides a widget, so the frame has to be shown again after it joins the new layout.
    FPreviewFrame->setParent(panel);
    panel->layout()->addWidget(FPreviewFrame);
    FPreviewFrame->show();
  }
  if (FPreviewFrame->ppTemplateCompleted->isVisible()) FPreviewFrame->ppTemplateCompleted->setFocus();
}

// Derives the state of the controls anew on each call instead of following single changes. Code
// that changes the page count, the current page, FTemplateImage, FMPPages or fFontContainer has to
// call it afterwards, or the buttons keep their old state.
void TMainFormQuillane::UpdateGUI() {
  // Calls may come before the empty template page is built; there is nothing to update then.
  if (cbPrintPreviewZoom == nullptr || ppTemplate == nullptr) return;
  // 1-2. The empty template's zoom and page buttons.
  cbPrintPreviewZoom->setEditText(QString::number(ppTemplate->Zoom()) + "%");
  // On page 1 of 3 First and Previous are off while Next and Last are on; on page 3 it is the
  // reverse. Without pages all four are off.
  btnPrintPreviewFirst->setEnabled(LogicalTotalPages > 0 && FLogicalCurrentPage > 1);
  btnPrintPreviewPrevious->setEnabled(LogicalTotalPages > 0 && FLogicalCurrentPage > 1);
  btnPrintPreviewNext->setEnabled(LogicalTotalPages > 0 && FLogicalCurrentPage < LogicalTotalPages);
  btnPrintPreviewLast->setEnabled(LogicalTotalPages > 0 && FLogicalCurrentPage < LogicalTotalPages);
  // 3. A page on show, and pages enough to generate from.
  const bool pageOnShow = int64_t{FTemplateImage.Width()} * FTemplateImage.Height() > 0;
  // The area above is computed in 64 bits, because 50000 by 50000 pixels already exceeds a signed
  // 32-bit number. For a single page the picture on show is enough; with any other count, zero
  // included, the first entry of FMPPages decides.
  bool pagesValid = pageOnShow;
  if (LogicalTotalPages != 1)
    pagesValid = FMPPages != nullptr && FMPPages->Count() > 0 && FMPPages->GetItem(0).Valid();
  // 4-5.
  btnPrintPreviewFitWidth->setChecked(ppTemplate->ZoomState() == zsZoomToWidth);
  btnPrintPreviewFitPage->setChecked(ppTemplate->ZoomState() == zsZoomToFit);
  FPreviewFrame->UpdateGUI(pageOnShow);
  // 6-7.
  btnCompletedTemplateSaveAsSP->setEnabled(pageOnShow);
  btnCompletedTemplateSaveAsMP->setEnabled(pageOnShow);
  actPasteFromClipBoard->setEnabled(ClipboardHasBitmap());
  btnFontGenerate->setEnabled(pagesValid);
  // 8-9. The font's commands and its preview.
  const bool hasFont = fFontContainer != nullptr;
  for (QPushButton* button : {btnFontAdjustMetrics, btnFontAutoKern, btnFontSaveAs, btnFontSaveWebFont, btnFontInstall,
                              btnFontEditWithLetterloom})
    button->setEnabled(hasFont);
  UpdateGUIAdvanced();
  seFontSize->setEnabled(hasFont);
  cbSampleText2->setEnabled(hasFont);
  mmFontPreview->setEnabled(hasFont);
  mmFontPreview->setVisible(hasFont);
  // 10-11.
  lblSamplesInfo->setText(Q(FormatSnippet(pagesValid ? MainTextNoFontGenerate : MainTextNoFontAdd, {})));
  // The two notes differ in length, so the label takes its new size before CenterSamplesInfo uses
  // its width.
  lblSamplesInfo->adjustSize();
  lblSamplesInfo->setVisible(!hasFont);
  CenterSamplesInfo();
  gbFontPreview->setTitle(Q(FontPreviewCaption()));
  // 12.
  UpdatePageBox();
}

// Removing kerning needs more than a font: its feature set must hold at least one feature. The
// button is therefore left out of the loop in UpdateGUI.
void TMainFormQuillane::UpdateGUIAdvanced() {
  btnFontRemoveKern->setEnabled(fFontContainer != nullptr && fFontContainer->GetFeatureSet().Features().Count() > 0);
}

// A label 250 wide in a panel of 400 goes to x = 75. A label wider than the panel gets a negative
// x and is cut evenly on both sides.
void TMainFormQuillane::CenterSamplesInfo() {
  lblSamplesInfo->move((OrvPanel1->width() - lblSamplesInfo->width()) / 2, lblSamplesInfo->y());
}

// Writes, for example, "2 of 5". As UpdateGUI ends with this, a number typed but not yet confirmed
// is replaced by the current page.
void TMainFormQuillane::UpdatePageBox() {
  edPrintPreviewPages->setText(Q(Format("%d %s %d", {FLogicalCurrentPage, std::string("of"), LogicalTotalPages})));
}

// Watches the sample panel, the step bar's viewport, the font preview and the two edit boxes.
// Resizes are only noticed and then passed on; returning true keeps an event from its widget.
bool TMainFormQuillane::eventFilter(QObject* aWatched, QEvent* aEvent) {
  if (aWatched == OrvPanel1 && aEvent->type() == QEvent::Resize) CenterSamplesInfo();
  if (fStepScroller != nullptr && aWatched == fStepScroller->viewport() && aEvent->type() == QEvent::Resize)
    FitStepButtons();
  // The step bar's viewport is filtered before the font page is built, so events can arrive while
  // mmFontPreview is still null.
  if (mmFontPreview != nullptr && (aWatched == mmFontPreview || aWatched == mmFontPreview->viewport())) {
    try {
      if (FontPreviewEvent(aEvent)) return true;
    } catch (const std::exception& e) {
      HandleApplicationException(e);
      return true;
    }
  }
  if (aEvent->type() == QEvent::KeyPress &&
      (aWatched == edPrintPreviewPages || aWatched == cbPrintPreviewZoom->lineEdit())) {
    const int key = static_cast<QKeyEvent*>(aEvent)->key();
    // Key_Return is the main key and Key_Enter the one on the keypad. Either is kept from the box
    // even when its handler throws.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      try {
        if (aWatched == edPrintPreviewPages)
          edPrintPreviewPagesAcceptText(edPrintPreviewPages->text().toStdString());
        else
          SpTBXComboBox1KeyPress();
      } catch (const std::exception& e) {
        HandleApplicationException(e);
      }
      return true;  // swallowed
    }
  }
  return TOVBaseMainForm::eventFilter(aWatched, aEvent);
}

// ---- idle work, drops and closing

bool TMainFormQuillane::IdleWorkWaits() const {
  // These conditions hold back even a postponed close, so fCloseAfterPageWork takes effect only
  // once the page work is over. ApplicationIdle repeats the test for itself.
  if (fCreating || AlreadyInOnIdle || PageWorkUnderway()) return false;
  // Queued files wait while a dialog is modal: a generation under way
  // there reads the pages they would replace.
  return IsFirstTime || fCloseAfterPageWork ||
         (FilesToBeOpened != nullptr && FilesToBeOpened->Count() > 0 && QApplication::activeModalWidget() == nullptr);
}

// The connection has this window as its context, so Qt drops it when the window is destroyed.
// Without a dispatcher, turns are queued only by direct calls such as the one after a drop.
void TMainFormQuillane::InstallIdleHandler() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
  if (dispatcher == nullptr) return;
  // Just before the event loop waits, one idle turn is queued when work
  // waits; each turn runs after the events the previous one caused.
  connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { QueueIdleTurn(); });
}

// aboutToBlock can be emitted many times before the timer fires; fIdleCallPending limits this to
// one waiting turn. When IdleWorkWaits turns false no further turn is queued, so the loop can
// sleep.
void TMainFormQuillane::QueueIdleTurn() {
  if (fIdleCallPending || !IdleWorkWaits()) return;
  fIdleCallPending = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the work starts, since the call at the end of this turn would otherwise see a
    // pending turn and queue nothing. Passing this window as context cancels the timer if the
    // window goes first.
    fIdleCallPending = false;
    try {
      // What waited may no longer wait (a dialog opened meanwhile).
      if (IdleWorkWaits()) ApplicationIdle();
    } catch (const std::exception& e) {
      HandleApplicationException(e);
    }
    // The next queued file gets the next turn, after the events this one
    // caused, without waiting for the loop to block.
    QueueIdleTurn();
  });
}

// One turn takes up a postponed close, then the first idle work, then a single file. An accepted
// close returns at once, so nothing is opened in a closing window.
void TMainFormQuillane::ApplicationIdle() {
  if (fCreating || AlreadyInOnIdle || PageWorkUnderway()) return;
  // A dialog opened by the work below runs its own event loop, in which idle turns can arrive; the
  // flag keeps them from starting a second round inside this one.
  AlreadyInOnIdle = true;
  // The destructor clears the flag on each way out, including the early return and an exception.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{AlreadyInOnIdle};
  // The close asked for during a page's work; refused, the queue goes on.
  if (fCloseAfterPageWork) {
    // Reset before close(), because closeEvent sets it again if page work is under way at that
    // moment.
    fCloseAfterPageWork = false;
    if (close()) return;
  }
  if (IsFirstTime) {
    // Reset first, so that an exception in FirstIdleWork does not bring the same work back on the
    // next turn.
    IsFirstTime = false;
    FirstIdleWork();
  }
  if (FilesToBeOpened != nullptr && FilesToBeOpened->Count() > 0) OpenNextQueuedFile();
}

// Only queues the names; idle turns open the files after the drop event has returned. URLs that
// are not local files are skipped. A path carried as /tmp/a%20b.png is queued as /tmp/a b.png.
void TMainFormQuillane::DropTarget1Drop(const QList<QUrl>& aUrls) {
  for (const QUrl& url : aUrls) {
    if (!url.isLocalFile()) continue;
    // The name's own bytes, as the URL carries them percent-encoded: a name
    // that is not valid UTF-8 would lose them to toLocalFile()'s decoding.
    // Another host's file keeps the form toLocalFile() gives it.
    if (url.host().isEmpty() || url.host() == "localhost")
      FilesToBeOpened->Add(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
    else
      FilesToBeOpened->Add(url.toLocalFile().toStdString());
  }
  QueueIdleTurn();
}

// One local file among the URLs is enough, since DropTarget1Drop leaves out the rest. Qt delivers
// the drop only if the drag was accepted.
void TMainFormQuillane::dragEnterEvent(QDragEnterEvent* aEvent) {
  const QMimeData* data = aEvent->mimeData();
  if (data == nullptr || !data->hasUrls() || !(aEvent->possibleActions() & Qt::CopyAction)) return;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) {
      // Copy is set explicitly: after a move the source may delete the files it gave away.
      aEvent->setDropAction(Qt::CopyAction);
      aEvent->accept();
      return;
    }
  }
}

void TMainFormQuillane::dropEvent(QDropEvent* aEvent) {
  const QMimeData* data = aEvent->mimeData();
  if (data == nullptr || !data->hasUrls()) return;
  aEvent->setDropAction(Qt::CopyAction);
  aEvent->accept();
  // Qt does not carry exceptions through its event loop, so they must be handled before this
  // function returns.
  try {
    DropTarget1Drop(data->urls());
  } catch (const std::exception& e) {
    HandleApplicationException(e);
  }
}

// False keeps the window open; closeEvent treats an exception from here in the same way.
bool TMainFormQuillane::FormClose() { return MayDiscardFont(fdClose); }

void TMainFormQuillane::showEvent(QShowEvent* aEvent) {
  TOVBaseMainForm::showEvent(aEvent);
  // Show events come again after the window was hidden, but the first refresh and the screen
  // watcher belong to the first one. The flag is set before FormShow, so a show event during it
  // does not repeat the work.
  if (fShown) return;
  fShown = true;
  FormShow();
  // The density can change when the window moves to another screen.
  WatchScreenChanges(this, [this] { FormAfterMonitorDpiChanged(); });
}

// Scales the images again, now that the window is being shown: until then FitStepButtons had only
// the design's height to go by. The steps are guarded one by one, so a preview that fails still
// lets the stored zooms be applied.
void TMainFormQuillane::FormShow() {
  ApplyScaledImages();
  ShowEmptyTemplateStep();
  Guarded([this] { RefreshEmptyTemplatePreview(); });
  Guarded([this] { UpdateCompletedTemplate(); });
  Guarded([this] {
    TAppSettings& settings = AppSettings();
    ppTemplate->SetZoom(settings.PreviewTemplateEmptyZoom);
    // The state is set after the percentage, so a stored fit mode has the last word.
    ppTemplate->SetZoomState(static_cast<TZoomState>(settings.PreviewTemplateEmptyZoomState));
    FPreviewFrame->ppTemplateCompleted->SetZoom(settings.PreviewTemplateCompletedZoom);
    FPreviewFrame->ppTemplateCompleted->SetZoomState(static_cast<TZoomState>(settings.PreviewTemplateCompletedZoomState));
    ApplyCaptionFormat();
  });
}

void TMainFormQuillane::closeEvent(QCloseEvent* aEvent) {
  // The event arrives accepted: refused first, so that a question answered
  // Cancel, or a save that fails, keeps the window open.
  aEvent->ignore();
  // A page's worker is waited for, not left running under a closed window:
  // the window closes at the idle turn after the work.
  if (PageWorkUnderway()) {
    // IdleWorkWaits sees this flag, and ApplicationIdle then calls close() again, which comes back
    // here with the work done.
    fCloseAfterPageWork = true;
    return;
  }
  // Starts as false, so an exception while asking counts as a refusal.
  bool mayClose = false;
  try {
    mayClose = FormClose();
  } catch (const std::exception& e) {
    HandleApplicationException(e);
  }
  if (!mayClose) return;
  // A closed window opens none of the files still queued.
  if (FilesToBeOpened != nullptr) FilesToBeOpened->Clear();
  // Both queues are emptied only once the close is agreed; a refused close leaves them to be
  // worked off.
  fQueuedPages.clear();
  // Qt hides the window before it is destroyed: remember how it was.
  fVisibleAtClose = isVisible();
  // Saved while the window can still say that the save failed; the save at
  // destroy stays for what is stored later.
  Guarded([this] { StoreWindowSettings(); });
  // Guarded apart from the step above, so the settings are written even if collecting the window's
  // values failed part way.
  Guarded([] {
    AppSettings().SaveToFile();
    ShowSettingsSaveFailure(AppSettings());
  });
  aEvent->accept();
}

// Copies the window's values into the settings object but writes no file; callers save afterwards.
// It needs the widgets and fSamples, so FormDestroy calls it before freeing anything.
void TMainFormQuillane::StoreWindowSettings() {
  TAppSettings& settings = AppSettings();
  settings.PreviewFontSize = seFontSize->value();
  settings.PreviewTemplateEmptyZoom = ppTemplate->Zoom();
  settings.PreviewTemplateEmptyZoomState = ppTemplate->ZoomState();
  FPreviewFrame->SaveGUI();
  // With a guard of its own, a failing serialisation leaves the previous SampleText in place and
  // keeps the values stored above.
  Guarded([&] {
    const std::vector<uint8_t> bytes = fSamples->Serialize2();
    // Built with an explicit length, so zero bytes in the data do not cut it short. Base64 makes
    // the bytes plain text, which LoadTextSamples decodes.
    const QByteArray samples(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    settings.SampleText = samples.toBase64().toStdString();
  });
}

// Works in an order that must hold: owned windows close, values are stored, objects are freed, the
// file is written, and the units are finalised last.
void TMainFormQuillane::FormDestroy() {
  // Windows the main window owns that are still open (not modal) close
  // first: their own closing may write settings, which are saved below.
  for (QWidget* window : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (window->isWindow() && window->isVisible() && !window->isModal()) window->close();
  TAppSettings& settings = AppSettings();
  Guarded([&] {
    SaveFormPosition(this, kPlacementKey, true, fVisibleAtClose);
    StoreWindowSettings();
  });
  Guarded([&] {
    fSamples.reset();
    TheFontTemplates.reset();
    // Cleared right after the templates are freed, so that it is not left pointing at one of them.
    ActiveFontTemplate = nullptr;
    fFontContainer.reset();
    RemovePreviewFont();
    TheImageNames.reset();
    FTemplateImage.SetSize(0, 0);
    FMPPages.reset();
    FilesToBeOpened.reset();
  });
  // Saved under their own guard: a failing free above loses no setting.
  Guarded([&] { settings.SaveToFile(); });
  Guarded([] {
    // Finalize runs only from the initialised state, so it is not repeated if it has already run,
    // and it comes after the last use of the settings here.
    if (TUnitInitializer::State() == TUnitInitializer::stInitialized) TUnitInitializer::Finalize();
  });
}

}  // namespace quillane
