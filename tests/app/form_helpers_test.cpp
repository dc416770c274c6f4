/*
 * Checks the helpers that forms share for scaling, centring, tab visibility and icon lists, and
 * the resource module that supplies text styles. The tests build small widgets and read their
 * properties back without showing them. The resource module is reachable through a global accessor
 * from its creation until its deletion, so its test deletes it and checks that the accessor is
 * null again.
 */
#include "app/controls/form_helpers.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

namespace quillane {
namespace {
namespace QUILLANE_UNITY_ID {

TEST(FormHelpers, ScalingAndCentring) {
  EXPECT_EQ(ScaleBy96(300, 120), 375);
  EXPECT_EQ(ScaleBy96(3, 144), 5);  // 4.5 rounds away from zero
  QFont pixelFont("DejaVu Sans");
  pixelFont.setPixelSize(12);
  // Pixel sizes scale with the resolution, 12 * 144 / 96 = 18, while the point size below stays at
  // 9.
  EXPECT_EQ(ScaledMessageFont(pixelFont, 144, 96).pixelSize(), 18);
  QFont pointFont("DejaVu Sans", 9);
  EXPECT_EQ(ScaledMessageFont(pointFont, 144, 96).pointSize(), 9);
  // The family is replaced even when the two resolutions are equal.
  EXPECT_EQ(ScaledMessageFont(QFont("Tahoma", 9), 96, 96).family(), "DejaVu Sans");

  QWidget control;
  control.resize(101, 20);
  CenterHorizontally(&control, 400);
  // (400 - 101) / 2 is 149.5, which rounds up to 150.
  EXPECT_EQ(control.x(), 150);
}

TEST(FormHelpers, HiddenTabsKeepTheCurrentPage) {
  QTabWidget pages;
  for (int i = 0; i < 4; ++i) pages.addTab(new QWidget, QString::number(i));
  pages.setCurrentIndex(1);
  SetAllTabsVisible(&pages, false);
  EXPECT_EQ(pages.currentIndex(), 1);
  EXPECT_TRUE(pages.tabBar()->isHidden());
  SetAllTabsVisible(&pages, true);
  EXPECT_FALSE(pages.tabBar()->isHidden());
  EXPECT_EQ(pages.currentIndex(), 1);
}

TEST(FormHelpers, ImageListsGoOnlyToControlsThatShowIcons) {
  // Declared before the form, so the lists outlive the widgets that point to them.
  TIconList old("old", 16), first("first", 24), second("second", 32);
  QWidget form;
  auto* menuBar = new QToolBar(&form);
  // The tag decides the list: the tagged toolbar gets the first one, the untagged toolbar the
  // second.
  SetControlTag(menuBar, 1);
  SetIconList(menuBar, &old);
  auto* toolbar = new QToolBar(&form);
  SetIconList(toolbar, &old);
  auto* withList = new QPushButton(&form);
  SetIconList(withList, &old);
  auto* withoutList = new QPushButton(&form);
  ApplyImageLists(&form, &first, &second);
  EXPECT_EQ(IconList(menuBar), &first);
  EXPECT_EQ(IconList(toolbar), &second);
  EXPECT_EQ(IconList(withList), &first);
  EXPECT_EQ(IconList(withoutList), nullptr);
  // The toolbar's icon size follows its new list.
  EXPECT_EQ(toolbar->iconSize(), QSize(32, 32));

  ApplyButtonImages(&form, &second);
  EXPECT_EQ(IconList(withList), &second);
  EXPECT_EQ(IconList(withoutList), nullptr);
}

TEST(FormHelpers, ResourceModuleStylesTakeTheMessageFontFamily) {
  TResourceModule* module = CreateForm<TResourceModule>(nullptr);
  EXPECT_EQ(ResourceModule(), module);
  EXPECT_EQ(module->HoverColor(), QColor(221, 105, 0));
  const QString family = MessageFont(96).family();
  for (int i = 0; i < TResourceModule::kStyleCount; ++i)
    EXPECT_EQ(module->TextStyle(i).fontFamilies().toStringList(), QStringList{family}) << i;
  EXPECT_TRUE(module->TextStyle(4).fontUnderline());
  EXPECT_EQ(module->TextStyle(2).foreground().color(), QColor(0, 0, 128));
  delete module;
  EXPECT_EQ(ResourceModule(), nullptr);
}

}  // namespace QUILLANE_UNITY_ID
}  // namespace
}  // namespace quillane
