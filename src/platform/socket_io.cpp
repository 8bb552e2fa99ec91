/*
 * Blocking helpers for Unix stream sockets: filling an address from a path, reading or writing an
 * exact byte count, and checking the peer's user. ReadExactly polls before each recv, so the
 * deadline bounds the whole read. WriteExactly has no deadline and blocks as long as the socket
 * does.
 */
#include "platform/socket_io.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velkarn {

bool FillSocketAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating NUL, so a path exactly as long as sun_path is
    // refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool ReadExactly(int fd, uint8_t* data, size_t size, std::chrono::steady_clock::time_point deadline) {
    size_t done = 0;
    while (done < size) {
        // The remaining time is cut to whole milliseconds, so less than 1 ms left counts as timed
        // out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte recv means the peer closed before every byte came.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WriteExactly(int fd, const uint8_t* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a signal.
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool PeerIsSameUser(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    // SO_PEERCRED gives the credentials the peer had when it connected.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
}

} // namespace velkarn
