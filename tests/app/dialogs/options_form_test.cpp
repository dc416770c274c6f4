// The options dialog off-screen: what Initialize shows and Finalize stores,
// the margins in each unit, the naming buttons, help per page, the template
// logo, the guideline colours and the sample page.
#include "app/dialogs/options_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include "app/support/key_input.h"
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <type_traits>

#include "app/controls/file_dialogs.h"
#include "app/dialogs/naming_field_editor.h"
#include "app/controls/page_preview.h"
#include "app/main/help.h"
#include "app/main/template_rendering.h"
#include "app/support/font_step_support.h"
#include "platform/image_codecs.h"
#include "platform/temp_dir.h"
#include "platform/process_launcher.h"
#include "runtime/settings/application_settings.h"
#include "support/test_support.h"
#include "templates/built_in_templates.h"
#include "templates/font_template.h"
#include "translation/language_manager.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

namespace fs = std::filesystem;
using testing::TRecordingPresenter;

// A colour dark enough to be questioned: its brightness is 20.
constexpr TColor kBlue = RGBColor(0, 0, 255);

// The settings fields the dialog edits.
#define OPTION_FIELDS(X) X(MeasurementUnit) X(TemplateCaptionFormat) X(OptionsOnStartupShowWelcome) X(FontGenerationScale) X(IncludePredefinedDiacriticalMarks) X(PrintGuideLinesPage) X(TemplateGuideLineAscenderInclude) X(TemplateGuideLinexHeightInclude) X(TemplateGuideLineBaselineInclude) X(TemplateGuideLineDescenderInclude) X(TemplateGuideLineAscenderColor) X(TemplateGuideLinexHeightColor) X(TemplateGuideLineBaselineColor) X(TemplateGuideLineDescenderColor) X(TemplatePrintMarginTop) X(TemplatePrintMarginBottom) X(TemplatePrintMarginLeft) X(TemplatePrintMarginRight) X(TemplateHeaderFont) X(TemplateTitle) X(TemplateSubtitle) X(FontCopyright) X(FontTrademark) X(FontDesigner) X(FontDesignerLink) X(FontLicenseAgreement) X(FontLicenseAgreementLink) X(FontEmbeddingItemIndex) X(WarnBeforeEmptyTemplateChange) X(WarnBeforeReplacePage) X(WarnBeforeTemplatePageTooSmall) X(WarnAboutMissingPages) X(WarnInformLoad) X(UpdateCheckInterval) X(TemplateLogoFilename) X(Language)

// A copy of the fields the dialog edits; the settings object itself is not
// copyable.
struct TOptionFields {
// The type comes from the settings member itself, so the copy follows when a field changes its
// type. A field added to OPTION_FIELDS is declared, taken, restored and compared without further
// changes.
#define DECLARE_FIELD(f) std::remove_cvref_t<decltype(TAppSettings::f)> f;
  OPTION_FIELDS(DECLARE_FIELD)
#undef DECLARE_FIELD
  static TOptionFields Take() {
    TOptionFields r;
#define TAKE_FIELD(f) r.f = AppSettings().f;
    OPTION_FIELDS(TAKE_FIELD)
#undef TAKE_FIELD
    return r;
  }
  void Restore() const {
#define RESTORE_FIELD(f) AppSettings().f = f;
    OPTION_FIELDS(RESTORE_FIELD)
#undef RESTORE_FIELD
  }
  // Compares every listed field, the floating point ones exactly.
  bool operator==(const TOptionFields&) const = default;
};

// Each test gets a fresh form with the default samples, and message boxes are answered with Yes
// and recorded. The settings, the hooks and the presenter are shared by the process, so TearDown
// undoes them all.
class OptionsForm : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    fSaved = TOptionFields::Take();
    fPresenter = std::make_shared<TRecordingPresenter>(mrYes);
    SetMessageDialogPresenter(fPresenter);
    fForm.reset(CreateForm<TOptionsForm>(nullptr));
    fForm->fSamples.RestoreDefaults();
  }
  void TearDown() override {
    // The form goes before the hooks and settings it may use. The hooks have to be cleared because
    // tests install lambdas that refer to their own local variables.
    fForm.reset();
    SetFileDialogHook({});
    SetHelpHook({});
    SetLaunchHook({});
    SetMessageDialogPresenter(nullptr);
    std::error_code ignored;
    // With an error code the call does not throw, so a test that wrote no logo passes here too.
    fs::remove(TOptionsForm::CustomLogoFileName(), ignored);
    fSaved.Restore();
  }
  // Runs aAction on the modal dialog that opens next.
  template <class T>
  static void OnModal(std::function<void(T*)> aAction) {
    // Has to be called before the dialog opens, since ShowModal or the click that opens it blocks.
    // The timer then fires in the modal loop. The action is copied into the lambda because OnModal
    // has returned by then.
    QTimer::singleShot(0, [aAction] {
      auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
      if (modal == nullptr) return;
      // A dialog the action failed to close fails the test instead of hanging it.
      QTimer::singleShot(2000, modal, [modal] {
        if (modal->isVisible()) modal->done(-1);
      });
      aAction(modal);
    });
  }
  // Lets the darkness timer fire.
  static void WaitForCheck() { testing::WaitMs(180); }

  TOptionFields fSaved;
  std::shared_ptr<TRecordingPresenter> fPresenter;
  std::unique_ptr<TOptionsForm> fForm;
};

