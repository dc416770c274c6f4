// Keys and typing sent straight to a widget, and a wait that keeps the
// event loop running (timers fire), for the off-screen dialog tests.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace quillane::testing {

inline void PressKey(QWidget* aWidget, int aKey, const QString& aText = QString()) {
  QKeyEvent press(QEvent::KeyPress, aKey, Qt::NoModifier, aText);
  QApplication::sendEvent(aWidget, &press);
  QKeyEvent release(QEvent::KeyRelease, aKey, Qt::NoModifier, aText);
  QApplication::sendEvent(aWidget, &release);
}

inline void TypeText(QWidget* aWidget, const QString& aText) {
  for (const QChar c : aText) PressKey(aWidget, c.toUpper().unicode(), QString(c));
}

inline void WaitMs(int aMilliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < aMilliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace quillane::testing
