// The base classes of every form, frame and data module. They take part in
// the translation without code of their own: made through CreateForm or
// CreateFrame, they are localized at the end of their construction (after
// the creation hook) and told of every language change through
// LanguageChanged; their destructors take them out again.
//
// A form's, frame's or data module's name in the language files is its class
// name after the last "::", less a leading "T": every such class needs
// Q_OBJECT, or it reports its base's class name (and its keys would be the
// base's).
//
// The application's live forms and data modules, in creation order, are
// what a language change walks (frames are reached through their owners).
#pragma once

#include <QDialog>
#include <QShowEvent>
#include <QMainWindow>
#include <QObject>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "translation/qt/components.h"
#include "translation/qt/window_frames.h"

namespace quillane {

enum class TTopLevelKind : uint8_t { Form, Frame, DataModule };

// What forms, frames and data modules share, beside their Qt class.
class TTopLevelComponent {
 public:
  virtual ~TTopLevelComponent();
  TTopLevelComponent(const TTopLevelComponent&) = delete;
  TTopLevelComponent& operator=(const TTopLevelComponent&) = delete;

  TTopLevelKind Kind() const { return fKind; }
  virtual QObject* AsObject() = 0;
  // The class name after the last "::", less a leading "T".
  std::string ComponentName();

  // Called after each language change with the new language code. Empty;
  // a form overrides it to refresh the texts its code builds.
  virtual void LanguageChanged(const std::string& aLang);

  // The second phase of construction, run by CreateForm and CreateFrame:
  // the creation hook (forms and data modules), the localization, and the
  // subscription to language changes (forms and frames).
  void AfterConstruction();

 protected:
  explicit TTopLevelComponent(TTopLevelKind aKind);
  // The creation hook: runs before the first localization. Empty.
  virtual void DoCreate();
  // The destructor's steps; the concrete bases call it first thing.
  void BeforeDestruction();

 private:
  void NotifyLanguageChanged(const std::string& aLang) { LanguageChanged(aLang); }

  TTopLevelKind fKind;
  bool fSubscribed = false;
  bool fDestroying = false;
};

// The live forms and data modules, in creation order.
const std::vector<TTopLevelComponent*>& LiveForms();
const std::vector<TTopLevelComponent*>& LiveDataModules();

template <class TWidget>
class TOVBaseFormT : public TWidget, public TTopLevelComponent {
 public:
  explicit TOVBaseFormT(QWidget* aParent = nullptr) : TWidget(aParent), TTopLevelComponent(TTopLevelKind::Form) {}
  ~TOVBaseFormT() override { BeforeDestruction(); }
  QObject* AsObject() override { return this; }
};

// A dialog: ShowModal runs it and gives the modal result; Esc and the close
// button give mrCancel.
class TOVBaseForm : public TOVBaseFormT<QDialog> {
 public:
  using TOVBaseFormT<QDialog>::TOVBaseFormT;
  // The modal result: what done() was given (accept() gives mrOk).
  int ShowModal() { return exec(); }
  // Esc and the close button.
  void reject() override { done(2); }

 protected:
  // Enter presses the designed default button only: Qt makes every push
  // button of a dialog auto-default.
  void showEvent(QShowEvent* aEvent) override;
};

// Keeps a window inside its screen's available area: a window larger than
// the area shrinks to it (not below its minimum size) and one that reaches
// past it moves back in, its frame included (FrameMargins). Dialogs do this
// as they show, and once more when the window manager has framed them.
void FitIntoScreen(QWidget* aWindow);

// The main window.
using TOVBaseMainForm = TOVBaseFormT<QMainWindow>;

class TOVBaseFrame : public QWidget, public TTopLevelComponent {
 public:
  explicit TOVBaseFrame(QWidget* aParent = nullptr) : QWidget(aParent), TTopLevelComponent(TTopLevelKind::Frame) {}
  ~TOVBaseFrame() override { BeforeDestruction(); }
  QObject* AsObject() override { return this; }
};

// Non-visual components (actions, lists) shared by the forms.
class TDataModule : public QObject, public TTopLevelComponent {
 public:
  explicit TDataModule(QObject* aParent = nullptr) : QObject(aParent), TTopLevelComponent(TTopLevelKind::DataModule) {}
  ~TDataModule() override { BeforeDestruction(); }
  QObject* AsObject() override { return this; }
};

// Makes a form or data module (aOwner, when given, owns it as a component),
// then runs its AfterConstruction; when that raises, the object is deleted
// and the exception passes on.
template <class T, class... TArgs>
T* CreateForm(QObject* aOwner, TArgs&&... aArgs) {
  std::unique_ptr<T> object(new T(std::forward<TArgs>(aArgs)...));
  RegisterComponent(aOwner, object.get());
  object->AfterConstruction();
  return object.release();
}

// Makes a frame owned by aOwner (its form), then runs its AfterConstruction.
template <class T, class... TArgs>
T* CreateFrame(QObject* aOwner, TArgs&&... aArgs) {
  return CreateForm<T>(aOwner, std::forward<TArgs>(aArgs)...);
}

}  // namespace quillane
