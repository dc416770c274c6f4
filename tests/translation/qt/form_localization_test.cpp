/*
 * Exercises the whole path from language files to visible forms: the fixture writes the files to a
 * temporary directory, the language manager loads them, and a change of language walks the live
 * forms, frames and data modules and applies the entries found under their keys. Creating a form
 * walks it once too, so a form made after the change comes up translated. Further tests cover
 * collecting texts, changes deferred to the main thread's queue, modal keys and forms whose
 * creation fails. The walk recorder and LanguageChanges are shared lists, cleared where only later
 * events count.
 */
#include "translation/qt/form_localization.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "platform/temp_dir.h"
#include "runtime/threads/main_thread_queue.h"
#include "translation/qt/sample_forms.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

using testing::LanguageChanges;
using testing::TDataSample;
using testing::TDialogSample;
using testing::TFormOther;
using testing::TFormSample;
using testing::TFrameSample;
using testing::TTempDir;

// The entries reading "falsch" sit under keys that a form would use if it walked its frame or
// owned dialog as its own parts, so either text showing up reveals a wrong key. The entry for
// lblInner must stay unused as well.
const char* kGerman =
    "_meta.locale = \"de\";\n"
    "Forms.FormSample = \"Beispiel\";\n"
    "Globals.btnOK = \"Gut\";\n"
    "Forms.FormSample.lblInner = \"Innen\";\n"
    "Forms.FormSample.btnPanel = \"Tafelknopf\";\n"
    "Forms.FormSample.btnPanel.Hint = \"Tipp\";\n"
    "Frames.FrameSample.btnF = \"Rahmenknopf\";\n"
    "Forms.FormSample.FrameSample.btnF = \"falsch\";\n"
    "Forms.FormSample.DialogSample.btnD = \"falsch\";\n"
    "Forms.DialogSample.btnD = \"Dialogknopf\";\n"
    "DataModules.DataSample.actX = \"Aktion X\";\n"
    "DataModules.DataSample.actX.Hint = \"Tu es\";\n";

// Few texts are given, so that the check mode meets controls with and without an English entry.
const char* kEnglish =
    "_meta.locale = \"en\";\n"
    "Forms.FormSample = \"Sample window\";\n"
    "Forms.FormSample.btnPanel = \"Panel button (en)\";\n";

// Records the top-level objects the walk reaches, in order, and accepts
// nothing (asked first, through the collection of every named component).
class TWalkRecorder : public TLocalizationHandler {
 public:
  using TLocalizationHandler::TLocalizationHandler;
  // A function-local static gives the registered handler and the tests one common list, without
  // access to the handler object.
  static std::vector<std::string>& Walked() {
    static std::vector<std::string> walked;
    return walked;
  }
  bool AddProperties(TComponent& aBase, TLocalizationProperties&) override {
    // The cast gives null for buttons, labels and other objects that are not top-level, so these
    // are passed over.
    if (auto* topLevel = dynamic_cast<TTopLevelComponent*>(ComponentObject(aBase)))
      Walked().push_back(topLevel->ComponentName());
    // False leaves the object to the handlers asked later, so recording does not alter the
    // reports.
    return false;
  }
};

class FormLocalization : public ::testing::Test {
 protected:
  // The files must be written before the manager loads the directory. This is kept apart from
  // SetUp because the collecting test needs a manager that has loaded nothing.
  void Load(bool aWithEnglish = false, bool aCheckMode = false) {
    fDir.Write("lang.de", kGerman);
    if (aWithEnglish) fDir.Write("lang.en", kEnglish);
    if (aCheckMode) fDir.Write("lang.check", "_meta.locale = \"[--]\";\n");
    LanguageManager()->Load(fDir.Path());
  }
  void SetUp() override {
    InstallQtLocalization();
    TLocalizationHandlers::AddHandler<TWalkRecorder>(100);
  }
  TTempDir fDir;
};

std::string Text(const QAbstractButton* aButton) { return aButton->text().toStdString(); }

