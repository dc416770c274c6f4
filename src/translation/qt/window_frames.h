// Where a top-level window goes on its screen. Qt places a window's client
// area; the window manager puts its frame (title bar and borders) around it.
// A window whose title bar lies outside the work area can be neither moved
// nor closed with the mouse, so every window the program places, restores or
// lets Qt centre keeps its whole frame inside the work area. The frame is
// known only once the window manager has framed the shown window: before
// that a title bar is assumed, and the window is placed again once the real
// frame is known.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

namespace quillane {

// The frame assumed around a window the window manager has not framed yet.
inline const QMargins kAssumedDecoration{0, 32, 0, 0};

// The frame around aWindow: what Qt reports once the window is framed, else
// kAssumedDecoration.
QMargins FrameMargins(const QWidget* aWindow);

// The client rectangle aRect moved and sized so that, with aFrame around it,
// it lies in aWorkArea: no larger than the room the frame leaves, no smaller
// than aMinimum (unless that room is), its left and top kept where they fit.
QRect FitIntoWorkArea(const QRect& aRect, const QRect& aWorkArea, const QSize& aMinimum,
                      const QMargins& aFrame = QMargins());

// The work area a window belongs in; an empty rectangle leaves it alone.
using TWorkAreaOf = std::function<QRect(const QWidget*)>;

// Fits aWindow's frame into its work area now (FrameMargins), and once more
// when the window manager has framed the shown window. A window that Qt
// centres as it shows stays one that Qt centres. Maximized and full-screen
// windows are left to the window manager.
void KeepFrameInWorkArea(QWidget* aWindow, TWorkAreaOf aWorkArea);
// The same with the available area of the window's screen.
void KeepFrameInScreen(QWidget* aWindow);

}  // namespace quillane
