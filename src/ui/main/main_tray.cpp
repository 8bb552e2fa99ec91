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

MainTray::MainTray(std::function<void(int command)> onCommand) : m_onCommand(std::move(onCommand)) {}

MainTray::~MainTray() = default;

void MainTray::Create() {
    if (m_tray)
        return;
    m_tray = std::make_unique<CTrayIcon>();
    std::vector<TrayMenuItem> items = {{cmd::kTrayOpen, QString::fromStdString(Text(kMenuKeys[0]))},
                                       {cmd::kTrayAbout, QString::fromStdString(Text(kMenuKeys[1]))},
                                       {cmd::kTrayExit, QString::fromStdString(Text(kMenuKeys[2]))}};
    m_tray->Create(QString::fromStdString(Text("KEYBOARD_TRAY_DESC")), kIconNoKeyboard, std::move(items),
                   [this](int command) { m_onCommand(command); });
    // Relabelled each time it is shown: the language may have changed since.
    m_tray->SetMenuCallback([](std::vector<TrayMenuItem>& menu) {
        for (size_t i = 0; i < menu.size() && i < 3; ++i)
            menu[i].text = QString::fromStdString(Text(kMenuKeys[i]));
    });
    // The presence icon may have been decided before the tray existed.
    const int wanted = m_choice.Shown();
    m_choice.SetShown(kIconNoKeyboard);
    if (wanted != 0 && wanted != kIconNoKeyboard) {
        m_tray->SetIcon(wanted);
        m_choice.SetShown(wanted);
    }
    Trace("tray icon " + std::to_string(m_choice.Shown()));
}

void MainTray::Remove() {
    if (m_tray)
        m_tray->Remove();
}

void MainTray::SetIcon(bool alternate, int iconId) {
    const int wanted = m_choice.Choose(alternate, iconId);
    if (wanted == 0)
        return;
    if (m_tray)
        m_tray->SetIcon(wanted);
    Trace("tray icon " + std::to_string(wanted));
}

} // namespace velkarn
