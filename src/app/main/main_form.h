// The main window: the step bar leads through the three steps, each on a
// page of the page control (empty template, completed template on one or
// several pages, font); the menus, the status bar, the central refresh
// UpdateGUI, the idle handler that opens queued files one per idle turn,
// file drops, the clipboard watch, and closing with the save question.
// Its creation loads the settings, the languages, the text samples, the
// templates and the placement; its destruction saves what it changed.
#pragma once

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "app/controls/file_dialogs.h"
#include "app/controls/preview_frame.h"
#include "app/controls/text_samples.h"
#include "app/main/template_rendering.h"
#include "font/primitives/font_records.h"
#include "runtime/threads/progress_thread.h"
#include "templates/cell_extraction.h"
#include "platform/bitmap32.h"
#include "translation/language_manager.h"
#include "translation/qt/base_forms.h"

class QActionGroup;
class QKeyEvent;

namespace quillane {

class TFontContainer;
class TFontTemplates;
class TFontTemplate;
class TMPPages;
class TStringList;
class TPrintDialog;
class TAbstractTTFExportOptions;
class TApplicationProgress;
class TWarningList;
class TCharMetricsObjectList;

// The texts the window's code builds.
extern const TSnippetRec MainTextPreview;
extern const TSnippetRec MainTextPreviewEmpty;
extern const TSnippetRec MainTextPreviewClipboard;
extern const TSnippetRec MainTextPreviewScanner;
extern const TSnippetRec MainTextPreviewNotAvailable;
extern const TSnippetRec MainTextNoFontGenerate;
extern const TSnippetRec MainTextNoFontAdd;
// The status bar's word after Add Kerning: the pairs of glyphs kerned.
extern const TSnippetRec MainTextKerningAdded;

// The image format of a save dialog's extension (".gif", ".jpg" or ".jpeg",
// ".png", any case; anything else is BMP).
int32_t SaveFormatOfExtension(const std::string& aExtension);
// The name and format a saved page image is written under. A typed
// extension the dialog offers (.bmp, .gif, .jpg, .jpeg, .png) keeps the name
// and decides the format, whatever type is chosen; another image extension
// takes the chosen type's (aFilterExtension, ".png") unless it names the
// chosen format already; other extensions stay. The chosen type decides the
// format of every name but the offered ones.
struct TPageImageTarget {
  std::string FileName;
  int32_t Format = 0;
};
TPageImageTarget PageImageTarget(const std::string& aFileName, const std::string& aFilterExtension);
class TFileDialog;
// A save dialog's file name with the extension of the filter it shows.
std::string ProposedFileName(const TFileDialog& aDialog);

// The private in-memory font of the preview: Handle is the application
// font's id (-1 for none), Family the family Qt registered it under.
// Unavailable says why the last refresh could not show the font ("" when it
// could or none was made).
struct TFontPreview {
  int32_t Handle = -1;
  std::string FullFontName;
  std::string Family;
  bool Active = false;
  std::string Unavailable;
};

struct TKernAutoKernSettings {
  int32_t SpacingFactor = 0;
  bool ExcludeDigits = false;
  bool ExcludeLowerUpper = false;
  bool ExcludeLowerLower = false;
  bool UseBaseGlyphMetrics = false;
  int32_t TrimValue = 0;
};

class TMainFormQuillane : public TOVBaseMainForm, public IFramePreviewOwner {
  Q_OBJECT

 public:
  static constexpr const char* kPlacementKey = "Software\\Orvanta\\Quillane\\9.0\\Position\\Main Window";
  static constexpr const char* kResetQuestion =
      "Holding down the CTRL key on starting Quillane allows you to reset several settings.\r\n\r\n"
      "Do you want to reset these settings?";
  static constexpr const char* kCustomSampleText = "Custom Sample Text";
  // The question before the generated font goes, worded for why it goes.
  static constexpr const char* kSaveFontQuestion = "Do you want to save the font '%s'?";
  static constexpr const char* kSaveFontBeforeGenerate =
      "Do you want to save the font '%s' before the newly generated font replaces it?";
  static constexpr const char* kSaveFontBeforeNewPage =
      "Do you want to save the font '%s' before the new template page discards it?";
  static constexpr const char* kSaveFontBeforeTurnPage =
      "Do you want to save the font '%s' before turning the template page discards it?";
  static constexpr const char* kSaveFontBeforeNewTemplate =
      "Do you want to save the font '%s' before selecting the template '%s' discards it?";
  enum TFontDiscard { fdClose, fdGenerate, fdNewPage, fdTurnPage, fdNewTemplate };

