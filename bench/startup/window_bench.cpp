// What the user waits for when the program starts: from the process start to
// its main window mapped, and the resident memory once the window is shown,
// for velkarn against the simulated keyboard and for a bare Qt Widgets
// program built beside it (bench_bare_window: a 1000 x 600 painted window
// with 150 buttons). The map is the X server's MapNotify, watched from this
// process on the root window, not a clock inside the program measured.
//
//   bench_startup_window [runs]      (default 10 of each)
//
// Runs alternate, bare then velkarn, on one display: $DISPLAY, or an Xvfb of
// its own when none is set. Without a tray on that display velkarn shows its
// window once the keyboard's arrival has been read, as a user without a tray
// meets it. Two velkarn starts are timed in each round: a first start (private
// XDG folders and a simulated keyboard of its own, made new for the run: the
// settings, data folder, store and the window's decoded pictures are
// written on the way) and a later start (folders, picture cache and keyboard
// kept from a start before, as on every day after the first). The memory is
// VmRSS once the window has been shown for 2 s (what the program holds while
// the user looks at it, work it defers past the first frames included) and
// the process has used no processor time for 200 ms, or 5 s after the map.
// Prints medians, and velkarn / bare per pair (median of the ratios).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// An Xvfb of our own, for a run without a display.
struct OwnDisplay {
    pid_t pid = -1;
    std::string name;

    bool Start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = Spawn({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                    {}, fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        name = ":" + number;
        return pid > 0 && !number.empty();
    }
    ~OwnDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::vector<std::string> BaseEnvironment(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("XDG_", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("DISPLAY=", 0) == 0 ||
            v.rfind("VELKARN_", 0) == 0 || v.rfind("PYLONET_", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("QT_QPA_PLATFORM=xcb");
    return env;
}

std::vector<std::string> VelkarnEnvironment(const std::string& display, const fs::path& home) {
    auto env = BaseEnvironment(display);
    const std::string bin = VELKARN_BIN_DIR;
    env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_STATE_HOME=" + (home / "state").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    env.push_back("PYLONET_SIM_STATE=" + (home / "sim.state").string());
    env.push_back("VELKARN_SERVICE_LIBRARY=" + bin + "/libpylonet-sim.so");
    return env;
}

// Watches the root window for toplevel windows being mapped.
class MapWatch {
public:
    explicit MapWatch(const std::string& display) {
        m_conn = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        const char* name = "_NET_WM_PID";
        auto* reply = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (reply) {
            m_pidAtom = reply->atom;
            free(reply);
        }
        xcb_flush(m_conn);
        m_ok = m_pidAtom != XCB_ATOM_NONE;
    }
    ~MapWatch() {
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    bool Ok() const { return m_ok; }

    // Waits for a managed toplevel of process `pid` to be mapped; the time
    // the event was read.
    std::optional<Clock::time_point> WaitForMap(pid_t pid, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        const int fd = xcb_get_file_descriptor(m_conn);
        while (Clock::now() < end) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
                const auto at = Clock::now();
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                xcb_map_notify_event_t map{};
                if (mapped)
                    map = *reinterpret_cast<xcb_map_notify_event_t*>(event);
                free(event);
                if (mapped && !map.override_redirect && PidOf(map.window) == pid)
                    return at;
            }
            if (xcb_connection_has_error(m_conn))
                return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 50);
        }
        return std::nullopt;
    }

private:
    int64_t PidOf(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        int64_t pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<uint32_t*>(xcb_get_property_value(reply));
        free(reply);
        return pid;
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    bool m_ok = false;
};

long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15)
            stime = std::atol(field.c_str());
    }
    return utime + stime;
}

double RssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return -1;
}

// The resident memory once the process has settled after showing its window.
double SettledRssMb(pid_t pid) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long last = CpuTicks(pid);
    int still = 0;
    while (Clock::now() < end && still < 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long now = CpuTicks(pid);
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return RssMb(pid);
}

struct Run {
    double mapMs = 0;
    double rssMb = 0;
};

