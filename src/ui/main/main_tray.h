// The main window's tray icon: made by "INIT", with the Open / About / Exit
// menu relabelled each time it is shown, and the icon that follows the
// keyboard's presence and its icon requests. A click opens the window.
//
// Thread safety: UI thread only (the presence bridge hands icon changes over).
#pragma once

#include "ui/logic/window_rules.h"

#include <functional>
#include <memory>

namespace velkarn {

class CTrayIcon;

class MainTray {
public:
    explicit MainTray(std::function<void(int command)> onCommand);
    ~MainTray();

    // Makes the icon (once) with the no-keyboard icon.
    void Create();
    void Remove();
    // See TrayIconChoice::Choose.
    void SetIcon(bool alternate, int iconId);
    int Shown() const { return m_choice.Shown(); }
    CTrayIcon* Icon() const { return m_tray.get(); }

private:
    std::function<void(int)> m_onCommand;
    std::unique_ptr<CTrayIcon> m_tray;
    TrayIconChoice m_choice;
};

} // namespace velkarn
