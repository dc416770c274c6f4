// The bracket markup against a recording view, and the rich-text dialog:
// its fitted height, its links and actions.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <cstdlib>
#include <stdexcept>

#include "app/controls/rich_view_dialog.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

struct TRun {
  std::string Text;
  int32_t Style;
  bool operator==(const TRun&) const = default;
};
using TParagraph = std::vector<TRun>;

class TRecordingView : public IRichTextTarget {
 public:
  void ClearContent() override { Paragraphs.clear(); }
  void AddStyledText(const std::string& aText, int32_t aStyle, bool aNewParagraph) override {
    if (aNewParagraph || Paragraphs.empty()) Paragraphs.emplace_back();
    Paragraphs.back().push_back({aText, aStyle});
  }
  void AddRule() override { Paragraphs.push_back({{"<hr>", -1}}); }
  void AddControl(QWidget* aControl) override { Controls.push_back(aControl); }
  int32_t LinkCounter() const override { return Counter; }
  void SetLinkCounter(int32_t aValue) override { Counter = aValue; }

  std::vector<TParagraph> Paragraphs;
  std::vector<QWidget*> Controls;
  int32_t Counter = 0;
};

struct TParsed {
  std::vector<TParagraph> Paragraphs;
  std::vector<std::pair<int32_t, std::string>> Links;
};

TParsed Parse(const std::string& aMarkup) {
  TRecordingView view;
  TRichUBBParser parser(&view);
  TParsed result;
  parser.OnRegisterURL = [&result](TRichUBBParser&, int32_t aId, const std::string& aURL) {
    result.Links.emplace_back(aId, aURL);
  };
  parser.LoadFromString(aMarkup);
  parser.Parse();
  result.Paragraphs = view.Paragraphs;
  return result;
}

TEST(RichMarkup, ParagraphsStylesAndDroppedText) {
  const struct {
    const char* Markup;
    std::vector<TParagraph> Expected;
  } cases[] = {
      {"[h2]Update failed[/h2][br][br]The installation",
       {{{"Update failed", 2}}, {{" ", 0}}, {{"The installation", 0}}}},
      {"one\r\ntwo", {{{"one", 0}}, {{"two", 0}}}},
      {"one\ntwo", {{{"one", 0}}, {{"two", 0}}}},
      {"[li]alpha[li]beta", {{{"\u2022 ", 0}, {"alpha", 0}}, {{"\u2022 ", 0}, {"beta", 0}}}},
      {"a[hr]b", {{{"a", 0}}, {{"<hr>", -1}}, {{"b", 0}}}},
      // Elements of other names drop their text; tag names count case.
      {"a [b]bold[/b] c", {{{"a ", 0}, {" c", 0}}}},
      {"[H2]x[/H2]y", {{{"y", 0}}}},
      {"[h1]Big[/h1]", {{{"Big", 1}}}},
      // A heading never closed keeps its text back.
      {"[h1]Title", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.Markup).Paragraphs, c.Expected) << c.Markup;
}

TEST(RichMarkup, LinksAreNumberedWhenTheyClose) {
  const TParsed parsed = Parse("[a=https://example.org]x[/a] [J=go]y[/j]");
  EXPECT_EQ(parsed.Paragraphs, (std::vector<TParagraph>{{{"x", 4}, {" ", 0}, {"y", 4}}}));
  EXPECT_EQ(parsed.Links,
            (std::vector<std::pair<int32_t, std::string>>{{0, "https://example.org"}, {1, "$go"}}));
}

TEST(RichMarkup, ControlsComeFromTheHandler) {
  TRecordingView view;
  TRichUBBParser parser(&view);
  parser.LoadFromString("x [control=btn] y");
  parser.Parse();
  EXPECT_TRUE(view.Controls.empty());
  QWidget owner;
  auto* button = new QPushButton(&owner);
  std::string asked;
  parser.OnNeedControl = [&](TRichUBBParser&, const std::string& aName) -> QWidget* {
    asked = aName;
    return button;
  };
  parser.Parse();
  EXPECT_EQ(asked, "btn");
  EXPECT_EQ(view.Controls, std::vector<QWidget*>{button});
  EXPECT_EQ(view.Paragraphs, (std::vector<TParagraph>{{{"x ", 0}, {" y", 0}}}));

  // The real view takes the control into its viewport.
  TRichTextView real;
  TRichUBBParser onView(&real);
  onView.OnNeedControl = [&](TRichUBBParser&, const std::string&) -> QWidget* { return button; };
  onView.LoadFromString("x [control=btn] y");
  onView.Parse();
  EXPECT_EQ(button->parentWidget(), real.viewport());
  EXPECT_EQ(real.toPlainText().toStdString(), "x \uFFFC y");
}

