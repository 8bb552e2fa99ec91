/*
 * Keeps one profile's lighting as a working state decoded from the store's mirror, and turns each
 * panel choice into lighting writes that the store runs as one group. Every change method copies
 * the state as `before`, changes it, then calls Send: on success Send patches the mirror with the
 * written bytes; on failure the panel is read back from the keyboard or restored to `before`.
 * ReadLighting must run first, since it fills the mode list and the state; RefreshPanel then works
 * out the shown mode, the colour fields and how the key buttons are filled. The user mode adds a
 * per-profile table of three bytes per LED plus one flag per LED. These come from the user-mode
 * settings and key colours that the Read/Write helpers keep, and are pushed to the keyboard as
 * key-colour reports.
 */
#include "ui/logic/lighting_controller.h"

#include "model/key_button_table.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velkarn {

namespace {

using R = LightingRecord;

// LEDs per WriteKeyColours when the whole table goes: 18 LEDs, 54 bytes.
constexpr int kLedsPerReport = 18;
// Seven reports of 18 LEDs cover LEDs 0..125, so SendKeyTable reads 7 * 54 = 378 bytes from the
// table copy.
constexpr int kTableReports = 7;

// Red, green, blue: the byte order of the record's colour fields and of WriteKeyColours.
std::vector<uint8_t> Rgb(uint32_t colour) {
    return {RedOf(colour), GreenOf(colour), BlueOf(colour)};
}

// Multicolour flags are written as the single byte 1 or 0.
uint8_t Byte(bool on) {
    return on ? 1 : 0;
}

// Every LED a drawn key paints: the keys of the table, Fn and the G keys.
const std::vector<int>& KeyLeds() {
    // Built once on first use: the table rows' LEDs in table order, then Fn, then the one LED that
    // every G key shares.
    static const std::vector<int> leds = [] {
        std::vector<int> all;
        for (const KeyButton& key : KeyButtonTable())
            all.push_back(key.led);
        all.push_back(kFnLed);
        all.push_back(kGKeyLed);
        return all;
    }();
    return leds;
}

} // namespace

// Table keys first, then Fn; every G key and the macro button map to the same shared LED. Any
// other id gives nothing, so KeyButtonColour and PaintKey leave that control alone.
std::optional<int> LedOfControl(int controlId) {
    if (const KeyButton* key = FindKeyButton(controlId))
        return key->led;
    if (controlId == kFnControlId)
        return kFnLed;
    if (GKeyIndexOf(controlId) >= 0 || controlId == kMacroButtonId)
        return kGKeyLed;
    return std::nullopt;
}

// Every user-mode name reads "0" until FillUserModes replaces it from the profile.
LightingController::LightingController(ProfileStore& store) : m_store(store) {
    m_userModeNames.fill("0");
}

// The profile is clamped rather than refused: -1 addresses profile 0's table and any index past
// the end addresses the last one, so at() never throws here.
std::span<uint8_t> LightingController::Table(int profile) {
    return m_table.at(static_cast<size_t>(std::clamp(profile, 0, kOnboardProfileCount - 1)));
}

// Out-of-range profile or LED reads as colour 0. LED n starts at byte 3n; for example LED 5 is
// bytes 15, 16 and 17.
uint32_t LightingController::TableColour(int profile, int led) const {
    if (profile < 0 || profile >= kOnboardProfileCount || led < 0 || led >= kLedCount)
        return 0;
    const auto& t = m_table[static_cast<size_t>(profile)];
    const size_t at = static_cast<size_t>(led) * 3;
    return MakeColour(t[at], t[at + 1], t[at + 2]);
}

// The flag records the tool that painted the LED: 1 marks a base-colour key, which
// ChooseBaseColour repaints. Out of range reads as 0.
int LightingController::TableFlag(int profile, int led) const {
    if (profile < 0 || profile >= kOnboardProfileCount || led < 0 || led >= kLedCount)
        return 0;
    return m_flags[static_cast<size_t>(profile)][static_cast<size_t>(led)];
}

// The mode list is emptied first, so a failed refresh leaves no modes and returns false with the
// state untouched. A toggle read as on always sets m_on. Only a full load (fillUserModes) can
// switch it off, so a resync read never turns the panel off. User modes load only when the
// keyboard lists the user mode.
bool LightingController::ReadLighting(bool fillUserModes) {
    m_modes.clear();
    if (!m_store.RefreshLightingMirror())
        return false;
    m_modes = ModeListOf(m_store.Status().ModeList());
    DecodeLighting(m_store.Lighting(Profile()), m_state);
    if (ReadLightingToggle())
        m_on = true;
    else if (fillUserModes)
        m_on = false;
    if (fillUserModes && IndexOfMode(m_modes, kUserModeCode) >= 0) {
        FillUserModes(Profile());
        LoadUserMode(Profile());
    }
    return true;
}

