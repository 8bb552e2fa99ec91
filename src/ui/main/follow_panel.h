// Following the program in front, as the main window has it: the focus
// watcher of the X display feeding the session's profile follower, the tray
// menu's lines (what is in effect, pause, the rules dialog) and the dialog.
// The rules and the switch are the follower's (session/profile_follower.h);
// this class only binds them to the window.
//
// Thread safety: UI thread, except EditsSettled (the session's executor)
// and the watcher's callback (its own thread), which only reach the
// follower, itself thread-safe.
#pragma once

#include "app/prompts.h"
#include "session/profile_follower.h"
#include "ui/main/focus_watcher.h"
#include "ui/main/main_panel.h"

#include <memory>
#include <vector>

class QWidget;

namespace velkarn {

struct TrayMenuItem;

class FollowPanel final : public MainPanel {
public:
    FollowPanel(QWidget* window, Session& session, Prompts& prompts);
    ~FollowPanel() override;

    // Starts following the window in front: on sway through its IPC (native
    // Wayland and XWayland windows), elsewhere on the X display; says on
    // stderr (and in the trace) why not when there is neither.
    void StartWatching();
    void StopWatching();
    // Exit: no more focus reports, then the session runs what it has queued
    // (a switch among it) and stops, then the follower goes.
    void StopWithSession(Session& session);

    ProfileFollower* Follower() const { return m_follower.get(); }
    void EditsSettled();

    std::vector<TrayMenuItem> TrayItems() const;
    bool OnCommand(int id) override;
    // No timers; the tray menu's texts are read each time it is shown.
    bool OnTimer(int) override { return false; }
    void Localise(int) override {}
    void OpenRules();

private:
    QWidget* m_window;
    Prompts& m_prompts;
    std::unique_ptr<ProfileFollower> m_follower;
    FocusWatcher m_watcher;
    SwayFocusWatcher m_sway;
};

} // namespace velkarn
