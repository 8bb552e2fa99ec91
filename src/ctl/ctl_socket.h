// How velkarnctl hands a request to a running copy of the program. The
// instance socket carries three numbers and a number back, too little for a
// command line and its output, so the window listens on a second same-user
// socket, "Velkarn.CTL.<pid>" in the runtime folder (mode 0600), with a
// small length-prefixed protocol:
//
//   request: u32 length, then the canonical arguments (CtlArgumentsOf),
//            UTF-8, each followed by a NUL byte;
//   reply:   one byte 'S' when the request is about to be carried out, then
//            u32 exit code, u32 length + standard output text,
//            u32 length + error text.
//
// All numbers little-endian. A request above kMaxCtlRequest bytes or one
// that does not arrive within a few seconds is dropped without a reply.
// The client's deadline covers connecting and waiting in the queue: a client
// that has not seen 'S' by then closes the socket, and the program, which
// looks for a closed socket right before it starts, never carries the
// request out. Once 'S' came, the client waits for the real result.
//
// Thread safety: CtlServer serves each connection on a thread of its own
// (UnixSocketServer's concurrent mode), so the handler may run on several
// threads at once; the encoders are pure; the client functions may be
// called from any thread.
#pragma once

#include "platform/socket_server.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkarn {

// What a request gave: an exit code of ctl_request.h and the two texts.
struct CtlResult {
    int exitCode = 0;
    std::string out;
    std::string err;
};

constexpr size_t kMaxCtlRequest = 64 * 1024;
constexpr size_t kMaxCtlReplyText = 16 * 1024 * 1024;

std::vector<uint8_t> EncodeCtlRequest(const std::vector<std::string>& args);
// The arguments of a request payload (without its length prefix); nullopt
// when it is not a list of NUL-terminated texts.
std::optional<std::vector<std::string>> DecodeCtlRequest(std::span<const uint8_t> payload);
std::vector<uint8_t> EncodeCtlReply(const CtlResult& result);

// Path of process pid's socket in folder (SocketFolder() when empty); empty
// without a runtime folder.
std::string CtlSocketPath(int pid, const std::string& folder = {});

// The client of a request as its handler sees it.
class CtlClient {
public:
    virtual ~CtlClient() = default;
    // Whether the client still waits (it has not closed its socket).
    virtual bool Waiting() = 0;
    // Called right before anything is carried out: sends 'S' and says whether
    // the client still waits; on false the handler returns at once without
    // doing anything (the answer would go nowhere).
    virtual bool Begin() = 0;
};

// A client in the same process: it always waits.
class InProcessCtlClient final : public CtlClient {
public:
    bool Waiting() override { return true; }
    bool Begin() override { return true; }
};

using CtlHandler = std::function<CtlResult(const std::vector<std::string>& args, CtlClient& client)>;

class CtlServer {
public:
    // False when there is no runtime folder or the socket cannot be made.
    bool Start(CtlHandler handler, const std::string& folder = {});
    void Stop() { m_server.Stop(); }
    bool Running() const { return m_server.Running(); }
    const std::string& SocketPath() const { return m_server.Path(); }

private:
    UnixSocketServer m_server;
};

// Sends the request to the first running program whose socket answers in
// folder (SocketFolder() when empty) and waits for its reply. nullopt when
// no program listens (stale sockets of dead processes are skipped). When the
// program took the request but did not start it within timeout, the result
// says so (exit code 1): nothing was done.
std::optional<CtlResult> SendToRunningProgram(const std::vector<std::string>& args,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(60),
                                              const std::string& folder = {});

} // namespace velkarn
