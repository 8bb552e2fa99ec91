// The main window's dialogs as the window sees them: one small interface
// each, so the window opens and closes them without knowing their widgets.
// The concrete dialogs are made where the program is assembled (src/main.cpp
// through ui/dialogs), never by the window, so ui/main and ui/dialogs do not
// include each other. Until a dialog exists its slot holds a do-nothing
// default, and tests put counting fakes there.
//
// Every member is called on the UI thread.
#pragma once

#include "ui/logic/keyboard_view_logic.h"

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

// The profile manager dialog and the profile menu.
class ProfileManager {
public:
    virtual ~ProfileManager() = default;
    virtual void Run() {}
    virtual void ShowMenu() {}
    // index = menu command id - 9001 (-1: the default item).
    virtual void SelectFromMenu(int index) { (void)index; }
    virtual void RebuildMenu() {}
    virtual void CloseIfOpen() {}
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
