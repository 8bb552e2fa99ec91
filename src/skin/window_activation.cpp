#include "skin/window_activation.h"

#include <QGuiApplication>
#include <QWidget>

namespace velkarn {

void RaiseAndActivate(QWidget* window, const std::string& token) {
    window->raise();
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (!wayland || token.empty()) {
        window->activateWindow();
        return;
    }
    // Qt 6.4's Wayland shell asks for the focus with the token the launcher
    // gave the process (XDG_ACTIVATION_TOKEN) when there is one, and reads it
    // while asking: set for just that call, it carries the handed-over token.
    // Removed afterwards so that no program started later inherits it.
    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
    window->activateWindow();
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

} // namespace velkarn