  explicit TMainFormQuillane(QWidget* aParent = nullptr);
  ~TMainFormQuillane() override;

  // The localization, then the placement (reset when asked at start).
  void AfterConstruction();
  void LanguageChanged(const std::string& aLang) override;

  void InitializeMainForm();
  void ApplyStartupSettings();
  void LoadTextSamples();
  void FillSampleCombo();
  void LoadCustomLogo();
  void ClearTemplatePreview();
  void ApplyCaptionFormat();
  void ApplyScaledImages();
  void FormAfterMonitorDpiChanged();
  // The density the window's images are chosen for: its screen's.
  int32_t CurrentPPI() const;

  // The steps.
  void ShowEmptyTemplateStep();
  void ShowCompletedTemplateStep();
  void ShowFontStep();
  // The step image of item aStep (1..3) at the step bar's size, with the
  // step's number over it while the hints are on.
  QImage StepImage(int32_t aStep) const;

  // IFramePreviewOwner
  TBitmap32& TemplateImage() override { return FTemplateImage; }
  TMPPages* MPPages() override { return FMPPages.get(); }
  void UpdateGUI() override;
  // The completed template changed: the generated font is dropped.
  void NewCompletedTemplate() override;
  // Stores the page on show (multi-page templates) and shows it.
  void UpdateCompletedTemplate() override;

  // The empty template.
  void SelectEmptyTemplate();
  void UpdateTemplateInfo();
  void SetCurrentPage(int32_t aPage);
  void GotoPage(int32_t aPage);
  void MovePage(int32_t aDelta);
  void RefreshEmptyTemplatePreview();
  void PrintEmptyTemplate();
  void miPrintGuidePageClick();
  void miPrintInstrPageClick();
  // Takes paper and printable area from the printer.
  void GetPrinterOptions();
  void SaveTemplatePages(const std::string& aFileName, int32_t aFormat, int32_t aDpi);
  void btnEmptyTemplateSaveAsClick();
  static std::string SelectedFilterExtension(const TFileDialog& aDialog);
  void SaveDialog1TypeChange(TFileDialog& aDialog);
  void btnPrintPreviewFirstClick() { GotoPage(1); }
  void btnPrintPreviewPreviousClick() { MovePage(-1); }
  void btnPrintPreviewNextClick() { MovePage(1); }
  void btnPrintPreviewLastClick() { GotoPage(LogicalTotalPages); }
  // Whether the typed page was taken.
  bool edPrintPreviewPagesAcceptText(const std::string& aText);
  void btnPrintPreviewFitWidthClick();
  void btnPrintPreviewFitPageClick();
  void cbPrintPreviewZoomClick(int aIndex);
  void SpTBXComboBox1KeyPress();
  void ppTemplateKeyDown(QKeyEvent* aEvent);

  // The completed template.
  void btnCompletedTemplateScanClick();
  void btnCompletedTemplateLoadClick();
  void actPasteFromClipBoardExecute();
  void btnCompletedTemplateSaveAsClick() { SaveCompletedTemplateAs(); }
  void lbCompletedTemplateClick();
  void LoadCompletedTemplateFile(const std::string& aFileName, const std::string& aDisplayName, bool aFromUser);
  // Whether a page is being decoded, stored or scaled on its worker.
  bool PageWorkUnderway() const { return fPageWorkDepth > 0; }
  void LoadPageAndShow(const std::string& aFileName);
  bool ConfirmReplacePage();
  // Several files were opened together with a one-page template: says
  // that only aReadFile is read and which of the queued files are not.
  // True for OK.
  bool ConfirmUnreadPageFiles(const std::string& aReadFile);
  // Several files were opened together with a multi-page template: they
  // fill the pages from page 1, a file (or each frame of a multi-frame
  // file) a page, and the files beyond the last page are not read. When a
  // page would be replaced or a file (or frame) left unread, one message
  // says which file goes to which page first; false for Cancel, which
  // empties the queue. On going on, the queue keeps the files to read and
  // fQueuedPages the page each one starts at.
  bool PlanQueuedPageSet();
  bool WarnBeforeScan();
  void ScanTemplatePage();
  void CheckPageDimensions();
  // The clipboard's picture; a null image when it holds none.
  QImage LoadPictureFromClipboard();
  void ClearGeneratedFont();
  void RefreshFontPreview();
  void ApplyPreviewFont();
  // The preview box's caption: the font's name over its preview, or why the
  // preview cannot show the font (never the name over another face).
  std::string FontPreviewCaption() const;
  void SaveCompletedTemplateAs();
  // The lines of the page list.
  QStringList CompletedTemplateLines() const;
  // Selects line aIndex of the page list without running its click.
  void SelectCompletedTemplateLine(int32_t aIndex);

