#include "ctl/ctl_runner.h"

#include "app/localisation.h"
#include "ctl/ctl_json.h"
#include "ctl/ctl_names.h"
#include "model/key_assignment.h"
#include "platform/utf.h"
#include "session/follow_rules.h"
#include "session/keyboard_access.h"
#include "store/profile_file.h"
#include "ui/logic/lighting_rules.h"
#include "ui/logic/lighting_writes.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace velkarn {
namespace {

constexpr const char* kNoKeyboard = "no keyboard is connected";

CtlResult Failure(std::string message, int code = kCtlExitFailure) {
    return {code, {}, "velkarnctl: " + message + "\n"};
}

CtlResult Done(std::string out) {
    return {kCtlExitOk, std::move(out), {}};
}

std::string Hex6(uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFFu);
    return text;
}

std::string ModeName(int code) {
    return LoadModeText(std::to_string(code), GetLanguageIndex());
}

// The macro image bytes one macro takes on the keyboard, names included.
size_t MacroBytes(const MacroRecord& macro) {
    return MacroSizes(std::span<const MacroRecord>(&macro, 1)).withNames - kMacroImageHeaderSize;
}

class Runner {
public:
    Runner(const CtlRequest& request, CtlHost& host)
        : m_req(request), m_host(host), m_session(host.TheSession()), m_store(m_session.Store()) {}

    CtlResult Run() {
        const int active = m_store.GetActiveProfile();
        if (m_req.verb == CtlVerb::kStatus)
            return Status(active);
        if (m_req.verb == CtlVerb::kDoctor)
            return Doctor(active);
        if (active < 0)
            return Failure(kNoKeyboard);
        if (ChangesKeyboard(m_req)) {
            if (const std::string why = m_host.ChangesRefused(); !why.empty())
                return Failure(why);
        }
        m_profile = m_req.profile >= 0 ? m_req.profile : active;
        switch (m_req.verb) {
        case CtlVerb::kProfile:
            return m_req.switchTo >= 0 ? SwitchProfile() : ShowProfile(active);
        case CtlVerb::kKeys:
            return Keys();
        case CtlVerb::kAssign:
            return Assign();
        case CtlVerb::kLighting:
            return Lighting();
        case CtlVerb::kMacros:
            return Macros();
        case CtlVerb::kExport:
            return Export();
        case CtlVerb::kImport:
            return Import();
        case CtlVerb::kApply:
            return Apply();
        case CtlVerb::kStatus:
        case CtlVerb::kDoctor:
        case CtlVerb::kFollow: // RunCtlRequest runs it without the keyboard
            break;
        }
        return Failure("unknown command");
    }

private:
    CtlResult WithNotes(CtlResult result) {
        result.err += m_prompts.Text();
        return result;
    }

    CtlResult Status(int active) {
        const bool present = active >= 0 && m_session.RefreshLighting();
        const std::vector<uint8_t> modes =
            present ? ModeListOf(m_store.Status().ModeList()) : std::vector<uint8_t>{};
        const int capacity = present ? m_store.Status().MacroCapacity() : 0;
        const bool pending = present && m_session.AnyPending();
        size_t used = 0;
        if (present && m_session.IsLoaded()) {
            std::lock_guard lock(m_store.StoreLock());
            if (!m_store.Macros().empty())
                used = MacroSizes(m_store.Macros()).withNames;
        }
        CtlResult result;
        if (m_req.json) {
            JsonWriter j;
            j.BeginObject().Key("keyboard").Bool(present);
            if (present) {
                j.Key("active_profile").Int(active + 1);
                j.Key("macro_capacity").Int(capacity).Key("macro_used").Int(static_cast<int64_t>(used));
                j.Key("pending").Bool(pending);
                j.Key("modes").BeginArray();
                for (const int code : modes)
                    j.BeginObject().Key("code").Int(code).Key("name").String(ModeName(code)).EndObject();
                j.EndArray();
            }
            j.Key("handled_by").String(m_host.HandledBy()).EndObject();
            result.out = j.Text();
        } else if (present) {
            result.out = "Keyboard: connected\nActive profile: " + std::to_string(active + 1) +
                         "\nMacro memory: " + std::to_string(used) + " of " + std::to_string(capacity) +
                         " bytes used\nChanges waiting for apply: " + (pending ? "yes" : "no") +
                         "\nLighting modes:\n";
            for (const int code : modes) {
                char line[16];
                std::snprintf(line, sizeof line, "  %3d  ", code);
                result.out += line + ModeName(code) + "\n";
            }
        } else {
            result.out = "Keyboard: not connected\n";
        }
        if (!present) {
            result.exitCode = kCtlExitFailure;
            result.err = std::string("velkarnctl: ") + kNoKeyboard + "\n";
        }
        return result;
    }

