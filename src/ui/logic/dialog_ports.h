// The main window's dialogs as the window sees them: one small interface
// each, so the window opens and closes them without knowing their widgets.
// The concrete dialogs are made where the program is assembled
// (src/app_builder.cpp through ui/dialogs), never by the window, so ui/main
// and ui/dialogs do not include each other. Every member is pure: a dialog
// that misses one does not build, rather than silently doing nothing. The
// window fills a slot left empty with a named stand-in
// (ui/main/dialog_slots.h); tests use the null objects of
// tests/support/null_ports.h or counting fakes.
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
    virtual void Run(const KeyTarget& target) = 0;
    virtual bool IsOpen() const = 0;
    virtual void CloseIfOpen() = 0;
    virtual void Relocalise(int languageIndex) = 0;
};

// The macro tab of the composite assignment dialog as the dialog sees it.
// The dialog owns the tab and calls these at its fixed steps; the macro
// editor fills them in.
class MacroTabHooks {
public:
    virtual ~MacroTabHooks() = default;
    // Opening: the working copy of the store's macros (LoadMacroList).
    virtual void LoadMacros() = 0;
    // The tab is shown for the first time since the dialog opened (later
    // showings keep what the user chose). atOpening: select the macro whose
    // id is entryValue (the first when none has it); chosen later: the first
    // macro when entryValue is 0, none otherwise.
    virtual void Shown(bool atOpening, uint32_t entryValue) = 0;
    // Another tab is shown or the dialog closes: recording ends.
    virtual void StopRecording() = 0;
    // Apply's macro part: the edited macros go back to the store; the choice
    // the key gets, nothing when the macro list is empty. Ending an open
    // edit may show a message box, during which the dialog can be closed
    // (a keyboard removal): then nothing reaches the store, and the dialog
    // looks whether it is still open before going on.
    virtual std::optional<MacroChoice> ApplyMacros() = 0;
    // Closing: the working copies are dropped.
    virtual void Close() = 0;
    virtual void Localise(int languageIndex) = 0;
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
    virtual void Run() = 0;
    virtual bool IsOpen() const = 0;
    // The dialog holds changes its Apply has not recorded yet.
    virtual bool Pending() const = 0;
    // The keyboard switched to profile index without pending changes: an
    // open dialog checks that row and disables its Apply.
    virtual void ProfileSwitched(int index) = 0;
    virtual void CloseIfOpen() = 0;
    // The window the dialog reports to; set when the window takes the dialog.
    virtual void SetHost(ProfileManagerHost* host) = 0;
};

// The firmware update dialog.
class UpdateDialog {
public:
    virtual ~UpdateDialog() = default;
    virtual void Run() = 0;
    virtual void CloseIfOpen() = 0;
};

// The window's dialog slots; null means "none" and reads as the window's
// stand-in that does nothing.
struct WindowDialogs {
    AssignmentDialog* assignment = nullptr;
    ProfileManager* profiles = nullptr;
    UpdateDialog* update = nullptr;
};

} // namespace velkarn