// Every field the dialog stores on OK, away from its default.
void SetOtherThanDefaults(TAppSettings& s) {
  s.MeasurementUnit = 2;
  s.TemplateCaptionFormat = 0;
  s.OptionsOnStartupShowWelcome = false;
  s.FontGenerationScale = 123.5;
  s.IncludePredefinedDiacriticalMarks = false;
  s.PrintGuideLinesPage = true;
  s.TemplateGuideLineAscenderInclude = true;
  s.TemplateGuideLinexHeightInclude = true;
  s.TemplateGuideLineBaselineInclude = true;
  s.TemplateGuideLineDescenderInclude = true;
  s.TemplateGuideLineAscenderColor = RGBColor(1, 2, 3);
  s.TemplateGuideLinexHeightColor = RGBColor(204, 255, 204);
  s.TemplateGuideLineBaselineColor = RGBColor(224, 224, 224);
  s.TemplateGuideLineDescenderColor = RGBColor(255, 174, 174);
  s.TemplatePrintMarginTop = 0.5;
  // 0.25 in are 6.35 mm, one decimal more than the millimetre display has ("25.4"). A margin
  // nobody edited must therefore not be read back from the shown text.
  s.TemplatePrintMarginBottom = 0.25;
  s.TemplatePrintMarginLeft = 1.5;
  s.TemplatePrintMarginRight = 2.0;
  s.TemplateHeaderFont = "Some Font";
  // The spaces check that the title is stored untrimmed.
  s.TemplateTitle = " T ";
  s.TemplateSubtitle = "Sub";
  s.FontCopyright = "C";
  s.FontTrademark = "TM";
  s.FontDesigner = "D";
  s.FontDesignerLink = "https://d.example";
  s.FontLicenseAgreement = "L";
  s.FontLicenseAgreementLink = "https://l.example";
  s.FontEmbeddingItemIndex = 3;
  s.WarnBeforeEmptyTemplateChange = false;
  s.WarnBeforeReplacePage = false;
  s.WarnBeforeTemplatePageTooSmall = false;
  s.WarnAboutMissingPages = false;
  s.WarnInformLoad = false;
  s.UpdateCheckInterval = 30;
}

TEST_F(OptionsForm, InitializeThenFinalizeStoresEveryFieldUnchanged) {
  SetOtherThanDefaults(AppSettings());
  // Taken before Initialize, so a setting that Initialize itself changed would be noticed as well.
  const TOptionFields before = TOptionFields::Take();
  fForm->Initialize();
  fForm->Finalize();
  const TOptionFields after = TOptionFields::Take();
// Expands to one check per field, and the field's name goes into the failure message.
#define EXPECT_FIELD(f) EXPECT_EQ(after.f, before.f) << #f;
  OPTION_FIELDS(EXPECT_FIELD)
#undef EXPECT_FIELD
  // Loading a dark colour from the settings questions nothing.
  WaitForCheck();
  EXPECT_TRUE(fPresenter->Messages.empty());
}

TEST_F(OptionsForm, UpdateIntervalsOutsideTheListOpenAsNever) {
  struct TCase {
    int32_t Stored;
    const char* Shown;
    int32_t Back;
  };
  // 14 days is not among the choices, so the list shows "Never" and OK then stores 0. The value
  // 182 is in the list and comes back unchanged.
  for (const TCase& c : {TCase{14, "Never", 0}, TCase{182, "Twice a year", 182}, TCase{0, "Never", 0},
                         TCase{1, "Every day", 1}}) {
    AppSettings().UpdateCheckInterval = c.Stored;
    fForm->Initialize();
    EXPECT_EQ(fForm->cbUpdateInterval->currentText().toStdString(), c.Shown) << c.Stored;
    fForm->Finalize();
    EXPECT_EQ(AppSettings().UpdateCheckInterval, c.Back) << c.Stored;
  }
}

