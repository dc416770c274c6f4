// The main window's steps, its central refresh, the idle queue of dropped
// files, the clipboard watch and closing, off-screen.
#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "app/controls/file_dialogs.h"
#include "app/controls/window_placement.h"
#include "app/main/application.h"
#include "app/main/data_modules.h"
#include "app/main/main_form.h"
#include "font/container/font_container.h"
#include "font/container/unicode/global_font_data.h"
#include "font/layout/model/feature_set.h"
#include "font/primitives/font_records.h"
#include "font/primitives/opentype_registries.h"
#include "rtl/string_list.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/settings/application_settings.h"
#include "support/file_drop.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// Answers message dialogs with one fixed result, so no real dialog blocks a test. Every question's
// text is kept in order, but the buttons are those of the last question alone.
class TAnswer : public IMessageDialogPresenter {
 public:
  explicit TAnswer(TModalResult aResult) : fResult(aResult) {}
  TModalResult ShowMessageDialog(const TMessageDialogRequest& aRequest) override {
    Asked.push_back(aRequest.Msg);
    Buttons = aRequest.Buttons;
    return fResult;
  }
  std::vector<std::string> Asked;
  TMsgDlgButtons Buttons;

 private:
  TModalResult fResult;
};

// What reached the application's exception handler.
std::vector<std::string>& Handled() {
  // The list outlives a single test because it is a static, so SetUp empties it before a window is
  // made.
  static std::vector<std::string> messages;
  return messages;
}
void CollectException(const std::exception& aException) { Handled().push_back(aException.what()); }

// The window with the first-idle work counted, and a nested idle call
// from inside it.
class TCountingForm : public TMainFormQuillane {
 public:
  int FirstIdleRuns = 0;

 protected:
  // Calls the idle handler again while the first idle turn is still running. The queue must keep
  // its length, which shows that a nested call opens no file; otherwise a dialog or event loop run
  // from idle work could start a second file in the middle of the first.
  void FirstIdleWork() override {
    ++FirstIdleRuns;
    const int32_t queued = FilesToBeOpened->Count();
    ApplicationIdle();  // returns at once
    EXPECT_EQ(FilesToBeOpened->Count(), queued);
  }
};

// Builds a fresh window for each test, with the process-wide hooks replaced by fixed ones. The
// data modules are made before the window and declared above it, so they also outlive it.
class MainForm : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtLocalization();
    SetLangFolderSource([](std::string&) { return false; });
    // One fixed monitor, whose second rectangle is 40 pixels shorter, keeps window placement
    // independent of the machine that runs the test.
    SetMonitorAreaSource([] { return std::vector<TMonitor>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}}; });
    fFontData = std::make_unique<TdmGlobalNon>();
    fIcons.reset(CreateForm<Tdm>(nullptr));
    Handled().clear();
    // The handler is shared by the whole process, so the previous one is kept for TearDown. The
    // collecting one is installed before the window is created, so that failures during creation
    // are recorded too.
    fSavedHandler = TExceptionHandler::ApplicationOnException();
    TExceptionHandler::SetApplicationOnException(CollectException);
    fForm.reset(CreateForm<TCountingForm>(nullptr));
  }
  void TearDown() override {
    // The window goes first, while the handler, the sources and the presenter it may call when
    // closing are still in place.
    fForm.reset();
    TExceptionHandler::SetApplicationOnException(fSavedHandler);
    SetLangFolderSource({});
    SetMonitorAreaSource({});
    SetMessageDialogPresenter(nullptr);
  }
  // A generated font that was not saved yet.
  void GiveFont() {
    // The container is empty: the tests need only its presence, the name shown in titles and
    // questions, and the flag that marks the font as new.
    fForm->fFontContainer = std::make_unique<TFontContainer>();
    fForm->TheFullFontName2 = "My Font Bold";
    fForm->FIsNewGeneratedFont = true;
  }
  // The queue's own turns: the one-page template asks first when several
  // files wait, a template of two pages does not.
  void UseTwoPageTemplate() {
    const int32_t used = AppSettings().LastTemplateUsed;
    fForm->cbTemplateEmpty->setCurrentIndex(1);
    // Read only at start: later windows start with the template they did.
    AppSettings().LastTemplateUsed = used;
    // A fatal assertion ends only this helper, not the calling test, which would go on with the
    // wrong number of pages.
    ASSERT_EQ(fForm->LogicalTotalPages, 2);
  }
  void Drop(const QList<QUrl>& aUrls) { EXPECT_TRUE(testing::DropUrls(fForm.get(), aUrls)); }

  std::unique_ptr<TdmGlobalNon> fFontData;
  std::unique_ptr<Tdm> fIcons;
  std::unique_ptr<TCountingForm> fForm;
  TExceptionHandler::TExceptionEvent fSavedHandler = nullptr;
};

