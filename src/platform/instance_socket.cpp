/*
 * Lets copies of the program reach each other over a Unix stream socket named after the receiving
 * process's id. A request is 12 bytes holding three little-endian 32-bit words: message, wParam
 * and lParam. When the message is the one registered for payloads, lParam payload bytes follow.
 * The reply is one 32-bit result. InstanceServer passes m_server a callback that is run with each
 * connected client descriptor; that callback reads the request, dispatches it and replies. Tell is
 * the client side behind both TellRunningInstance calls.
 */
#include "platform/instance_socket.h"

#include "platform/le.h"
#include "platform/paths.h"
#include "platform/socket_io.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velkarn {
namespace {

constexpr size_t kRequestSize = 12;
constexpr size_t kReplySize = 4;
// A client that connects but does not send its 12 bytes must not hold up the
// next one for long.
constexpr int kRequestTimeoutMs = 2000;

// Connects, sends the request and its payload, waits for the reply.
std::optional<uint32_t> Tell(int pid, uint32_t message, uint32_t wParam, uint32_t lParam,
                             const std::string& payload, std::chrono::milliseconds timeout,
                             const std::string& folder);

} // namespace

std::string InstanceSocketPath(int pid, const std::string& folder) {
    // An empty folder argument means SocketFolder(); pid 4321 gives "<dir>/Velkarn.MAIN.4321".
    const std::string dir = folder.empty() ? SocketFolder() : folder;
    // Never a socket in the current folder: no runtime folder, no socket.
    if (dir.empty())
        return {};
    return JoinPath(dir, "Velkarn.MAIN." + std::to_string(pid));
}

InstanceServer::~InstanceServer() {
    Stop();
}

bool InstanceServer::Start(InstanceMessageHandler handler, const std::string& folder,
                           InstancePayload payload) {
    // A second Start while the server runs is refused.
    if (Running())
        return false;
    // The socket is named by this process's own pid, so a client needs only the pid to find it.
    const std::string path = InstanceSocketPath(static_cast<int>(::getpid()), folder);
    if (path.empty()) {
        std::fprintf(stderr, "velkarn: no private runtime folder (XDG_RUNTIME_DIR unset or unusable); "
                             "other copies of the program cannot reach this one\n");
        return false;
    }
    const bool started =
        m_server.Start(path, [handler = std::move(handler), payload = std::move(payload)](int client) {
            std::array<uint8_t, kRequestSize> request{};
            // One deadline covers both the request and the payload, so a slow sender gets 2
            // seconds in all.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
            if (!ReadExactly(client, request.data(), request.size(), deadline))
                return;
            // The words sit at offsets 0, 4 and 8: message, wParam and lParam.
            const uint32_t message = le::U32(request, 0);
            uint32_t lParam = le::U32(request, 8);
            if (payload.handler && message == payload.message) {
                // The length is checked before the buffer is allocated.
                if (lParam > kMaxInstancePayload)
                    return;
                std::string bytes(lParam, '\0');
                if (!ReadExactly(client, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), deadline))
                    return;
                payload.handler(std::move(bytes));
                // Once the payload has gone to payload.handler, handler sees lParam as 0 rather
                // than the byte count.
                lParam = 0;
            }
            // With no handler, the reply is 0.
            const uint32_t result = handler ? handler(message, le::U32(request, 4), lParam) : 0;
            std::array<uint8_t, kReplySize> reply{};
            le::PutU32(reply, 0, result);
            WriteExactly(client, reply.data(), reply.size());
        });
    if (!started)
        std::fprintf(stderr,
                     "velkarn: cannot listen on %s (%s); other copies of the program cannot reach this one\n",
                     path.c_str(), std::strerror(errno));
    return started;
}

void InstanceServer::Stop() {
    m_server.Stop();
}

std::optional<uint32_t> TellRunningInstance(int pid, uint32_t message, uint32_t wParam, uint32_t lParam,
                                            std::chrono::milliseconds timeout, const std::string& folder) {
    return Tell(pid, message, wParam, lParam, {}, timeout, folder);
}

std::optional<uint32_t> TellRunningInstanceWithPayload(int pid, uint32_t message, uint32_t wParam,
                                                       const std::string& payload,
                                                       std::chrono::milliseconds timeout,
                                                       const std::string& folder) {
    // Checked before the size is cast to 32 bits.
    if (payload.size() > kMaxInstancePayload)
        return std::nullopt;
    return Tell(pid, message, wParam, static_cast<uint32_t>(payload.size()), payload, timeout, folder);
}

namespace {

std::optional<uint32_t> Tell(int pid, uint32_t message, uint32_t wParam, uint32_t lParam,
                             const std::string& payload, std::chrono::milliseconds timeout,
                             const std::string& folder) {
    sockaddr_un addr{};
    // A pid of zero or less, or a path that FillSocketAddress refuses, fails before any socket is
    // made.
    if (pid <= 0 || !FillSocketAddress(InstanceSocketPath(pid, folder), addr))
        return std::nullopt;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<uint32_t> result;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        std::array<uint8_t, kRequestSize> request{};
        le::PutU32(request, 0, message);
        le::PutU32(request, 4, wParam);
        le::PutU32(request, 8, lParam);
        std::array<uint8_t, kReplySize> reply{};
        // The timeout bounds only the wait for the reply.
        if (WriteExactly(fd, request.data(), request.size()) &&
            WriteExactly(fd, reinterpret_cast<const uint8_t*>(payload.data()), payload.size()) &&
            ReadExactly(fd, reply.data(), reply.size(), std::chrono::steady_clock::now() + timeout))
            result = le::U32(reply, 0);
    }
    ::close(fd);
    // nullopt unless the connect, both writes and the reply read all succeeded.
    return result;
}

} // namespace

} // namespace velkarn
