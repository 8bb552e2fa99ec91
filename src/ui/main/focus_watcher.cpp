/*
 * Reports which window has the input focus to a callback running on a background thread.
 * FocusWatcher reads the X root window's _NET_ACTIVE_WINDOW property and wakes on its change
 * events. SwayFocusWatcher subscribes to sway's window events over its IPC socket and parses each
 * focus event. Both describe a window by instance, class and the executable name found through
 * /proc for its process id. Each thread sleeps in poll on its socket and its own wake pipe; Stop
 * wakes the thread, joins it and closes the descriptors. RunningProgramNames lists the current
 * user's programs using the same /proc lookup.
 */
#include "ui/main/focus_watcher.h"

#include "platform/socket_io.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace velkarn {

namespace {

// Both watchers sleep in poll on their socket and a wake-up pipe: a byte in
// the pipe ends the thread.
bool MakeWakePipe(int (&wake)[2], std::string& why) {
    // The write end is non-blocking, so the single wake-up write never stalls, and close-on-exec
    // keeps the pipe out of programs started later.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0)
        return true;
    why = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
}

void WakeAndJoin(std::thread& thread, int (&wake)[2]) {
    // Only a running thread is woken. Both pipe ends are closed and set to -1 either way, so a
    // second call closes nothing twice.
    if (thread.joinable()) {
        const char byte = 1;
        // The byte's value does not matter: any readable byte sets the pipe's revents in the
        // thread's poll, and the thread returns.
        [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);
        thread.join();
    }
    for (int& fd : wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

// Owns the xcb connection and disconnects it on destruction. It also caches the two atoms and the
// last reported window, so Loop reports only changes.
struct FocusWatcher::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_window_t lastReported = XCB_WINDOW_NONE;
    bool reportedOnce = false;

    ~Connection() {
        if (c)
            xcb_disconnect(c);
    }

    xcb_atom_t Atom(const char* name) const {
        // only_if_exists is 0, so the server makes the atom if it is new; XCB_ATOM_NONE comes back
        // only when there is no reply.
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The property's bytes, empty when the window has none (or is gone).
    std::vector<uint8_t> Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        // Reads at most 1024 32-bit units (4096 bytes) from offset 0, so a longer property is cut
        // off there.
        const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, window, property, type, 0, 1024);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, cookie, nullptr), &std::free);
        // A reply of type NONE means the window has no such property.
        if (!reply || reply->type == XCB_ATOM_NONE)
            return {};
        const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        return length > 0 ? std::vector<uint8_t>(data, data + length) : std::vector<uint8_t>{};
    }

    uint32_t Cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        const std::vector<uint8_t> bytes = Property(window, property, type);
        // A value shorter than 32 bits reads as 0, which for the active window is XCB_WINDOW_NONE.
        if (bytes.size() < 4)
            return 0;
        uint32_t value = 0;
        std::memcpy(&value, bytes.data(), 4); // the server's replies come in our own byte order
        return value;
    }

    ActiveWindow Describe(xcb_window_t window) const {
        ActiveWindow out;
        if (window == XCB_WINDOW_NONE)
            return out;
        // WM_CLASS: instance, NUL, class, NUL.
        const std::vector<uint8_t> cls = Property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        const std::string text(cls.begin(), cls.end());
        // For example, instance xterm, NUL, class XTerm, NUL gives instance "xterm" and class
        // "XTerm"; with no NUL the whole text is the instance and the class stays empty.
        const size_t nul = text.find('\0');
        out.instance = text.substr(0, nul);
        if (nul != std::string::npos) {
            const size_t end = text.find('\0', nul + 1);
            out.windowClass =
                text.substr(nul + 1, end == std::string::npos ? std::string::npos : end - nul - 1);
        }
        // A missing or zero _NET_WM_PID leaves the executable empty.
        if (const uint32_t pid = Cardinal(window, wmPid, XCB_ATOM_CARDINAL))
            out.executable = ExecutableNameOf(static_cast<int>(pid));
        return out;
    }

    xcb_window_t Active() const { return Cardinal(root, activeWindow, XCB_ATOM_WINDOW); }
};

FocusWatcher::~FocusWatcher() {
    Stop();
}

