// The desktop's permission for a window to take the focus, as a token that a
// second start hands to the running copy: on Wayland a program may only bring
// its window forward with a token from the compositor (xdg-activation), and
// the compositor gives one to a program the user has just started.
//
// Thread safety: any thread; each call makes its own connection.
#pragma once

#include <chrono>
#include <string>

namespace velkarn {

// Longest token passed on; tokens are far shorter (compositors use 32 to 64
// characters).
constexpr size_t kMaxActivationToken = 256;

// The token this process was started with (XDG_ACTIVATION_TOKEN, set by the
// launcher that started it), else a new one asked of the Wayland compositor
// ($WAYLAND_DISPLAY) within timeout. Empty where there is none: not on
// Wayland, a compositor without xdg-activation, or built without the Wayland
// development files. A token that is too long or not printable ASCII counts
// as none.
std::string ActivationTokenForHandOver(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

// Whether text can be a token (non-empty, at most kMaxActivationToken
// printable ASCII characters without spaces).
bool PlausibleActivationToken(const std::string& text);

} // namespace velkarn
