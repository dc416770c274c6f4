// The font step, first half: Generate (the missing-pages question, the font
// setup and the generation dialog), the private preview font and the
// preview memo with its samples, size keys and wheel.
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/dialogs/font_setup_form.h"
#include "app/dialogs/generate_outlines_form.h"
#include "app/dialogs/wide_warning_form.h"
#include "app/main/application.h"
#include "app/main/main_form.h"
#include "app/main/operation_warnings.h"
#include "app/main/preview_font.h"
#include "font/container/font_container.h"
#include "font/files/export/font_export_thread.h"
#include "font/primitives/character_selection.h"
#include "font/primitives/glyph_name_rules.h"
#include "font/primitives/text_helpers.h"
#include "rtl/datetime.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/sysutils.h"
#include "runtime/services/application_progress.h"
#include "runtime/settings/application_settings.h"
#include "templates/font_template.h"
#include "templates/recognition/mp_pages.h"
#include "translation/message_dialog.h"
#include "app/controls/qt_text.h"

namespace quillane {

namespace {

// A sample with exactly this text is a marker: SetSampleText lists the active template's
// characters in its place.
constexpr const char16_t* kTemplateCharacterSet = u"<TemplateCharacterSet>";
// The template characters the preview lists at most (a thousand lines), and
// the line that stands for the rest.
constexpr int64_t kTemplateSampleCharacters = 20000;
constexpr const char* kTemplateSampleCut = "... and %d more characters of the template, not shown here";

// The OS/2 embedding bits of the setting's list position.
int32_t EmbeddingOfSetting(int32_t aIndex) {
  // These are the embedding permissions of the OS/2 table: 8 allows editable embedding, 4 preview
  // and print, 2 is restricted, 0 installable. A list position outside 1 to 3 gives 0.
  switch (aIndex) {
    case 1: return 8;
    case 2: return 4;
    case 3: return 2;
    default: return 0;
  }
}

// The copyright setting with every "<year>", in any case, as this year.
std::string CopyrightWithYear(const std::string& aCopyright) {
  QString text = Q(aCopyright);
  // The setting itself keeps the placeholder. GenerateOutlines calls this for each font, so the
  // year is that of the generation.
  text.replace("<year>", QString::number(DecodeDateTime(AppNow()).Year), Qt::CaseInsensitive);
  return text.toStdString();
}

// A sample's text as the memo holds it: line breaks as "\n".
QString GenerateMemoText(const std::u16string& aText) {
  QString text = QString::fromStdU16String(aText);
  // The pairs have to go first. With the single "\r" replaced first, "a\r\nb" would become
  // "a\n\nb" and gain an empty line.
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  return text;
}

}  // namespace

TApplicationProgress* TMainFormQuillane::Progress() const {
  // A progress service set on the form takes precedence over the one of the application.
  return ProgressService != nullptr ? ProgressService : ApplicationProgress();
}

std::string TMainFormQuillane::GetWindowsUserName() {
  // Looks up the account of the effective user. The result is empty when the account has no entry,
  // and btnFontGenerateClick then falls back to a fixed name.
  const passwd* entry = ::getpwuid(::geteuid());
  return entry != nullptr && entry->pw_name != nullptr ? std::string(entry->pw_name) : std::string();
}

// Returns true when generation may go on. The question is left out for a template of one page,
// when all pages are valid, and when the person turned the warning off.
bool TMainFormQuillane::ConfirmMissingPages() {
  if (LogicalTotalPages == 1 || FMPPages == nullptr || FMPPages->AllValid() || !AppSettings().WarnAboutMissingPages)
    return true;
  const TWideWarningResult answer = ShowWideWarning(this, kMissingPagesCaption, kMissingPagesQuestion, true);
  if (answer.ModalResult != mrYes) return false;
  // Stored only after a Yes, so a cancelled generation does not switch the warning off.
  AppSettings().WarnAboutMissingPages = answer.ShowAgain;
  return true;
}

// Asks the questions, shows the font setup, collects the page images and starts the generation.
// Every refusal returns early, and the font on show is replaced only once the outlines were made.
// FontGenerated then brings the rest of the window up to date.
void TMainFormQuillane::btnFontGenerateClick() {
  if (!ConfirmMissingPages()) return;
  // The new font replaces the one on show: unsaved changes are asked about
  // before anything else happens.
  if (!MayDiscardFont(fdGenerate)) return;
  std::unique_ptr<TFontGenerateSetupForm> setup(CreateForm<TFontGenerateSetupForm>(nullptr, this));
  std::string name = TheFontName2;
  // The proposed name is the last font's, then the user's account name, then "My Font", so the
  // setup does not open with an empty name.
  if (name.empty()) name = Trim(GetWindowsUserName());
  if (name.empty()) name = "My Font";
  setup->SetFontName(name);
  setup->Initialize();
  if (setup->ShowModal() != mrOk) return;
  setup->Finalize();
  TheImageNames->Clear();
  TBitmap32* image = nullptr;
  std::vector<std::string> names;
  // A single page is handed over as the bitmap in memory, with no file names. Several pages are
  // handed over as the names of their temporary files, with a null bitmap. Exactly one of the two
  // ways is used.
  if (LogicalTotalPages == 1) {
    image = &FTemplateImage;
  } else {
    for (int32_t i = 0; i < FMPPages->Count(); ++i) {
      names.push_back(FMPPages->GetItem(i).TmpFilename());
      TheImageNames->Add(names.back());
    }
  }
  const std::string fontName = setup->FontName();
  const TFontSubfamilyStyle style = setup->FontStyle();
  if (!GenerateOutlines(image, names, setup->Boldening(), setup->Threshold(), setup->Filter(), fontName, style)) {
    UpdateGUI();
    return;
  }
  FontGenerated(fontName, style);
}

void TMainFormQuillane::FontGenerated(const std::string& fontName, TFontSubfamilyStyle style) {  // NOLINT
  // This raises the counter of generated fonts, which the test for the first-font message at the
  // end reads. The call must stay before that test.
  SetNewGeneratedFont(true);
  fKernAutoKernSettings = {25, true, true, false, true, 20};
  RefreshFontPreview();
  // The new font has no file yet. With the old name left here, the editor command would find the
  // former font's file and open that.
  TheFontFileName.clear();
  TheFontName2 = fontName;
  TheFullFontName2 = AppendStyleSuffix(fontName, style);
  // The name is made fit for a file, and any folder part is cut off, before the dialogs add their
  // extensions.
  const std::string proposal = std::filesystem::path(SanitizeFileName(TheFullFontName2)).filename().string();
  sdFont->FileName = proposal + ".ttf";
  // The name carries the extension of the filter the dialog shows.
  sdWebFont->FileName = proposal + SelectedFilterExtension(*sdWebFont);
  UpdateGUI();
  if (AppSettings().NumberOfGeneratedFonts == 1) TranslatedMessageDlg(kFirstFontMessage, mtInformation, {mbOK}, 0);
}

// Builds the font in a container of its own and hands it to the window only on mrOk. After a
// cancel or failure the new container is dropped and the former font stays in place.
bool TMainFormQuillane::GenerateOutlines(TBitmap32* aImage, const std::vector<std::string>& aNames,
                                         int32_t aBoldening, int32_t aThreshold, TSmoothType aFilter,
                                         const std::string& aFontName, TFontSubfamilyStyle aStyle) {
  auto container = std::make_unique<TFontContainer>();
  container->Init(ActiveFontTemplate != nullptr && ActiveFontTemplate->IsSymbol,
                  EmbeddingOfSetting(AppSettings().FontEmbeddingItemIndex));
  int result = mrCancel;
  TWarningList warnings;
  {
    // The form owns the worker, which fills the container: the form goes
    // first.
    std::unique_ptr<TGenerateOutlinesForm> form(CreateForm<TGenerateOutlinesForm>(nullptr, this, Progress()));
    form->TheSourceImage = aImage;
    form->TheSourceImageNames = aNames;
    form->TheFontTemplate = ActiveFontTemplate;
    form->TheFontName = aFontName;
    form->TheFontStyle = aStyle;
    form->TheCopyright = CopyrightWithYear(AppSettings().FontCopyright);
    // The form gets a plain pointer, while ownership stays with this method. The container must
    // therefore outlive the form, which the inner block ensures.
    form->fFontContainer = container.get();
    form->Boldening = aBoldening;
    form->Threshold = aThreshold;
    form->Filter = aFilter;
    form->Initialize();
    result = form->ShowModal();
    // Copied out because the form is destroyed at the end of the block and the warnings are shown
    // after it.
    warnings = form->Warnings;
  }
  if (result != mrOk) return false;
  fFontContainer = std::move(container);
  ShowOperationWarnings(kGenerationWarnings, warnings);
  return true;
}

void TMainFormQuillane::RemovePreviewFont() {
  // The handle is valid only while Active is set. Clearing the flag makes a second call harmless:
  // it removes nothing.
  if (FontPreview.Active) RemovePrivateFont(FontPreview.Handle);
  FontPreview.Active = false;
}

// Rebuilds the private preview font from the present container. The old font is taken out first,
// and a failed export is caught here, so the caller goes on in either case. Without a container
// the memo simply returns to the application's font.
void TMainFormQuillane::RefreshFontPreview() {
  RemovePreviewFont();
  // Cleared before each attempt, or the caption would go on telling an earlier failure after a
  // good export.
  FontPreview.Unavailable.clear();
  if (fFontContainer != nullptr) {
    try {
      ExportPreviewFont();
    } catch (const std::exception&) {
      // The progress dialog showed what went wrong; the memo falls back,
      // and the caption says that it does not show the font.
      FontPreview.Active = false;
      FontPreview.Unavailable = "the font could not be exported";
    }
  }
  ApplyPreviewFont();
  if (gbFontPreview != nullptr) gbFontPreview->setTitle(Q(FontPreviewCaption()));
}

std::string TMainFormQuillane::FontPreviewCaption() const {
  const std::string preview = FormatSnippet(MainTextPreview, {});
  if (fFontContainer == nullptr) return preview;
  // The reason may come from the failed export or from the failed registration of the font; both
  // leave their text in FontPreview.Unavailable.
  if (!FontPreview.Unavailable.empty()) return FormatSnippet(MainTextPreviewNotAvailable, {FontPreview.Unavailable});
  return Format("%s- %s ", {preview, TheFullFontName2});
}

// Exports the font to memory, without a file, and registers it privately under a fresh family
// name. A failed or cancelled export raises, and RefreshFontPreview turns that into the fallback.
// Active is set last, when handle and family are both in place.
void TMainFormQuillane::ExportPreviewFont() {
  auto thread = CreateThreadEx<TTrueTypeFontExportThread>(*fFontContainer, nullptr);
  thread->SetExportToStream(true);
  SetExportOptions(thread->Options());
  // A family of its own for every preview export: the font database would
  // otherwise mix it up with the previous one.
  thread->Options().FontFamily = kPreviewFamilyPrefix + std::to_string(uint64_t{GetTickCount()} + 5000000000ULL);
  const TActionStatus status = ShowProgressDialog(this, Progress(), thread.get(), kExportCaption);
  if (!status.Succeeded()) throw Exception("The preview font could not be exported");
  thread->CheckStatus();
  TMemoryStream& stream = thread->Stream();
  const int32_t id = AddPrivateFont(stream.Memory(), static_cast<size_t>(stream.GetSize()), &FontPreview.Unavailable);
  // A negative id means the font was not registered. Active is still false from RemovePreviewFont,
  // so the memo falls back to the application's font.
  if (id < 0) return;
  FontPreview.Handle = id;
  FontPreview.FullFontName =
      thread->Exporter().FontContainer().GetDefaultVarInstance()->fNameFullFontName.DefaultName();
  FontPreview.Family = PrivateFontFamily(id);
  FontPreview.Active = true;
}

void TMainFormQuillane::ApplyPreviewFont() {
  // While the window is still being created the memo's font is left alone.
  if (fCreating) return;
  QFont font = mmFontPreview->font();
  // Qt matches families only: the family the font was registered under.
  font.setFamily(FontPreview.Active ? Q(FontPreview.Family) : QApplication::font().family());
  const int value = seFontSize->value();
  if (value >= seFontSize->minimum() && value <= seFontSize->maximum()) font.setPointSize(value);
  mmFontPreview->setFont(font);
}

// Puts the chosen sample into the memo, or the characters of the active template when the sample
// is the marker text. An index outside the list is ignored.
void TMainFormQuillane::SetSampleText(int32_t aIndex) {
  if (aIndex < 0 || aIndex >= fSamples->Count()) return;
  // Setting the text fires the memo's change handler, which would take the sample for something
  // typed by the person. The flag holds it off, and the small guard object resets it even when an
  // exception leaves the method.
  fInSetSampleText = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{fInSetSampleText};
  fSamples->SetItemIndex(aIndex);
  const TTextSample& sample = fSamples->TextSample(aIndex);
  QStringList lines;
  if (sample.Text() != kTemplateCharacterSet) {
    lines << GenerateMemoText(sample.Text());
  } else if (ActiveFontTemplate != nullptr) {
    const bool symbol = ActiveFontTemplate->IsSymbol;
    // The template's characters are read where they are held, never made
    // into a list here; a template of more characters than a preview can
    // show (every character of Unicode is a million) shows its first ones.
    const int64_t count = ActiveFontTemplate->CharacterCount();
    // A template of 20050 characters shows the first 20000, followed by a line telling that 50
    // more are not shown.
    const int64_t shown = std::min<int64_t>(count, kTemplateSampleCharacters);
    QString line;
    for (int64_t i = 0; i < shown; ++i) {
      line += Q(CodepointToText(ActiveFontTemplate->CharacterAt(i), symbol));
      // The length is in UTF-16 units, so a character beyond U+FFFF counts as two. The test comes
      // after a whole character was added, so its two halves are not split between lines.
      if (line.size() >= 20) {
        lines << line;
        line.clear();
      }
    }
    if (!line.isEmpty()) lines << line;
    if (shown < count) lines << Q(Format(kTemplateSampleCut, {count - shown}));
    if (ActiveFontTemplate->Signature())
      lines << Q(CodepointToText(static_cast<int32_t>(ActiveFontTemplate->SignatureCodepoint), symbol));
  }
  mmFontPreview->setPlainText(lines.join('\n'));
  // The cursor goes to the start so that a long sample is shown from its first line.
  QTextCursor cursor = mmFontPreview->textCursor();
  cursor.movePosition(QTextCursor::Start);
  mmFontPreview->setTextCursor(cursor);
  mmFontPreview->ensureCursorVisible();
}

void TMainFormQuillane::cbSampleText2Click(int aIndex) {
  if (aIndex >= 0) SetSampleText(aIndex);
}

void TMainFormQuillane::mmFontPreviewChange() {
  // Text set by SetSampleText is not an edit, and without a sample list there is nowhere to keep
  // one.
  if (fInSetSampleText || fSamples == nullptr) return;
  const std::u16string text = mmFontPreview->toPlainText().toStdU16String();
  const int32_t index = fSamples->ItemIndex();
  // No list entry is selected, so the text is already the person's own. It is stored and the title
  // stays.
  if (index < 0) {
    fSamples->SetCurrentText(text);
    return;
  }
  const TTextSample& sample = fSamples->TextSample(index);
  // The change signal also comes when only formatting was applied. Equal text means the sample is
  // untouched. Both sides must have the same line breaks, hence the conversion.
  if (text == GenerateMemoText(sample.Text()).toStdU16String()) return;
  // The first real edit detaches the text from the list: "Name" becomes "Name *", the text is kept
  // as the current one and the index goes to -1. Further edits then take the short branch above.
  fSamples->SetCurrentTitle(sample.Title() + u" *");
  fSamples->SetCurrentText(text);
  fSamples->SetItemIndex(-1);
  const QSignalBlocker block(cbSampleText2);
  cbSampleText2->setCurrentIndex(cbSampleText2->count() - 1);
}

// Only the sign of the movement counts: one notch or a fast turn both change the size by 2 points.
// The spin box keeps the value within its own limits. False means there was no movement to use.
bool TMainFormQuillane::FormMouseWheel(int aDelta) {
  if (aDelta == 0) return false;
  seFontSize->setValue(seFontSize->value() + (aDelta > 0 ? 2 : -2));
  return true;
}

// Returns true when the key was used up here, which keeps it from the memo. Without Ctrl every key
// is left to the memo for typing.
bool TMainFormQuillane::mmFontPreviewKeyDown(QKeyEvent* aEvent) {
  if (!aEvent->modifiers().testFlag(Qt::ControlModifier)) return false;
  const bool keypad = aEvent->modifiers().testFlag(Qt::KeypadModifier);
  switch (aEvent->key()) {
    case Qt::Key_0: seFontSize->setValue(18); return true;
    case Qt::Key_A: mmFontPreview->selectAll(); return true;
    case Qt::Key_Equal: return FormMouseWheel(1);
    // Plus counts on the numeric keypad only; with any other plus key the result is false.
    case Qt::Key_Plus: return keypad && FormMouseWheel(1);
    case Qt::Key_Minus: return FormMouseWheel(-1);
    default: return false;
  }
}

bool TMainFormQuillane::FontPreviewEvent(QEvent* aEvent) {
  if (aEvent->type() == QEvent::KeyPress) return mmFontPreviewKeyDown(static_cast<QKeyEvent*>(aEvent));
  if (aEvent->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(aEvent);
    // The editable memo would scroll a page: the size changes instead.
    if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
      FormMouseWheel(wheel->angleDelta().y());
      // The event is consumed even when the vertical movement is 0, so Ctrl with the wheel does
      // not scroll the memo.
      return true;
    }
  }
  return false;
}

