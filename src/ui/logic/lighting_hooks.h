// The points where the lighting panel and the preview hook into the main
// window: its re-read on "PROF" and timer 1051, its refresh, the preview
// tick of timer 1052, slider notifications, per-key painting and the
// profile bar's lighting steps.
//
// The lighting panel implements them all (it is its own hooks unless a
// test puts others in). Every member is pure, so a hook the panel misses
// does not build. Every member is called on the UI thread.
#pragma once

namespace velkarn {

class LightingHooks {
public:
    virtual ~LightingHooks() = default;

    // Re-reads the status and the lighting records (and, with
    // fillUserModes, the user modes).
    virtual void ReadLighting(bool fillUserModes) = 0;
    virtual void RefreshPanel() = 0;
    // Every key button shows its per-key colour (the keyboard's mode list
    // holds the user mode, code 20).
    virtual void ShowKeyColours() = 0;
    // Whether the lighting toggle is on (the preview runs only then).
    virtual bool LightingOn() const = 0;
    virtual void PreviewTick() = 0;
    // A skinned slider moved (message 0x28D1).
    virtual void OnSlider(int controlId, int position) = 0;
    // The default button's lighting part (while the lighting toggle is on):
    // mode 1 and the default record of the selected profile.
    virtual void ResetLighting() = 0;
    // Refills the user-mode box with the profile's ten user-mode names and
    // loads its user mode (a profile button, with code 20 in the mode list).
    virtual void LoadUserMode(int profile) = 0;
    // Switches the lighting toggle off (a profile button while it is on).
    virtual void SwitchLightingOff() = 0;
    // Per-key colour painting is active: key clicks paint instead of opening.
    virtual bool PaintingKeys() const = 0;
    virtual void PaintKey(int controlId) = 0;
    virtual void Relocalise(int languageIndex) = 0;
};

} // namespace velkarn