bool End(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

std::optional<Run> Measure(MapWatch& watch, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
    const auto t0 = Clock::now();
    const pid_t pid = Spawn(args, env);
    if (pid < 0)
        return std::nullopt;
    const auto mapped = watch.WaitForMap(pid, std::chrono::seconds(30));
    std::optional<Run> run;
    if (mapped)
        run = Run{Ms(*mapped - t0), SettledRssMb(pid)};
    End(pid);
    // Every start begins on an idle machine, as the bare program's does.
    // Back to back, a start ran warm from the one before it: velkarn's later
    // start, which followed its first, looked some 20 ms faster than when it
    // followed the bare program.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Row(const char* what, const std::vector<double>& v, const char* unit) {
    std::printf("%-28s median %8.1f %s   min %8.1f   max %8.1f\n", what, Median(v), unit,
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
}

// Private XDG folders for velkarn runs (the runtime folder closed to others).
std::optional<fs::path> NewHome() {
    char pattern[] = "/tmp/velkarn-window-bench.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return std::nullopt;
    }
    const fs::path home = pattern;
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    return home;
}

double LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    OwnDisplay own;
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    if (display.empty()) {
        if (!own.Start()) {
            std::fprintf(stderr, "no $DISPLAY and Xvfb could not be started\n");
            return 1;
        }
        display = own.name;
    }
    MapWatch watch(display);
    if (!watch.Ok()) {
        std::fprintf(stderr, "cannot watch display %s\n", display.c_str());
        return 1;
    }
    const std::string bin = VELKARN_BIN_DIR;
    const std::string bare = BARE_WINDOW_PROGRAM;
    const double loadBefore = LoadAverage();

    // The folders of the later starts: started once here, untimed.
    const std::optional<fs::path> kept = NewHome();
    if (!kept || !Measure(watch, {bin + "/velkarn"}, VelkarnEnvironment(display, *kept))) {
        std::fprintf(stderr, "velkarn's window was not mapped within 30 s\n");
        return 1;
    }
    std::vector<double> bareMs, bareMb, firstMs, firstMb, firstRatio, laterMs, laterMb, laterRatio;
    for (int i = 0; i < runs; ++i) {
        const auto b = Measure(watch, {bare}, BaseEnvironment(display));
        const std::optional<fs::path> home = NewHome();
        if (!home)
            return 1;
        const auto first = Measure(watch, {bin + "/velkarn"}, VelkarnEnvironment(display, *home));
        std::error_code ec;
        fs::remove_all(*home, ec);
        const auto later = Measure(watch, {bin + "/velkarn"}, VelkarnEnvironment(display, *kept));
        if (!b || !first || !later) {
            std::fprintf(stderr, "run %d: %s window was not mapped within 30 s\n", i,
                         !b ? "the bare" : "velkarn's");
            return 1;
        }
        bareMs.push_back(b->mapMs);
        bareMb.push_back(b->rssMb);
        firstMs.push_back(first->mapMs);
        firstMb.push_back(first->rssMb);
        firstRatio.push_back(first->mapMs / b->mapMs);
        laterMs.push_back(later->mapMs);
        laterMb.push_back(later->rssMb);
        laterRatio.push_back(later->mapMs / b->mapMs);
    }
    std::error_code ec;
    fs::remove_all(*kept, ec);
    std::printf("start to main window mapped, %d alternating runs each on display %s\n", runs,
                display.c_str());
    std::printf("load average (1 min) before %.2f, after %.2f, on %u processors\n", loadBefore, LoadAverage(),
                std::thread::hardware_concurrency());
    Row("bare Qt: start to mapped", bareMs, "ms");
    Row("velkarn first: to mapped", firstMs, "ms");
    Row("velkarn later: to mapped", laterMs, "ms");
    Row("ratio first / bare", firstRatio, "x ");
    Row("ratio later / bare", laterRatio, "x ");
    Row("bare Qt: resident memory", bareMb, "MB");
    Row("velkarn first: memory", firstMb, "MB");
    Row("velkarn later: memory", laterMb, "MB");
    std::printf("%-28s median %8.1f MB\n", "velkarn first - bare", Median(firstMb) - Median(bareMb));
    std::printf("%-28s median %8.1f MB\n", "velkarn later - bare", Median(laterMb) - Median(bareMb));
    return 0;
}
