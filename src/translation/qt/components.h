// Components of the user interface as the translation system sees them.
//
// Ownership is not Qt's parentage: Qt's children include objects Qt makes
// and names itself (a tab widget's stack, a line edit's clear action), and a
// control's visual parent may be an unnamed panel while the form owns it.
// So every component is registered with its owner when it is built, and the
// localization walk follows these lists only. An owner's list holds weak
// references: a component deleted early simply drops out of it.
#pragma once

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "translation/localization_handlers.h"

namespace quillane {

// The TComponent over a QObject: Name is the objectName, ClassName the meta
// object's class name (with its namespace, "quillane::TAction"), and
// InheritsFrom asks QObject::inherits.
class TQtComponent : public TComponent {
 public:
  explicit TQtComponent(QObject* aObject) : fObject(aObject) {}
  QObject* Object() const { return fObject; }

  std::string Name() const override;
  std::string ClassName() const override;
  bool InheritsFrom(std::string_view aClassName) const override;

 private:
  QObject* fObject = nullptr;
};

// The QObject behind a component of the widget layer; nullptr for any other
// component.
QObject* ComponentObject(TComponent& aComponent);

// Appends aComponent to aOwner's component list (once).
void RegisterComponent(QObject* aOwner, QObject* aComponent);
// The components aOwner owns, in registration order, without the deleted.
std::vector<QObject*> OwnedComponents(const QObject* aOwner);

// A form's action: the kind whose texts its linked buttons take over.
class TAction : public QAction {
  Q_OBJECT

 public:
  using QAction::QAction;
};

// A group box of exclusive radio buttons whose captions are its items.
class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit TRadioGroup(QWidget* aParent = nullptr);
  TRadioGroup(const QString& aTitle, QWidget* aParent = nullptr);

  int Count() const;
  void AddItem(const QString& aText);
  QString ItemText(int aIndex) const;
  void SetItemText(int aIndex, const QString& aText);
  QStringList Items() const;
  // The checked item; -1 when none is.
  int ItemIndex() const;
  void SetItemIndex(int aIndex);

 private:
  QButtonGroup* fGroup = nullptr;
};

}  // namespace quillane