  void UpdateGUIAdvanced();
  void CenterSamplesInfo();
  void UpdatePageBox();

  // One turn of the idle handler: the first-idle work once, then at most
  // one queued file.
  void ApplicationIdle();
  // Appends the local files among the URLs to the queue, in order.
  void DropTarget1Drop(const QList<QUrl>& aUrls);
  // Opens the first queued file.
  void OpenNextQueuedFile();
  // ---- Generation and preview.
  static constexpr const char* kMissingPagesCaption = "Confirm missing template pages";
  static constexpr const char* kMissingPagesQuestion =
      "You are about to generate a font while you have not included all template pages. Do you want to continue?";
  static constexpr const char* kFirstFontMessage =
      "Congratulations, you have generated your first font! You can now save and install the font file.";
  static constexpr const char* kPreviewFamilyPrefix = "A Quillane Font ";
  void btnFontGenerateClick();
  bool ConfirmMissingPages();
  // The steps after a successful generation: counters, preview, names and
  // the file names the save dialogs propose.
  void FontGenerated(const std::string& aFontName, TFontSubfamilyStyle aStyle);
  bool GenerateOutlines(TBitmap32* aImage, const std::vector<std::string>& aNames, int32_t aBoldening,
                        int32_t aThreshold, TSmoothType aFilter, const std::string& aFontName,
                        TFontSubfamilyStyle aStyle);
  // Exports the font into memory under a family of its own and registers
  // it as a private font; raises when the export failed. A font that cannot
  // be registered leaves the preview inactive with its reason.
  void ExportPreviewFont();
  void SetSampleText(int32_t aIndex);
  void cbSampleText2Click(int aIndex);
  void mmFontPreviewChange();
  // The memo's size keys; true when the key was taken.
  bool mmFontPreviewKeyDown(QKeyEvent* aEvent);
  // CTRL and the wheel over the memo: true when the wheel was taken.
  bool FormMouseWheel(int aDelta);
  // The login name of the user running the program, "" when unknown.
  static std::string GetWindowsUserName();

