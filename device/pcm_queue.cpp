/*
 * Holds samples in a fixed ring under one mutex: Push copies in as room frees, Pop copies out and
 * wakes Push, Clear empties the ring and bumps the epoch.
 */
#include "device/pcm_queue.h"

#include <algorithm>

namespace melodrift {

// A capacity of 0 becomes 1, so the modulo arithmetic never divides by zero.
PcmQueue::PcmQueue(size_t capacity_samples) : ring_(std::max<size_t>(capacity_samples, 1)) {}

bool PcmQueue::Push(std::span<const int16_t> samples, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!samples.empty()) {
    // The stop-aware wait returns false when stop is requested while the ring is still full.
    if (!room_.wait(lock, stop, [this] { return size_ < ring_.size(); })) return false;
    const size_t n = std::min(samples.size(), ring_.size() - size_);
    const size_t tail = (head_ + size_) % ring_.size();
    // A copy past the ring's end wraps: capacity 8, tail 6 and n 4 put 2 samples at 6 and 7, then
    // 2 at 0 and 1.
    const size_t first = std::min(n, ring_.size() - tail);
    std::copy_n(samples.begin(), first, ring_.begin() + static_cast<ptrdiff_t>(tail));
    std::copy_n(samples.begin() + static_cast<ptrdiff_t>(first), n - first, ring_.begin());
    size_ += n;
    samples = samples.subspan(n);
  }
  return true;
}

PcmQueue::Popped PcmQueue::Pop(std::span<int16_t> out) {
  std::lock_guard lock(mutex_);
  const size_t n = std::min(out.size(), size_);
  const size_t first = std::min(n, ring_.size() - head_);
  std::copy_n(ring_.begin() + static_cast<ptrdiff_t>(head_), first, out.begin());
  std::copy_n(ring_.begin(), n - first, out.begin() + static_cast<ptrdiff_t>(first));
  head_ = (head_ + n) % ring_.size();
  size_ -= n;
  if (n > 0) room_.notify_all();
  return {n, epoch_};
}

uint64_t PcmQueue::Clear() {
  std::lock_guard lock(mutex_);
  head_ = size_ = 0;
  room_.notify_all();
  return ++epoch_;
}

}  // namespace melodrift
