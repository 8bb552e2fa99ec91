// Switching the keyboard's active profile: the status-record write behind
// the profile buttons, the profile menu and the profile manager, and the
// rule that guards unapplied edits on the way (refused while the assignment
// dialog is open; otherwise asked whether to apply them first or drop them).
//
// The windows take part through ProfileSwitchHost; the rule itself needs no
// widget. Thread safety: UI thread only (the keyboard commands block it for
// the length of two reports).
#pragma once

#include "app/prompts.h"
#include "store/profile_store.h"

#include <functional>

namespace velkarn {

// The keyboard always has three onboard profiles (kProfileCount).
constexpr int ProfileCount() {
    return kProfileCount;
}

// Reads the status record, sets its active-profile byte to index and writes
// it back. The active-profile cache becomes index when the write worked and
// unknown (-1) when it failed, so the next request asks the keyboard; a failed
// read changes nothing. An index outside 0..2 switches nothing (no keyboard
// profile exists there). True when the keyboard took the switch.
bool SwitchActiveProfile(ProfileStore& store, int index);

// Redraws the key buttons from the store under the store lock: the store
// holds every profile's key map, so nothing is read from the keyboard.
void AfterProfileSwitch(ProfileStore& store);

// What a switch asks of the windows.
class ProfileSwitchHost {
public:
    virtual ~ProfileSwitchHost() = default;
    virtual bool AssignmentOpen() const = 0;
    // The main window's pending-change flag, and the profile manager's.
    virtual bool ApplyPending() const = 0;
    virtual bool ManagerPending() const = 0;
    // An Apply is running (its download off the UI thread): nothing switches
    // under it.
    virtual bool ApplyBusy() const = 0;
    // Runs the main window's Apply; then() runs on the UI thread after it has
    // ended, whatever its outcome.
    virtual void ApplyThen(std::function<void()> then) = 0;
    // Disables the main window's Apply and clears its flag.
    virtual void ClearApplyPending() = 0;
    // A switch without pending edits: the profile manager, when open, checks
    // row index and disables its Apply.
    virtual void ManagerSwitched(int index) = 0;
    virtual void RebuildProfileMenu() = 0;
};

// SelectProfileFromMenu. One per main window.
class ProfileSwitcher {
public:
    ProfileSwitcher(ProfileStore& store, Prompts& prompts, ProfileSwitchHost& host);

    // index: 0..2, -1 for the no-profile item (switches nothing but redraws
    // and rebuilds the menu); anything from 3 up means profile 0. done(true)
    // once the switch sequence ran, done(false) when it was refused: the
    // assignment dialog is open ("PROFILE_SEELCT_PROMPT2"), an Apply is
    // running, or an earlier prompt is still waiting for its answer. done
    // may run before Select returns, or later (after an Apply the user chose
    // to run first).
    void Select(int index, std::function<void(bool switched)> done = {});
    // A prompt (or the Apply its Yes started) is still in progress.
    bool Prompting() const { return m_prompting; }

private:
    void Finish(const std::function<void(bool)>& done);

    ProfileStore& m_store;
    Prompts& m_prompts;
    ProfileSwitchHost& m_host;
    bool m_prompting = false;
};

} // namespace velkarn
