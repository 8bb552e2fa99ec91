// The session of a process without a window (velkarnctl when no program
// runs): it binds the keyboard's service library itself, waits for the
// arrival to be handled and loads the session, and lets the library go at
// the end. What the window's program does in its builder, for one process
// that only needs the keyboard for a moment.
//
// Thread safety: the owner's thread; the presence sink is called from the
// device link's threads and only signals.
#pragma once

#include "app/prompts.h"
#include "session/session.h"

#include <memory>
#include <string>

namespace velkarn {

class StandaloneSession {
public:
    StandaloneSession();
    // Runs what the session has queued, then lets the library go.
    ~StandaloneSession();
    StandaloneSession(const StandaloneSession&) = delete;
    StandaloneSession& operator=(const StandaloneSession&) = delete;

    // Binds the service library, waits for the keyboard's arrival to be
    // handled (default key map, macro memory) and loads the session; the
    // load's messages go to prompts. False, with `error` filled, when the
    // library cannot be used or the keyboard does not answer.
    bool Bind(std::string& error, Prompts& prompts);

    Session& TheSession() { return *m_session; }

private:
    class Sink;

    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<Session> m_session;
    bool m_bound = false;
};

} // namespace velkarn
