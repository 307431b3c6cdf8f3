#include "analysis/wav_stream_spectrum.h"

#include <cstring>

namespace melodrift {

namespace {
// Measured bytes are dropped from the front once this many have gathered: one move per
// megabyte instead of one per block.
constexpr int64_t kCompactBytes = 1 << 20;
}  // namespace

void WavStreamSpectrum::Add(const void* data, size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  pending_.insert(pending_.end(), bytes, bytes + n);
  total_ += static_cast<int64_t>(n);
  // A block is measured once a byte follows it: the file can only grow, so it is then
  // measured in the finished file too.
  while (BlockIsMeasured(next_block_, total_)) {
    spectrum_.AddBlock(pending_.data() + (next_block_ - base_));
    next_block_ += kBlockStepBytes;
  }
  const int64_t measured = std::min(next_block_, total_) - base_;
  if (measured >= kCompactBytes) {
    pending_.erase(pending_.begin(), pending_.begin() + measured);
    base_ += measured;
  }
}

WavMeasurement WavStreamSpectrum::Finish() const {
  WavMeasurement result;
  result.TrackSpectrum = spectrum_.TrackSpectrum();
  result.FrameCount = spectrum_.FrameCount();
  result.TrackSeconds = TrackSecondsOf(total_);
  return result;
}

}  // namespace melodrift