  // ---- Font output.
  static constexpr const char* kExportCaption = "Exporting Font";
  static constexpr const char* kAlreadyInstalled =
      "The font '%s' is already installed. To install a new version, first remove the old version.";
  // Follows the refusal: where the installed copy lies, so that the user can
  // remove it (no desktop on Linux tells).
  static constexpr const char* kInstalledCopy = "The installed copy is the file '%s' in the folder '%s'.";
  static constexpr const char* kInstalled = "Font '%s' successfully installed.";
  static constexpr const char* kInstallFailed = "Could not install font '%s'. Reason: %s.";
  static constexpr const char* kDownloadEditor =
      "Letterloom is an advanced font editor, that allows you to further improve your fonts. Do you want to "
      "download Letterloom right now?";
  static constexpr const char* kSaveBeforeEdit =
      "To edit the font in Letterloom, you first need to save it. Do you wish to save it now?";
  static constexpr const char* kUpgradeEditor =
      "To edit Web Fonts, you need at least version 7 of Letterloom. Do you wish to upgrade Letterloom now ?";
  // The options every export of the window uses.
  void SetExportOptions(TAbstractTTFExportOptions& aOptions) const;
  void SetNewGeneratedFont(bool aGenerated);
  // A command changed the generated font: it is unsaved again, so that
  // closing or a new page asks before it is lost (nothing is counted).
  void FontChanged();
  // Before the generated font is dropped: a font that is unsaved or changed
  // since its save asks whether to save it, in the words of aReason (closing
  // asks the plain question; aNewTemplate names the template chosen for
  // fdNewTemplate). True when it may go (Don't Save, or Save that wrote it);
  // false for Cancel or a save that failed.
  bool MayDiscardFont(TFontDiscard aReason, const std::string& aNewTemplate = std::string());
  bool MayTurnPage() override { return MayDiscardFont(fdTurnPage); }
  // Saves the generated font; false unless it was written.
  bool SaveFont();
  TActionStatus SaveFontAs();
  // The outcome of the export under the progress dialog.
  TActionStatus ExportFontToFile(const std::string& aFileName, bool aOverwrite = false);
  bool SaveWebFont();
  TActionStatus SaveWebFontAs();
  bool InstallFont();
  // The export's warnings go to aWarnings.
  bool InstallFontViaTempFile(std::string& aReason, TWarningList& aWarnings);
  void btnFontEditWithLetterloomClick();
  // ---- Tools and Help menus.
  static constexpr const char* kTemplatesNotSaved = "The templates could not be saved to %s.\r\n\r\n%s";
  void miToolsTemplateEditorClick();
  void miToolsOptionsClick();
  void miHelpContentsClick();
  void miHelpUserManualClick();
  void miCheckUpdateClick();
  void miOrvantaWebSiteClick();
  void miOnlineSupportClick();
  void miHelpAboutClick();
  // The credits the about dialog shows.
  static std::string AboutCredits();
  // Creates the welcome window, owned by this window, and shows it without
  // waiting.
  void ShowWelcome();
  // The template editor's result taken over: the collection, the file, the
  // combo and the selection.
  void ApplyEditedTemplates(class TTemplateEditorForm& aEditor);
  // ---- Metrics and kerning.
  static constexpr const char* kUnicodeOnly = "This feature works with Unicode fonts only.";
  static constexpr const char* kAdjustMetricsCaption = "Adjusting Metrics";
  static constexpr const char* kAutoKernCaption = "Generating Kerning";
  static constexpr const char* kKernLookupName = "latn_kern";
  static constexpr int32_t kPairAdjustmentKind = 2;
  // How long a command's word stays in the status bar, in milliseconds.
  static constexpr int kStatusMessageTime = 10000;
  void btnFontAdjustMetricsClick();
  // Recomputes the side bearings with the stored settings; true when the
  // worker succeeded and the bearings were applied.
  bool AdjustMetrics();
  void ApplyCharMetrics(const TCharMetricsObjectList& aList);
  void btnFontAutoKernClick();
  // True when the new kerning lookup replaced the old one.
  bool AddKerning(const TKernAutoKernSettings& aSettings);
  void btnFontRemoveKernClick();
  // The progress service the window's dialogs report to; the
  // application's unless set (tests give their own).
  TApplicationProgress* ProgressService = nullptr;
  // The pictures of the printed pages.
  TTemplatePictures TemplatePictures() const;

  bool ShowStepHints = false;
  bool fFactoryDefaults = false;
  bool fInSetSampleText = false;
  bool IsFirstTime = true;
  bool AlreadyInOnIdle = false;
  bool FIsNewGeneratedFont = false;
  int32_t FLogicalCurrentPage = 0;
  int32_t LogicalTotalPages = 0;
  int32_t ActiveFontTemplateIndex = -1;
  TFontTemplate* ActiveFontTemplate = nullptr;
  std::unique_ptr<TSampleList> fSamples;
  std::unique_ptr<TFontTemplates> TheFontTemplates;
  std::unique_ptr<TMPPages> FMPPages;
  std::unique_ptr<TStringList> FilesToBeOpened;
  std::unique_ptr<TStringList> TheImageNames;
  std::unique_ptr<TFontContainer> fFontContainer;
  TBitmap32 FTemplateImage;
  std::string TheFontFileName;
  std::string TheFontName2;
  std::string TheFullFontName2;
  TFontPreview FontPreview;
  TKernAutoKernSettings fKernAutoKernSettings;

