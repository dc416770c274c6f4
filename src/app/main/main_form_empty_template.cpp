// The empty-template step of the main window: choosing the template, the
// preview's pages and zoom, printing the pages (with the guideline underlay
// and, the first time, the instruction page) and saving them as images.
#include <QApplication>
#include <QKeyEvent>
#include <QPageLayout>
#include <QPrinter>
#include <QSignalBlocker>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/controls/print_dialog.h"
#include "app/dialogs/wide_warning_form.h"
#include "app/main/main_form.h"
#include "rtl/format.h"
#include "rtl/sysutils.h"
#include "runtime/settings/application_settings.h"
#include "templates/font_template.h"
#include "templates/font_templates.h"
#include "templates/recognition/mp_pages.h"
#include "app/controls/qt_text.h"

namespace quillane {

namespace {

// Told before a page is written under another extension than the one typed
// (.tif, .webp, ...: types the dialog does not list).
constexpr const char* kTypedPictureTypeNotSaved =
    "The type of the name typed, %s, is not one of the picture types listed (.bmp, .gif, .jpg, .png). The "
    "template will be saved as a %s picture, the file type chosen, under the name:\r\n\r\n%s\r\n\r\nOK saves "
    "it under that name; Cancel saves nothing.";

// The name of a picture format the dialog writes, as the message tells it.
const char* SaveFormatName(int32_t aFormat) {
  // BMP is the default case, so a value that is none of the other three is told as BMP too.
  // SaveFormatOfExtension falls back the same way for an extension it does not know.
  switch (aFormat) {
    case kSaveFormatGif:
      return "GIF";
    case kSaveFormatJpeg:
      return "JPEG";
    case kSaveFormatPng:
      return "PNG";
    default:
      return "BMP";
  }
}

constexpr const char* kConfirmEmptyTemplate =
    "You are about to select %s and as a result your current completed template will be lost. Do you want to "
    "continue?";

// One print document named aDocName through the preview's printer; the
// document ends and direct printing stops also when drawing raises.
template <typename Draw>
void PrintDocument(TPagePreview& aPreview, const char* aDocName, Draw aDraw) {
  // The name must be on the printer before the document begins, since the print job takes its
  // title from it.
  aPreview.Printer()->setDocName(aDocName);
  aPreview.DirectPrint = true;
  aPreview.BeginDoc();
  try {
    aDraw();
  } catch (...) {
    aPreview.EndDoc();
    aPreview.DirectPrint = false;
    throw;
  }
  aPreview.EndDoc();
  aPreview.DirectPrint = false;
}

// The print dialog for a document of one page.
bool ExecuteOnePagePrintDialog(TPrintDialog& aDialog, QPrinter& aPrinter) {
  // The print dialog is shared with PrintEmptyTemplate, which leaves its own, often larger, page
  // limits in it. They are therefore set afresh on each call.
  aDialog.AllowPageNumbers = true;
  aDialog.FromPage = 1;
  aDialog.MinPage = 0;
  aDialog.ToPage = 1;
  aDialog.MaxPage = 1;
  return aDialog.Execute(aPrinter);
}

}  // namespace

// Makes the template chosen in the combo box the active one, after up to two questions: one about
// the completed template image, one about an unsaved font. Either refusal puts the combo back on
// ActiveFontTemplateIndex and leaves the active template as it was. On success the page count,
// preview, completed template and line list are rebuilt together, because they all depend on the
// number of pages.
void TMainFormQuillane::SelectEmptyTemplate() {
  TAppSettings& settings = AppSettings();
  const int32_t index = cbTemplateEmpty->currentIndex();
  // No selection (index -1), an index past the end or a missing template list all give a null
  // template. The code below accepts that as "no template chosen".
  TFontTemplate* next = TheFontTemplates != nullptr && index >= 0 && index < TheFontTemplates->Count()
                            ? &TheFontTemplates->GetItem(index)
                            : nullptr;
  bool go = true;
  // The question comes up only when there is something to lose: another template than the active
  // one and an image with at least one pixel. The product is taken in 64 bits, because 70000 x
  // 70000 pixels is 4,900,000,000 and would overflow 32 bits.
  if (next != ActiveFontTemplate && ActiveFontTemplate != nullptr &&
      int64_t{FTemplateImage.Width()} * FTemplateImage.Height() >= 1 && settings.WarnBeforeEmptyTemplateChange) {
    const TWideWarningResult answer =
        ShowWideWarning(this, "Confirm empty template",
                        Format(kConfirmEmptyTemplate, {next != nullptr ? next->Name() : std::string()}), true);
    if (answer.ModalResult == mrYes) {
      // The choice not to be asked again is stored only with a Yes. Stored with a refusal, it
      // would let the next change drop the template without a word.
      settings.WarnBeforeEmptyTemplateChange = answer.ShowAgain;
    } else {
      // The combo's signals are blocked while the old entry is restored, so that the restoring is
      // not taken for a new choice.
      const QSignalBlocker block(cbTemplateEmpty);
      cbTemplateEmpty->setCurrentIndex(ActiveFontTemplateIndex);
      go = false;
    }
  }
  // Another template drops the generated font: an unsaved one asks first.
  if (go && next != ActiveFontTemplate &&
      !MayDiscardFont(fdNewTemplate, next != nullptr ? next->Name() : std::string())) {
    const QSignalBlocker block(cbTemplateEmpty);
    cbTemplateEmpty->setCurrentIndex(ActiveFontTemplateIndex);
    go = false;
  }
  // A null template is stored as well, but nothing is rebuilt for it; UpdateTemplateInfo then
  // clears the information panel.
  if (go) {
    settings.LastTemplateUsed = index;
    ActiveFontTemplateIndex = index;
    ActiveFontTemplate = next;
    if (next != nullptr) {
      LogicalTotalPages = next->NumPages();
      FMPPages->SetCount(LogicalTotalPages);
      // SetCurrentPage returns early when page 1 is already the current one. The explicit refresh
      // after it is what draws the new template in that case.
      SetCurrentPage(1);
      RefreshEmptyTemplatePreview();
      // Drops the completed image of the former template. With a size of 0 x 0 the pixel test
      // above fails, so the next change of template does not ask about an image that is gone.
      FTemplateImage.SetSize(0, 0);
      SetPreviewCaption(FormatSnippet(MainTextPreviewEmpty, {}));
      NewCompletedTemplate();
      UpdateCompletedTemplate();
      QStringList lines;
      // One line for each page, counted from 1: a template of two pages gives "Page 1 - <empty>"
      // and "Page 2 - <empty>".
      for (int32_t page = 1; page <= LogicalTotalPages; ++page)
        lines << Q(Format("%s %d - <%s>", {std::string("Page"), page, std::string("empty")}));
      lbCompletedTemplateLines->setStringList(lines);
      SelectCompletedTemplateLine(0);
    }
  }
  // Runs after a refusal too, and then describes the template that stayed active.
  UpdateTemplateInfo();
}

// Fills the information panel from the active template, for example "Name - 2 pages, 8 columns, 10
// rows, 120 characters, signature included". Without a template or a selected entry the panel is
// emptied, so that no old description stays behind.
void TMainFormQuillane::UpdateTemplateInfo() {
  if (ActiveFontTemplate == nullptr || cbTemplateEmpty->currentIndex() < 0) {
    sbpInfo->clear();
    return;
  }
  const TFontTemplate& t = *ActiveFontTemplate;
  const int32_t pages = t.NumPages();
  sbpInfo->setText(Q(Format("%s - %s, %d %s, %d %s, %d %s%s",
                            {t.Name(), Format(pages == 1 ? "%d page" : "%d pages", {pages}), t.TableColumns,
                             std::string("columns"), t.TableRows, std::string("rows"), t.CharacterCount(),
                             std::string("characters"),
                             std::string(t.Signature() ? ", signature included" : "")})));
}

// Takes the page as given, without a range check; GotoPage does the checking for page numbers that
// come from the user. When the page stays the same nothing is redrawn, so a caller that changed
// something else must refresh the preview itself.
void TMainFormQuillane::SetCurrentPage(int32_t aPage) {
  if (aPage == FLogicalCurrentPage) return;
  FLogicalCurrentPage = aPage;
  RefreshEmptyTemplatePreview();
}

// A page outside 1 to LogicalTotalPages is ignored silently. MovePage relies on this: one step
// forward from the last page, or back from the first, does nothing.
void TMainFormQuillane::GotoPage(int32_t aPage) {
  if (aPage >= 1 && aPage <= LogicalTotalPages) SetCurrentPage(aPage);
}

void TMainFormQuillane::MovePage(int32_t aDelta) { GotoPage(FLogicalCurrentPage + aDelta); }

bool TMainFormQuillane::edPrintPreviewPagesAcceptText(const std::string& aText) {
  int32_t page = 0;
  // Text that is not a number becomes page 0, which the range test below refuses. With three
  // pages, "abc", "0" and "4" all end in the beep and a false result.
  if (!TryStrToInt(aText, page)) page = 0;
  if (page < 1 || page > LogicalTotalPages) {
    QApplication::beep();
    return false;
  }
  GotoPage(page);
  // The box is rewritten from the current page, also when the number typed is the page already
  // shown and GotoPage therefore changes nothing.
  UpdatePageBox();
  return true;
}

// Draws the current logical page on the preview's page 0. The preview is reused for one page at a
// time, so FLogicalCurrentPage, not a preview index, says which template page is seen. A preview
// that is not ready is left alone, since a document or an edit is then in progress. The GUI is
// updated in every case that does not raise, even when nothing could be drawn.
void TMainFormQuillane::RefreshEmptyTemplatePreview() {
  if (ppTemplate->State() == psReady) {
    ppTemplate->DirectPrint = false;
    if (FLogicalCurrentPage > 0 && ppTemplate->PageCount() > 0 && ActiveFontTemplate != nullptr) {
      ClearTemplatePreview();
      ppTemplate->BeginEdit(0);
      try {
        QPainter& canvas = *ppTemplate->Canvas();
        // Pen and brush are both white, so the rectangle covers the whole page, its border
        // included, before the template is drawn over it.
        canvas.setBrush(Qt::white);
        canvas.setPen(Qt::white);
        canvas.drawRect(ppTemplate->PageBounds());
        RenderTemplatePage(*ppTemplate, TemplatePictures(), *ActiveFontTemplate, FLogicalCurrentPage,
                           LogicalTotalPages, kRenderTemplatePage);
      } catch (...) {
        // The edit opened by BeginEdit has to be closed before the exception goes on, because
        // later refreshes draw only when the state is psReady.
        ppTemplate->EndEdit();
        throw;
      }
      ppTemplate->EndEdit();
    }
  }
  UpdateGUI();
}

void TMainFormQuillane::btnPrintPreviewFitWidthClick() {
  ppTemplate->SetZoomState(zsZoomToWidth);
  UpdateGUI();
}

void TMainFormQuillane::btnPrintPreviewFitPageClick() {
  ppTemplate->SetZoomState(zsZoomToFit);
  UpdateGUI();
}

void TMainFormQuillane::cbPrintPreviewZoomClick(int aIndex) {
  switch (aIndex) {
    case TFramePreview::ziZoom400: ppTemplate->SetZoom(400); break;
    case TFramePreview::ziZoom200: ppTemplate->SetZoom(200); break;
    case TFramePreview::ziZoom100: ppTemplate->SetZoom(100); break;
    case TFramePreview::ziZoom50: ppTemplate->SetZoom(50); break;
    case TFramePreview::ziZoom10: ppTemplate->SetZoom(10); break;
    case TFramePreview::ziFitWidth: ppTemplate->SetZoomState(zsZoomToWidth); break;
    case TFramePreview::ziFitPage: ppTemplate->SetZoomState(zsZoomToFit); break;
    // An index that is none of the listed entries leaves the zoom alone.
    default: break;
  }
  UpdateGUI();
}

// Applies a zoom typed by hand. One trailing percent sign is dropped, so "150%" and "150" both
// give 150. Text that is not a number sets the present zoom again, and UpdateGUI follows in either
// case.
void TMainFormQuillane::SpTBXComboBox1KeyPress() {
  std::string text = cbPrintPreviewZoom->currentText().toStdString();
  if (!text.empty() && text.back() == '%') text.pop_back();
  int32_t zoom = 0;
  if (!TryStrToInt(text, zoom)) zoom = ppTemplate->Zoom();
  ppTemplate->SetZoom(zoom);
  UpdateGUI();
}

void TMainFormQuillane::ppTemplateKeyDown(QKeyEvent* aEvent) {
  // The event starts as ignored and is accepted only after a zoom key was handled. All other keys
  // therefore go on to the parent widget, which could not see them if they were accepted here.
  aEvent->ignore();
  if (!aEvent->modifiers().testFlag(Qt::ControlModifier)) return;
  switch (aEvent->key()) {
    case Qt::Key_0: ppTemplate->SetZoom(100); break;
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key, so Ctrl with the bare key must zoom in as
    // well.
    case Qt::Key_Equal: ppTemplate->SetZoom(ppTemplate->Zoom() + ppTemplate->ZoomStep); break;
    case Qt::Key_Minus: ppTemplate->SetZoom(ppTemplate->Zoom() - ppTemplate->ZoomStep); break;
    default: return;
  }
  aEvent->accept();
}

// ---- printing

void TMainFormQuillane::GetPrinterOptions() {
  // The paper of the printer in 1/100 mm; the printable area follows from
  // the printer itself.
  const QRectF paper = ppTemplate->Printer()->pageLayout().fullRect(QPageLayout::Millimeter);
  // Hundredths of a millimetre are the unit SaveTemplatePages counts on: A4, 210 x 297 mm, becomes
  // 21000 x 29700. Rounding is needed because the product may fall a hair below the whole number,
  // and a plain cast would then lose one unit.
  ppTemplate->SetPaperSize(QSize(static_cast<int>(std::nearbyint(paper.width() * 100)),
                                 static_cast<int>(std::nearbyint(paper.height() * 100))));
}

// Prints pages aFrom to aTo as one document, followed by the extra pages the settings ask for. The
// extras come once, whatever the number of copies. The caller must have checked that there is an
// active template.
void TMainFormQuillane::PrintTemplateDocument(int32_t aFrom, int32_t aTo, int32_t aCopies, bool aCollate) {
  TAppSettings& settings = AppSettings();
  const TTemplatePictures pictures = TemplatePictures();
  bool first = true;
  auto page = [&](int32_t aPage, int32_t aCount, int32_t aKind) {
    // BeginDoc already provides the first page, so a new page is started only before the later
    // ones; otherwise the document would begin with a blank sheet. The flag is shared with the
    // instruction page below, which does not go through this lambda.
    if (!first) ppTemplate->NewPage();
    first = false;
    RenderTemplatePage(*ppTemplate, pictures, *ActiveFontTemplate, aPage, aCount, aKind);
  };
  PrintDocument(*ppTemplate, "Quillane Template", [&] {
    // Pages 1 to 2 in two copies come out as 1, 2, 1, 2 when collated and as 1, 1, 2, 2 when not.
    if (aCollate) {
      for (int32_t copy = 0; copy < aCopies; ++copy)
        for (int32_t i = aFrom; i <= aTo; ++i) page(i, LogicalTotalPages, kRenderTemplatePage);
    } else {
      for (int32_t i = aFrom; i <= aTo; ++i)
        for (int32_t copy = 0; copy < aCopies; ++copy) page(i, LogicalTotalPages, kRenderTemplatePage);
    }
    if (settings.PrintGuideLinesPage) page(0, 0, kRenderGuidelineUnderlay);
    if (settings.PrintFirstTime) {
      if (!first) ppTemplate->NewPage();
      first = false;
      RenderInstructionPage(*ppTemplate, pictures, true);
      // Cleared after the instruction page was drawn, so a drawing that raises leaves the page due
      // for the next print.
      settings.PrintFirstTime = false;
    }
  });
}

void TMainFormQuillane::PrintEmptyTemplate() {
  if (ppTemplate->State() != psReady || ActiveFontTemplate == nullptr) return;
  const TAppSettings& settings = AppSettings();
  // The pages PrintTemplateDocument adds after the template's own. The two conditions must match
  // the ones there, or the range offered by the dialog is wrong. A template of two pages with both
  // extras is offered as 4 pages. The count is taken before printing, because printing clears
  // PrintFirstTime.
  const int32_t extra = (settings.PrintGuideLinesPage ? 1 : 0) + (settings.PrintFirstTime ? 1 : 0);
  dlgPrint->AllowPageNumbers = true;
  dlgPrint->FromPage = 1;
  dlgPrint->MinPage = 0;
  dlgPrint->ToPage = LogicalTotalPages + extra;
  dlgPrint->MaxPage = LogicalTotalPages + extra;
  dlgPrint->PrintRange = TPrintRange::prAllPages;
  QPrinter* printer = ppTemplate->Printer();
  if (!dlgPrint->Execute(*printer)) return;
  // Read after the dialog, in which the person may have chosen another paper.
  GetPrinterOptions();
  int32_t from = 1;
  int32_t to = LogicalTotalPages + extra;
  if (dlgPrint->PrintRange == TPrintRange::prPageNums) {
    from = dlgPrint->FromPage;
    to = dlgPrint->ToPage;
  }
  // Copies the printer makes itself are never multiplied here.
  const int32_t driverCopies = printer->supportsMultipleCopies() ? printer->copyCount() : 1;
  // Example: a printer set to 3 copies gives 1 here, since it repeats the document itself. If it
  // makes no copies and the dialog says 3, the result is 3. A dialog value of 0 or 1 gives 1.
  const int32_t copies = driverCopies > 1 || dlgPrint->Copies < 2 ? 1 : dlgPrint->Copies;
  PrintTemplateDocument(from, to - extra, copies, dlgPrint->Collate);
}

void TMainFormQuillane::miPrintGuidePageClick() {
  if (ppTemplate->State() != psReady || ActiveFontTemplate == nullptr) return;
  if (ExecuteOnePagePrintDialog(*dlgPrint, *ppTemplate->Printer())) {
    GetPrinterOptions();
    PrintDocument(*ppTemplate, "Quillane Template", [this] {
      RenderTemplatePage(*ppTemplate, TemplatePictures(), *ActiveFontTemplate, 0, 0, kRenderGuidelineUnderlay);
    });
  }
  // The document was drawn through the preview's own pages, so the current template page is put
  // back. This also happens when the dialog was cancelled.
  RefreshEmptyTemplatePreview();
}

void TMainFormQuillane::miPrintInstrPageClick() {
  // No active template is required, unlike for the guideline page: the instruction page is drawn
  // from the pictures alone.
  if (ppTemplate->State() != psReady) return;
  if (ExecuteOnePagePrintDialog(*dlgPrint, *ppTemplate->Printer())) {
    GetPrinterOptions();
    PrintDocument(*ppTemplate, "Quillane Instructions",
                  [this] { RenderInstructionPage(*ppTemplate, TemplatePictures(), false); });
  }
  RefreshEmptyTemplatePreview();
}

// ---- saving the pages as images

std::string TMainFormQuillane::SelectedFilterExtension(const TFileDialog& aDialog) {
  return aDialog.SelectedExtension();
}

void TMainFormQuillane::SaveDialog1TypeChange(TFileDialog& aDialog) {
  // Without a window there is no name box whose text could be changed.
  if (aDialog.Window() == nullptr) return;
  // The name typed so far keeps its stem.
  std::filesystem::path renamed = std::filesystem::path(aDialog.FileNameText()).filename();
  // Only the last part of the path is kept and its extension follows the chosen type:
  // "forms/page.png" becomes "page.jpg" when the type is .jpg.
  renamed.replace_extension(SelectedFilterExtension(aDialog));
  aDialog.SetFileNameText(renamed.string());
}

// Upper and lower case count as the same, and everything unknown, an empty extension included,
// gives BMP. PageImageTarget relies on getting a writable format back for whatever filter is
// chosen.
int32_t SaveFormatOfExtension(const std::string& aExtension) {
  const std::string ext = LowerCase(aExtension);
  if (ext == ".gif") return kSaveFormatGif;
  if (ext == ".jpg" || ext == ".jpeg") return kSaveFormatJpeg;
  if (ext == ".png") return kSaveFormatPng;
  return kSaveFormatBmp;
}

// Decides name and format together, so that a file does not get a picture extension that
// contradicts its content. With the .jpg filter, "a.png" stays and becomes PNG, "a.jfif" stays as
// JPEG, and "a.tif" turns into "a.jpg". An extension outside the table, as in "a.v2", is taken as
// part of the name: the name stays and the filter decides the format.
TPageImageTarget PageImageTarget(const std::string& aFileName, const std::string& aFilterExtension) {
  struct TImageExtension {
    const char* Extension;
    int32_t Format;  // -1: an image format the dialog does not write
    bool Offered;    // the dialog lists it: a typed one decides the format
  };
  static constexpr TImageExtension kImageExtensions[] = {
      {".bmp", kSaveFormatBmp, true},   {".dib", kSaveFormatBmp, false},   {".gif", kSaveFormatGif, true},
      {".jpg", kSaveFormatJpeg, true},  {".jpeg", kSaveFormatJpeg, true},  {".jpe", kSaveFormatJpeg, false},
      {".jfif", kSaveFormatJpeg, false}, {".png", kSaveFormatPng, true},    {".tif", -1, false},
      {".tiff", -1, false},             {".webp", -1, false},             {".ico", -1, false}};
  const int32_t filterFormat = SaveFormatOfExtension(aFilterExtension);
  if (aFilterExtension.empty()) return {aFileName, filterFormat};
  std::filesystem::path name(aFileName);
  const std::string typed = LowerCase(name.extension().string());
  for (const TImageExtension& image : kImageExtensions) {
    if (typed != image.Extension) continue;
    if (image.Offered) return {aFileName, image.Format};
    // A less common spelling of the chosen format, such as .dib with the BMP filter, is right as
    // it stands and needs no renaming.
    if (image.Format == filterFormat) return {aFileName, filterFormat};
    name.replace_extension(aFilterExtension);
    return {name.string(), filterFormat};
  }
  return {aFileName, filterFormat};
}

// The dialog's present name with the extension of the chosen filter. An empty name or filter
// extension leaves the name as it is; replacing with an empty extension would strip the one that
// is there.
std::string ProposedFileName(const TFileDialog& aDialog) {
  const std::string ext = TMainFormQuillane::SelectedFilterExtension(aDialog);
  if (aDialog.FileName.empty() || ext.empty()) return aDialog.FileName;
  return std::filesystem::path(aDialog.FileName).replace_extension(ext).string();
}

void TMainFormQuillane::btnEmptyTemplateSaveAsClick() {
  TAppSettings& settings = AppSettings();
  // Only the bare name is kept from the last save. The folder comes from the settings through
  // InitialDir.
  const std::string last = std::filesystem::path(SaveDialog1->FileName).filename().string();
  SaveDialog1->FileName = last.empty() ? "QuillaneTemplate1.jpg" : last;
  SaveDialog1->FileName = ProposedFileName(*SaveDialog1);
  SaveDialog1->InitialDir = settings.LastKnownFolderSaveTemplateEmpty;
  if (!SaveDialog1->Execute()) return;
  const TPageImageTarget target = PageImageTarget(SaveDialog1->FileName, SelectedFilterExtension(*SaveDialog1));
  // The names differ only when PageImageTarget replaced the extension, and the person must agree
  // to that. A refusal returns before the folder is remembered or a file is written.
  if (target.FileName != SaveDialog1->FileName) {
    // Never another name than the one typed without a word: the person
    // looks for the file under the name they gave.
    const std::string typed = std::filesystem::path(SaveDialog1->FileName).extension().string();
    const std::string question =
        Format(kTypedPictureTypeNotSaved, {typed, std::string(SaveFormatName(target.Format)), target.FileName});
    if (TranslatedMessageDlg(question, mtWarning, {mbOK, mbCancel}, 0) != mrOk) return;
  }
  SaveDialog1->FileName = target.FileName;
  settings.LastKnownFolderSaveTemplateEmpty = std::filesystem::path(SaveDialog1->FileName).parent_path().string();
  SaveTemplatePages(SaveDialog1->FileName, target.Format, 300);
}

// Writes each template page to its own image file. Every page is drawn as a one-page document in
// the preview and then rendered to a bitmap, which is why page index 0 is rendered each time. The
// preview's content is used up by this and is restored at the end.
void TMainFormQuillane::SaveTemplatePages(const std::string& aFileName, int32_t aFormat, int32_t aDpi) {
  if (ppTemplate->State() != psReady || ActiveFontTemplate == nullptr) return;
  const TTemplatePictures pictures = TemplatePictures();
  for (int32_t i = 1; i <= LogicalTotalPages; ++i) {
    // The document must stay in the preview instead of going to the printer, because RenderPage
    // reads it from there.
    ppTemplate->DirectPrint = false;
    ppTemplate->BeginDoc();
    try {
      RenderTemplatePage(*ppTemplate, pictures, *ActiveFontTemplate, i, LogicalTotalPages, kRenderTemplatePage);
    } catch (...) {
      ppTemplate->EndDoc();
      throw;
    }
    ppTemplate->EndDoc();
    const QSize paper = ppTemplate->PaperSize();
    // Paper sizes are in 1/100 mm and an inch has 2540 of them. A4 at 300 dpi gives 300 * 21000 /
    // 2540 = 2480 by 300 * 29700 / 2540 = 3507 pixels, fractions dropped.
    const int32_t width = static_cast<int32_t>(int64_t{aDpi} * paper.width() / 2540);
    const int32_t height = static_cast<int32_t>(int64_t{aDpi} * paper.height() / 2540);
    TBitmap32 bitmap;
    ImageToBitmap(ppTemplate->RenderPage(0, width, height), bitmap);
    std::filesystem::path name(aFileName);
    // The first page goes to the very name chosen in the dialog. For "Form.png" the second page is
    // "Form page 2.png"; if that exists, "Form page 2 1.png" is tried, then "Form page 2 2.png",
    // until a name is free.
    if (i > 1) {
      // Later pages never overwrite.
      const std::filesystem::path ext = name.extension();
      // Only the extension is removed, so the stem still holds the folder and later pages land
      // beside the first.
      const std::filesystem::path stem = std::filesystem::path(aFileName).replace_extension();
      name = stem.string() + " page " + std::to_string(i) + ext.string();
      for (int32_t j = 1; std::filesystem::exists(name); ++j)
        name = stem.string() + " page " + std::to_string(i) + " " + std::to_string(j) + ext.string();
    }
    SaveBitmapAs(bitmap, name.string(), aFormat, aDpi);
  }
  // The preview shows the current page again.
  ClearTemplatePreview();
  RefreshEmptyTemplatePreview();
}

}  // namespace quillane
