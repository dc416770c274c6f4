// The application shell's two data modules: TdmGlobal (the task-bar button:
// application id, jump list, progress) and Tdm (the icon lists at their
// pixel sizes; its creation fills the engine's Unicode lists from the
// built-in data when they are still empty).
#pragma once

#include <memory>

#include "app/controls/form_helpers.h"
#include "runtime/services/taskbar.h"
#include "translation/qt/base_forms.h"

namespace quillane {

class TdmGlobal : public TDataModule {
  Q_OBJECT

 public:
  static constexpr const char* kAppUserModelID = "Orvanta.Quillane.9";
  explicit TdmGlobal(QObject* aOwner = nullptr);

  TTaskbarProgress TaskbarProgress1;
  TTaskBarJumpList& JumpList() { return *fJumpList; }

 private:
  std::unique_ptr<TTaskBarJumpList> fJumpList;
};

class Tdm : public TDataModule {
  Q_OBJECT

 public:
  explicit Tdm(QObject* aOwner = nullptr);

  // For menus and toolbars: 32 px above 174 %, 24 px from 125 %, else 16;
  // otherwise 48, 32 and 24.
  TIconList* GetScaledIcons(int32_t aScalePercentage, bool aMenu);

  TIconList ilIcons16{"ilIcons16", 16};
  TIconList ilIcons24{"ilIcons24", 24};
  TIconList ilIcons32{"ilIcons32", 32};
  TIconList ilIcons48{"ilIcons48", 48};

 protected:
  void DoCreate() override;
};

TdmGlobal* dmGlobal();
Tdm* dm();

}  // namespace quillane
