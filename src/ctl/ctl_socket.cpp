#include "ctl/ctl_socket.h"

#include "platform/le.h"
#include "platform/paths.h"
#include "platform/socket_io.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velkarn {
namespace {

constexpr const char* kSocketPrefix = "Velkarn.CTL.";
// The whole request must arrive in this time: a client that connects and
// stalls must not hold up the window's next request for long.
constexpr int kRequestTimeoutMs = 3000;

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutLengthPrefixed(std::vector<uint8_t>& out, std::string_view text) {
    PutU32(out, static_cast<uint32_t>(text.size()));
    for (const char c : text)
        out.push_back(static_cast<uint8_t>(c));
}

bool ReadU32(int fd, uint32_t& value, std::chrono::steady_clock::time_point deadline) {
    std::array<uint8_t, 4> bytes{};
    if (!ReadExactly(fd, bytes.data(), bytes.size(), deadline))
        return false;
    value = le::U32(bytes, 0);
    return true;
}

bool ReadText(int fd, std::string& text, std::chrono::steady_clock::time_point deadline) {
    uint32_t size = 0;
    if (!ReadU32(fd, size, deadline) || size > kMaxCtlReplyText)
        return false;
    text.assign(size, '\0');
    return size == 0 || ReadExactly(fd, reinterpret_cast<uint8_t*>(text.data()), size, deadline);
}

constexpr uint8_t kStartedByte = 'S';

// The client sends nothing after its request, so a readable socket that
// gives no bytes has been closed: the client gave up waiting.
bool ClientGone(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    uint8_t byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

class SocketClient final : public CtlClient {
public:
    explicit SocketClient(int fd) : m_fd(fd) {}
    bool Waiting() override { return m_begun || !ClientGone(m_fd); }
    bool Begin() override {
        if (!m_begun && !ClientGone(m_fd))
            m_begun = WriteExactly(m_fd, &kStartedByte, 1);
        return m_begun;
    }

private:
    int m_fd;
    bool m_begun = false;
};

void ServeClient(int client, const CtlHandler& handler) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    uint32_t size = 0;
    if (!ReadU32(client, size, deadline) || size > kMaxCtlRequest)
        return;
    std::vector<uint8_t> payload(size);
    if (size > 0 && !ReadExactly(client, payload.data(), payload.size(), deadline))
        return;
    CtlResult result;
    if (const auto args = DecodeCtlRequest(payload)) {
        SocketClient peer(client);
        result = handler(*args, peer);
        // A handler that answered without starting (a usage error, the
        // program closing) still sends the marker the client waits for.
        if (!peer.Begin())
            return;
    } else {
        result.exitCode = 2;
        result.err = "velkarn: the request from velkarnctl was malformed\n";
    }
    const std::vector<uint8_t> reply = EncodeCtlReply(result);
    WriteExactly(client, reply.data(), reply.size());
}

CtlResult NotReached() {
    return CtlResult{1,
                     {},
                     "velkarnctl: the velkarn program did not get to this request in time; nothing "
                     "was changed, try again\n"};
}

// Connects without blocking past the deadline: a program whose queue of
// connections is full makes connect wait, and the deadline covers that too.
// -1 when nobody listens there; -2 when the deadline passed first.
int ConnectBy(const sockaddr_un& addr, std::chrono::steady_clock::time_point deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            ::close(fd);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::optional<CtlResult> Exchange(const std::string& path, const std::vector<uint8_t>& request,
                                  std::chrono::milliseconds timeout) {
    sockaddr_un addr{};
    if (!FillSocketAddress(path, addr))
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const int fd = ConnectBy(addr, deadline);
    if (fd == -2)
        return NotReached();
    if (fd < 0)
        return std::nullopt;
    std::optional<CtlResult> result;
    if (WriteExactly(fd, request.data(), request.size())) {
        uint8_t started = 0;
        // One look without waiting after the deadline: a marker that came
        // just then means the request runs, and its result is the answer.
        if (!ReadExactly(fd, &started, 1, deadline) &&
            !ReadExactly(fd, &started, 1, std::chrono::steady_clock::now() + std::chrono::milliseconds(1))) {
            ::close(fd);
            return NotReached();
        }
        // Once started, the request's own exchanges bound its length.
        const auto resultDeadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
        CtlResult r;
        uint32_t code = 0;
        if (started == kStartedByte && ReadU32(fd, code, resultDeadline) &&
            ReadText(fd, r.out, resultDeadline) && ReadText(fd, r.err, resultDeadline)) {
            r.exitCode = static_cast<int>(code);
            result = std::move(r);
        }
    }
    ::close(fd);
    return result;
}

} // namespace

std::vector<uint8_t> EncodeCtlRequest(const std::vector<std::string>& args) {
    std::vector<uint8_t> payload;
    for (const std::string& a : args) {
        payload.insert(payload.end(), a.begin(), a.end());
        payload.push_back(0);
    }
    std::vector<uint8_t> out;
    out.reserve(4 + payload.size());
    PutU32(out, static_cast<uint32_t>(payload.size()));
    for (const uint8_t b : payload)
        out.push_back(b);
    return out;
}

std::optional<std::vector<std::string>> DecodeCtlRequest(std::span<const uint8_t> payload) {
    if (!payload.empty() && payload.back() != 0)
        return std::nullopt;
    std::vector<std::string> args;
    std::string current;
    for (const uint8_t b : payload) {
        if (b == 0) {
            args.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(b));
        }
    }
    return args;
}

std::vector<uint8_t> EncodeCtlReply(const CtlResult& result) {
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(result.exitCode));
    PutLengthPrefixed(out, std::string_view(result.out).substr(0, kMaxCtlReplyText));
    PutLengthPrefixed(out, std::string_view(result.err).substr(0, kMaxCtlReplyText));
    return out;
}

std::string CtlSocketPath(int pid, const std::string& folder) {
    const std::string dir = folder.empty() ? SocketFolder() : folder;
    if (dir.empty())
        return {};
    return JoinPath(dir, kSocketPrefix + std::to_string(pid));
}

bool CtlServer::Start(CtlHandler handler, const std::string& folder) {
    const std::string path = CtlSocketPath(static_cast<int>(::getpid()), folder);
    if (path.empty())
        return false;
    // Each connection on its own thread with its own deadline: clients that
    // connect and stall cannot hold up the next caller. The requests still
    // take turns at the keyboard on the session's executor.
    if (m_server.Start(
            path, [handler = std::move(handler)](int client) { ServeClient(client, handler); }, true))
        return true;
    std::fprintf(stderr, "velkarn: cannot listen on %s (%s); velkarnctl cannot reach this copy\n",
                 path.c_str(), std::strerror(errno));
    return false;
}

std::optional<CtlResult> SendToRunningProgram(const std::vector<std::string>& args,
                                              std::chrono::milliseconds timeout, const std::string& folder) {
    const std::string dir = folder.empty() ? SocketFolder() : folder;
    if (dir.empty())
        return std::nullopt;
    DIR* listing = ::opendir(dir.c_str());
    if (!listing)
        return std::nullopt;
    std::vector<std::string> sockets;
    while (const dirent* e = ::readdir(listing)) {
        const std::string_view name = e->d_name;
        if (name.starts_with(kSocketPrefix))
            sockets.push_back(JoinPath(dir, std::string(name)));
    }
    ::closedir(listing);
    const std::vector<uint8_t> request = EncodeCtlRequest(args);
    for (const std::string& path : sockets) {
        if (auto result = Exchange(path, request, timeout))
            return result;
    }
    return std::nullopt;
}

} // namespace velkarn
