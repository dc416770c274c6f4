// The localization walk over forms, frames and data modules: from a
// top-level object through every component it owns, building each
// component's key from the names on the way ("Forms.OptionsForm.grpLang.
// cbLanguage"), looking the key up through the manager and handing the entry
// to the first control handler that accepts the component. The manager stays
// free of Qt: these are free functions over it, and InstallQtLocalization
// connects them.
#pragma once

#include <QObject>
#include <string>

#include "translation/language_manager.h"
#include "translation/qt/base_forms.h"

namespace quillane {

// The name the walk uses: a form's, frame's or data module's ComponentName,
// any other component's objectName.
std::string LocalizationName(QObject* aComponent);

// Localizes aBase under aPrefix and, recursively, what it owns. An unnamed
// component and everything it owns stay untranslated; an owned frame is
// localized under "Frames" of its own, an owned form or data module is left
// to itself.
void PerformLocalization(TLanguageManager& aManager, const std::string& aPrefix, QObject* aBase);
// A form, frame or data module, once per pass, under "Forms", "Frames" or
// "DataModules".
void PerformLocalization(TLanguageManager& aManager, TTopLevelComponent& aTopLevel);
void PerformLocalization(TLanguageManager& aManager, TOVBaseForm& aForm);
void PerformLocalization(TLanguageManager& aManager, TOVBaseMainForm& aForm);
void PerformLocalization(TLanguageManager& aManager, TOVBaseFrame& aFrame);
void PerformLocalization(TLanguageManager& aManager, TDataModule& aDataModule);
// aBase under the key of aForm ("Forms." + the form's name).
void PerformLocalization(TLanguageManager& aManager, TTopLevelComponent& aForm, QObject* aBase);
// Takes the object out of the manager's list of localized objects.
void CancelLocalization(TLanguageManager& aManager, TTopLevelComponent& aTopLevel);

// Every live form, by creation order, then every live data module; the
// manager's list is emptied first and the subscribers are told afterwards
// by the manager.
void LocalizeLiveComponents(TLanguageManager& aManager);

// Registers the control handlers (once), and installs on the program's
// manager the walk, the reading order of the application and, as the
// message-dialog presenter and text measurer, the widget layer's. The
// program and the widget tests call it once a QApplication exists.
void InstallQtLocalization();

}  // namespace quillane
