/*
 * Creates the two data modules and publishes each through a global pointer, set in its constructor
 * and cleared when the object is destroyed. dmGlobal() and dm() therefore return null before
 * creation and after destruction.
 */
#include "app/main/data_modules.h"

#include "font/container/unicode/font_data_startup.h"

namespace quillane {

namespace {
TdmGlobal* gDmGlobal = nullptr;
Tdm* gDm = nullptr;
}  // namespace

TdmGlobal::TdmGlobal(QObject* aOwner) : TDataModule(aOwner) {
  setObjectName("dmGlobal");
  SetAppUserModelID(kAppUserModelID);
  fJumpList = std::make_unique<TTaskBarJumpList>();
  fJumpList->SetApplicationId(kAppUserModelID);
  fJumpList->BeginUpdate();
  fJumpList->SetShowRecent(true);
  fJumpList->AddSimpleTask("New project", "Start a new Letterloom project", "/newproject");
  fJumpList->EndUpdate();
  gDmGlobal = this;
  // Clears the pointer whichever instance is destroyed, so there should be only one at a time.
  connect(this, &QObject::destroyed, [] { gDmGlobal = nullptr; });
}

Tdm::Tdm(QObject* aOwner) : TDataModule(aOwner) {
  setObjectName("dm");
  gDm = this;
  connect(this, &QObject::destroyed, [] { gDm = nullptr; });
}

void Tdm::DoCreate() { LoadBuiltInUnicodeData(); }

TIconList* Tdm::GetScaledIcons(int32_t aScalePercentage, bool aMenu) {
  // At 150 percent a menu gets the 24 pixel list and other users the 32 pixel one. The lists are
  // members, so the pointer is valid only while this module lives.
  if (aScalePercentage > 174) return aMenu ? &ilIcons32 : &ilIcons48;
  if (aScalePercentage >= 125) return aMenu ? &ilIcons24 : &ilIcons32;
  return aMenu ? &ilIcons16 : &ilIcons24;
}

TdmGlobal* dmGlobal() { return gDmGlobal; }
Tdm* dm() { return gDm; }

}  // namespace quillane
