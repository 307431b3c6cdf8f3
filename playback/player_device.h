// The operations of the media device that the player uses, so that tests can play on a fake
// device with a clock of their own.
#pragma once

#include <cstdint>
#include <string>

#include "device/media_device.h"

namespace melodrift {

class PlayerDevice {
 public:
  virtual ~PlayerDevice() = default;
  // Opens `file` (file-system bytes), ready at position 0. Throws MediaError.
  virtual void Open(const std::string& file) = 0;
  virtual void Close() = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  // Throws MediaError("No MCI device open") when no file is open.
  virtual void PauseToggle() = 0;
  virtual void Seek(int64_t position) = 0;
  virtual int64_t Length() const = 0;
  virtual int64_t Position() const = 0;
};

// The program's media device.
class MediaDevicePlayer final : public PlayerDevice {
 public:
  explicit MediaDevicePlayer(MediaDevice& device) : device_(device) {}
  void Open(const std::string& file) override {
    device_.FileName = file;
    device_.Open();
  }
  void Close() override { device_.Close(); }
  void Play() override { device_.Play(); }
  void Stop() override { device_.Stop(); }
  void PauseToggle() override { device_.PauseToggle(); }
  void Seek(int64_t position) override { device_.Seek(position); }
  int64_t Length() const override { return device_.Length(); }
  int64_t Position() const override { return device_.Position(); }

 private:
  MediaDevice& device_;
};

}  // namespace melodrift
