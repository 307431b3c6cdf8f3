// What the player changes in the main window: the timer, the transport buttons, the seek
// bar, status panel 1, the mode boxes and the failure reports.
#pragma once

#include <cstdint>
#include <string>

namespace melodrift {

struct TransportButtons {
  bool pause = false;
  bool stop = false;
  bool next = false;
  bool prev = false;
};

struct SeekBar {
  int64_t maximum = 0;
  int64_t position = 0;
  bool enabled = false;
};

class PlayerView {
 public:
  virtual ~PlayerView() = default;
  virtual void SetTimerRunning(bool running) = 0;  // Timer2, a tick every second
  virtual void ShowTransport(const TransportButtons& enabled) = 0;
  // Shows the bar as it is; showing never seeks.
  virtual void ShowSeekBar(const SeekBar& bar) = 0;
  virtual void FocusSeekBar() = 0;
  virtual void ShowRemaining(const std::string& text) = 0;  // status panel 1
  // Shows the boxes; showing raises no handler.
  virtual void ShowModes(bool auto_checked, bool random_checked) = 0;
  // Panel 2 "Could not play file - <id>" until ErrTimer clears it; the error log gets
  // "Could not play - <path>".
  virtual void ReportPlayFailure(int32_t unique_id, const std::string& path) = 0;
  // The program's default error display (a message box).
  virtual void ShowDeviceError(const std::string& text) = 0;
};

}  // namespace melodrift