TEST_F(FormLocalization, AGermanPassTranslatesWhatTheOwnersReachUnderTheirKeys) {
  Load();
  std::unique_ptr<TFormSample> form(CreateForm<TFormSample>(nullptr));
  std::unique_ptr<TFormOther> other(CreateForm<TFormOther>(nullptr));
  // The form owns this dialog, so a plain pointer is kept and the dialog goes with its owner.
  auto* dialog = CreateForm<TDialogSample>(form.get(), form.get());
  std::unique_ptr<TDataSample> data(CreateForm<TDataSample>(nullptr));
  EXPECT_TRUE(form->Created);
  EXPECT_EQ(form->windowTitle().toStdString(), "Sample");  // English, as designed

  // With false the change is complete when the call returns, so the texts can be checked at once.
  EXPECT_TRUE(LanguageManager()->TrySetLang("de", false));
  EXPECT_EQ(form->windowTitle().toStdString(), "Beispiel");
  EXPECT_EQ(Text(form->btnOK), "Gut");                        // Globals.btnOK
  EXPECT_EQ(form->lblInner->text().toStdString(), "Inner");  // owner unnamed
  EXPECT_EQ(Text(form->btnPanel), "Tafelknopf");              // owner is the form
  EXPECT_EQ(form->btnPanel->toolTip().toStdString(), "Tipp");
  EXPECT_EQ(Text(form->Frame->btnF), "Rahmenknopf");
  EXPECT_EQ(Text(other->Frame->btnF), "Rahmenknopf");
  EXPECT_EQ(Text(dialog->btnD), "Dialogknopf");
  EXPECT_EQ(data->actX->text().toStdString(), "Aktion X");
  EXPECT_EQ(data->actX->toolTip().toStdString(), "Tu es");
  // The owned dialog is walked under its own key only.
  TTranslationRepository& repo = LanguageManager()->Collector();
  // The collector holds an element for a key that was walked, so a null result shows that no walk
  // used that key.
  EXPECT_NE(repo.FindElement("Forms.DialogSample.btnD"), nullptr);
  EXPECT_EQ(repo.FindElement("Forms.FormSample.DialogSample.btnD"), nullptr);
  EXPECT_EQ(repo.FindElement("Forms.FormSample.FrameSample.btnF"), nullptr);
  EXPECT_NE(repo.FindElement("Frames.FrameSample.btnF"), nullptr);
}

TEST_F(FormLocalization, APassWalksFormsInCreationOrderThenDataModulesThenTellsTheSubscribers) {
  Load();
  // The data module is created first on purpose: it leads the list of creation walks but comes
  // last in the pass, after every form.
  std::unique_ptr<TDataSample> data(CreateForm<TDataSample>(nullptr));
  std::unique_ptr<TFormSample> form(CreateForm<TFormSample>(nullptr));
  auto* doomed = CreateForm<TFormOther>(nullptr);
  std::unique_ptr<TDialogSample> dialog(CreateForm<TDialogSample>(nullptr));
  // Each was walked once at its creation; a frame before its form.
  EXPECT_EQ(TWalkRecorder::Walked(),
            (std::vector<std::string>{"DataSample", "FrameSample", "FormSample", "FrameSample", "FormOther",
                                      "DialogSample"}));
  delete doomed;
  // A data module leaves the list of localized objects as forms do, so that
  // a later one at the same address is not taken for it.
  auto* doomedData = CreateForm<TDataSample>(nullptr);
  // The address is taken while the object lives and as the base type, because converting to a base
  // can shift the pointer and a later comparison would then miss it.
  const void* doomedAddress = static_cast<TTopLevelComponent*>(doomedData);
  delete doomedData;
  const auto& localized = LanguageManager()->MainControls();
  EXPECT_EQ(std::count(localized.begin(), localized.end(), doomedAddress), 0);
  // The creations have already filled the list, so it is emptied to leave only what the pass
  // itself visits.
  TWalkRecorder::Walked().clear();
  LanguageChanges().clear();

  LanguageManager()->TrySetLang("de", false);
  // In a pass the frame follows its form, the reverse of the order at creation. FormOther is
  // absent because it was deleted before.
  EXPECT_EQ(TWalkRecorder::Walked(),
            (std::vector<std::string>{"FormSample", "FrameSample", "DialogSample", "DataSample"}));
  EXPECT_EQ(LanguageChanges(), (std::vector<std::string>{"FrameSample:de", "FormSample:de"}));

  // A later form is translated at its creation.
  std::unique_ptr<TFormSample> later(CreateForm<TFormSample>(nullptr));
  // No further change of language is made: the walk at creation applies the current German texts.
  EXPECT_EQ(later->windowTitle().toStdString(), "Beispiel");
  EXPECT_EQ(Text(later->Frame->btnF), "Rahmenknopf");
}

TEST_F(FormLocalization, TheCheckModeBracketsEnglishTextsAndLeavesTheRest) {
  Load(/*aWithEnglish=*/true, /*aCheckMode=*/true);
  std::unique_ptr<TFormSample> form(CreateForm<TFormSample>(nullptr));
  // The file of the check language holds nothing but its locale, so the bracketed texts come from
  // the English file. Controls without an entry there keep their designed text, without brackets.
  EXPECT_TRUE(LanguageManager()->TrySetLang("[--]", false));
  EXPECT_EQ(form->windowTitle().toStdString(), "[Sample window]");
  EXPECT_EQ(Text(form->btnPanel), "[Panel button (en)]");
  EXPECT_EQ(Text(form->btnOK), "OK");  // no English entry
  EXPECT_EQ(Text(form->Frame->btnF), "Frame button");
}

TEST_F(FormLocalization, EnglishWithoutAnEnglishFileChangesNothing) {
  Load();
  std::unique_ptr<TFormSample> form(CreateForm<TFormSample>(nullptr));
  // No English file was written, so the texts set in the design remain.
  LanguageManager()->TrySetLang("en", false);
  EXPECT_EQ(form->windowTitle().toStdString(), "Sample");
  EXPECT_EQ(Text(form->btnOK), "OK");
  EXPECT_EQ(Text(form->btnPanel), "Panel button");
}

