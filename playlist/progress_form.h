// The playlist progress window (TProgressForm): "<visited> of <N>", a bar from 0 to N and
// Cancel, shown while a playlist ranking run walks the library. Showing it disables the main
// window, which stays disabled behind the playlist window that follows; Cancel enables it
// again. Main thread only.
#pragma once

#include <cstdint>

#include "base/progress_window_form.h"

class QLabel;
class QProgressBar;

namespace melodrift {

class TProgressForm final : public ProgressWindow {
  Q_OBJECT

 public:
  explicit TProgressForm(QWidget* main_window = nullptr);

  // The bar's maximum and position, and the label "<visited> of <rows>".
  void SetProgress(int64_t visited, int64_t rows);

  QLabel* Label1;
  QProgressBar* ProgressBar1;
};

}  // namespace melodrift