// Every check runs before a thread or pipe exists. An early return drops the unique_ptr, which
// disconnects from X and leaves the watcher stopped.
bool FocusWatcher::Start(Callback callback, std::string& why, const std::string& display) {
    if (Running())
        return true;
    auto connection = std::make_unique<Connection>();
    // An empty display name lets xcb take the display from the DISPLAY environment variable.
    connection->c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (!connection->c || xcb_connection_has_error(connection->c)) {
        why = "no X display to follow windows on";
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection->c);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    if (!screen.rem) {
        why = "the X display has no screen";
        return false;
    }
    connection->root = screen.data->root;
    connection->activeWindow = connection->Atom("_NET_ACTIVE_WINDOW");
    connection->wmPid = connection->Atom("_NET_WM_PID");
    if (connection->activeWindow == XCB_ATOM_NONE) {
        why = "the window manager does not name the active window";
        return false;
    }
    // Watching the root for property changes is what makes the server send PropertyNotify when
    // _NET_ACTIVE_WINDOW changes. The flush sends the request before the thread starts polling.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection->c, connection->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection->c);
    if (!MakeWakePipe(m_wake, why))
        return false;
    m_callback = std::move(callback);
    // The connection is released from the unique_ptr only after every check has passed; from here
    // Stop owns it and deletes it after the join.
    m_connection = connection.release();
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void FocusWatcher::Stop() {
    // The thread is joined before the connection is deleted, because Loop reads the connection
    // until it returns.
    WakeAndJoin(m_thread, m_wake);
    delete m_connection;
    m_connection = nullptr;
}

void FocusWatcher::Loop() {
    Connection& x = *m_connection;
    // The first report is always made, even for no window. After that a report is made only when
    // the active window differs from the last one reported, so repeated events for the same window
    // stay silent.
    const auto report = [&] {
        const xcb_window_t active = x.Active();
        if (x.reportedOnce && active == x.lastReported)
            return;
        x.reportedOnce = true;
        x.lastReported = active;
        m_callback(x.Describe(active));
    };
    report();
    // Slot 0 is xcb's own socket and slot 1 is the wake pipe; the -1 timeout makes poll wait with
    // no limit.
    pollfd fds[2] = {{xcb_get_file_descriptor(x.c), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        // Events already read from the socket wait in xcb's queue: take them
        // all before sleeping in poll again.
        bool changed = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.c)) {
            // The top bit of response_type marks an event that another client sent, and masking it
            // counts those events too.
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                // Only a change of _NET_ACTIVE_WINDOW on the root counts, and one report follows
                // however many such events were queued.
                changed = changed || (notify->window == x.root && notify->atom == x.activeWindow);
            }
            // xcb hands each event over to the caller, which must free it.
            std::free(event);
        }
        if (changed)
            report();
        if (xcb_connection_has_error(x.c))
            return; // the display went away
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // A wake byte ends the thread before the X socket is read again.
        if (fds[1].revents)
            return;
    }
}

std::string ExecutableNameOf(int pid) {
    if (pid <= 0)
        return {};
    std::vector<char> buffer(4096);
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // readlink writes no terminating NUL, so the string is built from the returned length n.
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    std::string path(buffer.data(), static_cast<size_t>(n));
    // A program replaced while it runs is " (deleted)" on Linux.
    constexpr std::string_view kDeleted = " (deleted)";
    // For example, "/usr/bin/foo (deleted)" becomes "/usr/bin/foo" and then "foo". The size check
    // leaves a path that is only the suffix unchanged.
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted))
        path.resize(path.size() - kDeleted.size());
    const size_t slash = path.rfind('/');
    // A path with no slash is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- sway

