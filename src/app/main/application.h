// The application object: Qt's, with what the program's forms expect of it.
// Exceptions that escape an event handler reach the exception handler's
// application event instead of ending the program; calls that workers queue
// for the main thread run from the event loop; the application's title (for
// custom message boxes) and help file are kept here. The Lang folder, the
// keyboard state and the clock can be replaced by tests.
#pragma once

#include <QApplication>
#include <functional>
#include <string>

#include "rtl/datetime.h"

namespace quillane {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& aArgc, char** aArgv);
  ~TApplication() override;

  bool notify(QObject* aReceiver, QEvent* aEvent) override;
};

// Sets the title of custom message boxes (never Qt's display name, which
// xcb appends to every caption).
void SetApplicationTitleText(const std::string& aTitle);
std::string ApplicationTitleText();
std::string& ApplicationHelpFile();

// The folder of the language files: "Lang" beside the program when present;
// false (built-in English only) otherwise.
using TLangFolderSource = std::function<bool(std::string& aPath)>;
bool LangFolder(std::string& aPath);
void SetLangFolderSource(TLangFolderSource aSource);

// The keyboard modifiers held now.
using TModifierSource = std::function<Qt::KeyboardModifiers()>;
Qt::KeyboardModifiers KeyboardModifiersNow();
void SetModifierSource(TModifierSource aSource);

// The local date and time now.
using TClock = std::function<TDateTime()>;
TDateTime AppNow();
void SetAppClock(TClock aClock);

// Hands an exception to the application's exception handler (as one that
// escapes an event handler would be); without a handler it is dropped.
void HandleApplicationException(const std::exception& aException);

// A slot that runs aHandler and hands what it raises to the application's
// exception handler; the signal's arguments are dropped.
template <class F>
auto GuardedSlot(F aHandler) {
  return [aHandler](auto&&...) {
    try {
      aHandler();
    } catch (const std::exception& e) {
      HandleApplicationException(e);
    }
  };
}

// The hooks of the application: main-thread wake-up, the exception
// handler's display hook and the message-dialog presenter. ProgramMain and
// the tests call it once the application object exists.
void InstallApplicationHooks();
// The facts crash reports take from the user interface: the monitors and
// the toolkit's version and platform (part of InstallApplicationHooks).
void InstallCrashReportFacts();
void RemoveApplicationHooks();

}  // namespace quillane
