/*
 * Serves a Unix stream socket through which the simulated keyboard is driven. Each connection
 * carries one command line, ExecuteControl turns it into calls on the SimKeyboard and returns text
 * starting with "ok" or "error:", and the answer is sent before the connection closes. Start binds
 * and listens, then starts a single thread that handles clients one after another. Stop wakes that
 * thread through a pipe, joins it, closes the descriptors and removes the socket file.
 * RuntimeFolder and SocketPathForPid choose where the socket lives.
 */
#include "control_server.h"

#include "sim_keyboard.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace pylonet_sim {
namespace {

constexpr size_t kMaxLine = 256;

// Base 0 accepts decimal, 0x hex and leading-zero octal: "0x1F" gives 31, "010" gives 8, and
// "256", "" or "12a" fail.
bool ParseByte(const std::string& s, uint8_t& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || errno || *end || v < 0 || v > 0xFF)
        return false;
    out = static_cast<uint8_t>(v);
    return true;
}

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        s += buf;
    }
    return s;
}

} // namespace

// Without an absolute XDG_RUNTIME_DIR a per-user folder under /tmp is made mode 0700. lstat
// rejects a symlink, a non-folder or a folder owned by another user, and any failure yields an
// empty string, which Start reports as no usable runtime folder.
std::string RuntimeFolder() {
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x == '/')
        return x;
    std::string folder = "/tmp/velkarn-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    return folder;
}

std::string SocketPathForPid(long pid) {
    std::string folder = RuntimeFolder();
    // For pid 4321 this gives <folder>/pylonet-sim.4321.sock, or empty when no folder is usable.
    return folder.empty() ? std::string() : folder + "/pylonet-sim." + std::to_string(pid) + ".sock";
}

std::string ExecuteControl(SimKeyboard& keyboard, const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    // Splitting on whitespace ignores extra spaces; command words are matched case-sensitively.
    for (std::string w; in >> w;)
        words.push_back(w);
    if (words.empty())
        return "error: empty command\n";
    const std::string& cmd = words[0];
    // Consumer codes are sent only while plugged; otherwise an error line is returned.
    auto consumer = [&](uint16_t code) {
        if (!keyboard.Plugged())
            return std::string("error: the keyboard is unplugged\n");
        keyboard.SendConsumerCode(code);
        return std::string("ok\n");
    };
    if (cmd == "plug" || cmd == "unplug") {
        keyboard.Plug(cmd == "plug");
        return "ok\n";
    }
    if (cmd == "bank-toggle")
        return consumer(0x02FF);
    if (cmd == "lighting-changed")
        return consumer(0x0401);
    if (cmd == "icon-alt")
        return consumer(0x1811);
    if (cmd == "icon-normal")
        return consumer(0x1810);
    if (cmd == "consumer") {
        long long code = 0;
        char* end = nullptr;
        errno = 0;
        if (words.size() == 2)
            code = std::strtoll(words[1].c_str(), &end, 0);
        // Base 0 here allows hex codes such as "consumer 0x1811"; end stays null when the argument
        // count is wrong, which the check also catches.
        if (words.size() != 2 || errno || !end || *end || code < 0 || code > 0xFFFF)
            return "error: usage: consumer <code 0..0xffff>\n";
        return consumer(static_cast<uint16_t>(code));
    }
    if (cmd == "latency") {
        long long us = -1;
        char* end = nullptr;
        errno = 0;
        if (words.size() == 2)
            us = std::strtoll(words[1].c_str(), &end, 10);
        // Latency takes decimal only, from 0 to ten seconds in microseconds.
        if (words.size() != 2 || errno || !end || *end || us < 0 || us > 10'000'000)
            return "error: usage: latency <microseconds 0..10000000>\n";
        keyboard.SetLatency(static_cast<uint32_t>(us));
        return "ok\n";
    }
    if (cmd == "faults") {
        // The list may be given with commas or spaces between the faults;
        // "faults none" (or no list) clears them.
        std::string list;
        // Words are joined with commas, so "faults a b" and "faults a,b" produce the same list
        // "a,b".
        for (size_t i = 1; i < words.size(); ++i)
            list += (i > 1 ? "," : "") + words[i];
        if (list == "none")
            list.clear();
        Faults faults;
        std::string error;
        if (!ParseFaults(list, faults, error))
            return "error: " + error + "\n";
        keyboard.SetFaults(faults);
        return "ok\n";
    }
    if (cmd == "reset") {
        keyboard.ResetMemory();
        return "ok\n";
    }
    if (cmd == "status") {
        SimMemory m = keyboard.Memory();
        std::ostringstream out;
        out << "ok\n"
            << "plugged: " << (keyboard.Plugged() ? "yes" : "no") << "\n"
            << "active profile: " << int{m.status[kStatusActiveProfile]} << "\n"
            << "macro capacity: " << m.MacroCapacity() << " bytes\n"
            << "mode list: " << Hex(m.status.data() + kStatusModeList, 32) << "\n";
        return out.str();
    }
    if (cmd == "set-modes") {
        std::vector<uint8_t> modes;
        if (words.size() != 2 || !ParseModes(words[1], modes))
            return "error: usage: set-modes <code>[,<code>...] (1 to 32 codes 1..255)\n";
        keyboard.SetModes(modes);
        // A running program reads the keyboard's lighting again, as after a
        // change made on the keyboard itself.
        if (keyboard.Plugged())
            keyboard.SendConsumerCode(0x0401);
        return "ok\n";
    }
    if (cmd == "set-key") {
        uint8_t v[5];
        if (words.size() != 6)
            return "error: usage: set-key <bank> <position> <b0> <b1> <b2>\n";
        // Words 1 to 5 become bank, position and the three bytes, each checked for 0..255 before
        // SetKey checks the ranges.
        for (int i = 0; i < 5; ++i)
            if (!ParseByte(words[static_cast<size_t>(i) + 1], v[i]))
                return "error: \"" + words[static_cast<size_t>(i) + 1] + "\" is not a number 0..255\n";
        if (!keyboard.SetKey(v[0], v[1], v[2], v[3], v[4]))
            return "error: bank must be 0..2 and position 0..107\n";
        return "ok\n";
    }
    return "error: unknown command \"" + cmd + "\"\n";
}

