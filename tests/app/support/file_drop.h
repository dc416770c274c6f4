// Files dropped on a widget as the window system would drop them: the drag
// enters first, since Qt hands the drop only to the widget that accepted
// the entry.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace quillane::testing {

// Drops aUrls on aTarget; false when it refused the drag's entry (nothing
// is dropped then).
inline bool DropUrls(QWidget* aTarget, const QList<QUrl>& aUrls) {
  QMimeData data;
  data.setUrls(aUrls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(aTarget, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(aTarget, &drop);
  return true;
}

}  // namespace quillane::testing
