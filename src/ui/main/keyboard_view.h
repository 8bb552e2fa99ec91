// The drawn keyboard of the main window: one skinned button per key of the
// key-button table, the nine G keys, Fn and the six D keys. It shows, key by
// key, whether the key has a non-default assignment in the active profile
// (the assigned look and a tooltip naming the assignment), routes clicks to
// the assignment dialog, the colour marks or per-key painting, and applies
// the flip setting (F1..F4 or D1..D6).
//
// The rules that need no widget live in keyboard_view_logic.h.
//
// Thread safety: UI thread only. Store data is read and written under the
// store lock; the G-key bank is read from the device link.
#pragma once

#include "skin/base_dialog.h"
#include "skin/png_button.h"
#include "store/profile_store.h"
#include "ui/logic/dialog_ports.h"
#include "ui/logic/keyboard_view_logic.h"
#include "ui/logic/lighting_hooks.h"
#include "ui/main/main_panel.h"

#include <QObject>
#include <array>
#include <functional>
#include <map>
#include <string>

namespace velkarn {

class ControlSet;

// The pictures the key buttons cut their looks from.
struct KeyViewPictures {
    StatePictureSet set1;   // normal, over, down, disabled (both layouts)
    StatePicture colourOff; // main_color0: not marked
    StatePicture colourOn;  // main_color1: marked
    // Where the two colour-mark pictures come from when they are not given:
    // decoded the first time colour mode is used.
    std::array<std::string, 2> colourFiles;
    StatePicture assigned; // main_assigned: a key with a new meaning (the over picture when absent)

    // The extra look of a key button: its assigned look.
    const StatePicture& Assigned() const { return assigned ? assigned : set1.pictures[1]; }
};

class KeyboardView : public QObject, public MainPanel {
    Q_OBJECT
public:
    // assignment() gives the assignment dialog at the time of a click (the
    // program sets its dialogs after the window is made).
    KeyboardView(QWidget* window, ProfileStore& store, std::function<AssignmentDialog&()> assignment,
                 LightingHooks& lighting, std::function<void(bool)> setApplyPending);

    // Places and skins every key button from the main skin file, and the
    // view's own command buttons (Switch, macro) from the control table.
    void Skin(const std::string& ini, const KeyViewPictures& pictures, ControlSet& controls);

    // G keys, the macro button and Switch.
    bool OnCommand(int id) override;
    // The view runs no timer of its own (the preview's is the lighting panel's).
    bool OnTimer(int) override { return false; }
    // The Switch caption.
    void Localise(int languageIndex) override;
    // The keyboard switched its G-key bank: looks, tooltips and captions.
    void OnBankToggled(int bank);

    // Click handlers (public so that the window and tests can route ids).
    void OnKeyButton(int controlId);
    void OnGKey(int controlId);
    void OnFnKey();
    // 0, or -1 when the id is neither a G key nor a key of the table.
    int OpenKey(int controlId);

    void RefreshKeyButtons();
    void RefreshKeyButton(int controlId);
    void RefreshMarks();
    // The "LED" message: each G key's assigned look and tooltip from its
    // entry (current bank, active profile), under the store lock.
    void RefreshGKeyLooks();

    bool ColourMode() const { return m_colourMode; }
    void SetColourMode(bool on);
    void ToggleColourMode();

    // The flip setting: read from the settings, applied to the F and D keys
    // and the FLIP_0 look.
    void ApplyFlip(int flip);
    void ToggleFlip();
    int Flip() const { return m_flip; }

    CPngButton* Button(int controlId) const;
    // The looks a button was placed with, to be changed in place (a look
    // swapped in after the window shows); null for a button not placed here.
    PngLooks* PlacedLooks(const CPngButton* button);

private:
    CPngButton* MakeButton(int controlId);
    void SetNormalLooks(CPngButton* button);
    const PngLooks& Placed(const CPngButton* button) const;
    void SetMarkLooks(CPngButton* button, bool marked);
    void EnsureColourPictures();
    // Area of the active profile, or empty while it is unknown.
    std::span<uint8_t> ActiveArea(bool ask);

    QWidget* m_window;
    ProfileStore& m_store;
    std::function<AssignmentDialog&()> m_assignment;
    ControlSet* m_controls = nullptr;
    LightingHooks& m_lighting;
    std::function<void(bool)> m_setApplyPending;
    std::map<int, CPngButton*> m_buttons;
    // The colour marks' pictures and files; the window pictures are let go
    // once the buttons are skinned: each key keeps its looks as placed.
    KeyViewPictures m_pictures;
    std::map<const CPngButton*, PngLooks> m_placed;
    std::string m_ini;
    bool m_colourMode = false;
    int m_flip = 0;
    CPngButton* m_flip0 = nullptr;
};

} // namespace velkarn
