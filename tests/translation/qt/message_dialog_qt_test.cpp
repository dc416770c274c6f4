/*
 * Tests the modal message dialog from both sides of its blocking call. TranslatedMessageDlg does
 * not return until the box is answered, so a test first arms WhenShown, whose timer ticks inside
 * the dialog's own event loop and acts on the box from there. What the action sees is copied into
 * locals of the test, because the dialog is only reachable during that action, and is checked
 * together with the returned answer. The sizing test takes another path: it builds dialogs
 * directly from a request and measures them without showing them.
 */
#include "translation/qt/message_dialog_qt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/temp_dir.h"
#include "translation/language_manager.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::TTempDir;

class MessageDialogQt : public ::testing::Test {
 protected:
  void SetUp() override { InstallQtLocalization(); }
};

// Runs aAct on the dialog as soon as it is shown modally.
void WhenShown(std::function<void(TMessageDialogQt&)> aAct) {
  // The timer has to outlive this function, which returns before a dialog exists, so it lives on
  // the heap without a parent and frees itself once it has found its dialog.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, aAct] {
    // Until the dialog is up, the active modal widget is null or something else; the tick then
    // does nothing and the next one tries again.
    auto* dialog = dynamic_cast<TMessageDialogQt*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopped before the action runs, so that an action which spins an event loop of its own
    // cannot be entered a second time.
    timer->stop();
    // Deferred deletion matters here: the connection owns this lambda and its copy of aAct, and
    // deleting the timer at once would destroy both before the call below.
    timer->deleteLater();
    aAct(*dialog);
  });
  timer->start(5);
}

void Press(QWidget& aDialog, Qt::Key aKey) {
  // The event may sit on the stack, since sendEvent delivers it before returning and takes no
  // ownership. It goes to the dialog itself and not to the focused button, so Return tests the
  // dialog's own choice of default button.
  QKeyEvent press(QEvent::KeyPress, aKey, Qt::NoModifier);
  QCoreApplication::sendEvent(&aDialog, &press);
}

// The caption must match exactly, access key marker included: "&Help" is found, "Help" gives null.
QPushButton* ButtonCaptioned(TMessageDialogQt& aDialog, const char* aCaption) {
  for (QPushButton* b : aDialog.Buttons())
    if (b->text() == QString::fromUtf8(aCaption)) return b;
  return nullptr;
}

std::vector<std::string> Captions(const TMessageDialogQt& aDialog) {
  std::vector<std::string> captions;
  for (const QPushButton* b : aDialog.Buttons()) captions.push_back(b->text().toStdString());
  return captions;
}

TEST_F(MessageDialogQt, YesIsTheFocusedDefaultEnterAnswersYesAndEscNo) {
  std::vector<std::string> captions;
  bool yesIsDefault = false;
  WhenShown([&](TMessageDialogQt& aDialog) {
    captions = Captions(aDialog);
    QPushButton* yes = aDialog.Buttons().front();
    // A push button with autoDefault takes over as the default when it gets the focus, so the last
    // button must have it off for Enter to keep meaning Yes.
    yesIsDefault = yes->isDefault() && aDialog.focusWidget() == yes && !aDialog.Buttons().back()->autoDefault();
    EXPECT_EQ(aDialog.windowTitle().toStdString(), "Confirm");
    Press(aDialog, Qt::Key_Return);
  });
  // The buttons are passed as No, Yes and still appear as Yes, No: their order in the box does not
  // follow the argument.
  EXPECT_EQ(TranslatedMessageDlg("Save?", mtConfirmation, {mbNo, mbYes}, 0), mrYes);
  EXPECT_EQ(captions, (std::vector<std::string>{"&Yes", "&No"}));
  EXPECT_TRUE(yesIsDefault);

  WhenShown([](TMessageDialogQt& aDialog) { Press(aDialog, Qt::Key_Escape); });
  // Without a Cancel button Esc answers No; with one, as in the warning below, Cancel takes
  // precedence.
  EXPECT_EQ(TranslatedMessageDlg("Save?", mtConfirmation, {mbYes, mbNo}, 0), mrNo);
  WhenShown([](TMessageDialogQt& aDialog) { Press(aDialog, Qt::Key_Escape); });
  EXPECT_EQ(TranslatedMessageDlg("Save?", mtWarning, {mbYes, mbNo, mbCancel}, 0), mrCancel);
}

TEST_F(MessageDialogQt, WithoutACancelButtonEscLeavesItOpenAndHelpNeverCloses) {
  bool openAfterEsc = false;
  WhenShown([&](TMessageDialogQt& aDialog) {
    // Both ways of dismissing the box are tried before its visibility is recorded. Ignore is
    // clicked afterwards because something has to end the dialog, or the call under test would
    // never return.
    Press(aDialog, Qt::Key_Escape);
    aDialog.close();
    openAfterEsc = aDialog.isVisible();
    ButtonCaptioned(aDialog, "&Ignore")->click();
  });
  EXPECT_EQ(TranslatedMessageDlg("Disk?", mtError, {mbAbort, mbRetry, mbIgnore}, 0), mrIgnore);
  EXPECT_TRUE(openAfterEsc);

  bool openAfterHelp = false;
  WhenShown([&](TMessageDialogQt& aDialog) {
    ButtonCaptioned(aDialog, "&Help")->click();
    openAfterHelp = aDialog.isVisible();
    // Return closes the box that Help left open, and the answer is OK's, not one left over from
    // the Help click.
    Press(aDialog, Qt::Key_Return);
  });
  EXPECT_EQ(TranslatedMessageDlg("Info", mtInformation, {mbOK, mbHelp}, 0), mrOk);
  EXPECT_TRUE(openAfterHelp);
}

