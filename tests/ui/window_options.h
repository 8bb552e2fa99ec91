// Options for a main window that lives inside a test or a benchmark: no
// keyboard binding, no instance socket, no named events, no following of
// the window in front, a tray to go to, prompts that answer nothing (a test
// sets its own to watch them), and a session of its own over the store
// given, as the program's builder makes it (the window stops its session
// when it goes, so every window gets a new one).
#pragma once

#include "device/service_library.h"
#include "device/transaction.h"
#include "session/session.h"
#include "store/profile_store.h"
#include "support/null_ports.h"
#include "ui/main/velkarn_dlg.h"

namespace velkarn::test {

inline MainWindowOptions InProcessWindowOptions(ProfileStore& store) {
    static NullPrompts noPrompts;
    MainWindowOptions o;
    o.prompts = &noPrompts;
    o.instanceServer = false;
    o.namedEvents = false;
    o.session = std::make_unique<Session>(
        store, DefaultLink(), SessionOptions{{}, {}, [] { return TheServiceLibrary().GetDeviceCount(); }});
    o.trayAvailable = true;
    // The test's windows do not follow the display's window in front.
    o.followFocus = false;
    return o;
}

} // namespace velkarn::test
