// What the person is told about their settings file: at start, when the file
// could not be read (and where its bytes were kept); at close, when this
// session's settings could not be saved.
#pragma once

#include <string>

#include "runtime/settings/base_application_settings.h"

namespace quillane {

void RegisterSettingsMessageSnippets();

// The text of the load's problem, translated; "" when the load had none.
std::string SettingsLoadProblemText(const TBaseAppSettings::TLoadProblem& aProblem);
// The text of the save's failure, translated; "" when the save succeeded.
std::string SettingsSaveFailureText(const TBaseAppSettings::TSaveFailure& aFailure);

// Shows the text in a warning box when there is one.
void ShowSettingsLoadProblem(const TBaseAppSettings& aSettings);
void ShowSettingsSaveFailure(const TBaseAppSettings& aSettings);

}  // namespace quillane