  // Menus.
  QMenuBar* tbMenuBar = nullptr;
  TAction* miPrintInstrPage = nullptr;
  TAction* miPrintGuidePage = nullptr;
  TAction* miFileExit = nullptr;
  TAction* miViewEmptyTemplate = nullptr;
  TAction* miViewCompletedTemplate = nullptr;
  TAction* miViewFont = nullptr;
  TAction* miToolsTemplateEditor = nullptr;
  TAction* miToolsOptions = nullptr;
  TAction* miHelpContents = nullptr;
  TAction* miHelpUserManual = nullptr;
  TAction* miCheckUpdate = nullptr;
  TAction* miOrvantaWebSite = nullptr;
  TAction* miOnlineSupport = nullptr;
  TAction* miHelpAbout = nullptr;
  // The step bar.
  QWidget* pnlLeft = nullptr;
  QToolBar* tbSteps = nullptr;
  TAction* btnProjectEmptyTemplate = nullptr;
  TAction* btnProjectCompletedTemplate = nullptr;
  TAction* btnProjectFont = nullptr;
  // Status bar and the pictures used for printing.
  QStatusBar* sb = nullptr;
  QLabel* sbpInfo = nullptr;
  QWidget* pnlInternal = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Image3 = nullptr;
  QLabel* imCustomLogo = nullptr;

  QTabWidget* pcMain = nullptr;
  // The empty template.
  QWidget* tsEmptyTemplate = nullptr;
  QComboBox* cbTemplateEmpty = nullptr;
  QPushButton* btnEmptyTemplatePrint = nullptr;
  QPushButton* btnEmptyTemplateSaveAs = nullptr;
  QToolBar* tbPrintPreview = nullptr;
  TAction* btnPrintPreviewFirst = nullptr;
  TAction* btnPrintPreviewPrevious = nullptr;
  QLineEdit* edPrintPreviewPages = nullptr;
  TAction* btnPrintPreviewNext = nullptr;
  TAction* btnPrintPreviewLast = nullptr;
  TAction* btnPrintPreviewFitWidth = nullptr;
  TAction* btnPrintPreviewFitPage = nullptr;
  QComboBox* cbPrintPreviewZoom = nullptr;
  TPagePreview* ppTemplate = nullptr;
  // The completed template on one page and on several.
  QWidget* tsCompletedTemplateSP = nullptr;
  QWidget* tsCompletedTemplateMP = nullptr;
  TAction* actPasteFromClipBoard = nullptr;
  QPushButton* btnCompletedTemplateScanSP = nullptr;
  QPushButton* btnCompletedTemplateLoadSP = nullptr;
  QToolButton* btnCompletedTemplatePasteSP = nullptr;
  QPushButton* btnCompletedTemplateSaveAsSP = nullptr;
  QWidget* pnlCompletedTemplateSP = nullptr;
  QPushButton* btnCompletedTemplateScanMP = nullptr;
  QPushButton* btnCompletedTemplateLoadMP = nullptr;
  QToolButton* btnCompletedTemplatePasteMP = nullptr;
  QPushButton* btnCompletedTemplateSaveAsMP = nullptr;
  // Lines built by code: a view over a string model, which the
  // localisation walk leaves alone.
  QListView* lbCompletedTemplate = nullptr;
  QStringListModel* lbCompletedTemplateLines = nullptr;
  QWidget* pnlCompletedTemplateMP = nullptr;
  TFramePreview* FPreviewFrame = nullptr;
  // The font.
  QWidget* tsFont = nullptr;
  QPushButton* btnFontGenerate = nullptr;
  QPushButton* btnFontAdjustMetrics = nullptr;
  QPushButton* btnFontAutoKern = nullptr;
  QPushButton* btnFontRemoveKern = nullptr;
  QPushButton* btnFontSaveAs = nullptr;
  QPushButton* btnFontSaveWebFont = nullptr;
  QPushButton* btnFontInstall = nullptr;
  QPushButton* btnFontEditWithLetterloom = nullptr;
  QGroupBox* gbFontPreview = nullptr;
  QSpinBox* seFontSize = nullptr;
  QComboBox* cbSampleText2 = nullptr;
  QWidget* OrvPanel1 = nullptr;
  QPlainTextEdit* mmFontPreview = nullptr;
  QLabel* lblSamplesInfo = nullptr;
  // Dialogs.
  TFileDialog* sdFont = nullptr;
  TFileDialog* SaveDialog1 = nullptr;
  TFileDialog* sdWebFont = nullptr;
  TFileDialog* dlgOpenPicture = nullptr;
  TPrintDialog* dlgPrint = nullptr;

