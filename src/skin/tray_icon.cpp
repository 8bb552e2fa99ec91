/*
 * Keeps the tip, picture id, menu items and shown/removed flags itself and builds the Qt icon from
 * them in MakeQtIcon, either at once in Create or later when the StatusNotifierWatch reports a
 * host. The menu is rebuilt from the items each time it is about to open, and a click runs the
 * first item's command through the owner's handler. Hide, Show and Remove set the flags even
 * before the Qt icon exists, so an icon made late starts in the state last asked for.
 */
#include "skin/tray_icon.h"

#include "skin/status_notifier_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

namespace velkarn {

// The loader starts as LoadIcon; SetIconLoader may replace it before the icon is made, since
// MakeQtIcon reads it then.
CTrayIcon::CTrayIcon(QObject* parent) : QObject(parent), m_iconLoader(&CTrayIcon::LoadIcon) {}

CTrayIcon::~CTrayIcon() {
    Remove();
}

namespace {

// X11: Qt follows XEmbed trays that come and go by itself, so its icon can be
// made at once whatever the tray.
bool QtFollowsLateTrays() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

bool CTrayIcon::TrayAvailable() const {
    // Once the Qt icon exists Qt answers; on X11 Create always makes the icon, so only elsewhere
    // does the session bus answer.
    if (m_icon)
        return QSystemTrayIcon::isSystemTrayAvailable();
    // Not made yet: asking Qt now would settle its choice on "no tray".
    return m_watch && m_watch->HostPresent();
}

QIcon CTrayIcon::LoadIcon(int resourceId) {
    // Resource 3 gives Skins/icon3.png in the program's directory.
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("Skins/icon%1.png").arg(resourceId));
    return QIcon(path);
}

bool CTrayIcon::Create(const QString& tip, int iconResource, std::vector<TrayMenuItem> menu,
                       CommandHandler onCommand) {
    m_items = std::move(menu);
    m_onCommand = std::move(onCommand);
    m_tip = tip;
    m_iconResource = iconResource;
    m_menu = std::make_unique<QMenu>();
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { PrepareMenu(); });
    m_present = true;
    m_hidden = false;
    // At login the program often starts before the desktop's tray: the icon
    // goes to the tray as soon as one appears.
    if (!QtFollowsLateTrays()) {
        m_watch = std::make_unique<StatusNotifierWatch>();
        connect(m_watch.get(), &StatusNotifierWatch::HostAppeared, this, &CTrayIcon::OnHostRegistered);
        // No host yet: the Qt icon stays unmade and false is returned; OnHostRegistered makes it
        // later.
        if (!m_watch->HostPresent())
            return false;
    }
    MakeQtIcon();
    return TrayAvailable();
}

void CTrayIcon::MakeQtIcon() {
    if (m_icon)
        return;
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setIcon(m_iconLoader(m_iconResource));
    m_icon->setToolTip(m_tip);
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &CTrayIcon::OnActivated);
    // A Hide or Remove called before the icon existed is honoured here.
    if (m_present && !m_hidden)
        m_icon->show();
}

void CTrayIcon::OnHostRegistered() {
    // HostAppeared may fire more than once; an existing icon or a removed one ends it here.
    if (m_icon || !m_present)
        return;
    MakeQtIcon();
    emit TrayAppeared();
}

QMenu* CTrayIcon::PrepareMenu() {
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
    }
    // The callback relabels a copy, so the stored items stay as Create gave them for the next
    // opening.
    std::vector<TrayMenuItem> items = m_items;
    if (m_menuCallback) {
        m_menuCallback(items);
    }
    m_menu->clear();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].command == 0) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(items[i].text);
        action->setCheckable(items[i].checkable);
        action->setChecked(items[i].checked);
        const int command = items[i].command;
        // The command is captured by value; clear() above drops the previous opening's actions
        // with their connections.
        connect(action, &QAction::triggered, this, [this, command] {
            if (m_onCommand) {
                m_onCommand(command);
            }
        });
        if (i == 0) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
            m_menu->setDefaultAction(action);
        }
    }
    return m_menu.get();
}

void CTrayIcon::OnDoubleClick() {
    if (!m_items.empty() && m_onCommand) {
        m_onCommand(m_items.front().command);
    }
}

void CTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
        OnDoubleClick();
    }
}

bool CTrayIcon::SetIcon(int resourceId) {
    if (!m_present) {
        return false;
    }
    // The id is kept while no Qt icon exists, so MakeQtIcon shows the latest picture.
    m_iconResource = resourceId;
    if (m_icon)
        m_icon->setIcon(m_iconLoader(resourceId));
    return true;
}

bool CTrayIcon::Hide() {
    if (!m_present || m_hidden) {
        return false;
    }
    if (m_icon)
        m_icon->hide();
    m_hidden = true;
    return true;
}

bool CTrayIcon::Show() {
    // Hiding first leaves m_hidden true whether the icon was shown or not, so the show path below
    // runs in either case while the icon is present.
    Hide();
    if (!m_present || !m_hidden) {
        return false;
    }
    if (m_icon)
        m_icon->show();
    m_hidden = false;
    return true;
}

bool CTrayIcon::Remove() {
    if (!m_present) {
        return false;
    }
    if (m_icon) {
        m_icon->hide();
    }
    // The Qt icon is only hidden, not deleted; with m_present false OnHostRegistered no longer
    // makes one.
    m_present = false;
    return true;
}

} // namespace velkarn
