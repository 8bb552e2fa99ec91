#include "platform/socket_server.h"

#include "platform/socket_io.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace velkarn {

// Clients served at once in concurrent mode; one more waits in the
// listen queue until a thread is free.
constexpr int kMaxClientThreads = 32;
// How long the accept loop rests when the process is out of descriptors
// (EMFILE) or memory: the waiting connection keeps the socket readable, and
// polling again at once would spin.
constexpr int kAcceptBackOffMs = 100;
// How long Stop waits for clients still being served on their own threads.
constexpr int kStopWaitMs = 2000;

// What the accept thread uses; it outlives the server when Stop leaves the
// thread to finish a client on its own.
struct UnixSocketServer::Shared : std::enable_shared_from_this<UnixSocketServer::Shared> {
    Serve serve;
    int listenFd = -1;
    int stopFd = -1;
    bool concurrent = false;
    std::atomic<bool> stopping{false};
    std::atomic<bool> serving{false};
    std::atomic<int> clients{0};

    ~Shared() {
        if (listenFd >= 0)
            ::close(listenFd);
        if (stopFd >= 0)
            ::close(stopFd);
    }

    void AcceptLoop();
    void ServeOne(int client);
    // Waits up to ms for Stop; true when it came.
    bool Rest(int ms) const;
};

bool UnixSocketServer::Shared::Rest(int ms) const {
    pollfd p{stopFd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0 || stopping;
}

void UnixSocketServer::Shared::ServeOne(int client) {
    if (!stopping && PeerIsSameUser(client) && serve)
        serve(client);
    ::close(client);
}

UnixSocketServer::~UnixSocketServer() {
    Stop();
}

bool UnixSocketServer::Start(const std::string& path, Serve serve, bool concurrent) {
    if (Running())
        return false;
    sockaddr_un addr{};
    if (!FillSocketAddress(path, addr)) {
        errno = ENAMETOOLONG;
        return false;
    }
    auto shared = std::make_shared<Shared>();
    shared->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (shared->listenFd < 0)
        return false;
    ::unlink(path.c_str());
    if (::bind(shared->listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(shared->listenFd, 8) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        errno = error;
        return false;
    }
    shared->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared->stopFd < 0) {
        ::unlink(path.c_str());
        return false;
    }
    shared->serve = std::move(serve);
    shared->concurrent = concurrent;
    m_shared = shared;
    m_path = path;
    m_thread = std::thread([shared] { shared->AcceptLoop(); });
    return true;
}

void UnixSocketServer::Stop() {
    if (!m_thread.joinable())
        return;
    ::unlink(m_path.c_str());
    // Paired with the thread's serving-then-stopping: either it sees that we
    // stop and skips the client, or we see it busy and do not wait for it.
    m_shared->stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_shared->stopFd, &one, sizeof one);
    if (m_shared->serving || m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
    // A client served on its own thread may still be inside the handler,
    // whose captures the owner is about to destroy. Give such clients a
    // moment to finish; the bound keeps a handler that waits on the caller
    // (the window's thread, say) from holding the stop up for ever.
    for (int waited = 0; m_shared->clients > 0 && waited < kStopWaitMs; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_shared.reset();
}

void UnixSocketServer::Shared::AcceptLoop() {
    while (!stopping) {
        std::array<pollfd, 2> fds{{{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        if (concurrent && clients >= kMaxClientThreads) {
            if (Rest(kAcceptBackOffMs))
                return;
            continue;
        }
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) &&
                Rest(kAcceptBackOffMs))
                return;
            continue;
        }
        if (concurrent) {
            // The thread keeps what it shares alive past Stop. The accept
            // thread itself never waits for a client here, so Stop may
            // always join it.
            ++clients;
            try {
                std::thread([self = shared_from_this(), client] {
                    self->ServeOne(client);
                    --self->clients;
                }).detach();
            } catch (const std::system_error&) {
                --clients;
                ::close(client);
            }
            continue;
        }
        serving = true;
        ServeOne(client);
        serving = false;
    }
}

} // namespace velkarn
