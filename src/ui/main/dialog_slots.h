// The main window's dialog slots: the dialogs the program gave it, and in
// a slot it left empty (a window made for a test, or the moments between
// making the window and SetDialogs) a stand-in that does nothing. Each
// stand-in says what it is, so an empty slot never passes for a dialog
// that forgot an override.
//
// Thread safety: UI thread only, like the dialogs.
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

class DialogSlots {
public:
    void Set(const WindowDialogs& dialogs) { m_dialogs = dialogs; }
    AssignmentDialog& Assignment() { return m_dialogs.assignment ? *m_dialogs.assignment : m_noAssignment; }
    ProfileManager& Profiles() { return m_dialogs.profiles ? *m_dialogs.profiles : m_noProfiles; }
    UpdateDialog& Update() { return m_dialogs.update ? *m_dialogs.update : m_noUpdate; }
    // Closes whichever is open.
    void CloseAll() {
        Profiles().CloseIfOpen();
        Assignment().CloseIfOpen();
        Update().CloseIfOpen();
    }

private:
    WindowDialogs m_dialogs;
    NoAssignmentDialog m_noAssignment;
    NoProfileManager m_noProfiles;
    NoUpdateDialog m_noUpdate;
};

} // namespace velkarn
