/*
 * Runs the handlers for Qt controls on real widgets in both directions: applying a translation
 * entry to an object, and reporting which of its properties can be translated. Apply and Report
 * wrap the object in a TQtComponent and go through the shared handler list, so each test also
 * covers the choice of the handler. A true result means that a handler accepted the object, not
 * that anything changed. Several cases therefore check the widget or the reported set as well as
 * the result.
 */
#include "translation/qt/control_handlers.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "translation/qt/components.h"
#include "translation/qt/form_localization.h"

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

class ControlHandlers : public ::testing::Test {
 protected:
  // Apply and Report find handlers only in the shared list, so the Qt handlers must be registered
  // before a test body runs.
  void SetUp() override { InstallQtLocalization(); }
};

// Gives true even when the accepting handler leaves the object as it was, as with a separator or a
// hidden header.
bool Apply(QObject* aObject, const TDetailedTranslationItem& aEntry) {
  TQtComponent component(aObject);
  return TLocalizationHandlers::SetProperties(component, aEntry);
}

// Adds to aProperties rather than returning a new set, so the tests pass a fresh one for each
// object.
bool Report(QObject* aObject, TLocalizationProperties& aProperties) {
  TQtComponent component(aObject);
  return TLocalizationHandlers::AddProperties(component, aProperties);
}

TDetailedTranslationItem Entry(const std::string& aText, const std::string& aHint) {
  TDetailedTranslationItem entry("Forms.X.ctl");
  entry.AddText(aText);
  entry.AddHint(aHint);
  return entry;
}

// The number in each text is its position, so a check for "item2" at index 2 also proves that the
// order was kept. A count of 0 leaves that list empty.
TDetailedTranslationItem Lists(int aItems, int aColumns) {
  TDetailedTranslationItem entry("Forms.X.ctl");
  for (int i = 0; i < aItems; ++i) entry.AddItem("item" + std::to_string(i));
  for (int i = 0; i < aColumns; ++i) entry.AddColumn("col" + std::to_string(i));
  return entry;
}

TEST_F(ControlHandlers, ACombosItemsAreReplacedOnlyWhenTheCountsAgreeAndKeepTheSelection) {
  TDetailedTranslationItem entry = Lists(3, 0);
  entry.AddTextPrompt("Choose");
  entry.AddHint("Pick one");
  entry.AddText("never the text");
  // Three texts meet four items, so the items stay as they are, while the prompt and the hint of
  // the same entry are still applied.
  QComboBox four;
  four.addItems({"a", "b", "c", "d"});
  EXPECT_TRUE(Apply(&four, entry));
  EXPECT_EQ(four.itemText(0).toStdString(), "a");
  EXPECT_EQ(four.placeholderText().toStdString(), "Choose");
  EXPECT_EQ(four.toolTip().toStdString(), "Pick one");

  // -1 is a combo box with nothing selected. Replacing the items must neither select one nor emit
  // activated, which Qt reserves for a choice made by the user.
  for (int selected : {2, -1}) {
    QComboBox three;
    three.addItems({"a", "b", "c"});
    three.setCurrentIndex(selected);
    int activations = 0;
    QObject::connect(&three, &QComboBox::activated, [&activations] { ++activations; });
    EXPECT_TRUE(Apply(&three, entry));
    EXPECT_EQ(three.itemText(2).toStdString(), "item2");
    EXPECT_EQ(three.currentIndex(), selected);
    EXPECT_EQ(activations, 0);
  }

  TLocalizationProperties reported;
  EXPECT_TRUE(Report(&four, reported));
  EXPECT_EQ(reported.Items().Count(), 4);
  EXPECT_EQ(reported.TextPrompt(), "Choose");
  EXPECT_FALSE(reported.Found().Contains(TItemPropertyType::Text));
}

