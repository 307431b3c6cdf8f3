// Deferred calls on the Qt event loop of the main thread.
#pragma once

#include <QObject>

#include "base/deferred_call.h"

namespace melodrift {

class QtEventLoopTurns final : public EventLoopTurns {
 public:
  // Posted calls that have not run when this object goes are dropped.
  void Post(std::function<void()> call) override;

 private:
  QObject context_;
};

}  // namespace melodrift
