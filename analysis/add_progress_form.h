// The add-progress window (TAddProgress): three labels, a bar from 0 to 512 and Cancel, shown
// while the import runs. It has no close box; the main window is disabled while it is shown.
#pragma once

#include "analysis/track_analyser.h"
#include "base/progress_window_form.h"

class QLabel;
class QProgressBar;

namespace melodrift {

class TAddProgress final : public ProgressWindow, public AnalysisView {
  Q_OBJECT

 public:
  // `main_window` is disabled while this window is shown.
  explicit TAddProgress(QWidget* main_window);

  // AnalysisView
  void SetLabel(int label, const std::string& text) override;
  void SetProgress(int position) override;
  void Repaint() override;

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QProgressBar* ProgressBar1;

 protected:
  void hideEvent(QHideEvent* event) override;
};

}  // namespace melodrift
