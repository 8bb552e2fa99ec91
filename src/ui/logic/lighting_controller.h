// What the lighting panel does, without its widgets: it reads the keyboard's
// lighting into the working state, writes every change of a control to the
// selected profile's lighting record at once (one group of the writes of
// ui/logic/lighting_writes.h per change, the same velkarnctl sends), keeps
// the per-key colour tables and the user modes (the user-mode files of the
// data folder), switches the lighting toggle, and answers what the panel
// shows: which controls, the slider steps, the colours of the key buttons.
//
// The widgets call one member per user action and then show the state read
// back from here. Writes go through the store's keyboard port; a write the
// keyboard does not take is followed by a fresh read, so the panel shows
// what the keyboard holds rather than what was asked of it.
//
// Thread safety: UI thread only (no lock; the store's lighting mirror and
// status record are the UI thread's too).
#pragma once

#include "store/profile_store.h"
#include "store/user_settings.h"
#include "ui/logic/lighting_rules.h"
#include "ui/logic/lighting_state.h"
#include "ui/logic/lighting_writes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkarn {

constexpr int kLedCount = 126;

class LightingController {
public:
    explicit LightingController(ProfileStore& store);

    // Re-reads the status and the three lighting records. The mode list is
    // emptied first and stays empty when the status read fails; the working
    // state is then kept. With fillUserModes: the toggle is off unless the
    // settings say on, and when the keyboard has the user mode its names and
    // the selected one are loaded (LoadUserMode). False when the status
    // read failed.
    bool ReadLighting(bool fillUserModes);
    // After a read: the controls of the working mode, the key colours of the
    // working state.
    void RefreshPanel();

    // --- What the panel shows.
    const LightingState& State() const { return m_state; }
    std::span<const uint8_t> Modes() const { return m_modes; }
    // The mode box's selection: the chosen code's position, -1 for none.
    int ModeBoxIndex() const { return IndexOfMode(m_modes, m_shownCode); }
    // The code whose controls show (the working mode, or the code just
    // chosen when the keyboard was not told about it).
    int ShownCode() const { return m_shownCode; }
    bool LightingOn() const { return m_on; }
    // Key clicks paint (rather than open the assignment dialog) while the
    // lighting is on; PaintKey acts only in the user mode.
    bool PaintingKeys() const { return m_on; }
    bool Shown(LightingGroup group) const { return m_on && GroupShown(group, m_shownCode); }
    // How the key buttons are coloured now; kUnchanged: leave them as they are.
    KeyFill Fill() const { return m_on ? m_fill : KeyFill::kUnchanged; }
    // What key button controlId shows: its colour, or nothing (its own look).
    std::optional<uint32_t> KeyButtonColour(int controlId) const;
    std::array<int, 3> ColourFields() const { return m_fields; }

    const std::array<std::string, kUserModeCount>& UserModeNames() const { return m_userModeNames; }
    int SelectedUserMode() const { return m_userMode; }
    const UserModeSettings& UserMode() const { return m_user; }
    // The per-key colour of LED led in profile p, and the way it was painted.
    uint32_t TableColour(int profile, int led) const;
    int TableFlag(int profile, int led) const;

    // Runs whenever the mode box makes a choice (the preview starts over).
    void SetOnModeChosen(std::function<void()> onModeChosen) { m_onModeChosen = std::move(onModeChosen); }

    // --- User actions.
    void SelectMode(int index);
    void MoveBrightness(int position);
    void MoveSpeed(int position);
    void ChooseDirection(uint8_t direction);
    // The multicolour image of colour group B (1156), or of group A (1175),
    // which also flips the mode-7 option.
    void ToggleMulticolour1(bool groupA);
    // Colour button of group A (1152, clears the mode-7 option too) or B (1155).
    void ChooseColour1(uint32_t colour, bool groupA);
    void ChooseColourC(uint32_t colour);
    void ChoosePreset(int index);
    // Text typed into the red, green or blue field (0, 1, 2): kept as a
    // number 0..255; the fields send nothing.
    void EditColourField(int channel, const std::string& text);
    void ChooseOption(int option);
    void ChooseReportRate(int rate);
    void ChooseTrigger(int trigger);
    void ChooseColour2(uint32_t colour);
    void ToggleMulticolour2();
    void ChooseColour3(uint32_t colour);
    void ToggleMulticolour3();
    // The default button's lighting part: mode 1 and the default record.
    void ResetLighting();
    // The lighting toggle. Switching on first makes the active profile the
    // keyboard's current one; when the keyboard does not take that, the
    // toggle stays off and false comes back.
    bool SetLightingOn(bool on);

    // --- The user mode.
    // The user-mode box's ten names, read from profile's user-mode file.
    void FillUserModes(int profile);
    void LoadUserMode(int profile);
    void SelectUserMode(int mode);
    void RenameUserMode(const std::string& name);
    void ChooseTool(int tool);
    void ChoosePaintColour(uint32_t colour);
    void ChooseBaseColour(uint32_t colour);
    // A click on a key while the lighting is on: paints it in the user mode.
    // True when a key was painted.
    bool PaintKey(int controlId);

private:
    struct Field {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    int Profile() const { return m_store.SelectedProfile(); }
    // The red, green and blue number fields show colour 1 as chosen last.
    void ShowColourInFields(uint32_t colour);
    // The fields of the selected profile's record, as one group.
    void WriteFields(std::initializer_list<Field> fields, const LightingState& before);
    // Sends the writes as one group; the store's mirror follows when the
    // keyboard took them all, and a write it did not take brings a fresh read.
    void Send(std::span<const LightingWrite> writes, const LightingState& before);
    void ResyncAfterFailedWrite(const LightingState& before);
    void SelectCode(int code);
    void SendKeyTable(int profile);
    bool MakeActiveProfileCurrent();
    std::span<uint8_t> Table(int profile);

    ProfileStore& m_store;
    LightingState m_state;
    std::vector<uint8_t> m_modes;
    int m_shownCode = 0;
    bool m_on = false;
    KeyFill m_fill = KeyFill::kUnchanged; // kUnchanged here: no colours shown
    std::array<int, 3> m_fields{};
    std::function<void()> m_onModeChosen;

    // Per-key colours: red, green, blue per LED, for each profile; and how
    // each LED was painted (0 paint colour, 1 base colour).
    std::array<std::array<uint8_t, 512>, kOnboardProfileCount> m_table{};
    std::array<std::array<uint8_t, kLedCount>, kOnboardProfileCount> m_flags{};
    std::array<std::string, kUserModeCount> m_userModeNames;
    int m_userMode = 0;
    UserModeSettings m_user;
};

// The LED index a key button paints (key-button table, Fn 95, G keys 125);
// nothing for the D keys and any other id.
std::optional<int> LedOfControl(int controlId);

} // namespace velkarn
