// StatusNotifierWatch: whether the desktop's StatusNotifier tray (the tray of
// KDE Plasma, of GNOME with its AppIndicator extension, of waybar and most
// panels) has a host to show icons, and a signal when one registers later.
// Asks the session bus only; without one there is never a host.
//
// Thread safety: UI thread only.
#pragma once

#include <QObject>

namespace velkarn {

class StatusNotifierWatch : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierWatch(QObject* parent = nullptr);

    // Asks the watcher service now (a short blocking call).
    bool HostPresent() const;

signals:
    // A watcher or a host came up and a host is registered now. May come
    // more than once.
    void HostAppeared();

private slots:
    void Check();
};

} // namespace velkarn