TEST_F(MainForm, CaptionMenusAndStepBar) {
  TMainFormQuillane& form = *fForm;
  EXPECT_EQ(form.windowTitle(), "Quillane");
  EXPECT_EQ(form.miViewEmptyTemplate->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(form.miViewCompletedTemplate->shortcut(), QKeySequence(Qt::Key_F6));
  EXPECT_EQ(form.miViewFont->shortcut(), QKeySequence(Qt::Key_F7));
  EXPECT_EQ(form.miToolsTemplateEditor->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  EXPECT_EQ(form.miHelpContents->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(form.tbMenuBar->actions().size(), 4);
  EXPECT_EQ(form.tbSteps->orientation(), Qt::Vertical);
  EXPECT_EQ(form.tbSteps->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
  for (TAction* step : {form.btnProjectEmptyTemplate, form.btnProjectCompletedTemplate, form.btnProjectFont}) {
    // The null checks are fatal because the next lines dereference the group and the button. An
    // exclusive group is what keeps a single step checked at a time.
    ASSERT_NE(step->actionGroup(), nullptr);
    EXPECT_TRUE(step->actionGroup()->isExclusive());
    const QWidget* button = form.tbSteps->widgetForAction(step);
    ASSERT_NE(button, nullptr);
    EXPECT_GE(button->minimumWidth(), 120);
    EXPECT_GE(button->minimumHeight(), 150);
  }
  EXPECT_TRUE(form.btnProjectEmptyTemplate->isChecked());
  // The design's logo and instruction picture; the template logo falls
  // back on the built-in one.
  EXPECT_FALSE(form.Image1->pixmap().isNull());
  EXPECT_FALSE(form.Image3->pixmap().isNull());
  // The pixmaps are compared as images, since QPixmap has no comparison of contents.
  EXPECT_EQ(form.imCustomLogo->pixmap().toImage(), form.Image1->pixmap().toImage());
}

TEST_F(MainForm, ViewItemsSwitchSteps) {
  TMainFormQuillane& form = *fForm;
  // The page count is written straight into the field, so the step can be switched without loading
  // a template.
  form.LogicalTotalPages = 1;
  form.miViewCompletedTemplate->trigger();
  EXPECT_EQ(form.pcMain->currentWidget(), form.tsCompletedTemplateSP);
  EXPECT_EQ(form.FPreviewFrame->parentWidget(), form.pnlCompletedTemplateSP);
  EXPECT_TRUE(form.btnProjectCompletedTemplate->isChecked());
  form.LogicalTotalPages = 2;
  // Triggered again while the completed step is already showing: the page must still change from
  // the single-page to the multi-page sheet. There is one preview frame for both, so it has to
  // move to the other panel as well.
  form.miViewCompletedTemplate->trigger();
  EXPECT_EQ(form.pcMain->currentWidget(), form.tsCompletedTemplateMP);
  EXPECT_EQ(form.FPreviewFrame->parentWidget(), form.pnlCompletedTemplateMP);
  form.miViewFont->trigger();
  EXPECT_EQ(form.pcMain->currentWidget(), form.tsFont);
  EXPECT_TRUE(form.btnProjectFont->isChecked());
  form.btnProjectEmptyTemplate->trigger();
  EXPECT_EQ(form.pcMain->currentWidget(), form.tsEmptyTemplate);
  EXPECT_TRUE(form.miViewEmptyTemplate->isEnabled());
}

int RedPixels(const QImage& aImage) {
  int count = 0;
  // One known format gives every pixel an alpha value, so transparent parts of the picture can be
  // left out. The limits accept strong red only: (255, 0, 0) counts, while a pale edge pixel such
  // as (255, 120, 120) does not.
  const QImage image = aImage.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 128 && c.red() > 200 && c.green() < 80 && c.blue() < 80) ++count;
    }
  return count;
}

TEST_F(MainForm, StepHintsDrawTheStepNumberInRed) {
  for (int step = 1; step <= 3; ++step) {
    // The picture without hints must hold no red at all; only then do the red pixels of the second
    // picture prove that the number was drawn.
    fForm->ShowStepHints = false;
    const QImage plain = fForm->StepImage(step);
    ASSERT_EQ(plain.size(), QSize(71, 100));
    EXPECT_EQ(RedPixels(plain), 0) << step;
    fForm->ShowStepHints = true;
    EXPECT_GT(RedPixels(fForm->StepImage(step)), 20) << step;
  }
}

TEST_F(MainForm, UpdateGuiFollowsPagesAndFont) {
  TMainFormQuillane& form = *fForm;
  // The state with neither a completed page nor a font. UpdateGUI derives the controls from the
  // window's fields, so each part of this test changes fields and then calls it again.
  form.UpdateGUI();
  EXPECT_FALSE(form.btnFontGenerate->isEnabled());
  EXPECT_FALSE(form.btnCompletedTemplateSaveAsSP->isEnabled());
  EXPECT_EQ(form.lblSamplesInfo->text(), "No font generated. First add a completed template.");
  EXPECT_TRUE(form.mmFontPreview->isHidden());
  EXPECT_EQ(form.gbFontPreview->title(), " Preview ");
  EXPECT_FALSE(form.lblSamplesInfo->isHidden());

  form.LogicalTotalPages = 1;
  form.FLogicalCurrentPage = 1;
  // A 10 x 10 image on page 1 is enough to count as a completed page: generating and saving the
  // template become possible, while saving a font stays off until there is one.
  form.FTemplateImage.SetSize(10, 10);
  form.UpdateGUI();
  EXPECT_TRUE(form.btnFontGenerate->isEnabled());
  EXPECT_TRUE(form.btnCompletedTemplateSaveAsSP->isEnabled());
  EXPECT_TRUE(form.btnCompletedTemplateSaveAsMP->isEnabled());
  EXPECT_EQ(form.lblSamplesInfo->text(), "No font generated. Click Generate button.");
  EXPECT_FALSE(form.btnFontSaveAs->isEnabled());

  GiveFont();
  form.UpdateGUI();
  EXPECT_EQ(form.gbFontPreview->title(), " Preview - My Font Bold ");
  EXPECT_FALSE(form.mmFontPreview->isHidden());
  EXPECT_TRUE(form.btnFontSaveAs->isEnabled());
  EXPECT_TRUE(form.btnFontInstall->isEnabled());
  EXPECT_TRUE(form.lblSamplesInfo->isHidden());
  EXPECT_FALSE(form.btnFontRemoveKern->isEnabled());
  // The button for removing kerning depends on the font's features, not just on the font: the
  // empty container leaves it off, and adding "kern" turns it on.
  form.fFontContainer->GetFeatureSet().AddFeature(FeatureTag("kern"));
  form.UpdateGUI();
  EXPECT_TRUE(form.btnFontRemoveKern->isEnabled());

  // The page box and the page buttons.
  struct TCase {
    int32_t Page;
    bool Back;
    bool Forward;
  };
  form.LogicalTotalPages = 3;
  // On page 1 of 3 only the forward buttons work, on page 3 only the back buttons, and on page 2
  // all four.
  for (const TCase& c : {TCase{1, false, true}, {2, true, true}, {3, true, false}}) {
    form.FLogicalCurrentPage = c.Page;
    form.UpdateGUI();
    EXPECT_EQ(form.edPrintPreviewPages->text(), QString("%1 of 3").arg(c.Page));
    EXPECT_EQ(form.btnPrintPreviewFirst->isEnabled(), c.Back) << c.Page;
    EXPECT_EQ(form.btnPrintPreviewPrevious->isEnabled(), c.Back) << c.Page;
    EXPECT_EQ(form.btnPrintPreviewNext->isEnabled(), c.Forward) << c.Page;
    EXPECT_EQ(form.btnPrintPreviewLast->isEnabled(), c.Forward) << c.Page;
  }
}

TEST_F(MainForm, PasteFollowsTheClipboard) {
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::black);
  QGuiApplication::clipboard()->setImage(picture);
  // Gives the window's clipboard watch a turn of the event loop before the buttons are read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(fForm->btnCompletedTemplatePasteSP->isEnabled());
  EXPECT_TRUE(fForm->btnCompletedTemplatePasteMP->isEnabled());
  QGuiApplication::clipboard()->setText("text");
  QCoreApplication::processEvents();
  EXPECT_FALSE(fForm->btnCompletedTemplatePasteSP->isEnabled());
  EXPECT_FALSE(fForm->btnCompletedTemplatePasteMP->isEnabled());
}

TEST_F(MainForm, DroppedFilesOpenOnePerIdleTurn) {
  UseTwoPageTemplate();
  auto answer = std::make_shared<TAnswer>(mrOk);
  SetMessageDialogPresenter(answer);
  Drop({QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b.png")});
  // A second drop adds to the queue instead of replacing it. The http address is left out because
  // it names no local file, so three of the four URLs remain, in the order they were dropped.
  Drop({QUrl("http://example.com/x.png"), QUrl::fromLocalFile("/tmp/c.png")});
  EXPECT_EQ(fForm->FilesToBeOpened->Strings(), (std::vector<std::string>{"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"}));
  EXPECT_TRUE(Handled().empty());  // nothing opened during the drop
  // The two pages take the first two files: the third is not read, as the
  // message of the first turn says. The files do not exist: each turn opens
  // one and its failure passes on.
  for (const char* next : {"/tmp/b.png", ""}) {
    try {
      // The first turn takes a.png and leaves b.png in front. The second takes b.png and leaves
      // the queue empty, so c.png is gone without a turn of its own. A file leaves the queue even
      // when opening it fails; otherwise the same failure would come back on every idle turn.
      fForm->ApplicationIdle();
      ADD_FAILURE() << "no raise";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos) << e.what();
    }
    EXPECT_EQ(fForm->FilesToBeOpened->Count() > 0 ? fForm->FilesToBeOpened->Strings().front() : "", next);
  }
  // Two turns ran but there was one question, so the second turn did not ask again. The check is
  // fatal because the next line reads the first entry.
  ASSERT_EQ(answer->Asked.size(), 1u);
  EXPECT_NE(answer->Asked[0].find("'c.png' will not be read."), std::string::npos) << answer->Asked[0];
  // With an empty queue the call must not throw. The first-idle work still counts one run after
  // three turns and the nested call.
  fForm->ApplicationIdle();  // nothing waits
  EXPECT_EQ(fForm->FirstIdleRuns, 1);
}

TEST_F(MainForm, TheEventLoopGivesEachQueuedFileItsOwnIdleTurn) {
  UseTwoPageTemplate();
  // The names go straight into the queue and the test never calls ApplicationIdle, so the event
  // loop itself has to bring the idle turns. Failures then reach the application's handler instead
  // of a catch block here.
  for (const char* name : {"/tmp/a.png", "/tmp/b.png"}) fForm->FilesToBeOpened->Add(name);
  QEventLoop loop;
  // The loop ends as soon as two failures are collected, checked every 20 ms. The 10 second timer
  // only keeps the test from hanging, and the size check below then reports what is missing.
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (Handled().size() >= 2) loop.quit();
  });
  poll.start(20);
  loop.exec();
  // One message per file shows that the failure of the first did not stop the second from being
  // opened.
  ASSERT_EQ(Handled().size(), 2u);
  for (const std::string& message : Handled()) EXPECT_NE(message.find("Cannot open file"), std::string::npos);
  EXPECT_EQ(fForm->FilesToBeOpened->Count(), 0);
  EXPECT_EQ(fForm->FirstIdleRuns, 1);
}

