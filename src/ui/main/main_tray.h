// The main window's tray icon: made by "INIT", with the Open / About / Exit
// menu relabelled each time it is shown (and the profile menu's items
// between Open and About, for a quick switch), and the icon that follows the
// keyboard's presence and its icon requests. A click opens the window.
//
// Thread safety: UI thread only (the presence bridge hands icon changes over).
#pragma once

#include "ui/logic/profile_menu.h"
#include "ui/logic/window_rules.h"

#include <functional>
#include <memory>
#include <vector>

namespace velkarn {

class CTrayIcon;
struct TrayMenuItem;

class MainTray {
public:
    // profileItems: the profile menu as it is now (empty: none); followItems:
    // the lines about following the program in front (empty: none).
    explicit MainTray(std::function<void(int command)> onCommand,
                      std::function<std::vector<ProfileMenuItem>()> profileItems = {},
                      std::function<std::vector<TrayMenuItem>()> followItems = {});
    ~MainTray();

    // Makes the icon (once) with the no-keyboard icon.
    void Create();
    void Remove();
    // See TrayIconChoice::Choose.
    void SetIcon(bool alternate, int iconId);
    int Shown() const { return m_choice.Shown(); }
    // Whether a tray shows the icon now (false before Create).
    bool TrayAvailable() const;
    CTrayIcon* Icon() const { return m_tray.get(); }

private:
    std::vector<TrayMenuItem> MenuItems() const;

    std::function<void(int)> m_onCommand;
    std::function<std::vector<ProfileMenuItem>()> m_profileItems;
    std::function<std::vector<TrayMenuItem>()> m_followItems;
    std::unique_ptr<CTrayIcon> m_tray;
    TrayIconChoice m_choice;
};

} // namespace velkarn