TEST_F(OptionsForm, CancelStoresNothingAndTrimsOnlyTheNamingTexts) {
  fForm->Initialize();
  fForm->edNamingFontDesigner->setText(" Me ");
  fForm->edTemplateTitle->setText(" T ");
  fForm->cbWarnInformLoad->setChecked(false);
  // Taken after the edits, so it also reflects that typing alone has stored nothing.
  const TOptionFields before = TOptionFields::Take();
  OnModal<TOptionsForm>([](TOptionsForm* aForm) { aForm->btnCancel->click(); });
  EXPECT_EQ(fForm->ShowModal(), mrCancel);
  EXPECT_TRUE(TOptionFields::Take() == before);

  // The controls keep their contents after Cancel, so Finalize can still store them: " Me " loses
  // its spaces, " T " keeps them.
  fForm->Finalize();
  EXPECT_EQ(AppSettings().FontDesigner, "Me");
  EXPECT_EQ(AppSettings().TemplateTitle, " T ");
  EXPECT_FALSE(AppSettings().WarnInformLoad);
}

TEST_F(OptionsForm, MarginsShowInTheUnitAndStayInInches) {
  AppSettings().MeasurementUnit = 0;
  AppSettings().TemplatePrintMarginTop = 1.0;
  fForm->Initialize();
  // Index 0 is the top margin.
  QDoubleSpinBox* top = fForm->edMargins[0];
  // Setting the index from code does not emit activated, which Qt sends for a choice by the user,
  // so the signal is emitted by hand.
  auto choose = [&](int aUnit) {
    fForm->cbMeasurementUnits->setCurrentIndex(aUnit);
    emit fForm->cbMeasurementUnits->activated(aUnit);
  };
  struct TCase {
    int Unit;
    const char* Text;
    double Step;
    const char* Label;
  };
  // Goes from inches through centimetres and millimetres back to inches. The last case must show
  // 1.00 again, so no rounding may build up on the way.
  for (const TCase& c : {TCase{0, "1.00", 0.1, "in"}, TCase{1, "2.54", 0.1, "cm"}, TCase{2, "25.4", 1.0, "mm"},
                         TCase{0, "1.00", 0.1, "in"}}) {
    choose(c.Unit);
    EXPECT_EQ(top->cleanText().toStdString(), c.Text) << c.Unit;
    EXPECT_DOUBLE_EQ(top->singleStep(), c.Step) << c.Unit;
    EXPECT_EQ(fForm->lblMarginUnits[0]->text().toStdString(), c.Label) << c.Unit;
  }

  // 3.81 cm typed and confirmed with Enter: OK closes with 1.5 in.
  choose(1);
  // Selecting everything first makes the typed number replace the old one. Enter must take over
  // the number and also close the dialog with OK.
  OnModal<TOptionsForm>([top](TOptionsForm*) {
    top->setFocus();
    top->selectAll();
    testing::TypeText(top, "3.81");
    testing::PressKey(top, Qt::Key_Return);
  });
  EXPECT_EQ(fForm->ShowModal(), mrOk);
  fForm->Finalize();
  // 3.81 / 2.54 = 1.5: the setting stays in inches although the unit is centimetres.
  EXPECT_NEAR(AppSettings().TemplatePrintMarginTop, 1.5, 1e-9);
  EXPECT_EQ(AppSettings().MeasurementUnit, 1);
}

TEST_F(OptionsForm, NamingButtonsEditAndOpenLinks) {
  fForm->Initialize();
  fForm->edNamingTrademark->setText("old");
  std::string caption, given;
  // The captured locals are still alive when this runs, because the click below returns only after
  // the editor has closed.
  OnModal<TAdvancedEditForm>([&](TAdvancedEditForm* aEditor) {
    caption = aEditor->windowTitle().toStdString();
    given = aEditor->Text();
    aEditor->SetText("new\r\ntext");
    aEditor->btnOK->click();
  });
  fForm->btnNamingEdit[1]->click();
  EXPECT_EQ(caption, "Edit Naming Field: Trademark");
  EXPECT_EQ(given, "old");
  // The line edit must keep the CR LF of the editor's text and not turn it into spaces.
  EXPECT_EQ(fForm->edNamingTrademark->text().toStdString(), "new\r\ntext");

  // Cancel keeps the edit's text.
  OnModal<TAdvancedEditForm>([&](TAdvancedEditForm* aEditor) {
    caption = aEditor->windowTitle().toStdString();
    aEditor->SetText("dropped");
    aEditor->btnCancel->click();
  });
  fForm->btnNamingEdit[0]->click();
  EXPECT_EQ(caption, "Edit Naming Field: Copyright Notice");
  // The field was not edited before, so it still equals the setting it was loaded from.
  EXPECT_EQ(fForm->edNamingCopyright->text().toStdString(), AppSettings().FontCopyright);

  std::vector<std::string> launched;
  SetLaunchHook([&](const std::string&, const std::vector<std::string>& aArgs) {
    launched.insert(launched.end(), aArgs.begin(), aArgs.end());
    return true;
  });
  // The button must open what the edit holds now. This address has not been stored in the
  // settings.
  fForm->edNamingFontDesignerLink->setText("https://designer.example");
  fForm->btnNamingLink[0]->click();
  ASSERT_FALSE(launched.empty());
  // The address is the last argument handed to the launched program.
  EXPECT_EQ(launched.back(), "https://designer.example");
}

