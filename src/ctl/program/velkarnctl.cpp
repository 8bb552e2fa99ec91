// Entry point of velkarnctl. Parses the command line (usage errors and
// --help are answered here), hands the request to a running copy of the
// program when there is one, so that only one process talks to the
// keyboard, and otherwise binds the service library itself.
//
// Files are velkarnctl's own business: it names them from its own folder,
// writes what it exports itself (so that `-`, a pipe or /dev/stdout are its
// own) and reads standard input or a pipe for an import itself.
#include "app/path_table.h"
#include "ctl/ctl_files.h"
#include "ctl/ctl_request.h"
#include "ctl/ctl_runner.h"
#include "ctl/ctl_socket.h"
#include "ctl/direct_host.h"
#include "platform/paths.h"
#include "platform/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace velkarn;

// How long a call waits for its turn (another velkarnctl, a program still
// starting) before it gives up without having done anything.
constexpr auto kTurnWait = std::chrono::seconds(60);
constexpr auto kTurnStep = std::chrono::milliseconds(50);

// Whether standard output was closed when velkarnctl started: its number is
// then held by /dev/null, so that no socket or file opened later takes it and
// gets the output, and a write to it is reported as the failure it is.
bool g_stdoutClosed = false;

void HoldStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (fd == STDOUT_FILENO)
            g_stdoutClosed = true;
        const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