void LightingController::RefreshPanel() {
    m_shownCode = m_state.mode;
    m_fields = {RedOf(m_state.colour1), GreenOf(m_state.colour1), BlueOf(m_state.colour1)};
    // The keys show the colours of the mode the keyboard has; a mode that
    // animates them shows their own looks until the preview draws.
    const KeyFill fill = KeyFillFor(m_state.mode);
    // While the lighting is off the keys always keep their own looks, whatever the mode.
    m_fill = m_on && fill != KeyFill::kUnchanged ? fill : KeyFill::kUnchanged;
}

// Nothing while off. Per-key fill reads the current profile's table at the control's LED; colour-1
// and colour-3 fills give the same colour to every control that has an LED.
std::optional<uint32_t> LightingController::KeyButtonColour(int controlId) const {
    if (!m_on)
        return std::nullopt;
    switch (m_fill) {
    case KeyFill::kPerKey:
        if (const auto led = LedOfControl(controlId))
            return TableColour(Profile(), *led);
        return std::nullopt;
    case KeyFill::kColour1:
        return LedOfControl(controlId) ? std::optional(m_state.colour1) : std::nullopt;
    case KeyFill::kColour3:
        return LedOfControl(controlId) ? std::optional(m_state.colour3) : std::nullopt;
    case KeyFill::kUnchanged:
        break;
    }
    return std::nullopt;
}

// Each field becomes one write at its offset in the current profile's record; all of them go
// through a single Send.
void LightingController::WriteFields(std::initializer_list<Field> fields, const LightingState& before) {
    std::vector<LightingWrite> writes;
    for (const Field& field : fields)
        writes.push_back(LightingFieldWrite(Profile(), field.offset, field.bytes));
    Send(writes, before);
}

// The writes run inside RunGroup; the mirror changes only after they succeed. Write offsets are
// absolute, the profile's record starting at profile * kSize. A write at base + 5 of three bytes
// patches mirror bytes 5..7. Bytes that fall outside the record fail the `at < kSize` check and
// are skipped.
void LightingController::Send(std::span<const LightingWrite> writes, const LightingState& before) {
    int32_t sent = kDeviceSuccess;
    m_store.RunGroup([&] { sent = SendLightingWrites(writes, m_store.Port()); });
    if (sent != kDeviceSuccess) {
        ResyncAfterFailedWrite(before);
        return;
    }
    LightingRecord& mirror = m_store.Lighting(Profile());
    const int base = Profile() * static_cast<int>(R::kSize);
    for (const LightingWrite& w : writes) {
        for (size_t i = 0; i < w.bytes.size(); ++i) {
            const size_t at = static_cast<size_t>(w.offset - base) + i;
            if (at < R::kSize)
                mirror.bytes[at] = w.bytes[i];
        }
    }
}

// ReadLighting(false) keeps m_on and the user modes as they are. When it fails it has already
// emptied m_modes, which is why the list is rebuilt from the status here.
void LightingController::ResyncAfterFailedWrite(const LightingState& before) {
    // Show what the keyboard holds: read it back; when even that fails,
    // the panel returns to what it showed before the change.
    if (!ReadLighting(false)) {
        m_state = before;
        m_modes = ModeListOf(m_store.Status().ModeList());
    }
    RefreshPanel();
}

// Index into the mode list as last read; anything out of range is ignored.
void LightingController::SelectMode(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_modes.size())
        return;
    SelectCode(m_modes[static_cast<size_t>(index)]);
}

// `before` is taken before any change, so a failed send can restore it. The shown code follows the
// choice even for an unknown code, and the fill changes only for modes that define one. The
// callback runs before anything is sent.
void LightingController::SelectCode(int code) {
    const LightingState before = m_state;
    const bool known = ModeWriteKnown(code);
    // A code the keyboard's mode write does not know is not sent: the
    // working mode stays the keyboard's, so switching the lighting off and
    // on again brings its controls back.
    if (known)
        m_state.mode = code;
    m_shownCode = code;
    const KeyFill fill = KeyFillFor(code);
    if (fill != KeyFill::kUnchanged)
        m_fill = fill;
    if (m_onModeChosen)
        m_onModeChosen();
    if (!known)
        return;
    // Only the mode is planned, against the state before the change.
    Send(PlanLightingWrites({.mode = code}, before, Profile()), before);
}