TEST_F(ControlHandlers, ButtonsReportTheirCaptionFromWidthTwentyThreeAndCheckBoxesWithoutTheBox) {
  // The two widths lie on either side of the limit. Below it the caption is left out, but size and
  // hint are still reported.
  for (const auto& [width, reportsText] : std::vector<std::pair<int, bool>>{{22, false}, {23, true}}) {
    QPushButton button("&Go");
    button.setToolTip("Start");
    button.resize(width, 25);
    TLocalizationProperties p;
    EXPECT_TRUE(Report(&button, p));
    EXPECT_EQ(p.Found().Contains(TItemPropertyType::Text), reportsText) << width;
    EXPECT_EQ(p.Width(), width);
    EXPECT_EQ(p.Hint(), "Start");
  }
  QCheckBox check("Remember");
  check.resize(100, 20);
  TLocalizationProperties p;
  EXPECT_TRUE(Report(&check, p));
  // The width is reported 18 less than the widget's 100, leaving the room for the caption, while
  // the height is passed on unchanged.
  EXPECT_EQ(p.Width(), 82);
  EXPECT_EQ(p.Height(), 20);
  EXPECT_EQ(p.Text(), "Remember");
}

TEST_F(ControlHandlers, AToolButtonReportsOnlyWhatItsActionDoesNotSupply) {
  TAction action("&Open");
  action.setToolTip("Open a file");
  QToolButton linked;
  // Qt copies the action's text and tool tip to the button, so the button has both although
  // neither was set on it. The report has to compare them with the action's to leave them out.
  linked.setDefaultAction(&action);
  linked.resize(80, 24);
  TLocalizationProperties p;
  EXPECT_TRUE(Report(&linked, p));
  EXPECT_TRUE(p.Found().Contains(TItemPropertyType::Size));
  EXPECT_FALSE(p.Found().Contains(TItemPropertyType::Text));
  EXPECT_FALSE(p.Found().Contains(TItemPropertyType::Hint));

  // This tip differs from the action's and so belongs to the button, which makes it worth
  // reporting.
  linked.setToolTip("Own tip");
  TLocalizationProperties own;
  Report(&linked, own);
  EXPECT_EQ(own.Hint(), "Own tip");

  // In a toolbar a tool button is the toolbar's view of an action.
  QToolBar bar;
  auto* inBar = new QToolButton(&bar);
  TLocalizationProperties none;
  EXPECT_FALSE(Report(inBar, none));

  // Only the action is translated; the linked button follows through Qt, and its icon text drops
  // the "&" of the mnemonic.
  EXPECT_TRUE(Apply(&action, Entry("&Öffnen", "Eine Datei öffnen")));
  EXPECT_EQ(linked.text().toStdString(), "Öffnen");  // a tool button shows the icon text
  TLocalizationProperties actionReport;
  EXPECT_TRUE(Report(&action, actionReport));
  EXPECT_EQ(actionReport.Text(), "&Öffnen");
  EXPECT_EQ(actionReport.Hint(), "Eine Datei öffnen");
}

TEST_F(ControlHandlers, MenusSeparatorsAndPlainActions) {
  QAction separator;
  separator.setSeparator(true);
  TLocalizationProperties p;
  EXPECT_TRUE(Report(&separator, p));
  EXPECT_TRUE(p.Found().Empty());
  // The separator is accepted, so the call gives true, but neither text of the entry may reach it.
  EXPECT_TRUE(Apply(&separator, Entry("never", "never")));
  EXPECT_TRUE(separator.text().isEmpty());

  QAction item("&Save...");
  TLocalizationProperties itemReport;
  EXPECT_TRUE(Report(&item, itemReport));
  EXPECT_EQ(itemReport.Text(), "&Save...");
  EXPECT_FALSE(itemReport.Found().Contains(TItemPropertyType::Hint));  // Qt's stand-in tooltip

  QMenu menu("&File");
  // A menu's hint goes to the tool tip of its menu action, not to the menu widget.
  EXPECT_TRUE(Apply(&menu, Entry("&Datei", "Dateien")));
  EXPECT_EQ(menu.title().toStdString(), "&Datei");
  EXPECT_EQ(menu.menuAction()->toolTip().toStdString(), "Dateien");
}