void Say(const std::string& text) {
    [[maybe_unused]] const int ignored =
        WriteAllTo(STDERR_FILENO, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Writes the answer; a write or close of standard output that fails (a full
// disk, a closed pipe, a closed descriptor) is an error of its own: a script
// must not take silence for success.
int Finish(const CtlResult& result, bool quiet) {
    int code = result.exitCode;
    std::string err = result.err;
    if (!quiet && !result.out.empty()) {
        int error = g_stdoutClosed ? EBADF : 0;
        if (error == 0)
            error = WriteAllTo(STDOUT_FILENO, std::span(reinterpret_cast<const uint8_t*>(result.out.data()),
                                                        result.out.size()));
        if (error != 0) {
            err += std::string("velkarnctl: standard output: ") + std::strerror(error) + "\n";
            code = kCtlExitFailure;
        }
    }
    // The close tells of a write the system took but could not complete
    // (NFS, some devices).
    if (!g_stdoutClosed && ::close(STDOUT_FILENO) != 0 && errno != EINTR && !(quiet || result.out.empty())) {
        err += std::string("velkarnctl: standard output: ") + std::strerror(errno) + "\n";
        code = kCtlExitFailure;
    }
    Say(err);
    return code;
}

// Ends velkarnctl when --timeout passes, whatever it is waiting for (its
// turn, the keyboard, the program's answer).
class Deadline {
public:
    explicit Deadline(std::optional<std::chrono::milliseconds> timeout) {
        if (!timeout)
            return;
        const auto end = std::chrono::steady_clock::now() + *timeout;
        m_end = end;
        m_thread = std::thread([this, end, seconds = std::chrono::duration<double>(*timeout).count()] {
            std::unique_lock lock(m_mutex);
            if (m_cv.wait_until(lock, end, [this] { return m_done; }))
                return;
            char text[200];
            std::snprintf(text, sizeof text,
                          "velkarnctl: gave up after %g seconds (--timeout); what was under way may have "
                          "been carried out in part\n",
                          seconds);
            Say(text);
            std::_Exit(kCtlExitFailure);
        });
    }
    ~Deadline() {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    // The turn waits at most until the deadline.
    std::chrono::steady_clock::time_point TurnEnd(std::chrono::steady_clock::time_point turnEnd) const {
        return m_end ? std::min(*m_end, turnEnd) : turnEnd;
    }

private:
    std::optional<std::chrono::steady_clock::time_point> m_end;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

CtlResult Carry(const CtlRequest& request, const Deadline& deadlineOf) {
    // Only one process talks to the keyboard: the running program, or the
    // one velkarnctl that holds the single-instance lock. Others wait their
    // turn, so parallel calls queue instead of losing each other's edits.
    const auto deadline = deadlineOf.TurnEnd(std::chrono::steady_clock::now() + kTurnWait);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (auto handled = SendToRunningProgram(CtlArgumentsOf(request, {}),
                                                std::max(left, std::chrono::milliseconds(1))))
            return *handled;
        SingleInstanceLock lock;
        if (lock.CreateOwned()) {
            DirectCtlHost host;
            std::string error;
            if (UsesKeyboard(request) && !host.Bind(error))
                return {kCtlExitFailure, {}, "velkarnctl: " + error + "\n"};
            return RunCtlRequest(request, host);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return {kCtlExitFailure,
                    {},
                    "velkarnctl: the keyboard is busy with another velkarnctl or a velkarn program "
                    "that does not answer; nothing was changed, try again in a moment\n"};
        std::this_thread::sleep_for(kTurnStep);
    }
}

CtlResult Failed(const std::string& message) {
    return {kCtlExitFailure, {}, "velkarnctl: " + message + "\n"};
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// An import from standard input or a pipe: the bytes go into a private
// file that the program (or this process) reads like any profile file.
class StreamCopy {
public:
    ~StreamCopy() {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    std::string Make(const std::string& source) {
        std::vector<uint8_t> bytes;
        if (std::string error = ReadInputStream(source, bytes); !error.empty())
            return error;
        const std::string runtime = RuntimeFolder();
        std::string pattern = (runtime.empty() ? std::string("/tmp") : runtime) + "/velkarnctl-import-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return ShownFileName(source, false) + ": cannot be kept for the import: " + std::strerror(errno);
        m_path = pattern;
        int error = WriteAllTo(fd, bytes);
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0)
            return ShownFileName(source, false) + ": cannot be kept for the import: " + std::strerror(error);
        return {};
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

int main(int argc, char** argv) {
    HoldStandardStreams();
    // A reader that went away is reported like any failed write, not by a
    // silent death.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CtlParse parse = ParseCtlArguments(args);
    if (!parse.request)
        return Finish({parse.exitCode, parse.out, parse.err}, false);
    CtlRequest request = *parse.request;
    const bool quiet = request.quiet;

    // The language file beside the program names keys, media and modes.
    SetAppPaths(PathTable::FromExecutable(ExecutablePath()));
    const Deadline deadline(request.timeout);

    if (request.verb != CtlVerb::kExport && request.verb != CtlVerb::kImport)
        return Finish(Carry(request, deadline), quiet);

    // A relative name means velkarnctl's folder, not the program's.
    std::string error;
    const auto absolute = AbsolutePath(request.file, error);
    if (!absolute)
        return Finish(Failed(error), quiet);
    const std::string given = request.file;
    request.file = *absolute;

    if (request.verb == CtlVerb::kExport) {
        CtlRequest fetch = request;
        fetch.file = kStandardStream;
        fetch.json = false;
        CtlResult fetched = Carry(fetch, deadline);
        if (fetched.exitCode != kCtlExitOk)
            return Finish(fetched, quiet);
        CtlResult written = ExportTo(
            request, std::span(reinterpret_cast<const uint8_t*>(fetched.out.data()), fetched.out.size()));
        Replace(written.out, request.file, given);
        Replace(written.err, request.file, given);
        // The file itself is data even under --quiet.
        return Finish(written, quiet && request.file != kStandardStream);
    }

    StreamCopy copy;
    if (IsStreamSource(request.file)) {
        if (std::string problem = copy.Make(request.file); !problem.empty())
            return Finish(Failed(problem), quiet);
        request.file = copy.Path();
    }
    CtlResult result = Carry(request, deadline);
    // JSON names the file as given; a message says "standard input".
    const std::string shown = given == kStandardStream && !request.json ? ShownFileName(given, false) : given;
    Replace(result.out, request.file, shown);
    Replace(result.err, request.file, shown);
    return Finish(result, quiet);
}