    // Every finding on its own line; a failing one says what to do.
    CtlResult Doctor(int active) {
        KeyboardAccess access = CheckKeyboardAccess(HidAccessRoots::System());
        if (active >= 0 && m_session.RefreshLighting()) {
            access.findings.push_back(
                {true,
                 "keyboard: answers a status read (active profile " + std::to_string(active + 1) + ")",
                 {}});
        } else if (active >= 0) {
            access.findings.push_back({false, "keyboard: present, but no answer to a status read",
                                       "unplug the keyboard and plug it in again; if that does not help, "
                                       "try another USB port"});
        } else {
            access.findings.push_back(
                {false, "keyboard: none connected that this user can open",
                 access.simulated ? "plug the simulated keyboard in: pylonet-sim-ctl plug"
                                  : "see the lines above; once they are all well, the keyboard is found by "
                                    "itself"});
        }
        CtlResult result;
        int problems = 0;
        for (const AccessFinding& f : access.findings) {
            result.out += (f.ok ? "ok       " : "PROBLEM  ") + f.text + "\n";
            if (!f.ok) {
                ++problems;
                result.out += "         what to do: " + f.advice + "\n";
            }
        }
        if (problems == 0) {
            result.out += "All is well.\n";
        } else {
            result.out += std::to_string(problems) + (problems == 1 ? " problem" : " problems") + " found.\n";
            result.exitCode = kCtlExitFailure;
        }
        return result;
    }

    CtlResult ProfileText(int profile, const std::string& text) {
        if (m_req.json)
            return Done(JsonWriter().BeginObject().Key("active_profile").Int(profile + 1).EndObject().Text());
        return Done(text);
    }

    CtlResult ShowProfile(int active) {
        return ProfileText(active, "Active profile: " + std::to_string(active + 1) + "\n");
    }

    CtlResult SwitchProfile() {
        const int32_t status = m_session.SwitchProfile(m_req.switchTo);
        if (status != kDeviceSuccess)
            return Failure("the keyboard did not switch to profile " + std::to_string(m_req.switchTo + 1) +
                           " (status " + std::to_string(status) + ")");
        return ProfileText(m_req.switchTo, "Profile " + std::to_string(m_req.switchTo + 1) + " is active\n");
    }

    CtlResult Keys() {
        if (!m_session.IsLoaded())
            return Failure("the key assignments could not be read from the keyboard");
        std::lock_guard lock(m_store.StoreLock());
        JsonWriter j;
        std::string text;
        j.BeginObject().Key("profile").Int(m_profile + 1).Key("keys").BeginArray();
        for (const CtlKey& key : AssignableKeys()) {
            bool assigned = false;
            const std::string tooltip = KeyTooltip(m_store, m_profile, key, &assigned);
            j.BeginObject().Key("key").String(key.label).Key("assigned").Bool(assigned);
            j.Key("text").String(tooltip).EndObject();
            text += tooltip + "\n";
        }
        j.EndArray().EndObject();
        return Done(m_req.json ? j.Text() : text);
    }

    CtlResult Assign() {
        const auto key = FindAssignableKey(m_req.key);
        if (!key)
            return Failure("there is no key '" + m_req.key + "' (see 'velkarnctl keys')", kCtlExitUsage);
        if (!m_session.IsLoaded())
            return Failure("the key assignments could not be read from the keyboard");
        ActionParse action;
        {
            std::lock_guard lock(m_store.StoreLock());
            action = ParseAction(m_req.action, m_store.Macros());
        }
        if (!action.action)
            return Failure(action.error, kCtlExitUsage);
        std::string why;
        const bool saved = m_session.EditKeys(m_profile, EditOrigin::kScript, [&](ProfileStore& store) {
            why = AssignKey(store, m_profile, *key, *action.action);
            return why.empty();
        });
        if (!why.empty())
            return Failure(why);
        if (!saved)
            return Failure("the change waits for apply but could not be saved in the profile store file; it "
                           "is lost if the program ends before 'velkarnctl apply'");
        std::lock_guard lock(m_store.StoreLock());
        bool assigned = false;
        const std::string tooltip = KeyTooltip(m_store, m_profile, *key, &assigned);
        if (m_req.json)
            return Done(JsonWriter()
                            .BeginObject()
                            .Key("profile")
                            .Int(m_profile + 1)
                            .Key("key")
                            .String(key->label)
                            .Key("assigned")
                            .Bool(assigned)
                            .Key("text")
                            .String(tooltip)
                            .Key("pending")
                            .Bool(true)
                            .EndObject()
                            .Text());
        return Done(tooltip + "\n(profile " + std::to_string(m_profile + 1) +
                    "; run 'velkarnctl apply' to send it to the keyboard)\n");
    }

