#include "translation/qt/message_dialog_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "runtime/threads/main_thread_queue.h"

namespace quillane {

namespace {

// The order of the button kinds, in which the request lists its captions.
constexpr TMsgDlgBtn kButtonKinds[] = {mbYes,   mbNo,      mbOK,       mbCancel, mbAbort, mbRetry,
                                       mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose};

}  // namespace

QString MessageDialogTitle(TMsgDlgType aDlgType) {
  switch (aDlgType) {
    case mtWarning:
      return QStringLiteral("Warning");
    case mtError:
      return QStringLiteral("Error");
    case mtInformation:
      return QStringLiteral("Information");
    case mtConfirmation:
      return QStringLiteral("Confirm");
    case mtCustom:
      break;
  }
  return ApplicationTitle();
}

namespace {
QString& ApplicationTitleStore() {
  static QString title;
  return title;
}
}  // namespace

QString ApplicationTitle() {
  const QString& title = ApplicationTitleStore();
  return title.isEmpty() ? QGuiApplication::applicationName() : title;
}

void SetApplicationTitle(const QString& aTitle) { ApplicationTitleStore() = aTitle; }

TModalResult MessageDialogButtonResult(TMsgDlgBtn aButton) {
  switch (aButton) {
    case mbYes:
      return mrYes;
    case mbNo:
      return mrNo;
    case mbOK:
      return mrOk;
    case mbCancel:
      return mrCancel;
    case mbAbort:
      return mrAbort;
    case mbRetry:
      return mrRetry;
    case mbIgnore:
      return mrIgnore;
    case mbAll:
      return mrAll;
    case mbNoToAll:
      return mrNoToAll;
    case mbYesToAll:
      return mrYesToAll;
    case mbHelp:
      return mrHelp;
    case mbClose:
      return mrClose;
  }
  return mrNone;
}

TMessageDialogQt::TMessageDialogQt(const TMessageDialogRequest& aRequest, QWidget* aParent) : QDialog(aParent) {
  setWindowTitle(MessageDialogTitle(aRequest.DlgType));
  setWindowModality(Qt::ApplicationModal);

  auto* top = new QHBoxLayout;
  QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
  switch (aRequest.DlgType) {
    case mtWarning:
      icon = QStyle::SP_MessageBoxWarning;
      break;
    case mtError:
      icon = QStyle::SP_MessageBoxCritical;
      break;
    case mtInformation:
      icon = QStyle::SP_MessageBoxInformation;
      break;
    case mtConfirmation:
      icon = QStyle::SP_MessageBoxQuestion;
      break;
    case mtCustom:
      break;
  }
  if (icon != QStyle::SP_CustomBase) {
    auto* iconLabel = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    iconLabel->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
    iconLabel->setAlignment(Qt::AlignTop);
    top->addWidget(iconLabel);
  }
  auto* message = new QLabel(QString::fromStdString(aRequest.Msg), this);
  message->setObjectName(QStringLiteral("Message"));
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(message, 1);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  size_t caption = 0;
  QPushButton* defaultButton = nullptr;
  bool hasCancel = false, hasNo = false, hasOk = false;
  for (TMsgDlgBtn kind : kButtonKinds) {
    if (!aRequest.Buttons.Contains(kind)) continue;
    const QString text = caption < aRequest.Captions.size() ? QString::fromStdString(aRequest.Captions[caption]) : QString();
    ++caption;
    auto* button = new QPushButton(text, this);
    // Only the default button is pressed by Enter.
    button->setAutoDefault(false);
    const TModalResult result = MessageDialogButtonResult(kind);
    if (kind != mbHelp) connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    if (kind == aRequest.DefaultButton) defaultButton = button;
    hasCancel |= kind == mbCancel;
    hasNo |= kind == mbNo;
    hasOk |= kind == mbOK;
    row->addWidget(button);
    fButtons.push_back(button);
  }
  row->addStretch(1);
  fCancelResult = hasCancel ? mrCancel : hasNo ? mrNo : hasOk ? mrOk : mrNone;
  if (defaultButton != nullptr) {
    defaultButton->setDefault(true);
    defaultButton->setFocus();
  }

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(row);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TMessageDialogQt::reject() {
  if (fCancelResult != mrNone) done(fCancelResult);
}

TModalResult TMessageDialogPresenterQt::ShowMessageDialog(const TMessageDialogRequest& aRequest) {
  // On the main thread at once; from a worker through the main thread's
  // queue, the worker waiting.
  TModalResult result = mrNone;
  Synchronize([&] {
    TMessageDialogQt dialog(aRequest);
    result = dialog.exec();
  });
  return result;
}

}  // namespace quillane
