/*
 * Places the program's windows: a transient link keeps one above the main window, and centring
 * puts one over its parent's top-level frame or the primary screen's usable area.
 */
#include "base/qt_window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace melodrift {

void StayAbove(QWidget& window, const QWidget* main_window) {
  if (main_window == nullptr) return;
  QWindow* handle = window.windowHandle();
  QWindow* main_handle = main_window->window()->windowHandle();
  if (handle != nullptr && main_handle != nullptr) handle->setTransientParent(main_handle);
}

void CentreOverOwner(QWidget& window) {
  QRect area;
  if (QWidget* owner = window.parentWidget()) {
    // window() takes the parent's top-level window, so a child-widget parent still centres over
    // the whole frame.
    area = owner->window()->geometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  // With no parent and no screen the area stays invalid and the window is not moved.
  if (area.isValid()) {
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(), area));
  }
}

}  // namespace melodrift
