#include "base/deferred_call.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace melodrift {
namespace {

TEST(DeferredCallTest, RunsOnceOnTheNextTurnNeverInsideTheCaller) {
  ManualTurns loop;
  int runs = 0;
  DeferredCall call(loop, [&] { ++runs; });
  call.Schedule();
  call.Schedule();  // still waiting: one run
  EXPECT_EQ(runs, 0) << "nothing runs inside Schedule";
  EXPECT_TRUE(call.Pending());
  loop.RunNextTurn();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(call.Pending());
  loop.RunNextTurn();
  EXPECT_EQ(runs, 1);
}

TEST(DeferredCallTest, ACallScheduledWhileItRunsWaitsForTheTurnAfter) {
  // A ranking that ends and asks for the next track: the next one starts a turn later, after
  // the first has returned, so they never nest.
  ManualTurns loop;
  std::string order;
  int depth = 0;
  std::unique_ptr<DeferredCall> next;
  next = std::make_unique<DeferredCall>(loop, [&] {
    ++depth;
    order += std::to_string(depth);
    if (order.size() < 3) next->Schedule();
    --depth;
  });
  next->Schedule();
  for (int turn = 0; turn < 5; ++turn) loop.RunNextTurn();
  EXPECT_EQ(order, "111") << "each run began with nothing of the previous one on the stack";
}

TEST(DeferredCallTest, CancelledOrDestroyedCallsDoNotRun) {
  ManualTurns loop;
  int runs = 0;
  {
    DeferredCall gone(loop, [&] { ++runs; });
    gone.Schedule();
  }
  DeferredCall cancelled(loop, [&] { ++runs; });
  cancelled.Schedule();
  cancelled.Cancel();
  EXPECT_FALSE(cancelled.Pending());
  loop.RunNextTurn();
  EXPECT_EQ(runs, 0);
  cancelled.Schedule();  // scheduled again after a cancel: it runs
  loop.RunNextTurn();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(loop.Idle());
}

}  // namespace
}  // namespace melodrift