TEST_F(OptionsForm, HelpAsksForTheActivePagesTopic) {
  std::vector<int32_t> contexts;
  SetHelpHook([&](int32_t aContext) { contexts.push_back(aContext); });
  for (int page = 0; page < fForm->tcOptions->count(); ++page) {
    fForm->tcOptions->setCurrentIndex(page);
    fForm->btnHelp->click();
  }
  // One topic per page in the order of the tabs, so adding or moving a page changes this list.
  EXPECT_EQ(contexts, (std::vector<int32_t>{1150, 1160, 1188, 1183, 1184, 1170}));
}

TEST_F(OptionsForm, LogoLoadAndReset) {
  const fs::path dir = fs::path(std::getenv("TEST_TMPDIR")) / "logo";
  fs::create_directories(dir);
  // 40 x 20 with a transparent left half.
  QImage picture(40, 20, QImage::Format_ARGB32);
  picture.fill(QColor(10, 20, 30));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) picture.setPixelColor(x, y, QColor(0, 0, 0, 0));
  const std::string png = (dir / "logo.png").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(png)));
  const std::string fake = (dir / "x.png").string();
  std::ofstream(fake) << "not a picture";

  AppSettings().TemplateLogoFilename.clear();
  fForm->Initialize();
  std::string chosen = png;
  // Holds chosen by reference, so the same hook serves the second load with another file.
  SetFileDialogHook([&](TFileDialog& aDialog) {
    aDialog.FileName = chosen;
    return true;
  });
  fForm->btnTemplateLogoLoad->click();
  const std::string logo = TOptionsForm::CustomLogoFileName();
  // Stored by the load itself, without Finalize.
  EXPECT_EQ(AppSettings().TemplateLogoFilename, logo);
  const QImage written(QString::fromStdString(logo));
  ASSERT_EQ(written.size(), QSize(40, 20));
  // The transparent half is flattened to white in the written file. The point (5, 5) lies in it,
  // (30, 5) in the painted half.
  EXPECT_EQ(written.pixelColor(5, 5), QColor(255, 255, 255));
  EXPECT_EQ(written.pixelColor(30, 5), QColor(10, 20, 30));
  EXPECT_EQ(fForm->Image1->pixmap().size(), QSize(40, 20));

  // A text file named .png changes nothing and says nothing.
  chosen = fake;
  fForm->btnTemplateLogoLoad->click();
  EXPECT_EQ(AppSettings().TemplateLogoFilename, logo);
  EXPECT_EQ(fForm->Image1->pixmap().size(), QSize(40, 20));
  EXPECT_TRUE(fPresenter->Messages.empty());

  // Reset deletes the dialog's own file and shows the default logo.
  QLabel defaultLogo;
  // A size unlike the logo's 40 x 20, so the size of the pixmap alone tells which picture is
  // shown.
  QPixmap defaultPicture(7, 3);
  defaultPicture.fill(Qt::red);
  defaultLogo.setPixmap(defaultPicture);
  fForm->DefaultLogo = &defaultLogo;
  fForm->edTemplateTitle->setText("x");
  fForm->btnTemplateLogoClear->click();
  EXPECT_FALSE(fs::exists(logo));
  EXPECT_TRUE(AppSettings().TemplateLogoFilename.empty());
  EXPECT_EQ(fForm->Image1->pixmap().size(), QSize(7, 3));
  // A newly made settings object supplies the default title, so the logo's reset also resets the
  // two texts.
  EXPECT_EQ(fForm->edTemplateTitle->text().toStdString(), TAppSettings().TemplateTitle);
  EXPECT_EQ(fForm->edTemplateSubtitle->text().toStdString(), "Add a personal touch to your computer");

  // Another file named in the settings is only forgotten.
  AppSettings().TemplateLogoFilename = png;
  fForm->btnTemplateLogoClear->click();
  // Reset may delete only the copy the dialog wrote itself. A picture of the user's stays on the
  // disk.
  EXPECT_TRUE(fs::exists(png));
  EXPECT_TRUE(AppSettings().TemplateLogoFilename.empty());
  fs::remove_all(dir);
}

