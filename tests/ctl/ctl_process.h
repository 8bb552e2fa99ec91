// Runs the velkarnctl program of the build tree as a child process in a
// private home (runtime, data and config folders, the simulated keyboard's
// state file), with the simulated keyboard as its service library, and
// collects its exit code and output.
#pragma once

#include "sim_memory.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

namespace velkarn::test {

struct CtlRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How velkarnctl's process is set up, beyond its arguments.
struct CtlRunOptions {
    std::string inputFile{};        // standard input reads this file (default: nothing)
    std::string folder{};           // working folder (default: the test's)
    bool folderGone = false;        // the working folder is removed before velkarnctl starts
    std::string outputFile{};       // standard output writes here instead of being collected
    bool closeOutput = false;       // standard output closed
    std::vector<std::string> env{}; // NAME=VALUE added to the environment
    std::string program{};          // run this instead of velkarnctl (args follow it)
};

class CtlHome {
public:
    CtlHome();
    // The keyboard is plugged in unless told otherwise.
    void SetPlugged(bool plugged) { m_plugged = plugged; }
    // Runs velkarnctl with args; a missing library file when library is given.
    CtlRun Run(const std::vector<std::string>& args, const std::string& library = {}) const;
    CtlRun Run(const std::vector<std::string>& args, const CtlRunOptions& options) const;
    // The simulated keyboard's memory as its state file holds it.
    pylonet_sim::SimMemory Keyboard() const;
    void SetKeyboard(const pylonet_sim::SimMemory& memory) const;
    const TempDir& Root() const { return m_root; }
    std::string RuntimeFolder() const { return m_root.File("run"); }
    std::string DataFolder() const { return m_root.File("data"); }

private:
    TempDir m_root;
    bool m_plugged = true;
};

} // namespace velkarn::test
