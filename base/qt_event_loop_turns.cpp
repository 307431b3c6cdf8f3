#include "base/qt_event_loop_turns.h"

#include <QMetaObject>

namespace melodrift {

void QtEventLoopTurns::Post(std::function<void()> call) {
  // A queued call runs when control is back in the event loop, never inside this one.
  QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

}  // namespace melodrift
