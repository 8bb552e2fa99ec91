/*
 * Runs the built velkarnctl, or another program, as a child process whose environment points into
 * a temporary root, and returns its exit code, standard output and standard error. The constructor
 * creates the run, data, config and state folders under that root. The library overload only turns
 * a path into an environment entry and then calls the options overload. That overload builds the
 * environment, forks, redirects the child's descriptors, execs, then reads both pipes until they
 * close or 60 seconds pass. Keyboard and SetKeyboard read and write the simulated keyboard's state
 * file under the same root.
 */
#include "ctl_process.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velkarn::test {
namespace {

constexpr int kTimeoutMs = 60000;

// Matching is by prefix, so the "PYLONET_SIM_" and "VELKARN_" entries drop every variable of those
// families. The parent's folders, home and locale then cannot leak into the child; Run adds its
// own values back afterwards.
bool Dropped(const std::string& entry) {
    for (const char* name :
         {"XDG_RUNTIME_DIR=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "XDG_CACHE_HOME=",
          "HOME=", "LC_ALL=", "LC_MESSAGES=", "LANG=", "PYLONET_SIM_", "VELKARN_"}) {
        if (entry.rfind(name, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

CtlHome::CtlHome() {
    // The cache folder is not created here, and mkdir failures are ignored.
    for (const char* d : {"run", "data", "config", "state"})
        ::mkdir(m_root.File(d).c_str(), 0700);
}

CtlRun CtlHome::Run(const std::vector<std::string>& args, const std::string& library) const {
    CtlRunOptions options;
    // An empty library adds nothing, so the default simulated library pushed in the other overload
    // stays in force.
    if (!library.empty())
        options.env.push_back("VELKARN_SERVICE_LIBRARY=" + library);
    return Run(args, options);
}

CtlRun CtlHome::Run(const std::vector<std::string>& args, const CtlRunOptions& options) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (!Dropped(*e))
            env.emplace_back(*e);
    }
    env.push_back("XDG_RUNTIME_DIR=" + RuntimeFolder());
    env.push_back("XDG_DATA_HOME=" + DataFolder());
    env.push_back("XDG_CONFIG_HOME=" + m_root.File("config"));
    env.push_back("XDG_STATE_HOME=" + m_root.File("state"));
    env.push_back("XDG_CACHE_HOME=" + m_root.File("cache"));
    env.push_back("HOME=" + m_root.Path());
    env.push_back("PYLONET_SIM_STATE=" + m_root.File("sim.state"));
    env.push_back(std::string("PYLONET_SIM_PLUGGED=") + (m_plugged ? "1" : "0"));
    env.push_back("VELKARN_SERVICE_LIBRARY=" + std::string(VELKARN_BIN_DIR) + "/libpylonet-sim.so");
    // Later entries win: getenv takes the first match, so put them in front.
    env.insert(env.begin(), options.env.begin(), options.env.end());

    // With options.program set, args still follow it as argv[1] onwards.
    const std::string program =
        options.program.empty() ? std::string(VELKARN_BIN_DIR) + "/velkarnctl" : options.program;
    // execve takes char*, so the const is cast away; program and args outlive the execve call.
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // The pointers from data() point into env, so env must not grow or change between here and
    // execve.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    // O_CLOEXEC closes these ends across execve, but the copies made by dup2 onto 1 and 2 do not
    // carry the flag and survive. If either pipe fails, a default CtlRun with exit code -1 is
    // returned.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Without inputFile, standard input reads /dev/null, so a child that reads input gets end
        // of file at once instead of waiting.
        const int input =
            ::open(options.inputFile.empty() ? "/dev/null" : options.inputFile.c_str(), O_RDONLY);
        ::dup2(input, 0);
        // closeOutput leaves descriptor 1 closed, so the child's writes to standard output fail
        // instead of being collected.
        if (options.closeOutput) {
            ::close(1);
        } else if (!options.outputFile.empty()) {
            const int output = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(output, 1);
        } else {
            ::dup2(out[1], 1);
        }
        ::dup2(err[1], 2);
        // Setup failures exit with 126 and a failed execve with 127, so they can be told apart
        // from velkarnctl's own exit codes.
        if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0)
            ::_exit(126);
        // folderGone removes the folder after chdir, so the child starts in a working folder that
        // no longer exists.
        if (options.folderGone && ::rmdir(options.folder.c_str()) != 0)
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    CtlRun run;
    // The parent closes its copies of the write ends just before this; otherwise read would never
    // see end of file while the parent still held them.
    std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&run.out, &run.err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    // open counts the pipes that have not yet reached end of file; the loop ends when both have,
    // or at the deadline.
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // The 200 ms poll timeout means the deadline is checked at least that often even when the
        // child writes nothing; EINTR just goes round again.
        if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // A read of zero (end of file) or an error closes that pipe and marks it -1, and poll
            // then ignores it.
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // A pipe still open here means the deadline passed; the child is killed so that waitpid below
    // cannot block for ever.
    for (const pollfd& f : fds) {
        if (f.fd >= 0) {
            ::close(f.fd);
            ::kill(pid, SIGKILL);
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal, including the SIGKILL above, reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

pylonet_sim::SimMemory CtlHome::Keyboard() const {
    // Starts from factory memory; the reason LoadState gives in why is discarded, so a missing or
    // unreadable state file does not fail the call.
    pylonet_sim::SimMemory memory = pylonet_sim::FactoryMemory();
    std::string why;
    pylonet_sim::LoadState(m_root.File("sim.state"), memory, why);
    return memory;
}

void CtlHome::SetKeyboard(const pylonet_sim::SimMemory& memory) const {
    std::string error;
    // ASSERT_TRUE in a void function fails the test and returns at once, with SaveState's error as
    // the message.
    ASSERT_TRUE(pylonet_sim::SaveState(m_root.File("sim.state"), memory, error)) << error;
}

} // namespace velkarn::test
