// CVelkarnDlg: the application's one main window, as a frame that wires its
// panels: the drawn keyboard (KeyboardView), the lighting panel, the profile
// bar and the tray, plus the frame's own controls (FramePanel: OK, Cancel,
// Help, the links and the title bar). Each panel owns its controls,
// commands, timers and texts; the frame routes window messages, command ids
// and timer ids to them, runs the start and the exit, and reaches its
// dialogs only through the small interfaces of ui/logic/dialog_ports.h that
// the program sets.
//
// Start: the program runs the start-up checks (command line, single
// instance, hand-over to a running copy, companion program) before it makes
// the window; OnInitDialog binds the device link, makes the tray icon (the
// program is reachable from then on), builds the skin and the panels,
// starts the instance socket and the named events and posts itself "INIT"
// (profile menu, hide); Run enters the window's loop until Exit.
//
// Thread safety: the window and everything it owns belong to the UI thread.
// Other threads use the presence bridge (PresenceSinkFor) or deliver window
// messages through DeliverMessage, which hands them to the UI thread.
#pragma once

#include "app/prompts.h"
#include "session/session.h"
#include "skin/base_dialog.h"
#include "store/profile_store.h"
#include "ui/logic/dialog_ports.h"
#include "ui/logic/lighting_hooks.h"
#include "ui/main/dialog_slots.h"
#include "ui/main/keyboard_view.h"
#include "ui/main/main_pictures.h"
#include "ui/main/window_timers.h"

#include <QUrl>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;
class QLabel;

