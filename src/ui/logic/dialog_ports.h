// The main window's dialogs as the window sees them: one small interface
// each, so the window opens and closes them without knowing their widgets.
// The concrete dialogs are made where the program is assembled (src/main.cpp
// through ui/dialogs), never by the window, so ui/main and ui/dialogs do not
// include each other. Until a dialog exists its slot holds a do-nothing
// default, and tests put counting fakes there.
//
// Every member is called on the UI thread.
#pragma once

#include "ui/logic/assignment_rules.h"
#include "ui/logic/keyboard_view_logic.h"

#include <optional>

namespace velkarn {

// The composite assignment dialog (a key's new meaning, the macro editor).
class AssignmentDialog {
public:
    virtual ~AssignmentDialog() = default;
    // Runs the dialog modally for the key; returns when it closes. The dialog
    // edits the store under its lock and asks the window to enable Apply.
    virtual void Run(const KeyTarget& target) { (void)target; }
    virtual bool IsOpen() const { return false; }
    virtual void CloseIfOpen() {}
    virtual void Relocalise(int languageIndex) { (void)languageIndex; }
};

// The macro tab of the composite assignment dialog as the dialog sees it.
// The dialog owns the tab and calls these at its fixed steps; the macro
// editor fills them in (until then the tab lists the macros read-only).
class MacroTabHooks {
public:
    virtual ~MacroTabHooks() = default;
    // Opening: the working copy of the store's macros (LoadMacroList).
    virtual void LoadMacros() {}
    // The tab is shown for the first time since the dialog opened (later
    // showings keep what the user chose). atOpening: select the macro whose
    // id is entryValue (the first when none has it); chosen later: the first
    // macro when entryValue is 0, none otherwise.
    virtual void Shown(bool atOpening, uint32_t entryValue) { (void)atOpening, (void)entryValue; }
    // Another tab is shown or the dialog closes: recording ends.
    virtual void StopRecording() {}
    // Apply's macro part: the edited macros go back to the store; the choice
    // the key gets, nothing when the macro list is empty.
    virtual std::optional<MacroChoice> ApplyMacros() { return std::nullopt; }
    // Closing: the working copies are dropped.
    virtual void Close() {}
    virtual void Localise(int languageIndex) { (void)languageIndex; }
};

// The macro list's selection when the macro tab is shown (see
// MacroTabHooks::Shown): the row to select, -1 for none, nothing to leave
// the selection as it is. ids: the list's macro ids in list order.
std::optional<int> MacroRowOnShow(std::span<const uint16_t> ids, uint32_t entryValue, bool atOpening,
                                  bool firstTimeLater);

// What the profile manager asks of the main window.
class ProfileManagerHost {
public:
    virtual ~ProfileManagerHost() = default;
    // The profile menu (and the profile button's caption) after a switch.
    virtual void RebuildProfileMenu() = 0;
    virtual void OpenHelp() = 0;
};

// The profile manager dialog. The profile menu and the switch rule are the
// main window's (ui/logic/profile_switch.h); the dialog takes part in them
// through Pending and ProfileSwitched.
class ProfileManager {
public:
    virtual ~ProfileManager() = default;
    // Runs the dialog modally; returns when it closes.
    virtual void Run() {}
    virtual bool IsOpen() const { return false; }
    // The dialog holds changes its Apply has not recorded yet.
    virtual bool Pending() const { return false; }
    // The keyboard switched to profile index without pending changes: an
    // open dialog checks that row and disables its Apply.
    virtual void ProfileSwitched(int index) { (void)index; }
    virtual void CloseIfOpen() {}
    // The window the dialog reports to; set when the window takes the dialog.
    virtual void SetHost(ProfileManagerHost* host) { (void)host; }
};

// The firmware update dialog.
class UpdateDialog {
public:
    virtual ~UpdateDialog() = default;
    virtual void Run() {}
    virtual void CloseIfOpen() {}
};

// The window's dialog slots; null means "none yet" and reads as the default.
struct WindowDialogs {
    AssignmentDialog* assignment = nullptr;
    ProfileManager* profiles = nullptr;
    UpdateDialog* update = nullptr;
};

} // namespace velkarn
