/*
 * Carries out a parsed velkarnctl request against the running program and turns the outcome into a
 * CtlResult: an exit code, text for standard output and text for standard error. RunCtlRequest
 * sends `follow` straight to RunFollow, which edits the stored follow rules with no keyboard, and
 * runs every other verb through a Runner inside Session::Run. Runner reads the active profile
 * once, answers status and doctor even without a keyboard, checks the host's refusal before any
 * changing verb, then dispatches to one method per verb. Those methods read the ProfileStore under
 * its StoreLock or ask the Session to edit, import, apply or discard, and CollectingPrompts
 * gathers the session's messages for standard error.
 */
#include "ctl/ctl_runner.h"

#include "app/localisation.h"
#include "ctl/ctl_files.h"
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
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace velkarn {
namespace {

// The two reasons a command finds no keyboard; Absent, KeyboardState and Lighting choose between
// them by whether the session sees a keyboard attached.
constexpr const char* kNoKeyboard = "no keyboard is connected";
constexpr const char* kNotAnswering = "the keyboard is connected but does not answer";

// What a failed command's status means, worded for the user after "the
// keyboard did not ...: ": the numbers are the device layer's business.
std::string DeviceFailure(int32_t status) {
    // Each named device status gets its own phrase, except kDeviceStatusFF and kDeviceStatusFE,
    // which share one; any status not listed gets the generic default.
    switch (status) {
    case kDeviceNoKeyboard:
        return kNoKeyboard;
    case kDeviceRefused:
        return "it did not take the report";
    case kDeviceNoReply:
        return "it did not answer in time";
    case kDeviceStatusFF:
    case kDeviceStatusFE:
        return "it reported an error";
    case kDeviceOutOfRange:
        return "the request lies outside its memory";
    default:
        return "it did not answer as expected";
    }
}

// Every failure message starts with the program name and ends in a line end, like CtlParse's err;
// callers pass kCtlExitUsage when the request itself was wrong, and any other failure exits with
// kCtlExitFailure.
CtlResult Failure(std::string message, int code = kCtlExitFailure) {
    return {code, {}, "velkarnctl: " + message + "\n"};
}

// Success with the text on standard output and nothing on standard error.
CtlResult Done(std::string out) {
    return {kCtlExitOk, std::move(out), {}};
}

// Only the low 24 bits are printed, as six upper-case hex digits, so the eight-byte buffer always
// fits them and the terminator; for example 0x12AB34 gives "12AB34" and 0xFF gives "0000FF".
std::string Hex6(uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFFu);
    return text;
}

// The mode's name is looked up by its decimal code written as text, in the language currently
// chosen.
std::string ModeName(int code) {
    return LoadModeText(std::to_string(code), GetLanguageIndex());
}

// The macro image bytes one macro takes on the keyboard, names included.
size_t MacroBytes(const MacroRecord& macro) {
    // Sizes an image that holds only this macro, then takes away the image header, leaving this
    // macro's own share.
    return MacroSizes(std::span<const MacroRecord>(&macro, 1)).withNames - kMacroImageHeaderSize;
}

// Runs one request once; the references must outlive it, which RunCtlRequest ensures by building a
// temporary Runner inside Session::Run.
class Runner {
public:
    // The session and its store are bound once here, so every verb method works on the same
    // objects the host owns.
    Runner(const CtlRequest& request, CtlHost& host)
        : m_req(request), m_host(host), m_session(host.TheSession()), m_store(m_session.Store()) {}

    CtlResult Run() {
        // A negative active profile means the store knows no active profile, so there is no
        // keyboard to talk to; status and doctor report that case themselves.
        const int active = m_store.GetActiveProfile();
        if (m_req.verb == CtlVerb::kStatus)
            return Status(active);
        if (m_req.verb == CtlVerb::kDoctor)
            return Doctor(active);
        // Every verb below needs a keyboard, so it fails here with the reason Absent gives.
        if (active < 0)
            return Failure(Absent());
        // The refusal is checked before any work, so a changing verb never starts while the host
        // refuses changes.
        if (ChangesKeyboard(m_req)) {
            if (const std::string why = m_host.ChangesRefused(); !why.empty())
                return Failure(why);
        }
        // An explicit --profile wins; otherwise the active one is used. For example profile -1
        // with active 2 gives m_profile 2, shown to the user as profile 3.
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
        case CtlVerb::kDiscard:
            return Discard();
        case CtlVerb::kStatus:
        case CtlVerb::kDoctor:
        // `follow` never arrives here because RunCtlRequest sends it elsewhere; these cases only
        // end the switch, and fall through to "unknown command".
        case CtlVerb::kFollow: // RunCtlRequest runs it without the keyboard
            break;
        }
        return Failure("unknown command");
    }

private:
    CtlResult WithNotes(CtlResult result) {
        // The collected notes go after whatever err already holds, so a failure message comes
        // first and the session's notes follow it.
        result.err += m_prompts.Text();
        return result;
    }

    // Why there is no keyboard to talk to: none, or one that keeps silent.
    const char* Absent() const { return m_session.KeyboardAttached() ? kNotAnswering : kNoKeyboard; }

    // The keyboard's state as `status` words it, in text and in JSON alike.
    const char* KeyboardState(bool present) const {
        // A keyboard counts as connected only when it answered; otherwise the attached flag tells
        // "not answering" from "not connected".
        if (present)
            return "connected";
        return m_session.KeyboardAttached() ? "not answering" : "not connected";
    }

    // Every value is gated on `present`, which needs an active profile and a lighting refresh that
    // succeeded; macro usage also needs the store to be loaded.
    CtlResult Status(int active) {
        const bool present = active >= 0 && m_session.RefreshLighting();
        const std::vector<uint8_t> modes =
            present ? ModeListOf(m_store.Status().ModeList()) : std::vector<uint8_t>{};
        const int capacity = present ? m_store.Status().MacroCapacity() : 0;
        const bool pending = present && m_session.AnyPending();
        const bool loaded = present && m_session.IsLoaded();
        size_t used = 0;
        if (loaded) {
            // The macro list is read under the store lock; with no macros, used stays 0 and
            // MacroSizes is not called.
            std::lock_guard lock(m_store.StoreLock());
            if (!m_store.Macros().empty())
                used = MacroSizes(m_store.Macros()).withNames;
        }
        CtlResult result;
        if (m_req.json) {
            // Every key in every state, null where it is not known, so that a
            // script reads the same shape with or without a keyboard.
            Json modeList = present ? Json::array() : Json(nullptr);
            for (const int code : modes)
                modeList.push_back({{"code", code}, {"name", ModeName(code)}});
            // The boolean stays for scripts that test it; the state tells a
            // keyboard that is plugged in but silent from one that is absent,
            // in the words the text output uses.
            const Json document = {
                {"keyboard", present},
                {"keyboard_state", KeyboardState(present)},
                {"active_profile", present ? Json(active + 1) : Json(nullptr)},
                {"macro_capacity", present ? Json(capacity) : Json(nullptr)},
                {"macro_used", loaded ? Json(used) : Json(nullptr)},
                {"pending", present ? Json(pending) : Json(nullptr)},
                {"modes", modeList},
                {"handled_by", m_host.HandledBy()},
            };
            result.out = JsonText(document);
        } else if (present) {
            // Profiles are shown counted from 1, so active 0 prints "Active profile: 1".
            result.out = "Keyboard: connected\nActive profile: " + std::to_string(active + 1) +
                         "\nMacro memory: " + std::to_string(used) + " of " + std::to_string(capacity) +
                         " bytes used\nChanges waiting for apply: " + (pending ? "yes" : "no") +
                         "\nLighting modes:\n";
            for (const int code : modes) {
                char line[16];
                // The code is right-aligned in three columns between two-space margins, so code 7
                // gives "    7  " before its name.
                std::snprintf(line, sizeof line, "  %3d  ", code);
                result.out += line + ModeName(code) + "\n";
            }
        } else {
            result.out = std::string("Keyboard: ") + KeyboardState(present) + "\n";
        }
        // With no keyboard the state line still goes to standard output, while the exit code and
        // the reason on standard error mark the failure.
        if (!present) {
            result.exitCode = kCtlExitFailure;
            result.err = std::string("velkarnctl: ") + Absent() + "\n";
        }
        return result;
    }

    // Every finding on its own line; a failing one says what to do.
    CtlResult Doctor(int active) {
        // The access checks come first and the keyboard's own finding is appended last, so the
        // report reads from causes to result.
        KeyboardAccess access = CheckKeyboardAccess(HidAccessRoots::System());
        // A keyboard that answers a status read is fine; one with an active profile but no answer,
        // or none at all, each gets its own advice.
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
        // Each finding prints as a padded "ok" or "PROBLEM" column; only failing findings add
        // their advice line.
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
            // The count is worded by number, so 1 gives "1 problem found." and 3 gives "3 problems
            // found."; any problem makes the exit code a failure.
            result.out += std::to_string(problems) + (problems == 1 ? " problem" : " problems") + " found.\n";
            result.exitCode = kCtlExitFailure;
        }
        return result;
    }

    // The JSON form carries only the profile number, counted from 1; the text form prints the text
    // it is given.
    CtlResult ProfileText(int profile, const std::string& text) {
        if (m_req.json)
            return Done(JsonText({{"active_profile", profile + 1}}));
        return Done(text);
    }

    CtlResult ShowProfile(int active) {
        return ProfileText(active, "Active profile: " + std::to_string(active + 1) + "\n");
    }

    // Switches to m_req.switchTo, counted from 0 and shown counted from 1.
    CtlResult SwitchProfile() {
        const int32_t status = m_session.SwitchProfile(m_req.switchTo);
        // A keyboard too slow to confirm may still have switched: what it
        // reports now is the answer, not the lost reply.
        if (status != kDeviceSuccess &&
            !(m_session.RefreshLighting() && m_store.Status().ActiveProfile() == m_req.switchTo))
            return Failure("the keyboard did not switch to profile " + std::to_string(m_req.switchTo + 1) +
                           ": " + DeviceFailure(status));
        return ProfileText(m_req.switchTo, "Profile " + std::to_string(m_req.switchTo + 1) + " is active\n");
    }

    // The store lock is held for the whole loop because KeyJson reads the store; the text line
    // reuses the JSON tooltip, so both outputs say the same thing.
    CtlResult Keys() {
        if (!m_session.IsLoaded())
            return Failure("the key assignments could not be read from the keyboard");
        std::lock_guard lock(m_store.StoreLock());
        Json keys = Json::array();
        std::string text;
        for (const CtlKey& key : AssignableKeys()) {
            keys.push_back(KeyJson(key));
            text += keys.back()["text"].get<std::string>() + "\n";
        }
        return Done(m_req.json ? JsonText({{"profile", m_profile + 1}, {"keys", std::move(keys)}}) : text);
    }

    // A key's assignment: its tooltip and what it does, structured for
    // scripts. The caller holds the store lock.
    Json KeyJson(const CtlKey& key) {
        bool assigned = false;
        // KeyTooltip sets `assigned` as well as returning the text, so one call feeds both fields.
        const std::string tooltip = KeyTooltip(m_store, m_profile, key, &assigned);
        Json action = {{"type", "default"}};
        // An empty entry leaves the action as the default type.
        const auto bytes = m_store.EntryOf(m_profile, EntryOfKey(key, m_store.GKeyBank()));
        if (!bytes.empty()) {
            const ConstKeyEntryView entry(
                std::span<const uint8_t, kKeyEntrySize>(bytes.data(), kKeyEntrySize));
            action = ActionJson(entry.Type(), entry.Value());
        }
        return {{"key", key.label}, {"assigned", assigned}, {"text", tooltip}, {"action", std::move(action)}};
    }

    // Maps an entry's type and value to a JSON action; media and function names are given only
    // when the value is inside their table, and null otherwise.
    Json ActionJson(uint16_t type, uint32_t value) {
        switch (type) {
        case kAssignDefault:
            return {{"type", "default"}};
        case kAssignDisabled:
            return {{"type", "disabled"}};
        case kAssignKey:
            return {{"type", "key"}, {"name", KeyName(value)}};
        case kAssignMedia:
            return {{"type", "media"},
                    {"name", value < kMediaCount ? Json(KeyName(MediaKeyTable()[value])) : Json(nullptr)}};
        case kAssignFunction:
            return {
                {"type", "function"},
                {"number", value + 1},
                {"name", value < kFunctionCount ? Json(Text(FunctionNameTable()[value])) : Json(nullptr)}};
        case kAssignMacro: {
            // The macro name is null when no macro with that id exists.
            const std::string name = MacroNameOfId(m_store.Macros(), value);
            return {{"type", "macro"}, {"id", value}, {"name", name.empty() ? Json(nullptr) : Json(name)}};
        }
        case kAssignStopMacro:
            return {{"type", "stop_macro"}};
        case kAssignProgram:
            return {{"type", "program"}};
        case kAssignText:
            return {{"type", "text"}};
        // An unrecognised type keeps its raw code, so a script can still tell types apart.
        default:
            return {{"type", "unknown"}, {"code", type}};
        }
    }

    CtlResult Assign() {
        std::string why;
        // The key is resolved before anything else, so a bad key name exits with a usage error
        // even without a loaded store; FindAssignableKey may give its own reason in `why`.
        const auto key = FindAssignableKey(m_req.key, &why);
        if (!key)
            return Failure(why.empty() ? "there is no key '" + m_req.key + "' (see 'velkarnctl keys')" : why,
                           kCtlExitUsage);
        if (!m_session.IsLoaded())
            return Failure("the key assignments could not be read from the keyboard");
        ActionParse action;
        {
            std::lock_guard lock(m_store.StoreLock());
            // The action is parsed against the current macro list under the lock, since a macro
            // action names a macro that has to exist.
            action = ParseAction(m_req.action, m_store.Macros());
        }
        if (!action.action)
            return Failure(action.error, kCtlExitUsage);
        // The edit runs through the session as a script edit; AssignKey's refusal text goes back
        // through `why`, and an empty `why` tells EditKeys to accept the change.
        const bool saved = m_session.EditKeys(m_profile, EditOrigin::kScript, [&](ProfileStore& store) {
            why = AssignKey(store, m_profile, *key, *action.action);
            return why.empty();
        });
        // A refusal is checked before `saved`, so a refused assignment is reported as refused
        // rather than as unsaved.
        if (!why.empty())
            return Failure(why);
        if (!saved)
            return Failure("the change waits for apply but could not be saved in the profile store file; it "
                           "is lost if the program ends before 'velkarnctl apply'");
        std::lock_guard lock(m_store.StoreLock());
        // The key is read back under the lock after the edit, so the output shows what the store
        // now holds and not what was asked for.
        Json result = KeyJson(*key);
        const std::string tooltip = result["text"].get<std::string>();
        if (m_req.json) {
            Json document = {{"profile", m_profile + 1}};
            // The key's fields are merged into a document that already carries the profile, and
            // `pending` is set because the change waits for apply.
            document.update(result);
            document["pending"] = true;
            return Done(JsonText(document));
        }
        return Done(tooltip + "\n(profile " + std::to_string(m_profile + 1) +
                    "; run 'velkarnctl apply' to send it to the keyboard)\n");
    }

    CtlResult ShowLighting() {
        // Reads the profile's record as stored; the speed byte is turned into the slider position,
        // and direction is "left" only when the byte equals kDirectionReverse.
        const LightingRecord& r = m_store.Lighting(m_profile);
        const int mode = r.bytes[LightingRecord::kMode];
        const int brightness = r.bytes[LightingRecord::kBrightness];
        const int speed = SpeedPosition(r.bytes[LightingRecord::kSpeed]);
        const bool left = r.bytes[LightingRecord::kDirection] == kDirectionReverse;
        const bool multicolour = r.bytes[LightingRecord::kColour1Multi] != 0;
        // The colour is three bytes from kColour1 in red, green, blue order; for example 0x12,
        // 0xAB and 0x34 give 0x12AB34, printed as "12AB34".
        const uint32_t rgb = (uint32_t{r.bytes[LightingRecord::kColour1]} << 16) |
                             (uint32_t{r.bytes[LightingRecord::kColour1 + 1]} << 8) |
                             r.bytes[LightingRecord::kColour1 + 2];
        if (m_req.json)
            return Done(JsonText({{"profile", m_profile + 1},
                                  {"mode", mode},
                                  {"mode_name", ModeName(mode)},
                                  {"brightness", brightness},
                                  {"speed", speed},
                                  {"colour", Hex6(rgb)},
                                  {"multicolour", multicolour},
                                  {"direction", left ? "left" : "right"},
                                  {"report_rate", r.ReportRate()}}));
        return Done("Profile " + std::to_string(m_profile + 1) + " lighting\nMode: " + std::to_string(mode) +
                    " " + ModeName(mode) + "\nBrightness: " + std::to_string(brightness) +
                    "\nSpeed: " + std::to_string(speed) + "\nColour: " + Hex6(rgb) +
                    (multicolour ? " (multicolour on)" : "") + "\nDirection: " + (left ? "left" : "right") +
                    "\n");
    }

    // The lighting of the profile as the keyboard sent it just now; a record
    // it did not send is never shown as if it were.
    bool ReadLighting() { return m_session.RefreshLighting() && m_store.LightingRead(m_profile); }

    // Whether the keyboard holds every write: a write whose reply came too
    // late may still have been taken.
    bool Holds(std::span<const LightingWrite> writes) {
        // Writes are addressed across the profiles' records laid end to end, so an offset of kSize
        // + 3 means profile 1, byte 3 of its record.
        for (const LightingWrite& w : writes) {
            const int profile = w.offset / static_cast<int>(LightingRecord::kSize);
            const size_t field = static_cast<size_t>(w.offset % static_cast<int>(LightingRecord::kSize));
            // A write counts as not held when it names a profile beyond the onboard ones, a
            // profile whose lighting was not freshly read, or bytes that run past the record's
            // end.
            if (profile >= kOnboardProfileCount || !m_store.LightingRead(profile) ||
                field + w.bytes.size() > LightingRecord::kSize)
                return false;
            const auto& record = m_store.Lighting(profile).bytes;
            // The write holds only if every byte it sent matches the record read back.
            if (!std::equal(w.bytes.begin(), w.bytes.end(), record.begin() + static_cast<ptrdiff_t>(field)))
                return false;
        }
        return true;
    }

    CtlResult Lighting() {
        // The current lighting is read first: it is both what `lighting` with no settings shows
        // and the state the change is planned against.
        if (!ReadLighting())
            return Failure(
                "the lighting could not be read from the keyboard: " +
                std::string(m_session.KeyboardAttached() ? "it did not answer in time" : kNoKeyboard));
        if (!m_req.lighting.Any())
            return ShowLighting();
        std::optional<int> mode;
        if (m_req.lighting.mode) {
            // A mode is looked up in the keyboard's own list, then checked for a known write;
            // either failure is a usage error and nothing is sent.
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
        // Only the writes the plan derives from the difference with the current state are sent to
        // the store's port.
        const auto writes = PlanLightingWrites(LightingChangeOf(m_req.lighting, mode), before, m_profile);
        const int32_t status = SendLightingWrites(writes, m_store.Port());
        // The read-back happens whatever the send returned, because a late reply may hide writes
        // the keyboard took.
        const bool readBack = ReadLighting();
        // Success means either a clean send or a read-back that holds every write.
        if (status != kDeviceSuccess && !(readBack && Holds(writes)))
            return Failure("the keyboard did not take the lighting: " + DeviceFailure(status));
        // Success without a read-back is reported separately, since the lighting was taken but
        // cannot be shown.
        if (!readBack)
            return Failure("the keyboard took the lighting, but it could not be read back to show it");
        return ShowLighting();
    }

    // For each macro, every assignable key of every onboard profile is scanned for an entry that
    // plays it, all under the store lock.
    CtlResult Macros() {
        if (!m_session.IsLoaded())
            return Failure("the macros could not be read from the keyboard");
        std::lock_guard lock(m_store.StoreLock());
        const auto macros = std::span<const MacroRecord>(m_store.Macros());
        Json list = Json::array();
        std::string text;
        for (const MacroRecord& macro : macros) {
            const std::string name = Utf16ToUtf8(macro.Name());
            Json users = Json::array();
            std::string usersText;
            for (int p = 0; p < kOnboardProfileCount; ++p) {
                for (const CtlKey& key : AssignableKeys()) {
                    const auto bytes = m_store.EntryOf(p, EntryOfKey(key, m_store.GKeyBank()));
                    if (bytes.empty())
                        continue;
                    const ConstKeyEntryView entry(
                        std::span<const uint8_t, kKeyEntrySize>(bytes.data(), kKeyEntrySize));
                    if (entry.Type() == kAssignMacro && entry.Value() == macro.Id()) {
                        users.push_back({{"profile", p + 1}, {"key", key.label}});
                        // Users are listed in the text as profile:label pairs, profiles counted
                        // from 1, after ", played by".
                        usersText += " " + std::to_string(p + 1) + ":" + key.label;
                    }
                }
            }
            list.push_back({{"id", macro.Id()},
                            {"name", name},
                            {"actions", macro.ActionCount()},
                            {"bytes", MacroBytes(macro)},
                            {"keys", std::move(users)}});
            text += std::to_string(macro.Id()) + "  " + name + "  " + std::to_string(macro.ActionCount()) +
                    " actions, " + std::to_string(MacroBytes(macro)) + " bytes";
            if (!usersText.empty())
                text += ", played by" + usersText;
            text += "\n";
        }
        // With no macros the text is replaced by one line, while JSON gives an empty list.
        if (macros.empty())
            text = "No macros.\n";
        return Done(m_req.json ? JsonText({{"macros", std::move(list)}}) : text);
    }

    // An empty exported image is taken as failure to assemble the profile file; otherwise ExportTo
    // decides where it goes.
    CtlResult Export() {
        if (!m_session.IsLoaded())
            return Failure("the profiles could not be read from the keyboard");
        const std::vector<uint8_t> image = m_session.ExportImage();
        if (image.empty())
            return Failure("the profiles could not be put together into a profile file");
        return ExportTo(m_req, image);
    }

    // The file is stat-ed first, so a missing file reports the system's error text and a folder is
    // named as one before any parsing.
    CtlResult Import() {
        const std::string& file = m_req.file;
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0)
            return Failure(file + ": " + std::strerror(errno));
        if (!S_ISREG(st.st_mode))
            return Failure(file + ": " + (S_ISDIR(st.st_mode) ? "is a folder" : "is not a file"));
        // CheckProfileFile must return a positive result and the contents must read in, else
        // nothing changes; its notes still reach standard error through WithNotes.
        auto contents = std::make_unique<ProfileContents>();
        if (CheckProfileFile(file, m_prompts) <= 0 || !ReadProfileContents(file, *contents))
            return WithNotes(Failure(file + ": not a profile file, or a damaged one; nothing was changed"));
        // A failed download keeps the contents as changes that wait, so that
        // `apply` can send them again.
        if (!m_session.Import(std::move(*contents), m_prompts))
            return WithNotes(Failure("the profile file was loaded but the keyboard did not take it; run "
                                     "'velkarnctl apply' to try again"));
        if (m_req.json)
            return WithNotes(
                Done(JsonText({{"file", file}, {"sent", true}, {"pending", m_session.AnyPending()}})));
        return WithNotes(Done("Imported " + file + " and sent it to the keyboard\n"));
    }

    // --full writes everything; otherwise only what changed is written.
    CtlResult Apply() {
        if (!m_session.IsLoaded())
            return Failure("the profile store could not be loaded");
        switch (m_session.Apply(m_prompts, m_req.full ? WriteExtent::kEverything : WriteExtent::kChanges)) {
        // With nothing pending, the JSON still has the same applied and pending keys as a real
        // apply.
        case ApplyOutcome::kNothingPending:
            return Done(m_req.json ? JsonText({{"applied", false}, {"pending", false}})
                                   : "Nothing to apply\n");
        case ApplyOutcome::kFailed:
            return WithNotes(Failure("the keyboard did not take the changes, or the profile store file could "
                                     "not be written; they are kept, run 'velkarnctl apply' to try again"));
        case ApplyOutcome::kApplied:
            break;
        }
        // `pending` is read again after applying, so the JSON reports what still waits.
        if (m_req.json)
            return WithNotes(Done(JsonText({{"applied", true}, {"pending", m_session.AnyPending()}})));
        return WithNotes(Done("Applied: the key assignments and macros are on the keyboard\n"));
    }

    // Checks first whether anything waits, so an empty discard succeeds without touching the
    // keyboard.
    CtlResult Discard() {
        if (!m_session.AnyPending())
            return Done(m_req.json ? JsonText({{"discarded", false}, {"pending", false}})
                                   : "Nothing to discard\n");
        // The pending edits are dropped only if the keyboard's assignments can be read, so a
        // failed read keeps them.
        if (!m_session.DropPendingEdits(&m_prompts))
            return WithNotes(Failure("the keyboard's key assignments could not be read, so the changes that "
                                     "wait are kept; try again"));
        if (m_req.json)
            return WithNotes(Done(JsonText({{"discarded", true}, {"pending", m_session.AnyPending()}})));
        return WithNotes(Done("Discarded the changes that waited for apply\n"));
    }

    // The references are bound at construction; m_profile is set by Run before any verb method
    // runs.
    const CtlRequest& m_req;
    CtlHost& m_host;
    Session& m_session;
    ProfileStore& m_store;
    // Collects the session's prompts during one request; WithNotes adds them to standard error.
    CollectingPrompts m_prompts;
    int m_profile = 0;
};

