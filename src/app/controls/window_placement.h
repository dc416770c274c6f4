// A form's size, position and maximized state, kept between runs as the text
// value "Position" under the form's key of the user's registry store:
// "visible,maximized,left,top,width,height", the position being the normal
// (restored) client rectangle. A stored placement is restored only when its
// centre lies in the work area of an attached monitor; otherwise, and on any
// reading failure, the form gets the default placement: 5 % inset of its
// monitor's work area with 90 % of its size. Either way the form's frame,
// title bar included, goes inside that work area (FitIntoWorkArea with
// FrameMargins), and once more when the window manager has framed it.
#pragma once

#include <QRect>
#include <QSize>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "translation/qt/window_frames.h"

class QWidget;

namespace quillane {

struct TMonitor {
  QRect Bounds;
  QRect WorkArea;
};

// The attached monitors: from QScreen (geometry and available geometry)
// unless a test source is set (an empty function restores QScreen).
std::vector<TMonitor> MonitorAreas();
void SetMonitorAreaSource(std::function<std::vector<TMonitor>()> aSource);

// Below the user's root. Reading is true only when the value exists;
// writing is true when the value was stored.
bool ReadRegistryText(const std::string& aKey, const std::string& aName, std::string& aText);
bool WriteRegistryText(const std::string& aKey, const std::string& aName, const std::string& aText);

// The six fields of a stored placement: a field without a following comma
// is the rest of the text and is read again for every later field; an empty
// or non-integer field fails.
bool ParsePlacement(const std::string& aText, int (&aFields)[6]);
// The default rectangle in a work area; each product rounded half to even.
QRect DefaultPlacement(const QRect& aWorkArea);

// aWasVisible: a closing window is hidden before it is destroyed, so the
// caller passes whether it was visible before; otherwise isVisible().
void SaveFormPosition(QWidget* aForm, const std::string& aKey, bool aKeepMaximized,
                      std::optional<bool> aWasVisible = std::nullopt);
bool RestoreFormPosition(QWidget* aForm, const std::string& aKey, bool aRestoreMaximized, bool aSetShowState);
void ResetFormPosition(QWidget* aForm);

}  // namespace quillane
