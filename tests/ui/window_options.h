// Options for a main window that lives inside a test or a benchmark: no
// keyboard binding, no instance socket, no named events, a tray to go to,
// and the store given.
#pragma once

#include "store/profile_store.h"
#include "ui/main/velkarn_dlg.h"

namespace velkarn::test {

inline MainWindowOptions InProcessWindowOptions(ProfileStore& store) {
    MainWindowOptions o;
    o.bindDevice = [](PresenceSink&) {};
    o.instanceServer = false;
    o.namedEvents = false;
    o.store = &store;
    o.trayAvailable = true;
    return o;
}

} // namespace velkarn::test
