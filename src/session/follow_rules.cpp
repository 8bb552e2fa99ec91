/*
 * Reads and edits the [FOLLOW] rules and picks the profile for the program in front. RulesOf turns
 * the section's keys into FollowRules, KeysOf writes them back numbered from 1, and Storable vets
 * them before that. UpdateFollowRules runs all three inside the file's update callback, so the
 * edit sees the section as stored at that moment. ProfileFor asks MatchingRule, which tries
 * RuleNames on each rule, and otherwise falls back to the default profile.
 */
#include "session/follow_rules.h"

#include "platform/ini_file.h"
#include "platform/settings_file.h"
#include "platform/text_decode.h"
#include "store/profile_file.h"
#include "store/user_settings.h"

#include <charconv>
#include <map>
#include <utility>
#include <vector>

namespace velkarn {
namespace {

constexpr std::string_view kSection = "FOLLOW";
constexpr std::string_view kEnabledKey = "Enabled";
constexpr std::string_view kDefaultKey = "Default";
constexpr std::string_view kProgramPrefix = "Program";
constexpr std::string_view kProfilePrefix = "Profile";
constexpr std::string_view kNoDefault = "none";

bool ValidProfile(int profile) {
    return profile >= 0 && profile < 3;
}

// A profile as users count it ("1".."3") to 0..2.
std::optional<int> ProfileOfText(std::string_view text) {
    text = TrimBlanks(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "2" gives 1. "0", "4", "2x", "+2" and "none" give nullopt: from_chars refuses a sign and
    // non-digits, the end check refuses trailing text and the range check covers the rest.
    if (ec != std::errc() || end != text.data() + text.size() || !ValidProfile(value - 1))
        return std::nullopt;
    return value - 1;
}

// The number of a "Program<n>" or "Profile<n>" key; nullopt for other keys.
std::optional<unsigned> NumberAfter(std::string_view key, std::string_view prefix) {
    // The prefix matches without regard to case and must be followed by something, so bare
    // "Program" is no rule; "Program01" gives 1, the same rule as "Program1".
    if (key.size() <= prefix.size() || !EqualsNoCase(key.substr(0, prefix.size()), prefix))
        return std::nullopt;
    const std::string_view digits = key.substr(prefix.size());
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

FollowRules RulesOf(const IniSection& keys) {
    FollowRules rules;
    struct Parts {
        std::optional<std::string> program;
        std::optional<int> profile;
    };
    // Ordered by number, so Program1 and Program7 keep their order; KeysOf later renumbers them 1
    // and 2.
    std::map<unsigned, Parts> numbered;
    // The first of two keys of one name counts, as a single read would find it.
    bool enabledSeen = false, defaultSeen = false;
    for (const auto& [key, value] : keys) {
        if (EqualsNoCase(key, kEnabledKey)) {
            // Any trimmed value but "0", "off" included, turns the rules on.
            if (!std::exchange(enabledSeen, true))
                rules.enabled = TrimBlanks(value) != "0";
        } else if (EqualsNoCase(key, kDefaultKey)) {
            if (!std::exchange(defaultSeen, true))
                rules.defaultProfile = ProfileOfText(value);
        } else if (const auto n = NumberAfter(key, kProgramPrefix)) {
            if (!numbered[*n].program)
                numbered[*n].program = value;
        } else if (const auto m = NumberAfter(key, kProfilePrefix)) {
            // An unreadable profile leaves the slot empty, so a later Profile key of the same
            // number can still fill it.
            if (!numbered[*m].profile)
                numbered[*m].profile = ProfileOfText(value);
        }
    }
    for (const auto& [n, parts] : numbered) {
        // A number with only one of its two keys, an unreadable profile or a refused name is
        // dropped here without any report.
        if (parts.program && parts.profile && FollowProgramProblem(*parts.program).empty())
            rules.programs.push_back({*parts.program, *parts.profile});
    }
    return rules;
}

IniSection KeysOf(const FollowRules& rules) {
    IniSection keys;
    keys.emplace_back(kEnabledKey, rules.enabled ? "1" : "0");
    // "none" reads back through ProfileOfText as nullopt, so an absent default survives the round
    // trip.
    keys.emplace_back(kDefaultKey, rules.defaultProfile ? std::to_string(*rules.defaultProfile + 1)
                                                        : std::string(kNoDefault));
    for (size_t i = 0; i < rules.programs.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // Quoted: the reader trims blanks and strips one pair of quotes.
        keys.emplace_back(std::string(kProgramPrefix) + n, "\"" + rules.programs[i].program + "\"");
        keys.emplace_back(std::string(kProfilePrefix) + n, std::to_string(rules.programs[i].profile + 1));
    }
    return keys;
}

bool Storable(const FollowRules& rules) {
    // RulesOf would drop such values when reading them back, so they are refused before anything
    // is written.
    if (rules.defaultProfile && !ValidProfile(*rules.defaultProfile))
        return false;
    for (const FollowRule& rule : rules.programs) {
        if (!ValidProfile(rule.profile) || !FollowProgramProblem(rule.program).empty())
            return false;
    }
    return true;
}

} // namespace

bool RuleNames(const FollowRule& rule, const FocusedProgram& program) {
    if (rule.program.empty())
        return false;
    for (const std::string* name : {&program.executable, &program.windowClass, &program.instance}) {
        if (!name->empty() && EqualsNoCase(rule.program, *name))
            return true;
    }
    return false;
}

const FollowRule* MatchingRule(const FollowRules& rules, const FocusedProgram& program) {
    if (!rules.enabled)
        return nullptr;
    for (const FollowRule& rule : rules.programs) {
        if (RuleNames(rule, program))
            return &rule;
    }
    return nullptr;
}

std::optional<int> ProfileFor(const FollowRules& rules, const FocusedProgram& program) {
    if (!rules.enabled)
        return std::nullopt;
    if (const FollowRule* rule = MatchingRule(rules, program))
        return rule->profile;
    return rules.defaultProfile;
}

std::string FollowProgramProblem(std::string_view program) {
    if (program.empty())
        return "the program name is empty";
    if (HasBreakOrNul(program))
        return "a program name cannot hold a line break";
    return {};
}

bool SetFollowRule(FollowRules& rules, const std::string& program, int profile) {
    for (FollowRule& rule : rules.programs) {
        // A name that differs only in case also replaces the stored spelling. With "Game.exe" at
        // 2, setting "game.exe" to 2 rewrites the rule and returns true, while setting "Game.exe"
        // to 2 returns false.
        if (EqualsNoCase(rule.program, program)) {
            if (rule.program == program && rule.profile == profile)
                return false;
            rule = {program, profile};
            return true;
        }
    }
    rules.programs.push_back({program, profile});
    return true;
}

bool RemoveFollowRule(FollowRules& rules, std::string_view program) {
    // Removes every rule that matches without regard to case, not only the first.
    return std::erase_if(rules.programs, [program](const FollowRule& rule) {
               return EqualsNoCase(rule.program, program);
           }) > 0;
}

std::string FollowRulesFile() {
    return LightingToggleFilePath();
}

FollowRules ReadFollowRules() {
    return RulesOf(GetPrivateProfileSection(kSection, FollowRulesFile()));
}

bool WriteFollowRules(const FollowRules& rules) {
    return UpdateFollowRules([&](FollowRules& stored) {
        // Always true, so the rules are written even when they equal the stored ones.
        stored = rules;
        return true;
    });
}

bool UpdateFollowRules(const std::function<bool(FollowRules&)>& edit) {
    EnsureDataFolder();
    // Tells apart the callback's two false returns: an edit that changed nothing leaves this true,
    // while rules that cannot be stored make it false.
    bool storable = true;
    const bool written = UpdatePrivateProfileSection(
        kSection,
        [&](IniSection& keys) {
            FollowRules rules = RulesOf(keys);
            if (!edit(rules))
                return false;
            storable = Storable(rules);
            if (!storable)
                return false;
            keys = KeysOf(rules);
            return true;
        },
        FollowRulesFile());
    return written && storable;
}

} // namespace velkarn
