// Every window of the program against the conventions of a Linux desktop:
// each label whose caption holds a mnemonic has a buddy (so the mnemonic
// is drawn as an underline and Alt+letter reaches the control), and no text
// the user can see names Windows. The private preview face stays out of the
// font lists.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QTabWidget>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/controls/rich_view_dialog.h"
#include "app/dialogs/about_dialog.h"
#include "app/dialogs/adjust_metrics_form.h"
#include "app/dialogs/font_setup_form.h"
#include "app/dialogs/generate_outlines_form.h"
#include "app/dialogs/guideline_ratio_form.h"
#include "app/dialogs/naming_field_editor.h"
#include "app/dialogs/options_form.h"
#include "app/dialogs/progress_form.h"
#include "app/dialogs/template_editor_form.h"
#include "app/dialogs/welcome_dialog.h"
#include "app/dialogs/wide_warning_form.h"
#include "app/main/preview_font.h"
#include "app/support/main_form_fixture.h"
#include "app/update/update_form.h"
#include "font/container/font_container.h"
#include "font/files/test_font.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

// A '&' that Qt reads as a mnemonic: followed by a letter or digit, not a
// doubled "&&".
bool HoldsMnemonic(const QString& aText) {
  for (qsizetype i = 0; i + 1 < aText.size(); ++i) {
    if (aText[i] != '&') continue;
    if (aText[i + 1] == '&') {
      ++i;
      continue;
    }
    if (aText[i + 1].isLetterOrNumber()) return true;
  }
  return false;
}

bool IsRichLabel(const QLabel* aLabel) {
  return aLabel->textFormat() == Qt::RichText ||
         (aLabel->textFormat() == Qt::AutoText && Qt::mightBeRichText(aLabel->text()));
}

// Every text of aWindow a user can read.
std::vector<QString> VisibleTexts(QWidget* aWindow) {
  std::vector<QString> texts{aWindow->windowTitle()};
  for (QWidget* widget : aWindow->findChildren<QWidget*>()) {
    if (!widget->toolTip().isEmpty()) texts.push_back(widget->toolTip());
    if (auto* label = qobject_cast<QLabel*>(widget)) texts.push_back(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts.push_back(button->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) texts.push_back(group->title());
    if (auto* combo = qobject_cast<QComboBox*>(widget))
      for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i));
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
      for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i));
  }
  for (QAction* action : aWindow->findChildren<QAction*>()) texts.push_back(action->text());
  return texts;
}

class FormConventions : public testing::TMainFormFixture {
 protected:
  // The program's windows, made as the program makes them.
  std::vector<std::pair<std::string, std::function<QWidget*()>>> Windows() {
    return {
        {"MainForm", [this] { return static_cast<QWidget*>(fForm.get()); }},
        {"Options", [this] { return Keep(CreateForm<TOptionsForm>(nullptr)); }},
        {"TemplateEditor", [this] { return Keep(CreateForm<TTemplateEditorForm>(nullptr)); }},
        {"GuidelineRatio", [this] { return Keep(CreateForm<TGuidelineRatioForm>(nullptr)); }},
        {"FontSetup", [this] { return Keep(CreateForm<TFontGenerateSetupForm>(nullptr)); }},
        {"NamingFieldEditor", [this] { return Keep(CreateForm<TAdvancedEditForm>(nullptr)); }},
        {"About", [this] { return Keep(CreateForm<TAboutDialog>(nullptr)); }},
        {"Welcome", [this] { return Keep(CreateForm<TWelcomeForm>(nullptr)); }},
        {"Update", [this] { return Keep(CreateForm<TUpdateFormQV>(nullptr)); }},
        {"WideWarning", [this] { return Keep(CreateForm<TWideWarningForm>(nullptr)); }},
        {"GenerateOutlines", [this] { return Keep(CreateForm<TGenerateOutlinesForm>(nullptr, nullptr, &fProgress)); }},
        {"Progress", [this] { return Keep(CreateForm<TProgressDialog>(nullptr, nullptr, &fProgress, nullptr)); }},
        {"AdjustMetrics",
         [this] {
           return Keep(CreateForm<TAdjustMetricsForm>(nullptr, nullptr, &fFont, fFont.FontMasters().DefaultMaster()));
         }},
    };
  }
  QWidget* Keep(QWidget* aWindow) {
    fWindows.emplace_back(aWindow);
    return aWindow;
  }
  void TearDown() override {
    fWindows.clear();
    testing::TMainFormFixture::TearDown();
  }

