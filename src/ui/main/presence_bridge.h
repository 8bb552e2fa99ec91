// The main window as the device link sees it: every PresenceSink call from a
// presence worker, an icon thread or the library's consumer thread is handed
// to the UI thread (blocking where the device link waits for the window) and
// run there against the main window.
//
// Lifetime: the device link keeps a pointer to its sink for the rest of the
// process, so a bridge is never destroyed; once its UI bridge is shut down
// (the main window ended) every call returns at once and does nothing.
//
// Thread safety: the PresenceSink members may be called from any thread.
// Attach and Detach belong to the UI thread.
#pragma once

#include "device/presence.h"
#include "ui/main/ui_call_bridge.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace velkarn {

class CVelkarnDlg;

class PresenceBridge final : public PresenceSink {
public:
    explicit PresenceBridge(UiCallBridge& ui) : m_ui(ui) {}

    void Attach(CVelkarnDlg* window) { m_window = window; }
    void SetTrayReady(bool ready) { m_trayReady.store(ready); }
    // Run on the thread that saw the keyboard arrive, before the window is
    // told (which waits for the window to be free): work that can start
    // without it. Once cleared (null) no hook runs any more.
    void SetArrivalHook(std::function<void()> hook) {
        std::lock_guard lock(m_hookMutex);
        m_arrivalHook = std::move(hook);
    }

    void KeyboardRemoved() override;
    void HideMainWindow() override;
    void KeyboardArrived() override;
    void PostOpen() override;
    bool TrayReady() override { return m_trayReady.load() || m_ui.IsShutDown(); }
    void SetTrayIcon(bool alternate, int32_t iconId) override;
    void ShowMessage(const std::string& text) override;
    void BankToggled(int bank) override;
    void StartLightingRefresh() override;

private:
    UiCallBridge& m_ui;
    CVelkarnDlg* m_window = nullptr; // read on the UI thread only
    std::atomic<bool> m_trayReady{false};
    std::mutex m_hookMutex;
    std::function<void()> m_arrivalHook;
};

} // namespace velkarn
