// Sends the instance socket what any program of the user could: any bytes,
// in any pieces, then hangs up. The server in this process answers through
// the main window's filter of outside messages.
//   - A message is the first 12 bytes exactly; the handler sees them as three
//     little-endian u32 and nothing else; fewer bytes reach no handler and
//     get no answer.
//   - The answer is the handler's result, 4 bytes; a message the filter does
//     not let in from outside gets 0.
//   - An "open" carries lParam bytes of payload (the desktop's activation
//     token) after its 12: they reach the payload handler, then the message
//     handler sees lParam 0; an "open" that announces more than the limit, or
//     ends before its payload, reaches no handler and gets no answer.
#include "fuzz_support.h"
#include "platform/instance_socket.h"
#include "ui/logic/main_messages.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

using namespace velkarn;
using velkarn::fuzz::Check;

namespace {

struct Seen {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> message{0};
    std::atomic<uint32_t> wParam{0};
    std::atomic<uint32_t> lParam{0};
    std::atomic<int> payloads{0};
    std::vector<uint8_t> payload; // written by the server's thread before the message handler runs
};

uint32_t Result(uint32_t message, uint32_t wParam, uint32_t lParam) {
    return AcceptedFromOutside(message, wParam) ? (message ^ wParam ^ lParam) | 1u : 0u;
}

uint32_t LittleEndian(std::span<const uint8_t> b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// Sends the pieces, hangs up its sending side and reads until the server closes.
std::vector<uint8_t> Converse(const std::string& path, const std::vector<std::span<const uint8_t>>& pieces) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Check(fd >= 0, "a socket can be made");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    Check(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0, "the server listens");
    // The server reads 12 bytes and hangs up, so sending more may fail.
    for (const auto& piece : pieces)
        if (!piece.empty() && ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) != ssize_t(piece.size()))
            break;
    ::shutdown(fd, SHUT_WR);
    std::vector<uint8_t> answer;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        Check(::poll(&p, 1, 5000) == 1, "the server answers or hangs up in time");
        uint8_t buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.insert(answer.end(), buffer, buffer + n);
    }
    ::close(fd);
    return answer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Seen seen;
    static InstanceServer server;
    if (!server.Running()) {
        const bool started = server.Start(
            [](uint32_t message, uint32_t wParam, uint32_t lParam) {
                seen.message = message;
                seen.wParam = wParam;
                seen.lParam = lParam;
                ++seen.calls;
                return Result(message, wParam, lParam);
            },
            fuzz::ScratchFolder(), InstancePayload{kMsgOpen, [](std::string bytes) {
                                                       seen.payload.assign(bytes.begin(), bytes.end());
                                                       ++seen.payloads;
                                                   }});
        Check(started, "the instance server starts");
    }

    fuzz::Reader in(data, size);
    std::vector<std::span<const uint8_t>> pieces;
    std::vector<uint8_t> sent;
    while (!in.Empty() && sent.size() < 64) {
        const auto piece = in.Bytes(in.U8() % 16);
        pieces.push_back(piece);
        sent.insert(sent.end(), piece.begin(), piece.end());
    }

    const int callsBefore = seen.calls;
    const int payloadsBefore = seen.payloads;
    const std::vector<uint8_t> answer = Converse(server.SocketPath(), pieces);
    if (sent.size() < 12) {
        Check(answer.empty(), "a short message gets no answer");
        Check(seen.calls == callsBefore, "a short message reaches no handler");
        return 0;
    }
    const uint32_t message = LittleEndian(sent, 0);
    const uint32_t wParam = LittleEndian(sent, 4);
    uint32_t lParam = LittleEndian(sent, 8);
    if (message == kMsgOpen) {
        if (lParam > kMaxInstancePayload || sent.size() < 12 + size_t{lParam}) {
            Check(answer.empty(), "an open without its whole payload gets no answer");
            Check(seen.calls == callsBefore && seen.payloads == payloadsBefore, "and reaches no handler");
            return 0;
        }
        Check(seen.payloads == payloadsBefore + 1, "an open's payload reaches the payload handler once");
        Check(std::equal(seen.payload.begin(), seen.payload.end(), sent.begin() + 12,
                         sent.begin() + 12 + lParam) &&
                  seen.payload.size() == lParam,
              "the payload handler sees the bytes after the 12");
        lParam = 0;
    }
    Check(seen.calls == callsBefore + 1, "a whole message reaches the handler once");
    Check(seen.message == message && seen.wParam == wParam && seen.lParam == lParam,
          "the handler sees the first 12 bytes");
    Check(answer.size() == 4, "the answer is 4 bytes");
    Check(LittleEndian(answer, 0) == Result(message, wParam, lParam), "the answer is the handler's result");
    return 0;
}