class TTestRichDialog : public TRichViewDialog {
 public:
  using TRichViewDialog::TRichViewDialog;
  std::string Text;
  bool Raise = false;
  std::vector<std::string> Opened;
  std::vector<std::string> Actions;

 protected:
  void GetContentText(std::string& aText) override {
    aText = Text;
    if (Raise) throw std::runtime_error("no text");
  }
  void OpenLink(const std::string& aTarget) override { Opened.push_back(aTarget); }
  void RunAction(const std::string& aAction) override { Actions.push_back(aAction); }
};

TEST(RichViewDialog, AShortTextShrinksToTheMinimumThenAddsTwenty) {
  std::unique_ptr<TTestRichDialog> dialog(CreateForm<TTestRichDialog>(nullptr));
  dialog->Text = "one[br]two";
  dialog->resize(560, 472);
  dialog->Render();
  EXPECT_EQ(dialog->height(), 312);
  // A raising text source still leaves the height fitted.
  dialog->resize(560, 472);
  dialog->Raise = true;
  EXPECT_THROW(dialog->Render(), std::runtime_error);
  EXPECT_EQ(dialog->height(), 312);
}

// The height a text too long for any screen ends at: grown by 10 from
// aHeight up to the screen's limit, then 20 more.
int LongTextHeight(int aHeight, const QScreen* aScreen) {
  const int limit = aScreen->geometry().height() - 100;
  while (aHeight < limit) aHeight += 10;
  return aHeight + 20;
}

// Under the two-screen configuration (QUILLANE_TWO_SCREENS set) the first
// screen is 1920 x 1080 and the second a taller one of twice the density.
TEST(RichViewDialog, ALongTextGrowsToTheScreenLimitAndRefitsOnAnotherScreen) {
  std::unique_ptr<TTestRichDialog> dialog(CreateForm<TTestRichDialog>(nullptr));
  for (int i = 0; i < 300; ++i) dialog->Text += "line " + std::to_string(i) + "[br]";
  dialog->resize(560, 472);
  dialog->Render();
  int expected = LongTextHeight(472, dialog->screen());
  EXPECT_EQ(dialog->height(), expected);
  EXPECT_FALSE(dialog->WholeTextShown());
  EXPECT_GT(dialog->rvContent->verticalScrollBar()->maximum(), 0);

  const QList<QScreen*> screens = QGuiApplication::screens();
  if (std::getenv("QUILLANE_TWO_SCREENS") != nullptr) {
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(dialog->screen()->geometry().height(), 1080);
    EXPECT_EQ(expected, 1002);  // 982 when the text first fills the screen
  }
  // A move to a screen of another density fits the height again; the
  // point-sized styles stay as they are.
  const double pointSize = dialog->rvContent->TextStyle(0).fontPointSize();
  dialog->show();
  for (QScreen* screen : screens) {
    if (screen == dialog->screen()) continue;
    dialog->windowHandle()->setScreen(screen);
    QCoreApplication::processEvents();
    expected = LongTextHeight(expected, screen);
    EXPECT_EQ(dialog->height(), expected) << screen->name().toStdString();
    EXPECT_EQ(dialog->rvContent->TextStyle(0).fontPointSize(), pointSize);
  }
}

TEST(RichViewDialog, LinksReachOpenLinkAndActionsRunAction) {
  std::unique_ptr<TTestRichDialog> dialog(CreateForm<TTestRichDialog>(nullptr));
  dialog->Text = "[j=help]Help[/j] and [a=https://example.org/x]site[/a]";
  dialog->Render();
  EXPECT_EQ(dialog->URLs(), (std::vector<std::string>{"$help", "https://example.org/x"}));
  dialog->rvContentJump(0);
  dialog->rvContentJump(1);
  dialog->rvContentJump(2);
  dialog->rvContentJump(-1);
  EXPECT_EQ(dialog->Actions, std::vector<std::string>{"help"});
  EXPECT_EQ(dialog->Opened, std::vector<std::string>{"https://example.org/x"});
  // The anchors carry the numbers the clicks report.
  emit dialog->rvContent->anchorClicked(QUrl("1"));
  EXPECT_EQ(dialog->Opened.size(), 2u);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
