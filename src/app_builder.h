// The program's assembly, beside main(): the one place that chooses what
// the main window runs on. It makes the session over the process-wide
// profile store and device link, has the window bind the keyboard's service
// library, gives it the Qt message boxes and file dialogs, and makes the
// dialogs the window opens. It sits outside ui/main
// because ui/main and ui/dialogs never include each other: only the program
// puts a window and its dialogs together. main() runs the start-up checks
// before and the window's loop after.
//
// Thread safety: UI thread only; build after the QApplication exists.
#pragma once

#include <memory>

namespace velkarn {

class CVelkarnDlg;
class CVelkarn_DlgProfile;
class QtPrompts;
class SingleInstanceLock;
class UpdateDialog;

// What the start-up checks found.
struct AppStart {
    bool startHidden = false;                   // "/Start"
    SingleInstanceLock* instanceLock = nullptr; // released by the window's exit
};

// The assembled program. It goes in the reverse order of its making: the
// profile manager, the window (and with it its session and the dialogs that
// are its children), then the update dialog's slot (the dialog itself is
// one of the window's children) and the prompts the window and the dialogs
// share.
struct BuiltApp {
    BuiltApp();
    ~BuiltApp();
    BuiltApp(const BuiltApp&) = delete;
    BuiltApp& operator=(const BuiltApp&) = delete;

    std::unique_ptr<QtPrompts> prompts;
    std::unique_ptr<UpdateDialog> update;
    std::unique_ptr<CVelkarnDlg> window;
    std::unique_ptr<CVelkarn_DlgProfile> profiles;
};

std::unique_ptr<BuiltApp> BuildApp(const AppStart& start);

} // namespace velkarn