TEST_F(OptionsForm, ChoosingALanguageTranslatesAtOnceAndOutlivesCancel) {
  // Private-use locales: the manager keeps what it loaded for the whole
  // process, and other tests load their own "de".
  testing::TTempDir dir;
  // The first language has no texts of its own, the second translates just the Cancel button,
  // which makes the switch visible.
  dir.Write("lang.qaa", "_meta.locale = \"qaa\";\n_meta.language = \"Test A\";\n");
  dir.Write("lang.qab", "_meta.locale = \"qab\";\n_meta.language = \"Test B\";\n"
                        "Forms.OptionsForm.btnCancel = \"Abbrechen\";\n");
  const std::string previous = LanguageManager()->Lang();
  LanguageManager()->Load(dir.Path());
  LanguageManager()->TrySetLang("qaa", false);
  AppSettings().MeasurementUnit = 2;
  fForm->Initialize();
  // Looked up by locale, since the position depends on which other languages the process has
  // loaded.
  const int first = fForm->cbLanguage->findData("qaa");
  const int second = fForm->cbLanguage->findData("qab");
  ASSERT_GE(second, 0);
  EXPECT_EQ(fForm->cbLanguage->currentIndex(), first);
  EXPECT_EQ(fForm->cbLanguage->itemText(second).toStdString(), "Test B (qab)");
  // Without a translation in the active language the caption stays English.
  EXPECT_EQ(fForm->btnCancel->text().toStdString(), "Cancel");

  fForm->cbLanguage->setCurrentIndex(second);
  // Emitted by hand, as the index set from code does not count as a choice by the user.
  emit fForm->cbLanguage->activated(second);
  EXPECT_EQ(LanguageManager()->Lang(), "qab");
  EXPECT_EQ(fForm->btnCancel->text().toStdString(), "Abbrechen");
  // Translating the form refills or relabels its lists at most. The chosen unit must remain
  // selected.
  EXPECT_EQ(fForm->cbMeasurementUnits->currentIndex(), 2);
  EXPECT_EQ(fForm->cbLanguage->currentIndex(), second);
  OnModal<TOptionsForm>([](TOptionsForm* aForm) { aForm->btnCancel->click(); });
  EXPECT_EQ(fForm->ShowModal(), mrCancel);
  // The language is stored when it is chosen, so Cancel does not take it back.
  EXPECT_EQ(AppSettings().Language, "qab");

  // The language manager is shared by the process, so the language before the test is set again.
  LanguageManager()->TrySetLang(previous, false);
}

// --- Guideline colours ---

TEST(GuidelineColors, BrightnessLighteningAndFading) {
  // Pure blue counts as 20 although its channel is at 255: the channels do not weigh the same.
  EXPECT_EQ(ColorBrightness(kBlue), 20);
  EXPECT_EQ(ColorBrightness(RGBColor(224, 224, 224)), 224);
  // Lightening keeps the full channel and raises the others, here to 188, which lifts the
  // brightness from 20 to 193. The light grey further down is bright enough and stays as it is.
  EXPECT_EQ(LightenColor(kBlue), RGBColor(188, 188, 255));
  EXPECT_EQ(ColorBrightness(RGBColor(188, 188, 255)), 193);
  EXPECT_EQ(LightenColor(RGBColor(255, 0, 0)), RGBColor(255, 174, 174));
  EXPECT_EQ(LightenColor(RGBColor(224, 224, 224)), RGBColor(224, 224, 224));
  EXPECT_EQ(FadedSwatchColor(RGBColor(255, 255, 153), RGBColor(239, 239, 239)), RGBColor(245, 245, 206));
  // Right and bottom are exclusive, and the fill lies one pixel inside the frame. At 192 dpi the
  // coordinates are doubled: 6, 5, 44, 19 become 12, 10, 88, 38.
  const TSwatchRects at96 = SwatchRects({0, 0, 60, 24}, 96);
  EXPECT_EQ(at96.Frame, (TRect{6, 5, 44, 19}));
  EXPECT_EQ(at96.Fill, (TRect{7, 6, 43, 18}));
  EXPECT_EQ(SwatchRects({0, 0, 120, 48}, 192).Frame, (TRect{12, 10, 88, 38}));
}

