/*
 * Holds what progress boxes share: a dialog with no parent, kept above the main window, whose
 * Cancel button, Escape key and window-manager close all go through Button1Click. Showing it emits
 * Showing, disables the main window and centres the dialog on that window. Cancelling enables the
 * main window again and emits CancelRequested.
 */
#include "base/progress_window_form.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

#include "base/qt_window_place.h"

namespace melodrift {

ProgressWindow::ProgressWindow(QWidget* main_window, const QString& caption)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      main_window_(main_window) {
  setWindowTitle(caption);
  Button1 = new QPushButton(QStringLiteral("Cancel"), this);
  Button1->setObjectName("Button1");
  connect(Button1, &QPushButton::clicked, this, &ProgressWindow::Button1Click);
}

void ProgressWindow::Button1Click() {
  if (status_ != nullptr) status_->setText(QStringLiteral("Cancelling process, please wait..."));
  // The main window is enabled at once, but the work itself stops only at its next check after
  // CancelRequested.
  if (main_window_ != nullptr) main_window_->setEnabled(true);
  emit CancelRequested();
}

void ProgressWindow::showEvent(QShowEvent* event) {
  // Showing is emitted before the main window is disabled, so its handler can still reach the main
  // window's Stop.
  emit Showing();
  if (main_window_ != nullptr) {
    main_window_->setEnabled(false);
    StayAbove(*this, main_window_);
  }
  QDialog::showEvent(event);
  // The frame's size is known once the window is shown.
  if (main_window_ != nullptr) {
    QRect frame = frameGeometry();
    frame.moveCenter(main_window_->frameGeometry().center());
    move(frame.topLeft());
  }
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
  // No close box: the work hides the window; a close from the window manager cancels.
  event->ignore();
  Button1Click();
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Button1Click();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace melodrift