TEST_F(MessageDialogQt, CaptionsComeFromTheLanguageAndACustomDialogCarriesTheApplicationTitle) {
  TTempDir dir;
  // Only Yes is translated, so the expected "&No" shows that a caption missing from the language
  // file keeps its English text.
  dir.Write("lang.de", "_meta.locale = \"de\";\nSnippets.GlobalMsgDlgYes = \"&Ja\";\n");
  LanguageManager()->Load(dir.Path());
  LanguageManager()->TrySetLang("de", false);
  SetApplicationTitle("Orvanta Quillane");
  std::vector<std::string> captions;
  std::string title;
  WhenShown([&](TMessageDialogQt& aDialog) {
    captions = Captions(aDialog);
    title = aDialog.windowTitle().toStdString();
    ButtonCaptioned(aDialog, "&No")->click();
  });
  EXPECT_EQ(TranslatedMessageDlg("?", mtCustom, {mbYes, mbNo}, 0), mrNo);
  EXPECT_EQ(captions, (std::vector<std::string>{"&Ja", "&No"}));
  EXPECT_EQ(title, "Orvanta Quillane");
}

// The worker is blocked in its call while the main thread runs the event loop that opens and
// answers the dialog. Joining the worker before running the loop would leave each thread waiting
// for the other.
TEST_F(MessageDialogQt, AWorkersDialogOpensOnTheMainThreadAndTheWorkerGetsTheAnswer) {
  std::atomic<bool> onMainThread{false};
  WhenShown([&](TMessageDialogQt& aDialog) {
    onMainThread = aDialog.thread() == QCoreApplication::instance()->thread() &&
                   QThread::currentThread() == QCoreApplication::instance()->thread();
    Press(aDialog, Qt::Key_Return);
  });
  // Starts as mrNone so that an answer that never arrives cannot pass for mrYes.
  std::atomic<TModalResult> result{mrNone};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = TranslatedMessageDlg("From a worker", mtConfirmation, {mbYes, mbNo}, 0);
    done = true;
  });
  QEventLoop loop;
  QTimer poll;
  // The worker only sets a flag; the loop is ended from the main thread, by this timer. The flag
  // is set after the result, so once it is seen the result is there.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done) loop.quit();
  });
  poll.start(5);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  // The worker uses locals of this test by reference, so it must have ended before they go out of
  // scope.
  worker.join();
  EXPECT_EQ(result.load(), mrYes);
  EXPECT_TRUE(onMainThread);
}

// The box is sized to its text: a long path is never broken inside (when
// the screen is wide enough for it, as a Full HD screen is for 200
// characters), a short text gets a readable width, and the title is never
// elided by a narrow box.
TEST_F(MessageDialogQt, TheBoxFitsItsTextAPathAndItsTitle) {
  std::string path = "/home/someone/Documents/Fonts";
  while (path.size() < 190) path += "/handwriting-samples";
  // The start has 29 characters and each added folder 20, so nine of them make 209. Cut to 190,
  // plus the 10 of the file name, that is exactly 200.
  path = path.substr(0, 190) + "/page1.png";
  ASSERT_EQ(path.size(), 200u);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  for (const TMsgDlgType type : {mtInformation, mtError, mtWarning, mtConfirmation}) {
    TMessageDialogRequest request;
    request.Msg = "The page could not be read:\n" + path + "\nIt is kept as it was.";
    request.DlgType = type;
    request.Buttons = {mbOK};
    request.Captions = {"OK"};
    request.DefaultButton = mbOK;
    // Never shown: the sizes checked below must already be settled when the constructor returns.
    TMessageDialogQt dialog(request);
    auto* message = dialog.findChild<QLabel*>(QStringLiteral("Message"));
    ASSERT_NE(message, nullptr);
    const int pathWidth = message->fontMetrics().horizontalAdvance(QString::fromStdString(path));
    // On one line when it fits the screen; else as wide as the screen lets.
    EXPECT_GE(message->width(), std::min(pathWidth, available.width() * 3 / 4)) << type;
    EXPECT_LE(dialog.width(), available.width()) << type;
    // Only with this variable set is the screen taken to be wide enough for the whole path. The
    // message has three lines of its own, so a height below four line spacings means that none of
    // them wrapped.
    if (std::getenv("QUILLANE_FULL_HD") != nullptr) {
      EXPECT_GE(message->width(), pathWidth) << type;
      EXPECT_LT(message->heightForWidth(message->width()), 4 * message->fontMetrics().lineSpacing()) << type;
    }
    // The title fits the title bar.
    EXPECT_GE(dialog.width(),
              QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(dialog.windowTitle()) +
                  4 * dialog.fontMetrics().height())
        << type;
  }
  // A short text is not squeezed into a narrow column.
  const QFontMetrics metrics(QApplication::font());
  EXPECT_GE(MessageDialogTextWidth("Saved.", metrics, 1920), metrics.averageCharWidth() * 30);
  // A long sentence wraps at a readable width.
  const QString sentence = QString("word ").repeated(100);
  // The sentence has 500 characters and may take the width of about 60 average ones, with two
  // pixels to spare.
  EXPECT_LE(MessageDialogTextWidth(sentence, metrics, 1920), metrics.averageCharWidth() * 60 + 2);
  // A word wider than the screen is kept within it.
  EXPECT_LE(MessageDialogTextWidth(QString(500, 'x'), metrics, 800), 800);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
