// The completed-template step of the main window: filled-in pages come back
// from image files (Load or a drop, opened from the queue one per idle
// turn), from the clipboard or from the scanner. The page on show is kept in
// FTemplateImage; in a multi-page template every page is also stored as a
// temporary PNG, which is what generation reads. Any new page drops the
// generated font, after the closing question when the font is unsaved.
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFontDatabase>
#include <QMimeData>
#include <QPainter>
#include <QPicture>
#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/controls/preview_frame.h"
#include "app/controls/scan_dialog.h"
#include "app/dialogs/wide_warning_form.h"
#include "app/main/application.h"
#include "app/main/main_form.h"
#include "font/container/font_container.h"
#include "platform/image_codecs.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/sysutils.h"
#include "runtime/settings/application_settings.h"
#include "runtime/threads/thread_ex.h"
#include "templates/font_template.h"
#include "templates/recognition/mp_pages.h"
#include "templates/recognition/wic_image_ex.h"
#include "translation/message_dialog.h"

namespace quillane {

namespace {

constexpr const char* kConfirmReplacePage =
    "You are about to replace page %d of the completed template. Do you want to continue?";
// Files opened together beyond a one-page template's page: the template's
// name, the number of files, the file read and the files left unread, each
// name quoted.
constexpr const char* kUnreadPageFiles =
    "The selected template '%s' has one page, but %d page images were opened together. Only %s will be read; "
    "%s will not be read.\r\n\r\nIf the pages were printed from a template with more pages, choose Cancel, select "
    "that template and open the pages again.";
// How many unread files the message names; the rest are counted.
constexpr size_t kUnreadFilesNamed = 5;
// Files opened together with a multi-page template: the template's name,
// its page count, the number of files, then which file goes to which page
// ("'a.png' into page 1 and 'b.png' into page 2"), followed by the sentences
// of the pages replaced and of the files left unread, when there are any.
constexpr const char* kPageFileSet =
    "The selected template '%s' has %d pages, and %d page images were opened together. They are read in order "
    "from page 1: %s.%s%s\r\n\r\nChoose Cancel to keep the pages as they are.";
constexpr const char* kPagesReplaced = " The images now on %s are replaced.";
constexpr const char* kFilesUnread = " %s will not be read.";
// A multi-frame file with more frames than pages left: how many are read.
constexpr const char* kFramesRead = " (%d of its %d frames)";
constexpr const char* kInformScan =
    "You are about to scan a template page. This might not always work. A firewall might block the process, the "
    "scanner is not connected, or is not supported. In such cases, do use the scanner to scan the template page; "
    "and make sure you store it as jpg, jpeg, gif, bmp, tiff, or png. Then use the Load button in Quillane. Do you "
    "want to continue with the scan feature?";
constexpr const char* kPageTooSmall =
    "The dimensions of the image of the template page (%d x %d) do not meet the recommended minimum of a 300 dpi "
    "scan resolution (around 2500 x 3500 pixels), and as a result your generated font will lack the finer details.";
// The load filter: every format the picture loader reads.
constexpr const char* kOpenPictureFilter =
    "All Files (*.*)|*.*|All Image Files|*.gif;*.tif;*.tiff;*.jpeg;*.jpe;*.jpg;*.jfif;*.bmp;*.png|"
    "Windows Bitmap (*.bmp)|*.bmp|Graphics Interchange Format (*.gif)|*.gif|"
    "JPEG File Format (*.jpg,*.jpeg,*.jfif,*.jpe)|*.jpg;*.jpeg;*.jfif;*.jpe|Portable Network Graphics (*.png)|*.png|"
    "Tagged Image File Format (*.tif,*.tiff)|*.tif;*.tiff|";
// The paper of the completed-template preview in screen pixels (A4).
const QSize kCompletedPaper(794, 1123);
// The largest zoom of the preview's list: the copy of a page the preview
// keeps has the pixels to show it sharp up to there on a screen of one
// device pixel a pixel.
constexpr double kPreviewDetailZoom = 4.0;

std::string LowerExtension(const std::string& aFileName) {
  return LowerCase(std::filesystem::path(aFileName).extension().string());
}

std::string EmptyPageLine(int32_t aPage) {
  return Format("%s %d - <%s>", {std::string("Page"), aPage, std::string("empty")});
}

std::string ImagePageLine(int32_t aPage, int32_t aWidth, int32_t aHeight) {
  return Format("%s %d - %d x %d", {std::string("Page"), aPage, aWidth, aHeight});
}

std::string QuotedFileName(const std::string& aFileName) {
  return "'" + std::filesystem::path(aFileName).filename().string() + "'";
}

// "'a', 'b' and 'c'"; beyond kUnreadFilesNamed names, "'a', ... 'e' and 3 more".
std::string FileNameList(const std::vector<std::string>& aFiles) {
  const size_t named = std::min(aFiles.size(), kUnreadFilesNamed);
  std::string list;
  for (size_t i = 0; i < named; ++i) {
    if (i > 0) list += i + 1 == named && named == aFiles.size() ? " and " : ", ";
    list += QuotedFileName(aFiles[i]);
  }
  if (named < aFiles.size()) list += Format(" and %d more", {static_cast<int32_t>(aFiles.size() - named)});
  return list;
}

bool PageOnShow(const TBitmap32& aImage) { return int64_t{aImage.Width()} * aImage.Height() > 0; }

// The busy cursor over the program while a page loads.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Runs before each piece of a page's work, on its worker (a test's seam).
std::function<void()>& PageWorkHook() {
  static std::function<void()> hook;
  return hook;
}

// The worker of one piece of a page's work: decoding, encoding or scaling.
// It owns the work, and with it everything the work reads and writes, so
// that nothing the window's thread does meanwhile can change or free it.
// Its end reaches the window's thread through the main-thread queue.
class TPageWorkThread final : public TThreadEx {
  QUILLANE_CLASS(TPageWorkThread, TThreadExClass)

