// Runs a cleanup when the scope ends, however it ends (return, exception), unless released.
#pragma once

#include <utility>

namespace melodrift {

template <typename Cleanup>
class ScopeExit {
 public:
  explicit ScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
  ~ScopeExit() {
    if (active_) cleanup_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  void Release() { active_ = false; }

 private:
  Cleanup cleanup_;
  bool active_ = true;
};

}  // namespace melodrift
