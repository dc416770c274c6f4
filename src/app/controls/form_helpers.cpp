/*
 * Keeps the forms' look consistent across pixel densities and hands icon lists to the controls
 * that show them. Scaling and message fonts rest on ScreenPPI. Icon lists, tags and the
 * screen-watching mark are stored as properties on the objects themselves, so no separate table
 * has to follow their lifetime. A control must first get a list through SetIconList; the Apply
 * functions only replace lists that are already there. The resource module records itself in a
 * file-wide pointer when constructed and gets its font family later, in DoCreate.
 */
#include "app/controls/form_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QWindow>
#include <cmath>

#include "font/primitives/geometry.h"

namespace quillane {

namespace {

constexpr const char* kIconListProperty = "quillaneIconList";
constexpr const char* kTagProperty = "tag";

TResourceModule* gResourceModule = nullptr;

// A stored list marks the control as one that shows icons. Passing nullptr removes that mark too,
// so later Apply calls skip the control.
void HandIconList(QObject* aControl, TIconList* aList) {
  if (IconList(aControl) != nullptr) SetIconList(aControl, aList);
}

}  // namespace

namespace {

// The first control in aItem that takes the keyboard focus.
QWidget* FirstFocusableInLayoutItem(QLayoutItem* aItem) {
  if (aItem == nullptr) return nullptr;
  // A widget is judged by its own focus policy alone; focusable children inside a NoFocus
  // container are not looked for.
  if (QWidget* widget = aItem->widget()) return widget->focusPolicy() != Qt::NoFocus ? widget : nullptr;
  if (QLayout* layout = aItem->layout())
    for (int i = 0; i < layout->count(); ++i)
      if (QWidget* found = FirstFocusableInLayoutItem(layout->itemAt(i))) return found;
  return nullptr;
}

}  // namespace

void SetFormRowBuddies(QWidget* aForm) {
  if (aForm == nullptr) return;
  for (QFormLayout* layout : aForm->findChildren<QFormLayout*>()) {
    for (int row = 0; row < layout->rowCount(); ++row) {
      QLayoutItem* labelItem = layout->itemAt(row, QFormLayout::LabelRole);
      // The label item is null for a row whose field spans both columns.
      auto* label = labelItem != nullptr ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
      // A buddy set by the form itself is kept.
      if (label == nullptr || label->buddy() != nullptr) continue;
      if (QWidget* field = FirstFocusableInLayoutItem(layout->itemAt(row, QFormLayout::FieldRole)))
        label->setBuddy(field);
    }
  }
}

int32_t ScreenPPI(const QScreen* aScreen) {
  if (aScreen == nullptr) aScreen = QGuiApplication::primaryScreen();
  if (aScreen == nullptr) return 96;
  // At 96 logical dots and a ratio of 1.5 this gives 144.
  return static_cast<int32_t>(std::nearbyint(aScreen->logicalDotsPerInch() * aScreen->devicePixelRatio()));
}

int32_t WidgetPPI(const QWidget* aWidget) {
  // Without a widget the null screen makes ScreenPPI fall back to the primary one.
  const QScreen* screen = aWidget != nullptr ? aWidget->screen() : nullptr;
  return ScreenPPI(screen);
}

// With aPPI 144 on a 96 screen, 10 becomes 15; when both densities agree the value is unchanged.
int32_t ScaleByScreenPPI(int32_t aValue, int32_t aPPI) { return MulDivRound(aValue, aPPI, ScreenPPI()); }
int32_t ScaleBy96(int32_t aValue, int32_t aPPI) { return MulDivRound(aValue, aPPI, 96); }

QFont ScaledMessageFont(const QFont& aMessageFont, int32_t aPPI, int32_t aScreenPPI) {
  QFont font = aMessageFont;
  if (font.family() == "Tahoma") font.setFamily("DejaVu Sans");
  // pixelSize() is -1 for a font set in points. A 12-pixel font going from 96 to 144 becomes 18.
  if (font.pixelSize() > 0) font.setPixelSize(MulDivRound(font.pixelSize(), aPPI, aScreenPPI));
  return font;
}

QFont MessageFont(int32_t aPPI) {
  return ScaledMessageFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont), aPPI, ScreenPPI());
}

void SetMessageFont(QWidget* aWidget, int32_t aPPI) {
  aWidget->setFont(MessageFont(aPPI));
  QPalette palette = aWidget->palette();
  // The colour comes from the application's palette, so one set earlier on the widget is
  // overwritten.
  palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
  aWidget->setPalette(palette);
}

void ApplyMessageFont(QWidget* aForm, int32_t aPPI) {
  SetMessageFont(aForm, aPPI == 0 ? WidgetPPI(aForm) : aPPI);
  QPalette palette = aForm->palette();
  palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
  aForm->setPalette(palette);
}

// Halving separately matters for odd widths: 100 and 51 give 50 - 25 = 25, while halving the
// difference would give 24. A control wider than aWidth lands at a negative position.
void CenterHorizontally(QWidget* aControl, int32_t aWidth) {
  // Both halves rounded down, as an integer shift does.
  aControl->move((aWidth >> 1) - (aControl->width() >> 1), aControl->y());
}

