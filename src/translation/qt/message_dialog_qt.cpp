#include "translation/qt/message_dialog_qt.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "runtime/threads/main_thread_queue.h"
#include "translation/qt/window_frames.h"

#include <algorithm>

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

int MessageDialogTextWidth(const QString& aText, const QFontMetrics& aMetrics, int aScreenWidth) {
  int natural = 0;
  int longestWord = 0;
  for (const QString& line : aText.split(QLatin1Char('\n'))) {
    natural = std::max(natural, aMetrics.horizontalAdvance(line));
    for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
      longestWord = std::max(longestWord, aMetrics.horizontalAdvance(word));
  }
  // A readable line, as the desktop's own dialogs keep: at least some 30
  // characters wide, at most some 60 unless one word (a path) is longer.
  const int average = std::max(aMetrics.averageCharWidth(), 1);
  int widest = std::max(average * 60, longestWord);
  // The screen leaves room for the icon and the frame.
  if (aScreenWidth > 0) widest = std::min(widest, aScreenWidth - 16 * average);
  const int narrowest = std::min(average * 30, widest);
  return std::clamp(natural, narrowest, std::max(widest, narrowest)) + 2;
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
  const QScreen* screen = QGuiApplication::primaryScreen();
  message->setFixedWidth(MessageDialogTextWidth(message->text(), message->fontMetrics(),
                                                screen != nullptr ? screen->availableGeometry().width() : 0));
  adjustSize();
  // The title bar shows the whole title: its text, the window's icon and
  // buttons beside it.
  const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle()) +
                         fontMetrics().height() * 8;
  if (width() < titleWidth) {
    message->setFixedWidth(message->width() + titleWidth - width());
    adjustSize();
  }
  // A message taller than the work area (a long list of warnings) scrolls
  // within the room the frame and the buttons leave, so that the whole box
  // and its buttons stay on the screen.
  if (screen != nullptr) {
    const QMargins decoration = FrameMargins(this);
    const int room = screen->availableGeometry().height() - decoration.top() - decoration.bottom();
    if (height() > room) {
      const int textHeight = message->heightForWidth(message->width());
      const int shown = std::max(textHeight - (height() - room), fontMetrics().height() * 3);
      auto* scroll = new QScrollArea(this);
      scroll->setObjectName(QStringLiteral("MessageScroll"));
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      delete top->replaceWidget(message, scroll);
      scroll->setWidget(message);
      message->resize(message->width(), textHeight);
      scroll->setFixedSize(message->width() + scroll->verticalScrollBar()->sizeHint().width(), shown);
      adjustSize();
    }
  }
  if (screen != nullptr) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TMessageDialogQt::showEvent(QShowEvent* aEvent) {
  QDialog::showEvent(aEvent);
  // Centred by its frame before the window manager framed it: its frame
  // goes inside the screen now and once it is known.
  KeepFrameInScreen(this);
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