// Planned against the unchanged state: an empty plan returns before the state is touched, so
// nothing is sent and no resync happens. Speed works the same way.
void LightingController::MoveBrightness(int position) {
    const auto writes = PlanLightingWrites({.brightness = position}, m_state, Profile());
    if (writes.empty())
        return;
    const LightingState before = m_state;
    m_state.brightness = BrightnessFromPosition(position);
    Send(writes, before);
}

void LightingController::MoveSpeed(int position) {
    const auto writes = PlanLightingWrites({.speedPosition = position}, m_state, Profile());
    if (writes.empty())
        return;
    const LightingState before = m_state;
    m_state.speed = SpeedFromPosition(position);
    Send(writes, before);
}

// No range check: any direction byte is planned and sent.
void LightingController::ChooseDirection(uint8_t direction) {
    const LightingState before = m_state;
    m_state.direction = direction;
    Send(PlanLightingWrites({.direction = direction}, before, Profile()), before);
}

// Group A also flips the mode-7 option in the working state, but only the multicolour byte is
// written.
void LightingController::ToggleMulticolour1(bool groupA) {
    const LightingState before = m_state;
    m_state.multicolour1 = !m_state.multicolour1;
    if (groupA)
        m_state.mode7Option = !m_state.mode7Option;
    WriteFields({{R::kColour1Multi, {Byte(m_state.multicolour1)}}}, before);
}

void LightingController::ShowColourInFields(uint32_t colour) {
    m_fields = {RedOf(colour), GreenOf(colour), BlueOf(colour)};
}

// Choosing a colour turns the multicolour off in the working state and shows the colour in the
// fields before the planned write goes out.
void LightingController::ChooseColour1(uint32_t colour, bool groupA) {
    const LightingState before = m_state;
    m_state.multicolour1 = false;
    m_state.colour1 = colour;
    ShowColourInFields(colour);
    if (groupA)
        m_state.mode7Option = false;
    Send(PlanLightingWrites({.colour1 = colour}, before, Profile()), before);
}

// Writes the three colour-1 bytes straight at their field offset instead of planning them.
void LightingController::ChooseColourC(uint32_t colour) {
    const LightingState before = m_state;
    m_state.multicolour1 = false;
    m_state.colour1 = colour;
    ShowColourInFields(colour);
    WriteFields({{R::kColour1, Rgb(colour)}}, before);
}

// The fields take the preset at once; they are not part of the state, so a failed send does not
// roll them back.
void LightingController::ChoosePreset(int index) {
    if (index < 0 || index >= lightid::kPresetCount)
        return;
    const auto rgb = PresetColour(index);
    m_fields = {rgb[0], rgb[1], rgb[2]};
    const LightingState before = m_state;
    // The panel follows the keyboard: the preset becomes colour 1 with the
    // multicolour off, as the keyboard now has it.
    m_state.multicolour1 = false;
    m_state.colour1 = MakeColour(rgb[0], rgb[1], rgb[2]);
    Send(PlanLightingWrites({.colour1 = m_state.colour1}, before, Profile()), before);
}

// Only the fields change and nothing is sent; unreadable text leaves that channel as it was.
void LightingController::EditColourField(int channel, const std::string& text) {
    if (channel < 0 || channel > 2)
        return;
    if (const auto value = ColourFieldValue(text))
        m_fields[static_cast<size_t>(channel)] = *value;
}

// Options outside 0..kOptionCount-1 are ignored; a valid one is written as one byte.
void LightingController::ChooseOption(int option) {
    if (option < 0 || option >= lightid::kOptionCount)
        return;
    const LightingState before = m_state;
    m_state.option = option;
    WriteFields({{R::kEffectOption, {static_cast<uint8_t>(option)}}}, before);
}

// Rates 0..3 are accepted; anything else is ignored.
void LightingController::ChooseReportRate(int rate) {
    if (rate < 0 || rate > 3)
        return;
    const LightingState before = m_state;
    m_state.reportRate = rate;
    Send(PlanLightingWrites({.reportRate = rate}, before, Profile()), before);
}

// Only 0 or 1 is accepted, and a trigger equal to the current one writes nothing.
void LightingController::ChooseTrigger(int trigger) {
    if ((trigger != 0 && trigger != 1) || trigger == m_state.trigger)
        return;
    const LightingState before = m_state;
    m_state.trigger = trigger;
    WriteFields({{R::kTrigger, {static_cast<uint8_t>(trigger)}}}, before);
}

