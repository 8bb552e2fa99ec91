// Instance messages between copies of the program. The main window, once it
// has set its marker, listens on the Unix socket "Velkarn.MAIN.<pid>" in the
// socket folder (the runtime folder, or a short private one when the runtime
// folder is too long for a socket address; SocketFolder()), mode 0600. A
// message is the message number, wParam and lParam as three little-endian
// u32; the server replies with the handler's 4-byte little-endian result once
// the message has been handled. A request of the one message number that the
// server was started to take a payload with carries lParam bytes after its
// 12 (at most kMaxInstancePayload); the second start hands over the
// desktop's activation token that way with its "open".
//
// Thread safety: InstanceServer is started and stopped by its owner (the UI
// thread); the handler runs on the server's own accept thread, one message
// at a time, and is expected to forward to the UI thread and wait.
// TellRunningInstance may be called from any thread.
#pragma once

#include "platform/socket_server.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace velkarn {

using InstanceMessageHandler = std::function<uint32_t(uint32_t message, uint32_t wParam, uint32_t lParam)>;

constexpr uint32_t kMaxInstancePayload = 256;

// The message number whose requests carry bytes after their 12, and what
// takes those bytes: called on the server's thread before the message's own
// handler, which then sees lParam 0. A request that announces more than
// kMaxInstancePayload bytes is dropped unanswered.
struct InstancePayload {
    uint32_t message = 0;
    std::function<void(std::string payload)> handler;
};

// Path of the socket of process pid in folder (SocketFolder() when empty);
// empty when there is no runtime folder.
std::string InstanceSocketPath(int pid, const std::string& folder = {});

class InstanceServer {
public:
    InstanceServer() = default;
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // Binds the socket of this process (replacing a stale file of the same
    // name, which can only be left by a dead process with our pid) and starts
    // the accept thread. False, said on stderr, when the socket cannot be
    // created.
    bool Start(InstanceMessageHandler handler, const std::string& folder = {}, InstancePayload payload = {});

    // Removes the socket file and ends the accept thread. When a message is
    // being handled right now, the thread is left to finish it (and reply) on
    // its own: the handler may be waiting for the very thread that calls Stop
    // (a "KILL" runs the teardown that stops this server), so Stop never waits
    // for a handler.
    void Stop();

    bool Running() const { return m_server.Running(); }
    const std::string& SocketPath() const { return m_server.Path(); }

private:
    UnixSocketServer m_server;
};

// Delivers one message to the instance with process id pid and waits for
// its result. nullopt when no instance listens there (not started yet, or a
// stale socket of a dead process), or when it does not answer in time.
std::optional<uint32_t> TellRunningInstance(int pid, uint32_t message, uint32_t wParam, uint32_t lParam,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10),
                                            const std::string& folder = {});

// The same for a message that carries payload (at most kMaxInstancePayload
// bytes; lParam is their count). Only for the number the running copy takes
// payload with: any other number's lParam means something else there.
std::optional<uint32_t>
TellRunningInstanceWithPayload(int pid, uint32_t message, uint32_t wParam, const std::string& payload,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10),
                               const std::string& folder = {});

} // namespace velkarn
