/*
 * Threads claim file indexes in order from next_start_, analyse each file outside the lock and
 * park the result in done_ under its index. TakeNext hands results back strictly by index. One
 * mutex and one condition variable join both sides: a worker waits until its index lies within
 * window_ of next_take_, and every take or finished result wakes all waiters.
 */
#include "analysis/import_workers.h"

#include <algorithm>
#include <exception>

namespace melodrift {

ImportWorkers::ImportWorkers(std::vector<std::string> paths, int jobs)
    : paths_(std::move(paths)), window_(2 * static_cast<size_t>(std::max(jobs, 1))) {
  // There are never more threads than paths, and an empty list starts none.
  const size_t threads = std::min<size_t>(static_cast<size_t>(std::max(jobs, 1)), paths_.size());
  try {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // The threads already started are stopped and joined before rethrowing, because destroying a
    // joinable std::thread terminates the program.
    stop_ = true;
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    throw;
  }
}

ImportWorkers::~ImportWorkers() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

std::optional<AnalysedFile> ImportWorkers::TakeNext(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Waits for the exact next index only: a later file that finishes first does not end the wait.
  if (!changed_.wait_for(lock, timeout, [this] { return done_.count(next_take_) > 0; })) {
    return std::nullopt;
  }
  auto node = done_.extract(next_take_);
  ++next_take_;
  lock.unlock();
  changed_.notify_all();  // the window moved on: a worker may start the next file
  return std::move(node.mapped());
}

void ImportWorkers::Work() {
  Tid3v2tag reader;  // one per thread: it holds the frames of the tag it read last
  for (;;) {
    size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] {
        // Idle workers leave once every path has been claimed.
        return stop_ || next_start_ >= paths_.size() || next_start_ < next_take_ + window_;
      });
      if (stop_ || next_start_ >= paths_.size()) return;
      index = next_start_++;
    }
    AnalysedFile result;
    const std::string& path = paths_[index];
    if (!path.empty()) {
      try {
        result.tag = GetIDTag(reader, path);
        // The shared stop flag lets the destructor end a measurement that is still running.
        result.measured = MeasureMp3File(path, &stop_);
      } catch (const std::exception& e) {
        result.failure = e.what();
      }
    }
    {
      std::lock_guard lock(mutex_);
      done_.emplace(index, std::move(result));
    }
    changed_.notify_all();
  }
}

}  // namespace melodrift
