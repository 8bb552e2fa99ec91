// A same-user Unix socket server with one accept thread: the instance
// socket and the command-line socket are both this, with their own request
// formats. By default it serves one client at a time on the accept thread;
// with `concurrent` each client gets a thread of its own (up to a limit), so
// that a client that connects and sends nothing holds up only itself. The socket file gets mode
// 0600, and clients of other users are dropped before they are served (the
// fallback runtime folder may be shared).
//
// Thread safety: Start and Stop belong to the owner's thread; `serve` runs
// on the accept thread. Stop never waits for a client being served: the
// serve function may be waiting for the very thread that calls Stop (a
// request that ends the program), so such a thread is left to finish on its
// own with what it shares kept alive.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace velkarn {

class UnixSocketServer {
public:
    // Serves one connected, same-user client; the server closes it after.
    using Serve = std::function<void(int clientFd)>;

    UnixSocketServer() = default;
    ~UnixSocketServer();
    UnixSocketServer(const UnixSocketServer&) = delete;
    UnixSocketServer& operator=(const UnixSocketServer&) = delete;

    // Binds path (replacing a stale file of that name) and starts the accept
    // thread. False, with errno set, when the socket cannot be created.
    bool Start(const std::string& path, Serve serve, bool concurrent = false);
    // Removes the socket file and ends the accept thread.
    void Stop();

    bool Running() const { return m_thread.joinable(); }
    const std::string& Path() const { return m_path; }

private:
    struct Shared;

    std::shared_ptr<Shared> m_shared;
    std::string m_path;
    std::thread m_thread;
};

} // namespace velkarn
