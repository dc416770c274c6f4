#include "app/main/main_form.h"

#include <QByteArray>
#include <QFrame>
#include <QHBoxLayout>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWindow>

#include "app/controls/form_helpers.h"
#include "app/controls/window_placement.h"
#include "app/main/application.h"
#include "app/main/data_modules.h"
#include "font/primitives/geometry.h"
#include "font/primitives/value_formatting.h"
#include "rtl/string_list.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/services/system_utils.h"
#include "runtime/services/utilities.h"
#include "runtime/settings/application_settings.h"
#include "runtime/threads/unit_initializer.h"
#include "templates/font_template.h"
#include "templates/font_templates.h"
#include "templates/recognition/mp_pages.h"
#include "translation/language_manager.h"
#include "translation/message_dialog.h"

namespace quillane {

namespace {

// Runs one step whose failure must not stop the start-up.
template <class F>
void Guarded(F&& aStep) {
  try {
    aStep();
  } catch (const std::exception&) {
  }
}

}  // namespace

TMainFormQuillane::TMainFormQuillane(QWidget* aParent) : TOVBaseMainForm(aParent) {
  setObjectName("MainFormQuillane");
  // The preview frame first: the design places it.
  FPreviewFrame = CreateFrame<TFramePreview>(this, nullptr, this);
  FPreviewFrame->setObjectName("FramePreview");

  setWindowTitle("Quillane");
  setMinimumSize(700, 560);
  resize(1164, 696);
  pcMain = Named(new QTabWidget(this), "pcMain", this);
  pcMain->setDocumentMode(true);
  setCentralWidget(pcMain);

  tsEmptyTemplate = AddPage("tsEmptyTemplate", "pnlEmptyTemplateHeader", "Empty Template");
  cbTemplateEmpty = Named(new QComboBox(tsEmptyTemplate), "cbTemplateEmpty", this);
  tsEmptyTemplate->layout()->addWidget(cbTemplateEmpty);
  static_cast<QVBoxLayout*>(tsEmptyTemplate->layout())->addStretch(1);

  tsCompletedTemplateSP =
      AddPage("tsCompletedTemplateSP", "pnlCompletedTemplateSPHeader", "Completed Template - Single Page");
  FPreviewFrame->setParent(tsCompletedTemplateSP);
  static_cast<QVBoxLayout*>(tsCompletedTemplateSP->layout())->addWidget(FPreviewFrame, 1);

  tsCompletedTemplateMP =
      AddPage("tsCompletedTemplateMP", "pnlCompletedTemplateMPHeader", "Completed Template - Multi Page");
  static_cast<QVBoxLayout*>(tsCompletedTemplateMP->layout())->addStretch(1);

  tsFont = AddPage("tsFont", "pnlFontHeader", "Font");
  auto* row = new QHBoxLayout;
  seFontSize = Named(new QSpinBox(tsFont), "seFontSize", this);
  seFontSize->setRange(1, 999);
  cbSampleText2 = Named(new QComboBox(tsFont), "cbSampleText2", this);
  row->addWidget(seFontSize);
  row->addWidget(cbSampleText2, 1);
  static_cast<QVBoxLayout*>(tsFont->layout())->addLayout(row);
  mmFontPreview = Named(new QPlainTextEdit(tsFont), "mmFontPreview", this);
  tsFont->layout()->addWidget(mmFontPreview);
}

QWidget* TMainFormQuillane::AddPage(const char* aName, const char* aHeaderName, const char* aTitle) {
  auto* page = Named(new QWidget, aName, this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* header = Named(new QFrame(page), aHeaderName, this);
  header->setAutoFillBackground(true);
  QPalette palette = header->palette();
  palette.setColor(QPalette::Window, QColor(166, 202, 240));
  header->setPalette(palette);
  auto* headerLayout = new QHBoxLayout(header);
  auto* title = new QLabel(aTitle, header);
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  font.setBold(true);
  title->setFont(font);
  headerLayout->addWidget(title);
  headerLayout->addStretch(1);
  layout->addWidget(header);
  pcMain->addTab(page, aTitle);
  return page;
}

TMainFormQuillane::~TMainFormQuillane() { FormDestroy(); }

void TMainFormQuillane::DoCreate() {
  AppSettings().LoadFromFile();
  TLanguageManager* manager = LanguageManager();
  if (manager != nullptr) {
    manager->InitCollect("", "");
    std::string folder;
    manager->Load(LangFolder(folder) ? folder : std::string());
    manager->TrySetLang(AppSettings().Language, false);
  }
  fFactoryDefaults = false;
  if (KeyboardModifiersNow().testFlag(Qt::ControlModifier)) {
    raise();
    fFactoryDefaults = TranslatedMessageDlg(kResetQuestion, mtWarning, {mbYes, mbNo}, 0) == mrYes;
  }
  SetAllTabsVisible(pcMain, false);
  pcMain->setCurrentIndex(0);
  ApplyMessageFont(this, 0);
  fSamples = std::make_unique<TSampleList>(TAppTarget::atQuillane);
  Guarded([this] { InitializeMainForm(); });
  ApplyScaledImages();
}

void TMainFormQuillane::AfterConstruction() {
  TTopLevelComponent::AfterConstruction();
  if (fFactoryDefaults)
    ResetFormPosition(this);
  else
    RestoreFormPosition(this, kPlacementKey, true, true);
  fCreating = false;
}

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
    TheFontName2.clear();
    TheFontTemplates = std::make_unique<TFontTemplates>();
    TheFontTemplates->LoadFromFile();
    cbTemplateEmpty->clear();
    for (int32_t i = 0; i < TheFontTemplates->Count(); ++i)
      cbTemplateEmpty->addItem(QString::fromStdString(TheFontTemplates->GetItem(i).Title()));
    cbTemplateEmpty->setCurrentIndex(AppSettings().LastTemplateUsed);
  });
  Guarded([this] { ApplyStartupSettings(); });
}