void SetAllTabsVisible(QTabWidget* aPageControl, bool aVisible) {
  // Hiding every tab one by one would switch to the last page and leave an
  // empty bar: the bar itself goes.
  const int current = aPageControl->currentIndex();
  // Tabs that were hidden singly become visible again, whichever way aVisible goes.
  for (int i = 0; i < aPageControl->count(); ++i) aPageControl->setTabVisible(i, true);
  aPageControl->tabBar()->setVisible(aVisible);
  // Showing tabs can move the selection, so the page noted at the start is selected again.
  aPageControl->setCurrentIndex(current);
}

// An unset property yields nullptr. Only the raw pointer is stored and nothing is owned, so a list
// must outlive its use by the controls.
TIconList* IconList(const QObject* aControl) {
  return static_cast<TIconList*>(aControl->property(kIconListProperty).value<void*>());
}

void SetIconList(QObject* aControl, TIconList* aList) {
  aControl->setProperty(kIconListProperty, QVariant::fromValue(static_cast<void*>(aList)));
  // Removing the list leaves the control's icon size as it was.
  if (aList == nullptr) return;
  auto* widget = qobject_cast<QWidget*>(aControl);
  const qreal ratio = widget != nullptr ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
  // A 32-pixel list gives size 16 at ratio 2 and 21 at ratio 1.5.
  const int size = static_cast<int>(std::lround(aList->PixelSize() / (ratio > 0 ? ratio : 1.0)));
  if (auto* toolbar = qobject_cast<QToolBar*>(aControl)) {
    toolbar->setIconSize(QSize(size, size));
  } else if (auto* button = qobject_cast<QAbstractButton*>(aControl)) {
    // Other kinds of object, menus among them, only remember the list.
    button->setIconSize(QSize(size, size));
  }
}

int32_t ControlTag(const QObject* aControl) { return aControl->property(kTagProperty).toInt(); }
void SetControlTag(QObject* aControl, int32_t aTag) { aControl->setProperty(kTagProperty, aTag); }

void ApplyButtonImages(QWidget* aForm, TIconList* aList) {
  // Buttons in child windows parented to aForm are reached too, unlike in ApplyImageLists.
  for (QAbstractButton* button : aForm->findChildren<QAbstractButton*>()) HandIconList(button, aList);
}

void ApplyImageLists(QWidget* aForm, TIconList* aList, TIconList* aToolbarList) {
  QWidget* root = aForm->window();
  for (QObject* child : aForm->findChildren<QObject*>()) {
    // Menus are handled before the window test because a QMenu is a window of its own and would
    // fail it.
    if (auto* menu = qobject_cast<QMenu*>(child)) {
      HandIconList(menu, aList);
      continue;
    }
    auto* widget = qobject_cast<QWidget*>(child);
    // Leaves out controls of dialogs and other windows that are merely parented to the form.
    if (widget == nullptr || widget->window() != root) continue;
    if (auto* toolbar = qobject_cast<QToolBar*>(widget)) {
      const bool menuBar = toolbar->property("menuBar").toBool() || ControlTag(toolbar) == 1;
      HandIconList(toolbar, menuBar ? aList : aToolbarList);
    } else if (qobject_cast<QAbstractButton*>(widget) != nullptr) {
      HandIconList(widget, aList);
    }
  }
}

TResourceModule::TResourceModule(QObject* aOwner) : TDataModule(aOwner) {
  struct TStyle {
    int Size;
    QColor Color;
    bool Bold, Italic, Underline;
  };
  const TStyle styles[kStyleCount] = {
      {10, Qt::black, false, false, false},        {16, Qt::black, true, false, false},
      {12, QColor(0, 0, 128), true, false, false}, {12, QColor(128, 0, 0), false, true, false},
      {10, Qt::blue, false, false, true},          {12, Qt::blue, false, true, true},
      {4, QColor(0, 0, 128), false, false, false},
  };
  for (int i = 0; i < kStyleCount; ++i) {
    QTextCharFormat& format = fStyles[static_cast<size_t>(i)];
    format.setFontPointSize(styles[i].Size);
    format.setForeground(styles[i].Color);
    format.setFontWeight(styles[i].Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(styles[i].Italic);
    format.setFontUnderline(styles[i].Underline);
  }
  setObjectName("ResourceModule");
  // The first module constructed stays the global one; later instances do not replace it.
  if (gResourceModule == nullptr) gResourceModule = this;
}

TResourceModule::~TResourceModule() {
  // Only the registered module clears the pointer, so destroying another one leaves it valid.
  if (gResourceModule == this) gResourceModule = nullptr;
}

void TResourceModule::DoCreate() {
  // Until this has run the styles carry size, colour and weight but no family.
  const QString family = MessageFont(ScreenPPI()).family();
  for (QTextCharFormat& format : fStyles) format.setFontFamilies({family});
}

TResourceModule* ResourceModule() { return gResourceModule; }

void WatchScreenChanges(QWidget* aForm, std::function<void()> aHandler) {
  static const char* const kWatching = "quillaneWatchesScreen";
  QWindow* window = aForm->windowHandle();
  // Returning without setting the mark lets a call made before the window exists be repeated
  // later.
  if (window == nullptr || aForm->property(kWatching).toBool()) return;
  aForm->setProperty(kWatching, true);
  // With aForm as the context object, the connection ends when the form is destroyed.
  QObject::connect(window, &QWindow::screenChanged, aForm, [handler = std::move(aHandler)] { handler(); });
}

}  // namespace quillane
