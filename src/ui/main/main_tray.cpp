/*
 * Owns the tray icon and builds its menu. Create makes the CTrayIcon once, forwards every menu
 * command to onCommand, and installs a callback that rebuilds the menu through MenuItems each time
 * it is shown. Icon choices go through m_choice both before and after the icon exists, so a choice
 * made before Create is applied when the icon is made.
 */
#include "ui/main/main_tray.h"

#include "app/localisation.h"
#include "device/device_state.h"
#include "skin/tray_icon.h"
#include "ui/logic/main_messages.h"
#include "ui/main/trace.h"

namespace velkarn {

namespace {

constexpr const char* kMenuKeys[] = {"MENU_11", "MENU_22", "MENU_33"};

} // namespace

MainTray::MainTray(std::function<void(int command)> onCommand,
                   std::function<std::vector<ProfileMenuItem>()> profileItems,
                   std::function<std::vector<TrayMenuItem>()> followItems)
    : m_onCommand(std::move(onCommand)), m_profileItems(std::move(profileItems)),
      m_followItems(std::move(followItems)) {}

MainTray::~MainTray() = default;

void MainTray::Create() {
    if (m_tray)
        return;
    m_tray = std::make_unique<CTrayIcon>();
    m_tray->Create(QString::fromStdString(Text("KEYBOARD_TRAY_DESC")), kIconNoKeyboard, MenuItems(),
                   [this](int command) { m_onCommand(command); });
    // Made again each time it is shown: the language and the active profile
    // may have changed since.
    m_tray->SetMenuCallback([this](std::vector<TrayMenuItem>& menu) { menu = MenuItems(); });
    // The presence icon may have been decided before the tray existed.
    const int wanted = m_choice.Shown();
    m_choice.SetShown(kIconNoKeyboard);
    if (wanted != 0 && wanted != kIconNoKeyboard) {
        m_tray->SetIcon(wanted);
        m_choice.SetShown(wanted);
    }
    Trace("tray icon " + std::to_string(m_choice.Shown()));
}

std::vector<TrayMenuItem> MainTray::MenuItems() const {
    auto text = [](const char* key) { return QString::fromStdString(Text(key)); };
    // Items with id 0 and no text are separators. Each optional group gets one in front, so the
    // order is Open, profiles, follow lines, then About and Exit.
    std::vector<TrayMenuItem> items = {{cmd::kTrayOpen, text(kMenuKeys[0])}};
    if (m_profileItems) {
        items.push_back({0, {}});
        for (const ProfileMenuItem& item : m_profileItems())
            items.push_back({item.id, QString::fromStdString(item.text), item.id != 0, item.checked});
    }
    if (m_followItems) {
        items.push_back({0, {}});
        for (const TrayMenuItem& item : m_followItems())
            items.push_back(item);
    }
    items.push_back({0, {}});
    items.push_back({cmd::kTrayAbout, text(kMenuKeys[1])});
    items.push_back({cmd::kTrayExit, text(kMenuKeys[2])});
    return items;
}

bool MainTray::TrayAvailable() const {
    return m_tray && m_tray->TrayAvailable();
}

void MainTray::Remove() {
    if (m_tray)
        m_tray->Remove();
}

void MainTray::SetIcon(bool alternate, int iconId) {
    // A result of 0 means there is nothing to show. Without a tray yet, only m_choice keeps the
    // choice, which Create reads later.
    const int wanted = m_choice.Choose(alternate, iconId);
    if (wanted == 0)
        return;
    if (m_tray)
        m_tray->SetIcon(wanted);
    Trace("tray icon " + std::to_string(wanted));
}

} // namespace velkarn