  TApplicationProgress fProgress;
  TFontContainer fFont;
  std::vector<std::unique_ptr<QWidget>> fWindows;
};

TEST_F(FormConventions, EveryLabelWithAMnemonicHasABuddy) {
  fFont.Init(false, 0);
  int mnemonics = 0;
  for (const auto& [name, make] : Windows()) {
    QWidget* window = make();
    ASSERT_NE(window, nullptr) << name;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (IsRichLabel(label) || !HoldsMnemonic(label->text())) continue;
      ++mnemonics;
      EXPECT_NE(label->buddy(), nullptr) << name << ": " << label->objectName().toStdString() << " \""
                                         << label->text().toStdString() << "\"";
    }
  }
  EXPECT_GT(mnemonics, 20);

  // The Options labels keep their captions and reach their controls.
  std::unique_ptr<TOptionsForm> options(CreateForm<TOptionsForm>(nullptr));
  struct TCase {
    const char* Label;
    const char* Caption;
    QWidget* Control;
  };
  for (const TCase& c : {TCase{"lblMeasurementUnits", "&Measurement units", options->cbMeasurementUnits},
                         {"lblTemplateCaptions", "&Code-point format", options->cbTemplateCaptions},
                         {"lblFontScale", "&Scale", options->edFontScale},
                         {"lblLanguage", "&Language", options->cbLanguage},
                         {"lblHeaderFont", "&Font", options->cbSamples},
                         {"lblTemplateTitle", "&Title", options->edTemplateTitle},
                         {"lblTemplateSubtitle", "&Subtitle", options->edTemplateSubtitle},
                         {"lblTemplateLogo", "&Logo", options->btnTemplateLogoLoad},
                         {"lblFontEmbedding", "E&mbedding Lic. Rights", options->cbFontEmbedding},
                         {"lblUpdateInterval", "&Check for updates", options->cbUpdateInterval}}) {
    auto* label = options->findChild<QLabel*>(c.Label);
    ASSERT_NE(label, nullptr) << c.Label;
    EXPECT_EQ(label->text().toStdString(), c.Caption);
    EXPECT_EQ(label->buddy(), c.Control) << c.Label;
  }
}

TEST_F(FormConventions, NoVisibleTextNamesWindows) {
  fFont.Init(false, 0);
  for (const auto& [name, make] : Windows()) {
    QWidget* window = make();
    for (QString text : VisibleTexts(window)) {
      // The file format keeps its name.
      text.remove(QStringLiteral("Windows Bitmap"));
      EXPECT_FALSE(text.contains(QStringLiteral("Windows"))) << name << ": " << text.toStdString();
    }
  }
  std::unique_ptr<TAboutDialog> about(CreateForm<TAboutDialog>(nullptr));
  about->show();
  EXPECT_EQ(about->lblMemAvailable->text().toStdString(),
            "Physical memory available to " + AboutSystemName() + ":");
  EXPECT_EQ(AboutSystemName(), "Linux");
}

TEST_F(FormConventions, ThePreviewFaceIsNoFontTheUserPicks) {
  // The preview face of a generated font, registered as the font step does.
  fForm->fFontContainer = std::make_unique<TFontContainer>();
  test_font::MakeTestFont(*fForm->fFontContainer);
  fForm->RefreshFontPreview();
  ASSERT_TRUE(fForm->FontPreview.Active);
  const std::string family = fForm->FontPreview.Family;
  ASSERT_TRUE(QFontDatabase::families().contains(QString::fromStdString(family)));
  std::unique_ptr<TOptionsForm> options(CreateForm<TOptionsForm>(nullptr));
  options->Initialize();
  QStringList listed;
  for (int i = 0; i < options->cbSamples->count(); ++i) listed << options->cbSamples->itemText(i);
  EXPECT_FALSE(listed.contains(QString::fromStdString(family)));
  // The installed families are there.
  EXPECT_TRUE(listed.contains(QStringLiteral("DejaVu Sans")));
  const std::vector<std::string> families = UserFontFamilies();
  EXPECT_EQ(std::find(families.begin(), families.end(), family), families.end());
  fForm->ClearGeneratedFont();
}

