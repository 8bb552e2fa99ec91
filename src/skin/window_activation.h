// Bringing a top-level window forward with the focus. On Wayland a window may
// only take the focus with a token from the compositor: the one a second
// start of the program handed over is used once, then dropped.
//
// Thread safety: UI thread only.
#pragma once

#include <string>

class QWidget;

namespace velkarn {

// Raises window and asks for the focus, with token where one is given (an
// xdg-activation token; ignored outside Wayland, where no token is needed).
void RaiseAndActivate(QWidget* window, const std::string& token);

} // namespace velkarn
