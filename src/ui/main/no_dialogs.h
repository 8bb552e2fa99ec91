// What the main window's dialog slots hold while the program has not given
// it a dialog (see WindowDialogs): a window made for a test, or the moments
// between making the window and SetDialogs. Each says what it is, so an
// empty slot never passes for a dialog that forgot an override.
//
// Thread safety: UI thread only, like the dialogs they stand in for.
#pragma once

#include "ui/logic/dialog_ports.h"

namespace velkarn {

// No assignment dialog: a key click opens nothing.
class NoAssignmentDialog final : public AssignmentDialog {
public:
    void Run(const KeyTarget&) override {}
    bool IsOpen() const override { return false; }
    void CloseIfOpen() override {}
    void Relocalise(int) override {}
};

// No profile manager: nothing is open and nothing waits in it.
class NoProfileManager final : public ProfileManager {
public:
    void Run() override {}
    bool IsOpen() const override { return false; }
    bool Pending() const override { return false; }
    void ProfileSwitched(int) override {}
    void CloseIfOpen() override {}
    void SetHost(ProfileManagerHost*) override {}
};

// No firmware update dialog.
class NoUpdateDialog final : public UpdateDialog {
public:
    void Run() override {}
    void CloseIfOpen() override {}
};

} // namespace velkarn