void TMainFormQuillane::ConnectFontHandlers() {
  // Wraps a handler so that its exceptions are reported here, because Qt does not support
  // exceptions passing through its signal delivery. The wrapper accepts and drops whatever
  // arguments the signal brings, such as the checked state of a click.
  auto guarded = [this](auto aHandler) {
    return [this, aHandler](auto&&...) {
      try {
        aHandler();
      } catch (const std::exception& e) {
        HandleApplicationException(e);
      }
    };
  };
  connect(btnFontGenerate, &QPushButton::clicked, this, guarded([this] { btnFontGenerateClick(); }));
  connect(btnFontSaveAs, &QPushButton::clicked, this, guarded([this] { SaveFont(); }));
  connect(btnFontSaveWebFont, &QPushButton::clicked, this, guarded([this] { SaveWebFont(); }));
  connect(btnFontInstall, &QPushButton::clicked, this, guarded([this] { InstallFont(); }));
  connect(btnFontEditWithLetterloom, &QPushButton::clicked, this,
          guarded([this] { btnFontEditWithLetterloomClick(); }));
  // This handler needs the index, which the wrapper would drop, so it has a try block of its own.
  // The activated signal comes from a choice by the user, not from setCurrentIndex in the code.
  connect(cbSampleText2, &QComboBox::activated, this, [this](int aIndex) {
    try {
      cbSampleText2Click(aIndex);
    } catch (const std::exception& e) {
      HandleApplicationException(e);
    }
  });
  connect(mmFontPreview, &QPlainTextEdit::textChanged, this, guarded([this] { mmFontPreviewChange(); }));
  connect(seFontSize, &QSpinBox::valueChanged, this, guarded([this] { ApplyPreviewFont(); }));
  mmFontPreview->installEventFilter(this);
  // The filter is needed on both objects: key presses arrive at the memo, wheel events at its
  // viewport.
  mmFontPreview->viewport()->installEventFilter(this);
  ConnectMetricsHandlers();
  ConnectToolsHelpHandlers();
}

}  // namespace quillane
