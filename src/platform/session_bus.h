// The session bus address the program uses, settled before the toolkit first
// connects.
//
// With no DBUS_SESSION_BUS_ADDRESS, the D-Bus library falls back to
// "autolaunch:", which on an X display starts a dbus-daemon of its own (through
// dbus-launch) that outlives the program and every later program finds. The
// program never wants a bus of its own: it uses the session's bus where the
// session has one (the address, else $XDG_RUNTIME_DIR/bus, which is where
// the D-Bus library looks next anyway) and goes without one otherwise.
//
// Thread safety: call once at start, before any thread or the toolkit exists
// (it sets an environment variable).
#pragma once

#include <optional>
#include <string>

namespace velkarn {

// The address to put in DBUS_SESSION_BUS_ADDRESS so that no bus is ever
// started, given the current value and $XDG_RUNTIME_DIR (null when unset);
// nothing when the current value stands.
std::optional<std::string> SessionBusAddressWithoutAutolaunch(const char* current, const char* runtimeFolder);

// Applies that to the process's environment; children inherit it.
void PreventSessionBusAutolaunch();

} // namespace velkarn
