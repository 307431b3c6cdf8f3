// "Run this on the next turn of the event loop": a call that must not run inside the code
// that asks for it (a ranking that ends and starts the next track must have returned first,
// so rankings never nest on the stack). Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>

namespace melodrift {

// Where deferred calls go: the program's event loop, or a queue a test turns by hand.
class EventLoopTurns {
 public:
  virtual ~EventLoopTurns() = default;
  // Runs `call` once on a later turn of the loop, after the code running now has returned.
  virtual void Post(std::function<void()> call) = 0;
};

// For tests and programs without an event loop: posted calls wait until RunNextTurn.
class ManualTurns final : public EventLoopTurns {
 public:
  void Post(std::function<void()> call) override { queue_.push_back(std::move(call)); }
  // Runs the calls posted before this turn; calls they post wait for the next one.
  // Returns how many ran.
  int RunNextTurn();
  bool Idle() const { return queue_.empty(); }

 private:
  std::deque<std::function<void()>> queue_;
};

// One call bound to a loop. Scheduling it while it waits changes nothing (it runs once);
// cancelling or destroying it drops a waiting run.
class DeferredCall {
 public:
  DeferredCall(EventLoopTurns& loop, std::function<void()> call);
  ~DeferredCall() { Cancel(); }
  DeferredCall(const DeferredCall&) = delete;
  DeferredCall& operator=(const DeferredCall&) = delete;

  void Schedule();
  void Cancel();
  bool Pending() const;

 private:
  struct State;
  EventLoopTurns& loop_;
  std::shared_ptr<State> state_;
};

}  // namespace melodrift