namespace {

// Every sway message begins with these six bytes, the i3 IPC magic string.
constexpr char kSwayMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr uint32_t kSwaySubscribe = 2;
// In i3 IPC, event types carry the high bit, and 3 in the low bits is the window event.
constexpr uint32_t kSwayWindowEvent = 0x80000003u;
// This cap on a payload's stated length is checked before any memory is set aside for the payload.
constexpr uint32_t kSwayMaxPayload = 16u * 1024 * 1024;

// The loop is needed because recv may return fewer bytes than asked. An interrupted call retries,
// while an error or a closed peer (n == 0) fails the read.
bool ReadAll(int fd, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// One message: the magic, the payload's length and type (the machine's own
// byte order, as sway speaks it), the payload.
bool SendSway(int fd, uint32_t type, std::string_view payload) {
    // The header is 14 bytes: the magic at 0..5, the length at 6..9 and the type at 10..13.
    uint8_t header[14];
    std::memcpy(header, kSwayMagic, 6);
    const uint32_t length = static_cast<uint32_t>(payload.size());
    std::memcpy(header + 6, &length, 4);
    std::memcpy(header + 10, &type, 4);
    return WriteExactly(fd, header, sizeof header) &&
           WriteExactly(fd, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}

bool ReadSway(int fd, uint32_t& type, std::string& payload) {
    uint8_t header[14];
    // A short read or a wrong magic fails the whole message.
    if (!ReadAll(fd, header, sizeof header) || std::memcmp(header, kSwayMagic, 6) != 0)
        return false;
    uint32_t length = 0;
    std::memcpy(&length, header + 6, 4);
    std::memcpy(&type, header + 10, 4);
    // The length is checked before payload.assign, so a bad header cannot set aside a huge buffer.
    if (length > kSwayMaxPayload)
        return false;
    payload.assign(length, '\0');
    return length == 0 || ReadAll(fd, payload.data(), length);
}

// The JSON string or number after "key": at its first place at or after
// from; empty when it is missing, null or not a plain value.
std::string JsonValue(std::string_view json, std::string_view key, size_t from = 0) {
    // Finds the quoted key as raw text, without parsing any nesting, so from chooses which
    // occurrence is meant; the blanks and the colon after it are then skipped.
    const std::string quoted = "\"" + std::string(key) + "\"";
    size_t at = json.find(quoted, from);
    if (at == std::string_view::npos)
        return {};
    at += quoted.size();
    while (at < json.size() && (json[at] == ' ' || json[at] == ':' || json[at] == '\n' || json[at] == '\t'))
        ++at;
    if (at >= json.size())
        return {};
    std::string out;
    // A non-string keeps only digits and '-': "pid": 4242, gives 4242, while null or true gives an
    // empty string.
    if (json[at] != '"') {
        while (at < json.size() && (std::isdigit(static_cast<unsigned char>(json[at])) || json[at] == '-'))
            out.push_back(json[at++]);
        return out;
    }
    for (++at; at < json.size() && json[at] != '"'; ++at) {
        if (json[at] == '\\' && at + 1 < json.size()) {
            ++at;
            // Program names are plain; an escaped character stands for itself.
            if (json[at] == 'u') {
                at += 4;
                out.push_back('?');
                continue;
            }
        }
        out.push_back(json[at]);
    }
    return out;
}

} // namespace

std::optional<ActiveWindow> SwayFocusOf(std::string_view json) {
    // An event other than a focus change gives no window.
    if (JsonValue(json, "change") != "focus")
        return std::nullopt;
    // The later lookups start at the "container" key, so keys that appear earlier in the event are
    // not taken.
    const size_t container = json.find("\"container\"");
    if (container == std::string_view::npos)
        return std::nullopt;
    ActiveWindow out;
    // atoi turns the digits into the process id; a pid that is missing or null leaves the
    // executable empty.
    if (const std::string pid = JsonValue(json, "pid", container); !pid.empty())
        out.executable = ExecutableNameOf(std::atoi(pid.c_str()));
    // A native window names itself by app_id; an XWayland one by its class.
    const size_t properties = json.find("\"window_properties\"", container);
    if (properties != std::string_view::npos) {
        out.windowClass = JsonValue(json, "class", properties);
        out.instance = JsonValue(json, "instance", properties);
    } else {
        out.windowClass = JsonValue(json, "app_id", container);
    }
    return out;
}

SwayFocusWatcher::~SwayFocusWatcher() {
    Stop();
}

// The socket path comes from the argument, or else from SWAYSOCK. A path that does not fit in
// sun_path together with its NUL counts as no sway session.
bool SwayFocusWatcher::Start(Callback callback, std::string& why, const std::string& socketPath) {
    if (Running())
        return true;
    std::string path = socketPath;
    if (path.empty()) {
        const char* env = std::getenv("SWAYSOCK");
        path = env ? env : "";
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        why = "no sway session to follow windows in";
        return false;
    }
    // The terminating NUL is copied too; the size check above left room for it.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        if (fd >= 0)
            ::close(fd);
        why = "sway's IPC socket " + path + " does not answer";
        return false;
    }
    uint32_t type = 0;
    std::string reply;
    // The subscription's reply is read here, before the thread starts, so Loop never meets it. A
    // reply without "true" means sway refused the subscription.
    if (!SendSway(fd, kSwaySubscribe, "[\"window\"]") || !ReadSway(fd, type, reply) ||
        reply.find("true") == std::string::npos) {
        ::close(fd);
        why = "sway did not take the subscription to window events";
        return false;
    }
    // Every failure after the connect closes fd, so a failed Start leaves no socket open.
    if (!MakeWakePipe(m_wake, why)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_callback = std::move(callback);
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void SwayFocusWatcher::Stop() {
    // The thread is joined before m_fd is closed, because Loop reads m_fd until it returns.
    WakeAndJoin(m_thread, m_wake);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SwayFocusWatcher::Loop() {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    for (;;) {
        // An interrupted poll simply polls again; any other poll error ends the thread.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        uint32_t type = 0;
        std::string payload;
        // poll only shows that data has arrived. ReadSway then blocks until the whole message is
        // in, and a malformed message or a closed stream ends the thread.
        if (!ReadSway(m_fd, type, payload))
            return; // sway went away
        // Other message types are read in full and dropped, which keeps the stream aligned on
        // message boundaries.
        if (type != kSwayWindowEvent)
            continue;
        // Window events that are not focus changes give nullopt and reach no callback.
        if (const auto window = SwayFocusOf(payload))
            m_callback(*window);
    }
}

// Collects the distinct executable names of processes that the current user owns. The set removes
// duplicates and sorts the names, and a /proc that cannot be opened gives an empty list.
std::vector<std::string> RunningProgramNames() {
    std::set<std::string> names;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            // Only entries whose whole name is a positive number are processes; names such as self
            // parse as 0 or leave characters after the digits.
            if (pid <= 0 || *end != '\0')
                continue;
            struct stat st {};
            const std::string dir = std::string("/proc/") + e->d_name;
            // The owner of the /proc directory is the process's user. Other users' processes are
            // skipped, and so is one that exits between readdir and stat.
            if (::stat(dir.c_str(), &st) != 0 || st.st_uid != ::getuid())
                continue;
            if (std::string name = ExecutableNameOf(static_cast<int>(pid)); !name.empty())
                names.insert(std::move(name));
        }
        ::closedir(proc);
    }
    return {names.begin(), names.end()};
}

} // namespace velkarn