TEST(GuidelineColors, TheSwatchFrameEndsWhereAGdiFrameWould) {
  TGuidelineColorButton button;
  button.setFixedSize(60, 24);
  button.SetColor(RGBColor(255, 255, 153));
  const QImage image = button.grab().toImage();
  const QColor frame(172, 168, 153);
  EXPECT_EQ(image.pixelColor(6, 12), frame);
  // With the exclusive right edge at 44 the last frame column is 43. In the same way the bottom
  // edge at 19 makes row 18 the last one.
  EXPECT_EQ(image.pixelColor(43, 12), frame);
  EXPECT_NE(image.pixelColor(44, 12), frame);
  EXPECT_EQ(image.pixelColor(20, 5), frame);
  EXPECT_EQ(image.pixelColor(20, 18), frame);
  EXPECT_EQ(image.pixelColor(20, 12), QColor(255, 255, 153));
  button.setEnabled(false);
  const QColor face = button.palette().color(QPalette::Active, QPalette::Button);
  const TColor faded = FadedSwatchColor(RGBColor(255, 255, 153), RGBColor(face.red(), face.green(), face.blue()));
  // Grabbed again, because the first image shows the enabled button. The bytes of the TColor are
  // red, green and blue from the lowest up.
  EXPECT_EQ(button.grab().toImage().pixelColor(20, 12), QColor(faded & 0xFF, (faded >> 8) & 0xFF, faded >> 16));
}

TEST_F(OptionsForm, DarkColorsAreQuestionedOnceAndLightened) {
  // A dark colour that comes from the settings. It must raise no question, so the count of
  // messages below starts at zero.
  AppSettings().TemplateGuideLineBaselineColor = RGBColor(0, 0, 0);
  fForm->Initialize();
  // The form is not shown in this test, so the mode in which colour changes are questioned is
  // switched on directly.
  fForm->InUserInteractionMode = true;
  // Picks the menu item by its caption and triggers it as a click would. A caption that is not in
  // the menu does nothing.
  auto choose = [&](int aLine, const char* aCaption) {
    for (QAction* item : fForm->pmGuideLines[aLine]->actions())
      if (item->text() == aCaption) item->trigger();
  };
  choose(TOptionsForm::glAscender, "Light Gray");
  WaitForCheck();
  EXPECT_TRUE(fPresenter->Messages.empty());

  fPresenter->Answer = mrYes;
  // Blue with its brightness of 20 is questioned, and the answer Yes turns it into (188, 188,
  // 255).
  fForm->SetGuideLineColor(TOptionsForm::glAscender, kBlue);
  WaitForCheck();
  ASSERT_EQ(fPresenter->Messages.size(), 1u);
  EXPECT_EQ(fPresenter->Messages[0],
            "This color is probably too dark. Quillane can enlighten the color. Press the Yes button to enlighten "
            "the color.");
  EXPECT_EQ(fForm->ColorGuideLineAscender(), RGBColor(188, 188, 255));
  // The lightened colour is checked again and passes.
  WaitForCheck();
  EXPECT_EQ(fPresenter->Messages.size(), 1u);

  fPresenter->Answer = mrNo;
  fForm->SetGuideLineColor(TOptionsForm::glxHeight, kBlue);
  WaitForCheck();
  EXPECT_EQ(fPresenter->Messages.size(), 2u);
  // With the answer No the dark colour stays, and Finalize stores it like that.
  EXPECT_EQ(fForm->ColorGuideLinexHeight(), kBlue);

  // Two changes within 100 ms: one question, about the later button.
  fPresenter->Answer = mrYes;
  fForm->SetGuideLineColor(TOptionsForm::glDescender, kBlue);
  fForm->SetGuideLineColor(TOptionsForm::glBaseline, kBlue);
  WaitForCheck();
  EXPECT_EQ(fPresenter->Messages.size(), 3u);
  EXPECT_EQ(fForm->ColorGuideLineBaseline(), RGBColor(188, 188, 255));
  // The earlier of the two changes was never asked about, so the descender keeps its dark blue.
  EXPECT_EQ(fForm->ColorGuideLineDescender(), kBlue);

  fForm->Finalize();
  EXPECT_EQ(AppSettings().TemplateGuideLineAscenderColor, RGBColor(188, 188, 255));
  EXPECT_EQ(AppSettings().TemplateGuideLinexHeightColor, kBlue);
}

TEST_F(OptionsForm, MenusCheckTheCurrentColorAndBoxesEnableButtons) {
  AppSettings().TemplateGuideLineAscenderColor = RGBColor(255, 255, 0);
  AppSettings().TemplateGuideLineBaselineInclude = true;
  fForm->Initialize();
  QMenu* menu = fForm->pmGuideLines[TOptionsForm::glAscender];
  // The check marks are set when the menu is about to open. The signal stands in for opening it.
  emit menu->aboutToShow();
  std::vector<std::string> checked;
  for (QAction* item : menu->actions())
    if (item->isChecked()) checked.push_back(item->text().toStdString());
  EXPECT_EQ(checked, (std::vector<std::string>{"Default", "Yellow"}));

  QCheckBox* baseline = fForm->cbGuideLines[TOptionsForm::glBaseline];
  EXPECT_TRUE(fForm->btnColorGuideLines[TOptionsForm::glBaseline]->isEnabled());
  // The click clears the box, and its colour button must follow at once.
  baseline->click();
  EXPECT_FALSE(fForm->btnColorGuideLines[TOptionsForm::glBaseline]->isEnabled());
  EXPECT_FALSE(fForm->btnColorGuideLines[TOptionsForm::glAscender]->isEnabled());
}