 protected:
  // FormCreate.
  void DoCreate() override;
  void showEvent(QShowEvent* aEvent) override;
  void closeEvent(QCloseEvent* aEvent) override;
  void dragEnterEvent(QDragEnterEvent* aEvent) override;
  void dropEvent(QDropEvent* aEvent) override;
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
  // The preview memo's keys and wheel.
  bool FontPreviewEvent(QEvent* aEvent);
  // The first-idle work: the background update check is armed, and the
  // welcome window is shown when the settings ask for it.
  virtual void FirstIdleWork();

 private:
  void BuildMenus();
  void BuildStepBar();
  void BuildEmptyTemplatePage();
  void BuildCompletedTemplatePages();
  void BuildFontPage();
  void BuildDialogs();
  void ConnectHandlers();
  void btnEmptyTemplatePrintClick();
  void FormShow();
  // FormClose: whether the window may close.
  bool FormClose();
  void FormDestroy();
  // The window's own state that the settings keep (font size, zooms, samples).
  void StoreWindowSettings();
  void InstallIdleHandler();
  bool IdleWorkWaits() const;
  void ApplyStepImages();
  // The step buttons' height for the room the step bar has.
  void FitStepButtons();
  QWidget* AddPage(const char* aName, const char* aHeaderName, const char* aTitle, QWidget** aHeader);
  QPushButton* AddButton(QWidget* aHeader, const char* aName, const char* aCaption);

  void SetPageLine(int32_t aIndex, const std::string& aText);
  void PageLoadedFromFile(const std::string& aFileName);
  void SetPreviewCaption(const std::string& aCaption);
  // Prints template pages aFrom..aTo with the copies asked, then the extra
  // pages; the document is closed also when drawing fails.
  void PrintTemplateDocument(int32_t aFrom, int32_t aTo, int32_t aCopies, bool aCollate);
  void ConnectFontHandlers();
  void ConnectMetricsHandlers();
  void ConnectToolsHelpHandlers();
  // Shows the error box for a symbol font and answers true.
  bool RefuseSymbolFont();
  TApplicationProgress* Progress() const;
  // Removes the private preview font, when one is registered.
  void RemovePreviewFont();

  // The design's size of a step button, its height kept where there is room.
  static constexpr QSize kStepButtonSize{120, 150};
  // The scroll area around the step bar.
  QScrollArea* fStepScroller = nullptr;
  bool fSelectingLine = false;
  bool fInstallCancelled = false;
  bool fCreating = true;
  bool fShown = false;
  bool fIdleCallPending = false;
  // The pages the first queued files go to, from a set planned by
  // PlanQueuedPageSet (empty when no set is being read).
  std::vector<int32_t> fQueuedPages;
  // Posts one idle turn when work waits and none is posted: the queue goes
  // on by itself, not only when the event loop next waits for input.
  void QueueIdleTurn();
  std::optional<bool> fVisibleAtClose;
  // Runs aWork (decoding, storing or scaling a page) on a worker of its own
  // while this thread's event loop goes on under the busy cursor: the window
  // repaints and timers fire, input waits. aWork owns everything it reads
  // and writes. Returns once the worker's end has arrived through the
  // main-thread queue; the work's exception is raised here.
  void WorkWhileTheWindowPaints(std::function<void()> aWork);
  // Page work under way, counting work within work.
  int32_t fPageWorkDepth = 0;
  // A close asked for while a page's work was under way: the idle turn
  // after it closes the window.
  bool fCloseAfterPageWork = false;
};

// For tests: runs on a page's worker before each piece of its work; an
// empty function removes it.
void SetPageWorkHook(std::function<void()> aHook);

}  // namespace quillane
