/*
 * Keeps a window above the main window by making it transient for the main window's top-level
 * native window.
 */
#include "base/qt_stay_above.h"

#include <QWidget>
#include <QWindow>

namespace melodrift {

void StayAbove(QWidget& window, const QWidget* main_window) {
  if (main_window == nullptr) return;
  QWindow* handle = window.windowHandle();
  QWindow* main_handle = main_window->window()->windowHandle();
  // Before either window is shown, a handle is null and no link is made.
  if (handle != nullptr && main_handle != nullptr) handle->setTransientParent(main_handle);
}

}  // namespace melodrift
