#include "ui/main/window_links.h"

#include "app/localisation.h"
#include "model/default_key_map.h"
#include "model/key_assignment.h"
#include "ui/main/follow_panel.h"
#include "ui/main/keyboard_view.h"
#include "ui/main/lighting_panel.h"
#include "ui/main/profile_bar.h"
#include "ui/main/ui_call_bridge.h"
#include "ui/main/velkarn_dlg.h"

#include <QThread>

namespace velkarn {

void StoreViewSink::RefreshKeyButtons() {
    OnUiThread([this] { m_window.View().RefreshKeyButtons(); });
}

void StoreViewSink::SetApplyPending(bool pending) {
    OnUiThread([this, pending] { m_window.SetApplyPending(pending); });
}

void StoreViewSink::OnUiThread(std::function<void()> work) {
    if (QThread::currentThread() == m_window.thread())
        work();
    else
        m_ui.Post(std::move(work));
}

void SessionEvents::KeysChanged() {
    m_ui.Post([w = &m_window] { w->View().RefreshKeyButtons(); });
}

void SessionEvents::PendingChanged(ProfileSet pending) {
    // A switch the window's edits held back may be made now.
    m_window.Follow().EditsSettled();
    m_ui.Post([w = &m_window, any = pending[0] || pending[1] || pending[2]] {
        w->ProfileBarPanel().ShowPending(any);
    });
}

void SessionEvents::ActiveProfileChanged(int) {
    // Whoever switched (a profile button, the tray, the profile manager,
    // velkarnctl, the keyboard itself): the buttons, the keys shown and
    // the lighting panel's record follow the keyboard's active profile.
    m_ui.Post([w = &m_window] {
        w->ProfileBarPanel().RefreshProfileButtons();
        w->View().RefreshKeyButtons();
        w->Lighting().Hooks().ReadLighting(false);
        w->Lighting().Hooks().RefreshPanel();
        w->ProfileBarPanel().RebuildProfileMenu();
    });
}

void SessionEvents::LightingChanged() {
    m_ui.Post([w = &m_window] {
        if (w->ProfileBarPanel().ApplyRunning())
            return;
        w->Lighting().Hooks().ReadLighting(false);
        w->Lighting().Hooks().RefreshPanel();
    });
}

void GuardedAssignment::Run(const KeyTarget& target) {
    // A key no position of the keyboard's key map stands for cannot be
    // given another meaning: an assignment would be applied and never
    // reach the keyboard. (G keys move between entries with the bank.)
    if (target.gKey < 0 && !EntryHasPosition(DefaultKeyMap().Get(), target.entry)) {
        m_prompts.Warning(Text("KEY_NO_PLACE"));
        return;
    }
    m_session.SetEditorOpen(true);
    m_window.Assignment().Run(target);
    m_session.SetEditorOpen(false);
}

bool GuardedAssignment::IsOpen() const {
    return m_window.Assignment().IsOpen();
}

void GuardedAssignment::CloseIfOpen() {
    m_window.Assignment().CloseIfOpen();
}

void GuardedAssignment::Relocalise(int languageIndex) {
    m_window.Assignment().Relocalise(languageIndex);
}

ProfileBarLinks ProfileBarLinksFor(CVelkarnDlg& window) {
    CVelkarnDlg* w = &window;
    ProfileBarLinks links;
    links.profiles = [w]() -> ProfileManager& { return w->Profiles(); };
    links.update = [w]() -> UpdateDialog& { return w->Update(); };
    links.assignment = [w]() -> AssignmentDialog& { return w->Assignment(); };
    links.lighting = &window.Lighting().Hooks();
    links.view = &window.View();
    links.timers = &window.Timers();
    links.openHelp = [w] { w->OpenHelp(); };
    links.openFollowRules = [w] { w->Follow().OpenRules(); };
    return links;
}

} // namespace velkarn
