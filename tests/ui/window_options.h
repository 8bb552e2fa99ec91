// Options for a main window that lives inside a test or a benchmark: no
// keyboard binding, no instance socket, no named events, no start-up
// checks and no following of the window in front, a tray to go to, and the
// store given.
#pragma once

#include "store/profile_store.h"
#include "ui/main/velkarn_dlg.h"

namespace velkarn::test {

inline MainWindowOptions InProcessWindowOptions(ProfileStore& store) {
    MainWindowOptions o;
    o.startupChecks = false;
    o.bindDevice = [](PresenceSink&) {};
    o.instanceServer = false;
    o.namedEvents = false;
    o.store = &store;
    o.trayAvailable = true;
    // The test's windows do not follow the display's window in front.
    o.followFocus = false;
    return o;
}

} // namespace velkarn::test