// The print road: what the dialog stores reaches the printed template.
TEST_F(OptionsForm, StoredMarginAndColorReachThePrintedTemplate) {
  // Centimetres, so the 3.81 typed below means 1.5 in.
  AppSettings().MeasurementUnit = 1;
  // Without this the x-height line would be left out of the page that is searched for it below.
  AppSettings().TemplateGuideLinexHeightInclude = true;
  fForm->Initialize();
  QDoubleSpinBox* top = fForm->edMargins[0];
  OnModal<TOptionsForm>([this, top](TOptionsForm*) {
    // The colour is picked while the dialog is open, so it takes the same road as a user's choice,
    // through the menu and OK.
    for (QAction* item : fForm->pmGuideLines[TOptionsForm::glxHeight]->actions())
      if (item->text() == "Light Green") item->trigger();
    top->setFocus();
    top->selectAll();
    testing::TypeText(top, "3.81");
    testing::PressKey(top, Qt::Key_Return);
  });
  ASSERT_EQ(fForm->ShowModal(), mrOk);
  fForm->Finalize();
  ASSERT_NEAR(AppSettings().TemplatePrintMarginTop, 1.5, 1e-9);
  ASSERT_EQ(AppSettings().TemplateGuideLinexHeightColor, RGBColor(204, 255, 204));

  testing::TTempDir dir;
  const std::string pdf = dir / "template.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::Letter));
  // No printer margins: the distances measured later then start at the edge of the paper.
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  printer.setOutputFileName(QString::fromStdString(pdf));
  TPagePreview preview;
  preview.Units = mmHiMetric;
  preview.SetPrinter(&printer);
  preview.DirectPrint = true;
  const auto basic = CreateBuiltInTemplate(0);
  preview.BeginDoc();
  RenderTemplatePage(preview, BuiltInTemplatePictures(), *basic, 1, basic->NumPages(), kRenderTemplatePage);
  // The file has to be finished before pdftoppm reads it.
  preview.EndDoc();
  const std::string output =
      testing_support::RunCommand("pdftoppm -r 600 -f 1 -l 1 -png '" + pdf + "' '" + (dir / "page") + "' 2>&1");
  // 5100 x 6600 pixels: above Qt's default reading limit.
  const int limit = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(512);
  // pdftoppm adds the page number and the extension to the given prefix.
  const QImage page(QString::fromStdString(dir / "page-1.png"));
  QImageReader::setAllocationLimit(limit);
  ASSERT_FALSE(page.isNull()) << output << testing_support::RunCommand("ls -la '" + dir.Path() + "'");

  // The frame's top edge: the first row, from the top, dark across a third
  // of the page's width.
  int frameTop = -1;
  // A third of 5100 is 1700 dark pixels in one row, which a line of header text should not reach
  // but the frame does. The search covers the upper half of the page.
  for (int y = 0; y < page.height() / 2 && frameTop < 0; ++y) {
    int dark = 0;
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 96 ? 1 : 0;
    if (dark > page.width() / 3) frameTop = y;
  }
  // 1.5 in at 600 dots per inch are 900 rows, with 4 rows of tolerance.
  EXPECT_NEAR(frameTop, 900, 4);

  // The first cell's x-height line: the first green run below the frame, on
  // the left; its middle carries the colour.
  auto greenish = [](QRgb aPixel) { return qGreen(aPixel) > 240 && qRed(aPixel) < 235 && qBlue(aPixel) < 235; };
  int runY = -1, runStart = -1, runEnd = -1;
  for (int y = frameTop + 1; y < page.height() / 2 && runY < 0; ++y) {
    int start = -1;
    for (int x = 0; x < page.width() / 3; ++x) {
      if (greenish(page.pixel(x, y))) {
        if (start < 0) start = x;
      } else if (start >= 0) {
        // A run is judged when it ends, at the first pixel that is not green. It must be longer
        // than 100 pixels, so small specks are passed over.
        if (x - start > 100) {
          runY = y;
          runStart = start;
          runEnd = x - 1;
          break;
        }
        start = -1;
      }
    }
  }
  ASSERT_GE(runY, 0);
  // One row below the first green one, where the line's full colour is expected rather than its
  // softened edge.
  const QColor middle = page.pixelColor((runStart + runEnd) / 2, runY + 1);
  EXPECT_NEAR(middle.red(), 204, 8);
  EXPECT_NEAR(middle.green(), 255, 8);
  EXPECT_NEAR(middle.blue(), 204, 8);
}

