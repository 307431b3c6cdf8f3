/*
 * Lets Qt handle its pending events once, then returns to the caller.
 */
#include "base/qt_event_pump.h"

#include <QCoreApplication>

namespace melodrift {

void QtEventPump::ProcessEvents() {
  QCoreApplication::processEvents();
}

}  // namespace melodrift