// The multicolour-off byte and the colour go out in one group, so the keyboard does not keep a
// stale multicolour flag.
void LightingController::ChooseColour2(uint32_t colour) {
    const LightingState before = m_state;
    m_state.multicolour2 = false;
    m_state.colour2 = colour;
    WriteFields({{R::kColour2Multi, {0}}, {R::kColour2, Rgb(colour)}}, before);
}

void LightingController::ToggleMulticolour2() {
    const LightingState before = m_state;
    m_state.multicolour2 = !m_state.multicolour2;
    WriteFields({{R::kColour2Multi, {Byte(m_state.multicolour2)}}}, before);
}

void LightingController::ChooseColour3(uint32_t colour) {
    const LightingState before = m_state;
    m_state.multicolour3 = false;
    m_state.colour3 = colour;
    WriteFields({{R::kColour3Multi, {0}}, {R::kColour3, Rgb(colour)}}, before);
}

void LightingController::ToggleMulticolour3() {
    const LightingState before = m_state;
    m_state.multicolour3 = !m_state.multicolour3;
    WriteFields({{R::kColour3Multi, {Byte(m_state.multicolour3)}}}, before);
}

// SelectCode(1) sends mode 1 as its own change first; `before` is taken after it. The paint colour
// resets to red. User modes are reset only when the keyboard lists the user mode. The reset bytes
// overwrite the start of a copy of the mirror, which is decoded into the state and then written
// from the record's first byte.
void LightingController::ResetLighting() {
    const int p = Profile();
    SelectCode(1);
    const LightingState before = m_state;
    m_user.paintColour = MakeColour(255, 0, 0);
    if (IndexOfMode(m_modes, kUserModeCode) >= 0) {
        ResetUserModes(p);
        FillUserModes(p);
        LoadUserMode(p);
    }
    const auto bytes = ResetRecordBytes();
    LightingRecord record = m_store.Lighting(p);
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    // The working state is the record as the keyboard now has it; the
    // mode-7 option (never sent) starts on.
    DecodeLighting(record, m_state);
    m_state.mode7Option = true;
    m_shownCode = m_state.mode;
    WriteFields({{0, std::vector<uint8_t>(bytes.begin(), bytes.end())}}, before);
}

bool LightingController::MakeActiveProfileCurrent() {
    // The profile switch in its smallest form: the keyboard is told that
    // the active profile is its current one. It names the profile already
    // active, so unapplied key edits stay valid and nothing is asked.
    const int active = m_store.GetActiveProfile();
    // Fails with no active profile, or when the switch does not return 1; the key buttons are then
    // redrawn under the store lock.
    if (active < 0)
        return false;
    if (m_store.SwitchActiveProfile(active) != 1)
        return false;
    std::lock_guard lock(m_store.StoreLock());
    if (KeyViewSink* view = m_store.KeyView())
        view->RefreshKeyButtons();
    return true;
}

// Asking for the current state succeeds at once. Turning on first makes the active profile current
// and returns false, with the toggle untouched, if that fails. Per-key fill applies only while on
// in the user mode.
bool LightingController::SetLightingOn(bool on) {
    if (on == m_on)
        return true;
    if (on && !MakeActiveProfileCurrent())
        return false;
    WriteLightingToggle(on);
    m_on = on;
    m_shownCode = m_state.mode;
    m_fill = on && m_state.mode == kUserModeCode ? KeyFill::kPerKey : KeyFill::kUnchanged;
    return true;
}

// Reads the name of every user mode of that profile.
void LightingController::FillUserModes(int profile) {
    for (int mode = 0; mode < kUserModeCount; ++mode)
        m_userModeNames[static_cast<size_t>(mode)] = ReadModeName(profile, mode);
}

// An out-of-range profile is ignored. Otherwise it reads the present mode and its settings, then
// each key LED's colour and flag into that profile's table, and queues the whole table for the
// keyboard.
void LightingController::LoadUserMode(int profile) {
    if (profile < 0 || profile >= kOnboardProfileCount)
        return;
    m_userMode = ReadPresentMode(profile);
    m_user = ReadModeSettings(profile, m_userMode);
    std::span<uint8_t> table = Table(profile);
    // The G keys' LED is read back too: a colour painted on a G key is kept
    // in the file and must survive the next load.
    for (int led : KeyLeds()) {
        const KeyColour key = ReadKeyColour(profile, m_userMode, led);
        const size_t at = static_cast<size_t>(led) * 3;
        table[at] = RedOf(key.colour);
        table[at + 1] = GreenOf(key.colour);
        table[at + 2] = BlueOf(key.colour);
        m_flags[static_cast<size_t>(profile)][static_cast<size_t>(led)] = static_cast<uint8_t>(key.flag);
    }
    SendKeyTable(profile);
}

