// Entry point of velkarnctl. Parses the command line (usage errors and
// --help are answered here), hands the request to a running copy of the
// program when there is one, so that only one process talks to the
// keyboard, and otherwise binds the service library itself.
#include "app/path_table.h"
#include "ctl/ctl_request.h"
#include "ctl/ctl_runner.h"
#include "ctl/ctl_socket.h"
#include "ctl/direct_host.h"
#include "platform/paths.h"
#include "platform/single_instance.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How long a call waits for its turn (another velkarnctl, a program still
// starting) before it gives up without having done anything.
constexpr auto kTurnWait = std::chrono::seconds(60);
constexpr auto kTurnStep = std::chrono::milliseconds(50);

int Finish(const velkarn::CtlResult& result) {
    std::fwrite(result.out.data(), 1, result.out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(result.err.data(), 1, result.err.size(), stderr);
    std::fflush(stderr);
    return result.exitCode;
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()))
        return buffer.data();
    return {};
}

} // namespace

int main(int argc, char** argv) {
    using namespace velkarn;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CtlParse parse = ParseCtlArguments(args);
    if (!parse.request)
        return Finish({parse.exitCode, parse.out, parse.err});
    const CtlRequest& request = *parse.request;

    // The language file beside the program names keys, media and modes.
    SetAppPaths(PathTable::FromExecutable(ExecutablePath()));

    // Only one process talks to the keyboard: the running program, or the
    // one velkarnctl that holds the single-instance lock. Others wait their
    // turn, so parallel calls queue instead of losing each other's edits.
    const auto deadline = std::chrono::steady_clock::now() + kTurnWait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (const auto handled = SendToRunningProgram(CtlArgumentsOf(request, CurrentFolder()),
                                                      std::max(left, std::chrono::milliseconds(1))))
            return Finish(*handled);
        SingleInstanceLock lock;
        if (lock.CreateOwned()) {
            DirectCtlHost host;
            std::string error;
            if (UsesKeyboard(request) && !host.Bind(error))
                return Finish({kCtlExitFailure, {}, "velkarnctl: " + error + "\n"});
            return Finish(RunCtlRequest(request, host));
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Finish({kCtlExitFailure,
                           {},
                           "velkarnctl: the keyboard is busy with another velkarnctl or a velkarn program "
                           "that does not answer; nothing was changed, try again in a moment\n"});
        std::this_thread::sleep_for(kTurnStep);
    }
}
