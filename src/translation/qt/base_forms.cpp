#include "translation/qt/base_forms.h"

#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "translation/language_manager.h"
#include "translation/qt/form_localization.h"

namespace quillane {

namespace {

// The screen's lists: main thread only.
std::vector<TTopLevelComponent*>& Forms() {
  static auto* list = new std::vector<TTopLevelComponent*>;
  return *list;
}

std::vector<TTopLevelComponent*>& DataModules() {
  static auto* list = new std::vector<TTopLevelComponent*>;
  return *list;
}

std::vector<TTopLevelComponent*>* ScreenList(TTopLevelKind aKind) {
  switch (aKind) {
    case TTopLevelKind::Form:
      return &Forms();
    case TTopLevelKind::DataModule:
      return &DataModules();
    case TTopLevelKind::Frame:
      break;
  }
  return nullptr;
}

}  // namespace

void TOVBaseForm::showEvent(QShowEvent* aEvent) {
  for (QPushButton* button : findChildren<QPushButton*>())
    if (!button->isDefault()) button->setAutoDefault(false);
  // Sized first, so that Qt centres a dialog not placed yet at its final
  // size; Qt's centring keeps the client area, not the frame, inside the
  // screen, so the frame is fitted in after it.
  FitIntoScreen(this);
  TOVBaseFormT<QDialog>::showEvent(aEvent);
  KeepFrameInScreen(this);
}

void FitIntoScreen(QWidget* aWindow) {
  const QScreen* screen = aWindow->screen();
  if (screen == nullptr || aWindow->isMaximized() || aWindow->isFullScreen()) return;
  const QRect placed = FitIntoWorkArea(aWindow->geometry(), screen->availableGeometry(), aWindow->minimumSize(),
                                       FrameMargins(aWindow));
  if (placed.size() != aWindow->size()) aWindow->resize(placed.size());
  // A dialog not placed yet is centred by Qt as it shows.
  if (aWindow->testAttribute(Qt::WA_Moved) && placed.topLeft() != aWindow->geometry().topLeft())
    aWindow->setGeometry(placed);
}

TTopLevelComponent::TTopLevelComponent(TTopLevelKind aKind) : fKind(aKind) {
  if (auto* list = ScreenList(fKind)) list->push_back(this);
}

TTopLevelComponent::~TTopLevelComponent() { BeforeDestruction(); }

const std::vector<TTopLevelComponent*>& LiveForms() { return Forms(); }

const std::vector<TTopLevelComponent*>& LiveDataModules() { return DataModules(); }

std::string TTopLevelComponent::ComponentName() {
  std::string name = AsObject()->metaObject()->className();
  const size_t colons = name.rfind("::");
  if (colons != std::string::npos) name.erase(0, colons + 2);
  if (!name.empty() && name[0] == 'T') name.erase(0, 1);
  return name;
}

void TTopLevelComponent::LanguageChanged(const std::string&) {}

void TTopLevelComponent::DoCreate() {}

void TTopLevelComponent::AfterConstruction() {
  if (fKind != TTopLevelKind::Frame) DoCreate();
  TLanguageManager* manager = LanguageManager();
  if (manager == nullptr) return;
  PerformLocalization(*manager, *this);
  if (fKind != TTopLevelKind::DataModule) {
    manager->Subscribe(LangChangeListener<&TTopLevelComponent::NotifyLanguageChanged>(this));
    fSubscribed = true;
  }
}

void TTopLevelComponent::BeforeDestruction() {
  if (fDestroying) return;
  fDestroying = true;
  if (auto* list = ScreenList(fKind)) list->erase(std::remove(list->begin(), list->end(), this), list->end());
  // At shut-down the manager may be gone already.
  TLanguageManager* manager = LanguageManager();
  if (manager == nullptr) return;
  const auto listener = LangChangeListener<&TTopLevelComponent::NotifyLanguageChanged>(this);
  // A form unsubscribes before it leaves the localized list, a frame after;
  // a data module, which never subscribes, leaves the list too, so that a
  // later one at the same address is not taken for it.
  if (fKind == TTopLevelKind::Form && fSubscribed) manager->Unsubscribe(listener);
  CancelLocalization(*manager, *this);
  if (fKind == TTopLevelKind::Frame && fSubscribed) manager->Unsubscribe(listener);
}

}  // namespace quillane
