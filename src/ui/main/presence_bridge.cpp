/*
 * Each PresenceSink call is wrapped in a lambda and handed to the UI bridge. Send is used where
 * the caller waits for the window, with 1 as the lambda's result; Post is used where it does not
 * wait. Every lambda checks m_window on the UI thread, so calls before Attach do nothing.
 */
#include "ui/main/presence_bridge.h"

#include "skin/window_message.h"
#include "ui/logic/main_messages.h"
#include "ui/main/velkarn_dlg.h"

namespace velkarn {

// The presence bridge's calls, run on the UI thread.

void PresenceBridge::KeyboardRemoved() {
    m_ui.Send([this] {
        if (m_window)
            m_window->OnKeyboardRemoved();
        return 1;
    });
}

void PresenceBridge::HideMainWindow() {
    m_ui.Send([this] {
        if (m_window)
            m_window->HideWindow();
        return 1;
    });
}

void PresenceBridge::KeyboardArrived() {
    {
        // The hook runs on the calling thread under the mutex, so it cannot race SetArrivalHook
        // replacing or clearing it. It runs before the blocking Send to the window.
        std::lock_guard lock(m_hookMutex);
        if (m_arrivalHook)
            m_arrivalHook();
    }
    m_ui.Send([this] {
        if (m_window)
            m_window->OnKeyboardArrived();
        return 1;
    });
}

void PresenceBridge::PostOpen() {
    // Only queued: the caller does not wait, and the window then receives kMsgOpen tagged kTagOpen
    // as a message of its own.
    m_ui.Post([this] {
        if (m_window)
            PostWindowMessage(m_window, kMsgOpen, kTagOpen, 0);
    });
}

void PresenceBridge::SetTrayIcon(bool alternate, int32_t iconId) {
    m_ui.Post([this, alternate, iconId] {
        if (m_window)
            m_window->SetTrayIcon(alternate, iconId);
    });
}

void PresenceBridge::ShowMessage(const std::string& text) {
    m_ui.Send([this, text] {
        if (m_window)
            m_window->ShowMessage(text);
        return 1;
    });
}

void PresenceBridge::BankToggled(int bank) {
    m_ui.Send([this, bank] {
        if (m_window)
            m_window->OnBankToggled(bank);
        return 1;
    });
}

void PresenceBridge::StartLightingRefresh() {
    m_ui.Post([this] {
        if (m_window)
            m_window->StartLightingRefresh();
    });
}

} // namespace velkarn