    CtlResult ShowLighting() {
        const LightingRecord& r = m_store.Lighting(m_profile);
        const int mode = r.bytes[LightingRecord::kMode];
        const int brightness = r.bytes[LightingRecord::kBrightness];
        const int speed = SpeedPosition(r.bytes[LightingRecord::kSpeed]);
        const bool left = r.bytes[LightingRecord::kDirection] == kDirectionReverse;
        const bool multicolour = r.bytes[LightingRecord::kColour1Multi] != 0;
        const uint32_t rgb = (uint32_t{r.bytes[LightingRecord::kColour1]} << 16) |
                             (uint32_t{r.bytes[LightingRecord::kColour1 + 1]} << 8) |
                             r.bytes[LightingRecord::kColour1 + 2];
        if (m_req.json)
            return Done(JsonWriter()
                            .BeginObject()
                            .Key("profile")
                            .Int(m_profile + 1)
                            .Key("mode")
                            .Int(mode)
                            .Key("mode_name")
                            .String(ModeName(mode))
                            .Key("brightness")
                            .Int(brightness)
                            .Key("speed")
                            .Int(speed)
                            .Key("colour")
                            .String(Hex6(rgb))
                            .Key("multicolour")
                            .Bool(multicolour)
                            .Key("direction")
                            .String(left ? "left" : "right")
                            .Key("report_rate")
                            .Int(r.ReportRate())
                            .EndObject()
                            .Text());
        return Done("Profile " + std::to_string(m_profile + 1) + " lighting\nMode: " + std::to_string(mode) +
                    " " + ModeName(mode) + "\nBrightness: " + std::to_string(brightness) +
                    "\nSpeed: " + std::to_string(speed) + "\nColour: " + Hex6(rgb) +
                    (multicolour ? " (multicolour on)" : "") + "\nDirection: " + (left ? "left" : "right") +
                    "\n");
    }

    CtlResult Lighting() {
        if (!m_session.RefreshLighting())
            return Failure("the lighting could not be read from the keyboard");
        if (!m_req.lighting.Any())
            return ShowLighting();
        std::optional<int> mode;
        if (m_req.lighting.mode) {
            mode = FindMode(*m_req.lighting.mode, ModeListOf(m_store.Status().ModeList()));
            if (!mode)
                return Failure("the keyboard has no lighting mode '" + *m_req.lighting.mode +
                                   "' (see 'velkarnctl status')",
                               kCtlExitUsage);
            if (!ModeWriteKnown(*mode))
                return Failure("lighting mode " + std::to_string(*mode) + " cannot be chosen", kCtlExitUsage);
        }
        LightingState before;
        DecodeLighting(m_store.Lighting(m_profile), before);
        const auto writes = PlanLightingWrites(LightingChangeOf(m_req.lighting, mode), before, m_profile);
        const int32_t status = SendLightingWrites(writes, m_store.Port());
        m_session.RefreshLighting();
        if (status != kDeviceSuccess)
            return Failure("the keyboard did not take the lighting (status " + std::to_string(status) + ")");
        return ShowLighting();
    }

