/*
 * Ties Qt's event loop to the engine's services: exceptions from event handlers go to the
 * registered handler, calls queued for the main thread run as Qt events, and engine errors appear
 * as message boxes. The language folder, keyboard state and clock each come from a replaceable
 * function, and while that function is empty the real source is used. The hooks are process-wide,
 * so installing and removing them belongs within the life of the application object.
 */
#include "app/main/application.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <memory>

#include "app/controls/form_helpers.h"
#include "platform/system_facts.h"
#include "runtime/diagnostics/crash_report.h"
#include "runtime/diagnostics/exception_handler.h"
#include "runtime/services/system_utils.h"
#include "runtime/threads/main_thread_queue.h"
#include "translation/message_dialog.h"
#include "translation/qt/form_localization.h"
#include "translation/qt/message_dialog_qt.h"

namespace quillane {

namespace {

// Like the two functions after it, this holds its value in a local static, which is built at first
// use and so doesn't depend on the initialization order of other source files.
TLangFolderSource& LangSource() {
  static TLangFolderSource source;
  return source;
}
TModifierSource& ModifierSource() {
  static TModifierSource source;
  return source;
}
TClock& Clock() {
  static TClock clock;
  return clock;
}

}  // namespace

TApplication::TApplication(int& aArgc, char** aArgv) : QApplication(aArgc, aArgv) {
  TExceptionHandler::SetApplicationState(TApplicationState::asRunning);
}

// This body runs before QApplication's own destructor, so the state already reads as terminating
// while Qt shuts down.
TApplication::~TApplication() { TExceptionHandler::SetApplicationState(TApplicationState::asTerminating); }

void HandleApplicationException(const std::exception& aException) {
  if (auto handler = TExceptionHandler::ApplicationOnException()) handler(aException);
}

bool TApplication::notify(QObject* aReceiver, QEvent* aEvent) {
  try {
    return QApplication::notify(aReceiver, aEvent);
  } catch (const std::exception& e) {
    // The event then counts as not handled, since false is returned. Exceptions not derived from
    // std::exception are not caught here.
    if (auto handler = TExceptionHandler::ApplicationOnException()) handler(e);
  }
  return false;
}

void SetApplicationTitleText(const std::string& aTitle) { SetApplicationTitle(QString::fromStdString(aTitle)); }
std::string ApplicationTitleText() { return ApplicationTitle().toStdString(); }

std::string& ApplicationHelpFile() {
  static std::string helpFile;
  return helpFile;
}

bool LangFolder(std::string& aPath) {
  // A replacement source decides alone: when it returns false, the real folder is not tried.
  if (LangSource()) return LangSource()(aPath);
  return TSystemUtils::GetAppResourceFolder("Lang", aPath);
}
// An empty function brings back the normal lookup; the modifier and clock setters work the same
// way.
void SetLangFolderSource(TLangFolderSource aSource) { LangSource() = std::move(aSource); }

Qt::KeyboardModifiers KeyboardModifiersNow() {
  if (ModifierSource()) return ModifierSource()();
  // Asks the window system for the present state, where keyboardModifiers() would give the state
  // as of the last events received.
  return QGuiApplication::queryKeyboardModifiers();
}
void SetModifierSource(TModifierSource aSource) { ModifierSource() = std::move(aSource); }

TDateTime AppNow() { return Clock() ? Clock()() : Now(); }
void SetAppClock(TClock aClock) { Clock() = std::move(aClock); }

void InstallCrashReportFacts() {
  // What crash reports say of the monitors and of the toolkit.
  SetMonitorProvider([] {
    // Runs when the provider is called, not at installation, so it lists the screens connected at
    // that time, numbered from 0 in Qt's order.
    std::vector<TMonitorInfo> monitors;
    int32_t number = 0;
    for (const QScreen* screen : QGuiApplication::screens())
      monitors.push_back({number++, screen == QGuiApplication::primaryScreen(), ScreenPPI(screen)});
    return monitors;
  });
  SetCrashReportToolkit("Qt " + std::string(qVersion()) + " (" + QGuiApplication::platformName().toStdString() + ")");
}

void InstallApplicationHooks() {
  SetWakeMainThread([] {
    // The queued call only posts an event, so a worker returns at once and CheckSynchronize runs
    // later in the application object's thread.
    QMetaObject::invokeMethod(qApp, [] { CheckSynchronize(0); }, Qt::QueuedConnection);
  });
  // Errors the engine reports to the user: a translated error box.
  const auto showError = [](const std::string& aMessage) { TranslatedMessageDlg(aMessage, mtError, {mbOK}, 0); };
  TExceptionHandler::SetDisplayHook(showError);
  TSystemUtils::SetErrorDialogHook(showError);
  InstallCrashReportFacts();
  // The walk over the forms, the presenter of message boxes.
  InstallQtLocalization();
}

void RemoveApplicationHooks() {
  // Empty values unregister the callbacks, which rely on qApp, the screens and message boxes and
  // must not be called once the application object is gone.
  SetMonitorProvider({});
  SetCrashReportToolkit(std::string());
  TSystemUtils::SetErrorDialogHook({});
  SetWakeMainThread({});
  TExceptionHandler::SetDisplayHook({});
}

}  // namespace quillane