// No profile means the keyboard keeps its current one; otherwise the number is shown counted from
// 1.
std::string FollowProfileText(std::optional<int> profile) {
    return profile ? "profile " + std::to_string(*profile + 1) : "the keyboard stays on its profile";
}

// Lists the follow rules; in JSON a missing default is null and profiles are counted from 1.
CtlResult FollowList(const FollowRules& rules, bool json) {
    if (json) {
        Json list = Json::array();
        for (const FollowRule& rule : rules.programs)
            list.push_back({{"program", rule.program}, {"profile", rule.profile + 1}});
        return Done(
            JsonText({{"enabled", rules.enabled},
                      {"rules", std::move(list)},
                      {"default", rules.defaultProfile ? Json(*rules.defaultProfile + 1) : Json(nullptr)}}));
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
    // Listing only reads the rules and never writes them.
    if (change.action == FollowAction::kList)
        return FollowList(ReadFollowRules(), request.json);
    // `rules` receives a copy of the stored rules after the change, so the output shows what was
    // kept.
    FollowRules rules;
    bool found = true;
    const bool saved = UpdateFollowRules([&](FollowRules& stored) {
        bool changed = false;
        switch (change.action) {
        case FollowAction::kSet:
            // A set change always carries a profile; value_or(0) only keeps the call defined.
            changed = SetFollowRule(stored, change.program, change.profile.value_or(0));
            break;
        case FollowAction::kRemove:
            // `found` turns false only when there is no rule to remove.
            changed = found = RemoveFollowRule(stored, change.program);
            break;
        case FollowAction::kDefault:
            // Optionals compare by value, so setting the same default, or none twice, counts as no
            // change.
            changed = stored.defaultProfile != change.profile;
            stored.defaultProfile = change.profile;
            break;
        case FollowAction::kOn:
        case FollowAction::kOff:
            // On and off count as a change only when they flip the stored flag.
            changed = stored.enabled != (change.action == FollowAction::kOn);
            stored.enabled = change.action == FollowAction::kOn;
            break;
        case FollowAction::kList:
            break;
        }
        rules = stored;
        return changed;
    });
    // A missing rule is reported before the save result, since removing it changed nothing.
    if (!found)
        return Failure("there is no rule for '" + change.program + "' (see 'velkarnctl follow list')");
    if (!saved)
        return Failure("the rules could not be saved in " + FollowRulesFile());
    // When the host has a follower, it reloads so that it uses the new rules at once.
    if (follower)
        follower->Reload();
    if (request.json)
        return FollowList(rules, true);
    switch (change.action) {
    case FollowAction::kSet:
        // The profile is shown counted from 1.
        return Done(change.program + ": profile " + std::to_string(change.profile.value_or(0) + 1) + "\n");
    case FollowAction::kRemove:
        return Done(change.program + ": no rule any more\n");
    case FollowAction::kDefault:
        return Done("Other programs: " + FollowProfileText(rules.defaultProfile) + "\n");
    default:
        return Done(std::string("Following the program in front: ") + (rules.enabled ? "on" : "off") + "\n");
    }
}

// Ensures each message ends in a line end: "Saved" becomes "Saved\n" and "Saved\n" stays as it is.
void AddLine(std::string& text, std::string_view line) {
    text += line;
    if (text.empty() || text.back() != '\n')
        text += '\n';
}

} // namespace

