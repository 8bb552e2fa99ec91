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

#include <QPointer>

namespace velkarn {

namespace {

// The firmware update dialog is made when it first opens: few starts ever
// open it, and making it (its skin file, its texts, its controls) is
// milliseconds of every start the user waits through.
class UpdateDialogOnFirstUse final : public UpdateDialog {
public:
    explicit UpdateDialogOnFirstUse(CVelkarnDlg& window) : m_window(window) {}

    void Run() override {
        if (!m_dialog) {
            m_dialog = new CVelkarn_DlgUpdate(m_window.Store(), &m_window, nullptr, nullptr,
                                              &m_window.TheSession());
        }
        m_dialog->Run();
    }
    void CloseIfOpen() override {
        if (m_dialog)
            m_dialog->CloseIfOpen();
    }

private:
    CVelkarnDlg& m_window;
    QPointer<CVelkarn_DlgUpdate> m_dialog; // a child of the window, which may go first
};

} // namespace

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
    app->update = std::make_unique<UpdateDialogOnFirstUse>(window);
    dialogs.update = app->update.get();
    dialogs.profiles = app->profiles.get();
    window.SetDialogs(dialogs);
    return app;
}

} // namespace velkarn
