// Where the program's windows go. Windows that disable the main window stay above it: a click
// on the disabled main window's frame must not raise it over the only window that can be used
// (the window manager keeps a transient window above the window it belongs to). Small windows
// open centred over the window they belong to.
#pragma once

class QWidget;

namespace melodrift {

// Makes `window` transient for `main_window` (nothing when either has no native window yet:
// call it from showEvent, before the base class shows the window).
void StayAbove(QWidget& window, const QWidget* main_window);

// Moves `window` to the centre of its parent's window, or of the screen when it has none.
void CentreOverOwner(QWidget& window);

}  // namespace melodrift
