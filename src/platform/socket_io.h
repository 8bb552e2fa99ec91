// Small blocking helpers for the program's same-user Unix sockets (the
// instance socket and the command-line socket): the address of a socket
// file, and whole reads and writes with a deadline.
//
// Thread safety: stateless; any thread, on descriptors the caller owns.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/un.h>

namespace velkarn {

// False when the path is empty or too long for a socket address.
bool FillSocketAddress(const std::string& path, sockaddr_un& addr);

// Reads exactly size bytes, waiting at most until deadline; false on a
// time-out, an error or the peer closing first.
bool ReadExactly(int fd, uint8_t* data, size_t size, std::chrono::steady_clock::time_point deadline);

// Writes all bytes; false on an error (never raises SIGPIPE).
bool WriteExactly(int fd, const uint8_t* data, size_t size);

// Whether the peer of a connected Unix socket runs as this process's user.
bool PeerIsSameUser(int fd);

} // namespace velkarn