    CtlResult Macros() {
        if (!m_session.IsLoaded())
            return Failure("the macros could not be read from the keyboard");
        std::lock_guard lock(m_store.StoreLock());
        const auto macros = std::span<const MacroRecord>(m_store.Macros());
        JsonWriter j;
        std::string text;
        j.BeginObject().Key("macros").BeginArray();
        for (const MacroRecord& macro : macros) {
            const std::string name = Utf16ToUtf8(macro.Name());
            std::vector<std::string> users;
            for (int p = 0; p < kOnboardProfileCount; ++p) {
                for (const CtlKey& key : AssignableKeys()) {
                    const auto bytes = m_store.EntryOf(p, EntryOfKey(key, m_store.GKeyBank()));
                    if (bytes.empty())
                        continue;
                    const ConstKeyEntryView entry(
                        std::span<const uint8_t, kKeyEntrySize>(bytes.data(), kKeyEntrySize));
                    if (entry.Type() == kAssignMacro && entry.Value() == macro.Id())
                        users.push_back(std::to_string(p + 1) + ":" + key.label);
                }
            }
            j.BeginObject().Key("id").Int(macro.Id()).Key("name").String(name);
            j.Key("actions")
                .Int(macro.ActionCount())
                .Key("bytes")
                .Int(static_cast<int64_t>(MacroBytes(macro)));
            j.Key("keys").BeginArray();
            for (const std::string& u : users)
                j.String(u);
            j.EndArray().EndObject();
            text += std::to_string(macro.Id()) + "  " + name + "  " + std::to_string(macro.ActionCount()) +
                    " actions, " + std::to_string(MacroBytes(macro)) + " bytes";
            if (!users.empty()) {
                text += ", played by";
                for (const std::string& u : users)
                    text += " " + u;
            }
            text += "\n";
        }
        j.EndArray().EndObject();
        if (macros.empty())
            text = "No macros.\n";
        return Done(m_req.json ? j.Text() : text);
    }

    CtlResult Export() {
        if (!m_session.IsLoaded())
            return Failure("the profiles could not be read from the keyboard");
        if (!m_session.Export(m_req.file))
            return Failure("cannot write " + m_req.file);
        return Done("Saved the three profiles and the macros to " + m_req.file + "\n");
    }

    CtlResult Import() {
        struct stat st {};
        if (::stat(m_req.file.c_str(), &st) != 0)
            return Failure("cannot read " + m_req.file + ": no such file");
        if (!S_ISREG(st.st_mode))
            return Failure(m_req.file + " is not a file");
        auto contents = std::make_unique<ProfileContents>();
        if (CheckProfileFile(m_req.file, m_prompts) <= 0 || !ReadProfileContents(m_req.file, *contents))
            return WithNotes(
                Failure(m_req.file + " is not a profile file or is damaged; nothing was changed"));
        // A failed download keeps the contents as changes that wait, so that
        // `apply` can send them again.
        if (!m_session.Import(std::move(*contents), m_prompts))
            return WithNotes(Failure("the profile file was loaded but the keyboard did not take it; run "
                                     "'velkarnctl apply' to try again"));
        return WithNotes(Done("Imported " + m_req.file + " and sent it to the keyboard\n"));
    }

    CtlResult Apply() {
        if (!m_session.IsLoaded())
            return Failure("the profile store could not be loaded");
        switch (m_session.Apply(m_prompts)) {
        case ApplyOutcome::kNothingPending:
            return Done("Nothing to apply\n");
        case ApplyOutcome::kFailed:
            return WithNotes(Failure("the keyboard did not take the changes, or the profile store file could "
                                     "not be written; they are kept, run 'velkarnctl apply' to try again"));
        case ApplyOutcome::kApplied:
            break;
        }
        return WithNotes(Done("Applied: the key assignments and macros are on the keyboard\n"));
    }

    const CtlRequest& m_req;
    CtlHost& m_host;
    Session& m_session;
    ProfileStore& m_store;
    CollectingPrompts m_prompts;
    int m_profile = 0;
};

std::string FollowProfileText(std::optional<int> profile) {
    return profile ? "profile " + std::to_string(*profile + 1) : "the keyboard stays on its profile";
}

CtlResult FollowList(const FollowRules& rules, bool json) {
    if (json) {
        JsonWriter j;
        j.BeginObject().Key("enabled").Bool(rules.enabled).Key("rules").BeginArray();
        for (const FollowRule& rule : rules.programs)
            j.BeginObject()
                .Key("program")
                .String(rule.program)
                .Key("profile")
                .Int(rule.profile + 1)
                .EndObject();
        j.EndArray().Key("default");
        if (rules.defaultProfile)
            j.Int(*rules.defaultProfile + 1);
        else
            j.Null();
        return Done(j.EndObject().Text());
    }
    std::string text =
        std::string("Following the program in front: ") + (rules.enabled ? "on" : "off") + "\n";
    for (const FollowRule& rule : rules.programs)
        text += rule.program + ": profile " + std::to_string(rule.profile + 1) + "\n";
    text += "Other programs: " + FollowProfileText(rules.defaultProfile) + "\n";
    return Done(text);
}