namespace velkarn {

class CPngButton;
class SingleInstanceLock;
class ControlSet;
class FollowPanel;
class CtlService;
class FramePanel;
class GuardedAssignment;
class LightingPanel;
class MainPanel;
class MainPicturesPrefetch;
class MainTray;
class PresenceBridge;
class PresenceSink;
class ProfileBar;
class SessionEvents;
class StoreViewSink;
class UiCallBridge;
struct MainWindowSystem;

// What the main window reaches outside itself. The program's builder
// (src/app_builder.*) chooses the session, the prompts and the device
// binding; the other defaults are the real ones, and tests replace what they
// need to watch or must not touch.
struct MainWindowOptions {
    // What the program's start-up checks found.
    bool startHidden = false;                   // "/Start"
    SingleInstanceLock* instanceLock = nullptr; // released by Exit
    // Bind the keyboard's service library (Bind of the device link) with
    // the window's presence sink. Null: nothing is bound.
    std::function<void(PresenceSink& sink)> bindDevice;
    // What keeps this user from the keyboard, worded for a message box
    // (the udev rule missing, a session that is not the active one), asked
    // once the device link is bound; empty: nothing does. Null: not asked.
    std::function<std::string()> accessProblem;
    // Listen on the instance socket and create the 208 named events.
    bool instanceServer = true;
    bool namedEvents = true;
    Prompts* prompts = nullptr;        // required: message boxes and file dialogs
    WindowDialogs dialogs;             // empty slots: none yet
    LightingHooks* lighting = nullptr; // null: the lighting panel's own
    // Required: the session the window and its velkarnctl requests work
    // through; the window's store is the session's. The window stops it at
    // its exit and when it goes.
    std::unique_ptr<Session> session;
    std::function<bool(const QUrl&)> openUrl; // null: QDesktopServices
    std::optional<bool> trayAvailable;        // tests: pretend there is (no) system tray
    bool followFocus = true;                  // follow the window in front on the X display
};

class CVelkarnDlg : public CBaseDialog {
    Q_OBJECT
public:
    explicit CVelkarnDlg(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~CVelkarnDlg() override;

    bool OnInitDialog() override;
    // OnInitDialog, then the window's loop until Exit; the exit code (0).
    int Run();

    // The dialogs, made where the program is assembled. A slot left empty
    // reads as its stand-in of dialog_slots.h.
    void SetDialogs(const WindowDialogs& dialogs);
    AssignmentDialog& Assignment() { return m_dialogs.Assignment(); }
    ProfileManager& Profiles() { return m_dialogs.Profiles(); }
    UpdateDialog& Update() { return m_dialogs.Update(); }

    // The custom messages, on the UI thread. The result is what a sender
    // gets back (0 for a message that does nothing).
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // From any thread: a message another program may send ("OPEN", "KILL",
    // the commands for any sender) is queued for the UI thread and answered
    // at once with 1, so a sender never waits for a message box the message
    // opens; anything else gets 0.
    intptr_t DeliverMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // A command id from a control, a menu or another program: the frame's
    // own, else the first panel that takes it.
    void OnCommand(int id);
    void OnOK();
    void OnCancel();
    void Show();
    // The desktop's permission to take the focus that a second start handed
    // over with its "open"; used by the next Show.
    void TakeActivationToken(std::string token);
    void HideWindow();
    // Runs the exit steps and ends the window's loop. Inside a nested loop
    // (a message box, a file dialog, a menu) the process ends right after
    // the steps: nothing after that dialog may run on freed state.
    void Exit();
    void OpenHelp();
    void ShowAbout();
    void Apply();

    // Tray icon (the presence interface's icon operation).
    void SetTrayIcon(bool alternate, int iconId);
    int ShownTrayIcon() const;
    bool TrayReady() const;
    bool TrayAvailable() const;

    // Device-link events, on the UI thread (the presence bridge calls them).
    void OnKeyboardRemoved();
    void OnKeyboardArrived();
    void OnBankToggled(int bank);
    void ShowMessage(const std::string& text);
    void StartLightingRefresh();

    PresenceSink& PresenceSinkFor();
    KeyboardView& View() { return *m_view; }
    ProfileBar& ProfileBarPanel() { return *m_profileBar; }
    LightingPanel& Lighting() { return *m_lighting; }
    WindowTimers& Timers() { return *m_timers; }
    ProfileStore& Store() { return m_store; }
    Session& TheSession() { return *m_session; }
    // Requests handed over by velkarnctl.
    CtlService& Ctl() { return *m_ctl; }
    FollowPanel& Follow() { return *m_follow; }
    CPngButton* CommandButton(int id) const;
    QLabel* ControlLabel(int id) const;
    bool ApplyPending() const;
    void SetApplyPending(bool pending);
    // Re-localises the window (the "LANG" message).
    void Localise(int languageIndex);
    const std::string& LinkAddress() const { return m_link; }

protected:
    bool event(QEvent* event) override;
    // The window picture and mask decoded beside the window's making.
    QImage SkinPicture(const std::string& path) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override { OnCancel(); }
    void accept() override { OnOK(); }

private:
    void SkinControls();
    void OnTimer(int id);
    void CreateTray();
    void OnInitMessage();
    void SwapInLaterLooks(const std::vector<PictureSwap>& swaps);
    void WaitForTray();
    void OnProfMessage();
    void CloseChildDialogs();
    void RunExitSequence();

    MainWindowOptions m_opts;
    ProfileStore& m_store;
    Prompts* m_prompts = nullptr;
    DialogSlots m_dialogs;
    std::unique_ptr<StoreViewSink> m_storeSink;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<SessionEvents> m_sessionEvents;
    std::unique_ptr<GuardedAssignment> m_guardedAssignment;

    // Process-lifetime objects (see presence_bridge.h): never deleted.
    UiCallBridge* m_ui = nullptr;
    PresenceBridge* m_presence = nullptr;

    std::unique_ptr<MainWindowSystem> m_system; // lock, socket, events
    SingleInstanceLock* m_instanceLock = nullptr;
    WindowTimers* m_timers = nullptr;
    KeyViewPictures m_pictures;
    std::unique_ptr<MainPicturesPrefetch> m_prefetch; // until the pictures are loaded
    LaterLooks m_laterLooks;                          // until they are swapped in
    std::future<void> m_laterDecode;
    std::future<void> m_keepPictures; // writes the pictures the cache lacked; waited for when the window goes
    StatePicture m_arrow;
    std::unique_ptr<ControlSet> m_controls;
    FramePanel* m_frame = nullptr;
    KeyboardView* m_view = nullptr;
    LightingPanel* m_lighting = nullptr;
    ProfileBar* m_profileBar = nullptr;
    std::unique_ptr<MainTray> m_tray;
    std::unique_ptr<FollowPanel> m_follow;
    std::unique_ptr<CtlService> m_ctl;
    std::vector<MainPanel*> m_panels;
    QEventLoop* m_loop = nullptr;

    std::string m_link;
    std::string m_activationToken;
    bool m_startHidden = false; // "/Start"
    bool m_initialised = false;
    bool m_exiting = false;
    bool m_sawArrival = false;
    // No tray came within the wait at start: the window is the program's
    // only face, so every arrival shows it.
    bool m_trayWaitOver = false;
    bool m_devicePresent = false;
};

} // namespace velkarn
