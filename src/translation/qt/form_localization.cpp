/*
 * Walks a tree of owned objects depth first, extending a dotted key by one name per level, and at
 * each object first feeds the collector, then applies the entry found. The manager's MainControls
 * list doubles as the visited set of a pass: the overload for top-level objects checks and fills
 * it, and CancelLocalization removes an object so that it can be walked again. The typed overloads
 * all lead into that one.
 */
#include "translation/qt/form_localization.h"

#include <QGuiApplication>
#include <algorithm>
#include <memory>

#include "translation/qt/control_handlers.h"
#include "translation/qt/message_dialog_qt.h"
#include "translation/qt/text_fits_qt.h"
#include "translation/translator_exports.h"

namespace quillane {

namespace {

const char* PrefixOf(TTopLevelKind aKind) {
  switch (aKind) {
    case TTopLevelKind::Form:
      return "Forms";
    case TTopLevelKind::Frame:
      return "Frames";
    case TTopLevelKind::DataModule:
      break;
  }
  return "DataModules";
}

// Compares addresses, so two forms with the same name count as different objects.
bool IsLocalized(TLanguageManager& aManager, const TTopLevelComponent* aTopLevel) {
  const auto& list = aManager.MainControls();
  return std::find(list.begin(), list.end(), aTopLevel) != list.end();
}

}  // namespace

std::string LocalizationName(QObject* aComponent) {
  if (auto* topLevel = dynamic_cast<TTopLevelComponent*>(aComponent)) return topLevel->ComponentName();
  return aComponent->objectName().toStdString();
}

void PerformLocalization(TLanguageManager& aManager, const std::string& aPrefix, QObject* aBase) {
  const std::string name = LocalizationName(aBase);
  if (name.empty()) return;
  const std::string key = aPrefix + "." + name;
  TQtComponent component(aBase);
  // Collecting comes before SetProperties, so the collector is handed the component before this
  // visit applies its entry.
  if (aManager.Collect()) aManager.Collector().Collect(key, component);
  if (const TDetailedTranslationItem* item = aManager.FindLocalizationItem(aPrefix, name))
    TLocalizationHandlers::SetProperties(component, *item);
  for (QObject* owned : OwnedComponents(aBase)) {
    if (auto* topLevel = dynamic_cast<TTopLevelComponent*>(owned)) {
      // The key starts afresh here: a frame named Fonts met under "Forms.OptionsForm" becomes
      // "Frames.Fonts". If it was already walked in this pass, the call returns at once.
      if (topLevel->Kind() == TTopLevelKind::Frame) PerformLocalization(aManager, *topLevel);
      continue;
    }
    PerformLocalization(aManager, key, owned);
  }
}

void PerformLocalization(TLanguageManager& aManager, TTopLevelComponent& aTopLevel) {
  if (IsLocalized(aManager, &aTopLevel)) return;
  // Entered before the walk, so a nested call for the same object finds it listed and returns.
  aManager.MainControls().push_back(&aTopLevel);
  PerformLocalization(aManager, PrefixOf(aTopLevel.Kind()), aTopLevel.AsObject());
}

void PerformLocalization(TLanguageManager& aManager, TOVBaseForm& aForm) {
  // The cast picks the TTopLevelComponent overload; without it this function would call itself
  // endlessly.
  PerformLocalization(aManager, static_cast<TTopLevelComponent&>(aForm));
}

void PerformLocalization(TLanguageManager& aManager, TOVBaseMainForm& aForm) {
  PerformLocalization(aManager, static_cast<TTopLevelComponent&>(aForm));
}

void PerformLocalization(TLanguageManager& aManager, TOVBaseFrame& aFrame) {
  PerformLocalization(aManager, static_cast<TTopLevelComponent&>(aFrame));
}

void PerformLocalization(TLanguageManager& aManager, TDataModule& aDataModule) {
  PerformLocalization(aManager, static_cast<TTopLevelComponent&>(aDataModule));
}

void PerformLocalization(TLanguageManager& aManager, TTopLevelComponent& aForm, QObject* aBase) {
  // Bypasses MainControls: aBase is walked on every call, even when aForm is already listed, and
  // aForm is not added.
  PerformLocalization(aManager, "Forms." + aForm.ComponentName(), aBase);
}

void CancelLocalization(TLanguageManager& aManager, TTopLevelComponent& aTopLevel) {
  auto& list = aManager.MainControls();
  // An object that is not listed leaves the list unchanged.
  list.erase(std::remove(list.begin(), list.end(), &aTopLevel), list.end());
}

void LocalizeLiveComponents(TLanguageManager& aManager) {
  // By index: a handler's setter may create or destroy a form meanwhile.
  for (size_t i = 0; i < LiveForms().size(); ++i) PerformLocalization(aManager, *LiveForms()[i]);
  for (size_t i = 0; i < LiveDataModules().size(); ++i) PerformLocalization(aManager, *LiveDataModules()[i]);
}

void InstallQtLocalization() {
  // The static's initializer runs on the first call only; everything below it is repeated on each
  // call.
  static const bool kHandlersRegistered = [] {
    RegisterControlHandlers();
    return true;
  }();
  (void)kHandlersRegistered;
  // Without a manager the presenter and the text measurer are still installed.
  if (TLanguageManager* manager = LanguageManager()) {
    manager->SetGlobalLocalizationProc(&LocalizeLiveComponents);
    manager->SetBiDiModeProc([](bool aRightToLeft) {
      QGuiApplication::setLayoutDirection(aRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    });
  }
  SetMessageDialogPresenter(std::make_shared<TMessageDialogPresenterQt>());
  SetTextFits(&TextFitsQt);
}

}  // namespace quillane