TEST_F(MainForm, ClosingAsksToSaveANewFont) {
  // Without a font nothing is asked.
  auto silent = std::make_shared<TAnswer>(mrCancel);
  // Cancel would keep the window open if a question came up, so a successful close also shows that
  // none did.
  SetMessageDialogPresenter(silent);
  EXPECT_TRUE(fForm->close());
  EXPECT_TRUE(silent->Asked.empty());

  struct TCase {
    TModalResult Answer;
    bool Closes;
    size_t Raised;
  };
  // Yes opens the save dialog; cancelling it keeps the window and the font.
  int saveDialogs = 0;
  // Returning false acts as cancelling the dialog. The hook counts only the font's save dialog and
  // holds a reference to a local variable, so it must be removed before the test ends.
  SetFileDialogHook([&saveDialogs](TFileDialog& aDialog) {
    saveDialogs += aDialog.objectName() == "sdFont";
    return false;
  });
  // No closes the window, and Cancel keeps it. Yes keeps it as well, because the save that follows
  // is cancelled. None of the three may raise an exception.
  for (const TCase& c : {TCase{mrNo, true, 0}, {mrCancel, false, 0}, {mrYes, false, 0}}) {
    Handled().clear();
    // The same window object serves all rounds, since a successful close does not delete it. The
    // font is given anew so that each round starts with an unsaved one.
    GiveFont();
    auto presenter = std::make_shared<TAnswer>(c.Answer);
    SetMessageDialogPresenter(presenter);
    EXPECT_EQ(fForm->close(), c.Closes) << c.Answer;
    ASSERT_EQ(presenter->Asked.size(), 1u);
    EXPECT_EQ(presenter->Asked[0], "Do you want to save the font 'My Font Bold'?");
    EXPECT_EQ(presenter->Buttons, (TMsgDlgButtons{mbYes, mbNo, mbCancel}));
    EXPECT_EQ(Handled().size(), c.Raised);
  }
  SetFileDialogHook({});
  // Only the round answered with Yes may open the save dialog.
  EXPECT_EQ(saveDialogs, 1);
  EXPECT_NE(fForm->fFontContainer, nullptr);
}

