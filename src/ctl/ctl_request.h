// velkarnctl's command line: the subcommands, their options and their help
// texts, parsed into one CtlRequest. The same parser runs in velkarnctl
// (usage errors and --help never leave the terminal) and in the running
// program that a request is handed to (CtlArgumentsOf gives the canonical
// arguments that travel, file names already made absolute).
//
// Profiles are numbered 1..3 on the command line and 0..2 in a request.
//
// Thread safety: pure functions; any thread.
#pragma once

#include "ui/logic/lighting_writes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velkarn {

// Exit codes of velkarnctl.
constexpr int kCtlExitOk = 0;
constexpr int kCtlExitFailure = 1; // the request could not be carried out
constexpr int kCtlExitUsage = 2;   // the command line was wrong

enum class CtlVerb {
    kStatus,
    kProfile,
    kKeys,
    kAssign,
    kLighting,
    kMacros,
    kExport,
    kImport,
    kApply,
    kDiscard,
    kFollow,
    kDoctor,
};

// What `lighting` sets; nothing set means "show".
struct LightingSettings {
    std::optional<std::string> mode; // a mode name or code, checked against the keyboard's list
    std::optional<int> brightness;   // 0..4
    std::optional<int> speed;        // 0..4, the window slider's position (4 fastest)
    std::optional<uint32_t> colour;  // 0xRRGGBB
    std::optional<bool> left;        // direction: true left, false right

    bool Any() const { return mode || brightness || speed || colour || left; }
};

// What `follow` does to the rules that tie programs to profiles.
enum class FollowAction { kList, kSet, kRemove, kDefault, kOn, kOff };

struct FollowChange {
    FollowAction action = FollowAction::kList;
    std::string program;        // set, remove
    std::optional<int> profile; // set: 0..2; default: 0..2, nullopt for none
};

struct CtlRequest {
    CtlVerb verb = CtlVerb::kStatus;
    bool json = false;
    int profile = -1;   // --profile N (0..2); -1: the keyboard's active profile
    int switchTo = -1;  // `profile N` (0..2); -1: show
    std::string key;    // assign
    std::string action; // assign
    LightingSettings lighting;
    std::string file; // export, import; "-": standard output or input
    FollowChange follow;
    // Options of velkarnctl itself, which do not travel to the program.
    bool quiet = false;                               // --quiet: nothing on standard output but data
    std::optional<std::chrono::milliseconds> timeout; // --timeout SECONDS: the whole command's bound
    bool full = false; // apply --full: write everything, not only what changed
};

// A parsed command line: a request to run, or text to print and an exit code.
struct CtlParse {
    std::optional<CtlRequest> request;
    int exitCode = kCtlExitOk;
    std::string out; // help
    std::string err; // usage error, ending in a line end
};

CtlParse ParseCtlArguments(const std::vector<std::string>& args);

// The arguments that reproduce the request, for the hand-off to a running
// program. `currentFolder` makes a relative file name absolute.
std::vector<std::string> CtlArgumentsOf(const CtlRequest& request, const std::string& currentFolder);

// The lighting change a request asks for, as the panel's controls would
// make it; modeCode is the mode argument found in the keyboard's list.
LightingChange LightingChangeOf(const LightingSettings& settings, std::optional<int> modeCode);

// Whether the request changes the keyboard or the profiles (refused while the
// program holds edits made in its window).
bool ChangesKeyboard(const CtlRequest& request);

// Whether the request reaches the keyboard at all; `follow` only edits the
// settings and works without one.
bool UsesKeyboard(const CtlRequest& request);

// The general usage text.
std::string CtlUsage();

// What --version prints.
std::string CtlVersion();

} // namespace velkarn
