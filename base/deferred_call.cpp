#include "base/deferred_call.h"

#include <utility>

namespace melodrift {

int ManualTurns::RunNextTurn() {
  std::deque<std::function<void()>> turn;
  turn.swap(queue_);
  for (auto& call : turn) call();
  return static_cast<int>(turn.size());
}

// Shared with the posted closure, so a run that comes after the DeferredCall is gone, or
// after Cancel, finds nothing to do.
struct DeferredCall::State {
  std::function<void()> call;
  bool pending = false;
};

DeferredCall::DeferredCall(EventLoopTurns& loop, std::function<void()> call)
    : loop_(loop), state_(std::make_shared<State>()) {
  state_->call = std::move(call);
}

void DeferredCall::Schedule() {
  if (state_->pending) return;
  state_->pending = true;
  std::weak_ptr<State> weak = state_;
  loop_.Post([weak] {
    const std::shared_ptr<State> state = weak.lock();
    if (!state || !state->pending) return;
    state->pending = false;
    state->call();
  });
}

void DeferredCall::Cancel() {
  state_->pending = false;
}

bool DeferredCall::Pending() const {
  return state_->pending;
}

}  // namespace melodrift