void CollectingPrompts::Ok(std::string_view text, std::string_view, PromptKind) {
    AddLine(m_text, text);
}

bool CollectingPrompts::YesNo(std::string_view text, std::string_view) {
    // There is nobody to ask, so every question is recorded and answered no.
    AddLine(m_text, text);
    return false;
}

void CollectingPrompts::TopmostOk(std::string_view text, std::string_view) {
    AddLine(m_text, text);
}

// No file can be chosen without a window, so both file dialogs behave as cancelled.
std::optional<std::string> CollectingPrompts::OpenFile(const FileDialogRequest&) {
    return std::nullopt;
}

std::optional<std::string> CollectingPrompts::SaveFile(const FileDialogRequest&) {
    return std::nullopt;
}

CtlResult ExportTo(const CtlRequest& request, std::span<const uint8_t> image) {
    // Standard output carries the file itself; nothing else may go there.
    if (request.file == kStandardStream)
        return {kCtlExitOk, std::string(image.begin(), image.end()), {}};
    // A non-empty error from WriteOutputFile is the failure message.
    if (const std::string error = WriteOutputFile(request.file, image); !error.empty())
        return Failure(error);
    if (request.json)
        return Done(JsonText({{"file", request.file}, {"bytes", image.size()}}));
    return Done("Saved the three profiles and the macros to " + request.file + "\n");
}

