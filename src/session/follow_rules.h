// Which onboard profile the keyboard takes when a program's window comes to
// the front: one rule per program, first match wins, and a profile for every
// other program (or none: the keyboard stays as it is).
//
// The rules live with the per-user INI settings (the data folder's wskb.ini,
// beside the lighting toggle), in section [FOLLOW], so that velkarnctl and
// the window edit the same list:
//
//   [FOLLOW]
//   Enabled=1
//   Default=1
//   Program1="game.exe"
//   Profile1=2
//   Program2="My Game = Deluxe"
//   Profile2=3
//
// Profiles are 1..3 in the file, as users count them, and 0..2 in memory.
// Program names are written in double quotes, so blanks at their ends and
// any '=' or quote inside survive; the file is UTF-8. Rules are ordered by
// their number; a rule without a usable profile or name is skipped, and
// Default reads "none" (or anything but 1..3) as no default. A missing or
// damaged file reads as no rules, following on.
//
// Thread safety: the functions keep no state; any thread. Writes take the
// settings file's lock (see platform/ini_file.h), so two processes editing
// the rules at once do not lose each other's change when they use
// UpdateFollowRules.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkarn {

// The program whose window is in front.
struct FocusedProgram {
    std::string executable;  // file name of /proc/PID/exe; empty when unknown
    std::string windowClass; // WM_CLASS class
    std::string instance;    // WM_CLASS instance

    bool operator==(const FocusedProgram&) const = default;
};

struct FollowRule {
    std::string program;
    int profile = 0; // 0..2

    bool operator==(const FollowRule&) const = default;
};

struct FollowRules {
    std::vector<FollowRule> programs;
    std::optional<int> defaultProfile; // 0..2; nullopt: the keyboard stays as it is
    bool enabled = true;

    bool operator==(const FollowRules&) const = default;
};

// Whether rule names program: its executable's file name, window class or
// instance, without regard to ASCII case. An empty rule names nothing.
bool RuleNames(const FollowRule& rule, const FocusedProgram& program);
// The first rule that names program; null when none does or the rules are off.
const FollowRule* MatchingRule(const FollowRules& rules, const FocusedProgram& program);
// The profile program wants: its rule's, else the default. nullopt: leave
// the keyboard as it is (no rule and no default, or the rules are off).
std::optional<int> ProfileFor(const FollowRules& rules, const FocusedProgram& program);

// Why a program name cannot be kept in the rules (empty: it can).
std::string FollowProgramProblem(std::string_view program);
// Gives program the profile: the rule that names the same program (ASCII
// case ignored) changes, else a new rule goes at the end. False when it was
// so already.
bool SetFollowRule(FollowRules& rules, const std::string& program, int profile);
// False when no rule names program.
bool RemoveFollowRule(FollowRules& rules, std::string_view program);

// The settings file that holds the rules.
std::string FollowRulesFile();
FollowRules ReadFollowRules();
// Replaces the stored rules. False when the file could not be written or a
// rule cannot be stored (a name with a line break, a profile out of range).
bool WriteFollowRules(const FollowRules& rules);
// Reads the rules, lets edit change them and writes them back, in one turn
// of the file's lock. edit returns false when it changed nothing (nothing is
// written). False when they could not be written.
bool UpdateFollowRules(const std::function<bool(FollowRules&)>& edit);

} // namespace velkarn
