/*
 * Keeps an ordered component list for each owner, gives a QObject the TComponent interface and
 * implements the radio group. RegisterComponent fills the lists and ties the life of an entry to
 * its owner; OwnedComponents reads them back, skipping what has been deleted. The radio group
 * gives each button its item index as id, so its item methods reach a caption or the selection
 * through the button group alone.
 */
#include "translation/qt/components.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_map>

namespace quillane {

namespace {

// Owner -> its components. Main thread only, like every widget. An owner's
// entry goes when the owner is destroyed (its destroyed signal comes before
// the memory is freed, so a later object at the same address starts empty).
std::unordered_map<const QObject*, std::vector<QPointer<QObject>>>& OwnerLists() {
  // The map is never destroyed, so an owner that dies while the program exits can still erase its
  // entry.
  static auto* lists = new std::unordered_map<const QObject*, std::vector<QPointer<QObject>>>;
  return *lists;
}

}  // namespace

std::string TQtComponent::Name() const { return fObject->objectName().toStdString(); }

std::string TQtComponent::ClassName() const { return fObject->metaObject()->className(); }

bool TQtComponent::InheritsFrom(std::string_view aClassName) const {
  return fObject->inherits(std::string(aClassName).c_str());
}

QObject* ComponentObject(TComponent& aComponent) {
  auto* component = dynamic_cast<TQtComponent*>(&aComponent);
  return component != nullptr ? component->Object() : nullptr;
}

void RegisterComponent(QObject* aOwner, QObject* aComponent) {
  if (aOwner == nullptr || aComponent == nullptr) return;
  auto& lists = OwnerLists();
  auto it = lists.find(aOwner);
  if (it == lists.end()) {
    it = lists.emplace(aOwner, std::vector<QPointer<QObject>>()).first;
    // Connected only as the entry is made, so once per owner. The pointer serves as a key and is
    // not dereferenced.
    QObject::connect(aOwner, &QObject::destroyed, [aOwner] { OwnerLists().erase(aOwner); });
  }
  auto& list = it->second;
  // A second registration keeps the first position.
  if (std::find(list.begin(), list.end(), aComponent) == list.end()) list.emplace_back(aComponent);
}

std::vector<QObject*> OwnedComponents(const QObject* aOwner) {
  std::vector<QObject*> result;
  const auto& lists = OwnerLists();
  const auto it = lists.find(aOwner);
  if (it == lists.end()) return result;
  for (const QPointer<QObject>& component : it->second)
    if (!component.isNull()) result.push_back(component.data());
  return result;
}

// ---- TRadioGroup

TRadioGroup::TRadioGroup(QWidget* aParent) : TRadioGroup(QString(), aParent) {}

TRadioGroup::TRadioGroup(const QString& aTitle, QWidget* aParent)
    : QGroupBox(aTitle, aParent), fGroup(new QButtonGroup(this)) {
  new QVBoxLayout(this);
}

int TRadioGroup::Count() const { return static_cast<int>(fGroup->buttons().size()); }

void TRadioGroup::AddItem(const QString& aText) {
  auto* button = new QRadioButton(aText, this);
  // Count() is read before the button joins the group, so ids run 0, 1, 2 and equal the item
  // index.
  fGroup->addButton(button, Count());
  layout()->addWidget(button);
}

QString TRadioGroup::ItemText(int aIndex) const {
  QAbstractButton* button = fGroup->button(aIndex);
  return button != nullptr ? button->text() : QString();
}

void TRadioGroup::SetItemText(int aIndex, const QString& aText) {
  if (QAbstractButton* button = fGroup->button(aIndex)) button->setText(aText);
}

QStringList TRadioGroup::Items() const {
  QStringList items;
  for (int i = 0; i < Count(); ++i) items << ItemText(i);
  return items;
}

int TRadioGroup::ItemIndex() const { return fGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int aIndex) {
  // An index without a button, -1 included, leaves the selection as it is.
  if (QAbstractButton* button = fGroup->button(aIndex)) button->setChecked(true);
}

}  // namespace quillane
