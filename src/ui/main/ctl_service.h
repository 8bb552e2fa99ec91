// The window's side of velkarnctl: it listens on the command-line socket
// (ctl/ctl_socket.h) and runs each request handed to it on the UI thread,
// against the window's own store and device link, so that the window, its
// store and the keyboard stay in step while a script drives the keyboard.
// The rules are ctl/ctl_runner.h's; this class only binds them to the
// window through a few hooks.
//
// Edits made in the window and not yet applied are the user's: while they
// wait, velkarnctl's changes are refused. Edits velkarnctl made itself are
// told apart by the store's digest, so `assign` followed by `apply` works.
//
// Thread safety: Start, Stop and Run belong to the UI thread; the socket's
// thread only hands requests to the UI thread through the process-lifetime
// UiCallBridge, which drops them once the window has ended.
#pragma once

#include "ctl/ctl_runner.h"
#include "ctl/ctl_socket.h"

#include <functional>
#include <string>
#include <vector>

namespace velkarn {

class UiCallBridge;

// What the window does when velkarnctl changes something under it.
struct CtlWindowHooks {
    std::function<bool()> applyPending;
    std::function<void(bool)> setApplyPending;
    std::function<void()> refreshKeys;
    std::function<void()> profileSwitched; // profile buttons, keys, lighting, profile menu
    std::function<void()> lightingChanged;
    std::function<bool()> dialogOpen; // a dialog that edits the store is on screen
};

class CtlService final : public CtlHost {
public:
    CtlService(UiCallBridge& ui, ProfileStore& store, ReportLink& link, CtlWindowHooks hooks);
    ~CtlService() override;
    CtlService(const CtlService&) = delete;
    CtlService& operator=(const CtlService&) = delete;

    bool Start();
    void Stop();
    // Runs one request's arguments (on the UI thread).
    CtlResult Run(const std::vector<std::string>& args);

    ProfileStore& Store() override { return m_store; }
    ReportLink& Link() override { return m_link; }
    bool PrepareStore() override;
    bool Pending() override;
    std::string ChangesRefused() override;
    bool KeysEdited() override;
    void EditsSent() override;
    void ProfileSwitched() override;
    void LightingChanged() override;
    std::string HandledBy() const override { return "velkarn"; }

private:
    UiCallBridge& m_ui;
    ProfileStore& m_store;
    ReportLink& m_link;
    CtlWindowHooks m_hooks;
    OwnEdits m_own;
    CtlServer m_server;
};

} // namespace velkarn