TEST_F(MainForm, ClosingStoresThePreviewZoomAndClosesOwnedWindowsFirst) {
  // An owned window that writes a setting when it closes.
  class TOwned : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void closeEvent(QCloseEvent* aEvent) override {
      AppSettings().LastKnownFolderTemplateEditor = "written on close";
      QWidget::closeEvent(aEvent);
    }
  };
  // Each row holds the zoom state, the zoom and the number expected in the settings file: 250 with
  // zsZoomOther stores state 0, and zsZoomToFit stores 3.
  for (const auto& [state, zoom, stored] :
       {std::tuple{zsZoomOther, 250, 0}, std::tuple{zsZoomToFit, 100, 3}}) {
    // The first round uses the fixture's window, which it destroys, so the second round has to
    // create its own.
    if (!fForm) fForm.reset(CreateForm<TCountingForm>(nullptr));
    // The Qt::Window flag makes it a top-level window although it has a parent, so it is shown on
    // its own yet still belongs to the form.
    auto* owned = new TOwned(fForm.get(), Qt::Window);
    owned->show();
    fForm->ppTemplate->SetZoom(zoom);
    fForm->ppTemplate->SetZoomState(state);
    // Destroying the window, without a call to close() before it, must be enough to store the
    // settings.
    fForm.reset();
    // A fresh object read from the file checks what was really written, not what is still in
    // memory. The owned window's text is in the file only if that window closed before the
    // settings were saved.
    TAppSettings saved;
    saved.LoadFromFile();
    if (state == zsZoomOther) {
      EXPECT_EQ(saved.PreviewTemplateEmptyZoom, 250);
    }
    EXPECT_EQ(saved.PreviewTemplateEmptyZoomState, stored);
    EXPECT_EQ(saved.LastKnownFolderTemplateEditor, "written on close");
    // Cleared so that the second round finds the text only if its own owned window wrote it again.
    AppSettings().LastKnownFolderTemplateEditor.clear();
  }
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
