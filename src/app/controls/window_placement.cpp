/*
 * Saves a form's placement as one line of text and puts the form back on a monitor that is still
 * attached. RestoreFormPosition reads and parses the text, looks for the monitor holding the
 * centre of the rectangle and falls back to ResetFormPosition when any of these steps fails. Both
 * ways end in PlaceForm, which fits the form into a work area. Monitors come from MonitorAreas, so
 * a source set by SetMonitorAreaSource governs saving's counterpart, restoring, and the default
 * placement alike.
 */
#include "app/controls/window_placement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "platform/registry_store.h"
#include "rtl/sysutils.h"

namespace quillane {

namespace {

std::function<std::vector<TMonitor>()>& MonitorSource() {
  static std::function<std::vector<TMonitor>()> source;
  return source;
}

// The monitor holding aPoint, else the nearest one.
const TMonitor* MonitorNear(const std::vector<TMonitor>& aMonitors, const QPoint& aPoint) {
  const TMonitor* nearest = nullptr;
  int64_t best = 0;
  for (const TMonitor& monitor : aMonitors) {
    if (monitor.Bounds.contains(aPoint)) return &monitor;
    // Distance is 0 along an axis where the point lies within the monitor's span. For a left edge
    // at 0, the point (-30, 40) gives dx 30 and dy 0, so 900 when squared.
    const int64_t dx = std::max({monitor.Bounds.left() - aPoint.x(), 0, aPoint.x() - monitor.Bounds.right()});
    const int64_t dy = std::max({monitor.Bounds.top() - aPoint.y(), 0, aPoint.y() - monitor.Bounds.bottom()});
    // Squared in 64 bits: an offset of 50000 already gives 2500000000, more than a 32-bit int
    // holds.
    const int64_t distance = dx * dx + dy * dy;
    // On equal distances the monitor earlier in the list stays.
    if (nearest == nullptr || distance < best) {
      nearest = &monitor;
      best = distance;
    }
  }
  return nearest;
}

// The work area of the monitor that holds the centre of aForm's frame.
QRect WorkAreaOf(const QWidget* aForm) {
  const std::vector<TMonitor> monitors = MonitorAreas();
  const TMonitor* monitor = MonitorNear(monitors, aForm->frameGeometry().center());
  return monitor != nullptr ? monitor->WorkArea : QRect();
}

// aRect on aForm, its frame inside the work area, now and once it is framed.
void PlaceForm(QWidget* aForm, const QRect& aRect, const QRect& aWorkArea) {
  aForm->setGeometry(FitIntoWorkArea(aRect, aWorkArea, QSize(0, 0), FrameMargins(aForm)));
  KeepFrameInWorkArea(aForm, WorkAreaOf);
}

// For a maximized form this is the rectangle it returns to, not the maximized one. The current
// geometry stands in when Qt has no valid normal rectangle.
QRect NormalRect(const QWidget* aForm) {
  const QRect normal = aForm->normalGeometry();
  return normal.isValid() ? normal : aForm->geometry();
}

}  // namespace

std::vector<TMonitor> MonitorAreas() {
  if (MonitorSource()) return MonitorSource()();
  std::vector<TMonitor> monitors;
  for (const QScreen* screen : QGuiApplication::screens())
    monitors.push_back({screen->geometry(), screen->availableGeometry()});
  return monitors;
}

void SetMonitorAreaSource(std::function<std::vector<TMonitor>()> aSource) { MonitorSource() = std::move(aSource); }

bool ReadRegistryText(const std::string& aKey, const std::string& aName, std::string& aText) {
  try {
    return TRegistryStore(TRegRoot::rrCurrentUser).ReadString(aKey, aName, aText);
  } catch (const Exception&) {
    return false;
  }
}

bool WriteRegistryText(const std::string& aKey, const std::string& aName, const std::string& aText) {
  try {
    TRegistryStore(TRegRoot::rrCurrentUser).WriteString(aKey, aName, aText);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// "1,0,100" yields 1, 0, 100, 100, 100, 100, because the last piece is never taken off. Text after
// a sixth comma is ignored. On failure the fields before the bad one are already overwritten, so
// aFields counts only when the result is true.
bool ParsePlacement(const std::string& aText, int (&aFields)[6]) {
  std::string rest = aText;
  for (int& field : aFields) {
    const size_t comma = rest.find(',');
    std::string text;
    if (comma == std::string::npos) {
      text = rest;
    } else {
      text = rest.substr(0, comma);
      rest = rest.substr(comma + 1);
    }
    int32_t value = 0;
    if (text.empty() || !TryStrToInt(text, value)) return false;
    field = value;
  }
  return true;
}

// A work area of 1920 by 1050 at (0, 0) gives left 96, top 52, width 1728 and height 945; the top
// is 52.5 rounded to the even neighbour.
QRect DefaultPlacement(const QRect& aWorkArea) {
  const double w = aWorkArea.width();
  const double h = aWorkArea.height();
  return {aWorkArea.left() + static_cast<int>(std::nearbyint(w * 0.05)),
          aWorkArea.top() + static_cast<int>(std::nearbyint(h * 0.05)), static_cast<int>(std::nearbyint(w * 0.9)),
          static_cast<int>(std::nearbyint(h * 0.9))};
}

void SaveFormPosition(QWidget* aForm, const std::string& aKey, bool aKeepMaximized,
                      std::optional<bool> aWasVisible) {
  const QRect normal = NormalRect(aForm);
  const bool visible = aWasVisible.value_or(aForm->isVisible());
  const bool maximized = aKeepMaximized && aForm->isMaximized();
  const std::string text = std::string(visible ? "1" : "0") + "," + (maximized ? "1" : "0") + "," +
                           std::to_string(normal.left()) + "," + std::to_string(normal.top()) + "," +
                           std::to_string(normal.width()) + "," + std::to_string(normal.height());
  // The result is not used: a placement that cannot be stored does not disturb the caller.
  WriteRegistryText(aKey, "Position", text);
}

bool RestoreFormPosition(QWidget* aForm, const std::string& aKey, bool aRestoreMaximized, bool aSetShowState) {
  std::string text;
  int fields[6] = {};
  if (ReadRegistryText(aKey, "Position", text) && ParsePlacement(text, fields)) {
    const QRect rect(fields[2], fields[3], fields[4], fields[5]);
    // Integer centre of (left, top, left + width, top + height).
    const QPoint centre((2 * fields[2] + fields[4]) / 2, (2 * fields[3] + fields[5]) / 2);
    const std::vector<TMonitor> monitors = MonitorAreas();
    for (const TMonitor& monitor : monitors) {
      // A centre on the monitor but outside its work area, under a panel for example, does not
      // count as a match.
      if (!monitor.Bounds.contains(centre) || !monitor.WorkArea.contains(centre)) continue;
      // On the target monitor first, so the form takes its density.
      aForm->move(monitor.WorkArea.topLeft());
      // Only what exceeds the area changes: a smaller placement is the
      // user's own.
      PlaceForm(aForm, rect, monitor.WorkArea);
      if (aSetShowState) {
        const bool maximized = fields[1] != 0 && aRestoreMaximized;
        // Only the maximized flag changes; other state flags stay. It is set after the placement,
        // so the stored rectangle remains the one the form returns to.
        aForm->setWindowState(maximized ? (aForm->windowState() | Qt::WindowMaximized)
                                        : (aForm->windowState() & ~Qt::WindowMaximized));
      }
      return true;
    }
  }
  ResetFormPosition(aForm);
  return false;
}

void ResetFormPosition(QWidget* aForm) {
  const std::vector<TMonitor> monitors = MonitorAreas();
  const TMonitor* monitor = MonitorNear(monitors, aForm->geometry().topLeft());
  // Without monitors there is no work area to fit into, and the form stays where it is.
  if (monitor == nullptr) return;
  PlaceForm(aForm, DefaultPlacement(monitor->WorkArea), monitor->WorkArea);
}

}  // namespace quillane