 public:
  TPageWorkThread(std::function<void()> aWork, std::function<void()> aArrived)
      : TThreadEx("TPageWorkThread", false, false), fWork(std::move(aWork)), fArrived(std::move(aArrived)) {}

  // What the work raised; read once the thread has ended.
  std::exception_ptr Error() const { return fError; }

 protected:
  void Execute() override {
    try {
      if (PageWorkHook()) PageWorkHook()();
      fWork();
    } catch (...) {
      fError = std::current_exception();
    }
    Synchronize(fArrived, "PageWorkArrived");
  }

 private:
  const std::function<void()> fWork;
  const std::function<void()> fArrived;
  std::exception_ptr fError;
};

// "a", "a and b", "a, b and c".
std::string JoinedList(const std::vector<std::string>& aParts) {
  std::string list;
  for (size_t i = 0; i < aParts.size(); ++i) {
    if (i > 0) list += i + 1 == aParts.size() ? " and " : ", ";
    list += aParts[i];
  }
  return list;
}

// "page 2", "pages 2 and 3", "pages 2 to 4" (numbered from 1).
std::string PageRange(int32_t aFirst, int32_t aCount) {
  if (aCount == 1) return Format("page %d", {aFirst});
  if (aCount == 2) return Format("pages %d and %d", {aFirst, aFirst + 1});
  return Format("pages %d to %d", {aFirst, aFirst + aCount - 1});
}

// "pages 1, 2 and 4" of the page indexes given (from 0), in order.
std::string PageList(const std::vector<int32_t>& aPages) {
  std::vector<std::string> numbers;
  for (const int32_t page : aPages) numbers.push_back(std::to_string(page + 1));
  return (aPages.size() == 1 ? "page " : "pages ") + JoinedList(numbers);
}

// Whether the file is read frame by frame onto the following pages of a
// multi-page template (a scanner's "SCAN.TIF" is a TIFF too).
bool ReadByFrames(const std::string& aFileName) {
  const std::string ext = LowerExtension(aFileName);
  return ext == ".jpg" || ext == ".jpeg" || ext == ".tif" || ext == ".tiff";
}

// The pages a file fills: its frames when it is read by frames, else one. A
// file that cannot be opened fills one page, whose load then reports it.
int64_t PagesOfFile(const std::string& aFileName) {
  if (!ReadByFrames(aFileName)) return 1;
  try {
    TWICImageEx frames;
    frames.LoadFromFile(aFileName);
    return std::max<int64_t>(frames.FrameCount(), 1);
  } catch (const std::exception&) {
    return 1;
  }
}

}  // namespace

void SetPageWorkHook(std::function<void()> aHook) { PageWorkHook() = std::move(aHook); }

void TMainFormQuillane::WorkWhileTheWindowPaints(std::function<void()> aWork) {
  // While the work runs, no idle turn opens another file and a close of the
  // window waits; once the outermost work is over, the idle turn does what
  // waited.
  struct TUnderway {
    TMainFormQuillane& Form;
    explicit TUnderway(TMainFormQuillane& aForm) : Form(aForm) { ++Form.fPageWorkDepth; }
    ~TUnderway() {
      if (--Form.fPageWorkDepth == 0) Form.QueueIdleTurn();
    }
    TUnderway(const TUnderway&) = delete;
    TUnderway& operator=(const TUnderway&) = delete;
  } underway(*this);
  QEventLoop loop;
  TThreadExPtr<TPageWorkThread> worker = CreateThreadEx<TPageWorkThread>(std::move(aWork), [&loop] { loop.quit(); });
  // The window repaints and timers fire; input waits until the work is
  // done, so nothing can start another load or change the pages meanwhile.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // A loop that ended before the work (the application quitting) waits
  // here; the wait runs the queued calls, the work's end among them.
  worker->Terminate();
  worker->WaitFor(INFINITE);
  const std::exception_ptr error = worker->Error();
  worker.reset();
  if (error) std::rethrow_exception(error);
}

QStringList TMainFormQuillane::CompletedTemplateLines() const { return lbCompletedTemplateLines->stringList(); }

void TMainFormQuillane::SelectCompletedTemplateLine(int32_t aIndex) {
  fSelectingLine = true;
  lbCompletedTemplate->setCurrentIndex(lbCompletedTemplateLines->index(aIndex));
  fSelectingLine = false;
}

void TMainFormQuillane::SetPageLine(int32_t aIndex, const std::string& aText) {
  lbCompletedTemplateLines->setData(lbCompletedTemplateLines->index(aIndex), QString::fromStdString(aText));
}

void TMainFormQuillane::SetPreviewCaption(const std::string& aCaption) {
  FPreviewFrame->gbCompletedTemplatePreview->setTitle(QString::fromStdString(aCaption));
}

void TMainFormQuillane::NewCompletedTemplate() { ClearGeneratedFont(); }

void TMainFormQuillane::ClearGeneratedFont() {
  std::unique_ptr<TFontContainer> doomed = std::move(fFontContainer);
  doomed.reset();
  RefreshFontPreview();
  UpdateGUI();
}

void TMainFormQuillane::UpdateCompletedTemplate() {
  if (FMPPages == nullptr || FMPPages->ItemIndex >= lbCompletedTemplateLines->rowCount()) return;
  std::optional<std::string> storeError;
  try {
    TPagePreview& preview = *FPreviewFrame->ppTemplateCompleted;
    preview.Clear();
    preview.Units = mmPixel;
    preview.SetPaperSize(kCompletedPaper);
    // The page on show is in the workers' keeping while they store and
    // scale it, and comes back to the form however this ends: it is the one
    // the list and the preview are made from, whatever a call served
    // meanwhile did to the form.
    const auto kept = std::make_shared<TBitmap32>(std::move(FTemplateImage));
    struct TGiveBack {
      TBitmap32& Form;
      TBitmap32& Kept;
      ~TGiveBack() { Form = std::move(Kept); }
    } giveBack{FTemplateImage, *kept};
    const std::shared_ptr<const TBitmap32> held = kept;
    const TBitmap32& shownPage = *held;
    const bool onShow = PageOnShow(shownPage);
    if (LogicalTotalPages != 1) {
      const int32_t index = FMPPages->ItemIndex;
      TMPPage& page = FMPPages->GetItem(index);
      if (!onShow) {
        page.Clear();
        SetPageLine(index, EmptyPageLine(index + 1));
      } else {
        if (!page.Valid() || page.Changed()) {
          try {
            auto png = std::make_shared<std::vector<uint8_t>>();
            WorkWhileTheWindowPaints([held, png] { *png = EncodePng(*held); });
            page.SaveTempPng(*png, shownPage.Width(), shownPage.Height());
          } catch (const std::exception& e) {
            // Generation would read the previous file while this page is
            // shown: the page stays marked changed and the user is told.
            page.Modified();
            storeError = e.what();
          }
        }
        SetPageLine(index, ImagePageLine(index + 1, shownPage.Width(), shownPage.Height()));
      }
    }
    if (preview.State() == psReady) {
      if (onShow) {
        // Scaled proportionally to fill the paper, centred.
        const QSizeF fitted = QSizeF(shownPage.Width(), shownPage.Height())
                                  .scaled(QSizeF(kCompletedPaper), Qt::KeepAspectRatio);
        const QRectF target((kCompletedPaper.width() - fitted.width()) / 2,
                            (kCompletedPaper.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        // The page converted, scaled and recorded apart from the window's
        // thread, as a large page takes seconds for each. The copy is
        // bounded in pixels whatever the screen's density, so that showing
        // it again at another zoom stays quick on the window's thread.
        const QSize mostPixels(static_cast<int>(std::ceil(fitted.width() * kPreviewDetailZoom)),
                               static_cast<int>(std::ceil(fitted.height() * kPreviewDetailZoom)));
        // Shown the first time as drawn there too: playing the copy takes
        // the window's thread a while.
        struct TDrawn {
          QPicture Page;
          QImage Shown;
        };
        const auto drawn = std::make_shared<TDrawn>(TDrawn{QPicture(), preview.BlankShownPage()});
        WorkWhileTheWindowPaints([held, drawn, target, mostPixels] {
          drawn->Page = TPagePreview::RecordImagePage(target, BitmapToImage(*held), mostPixels);
          TPagePreview::PaintPage(drawn->Page, kCompletedPaper, drawn->Shown);
        });
        preview.SetRecordedPage(drawn->Page, drawn->Shown);
      } else {
        preview.Clear();
        preview.SetPaperSize(kCompletedPaper);
      }
    }
  } catch (const std::exception&) {
  }
  UpdateGUI();
  if (storeError) HandleApplicationException(Exception(*storeError));
}

void TMainFormQuillane::PageLoadedFromFile(const std::string& aFileName) {
  NewCompletedTemplate();
  if (LogicalTotalPages != 1) {
    TMPPage& page = FMPPages->GetItem(FMPPages->ItemIndex);
    page.Modified();
    page.SetOrgFilename(aFileName);
  }
}

void TMainFormQuillane::LoadCompletedTemplateFile(const std::string& aFileName, const std::string& aDisplayName,
                                                  bool aFromUser) {
  const std::string display = aDisplayName.empty() ? aFileName : aDisplayName;
  // A scanner's "SCAN.TIF" is a TIFF too.
  const std::string ext = LowerExtension(aFileName);
  const bool jpeg = ext == ".jpg" || ext == ".jpeg";
  const bool tiff = ext == ".tif" || ext == ".tiff";
  // A large page takes seconds to decode.
  const TBusyCursor busy;
  if (!jpeg && (LogicalTotalPages == 1 || !tiff)) {
    auto picture = std::make_shared<TBitmap32>();
    WorkWhileTheWindowPaints([picture, file = aFileName] { LoadPictureFile(file, *picture); });
    FTemplateImage = std::move(*picture);
    if (aFromUser) PageLoadedFromFile(aFileName);
    UpdateCompletedTemplate();
  } else {
    const auto frames = std::make_shared<TWICImageEx>();
    WorkWhileTheWindowPaints([frames, file = aFileName] { frames->LoadFromFile(file); });
    const int64_t count = std::min<int64_t>(frames->FrameCount(), int64_t{FMPPages->Count()} - FMPPages->ItemIndex);
    for (int64_t i = 0; i < count; ++i) {
      // Each further frame goes to the following page; the last frame's
      // page stays selected, so the list and the preview agree.
      if (i > 0) ++FMPPages->ItemIndex;
      auto frame = std::make_shared<TBitmap32>();
      WorkWhileTheWindowPaints([frames, frame, i] { frames->GetFrame(*frame, static_cast<uint32_t>(i)); });
      FTemplateImage = std::move(*frame);
      if (aFromUser) PageLoadedFromFile(aFileName);
      UpdateCompletedTemplate();
    }
  }
  SetPreviewCaption(Format("%s- %s ", {FormatSnippet(MainTextPreview, {}),
                                       std::filesystem::path(display).filename().string()}));
}

void TMainFormQuillane::LoadPageAndShow(const std::string& aFileName) {
  LoadCompletedTemplateFile(aFileName, "", true);
  ShowCompletedTemplateStep();
}

void TMainFormQuillane::OpenNextQueuedFile() {
  if (FilesToBeOpened == nullptr || FilesToBeOpened->Count() == 0) return;
  // Files opened together onto a multi-page template are a set: it is
  // planned, and told when it replaces or leaves out anything, before the
  // first of them is read.
  if (fQueuedPages.empty() && LogicalTotalPages != 1 && FilesToBeOpened->Count() > 1 && !PlanQueuedPageSet())
    return;
  const std::string name = FilesToBeOpened->Strings().front();
  FilesToBeOpened->Delete(0);
  std::optional<int32_t> plannedPage;
  if (!fQueuedPages.empty()) {
    plannedPage = fQueuedPages.front();
    fQueuedPages.erase(fQueuedPages.begin());
    // Another template chosen meanwhile: the plan no longer holds.
    if (LogicalTotalPages == 1 || *plannedPage >= FMPPages->Count()) {
      plannedPage.reset();
      fQueuedPages.clear();
    }
  }
  // A one-page template reads one of the files opened together: the others
  // would each replace the page in turn, the last one winning. Only the
  // first is read, and only when the person agrees; they are told before
  // anything changes, so that they can choose the template the pages came
  // from instead.
  if (LogicalTotalPages == 1 && FilesToBeOpened->Count() > 0) {
    const bool readFirst = ConfirmUnreadPageFiles(name);
    FilesToBeOpened->Clear();
    if (!readFirst) return;
  }
  // A planned file was agreed to with its set; a file of its own goes to
  // the selected page and asks before it replaces it.
  if (!plannedPage && !ConfirmReplacePage()) return;
  if (!MayDiscardFont(fdNewPage)) {
    // Cancel keeps the page and the font: the rest of this load goes too.
    // The page on show stays selected.
    FilesToBeOpened->Clear();
    fQueuedPages.clear();
    return;
  }
  // The planned page is selected only now that the load goes on, so that
  // the list and the preview always show the same page.
  if (plannedPage) {
    FMPPages->ItemIndex = *plannedPage;
    SelectCompletedTemplateLine(FMPPages->ItemIndex);
  }
  LoadPageAndShow(name);
  raise();
  activateWindow();
  CheckPageDimensions();
  SelectCompletedTemplateLine(FMPPages->ItemIndex);
}

bool TMainFormQuillane::PlanQueuedPageSet() {
  const std::vector<std::string> files = FilesToBeOpened->Strings();
  const int32_t pageCount = FMPPages->Count();
  std::vector<std::string> read, placed, unread;
  std::vector<int32_t> starts, replaced;
  bool framesLeftOut = false;
  int32_t next = 0;
  for (const std::string& file : files) {
    if (next >= pageCount) {
      unread.push_back(file);
      continue;
    }
    const int64_t frames = PagesOfFile(file);
    const int32_t pages = static_cast<int32_t>(std::min<int64_t>(frames, pageCount - next));
    std::string place = QuotedFileName(file) + " into " + PageRange(next + 1, pages);
    if (pages < frames) {
      place += Format(kFramesRead, {pages, static_cast<int32_t>(std::min<int64_t>(frames, std::numeric_limits<int32_t>::max()))});
      framesLeftOut = true;
    }
    placed.push_back(place);
    read.push_back(file);
    starts.push_back(next);
    for (int32_t page = next; page < next + pages; ++page)
      if (FMPPages->GetItem(page).Valid()) replaced.push_back(page);
    next += pages;
  }
  if (!replaced.empty() || !unread.empty() || framesLeftOut) {
    const std::string templateName = ActiveFontTemplate != nullptr ? ActiveFontTemplate->Name() : std::string();
    const std::string message = Format(
        kPageFileSet,
        {templateName, pageCount, static_cast<int32_t>(files.size()), JoinedList(placed),
         replaced.empty() ? std::string() : Format(kPagesReplaced, {PageList(replaced)}),
         unread.empty() ? std::string() : Format(kFilesUnread, {FileNameList(unread)})});
    if (TranslatedMessageDlg(message, mtWarning, {mbOK, mbCancel}, 0) != mrOk) {
      FilesToBeOpened->Clear();
      return false;
    }
  }
  FilesToBeOpened->Clear();
  for (const std::string& file : read) FilesToBeOpened->Add(file);
  fQueuedPages = std::move(starts);
  return true;
}

bool TMainFormQuillane::ConfirmReplacePage() {
  TAppSettings& settings = AppSettings();
  if (LogicalTotalPages == 1 || !settings.WarnBeforeReplacePage) return true;
  const int32_t index = FMPPages->ItemIndex;
  if (index < 0 || index >= FMPPages->Count() || !FMPPages->GetItem(index).Valid()) return true;
  const TWideWarningResult answer =
      ShowWideWarning(this, "Confirm replace template", Format(kConfirmReplacePage, {index + 1}), true);
  if (answer.ModalResult != mrYes) return false;
  settings.WarnBeforeReplacePage = answer.ShowAgain;
  return true;
}

bool TMainFormQuillane::ConfirmUnreadPageFiles(const std::string& aReadFile) {
  const std::vector<std::string>& unread = FilesToBeOpened->Strings();
  const std::string templateName = ActiveFontTemplate != nullptr ? ActiveFontTemplate->Name() : std::string();
  const std::string message =
      Format(kUnreadPageFiles, {templateName, static_cast<int32_t>(unread.size() + 1), QuotedFileName(aReadFile),
                                FileNameList(unread)});
  return TranslatedMessageDlg(message, mtWarning, {mbOK, mbCancel}, 0) == mrOk;
}

bool TMainFormQuillane::WarnBeforeScan() {
  TAppSettings& settings = AppSettings();
  if (!settings.WarnInformLoad) return true;
  const TWideWarningResult answer = ShowWideWarning(this, "Inform scan template", kInformScan, true);
  if (answer.ModalResult != mrYes) return false;
  settings.WarnInformLoad = answer.ShowAgain;
  return true;
}

void TMainFormQuillane::CheckPageDimensions() {
  TAppSettings& settings = AppSettings();
  if ((FTemplateImage.Width() >= 1500 && FTemplateImage.Height() >= 2500) || !settings.WarnBeforeTemplatePageTooSmall)
    return;
  const TWideWarningResult answer =
      ShowWideWarning(this, "Template page dimensions",
                      Format(kPageTooSmall, {FTemplateImage.Width(), FTemplateImage.Height()}), false);
  settings.WarnBeforeTemplatePageTooSmall = answer.ShowAgain;
}

void TMainFormQuillane::btnCompletedTemplateScanClick() {
  if (WarnBeforeScan() && ConfirmReplacePage() && MayDiscardFont(fdNewPage)) ScanTemplatePage();
}

void TMainFormQuillane::btnCompletedTemplateLoadClick() {
  TAppSettings& settings = AppSettings();
  dlgOpenPicture->Filter = kOpenPictureFilter;
  dlgOpenPicture->FilterIndex = 2;
  dlgOpenPicture->InitialDir = settings.LastKnownFolderSaveTemplateCompleted;
  dlgOpenPicture->FileName.clear();
  if (!dlgOpenPicture->Execute()) return;
  settings.LastKnownFolderSaveTemplateCompleted =
      std::filesystem::path(dlgOpenPicture->FileName).parent_path().string();
  for (const std::string& file : dlgOpenPicture->Files) FilesToBeOpened->Add(file);
  QueueIdleTurn();
}

QImage TMainFormQuillane::LoadPictureFromClipboard() {
  return QGuiApplication::clipboard()->image();
}

void TMainFormQuillane::actPasteFromClipBoardExecute() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasImage()) return;
  if (!MayDiscardFont(fdNewPage)) return;
  const QImage picture = LoadPictureFromClipboard();
  if (!picture.isNull()) ImageToBitmap(picture, FTemplateImage);
  SetPreviewCaption(FormatSnippet(MainTextPreviewClipboard, {}));
  NewCompletedTemplate();
  if (LogicalTotalPages != 1 && FMPPages->ItemIndex >= 0 && FMPPages->ItemIndex < FMPPages->Count())
    FMPPages->GetItem(FMPPages->ItemIndex).Modified();
  UpdateCompletedTemplate();
}

void TMainFormQuillane::lbCompletedTemplateClick() {
  const int32_t line = lbCompletedTemplate->currentIndex().row();
  if (line < 0 || line == FMPPages->ItemIndex || line >= FMPPages->Count()) return;
  FMPPages->ItemIndex = line;
  const TMPPage& page = FMPPages->GetItem(line);
  if (page.Valid()) {
    LoadCompletedTemplateFile(page.TmpFilename(), page.OrgFilename(), false);
  } else {
    FTemplateImage.SetSize(0, 0);
    SetPreviewCaption(FormatSnippet(MainTextPreviewEmpty, {}));
    UpdateCompletedTemplate();
  }
}

void TMainFormQuillane::SaveCompletedTemplateAs() {
  TAppSettings& settings = AppSettings();
  const std::string last = std::filesystem::path(SaveDialog1->FileName).filename().string();
  SaveDialog1->FileName = last.empty() ? "QuillaneTemplate1.jpg" : last;
  SaveDialog1->InitialDir = settings.LastKnownFolderSaveTemplateCompleted;
  if (!SaveDialog1->Execute()) return;
  const TPageImageTarget target = PageImageTarget(SaveDialog1->FileName, SelectedFilterExtension(*SaveDialog1));
  SaveDialog1->FileName = target.FileName;
  settings.LastKnownFolderSaveTemplateCompleted = std::filesystem::path(SaveDialog1->FileName).parent_path().string();
  SaveBitmap32As(FTemplateImage, SaveDialog1->FileName, target.Format, 300);
}

void TMainFormQuillane::ScanTemplatePage() {
  TBitmap32 image;
  std::unique_ptr<TScanDialog> dialog(CreateForm<TScanDialog>(nullptr, this));
  if (!dialog->Execute(image)) return;
  // The pixels arrive directly: no temporary file is involved.
  FTemplateImage = std::move(image);
  NewCompletedTemplate();
  if (LogicalTotalPages != 1) {
    if (FMPPages->ItemIndex >= 0 && FMPPages->ItemIndex < FMPPages->Count())
      FMPPages->GetItem(FMPPages->ItemIndex).Modified();
  } else {
    SetPreviewCaption(FormatSnippet(MainTextPreviewScanner, {}));
  }
  UpdateCompletedTemplate();
  CheckPageDimensions();
}

}  // namespace quillane