// --- Sample page ---

TEST_F(OptionsForm, SamplePageShowsAndEditsTheSamples) {
  fForm->Initialize();
  TSampleTextPage* page = fForm->SamplePage;
  // A reference to the form's own list: the page changes the samples directly, without waiting for
  // Finalize.
  TSampleList& samples = fForm->fSamples;
  ASSERT_EQ(page->fModel->rowCount(), 4);
  EXPECT_EQ(page->SelectedRow(), 0);
  EXPECT_EQ(page->edTextSampleTitle->text().toStdString(), "Default");

  // Makes the first sample the current one, so the current text must follow the edits to it.
  samples.SetItemIndex(0);
  page->mmTextSample->selectAll();
  testing::TypeText(page->mmTextSample, "ab");
  testing::PressKey(page->mmTextSample, Qt::Key_Return, "\r");
  testing::TypeText(page->mmTextSample, "c");
  // The Return key becomes CR LF in the stored text.
  EXPECT_EQ(samples.TextSample(0).Text(), u"ab\r\nc");
  EXPECT_EQ(samples.CurrentText(), u"ab\r\nc");

  // A title longer than the edit's limit survives showing.
  samples.TextSample(1).SetTitle(std::u16string(120, u't'));
  page->SelectRow(1);
  page->SelectRow(0);
  // Selecting a row fills the title edit, which may cut the text. That must not be written back as
  // if the user had typed it.
  EXPECT_EQ(samples.TextSample(1).Title().size(), 120u);
  testing::TypeText(page->edTextSampleTitle, "!");
  EXPECT_EQ(samples.TextSample(0).Title(), u"Default!");
  // The row in the list must show the new title as well.
  EXPECT_EQ(page->fModel->item(0)->text().toStdString(), "Default!");
}

TEST_F(OptionsForm, SamplePageAddsDeletesAndResets) {
  fForm->Initialize();
  TSampleTextPage* page = fForm->SamplePage;
  TSampleList& samples = fForm->fSamples;

  // An index of -1 means that no sample is current and the text is a custom one.
  samples.SetItemIndex(-1);
  samples.SetCurrentText(u"xyz");
  page->btnSamplesAdd->click();
  ASSERT_EQ(samples.Count(), 5);
  EXPECT_EQ(samples.TextSample(4).Title(), u"New sample text");
  // Add takes over a custom text. With a sample current, as in the second Add, the new one gets
  // the default text instead.
  EXPECT_EQ(samples.TextSample(4).Text(), u"xyz");
  EXPECT_EQ(page->SelectedRow(), 4);
  samples.SetItemIndex(0);
  page->btnSamplesAdd->click();
  EXPECT_EQ(samples.TextSample(5).Text(), u"New sample text");

  // Deleting a row before the current sample keeps the index on that sample.
  samples.SetItemIndex(2);
  const std::u16string current = samples.TextSample(2).Text();
  page->SelectRow(0);
  page->btnSamplesDelete->click();
  // The sample at index 2 moved up to 1 when row 0 was deleted, so the index has to move with it.
  EXPECT_EQ(samples.ItemIndex(), 1);
  EXPECT_EQ(samples.TextSample(1).Text(), current);
  EXPECT_EQ(samples.CurrentText(), current);
  EXPECT_EQ(page->SelectedRow(), 0);
  // Deleting the current sample leaves a custom text.
  page->SelectRow(1);
  page->btnSamplesDelete->click();
  EXPECT_EQ(samples.ItemIndex(), -1);
  // The text outlives its sample: the index goes to -1, but what was current is still shown.
  EXPECT_EQ(samples.CurrentText(), current);

  // Deletes from the end, so the first row remains. The last sample may not be deleted, which is
  // why the button is then disabled.
  while (samples.Count() > 1) {
    page->SelectRow(samples.Count() - 1);
    page->btnSamplesDelete->click();
  }
  EXPECT_EQ(page->fModel->rowCount(), 1);
  EXPECT_EQ(page->SelectedRow(), 0);
  EXPECT_FALSE(page->btnSamplesDelete->isEnabled());
  page->btnSamplesReset->click();
  EXPECT_EQ(samples.Count(), 4);
  EXPECT_EQ(page->fModel->rowCount(), 4);
  // Reset brings back the four default samples, and with more than one of them deleting is
  // possible again.
  EXPECT_TRUE(page->btnSamplesDelete->isEnabled());
  EXPECT_EQ(page->edTextSampleTitle->text().toStdString(), "Default");
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
