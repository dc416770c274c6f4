// The warning box with room for long texts and a "Don't show this warning
// again" box: checking it leaves Yes (or OK) as the only button, so a
// warning can be switched off only together with going on.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <string>

#include "translation/message_dialog.h"
#include "translation/qt/base_forms.h"

namespace quillane {

class TWideWarningForm : public TOVBaseForm {
  Q_OBJECT

 public:
  explicit TWideWarningForm(QWidget* aOwner = nullptr);

  // The message shown; the icon by its type (none for mtCustom); the sound
  // played on show (a negative value plays none).
  std::string MessageString;
  TMsgDlgType DlgType = mtWarning;
  int32_t MessageBeepType = 0;

  // Shows the message and, unless the type is custom, its icon at (16, 16).
  void Initialize();

  QLabel* lblMessage = nullptr;
  QLabel* imgIcon = nullptr;
  QWidget* pnlBottom = nullptr;
  QCheckBox* cbDontShowAgain = nullptr;
  QPushButton* btnYes = nullptr;
  QPushButton* btnNo = nullptr;

 protected:
  void DoCreate() override;
  void showEvent(QShowEvent* aEvent) override;
};

struct TWideWarningResult {
  TModalResult ModalResult = mrNone;
  // The box "Don't show this warning again" was not checked.
  bool ShowAgain = true;
};

// Asks with Yes and No (aYesNo) or with one OK button, whose result is Yes.
TWideWarningResult ShowWideWarning(QWidget* aOwner, const std::string& aCaption, const std::string& aMessage,
                                   bool aYesNo);

}  // namespace quillane
