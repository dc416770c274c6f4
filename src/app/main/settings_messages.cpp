/*
 * Turns the load problem and the save failure recorded in the settings object into sentences for
 * the user. A load problem is first reduced to a short cause, which is then set into one of two
 * sentences, depending on whether a copy of the damaged file was kept. An empty text means there
 * is nothing to report, and the common display step then stays silent; other texts are logged
 * before the warning box opens. The sentences are snippet records, registered together by one
 * function.
 */
#include "app/main/settings_messages.h"

#include "runtime/diagnostics/log_collector.h"
#include "translation/language_manager.h"
#include "translation/message_dialog.h"

namespace quillane {

namespace {

using TKind = TBaseAppSettings::TLoadProblemKind;

// The placeholders take the file name, the cause and the copy's name, in that order.
const TSnippetRec SettingsTextKept{
    "SettingsText.Kept",
    "Your settings file %s could not be read (%s). The default settings are used instead; the damaged file was "
    "kept as %s."};
const TSnippetRec SettingsTextLeft{
    "SettingsText.Left",
    "Your settings file %s could not be read (%s). The default settings are used instead, and the file is left as "
    "it is: the settings of this session are not saved over it."};
// Wraps another cause: "it is empty" and "disk full" become "it is empty, and no copy of it could
// be made: disk full".
const TSnippetRec SettingsTextNoCopy{"SettingsText.NoCopy", "%s, and no copy of it could be made: %s"};
const TSnippetRec SettingsTextEmpty{"SettingsText.Empty", "it is empty"};
const TSnippetRec SettingsTextCutShort{"SettingsText.CutShort", "its text breaks off before the end"};
const TSnippetRec SettingsTextNotJson{"SettingsText.NotJson", "its text is damaged at line %d, column %d"};
const TSnippetRec SettingsTextNotObject{"SettingsText.NotObject", "it holds no named settings"};
const TSnippetRec SettingsTextNotSaved{
    "SettingsText.NotSaved",
    "The settings were not saved as \"%s\": %s. The changes made to them in this session are lost."};

// Why the file could not be read, in a few words.
std::string LoadCause(const TBaseAppSettings::TLoadProblem& aProblem) {
  // An unreadable file brings its own cause, which is passed on as it is. The kind without a
  // problem falls through to the empty string below.
  switch (aProblem.Kind) {
    case TKind::lpNone: break;
    case TKind::lpUnreadable: return aProblem.ReadCause;
    case TKind::lpEmpty: return FormatSnippet(SettingsTextEmpty, {});
    case TKind::lpCutShort: return FormatSnippet(SettingsTextCutShort, {});
    case TKind::lpNotJson: return FormatSnippet(SettingsTextNotJson, {aProblem.Line, aProblem.Column});
    case TKind::lpNotObject: return FormatSnippet(SettingsTextNotObject, {});
  }
  return std::string();
}

void ShowWarning(const std::string& aText) {
  if (aText.empty()) return;
  TLogCollector::LogString(aText, cLogTagWarning);
  TranslatedMessageDlg(aText, mtWarning, {mbOK}, 0);
}

}  // namespace

// A new snippet has to be added to this list as well as defined above.
void RegisterSettingsMessageSnippets() {
  for (const TSnippetRec* snippet : {&SettingsTextKept, &SettingsTextLeft, &SettingsTextNoCopy, &SettingsTextEmpty,
                                     &SettingsTextCutShort, &SettingsTextNotJson, &SettingsTextNotObject,
                                     &SettingsTextNotSaved})
    RegisterSnippet(*snippet);
}

std::string SettingsLoadProblemText(const TBaseAppSettings::TLoadProblem& aProblem) {
  if (aProblem.Kind == TKind::lpNone) return std::string();
  // A copy name is what marks the damaged file as kept; without one the text says the file is left
  // alone.
  if (!aProblem.CopyName.empty())
    return FormatSnippet(SettingsTextKept, {aProblem.FileName, LoadCause(aProblem), aProblem.CopyName});
  std::string cause = LoadCause(aProblem);
  // For a file that could not even be read, the read cause stands alone and the copy's failure is
  // not mentioned.
  if (aProblem.Kind != TKind::lpUnreadable) cause = FormatSnippet(SettingsTextNoCopy, {cause, aProblem.CopyCause});
  return FormatSnippet(SettingsTextLeft, {aProblem.FileName, cause});
}

std::string SettingsSaveFailureText(const TBaseAppSettings::TSaveFailure& aFailure) {
  // The cause decides: a file name without a cause counts as no failure.
  if (aFailure.Cause.empty()) return std::string();
  return FormatSnippet(SettingsTextNotSaved, {aFailure.FileName, aFailure.Cause});
}

void ShowSettingsLoadProblem(const TBaseAppSettings& aSettings) {
  ShowWarning(SettingsLoadProblemText(aSettings.LoadProblem()));
}

void ShowSettingsSaveFailure(const TBaseAppSettings& aSettings) {
  ShowWarning(SettingsSaveFailureText(aSettings.SaveFailure()));
}

}  // namespace quillane
