// The window's side of velkarnctl: it listens on the command-line socket
// (ctl/ctl_socket.h) and hands each request to the session, which runs it on
// its executor like every other exchange, never on the UI thread. A request
// waits until the session holds what the keyboard holds (the reads after an
// arrival), and is dropped unstarted when its client gave up meanwhile.
//
// Edits made in the window and not yet applied are the user's: while they
// wait, or while a dialog edits the store in place, velkarnctl's changes are
// refused. The session tells the window's edits from velkarnctl's own.
//
// Thread safety: Start and Stop belong to the UI thread; requests run on the
// socket's accept thread and the session's executor.
#pragma once

#include "ctl/ctl_runner.h"
#include "ctl/ctl_socket.h"
#include "session/profile_follower.h"
#include "session/session.h"

#include <string>
#include <vector>

namespace velkarn {

class CtlService final : public CtlHost {
public:
    // follower: the profile follower `follow` changes reach at once (null: none).
    CtlService(Session& session, ProfileFollower* follower);
    ~CtlService() override;
    CtlService(const CtlService&) = delete;
    CtlService& operator=(const CtlService&) = delete;

    bool Start();
    void Stop();
    // Runs one request's arguments: waits for the load, then on the executor.
    CtlResult Run(const std::vector<std::string>& args, CtlClient& client);
    CtlResult Run(const std::vector<std::string>& args) {
        InProcessCtlClient client;
        return Run(args, client);
    }

    Session& TheSession() override { return m_session; }
    std::string ChangesRefused() override;
    std::string HandledBy() const override { return "velkarn"; }
    ProfileFollower* Follower() override { return m_follower; }

private:
    Session& m_session;
    ProfileFollower* m_follower;
    CtlServer m_server;
};

} // namespace velkarn
