// The profile bar of the main window: the profile buttons (1135..1137), the
// default button (1138), Apply (1006) with its pending-change state and its
// progress picture (1177, timer 1050), the profile button (1005, captioned by
// the profile menu's checked item), the button menu (1139: restore, back up,
// firmware update) and the profile menu (1009, commands 9000..9200), which
// the tray shows as well.
//
// Apply saves and downloads on a worker thread (ui/logic/profile_apply.h);
// until it has ended the window takes no clicks or keys and the bar no
// commands but Apply, so nothing edits the store under the download.
//
// Thread safety: UI thread only.
#pragma once

#include "app/prompts.h"
#include "session/session.h"
#include "store/profile_store.h"
#include "ui/logic/dialog_ports.h"
#include "ui/logic/lighting_hooks.h"
#include "ui/logic/profile_apply.h"
#include "ui/logic/profile_menu.h"
#include "ui/logic/profile_switch.h"
#include "ui/main/main_panel.h"

#include <QObject>
#include <QPixmap>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QWidget;

namespace velkarn {

class ControlSet;
class KeyboardView;
class WindowTimers;

// What the bar reaches outside itself. The dialogs are asked for at the
// time of use (the program sets them after the window is made).
struct ProfileBarLinks {
    std::function<ProfileManager&()> profiles;
    std::function<UpdateDialog&()> update;
    std::function<AssignmentDialog&()> assignment;
    LightingHooks* lighting = nullptr;
    KeyboardView* view = nullptr;
    WindowTimers* timers = nullptr;
    std::function<void()> openHelp;
    std::function<void()> openFollowRules; // the rules of following the program in front
};

class ProfileBar final : public QObject,
                         public MainPanel,
                         private ProfileSwitchHost,
                         public ProfileManagerHost {
    Q_OBJECT
public:
    ProfileBar(QWidget* window, ProfileStore& store, Session& session, Prompts& prompts,
               ProfileBarLinks links);
    ~ProfileBar() override;

    void Skin(ControlSet& controls);

    bool OnCommand(int id) override;
    bool OnTimer(int id) override;
    // The profile button's caption and tooltip from the profile menu.
    void Localise(int languageIndex) override;

    // The session's Apply when edits wait (every profile that waits, on the
    // session's executor) with the progress animation; a profile stops
    // waiting only when the keyboard took it. then() runs on the UI thread
    // once this Apply (or the one already running) has ended.
    void Apply(std::function<void()> then = {});
    bool ApplyRunning() const { return m_run.Running(); }
    // Whether any profile waits for Apply (the session's state).
    bool ApplyPending() const override { return m_session.AnyPending(); }
    // A window edit (true: the active profile now waits) or the edits let go
    // (false): told to the session, which owns the pending state.
    void SetApplyPending(bool pending);
    // Shows the session's pending state on the Apply button.
    void ShowPending(bool pending);
    // Highlights the active profile's button and makes it the selected one.
    void RefreshProfileButtons();
    // The session has loaded after an arrival: its pending state and the
    // active profile's button.
    void OnKeyboardArrived();

    // A profile button (k = 0..2): the lighting of k, then the switch.
    void OnProfileButton(int k);
    // The default button: the keys (and with the lighting on, the lighting)
    // of the profile back to their defaults, then Apply.
    void OnDefault();
    // SelectProfileFromMenu: index 0..2, or -1 for the no-profile item.
    void SelectProfile(int index, std::function<void(bool switched)> done = {});

    // The profile menu's items now (the tray shows them too).
    std::vector<ProfileMenuItem> ProfileMenu() const;
    QMenu* ProfileMenuWidget() const { return m_menu.get(); }

    // ProfileManagerHost.
    void RebuildProfileMenu() override;
    void OpenHelp() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ProfileSwitchHost.
    bool AssignmentOpen() const override;
    bool ManagerPending() const override;
    bool ApplyBusy() const override { return m_run.Running(); }
    void ApplyThen(std::function<void()> then) override { Apply(std::move(then)); }
    void ClearApplyPending() override { SetApplyPending(false); }
    void ManagerSwitched(int index) override;

    void ShowButtonMenu();
    void ShowProfileMenu();
    void HighlightProfileButton(int active);
    void ShowProgress(int frame);
    void EndApply(bool worked);
    void BlockInput(bool block);

    QWidget* m_window;
    ProfileStore& m_store;
    Session& m_session;
    Prompts& m_prompts;
    ProfileBarLinks m_links;
    ControlSet* m_controls = nullptr;
    ProfileSwitcher m_switcher;
    std::unique_ptr<QMenu> m_menu;
    ApplyRun m_run;
    std::vector<std::function<void()>> m_afterApply;
    std::vector<QPixmap> m_frames;
    bool m_inputBlocked = false;
    bool m_sending = false; // the running Apply has edits to send
};

} // namespace velkarn
