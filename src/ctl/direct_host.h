// velkarnctl on its own, when no copy of the program runs: it binds the
// service library itself and drives the same session the program would, in
// its own process. Key edits wait for `apply` in the session's pending file,
// which the program also reads when it starts (and writes when it ends with
// edits waiting), so they survive the hand-over either way.
//
// The caller holds the single-instance lock for the whole run, so parallel
// calls queue instead of editing the store file under each other, and a
// program started meanwhile waits for the lock.
//
// Thread safety: the host belongs to velkarnctl's main thread; the presence
// sink is called from the device link's threads and only signals.
#pragma once

#include "ctl/ctl_runner.h"
#include "session/standalone_session.h"

#include <memory>
#include <string>

namespace velkarn {

class DirectCtlHost final : public CtlHost {
public:
    // Binds the service library, waits for the keyboard's arrival to be
    // handled (default key map, macro memory) and loads the session. False,
    // with `error` filled, when the library cannot be used. Requests that
    // do not use the keyboard (UsesKeyboard) run without it.
    bool Bind(std::string& error);

    Session& TheSession() override { return m_keyboard.TheSession(); }
    std::string ChangesRefused() override { return {}; }
    std::string HandledBy() const override { return "velkarnctl"; }
    // The program, when it starts, reads the rules afresh.
    ProfileFollower* Follower() override { return nullptr; }

private:
    StandaloneSession m_keyboard;
};

} // namespace velkarn
