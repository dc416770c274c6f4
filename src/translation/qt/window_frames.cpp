#include "translation/qt/window_frames.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace quillane {

namespace {

const char* const kFrameKeeperName = "quillane_frame_keeper";

// The frame Qt reports for a window the window manager has framed; null
// before that and without a window manager.
QMargins ReportedFrame(const QWidget* aWindow) {
  const QWindow* handle = aWindow->windowHandle();
  if (handle == nullptr || handle->handle() == nullptr) return {};
  return handle->frameMargins();
}

bool LeftToTheWindowManager(const QWidget* aWindow) {
  return aWindow->isMaximized() || aWindow->isFullScreen() || aWindow->isMinimized();
}

void PlaceFrame(QWidget* aWindow, const QRect& aWorkArea, const QMargins& aFrame) {
  if (aWorkArea.isEmpty() || LeftToTheWindowManager(aWindow)) return;
  const QRect placed = FitIntoWorkArea(aWindow->geometry(), aWorkArea, aWindow->minimumSize(), aFrame);
  if (placed == aWindow->geometry()) return;
  // setGeometry places the client area: a move() before the window is
  // framed would put the client where its frame was meant to be.
  const bool moved = aWindow->testAttribute(Qt::WA_Moved);
  aWindow->setGeometry(placed);
  aWindow->setAttribute(Qt::WA_Moved, moved);
}

// Places its window once more when the window manager has framed it and
// then goes. Without a window manager the frame stays null and so does it.
class TFrameKeeper : public QObject {
 public:
  TFrameKeeper(QWidget* aWindow, TWorkAreaOf aWorkArea)
      : QObject(aWindow), fWindow(aWindow), fWorkArea(std::move(aWorkArea)) {
    setObjectName(kFrameKeeperName);
    aWindow->installEventFilter(this);
    WatchHandle();
  }
  void SetWorkArea(TWorkAreaOf aWorkArea) { fWorkArea = std::move(aWorkArea); }

 protected:
  bool eventFilter(QObject* aObject, QEvent* aEvent) override {
    if (aObject == fWindow) {
      // The platform window exists from the first show on.
      if (aEvent->type() == QEvent::Show) WatchHandle();
      return false;
    }
    if (aObject != fHandle) return false;
    switch (aEvent->type()) {
      case QEvent::Expose:
      case QEvent::Move:
      case QEvent::Resize:
        break;
      default:
        return false;
    }
    if (!fHandle->isExposed()) return false;
    const QMargins frame = ReportedFrame(fWindow);
    if (frame.isNull()) return false;
    PlaceFrame(fWindow, fWorkArea(fWindow), frame);
    fHandle->removeEventFilter(this);
    fWindow->removeEventFilter(this);
    deleteLater();
    return false;
  }

 private:
  void WatchHandle() {
    QWindow* handle = fWindow->windowHandle();
    if (handle == nullptr || handle == fHandle) return;
    fHandle = handle;
    fHandle->installEventFilter(this);
  }

  QWidget* fWindow;
  QWindow* fHandle = nullptr;
  TWorkAreaOf fWorkArea;
};

}  // namespace

QMargins FrameMargins(const QWidget* aWindow) {
  const QMargins frame = ReportedFrame(aWindow);
  return frame.isNull() ? kAssumedDecoration : frame;
}

QRect FitIntoWorkArea(const QRect& aRect, const QRect& aWorkArea, const QSize& aMinimum, const QMargins& aFrame) {
  const QRect room(aWorkArea.left() + aFrame.left(), aWorkArea.top() + aFrame.top(),
                   std::max(0, aWorkArea.width() - aFrame.left() - aFrame.right()),
                   std::max(0, aWorkArea.height() - aFrame.top() - aFrame.bottom()));
  // A placement stored at another scale may be larger than this screen or
  // too small to use: within the room, at least the minimum.
  const int width = std::min(std::max(aRect.width(), aMinimum.width()), room.width());
  const int height = std::min(std::max(aRect.height(), aMinimum.height()), room.height());
  const int left = std::clamp(aRect.left(), room.left(), room.left() + room.width() - width);
  const int top = std::clamp(aRect.top(), room.top(), room.top() + room.height() - height);
  return {left, top, width, height};
}

void KeepFrameInWorkArea(QWidget* aWindow, TWorkAreaOf aWorkArea) {
  const QWindow* handle = aWindow->windowHandle();
  const bool framed = handle != nullptr && handle->isExposed() && !ReportedFrame(aWindow).isNull();
  PlaceFrame(aWindow, aWorkArea(aWindow), FrameMargins(aWindow));
  auto* keeper = dynamic_cast<TFrameKeeper*>(
      aWindow->findChild<QObject*>(kFrameKeeperName, Qt::FindDirectChildrenOnly));
  // Framed and shown already: the real frame was used.
  if (framed) {
    delete keeper;
    return;
  }
  if (keeper != nullptr)
    keeper->SetWorkArea(std::move(aWorkArea));
  else
    new TFrameKeeper(aWindow, std::move(aWorkArea));
}

void KeepFrameInScreen(QWidget* aWindow) {
  KeepFrameInWorkArea(aWindow, [](const QWidget* aOf) {
    const QScreen* screen = aOf->screen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
  });
}

}  // namespace quillane
