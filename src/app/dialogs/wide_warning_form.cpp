/*
 * Shows a warning with an icon, one or two buttons and a check box that disables No while it is
 * checked. ShowWideWarning drives it: it creates the form, places the buttons, sets the message,
 * calls Initialize to bring the public fields into the controls, and runs the form modally. The
 * layout is in fixed pixels derived from the constants below, so a change to one of them moves
 * several controls.
 */
#include "app/dialogs/wide_warning_form.h"

#include <QApplication>
#include <QStyle>
#include <memory>

#include "app/controls/form_helpers.h"
#include "translation/language_manager.h"

namespace quillane {

namespace {

constexpr int kWarningClientWidth = 480;
constexpr int kWarningClientHeight = 210;
constexpr int kWarningBottomHeight = 76;
constexpr int kMessageLeft = 72;

}  // namespace

TWideWarningForm::TWideWarningForm(QWidget* aOwner) : TOVBaseForm(aOwner) {
  setObjectName("WideWarningForm");
  setWindowTitle("Warning");
  // A dialog border: fixed size, no resizing.
  setFixedSize(kWarningClientWidth, kWarningClientHeight);
  lblMessage = Named(new QLabel("Warning message", this), "lblMessage", this);
  lblMessage->setWordWrap(true);
  lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // This gives 392 by 118 pixels: the text ends at y 126, 8 above the bottom panel, which starts
  // at 134.
  lblMessage->setGeometry(kMessageLeft, 8, kWarningClientWidth - kMessageLeft - 16, kWarningClientHeight - kWarningBottomHeight - 16);
  pnlBottom = Named(new QWidget(this), "pnlBottom", this);
  pnlBottom->setGeometry(0, kWarningClientHeight - kWarningBottomHeight, kWarningClientWidth, kWarningBottomHeight);
  cbDontShowAgain = Named(new QCheckBox("Don't show this warning again", pnlBottom), "cbDontShowAgain", this);
  cbDontShowAgain->adjustSize();
  cbDontShowAgain->move(16, -cbDontShowAgain->height());  // placed once the buttons are
  btnYes = Named(new QPushButton("&Yes", pnlBottom), "btnYes", this);
  btnNo = Named(new QPushButton("&No", pnlBottom), "btnNo", this);
  for (QPushButton* button : {btnYes, btnNo}) button->setFixedSize(88, 28);
  btnYes->setDefault(true);
  connect(btnYes, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });
  // In the one-button variant No is hidden, so the toggle changes nothing the user can see.
  connect(cbDontShowAgain, &QCheckBox::toggled, this, [this](bool aChecked) { btnNo->setEnabled(!aChecked); });
}

void TWideWarningForm::DoCreate() {
  ApplyMessageFont(this, 0);
  // Overwrites the field, so a caller has to set its own message after DoCreate has run.
  MessageString = "Message";
  // The check box above the buttons' row, both inside the bottom panel.
  cbDontShowAgain->adjustSize();
  cbDontShowAgain->move(16, 4);
  // Only the row is settled here, at y = 76 - 28 - 2 = 46. The x positions are left to
  // ShowWideWarning, which in turn keeps this y.
  for (QPushButton* button : {btnYes, btnNo}) button->move(button->x(), kWarningBottomHeight - button->height() - 2);
}

void TWideWarningForm::Initialize() {
  lblMessage->setText(QString::fromStdString(MessageString));
  if (DlgType == mtCustom) return;
  // Stays in force for mtWarning and for types the switch doesn't name.
  QStyle::StandardPixmap kind = QStyle::SP_MessageBoxWarning;
  switch (DlgType) {
    case mtError: kind = QStyle::SP_MessageBoxCritical; break;
    case mtInformation: kind = QStyle::SP_MessageBoxInformation; break;
    case mtConfirmation: kind = QStyle::SP_MessageBoxQuestion; break;
    default: break;
  }
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  // The label is made at the first call that needs an icon and reused later, so a repeated
  // Initialize only replaces the picture.
  if (imgIcon == nullptr) imgIcon = Named(new QLabel(this), "imgIcon", this);
  imgIcon->setPixmap(style()->standardIcon(kind, nullptr, this).pixmap(size, size));
  imgIcon->setGeometry(16, 16, size, size);
}

void TWideWarningForm::showEvent(QShowEvent* aEvent) {
  TOVBaseForm::showEvent(aEvent);
  // Only the sign of the value counts: zero and above give the same beep.
  if (MessageBeepType >= 0) QApplication::beep();
}

TWideWarningResult ShowWideWarning(QWidget* aOwner, const std::string& aCaption, const std::string& aMessage,
                                   bool aYesNo) {
  // The form is owned here and freed on return, which is why the answers are copied into the
  // result first.
  std::unique_ptr<TWideWarningForm> form(CreateForm<TWideWarningForm>(nullptr, aOwner));
  form->setWindowTitle(QString::fromStdString(aCaption));
  const int width = form->pnlBottom->width();
  if (aYesNo) {
    // With the panel 480 wide and buttons of 88, Yes takes 148 to 236 and No starts at 244, a gap
    // of 8 around the middle. A single button goes to x 196.
    form->btnYes->move(width / 2 - form->btnYes->width() - 4, form->btnYes->y());
    form->btnNo->move(width / 2 + 4, form->btnNo->y());
  } else {
    form->btnYes->setText(QString::fromStdString(TranslateSnippet(GlobalMsgDlgOK)));
    form->btnNo->hide();
    form->btnYes->move((width - form->btnYes->width()) / 2, form->btnYes->y());
  }
  // Has to come before Initialize, which copies the string into the label; setting it later would
  // not change the text shown.
  form->MessageString = aMessage;
  form->Initialize();
  TWideWarningResult result;
  result.ModalResult = form->ShowModal();
  result.ShowAgain = !form->cbDontShowAgain->isChecked();
  return result;
}

}  // namespace quillane