// The rules live in the settings, not on the keyboard: no session, no
// keyboard, and the running program's follower reads them again.
CtlResult RunFollow(const CtlRequest& request, ProfileFollower* follower) {
    const FollowChange& change = request.follow;
    if (change.action == FollowAction::kList)
        return FollowList(ReadFollowRules(), request.json);
    FollowRules rules;
    bool found = true;
    const bool saved = UpdateFollowRules([&](FollowRules& stored) {
        bool changed = false;
        switch (change.action) {
        case FollowAction::kSet:
            changed = SetFollowRule(stored, change.program, change.profile.value_or(0));
            break;
        case FollowAction::kRemove:
            changed = found = RemoveFollowRule(stored, change.program);
            break;
        case FollowAction::kDefault:
            changed = stored.defaultProfile != change.profile;
            stored.defaultProfile = change.profile;
            break;
        case FollowAction::kOn:
        case FollowAction::kOff:
            changed = stored.enabled != (change.action == FollowAction::kOn);
            stored.enabled = change.action == FollowAction::kOn;
            break;
        case FollowAction::kList:
            break;
        }
        rules = stored;
        return changed;
    });
    if (!found)
        return Failure("there is no rule for '" + change.program + "' (see 'velkarnctl follow list')");
    if (!saved)
        return Failure("the rules could not be saved in " + FollowRulesFile());
    if (follower)
        follower->Reload();
    if (request.json)
        return FollowList(rules, true);
    switch (change.action) {
    case FollowAction::kSet:
        return Done(change.program + ": profile " + std::to_string(change.profile.value_or(0) + 1) + "\n");
    case FollowAction::kRemove:
        return Done(change.program + ": no rule any more\n");
    case FollowAction::kDefault:
        return Done("Other programs: " + FollowProfileText(rules.defaultProfile) + "\n");
    default:
        return Done(std::string("Following the program in front: ") + (rules.enabled ? "on" : "off") + "\n");
    }
}

void AddLine(std::string& text, std::string_view line) {
    text += line;
    if (text.empty() || text.back() != '\n')
        text += '\n';
}

} // namespace

void CollectingPrompts::Ok(std::string_view text, std::string_view) {
    AddLine(m_text, text);
}

bool CollectingPrompts::YesNo(std::string_view text, std::string_view) {
    AddLine(m_text, text);
    return false;
}

void CollectingPrompts::TopmostOk(std::string_view text, std::string_view) {
    AddLine(m_text, text);
}

std::optional<std::string> CollectingPrompts::OpenFile(const FileDialogRequest&) {
    return std::nullopt;
}

std::optional<std::string> CollectingPrompts::SaveFile(const FileDialogRequest&) {
    return std::nullopt;
}

CtlResult RunCtlRequest(const CtlRequest& request, CtlHost& host) {
    if (!UsesKeyboard(request))
        return RunFollow(request, host.Follower());
    return host.TheSession().Run([&] { return Runner(request, host).Run(); });
}

CtlResult ServeCtlRequest(const std::vector<std::string>& args, CtlHost& host, CtlClient& client,
                          std::chrono::milliseconds loadWait) {
    // What needs no keyboard waits for no load and no turn on the executor.
    if (const CtlParse parse = ParseCtlArguments(args); parse.request && !UsesKeyboard(*parse.request)) {
        if (!client.Begin())
            return {kCtlExitFailure, {}, {}};
        return RunCtlRequest(*parse.request, host);
    }
    Session& session = host.TheSession();
    const auto deadline = std::chrono::steady_clock::now() + loadWait;
    for (;;) {
        const auto step =
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(250));
        if (session.WaitLoaded(step) || std::chrono::steady_clock::now() >= deadline)
            break;
        if (!client.Waiting())
            return {kCtlExitFailure, {}, {}};
    }
    return session.Run([&] {
        if (!client.Begin())
            return CtlResult{kCtlExitFailure, {}, {}};
        return RunCtlArguments(args, host);
    });
}

CtlResult RunCtlArguments(const std::vector<std::string>& args, CtlHost& host) {
    CtlParse parse = ParseCtlArguments(args);
    if (!parse.request)
        return {parse.exitCode, std::move(parse.out), std::move(parse.err)};
    return RunCtlRequest(*parse.request, host);
}

} // namespace velkarn
