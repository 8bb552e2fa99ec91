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

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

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

    if (const auto handled = SendToRunningProgram(CtlArgumentsOf(request, CurrentFolder())))
        return Finish(*handled);
    // A copy that holds the single-instance lock but does not answer (still
    // starting, or busy for a minute) owns the keyboard: never a second talker.
    if (SingleInstanceLock().ExistsElsewhere())
        return Finish({kCtlExitFailure,
                       {},
                       "velkarnctl: the velkarn program is running but does not answer; try again in a "
                       "moment\n"});

    DirectCtlHost host;
    std::string error;
    if (!host.Bind(error))
        return Finish({kCtlExitFailure, {}, "velkarnctl: " + error + "\n"});
    return Finish(RunCtlRequest(request, host));
}