TEST_F(FormLocalization, AnAsynchronousChangeWaitsForTheMainThreadsQueue) {
  Load();
  std::unique_ptr<TFormSample> form(CreateForm<TFormSample>(nullptr));
  LanguageChanges().clear();
  // True comes back before anything has changed; the title and the list of changes show that the
  // pass is still waiting.
  EXPECT_TRUE(LanguageManager()->TrySetLang("de", true));
  EXPECT_EQ(form->windowTitle().toStdString(), "Sample");
  EXPECT_TRUE(LanguageChanges().empty());
  // Queued work runs only when this thread calls CheckSynchronize. The limit of 500 rounds turns a
  // change that never arrives into a failed check instead of an endless loop.
  for (int i = 0; i < 500 && form->windowTitle() == "Sample"; ++i) CheckSynchronize(10);
  EXPECT_EQ(form->windowTitle().toStdString(), "Beispiel");
  EXPECT_EQ(LanguageChanges(), (std::vector<std::string>{"FrameSample:de", "FormSample:de"}));
}

TEST_F(FormLocalization, CollectingBeforeLoadingRecordsTheTextsAndChangesNone) {
  std::unique_ptr<TFormSample> form(CreateForm<TFormSample>(nullptr));
  // Nothing has been loaded, so this walk can only record. The form already exists and is walked a
  // second time here.
  LanguageManager()->InitCollect("src", "dst");
  EXPECT_EQ(form->windowTitle().toStdString(), "Sample");
  EXPECT_EQ(Text(form->btnOK), "OK");
  TTranslationRepository& repo = LanguageManager()->Collector();
  // Collecting files the button under its form's key, although the German pass finds its text
  // under Globals.btnOK.
  const TTranslationElement* ok = repo.FindElement("Forms.FormSample.btnOK");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->Properties().FindByName("Text")->Text(), "OK");
  EXPECT_EQ(ok->Width(), 75);
  EXPECT_EQ(ok->Height(), 25);
  EXPECT_EQ(ok->Touched(), 2);  // at the creation and again
  EXPECT_NE(repo.FindElement("Forms.FormSample"), nullptr);
  EXPECT_EQ(repo.FindElement("Forms.FormSample.btnDots"), nullptr);  // "..." without hint
  // The owner of this label has no name, so no key can be formed for it, which is also why the
  // German pass leaves it alone.
  EXPECT_EQ(repo.FindElement("Forms.FormSample.lblInner"), nullptr);
}

TEST_F(FormLocalization, AModalFormAnswersCancelToEscAndEnterPressesOnlyItsDefaultButton) {
  std::unique_ptr<TDialogSample> dialog(CreateForm<TDialogSample>(nullptr));
  auto* other = new QPushButton("Other", dialog.get());
  QObject::connect(dialog->btnD, &QPushButton::clicked, [&dialog] { dialog->done(mrYes); });
  QObject::connect(other, &QPushButton::clicked, [&dialog] { dialog->done(mrNo); });
  // Each button ends the dialog with its own result, so mrYes after Enter proves that the default
  // button was pressed and not the one that received the key.
  dialog->btnD->setDefault(true);
  for (const auto& [key, result] : std::vector<std::pair<Qt::Key, int>>{{Qt::Key_Escape, mrCancel},
                                                                         {Qt::Key_Return, mrYes}}) {
    // The key goes to the other button, as if it had the focus.
    QTimer::singleShot(0, [other, key = key] {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(other, &press);
    });
    // ShowModal returns only when the dialog is done, so the timer is armed before it and fires
    // inside its event loop.
    EXPECT_EQ(dialog->ShowModal(), result);
    // In Qt an auto-default button answers Enter itself. With that switched off, the key passes on
    // to the dialog, which presses its default button.
    EXPECT_FALSE(other->autoDefault());
  }
}

// A form whose creation hook raises is deleted, and its frame with it: the
// next pass reaches neither.
class TFormFailing : public TOVBaseForm {
 public:
  // The frame is made in the constructor, before the creation hook raises, so there is a live
  // frame to clean up as well.
  TFormFailing() { Frame = CreateFrame<TFrameSample>(this, this); }
  TFrameSample* Frame = nullptr;

 protected:
  void DoCreate() override { throw std::runtime_error("creation failed"); }
};

TEST_F(FormLocalization, AFormWhoseCreationRaisesIsDeletedAndForgotten) {
  Load();
  EXPECT_THROW(CreateForm<TFormFailing>(nullptr), std::runtime_error);
  EXPECT_TRUE(LiveForms().empty());
  LanguageChanges().clear();
  LanguageManager()->TrySetLang("de", false);
  // A frame left behind would still be told of the change and add an entry here, so the empty list
  // covers the frame and not just the form.
  EXPECT_TRUE(LanguageChanges().empty());
  EXPECT_TRUE(LanguageManager()->MainControls().empty());
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
