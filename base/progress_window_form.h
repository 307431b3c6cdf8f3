// What the progress windows share (adding files, ranking a playlist): a top-level box of its
// own over the main window, so that disabling the main window does not disable Cancel.
// Showing it stops playback and disables the main window; Cancel, Escape and a close from the
// window manager all cancel. Main thread only.
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace melodrift {

class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  void Button1Click();  // Cancel

  QPushButton* Button1;

 signals:
  // FormShow, before the main window is disabled: the main window stops playing (its Stop,
  // when enabled).
  void Showing();
  // Cancel: the running work stops at its next check.
  void CancelRequested();

 protected:
  ProgressWindow(QWidget* main_window, const QString& caption);
  // The label that says a cancel is under way.
  void SetStatusLabel(QLabel* status) { status_ = status; }
  QWidget* MainWindow() const { return main_window_; }

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointer<QWidget> main_window_;
  QLabel* status_ = nullptr;
};

}  // namespace melodrift
