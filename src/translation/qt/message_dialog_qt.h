// The message dialog of the widget layer: a small dialog of ours, with the
// icon of its kind, the message, and one push button per requested button
// in the request's order and captions. The default button is the request's
// (when present) and has the focus; Enter presses it. Esc and the close
// button answer the cancel button: Cancel, else No, else OK, else nothing
// (the dialog stays). Help does not close it: there is no help file. The
// dialog is application-modal and centred on the screen; a message taller
// than the screen's work area scrolls, so that the box and its buttons stay
// on the screen. Asked from a worker thread, it is shown on the main thread
// and the worker waits.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "translation/message_dialog.h"

class QFontMetrics;
class QPushButton;

namespace quillane {

// The application's title, the caption of mtCustom boxes (the program's name
// until one is set). Kept apart from Qt's display name, which xcb would
// append to every window caption.
QString ApplicationTitle();
void SetApplicationTitle(const QString& aTitle);
// The title of a kind: "Warning", "Error", "Information", "Confirm"; for
// mtCustom the application's title.
QString MessageDialogTitle(TMsgDlgType aDlgType);
// The modal result a button answers.
TModalResult MessageDialogButtonResult(TMsgDlgBtn aButton);

// The width of a message's text: its natural width kept between a readable
// minimum and maximum, never narrower than its longest word (a file name is
// never broken inside) unless the screen (aScreenWidth, 0 for none) is.
int MessageDialogTextWidth(const QString& aText, const QFontMetrics& aMetrics, int aScreenWidth);

class TMessageDialogQt : public QDialog {
 public:
  explicit TMessageDialogQt(const TMessageDialogRequest& aRequest, QWidget* aParent = nullptr);
  // The buttons in the request's order.
  const std::vector<QPushButton*>& Buttons() const { return fButtons; }
  // Esc and the close button.
  void reject() override;

 protected:
  void showEvent(QShowEvent* aEvent) override;

 private:
  TModalResult fCancelResult = mrNone;
  std::vector<QPushButton*> fButtons;
};

class TMessageDialogPresenterQt : public IMessageDialogPresenter {
 public:
  TModalResult ShowMessageDialog(const TMessageDialogRequest& aRequest) override;
};

}  // namespace quillane