ControlServer::~ControlServer() {
    Stop();
}

bool ControlServer::Start(SimKeyboard& keyboard, const std::string& path, std::string& error) {
    sockaddr_un addr{};
    // sun_path must also hold the terminating NUL, hence the test with >=.
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "no usable runtime folder for the control socket";
        return false;
    }
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        error = std::string("socket: ") + std::strerror(errno);
        // Stop closes whichever descriptors were opened; the thread has not started, so nothing is
        // joined.
        Stop();
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    // The umask makes bind create the socket file for the owner only; it is restored at once
    // because umask is process-wide.
    mode_t old = ::umask(077);
    int rc = ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (rc != 0 || ::listen(m_listen, 4) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        Stop();
        return false;
    }
    m_keyboard = &keyboard;
    m_path = path;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void ControlServer::Stop() {
    if (m_thread.joinable()) {
        char c = 0;
        // One byte on the pipe makes Run's poll see the wake descriptor ready and return.
        ssize_t ignored = ::write(m_wake[1], &c, 1);
        (void)ignored;
        m_thread.join();
    }
    for (int* fd : {&m_listen, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    if (!m_path.empty())
        ::unlink(m_path.c_str());
    m_path.clear();
}

void ControlServer::Run() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is checked first, so a stop takes precedence over waiting clients.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string line;
        char buf[64];
        pollfd cp{client, POLLIN, 0};
        // A client that never finishes its line must not hang the server.
        while (line.size() < kMaxLine && line.find('\n') == std::string::npos && ::poll(&cp, 1, 2000) > 0) {
            ssize_t n = ::read(client, buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
        // The command ends at the first newline; input without one is taken whole, and 256 or more
        // bytes without a newline within the first 256 are answered as too long.
        line = line.substr(0, line.find('\n'));
        std::string answer =
            line.size() >= kMaxLine ? "error: command too long\n" : ExecuteControl(*m_keyboard, line);
        size_t done = 0;
        while (done < answer.size()) {
            // MSG_NOSIGNAL turns a client that hung up early into a send error instead of a
            // SIGPIPE for the process.
            ssize_t n = ::send(client, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(client);
    }
}

} // namespace pylonet_sim
