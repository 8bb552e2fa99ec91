#include "app_builder.h"

#include "device/service_library.h"
#include "device/transaction.h"
#include "session/keyboard_access.h"
#include "session/session.h"
#include "skin/prompts.h"
#include "store/profile_store.h"
#include "ui/dialogs/composite_dialog.h"
#include "ui/dialogs/update_dlg.h"
#include "ui/dialogs/velkarn_dlg_profile.h"
#include "ui/main/velkarn_dlg.h"

namespace velkarn {

BuiltApp::BuiltApp() = default;
BuiltApp::~BuiltApp() = default;

std::unique_ptr<BuiltApp> BuildApp(const AppStart& start) {
    auto app = std::make_unique<BuiltApp>();
    // Message boxes and file dialogs over the window, once it exists.
    app->prompts = std::make_unique<QtPrompts>();
    MainWindowOptions options;
    options.prompts = app->prompts.get();
    options.startHidden = start.startHidden;
    options.instanceLock = start.instanceLock;
    // Requests wait for the keyboard's contents only while the service
    // library sees a keyboard.
    options.session = std::make_unique<Session>(
        GlobalProfileStore(), DefaultLink(),
        SessionOptions{{}, {}, [] { return TheServiceLibrary().GetDeviceCount(); }});
    options.bindDevice = [](PresenceSink& sink) { TheServiceLibrary().Bind(sink); };
    options.accessProblem = [] { return BlockedMessage(CheckKeyboardAccess(HidAccessRoots::System())); };
    app->window = std::make_unique<CVelkarnDlg>(std::move(options));

    // The assignment and update dialogs are children of the window and go
    // with it; the profile manager goes before it (BuiltApp).
    CVelkarnDlg& window = *app->window;
    app->prompts->SetParent(&window);
    app->profiles = std::make_unique<CVelkarn_DlgProfile>(&window, window.Store(), *app->prompts);
    WindowDialogs dialogs;
    dialogs.assignment = new Velkarn_DlgComposite(&window, window.Store());
    dialogs.update = new CVelkarn_DlgUpdate(window.Store(), &window, nullptr, nullptr, &window.TheSession());
    dialogs.profiles = app->profiles.get();
    window.SetDialogs(dialogs);
    return app;
}

} // namespace velkarn
