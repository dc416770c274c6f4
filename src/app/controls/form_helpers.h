// Operations the forms share so that they look the same at every pixel
// density: the message font, scaling of design-time pixel values, horizontal
// centring, hiding the tabs of a page control, handing icon lists to the
// controls that show icons, and the resource module's rich-text styles.
//
// Qt keeps the logical density at 96 and puts the screen's density in the
// device pixel ratio: a pixel density here is logicalDotsPerInch x
// devicePixelRatio, rounded.
#pragma once

#include <QColor>
#include <QFont>
#include <QTextCharFormat>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "translation/qt/base_forms.h"

class QTabWidget;

namespace quillane {

// Names a component (its objectName, the name the language files use) and
// registers it with its owner.
template <class T>
T* Named(T* aObject, const char* aName, QObject* aOwner) {
  aObject->setObjectName(QString::fromLatin1(aName));
  RegisterComponent(aOwner, aObject);
  return aObject;
}

// Gives each row label of every form layout inside aForm that has no buddy
// the control of its row (the first one that takes the focus when the row's
// field is a layout), so that the label's mnemonic shows as an underline and
// Alt+letter focuses the control.
void SetFormRowBuddies(QWidget* aForm);

// The density of a screen (or of the primary screen when none is given).
int32_t ScreenPPI(const QScreen* aScreen = nullptr);
// The density of the screen a widget is on.
int32_t WidgetPPI(const QWidget* aWidget);

// MulDiv(aValue, aPPI, the screen's density); halves away from zero.
int32_t ScaleByScreenPPI(int32_t aValue, int32_t aPPI);
// MulDiv(aValue, aPPI, 96).
int32_t ScaleBy96(int32_t aValue, int32_t aPPI);

// The message font for a density: its pixel size, when it has one, scaled
// from aScreenPPI to aPPI; point-sized fonts stay (Qt scales them itself).
// Windows' Tahoma becomes DejaVu Sans.
QFont ScaledMessageFont(const QFont& aMessageFont, int32_t aPPI, int32_t aScreenPPI);
// The system's message font at aPPI.
QFont MessageFont(int32_t aPPI);
// The message font at aPPI on the widget, with the style's window-text colour.
void SetMessageFont(QWidget* aWidget, int32_t aPPI);
// SetMessageFont on the form (aPPI 0: its own density) and the button-face
// colour as its background.
void ApplyMessageFont(QWidget* aForm, int32_t aPPI);

// Left := aWidth div 2 - the control's width div 2.
void CenterHorizontally(QWidget* aControl, int32_t aWidth);
// Hides or shows the tab bar of a page control; the current page stays.
void SetAllTabsVisible(QTabWidget* aPageControl, bool aVisible);
// Calls aHandler whenever the shown form's window moves to another screen
// (the density may change there). Call it from showEvent: a window exists
// only then; later calls for the same form do nothing.
void WatchScreenChanges(QWidget* aForm, std::function<void()> aHandler);

// One pixel size of the program's icon set. A control shows icons from a
// list once it has been handed one (SetIconList); the list's pixels become
// the control's icon size in device-independent units.
class TIconList {
 public:
  TIconList(std::string aName, int32_t aPixelSize) : fName(std::move(aName)), fPixelSize(aPixelSize) {}
  const std::string& Name() const { return fName; }
  int32_t PixelSize() const { return fPixelSize; }

 private:
  std::string fName;
  int32_t fPixelSize;
};

// The list a control shows icons from (nullptr: none).
TIconList* IconList(const QObject* aControl);
void SetIconList(QObject* aControl, TIconList* aList);
// The designer's tag of a control ("tag" property, 0 when unset).
int32_t ControlTag(const QObject* aControl);
void SetControlTag(QObject* aControl, int32_t aTag);

// Buttons of the form that show icons get aList.
void ApplyButtonImages(QWidget* aForm, TIconList* aList);
// Every control of the form's window that shows icons gets a new list:
// buttons and menus aList; toolbars aList when they are the menu bar or have
// tag 1, else aToolbarList. Controls without a list keep none.
void ApplyImageLists(QWidget* aForm, TIconList* aList, TIconList* aToolbarList);

// The global text styles of the rich-text views, created first at start-up.
class TResourceModule : public TDataModule {
  Q_OBJECT

 public:
  static constexpr int kStyleCount = 7;
  explicit TResourceModule(QObject* aOwner = nullptr);
  ~TResourceModule() override;

  // Normal, heading, sub-heading, (unused), link, second link, (unused);
  // every family is the message font's.
  const QTextCharFormat& TextStyle(int aIndex) const { return fStyles.at(static_cast<size_t>(aIndex)); }
  QColor HoverColor() const { return QColor(221, 105, 0); }
  QColor BackgroundColor() const { return Qt::white; }

 protected:
  void DoCreate() override;

 private:
  std::array<QTextCharFormat, kStyleCount> fStyles;
};

TResourceModule* ResourceModule();

}  // namespace quillane