void LightingController::SendKeyTable(int profile) {
    // Nothing waits for this write (its outcome is not shown), and its
    // update pause would hold the window: at an arrival, before it first
    // shows. Queued with a copy of the table, in order with the writes and
    // reads after it.
    KeyboardPort& port = m_store.Port();
    const std::span<const uint8_t> shown = Table(profile);
    // The port is captured by reference but the table by copy, so later edits do not change what
    // this write sends. Report i carries bytes i*54 to i*54+53 from LED i*18; report 2, for
    // example, covers LEDs 36..53.
    m_store.PostGroup([&port, table = std::vector<uint8_t>(shown.begin(), shown.end())] {
        constexpr int n = kLedsPerReport * 3;
        const std::span<const uint8_t> all(table);
        port.BeginUpdate();
        for (int i = 0; i < kTableReports; ++i)
            port.WriteKeyColours(all.subspan(static_cast<size_t>(i * n), n), n, i * kLedsPerReport);
        port.EndUpdate();
    });
}

// Stored as the present mode, then reloaded, which also sends that mode's table.
void LightingController::SelectUserMode(int mode) {
    if (mode < 0 || mode >= kUserModeCount)
        return;
    const int p = Profile();
    m_userMode = mode;
    WritePresentMode(p, mode);
    LoadUserMode(p);
}

// The name is kept locally and written for the current user mode of the current profile.
void LightingController::RenameUserMode(const std::string& name) {
    m_userModeNames[static_cast<size_t>(m_userMode)] = name;
    WriteModeName(Profile(), m_userMode, name);
}

// Tool 0 paints with the paint colour and flag 0, tool 1 with the base colour and flag 1; other
// values are refused.
void LightingController::ChooseTool(int tool) {
    if (tool != 0 && tool != 1)
        return;
    m_user.tool = tool;
    WriteModeSettings(Profile(), m_userMode, m_user);
}

void LightingController::ChoosePaintColour(uint32_t colour) {
    m_user.paintColour = colour;
    WriteModeSettings(Profile(), m_userMode, m_user);
}

// An unchanged colour is skipped. Only LEDs flagged 1 take the new colour in the table and the
// file; the whole table is then queued for the keyboard.
void LightingController::ChooseBaseColour(uint32_t colour) {
    if (colour == m_user.baseColour)
        return;
    const int p = Profile();
    m_user.baseColour = colour;
    WriteModeSettings(p, m_userMode, m_user);
    std::span<uint8_t> table = Table(p);
    std::vector<LedColour> repainted;
    for (int led : KeyLeds()) {
        if (m_flags[static_cast<size_t>(p)][static_cast<size_t>(led)] != 1)
            continue;
        const size_t at = static_cast<size_t>(led) * 3;
        table[at] = RedOf(colour);
        table[at + 1] = GreenOf(colour);
        table[at + 2] = BlueOf(colour);
        repainted.push_back({led, {colour, 1}});
    }
    // One rewrite of the user-mode file for all of them: a base colour
    // usually repaints nearly every key.
    WriteKeyColours(p, m_userMode, repainted);
    SendKeyTable(p);
}

// Works only while on with the user mode shown, and only for a control that has an LED. The single
// LED is written synchronously inside RunGroup; then the table, flag and file follow.
bool LightingController::PaintKey(int controlId) {
    if (!m_on || m_shownCode != kUserModeCode)
        return false;
    const auto led = LedOfControl(controlId);
    if (!led)
        return false;
    if (m_user.tool != 0 && m_user.tool != 1)
        return false;
    const int flag = m_user.tool;
    const uint32_t colour = flag == 0 ? m_user.paintColour : m_user.baseColour;
    const int p = Profile();
    const std::vector<uint8_t> rgb = Rgb(colour);
    KeyboardPort& port = m_store.Port();
    m_store.RunGroup([&] {
        port.BeginUpdate();
        port.WriteKeyColours(rgb, 3, *led);
        port.EndUpdate();
    });
    std::span<uint8_t> table = Table(p);
    // LED n occupies bytes 3n..3n+2; for example LED 4 is bytes 12..14.
    std::copy(rgb.begin(), rgb.end(), table.begin() + static_cast<std::ptrdiff_t>(*led * 3));
    m_flags[static_cast<size_t>(p)][static_cast<size_t>(*led)] = static_cast<uint8_t>(flag);
    WriteKeyColour(p, m_userMode, *led, colour, flag);
    return true;
}

} // namespace velkarn
