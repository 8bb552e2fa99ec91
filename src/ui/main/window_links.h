// What ties the session, the profile store and the profile bar to the main
// window, each through the window's public face: the store's key-view sink,
// the session's listener, the assignment dialog as the keyboard view opens
// it, and the profile bar's links. The window makes one of each and keeps
// them for its life.
//
// Thread safety: StoreViewSink and SessionEvents are called on any thread
// (the session's executor among them) and reach the widgets only on the UI
// thread; GuardedAssignment is UI thread only.
#pragma once

#include "app/prompts.h"
#include "session/session.h"
#include "store/profile_store.h"
#include "ui/logic/dialog_ports.h"
#include "ui/main/profile_bar.h"

#include <functional>

namespace velkarn {

class CVelkarnDlg;
class UiCallBridge;

// What the store reports about its keys: the keyboard view redraws them and
// the profile bar follows the pending-change state.
// Store changes made on the session's executor (a load, an import) reach
// the widgets on the UI thread.
class StoreViewSink final : public KeyViewSink {
public:
    StoreViewSink(CVelkarnDlg& window, UiCallBridge& ui) : m_window(window), m_ui(ui) {}
    void RefreshKeyButtons() override;
    void SetApplyPending(bool pending) override;

private:
    void OnUiThread(std::function<void()> work);
    CVelkarnDlg& m_window;
    UiCallBridge& m_ui;
};

// The session's events, handed to the UI thread. The executor never waits
// for the UI thread (it may be waiting for the executor).
class SessionEvents final : public SessionListener {
public:
    SessionEvents(CVelkarnDlg& window, UiCallBridge& ui) : m_window(window), m_ui(ui) {}
    void Loaded() override {}
    void KeysChanged() override;
    void PendingChanged(ProfileSet pending) override;
    void ActiveProfileChanged(int) override;
    void LightingChanged() override;
    void Removed() override {}

private:
    CVelkarnDlg& m_window;
    UiCallBridge& m_ui;
};

// The assignment dialog edits the store in place while it is open: the
// session refuses velkarnctl's changes meanwhile.
class GuardedAssignment final : public AssignmentDialog {
public:
    GuardedAssignment(CVelkarnDlg& window, Session& session, Prompts& prompts)
        : m_window(window), m_session(session), m_prompts(prompts) {}
    void Run(const KeyTarget& target) override;
    bool IsOpen() const override;
    void CloseIfOpen() override;
    void Relocalise(int languageIndex) override;

private:
    CVelkarnDlg& m_window;
    Session& m_session;
    Prompts& m_prompts;
};

// The profile bar's ways to the window's dialogs, lighting, keyboard view,
// timers, help page and follow rules; the view, lighting panel and timers
// must exist.
ProfileBarLinks ProfileBarLinksFor(CVelkarnDlg& window);

} // namespace velkarn