// Run by the entries of tests/CMakeLists.txt that give the off-screen
// platform a 1366 x 768 screen, or a 1600 x 1000 one at 200 %: every window
// can be as small as the screen, shows every push button's whole label at
// that size, and opens inside the screen.
TEST_F(FormConventions, EveryWindowFitsASmallOrMagnifiedScreen) {
  if (std::getenv("QUILLANE_SMALL_SCREEN") == nullptr) GTEST_SKIP() << "needs the small screens";
  fFont.Init(false, 0);
  SetMonitorAreaSource({});
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The window manager's title bar comes on top.
  const QSize room = area.size() - QSize(0, kAssumedDecoration.top());
  for (const auto& [name, make] : Windows()) {
    QWidget* window = make();
    ASSERT_NE(window, nullptr) << name;
    window->ensurePolished();
    if (window->layout() != nullptr) window->layout()->activate();
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    EXPECT_LE(minimum.width(), room.width()) << name;
    EXPECT_LE(minimum.height(), room.height()) << name;
    // At its smallest, no label is cut.
    window->resize(minimum);
    window->show();
    QApplication::processEvents();
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      if (!button->isVisibleTo(window)) continue;
      const int text = button->fontMetrics().horizontalAdvance(button->text().remove('&'));
      EXPECT_GE(button->width(), text) << name << ": " << button->objectName().toStdString();
    }
    window->hide();
    // Opened at its own size, it lies inside the screen.
    if (window == fForm.get()) ResetFormPosition(window);
    else window->resize(window->sizeHint().expandedTo(QSize(2000, 1400)));
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(window->geometry())) << name << ": " << window->geometry().x() << ","
                                                   << window->geometry().y() << " " << window->width() << "x"
                                                   << window->height();
    window->hide();
    // The generation dialog began the progress as it showed.
    if (fProgress.InProgress()) fProgress.EndProgress();
  }
}

// On the same screens every page of rich text under a banner (the Welcome)
// shows its whole text, or a scroll bar that reaches its last line: none is
// cut off at the window's edge with nothing to scroll.
TEST_F(FormConventions, EveryRichTextReadsToItsEndOnASmallOrMagnifiedScreen) {
  if (std::getenv("QUILLANE_SMALL_SCREEN") == nullptr) GTEST_SKIP() << "needs the small screens";
  fFont.Init(false, 0);
  SetMonitorAreaSource({});
  int pages = 0;
  for (const auto& [name, make] : Windows()) {
    QWidget* made = make();
    auto* dialog = qobject_cast<TRichViewDialog*>(made);
    if (dialog == nullptr) continue;
    ++pages;
    dialog->show();
    QApplication::processEvents();
    TRichTextView* view = dialog->rvContent;
    const int text = qCeil(view->document()->size().height());
    const int shown = view->viewport()->height();
    QScrollBar* bar = view->verticalScrollBar();
    const bool scrolls = bar->isVisible() && bar->maximum() + shown >= text;
    EXPECT_TRUE(text <= shown || scrolls) << name << ": " << text << " pixels of text in " << shown << ", scroll bar "
                                          << (bar->isVisible() ? "to " + std::to_string(bar->maximum()) : "hidden");
    EXPECT_LE(dialog->frameGeometry().bottom(), dialog->screen()->availableGeometry().bottom()) << name;
    dialog->hide();
  }
  EXPECT_GE(pages, 1);
}

// On the same screens the main window, opened at its own place, shows the
// three steps of the step bar whole, without scrolling.
TEST_F(FormConventions, TheStepBarShowsEveryStepOnASmallOrMagnifiedScreen) {
  if (std::getenv("QUILLANE_SMALL_SCREEN") == nullptr) GTEST_SKIP() << "needs the small screens";
  SetMonitorAreaSource({});
  ResetFormPosition(fForm.get());
  fForm->show();
  QApplication::processEvents();
  auto* bar = qobject_cast<QScrollArea*>(fForm->pnlLeft->parentWidget()->parentWidget());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->verticalScrollBar()->maximum(), 0) << fForm->width() << "x" << fForm->height();
  const QRect shown = bar->viewport()->rect();
  for (TAction* step : {fForm->btnProjectEmptyTemplate, fForm->btnProjectCompletedTemplate, fForm->btnProjectFont}) {
    QWidget* button = fForm->tbSteps->widgetForAction(step);
    ASSERT_NE(button, nullptr);
    const QRect at(button->mapTo(bar->viewport(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(button->isVisible() && shown.contains(at))
        << step->text().toStdString() << " at " << at.y() << "+" << at.height() << " of " << shown.height();
  }
  fForm->hide();
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