TEST_F(ControlHandlers, HeaderColumnsOfATableTakeFewerTextsATreeWidgetOnlyExactlyAsMany) {
  // No header texts are set, so the model answers with section numbers counted from 1. Column 3
  // still reading "4" shows that the three texts stopped after column 2.
  QStandardItemModel model(2, 5);
  QTableView table;
  table.setModel(&model);
  const TDetailedTranslationItem three = Lists(0, 3);
  EXPECT_TRUE(Apply(&table, three));
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString().toStdString(), "col2");
  EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString().toStdString(), "4");
  TLocalizationProperties p;
  EXPECT_TRUE(Report(&table, p));
  EXPECT_EQ(p.Columns().Count(), 5);

  QTreeView hiddenHeader;
  QStandardItemModel model2(1, 5);
  hiddenHeader.setModel(&model2);
  // A hidden header is not translated although the view itself is accepted.
  hiddenHeader.setHeaderHidden(true);
  EXPECT_TRUE(Apply(&hiddenHeader, three));
  EXPECT_NE(model2.headerData(0, Qt::Horizontal).toString().toStdString(), "col0");

  QTreeWidget tree;
  tree.setColumnCount(5);
  tree.setHeaderLabels({"a", "b", "c", "d", "e"});
  for (const char* text : {"x", "y"}) new QTreeWidgetItem(&tree, QStringList{text});
  // Three texts for five columns change none of them, unlike in the table above. With five columns
  // and two items the counts agree, and both lists are applied.
  EXPECT_TRUE(Apply(&tree, three));
  EXPECT_EQ(tree.headerItem()->text(0).toStdString(), "a");
  EXPECT_TRUE(Apply(&tree, Lists(2, 5)));
  EXPECT_EQ(tree.headerItem()->text(4).toStdString(), "col4");
  EXPECT_EQ(tree.topLevelItem(1)->text(0).toStdString(), "item1");
  TLocalizationProperties treeReport;
  Report(&tree, treeReport);
  EXPECT_EQ(treeReport.Columns().Count(), 5);
  EXPECT_EQ(treeReport.Items().Count(), 2);
}

TEST_F(ControlHandlers, RadioGroupsTabPagesLabelsAndBrowsers) {
  TRadioGroup group("Mode");
  for (const char* text : {"One", "Two"}) group.AddItem(text);
  // The selected index has to survive the replacement of the item texts.
  group.SetItemIndex(1);
  TDetailedTranslationItem entry = Lists(2, 0);
  entry.AddText("Modus");
  EXPECT_TRUE(Apply(&group, entry));
  EXPECT_EQ(group.title().toStdString(), "Modus");
  EXPECT_EQ(group.Items(), (QStringList{"item0", "item1"}));
  EXPECT_EQ(group.ItemIndex(), 1);

  QTabWidget tabs;
  // The caption of a page belongs to the tab widget, so an entry applied to the page has to reach
  // the tab that shows it.
  auto* page = new QWidget;
  tabs.addTab(page, "General");
  EXPECT_TRUE(Apply(page, Entry("Allgemein", "Alles")));
  EXPECT_EQ(tabs.tabText(0).toStdString(), "Allgemein");
  EXPECT_EQ(tabs.tabToolTip(0).toStdString(), "Alles");

  QLabel free("Free");
  QLabel fixed("Fixed");
  fixed.setWordWrap(true);
  // The fixed size is what makes this label's size reportable; the label without one reports none.
  fixed.setFixedSize(120, 40);
  TLocalizationProperties freeReport, fixedReport;
  Report(&free, freeReport);
  Report(&fixed, fixedReport);
  EXPECT_FALSE(freeReport.Found().Contains(TItemPropertyType::Size));
  EXPECT_EQ(fixedReport.Width(), 120);
  EXPECT_TRUE(fixedReport.Found().Contains(TItemPropertyType::WordWrap));

  QTextBrowser browser;
  TLocalizationProperties browserReport;
  // No handler accepts a text browser, so the result is false rather than an empty report.
  EXPECT_FALSE(Report(&browser, browserReport));
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
