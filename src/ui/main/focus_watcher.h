// Follows which window is in front on an X display (X11 sessions, and games
// and programs that run through XWayland on a Wayland desktop): the window
// manager names the active window in the root window's _NET_ACTIVE_WINDOW
// property, and we ask to be told when that property changes, so nothing is
// polled. For the window in front it reports the file name of its process's
// executable (from _NET_WM_PID and /proc) and its WM_CLASS class and
// instance.
//
// Thread safety: Start and Stop belong to the owner's thread; the callback
// runs on the watcher's own thread, once at start for the window already in
// front and then once per change. Stop wakes that thread and joins it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velkarn {

struct ActiveWindow {
    std::string executable; // file name, empty when the process is not known
    std::string windowClass;
    std::string instance;
};

class FocusWatcher {
public:
    using Callback = std::function<void(const ActiveWindow& window)>;

    FocusWatcher() = default;
    ~FocusWatcher();
    FocusWatcher(const FocusWatcher&) = delete;
    FocusWatcher& operator=(const FocusWatcher&) = delete;

    // Connects to the X display named by `display` (empty: $DISPLAY). False,
    // with why filled, when there is no X display to watch (a native Wayland
    // session without XWayland, or no display at all) or its window manager
    // does not name the active window.
    bool Start(Callback callback, std::string& why, const std::string& display = {});
    void Stop();
    bool Running() const { return m_thread.joinable(); }

private:
    void Loop();

    Callback m_callback;
    struct Connection;
    Connection* m_connection = nullptr;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

// Follows the window in front on sway (native Wayland windows and XWayland
// ones alike) through its IPC socket ($SWAYSOCK): it subscribes to window
// events and reports each focus change with the window's process (its
// executable's file name), its app_id (as the window class of a native
// window) or its X class and instance. Blocks in poll between events.
//
// Thread safety: as FocusWatcher.
class SwayFocusWatcher {
public:
    using Callback = FocusWatcher::Callback;

    SwayFocusWatcher() = default;
    ~SwayFocusWatcher();
    SwayFocusWatcher(const SwayFocusWatcher&) = delete;
    SwayFocusWatcher& operator=(const SwayFocusWatcher&) = delete;

    // Connects to the socket (empty: $SWAYSOCK) and subscribes. False, with
    // why filled, when there is no sway to ask.
    bool Start(Callback callback, std::string& why, const std::string& socketPath = {});
    void Stop();
    bool Running() const { return m_thread.joinable(); }

private:
    void Loop();

    Callback m_callback;
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

// What a sway window event says of the window that got the focus; nothing
// for any other event.
std::optional<ActiveWindow> SwayFocusOf(std::string_view eventJson);

// The file name of process pid's executable, empty when it cannot be read.
std::string ExecutableNameOf(int pid);

// The file names of the executables of this user's processes, sorted, each
// once: what the user may pick a program from.
std::vector<std::string> RunningProgramNames();

} // namespace velkarn