void TMainFormQuillane::ApplyStartupSettings() {
  ApplicationHelpFile() = TSystemUtils::AppPath() + "Quillane.chm";
  TAppSettings& settings = AppSettings();
  if (settings.FirstRun) {
    settings.FirstRun = false;
    settings.FirstRunDate = AppNow();
  }
  ShowStepHints = settings.RunCounter <= 10;
  seFontSize->setValue(settings.PreviewFontSize);
  LoadTextSamples();
}

void TMainFormQuillane::LoadTextSamples() {
  Guarded([this] {
    const QByteArray text = QByteArray::fromStdString(AppSettings().SampleText);
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && !decoded.decoded.isEmpty())
      fSamples->DeSerialize2(std::vector<uint8_t>(decoded.decoded.begin(), decoded.decoded.end()));
  });
  if (fSamples->Count() == 0) fSamples->RestoreDefaults();
  fInSetSampleText = false;
  FillSampleCombo();
}

void TMainFormQuillane::FillSampleCombo() {
  const QSignalBlocker block(cbSampleText2);
  cbSampleText2->clear();
  for (int32_t i = 0; i < fSamples->Count(); ++i)
    cbSampleText2->addItem(QString::fromStdU16String(fSamples->TextSample(i).Title()));
  cbSampleText2->addItem(kCustomSampleText);
  cbSampleText2->setCurrentIndex(fSamples->ItemIndex());
  mmFontPreview->setPlainText(QString::fromStdU16String(fSamples->CurrentText()));
}

void TMainFormQuillane::ApplyCaptionFormat() {
  SetValueDisplayMode(AppSettings().TemplateCaptionFormat == 0 ? 0 : 1);
}

int32_t TMainFormQuillane::CurrentPPI() const { return WidgetPPI(this); }

void TMainFormQuillane::ApplyScaledImages() {
  const int32_t scale = MulDivRound(100, CurrentPPI(), 96);
  if (Tdm* icons = dm())
    SetIconList(FPreviewFrame->tbCompletedTemplate, icons->GetScaledIcons(scale, true));
}

void TMainFormQuillane::FormAfterMonitorDpiChanged() {
  if (!fCreating) ApplyScaledImages();
}

void TMainFormQuillane::UpdateGUI() { FPreviewFrame->UpdateGUI(FTemplateImage.Width() > 0); }

void TMainFormQuillane::showEvent(QShowEvent* aEvent) {
  TOVBaseMainForm::showEvent(aEvent);
  if (fShown) return;
  fShown = true;
  FormShow();
  // The density can change when the window moves to another screen.
  if (QWindow* window = windowHandle())
    connect(window, &QWindow::screenChanged, this, [this] { FormAfterMonitorDpiChanged(); });
}

void TMainFormQuillane::FormShow() {
  ApplyScaledImages();
  pcMain->setCurrentWidget(tsEmptyTemplate);
  UpdateGUI();
  Guarded([this] {
    TAppSettings& settings = AppSettings();
    FPreviewFrame->ppTemplateCompleted->SetZoom(settings.PreviewTemplateCompletedZoom);
    FPreviewFrame->ppTemplateCompleted->SetZoomState(static_cast<TZoomState>(settings.PreviewTemplateCompletedZoomState));
    ApplyCaptionFormat();
  });
}

void TMainFormQuillane::closeEvent(QCloseEvent* aEvent) {
  // Qt hides the window before it is destroyed: remember how it was.
  fVisibleAtClose = isVisible();
  TOVBaseMainForm::closeEvent(aEvent);
}

void TMainFormQuillane::FormDestroy() {
  TAppSettings& settings = AppSettings();
  Guarded([&] {
    SaveFormPosition(this, kPlacementKey, true, fVisibleAtClose);
    settings.PreviewFontSize = seFontSize->value();
    FPreviewFrame->SaveGUI();
    const std::vector<uint8_t> bytes = fSamples->Serialize2();
    settings.SampleText = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
                              .toBase64()
                              .toStdString();
    fSamples.reset();
    TheFontTemplates.reset();
    FMPPages.reset();
    FilesToBeOpened.reset();
    TheImageNames.reset();
  });
  // Saved under their own guard: a failing free above loses no setting.
  Guarded([&] { settings.SaveToFile(); });
  Guarded([] {
    if (TUnitInitializer::State() == TUnitInitializer::stInitialized) TUnitInitializer::Finalize();
  });
}

}  // namespace quillane
