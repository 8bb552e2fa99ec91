// CTrayIcon: the program's icon in the desktop's system tray, with its menu.
// The menu's first item is the default (bold) and a click or double click on
// the icon runs it (StatusNotifier trays send a single activation and rarely a
// double click); the chosen command reaches the owner as a callback. The icon is
// made even when the desktop has no tray yet; it appears once a tray does.
//
// A tray that comes late: Qt decides once per process whether it talks to
// a StatusNotifier tray, the first time a tray icon is made or asked about,
// and on Wayland it has nothing else. So where no StatusNotifier host is
// registered yet and the display is not X11 (whose XEmbed trays Qt follows
// by itself), the Qt icon is made only once the host appears on the session
// bus; until then the icon waits here with its tip, picture and menu.
//
// Thread safety: UI thread only.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <vector>

namespace velkarn {

class StatusNotifierWatch;

// Command 0 is a separator.
struct TrayMenuItem {
    int command;
    QString text;
    bool checkable = false;
    bool checked = false;
};

class CTrayIcon : public QObject {
    Q_OBJECT
public:
    using CommandHandler = std::function<void(int command)>;
    using MenuCallback = std::function<void(std::vector<TrayMenuItem>& items)>;
    // Resource id -> icon file (Skins/icon<id>.png beside the program by default).
    using IconLoader = std::function<QIcon(int resourceId)>;

    explicit CTrayIcon(QObject* parent = nullptr);
    ~CTrayIcon() override;

    // Makes and shows the icon whether or not a tray is there now; the answer
    // only says whether one is (it may come or go later: ask TrayAvailable).
    bool Create(const QString& tip, int iconResource, std::vector<TrayMenuItem> menu,
                CommandHandler onCommand);
    bool SetIcon(int resourceId);
    bool Hide();
    bool Show();
    bool Remove();
    bool IsPresent() const { return m_present; }
    void SetMenuCallback(MenuCallback callback) { m_menuCallback = std::move(callback); }
    void SetIconLoader(IconLoader loader) { m_iconLoader = std::move(loader); }

    // The menu as it is about to be shown (relabelled by the menu callback,
    // first item bold). Exposed so the menu can be checked without a tray.
    QMenu* PrepareMenu();
    // What a double click on the icon does.
    void OnDoubleClick();
    // The icon was activated: a click or a double click opens (runs the
    // default item); the context menu is the tray's own.
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    // Whether a tray shows the icon now. Asked each time: a tray may come
    // or go after the program started.
    bool TrayAvailable() const;
    static QIcon LoadIcon(int resourceId);

signals:
    // A tray host appeared after Create and the icon went to it.
    void TrayAppeared();

private:
    void MakeQtIcon();
    void OnHostRegistered();

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<StatusNotifierWatch> m_watch;
    QString m_tip;
    int m_iconResource = 0;
    std::unique_ptr<QMenu> m_menu;
    std::vector<TrayMenuItem> m_items;
    CommandHandler m_onCommand;
    MenuCallback m_menuCallback;
    IconLoader m_iconLoader;
    bool m_present = false;
    bool m_hidden = false;
};

} // namespace velkarn