CtlResult RunCtlRequest(const CtlRequest& request, CtlHost& host) {
    // Requests that need no keyboard skip the session's executor entirely.
    if (!UsesKeyboard(request))
        return RunFollow(request, host.Follower());
    return host.TheSession().Run([&] { return Runner(request, host).Run(); });
}

CtlResult ServeCtlRequest(const std::vector<std::string>& args, CtlHost& host, CtlClient& client,
                          std::chrono::milliseconds loadWait) {
    // What needs no keyboard waits for no load and no turn on the executor.
    if (const CtlParse parse = ParseCtlArguments(args); parse.request && !UsesKeyboard(*parse.request)) {
        // A false Begin ends the request with a failure and no text.
        if (!client.Begin())
            return {kCtlExitFailure, {}, {}};
        return RunCtlRequest(*parse.request, host);
    }
    Session& session = host.TheSession();
    const auto deadline = std::chrono::steady_clock::now() + loadWait;
    for (;;) {
        // Waits in steps of at most 250 milliseconds until the store is loaded or the deadline
        // passes; for example a one-second wait gives up to four steps.
        const auto step =
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(250));
        if (session.WaitLoaded(step) || std::chrono::steady_clock::now() >= deadline)
            break;
        // Between steps the client is asked to keep waiting; a false answer abandons the request.
        if (!client.Waiting())
            return {kCtlExitFailure, {}, {}};
    }
    // Runs even if the store never loaded; each verb then reports its own not-loaded failure, and
    // Begin is called only once the request has its turn on the executor.
    return session.Run([&] {
        if (!client.Begin())
            return CtlResult{kCtlExitFailure, {}, {}};
        return RunCtlArguments(args, host);
    });
}

CtlResult RunCtlArguments(const std::vector<std::string>& args, CtlHost& host) {
    // Usage errors and help return the parser's exit code and texts and never reach the session.
    CtlParse parse = ParseCtlArguments(args);
    if (!parse.request)
        return {parse.exitCode, std::move(parse.out), std::move(parse.err)};
    return RunCtlRequest(*parse.request, host);
}

} // namespace velkarn
