// The files of an import analysed on worker threads, for an import that stores them in order:
// each file's tag (GetIDTag) and its in-memory measurement (MeasureMp3File), at most `jobs`
// files at once and at most 2 x `jobs` ahead of the one taken next, so that memory stays
// bounded whatever the order in which they finish. Results are taken in the list's order.
// Taking runs on one thread; the workers never touch the library.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/id3v2_tag.h"
#include "analysis/mp3_measure.h"

namespace melodrift {

struct AnalysedFile {
  TagTexts tag;
  Mp3Measurement measured;
  std::string failure;  // what ended the analysis early (out of memory), else empty
};

class ImportWorkers {
 public:
  // An empty path is not analysed (its result is empty).
  ImportWorkers(std::vector<std::string> paths, int jobs);
  // Stops the analyses at their next frame and waits for the threads.
  ~ImportWorkers();
  ImportWorkers(const ImportWorkers&) = delete;
  ImportWorkers& operator=(const ImportWorkers&) = delete;

  // The analysis of the next file of the list, or nothing when it is not ready within
  // `timeout` (the caller lets events run and asks again).
  std::optional<AnalysedFile> TakeNext(std::chrono::milliseconds timeout);

 private:
  void Work();

  const std::vector<std::string> paths_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_start_ = 0;  // guarded by mutex_
  size_t next_take_ = 0;   // guarded by mutex_
  std::map<size_t, AnalysedFile> done_;  // guarded by mutex_
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace melodrift
