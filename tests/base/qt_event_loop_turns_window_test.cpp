/*
 * Checks DeferredCall over the Qt event loop. A scheduled call runs on the next processEvents. A
 * call posted to a QtEventLoopTurns destroyed before the loop turns is dropped.
 */
#include "base/qt_event_loop_turns.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "base/deferred_call.h"

namespace melodrift {
namespace {

TEST(QtEventLoopTurnsTest, ADeferredCallRunsWhenTheEventLoopTurns) {
  QtEventLoopTurns loop;
  int runs = 0;
  DeferredCall call(loop, [&] { ++runs; });
  call.Schedule();
  EXPECT_EQ(runs, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(call.Pending());
}

TEST(QtEventLoopTurnsTest, CallsPostedToALoopThatIsGoneAreDropped) {
  int runs = 0;
  {
    QtEventLoopTurns loop;
    loop.Post([&] { ++runs; });
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace melodrift
